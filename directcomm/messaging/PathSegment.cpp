/*
 * Translates single CIP segments between path bytes and values: port segments both ways, logical
 * segments by decoding only. For port segments `room` goes in as the bytes available and comes
 * back as the bytes taken, written or needed, which lets a caller walk a path by adding it to an
 * offset. Logical decoding advances a position instead, and only on success.
 */
#include "messaging/PathSegment.h"

#include <cstring>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/PortSegment.h"
#include "messaging/ResultCodes.h"

TzPathSegment TzPathSegment::Make(WORD port, std::span<const BYTE> address) {
  TzPathSegment segment;
  segment.port = port;
  // The size field is one byte: unclamped, an address of 300 bytes would be stored with size 44.
  segment.linkAddressSize = static_cast<BYTE>(address.size() < 255 ? address.size() : 255);
  if (segment.linkAddressSize != 0) std::memcpy(segment.linkAddress, address.data(), segment.linkAddressSize);
  return segment;
}

size_t TzPathSegment::EncodedLength() const { return PortSegmentLength(port, linkAddressSize); }

HRESULT TzPathSegment::Decode(const BYTE* bytes, size_t& room) {
  if (bytes == nullptr || room == 0) return E_INVALIDARG;
  if ((bytes[0] & cip::segment::kTypeMask) != cip::segment::kPort) return 1;
  DecodedPortSegment segment;
  // The members are assigned only after a full read, so a failed decode leaves the segment
  // unchanged.
  if (ReadPortSegment(bytes, room, segment) != PortSegmentRead::kOk) {
    room = segment.length;
    return TzE_BUFFER_TOO_SMALL;
  }
  port = segment.port;
  linkAddressSize = segment.addressSize;
  // Clears what a longer earlier address left behind the new one.
  std::memset(linkAddress, 0, sizeof linkAddress);
  std::memcpy(linkAddress, segment.address, segment.addressSize);
  room = segment.length;
  return S_OK;
}

HRESULT TzPathSegment::Encode(BYTE* out, size_t& room) const {
  if (out == nullptr || room <= 1) return E_INVALIDARG;
  const size_t length = EncodedLength();
  if (room < length) {
    room = length;
    return TzE_COMM_BUFFERTOOSMALL;
  }
  ByteWriter segment(out, length);
  WritePortSegment(segment, port, linkAddress, linkAddressSize);
  room = length;
  return S_OK;
}

bool operator==(const TzPathSegment& a, const TzPathSegment& b) {
  // Only the used address bytes count; the memcmp relies on both sizes being equal.
  return a.port == b.port && a.linkAddressSize == b.linkAddressSize &&
         std::memcmp(a.linkAddress, b.linkAddress, a.linkAddressSize) == 0;
}

HRESULT DecodeLogicalSegment(const BYTE* bytes, size_t length, size_t& position, BYTE wantedType, DWORD& value) {
  if (position >= length) return TzE_BADREPLY;
  if (bytes == nullptr) return E_INVALIDARG;
  ByteReader in(bytes, length);
  BYTE segmentByte = 0;
  // Neither read needs a check, since position < length was established above.
  in.Skip(position);
  in.U8(segmentByte);
  if ((segmentByte & cip::segment::kTypeMask) != cip::segment::kLogical ||
      (segmentByte & cip::logical::kTypeMask) != wantedType)
    return TzE_BADREPLY;
  switch (segmentByte & cip::logical::kFormatMask) {
    case cip::logical::k8BitFormat: {
      BYTE value8 = 0;
      if (!in.U8(value8)) return TzE_BADREPLY;
      value = value8;
      break;
    }
    case cip::logical::k16BitFormat: {
      WORD value16 = 0;
      // The 16-bit and 32-bit formats carry a pad byte before the value, so they take 4 and 6
      // bytes where the 8-bit format takes 2.
      if (!in.Skip(1) || !in.U16(value16)) return TzE_BADREPLY;
      value = value16;
      break;
    }
    case cip::logical::k32BitFormat: {
      DWORD value32 = 0;
      if (!in.Skip(1) || !in.U32(value32)) return TzE_BADREPLY;
      value = value32;
      break;
    }
    default:
      return TzE_BADREPLY;
  }
  position = in.Position();
  return S_OK;
}
