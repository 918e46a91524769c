// One CIP port segment of a path text, encoded as `cip/PortSegment.h` says. An EtherNet/IP link address is the
// ASCII text of the IP address or host name.
#pragma once
#include <span>

#include "cip/CipConstants.h"
#include "kpl/base/errors.h"

struct TzPathSegment {
  BYTE linkAddressSize = 0;
  WORD port = 0;
  BYTE linkAddress[256] = {};

  // A segment for that port and link address (at most 255 bytes are kept).
  static TzPathSegment Make(WORD port, std::span<const BYTE> address);

  std::span<const BYTE> LinkAddress() const { return {linkAddress, linkAddressSize}; }
  // The encoded length, pad byte included.
  size_t EncodedLength() const;

  // Decodes one segment from `bytes`, of which `room` are left in the path. Answers 0 with room = the bytes
  // taken; 1 when the bytes start a segment that is not a port segment (nothing decoded); TzE_BUFFER_TOO_SMALL
  // with room = the bytes needed when the path ends inside the segment; E_INVALIDARG for no bytes.
  HRESULT Decode(const BYTE* bytes, size_t& room);
  // Encodes the segment into `out`, of which `room` bytes are free. Answers 0 with room = the bytes written;
  // TzE_COMM_BUFFERTOOSMALL with room = the bytes needed; E_INVALIDARG for no output or room of 1 or less.
  HRESULT Encode(BYTE* out, size_t& room) const;
};

bool operator==(const TzPathSegment& a, const TzPathSegment& b);

// Decodes the logical segment of the wanted type (a logical type of cip/CipConstants.h) at bytes[position] (8-bit, 16-bit or 32-bit format) and moves
// the position past it. TzE_BADREPLY when the data ends early, holds no logical segment there, or one of
// another type or of the reserved format; E_INVALIDARG for null bytes.
HRESULT DecodeLogicalSegment(const BYTE* bytes, size_t length, size_t& position, BYTE wantedType, DWORD& value);
