// The header every Message Router reply opens with: the reply service, a reserved byte, the general status and
// the size of the additional status in words; the additional status and then the reply data follow.
#pragma once
#include "cip/ByteCursor.h"

struct CipReplyHeader {
  static constexpr size_t kSize = 4;
  static constexpr size_t kGeneralStatusAt = 2;

  BYTE replyService = 0;  // the request's service with the reply bit
  BYTE generalStatus = 0;
  BYTE additionalStatusWords = 0;

  // False when the reply is shorter than the header.
  bool Read(const BYTE* reply, size_t length) {
    ByteReader in(reply, length);
    return in.U8(replyService) && in.Skip(1) && in.U8(generalStatus) && in.U8(additionalStatusWords);
  }
  // Where the reply data starts (it may lie past the reply's end).
  size_t DataOffset() const { return kSize + 2 * size_t{additionalStatusWords}; }
};
