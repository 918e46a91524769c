// The target object of a request (class, instance, member, attribute and any other request-path segments) as
// a request-path chain the identifier owns. Readers consume: each takes the first segment of its kind out of
// the chain, so a caller that wants the last value reads in a loop, and a caller that must keep the
// identifier reads a copy.
#pragma once
#include <cstddef>

#include "cip/RequestPath.h"
#include "kpl/base/types.h"

class TzASAInternalObjectID {
 public:
  TzASAInternalObjectID() = default;
  // Deep copy of the chain; a copy that failed leaves the identifier without a path.
  TzASAInternalObjectID(const TzASAInternalObjectID& other);
  TzASAInternalObjectID& operator=(const TzASAInternalObjectID&) = delete;
  virtual ~TzASAInternalObjectID();

  // The chain, for the request library (the transfer-limit query and the builders); null when unusable.
  const AsIOI* Path() const { return path_; }
  AsIOI* Path() { return path_; }

  // The path encoded as a CIP path with its size field (bit 0 of `sizeForm`: one size byte counting words,
  // else a 16-bit size). `*inOutLength` is the room of `buffer` and receives the encoded length; a null
  // buffer only measures. TzE_COMM_BUFFERTOOSMALL with the length when the room is short.
  HRESULT Encode(BYTE* buffer, DWORD bufferSize, WORD sizeForm, DWORD* inOutLength) const;

  HRESULT GetClass(WORD* classId);
  HRESULT GetInstance(DWORD* instance);
  HRESULT GetMember(DWORD* member);
  HRESULT GetAttribute(WORD* attribute);

  HRESULT SetClass(WORD classId);
  HRESULT SetInstance(DWORD instance);  // above 0xFFFF refused
  HRESULT SetAttribute(WORD attribute);

 private:
  friend HRESULT CreateObjectID(TzASAInternalObjectID** out);
  friend HRESULT CreateObjectIDFromPath(TzASAInternalObjectID** out, const BYTE* bytes, size_t length, WORD sizeForm);
  HRESULT Take(WORD kind, DWORD* value);
  HRESULT Store(WORD kind, DWORD value);

  AsIOI* path_ = nullptr;
};

// An identifier whose path is one empty node.
HRESULT CreateObjectID(TzASAInternalObjectID** out);
// An identifier decoded from a CIP path with its size field (`sizeForm` 1: one size byte in words; 0: a 16-bit
// size). The first byte must not be 0; with form 1 the first path byte must not be 0, with form 0 the high
// byte of the size must be 0. At most `length` bytes are read.
HRESULT CreateObjectIDFromPath(TzASAInternalObjectID** out, const BYTE* bytes, size_t length, WORD sizeForm);
// Replaces *dst with a deep copy of src; a failed copy leaves *dst as it was.
HRESULT CopyObjectID(TzASAInternalObjectID** dst, const TzASAInternalObjectID* src);
