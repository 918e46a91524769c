// The signing context a packet server is given for high integrity messages: whether signing is established,
// and the 20-byte keyed hash of a byte string. Nothing is established by default. The key of the HMAC-SHA1
// context is handed in memory by its owner and wiped when it is replaced or the context goes; it is never
// stored, configured or logged.
#pragma once
#include <cstddef>
#include <mutex>
#include <vector>

#include "cip/KeyedHash.h"
#include "kpl/base/errors.h"
#include "kpl/base/types.h"

enum class SigningState { None, Established, Other };

class ISigningContext {
 public:
  virtual ~ISigningContext() = default;
  virtual SigningState State() const = 0;
  // 0 with the hash, or a failure (nothing is hashed without an established context).
  virtual HRESULT KeyedHash(const BYTE* bytes, size_t length, BYTE hash[kSha1DigestSize]) = 0;
};

// The context of a packet server that was given none.
ISigningContext& NoSigningContext();

class HmacSigningContext : public ISigningContext {
 public:
  HmacSigningContext() = default;
  ~HmacSigningContext() override;
  HmacSigningContext(const HmacSigningContext&) = delete;
  HmacSigningContext& operator=(const HmacSigningContext&) = delete;

  // Establishes signing under a copy of the key (an empty key establishes nothing).
  void SetKey(const BYTE* key, size_t length);
  void ClearKey();
  SigningState State() const override;
  HRESULT KeyedHash(const BYTE* bytes, size_t length, BYTE hash[kSha1DigestSize]) override;

 private:
  mutable std::mutex lock_;
  std::vector<BYTE> key_;
};
