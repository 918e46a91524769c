/*
 * Supplies two signing contexts: a shared one without a key, which refuses to hash, and one that
 * computes HMAC-SHA1 under a key held in memory. In the keyed one an empty key vector means
 * signing is not established, and one mutex covers key changes, state queries and hashing, so a
 * key cannot change halfway through a hash.
 */
#include "messaging/SigningContext.h"

namespace {

class NoSigning : public ISigningContext {
 public:
  SigningState State() const override { return SigningState::None; }
  HRESULT KeyedHash(const BYTE*, size_t, BYTE*) override { return E_FAIL; }
};

}  // namespace

ISigningContext& NoSigningContext() {
  static NoSigning none;
  return none;
}

HmacSigningContext::~HmacSigningContext() { ClearKey(); }

void HmacSigningContext::SetKey(const BYTE* key, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  // The wipe has to come before clear(), which only drops the size and leaves the old bytes in the
  // vector's storage.
  if (!key_.empty()) cm_WipeBytes(key_.data(), key_.size());
  key_.clear();
  if (key != nullptr && length != 0) key_.assign(key, key + length);
}

void HmacSigningContext::ClearKey() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!key_.empty()) cm_WipeBytes(key_.data(), key_.size());
  key_.clear();
}

SigningState HmacSigningContext::State() const {
  std::lock_guard<std::mutex> guard(lock_);
  return key_.empty() ? SigningState::None : SigningState::Established;
}

HRESULT HmacSigningContext::KeyedHash(const BYTE* bytes, size_t length, BYTE hash[kSha1DigestSize]) {
  if (hash == nullptr || (bytes == nullptr && length != 0)) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(lock_);
  if (key_.empty()) return E_FAIL;
  cm_HmacSha1(key_.data(), key_.size(), bytes, length, hash);
  return S_OK;
}
