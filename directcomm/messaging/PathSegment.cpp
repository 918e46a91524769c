#include "messaging/PathSegment.h"

#include <cstring>

#include "messaging/ResultCodes.h"

namespace {

constexpr BYTE kExtendedLinkAddress = 0x10;
constexpr BYTE kPortBits = 0x0F;
constexpr BYTE kExtendedPort = 0x0F;
constexpr BYTE kFirstNonPortSegment = 0x20;

bool HasExtendedLinkAddress(const TzPathSegment& segment) { return segment.linkAddressSize != 1; }

size_t PaddedToEven(size_t length) { return length + (length & 1); }

}  // namespace

TzPathSegment TzPathSegment::Make(WORD port, std::span<const BYTE> address) {
  TzPathSegment segment;
  segment.port = port;
  segment.linkAddressSize = static_cast<BYTE>(address.size() < 255 ? address.size() : 255);
  if (segment.linkAddressSize != 0) std::memcpy(segment.linkAddress, address.data(), segment.linkAddressSize);
  return segment;
}

size_t TzPathSegment::EncodedLength() const {
  size_t length = 1;
  if (HasExtendedLinkAddress(*this)) length += 1;
  if (port >= kExtendedPort) length += 2;
  length += HasExtendedLinkAddress(*this) ? linkAddressSize : 1;
  return PaddedToEven(length);
}

HRESULT TzPathSegment::Decode(const BYTE* bytes, size_t& room) {
  if (bytes == nullptr || room == 0) return E_INVALIDARG;
  const BYTE segmentByte = bytes[0];
  if (segmentByte >= kFirstNonPortSegment) return 1;
  const bool extendedPort = (segmentByte & kPortBits) == kExtendedPort;
  const bool extendedAddress = (segmentByte & kExtendedLinkAddress) != 0;
  const size_t baseLength = extendedPort ? 4 : 2;
  if (room < 2) {
    room = baseLength;
    return TzE_BUFFER_TOO_SMALL;
  }
  const BYTE addressSize = extendedAddress ? bytes[1] : 1;
  const size_t padded = PaddedToEven(baseLength + (extendedAddress ? addressSize : 0));
  if (room < padded) {
    room = padded;
    return TzE_BUFFER_TOO_SMALL;
  }
  size_t offset = extendedAddress ? 2 : 1;
  if (extendedPort) {
    port = static_cast<WORD>(bytes[offset] | bytes[offset + 1] << 8);
    offset += 2;
  } else {
    port = segmentByte & kPortBits;
  }
  linkAddressSize = addressSize;
  std::memset(linkAddress, 0, sizeof linkAddress);
  std::memcpy(linkAddress, bytes + offset, addressSize);
  room = padded;
  return S_OK;
}

HRESULT TzPathSegment::Encode(BYTE* out, size_t& room) const {
  if (out == nullptr || room <= 1) return E_INVALIDARG;
  const size_t length = EncodedLength();
  if (room < length) {
    room = length;
    return TzE_COMM_BUFFERTOOSMALL;
  }
  std::memset(out, 0, length);
  const bool extendedAddress = HasExtendedLinkAddress(*this);
  size_t offset = 0;
  out[offset++] = static_cast<BYTE>((port < kExtendedPort ? port : kExtendedPort) |
                                    (extendedAddress ? kExtendedLinkAddress : 0));
  if (extendedAddress) out[offset++] = linkAddressSize;
  if (port >= kExtendedPort) {
    out[offset++] = static_cast<BYTE>(port & 0xFF);
    out[offset++] = static_cast<BYTE>(port >> 8);
  }
  std::memcpy(out + offset, linkAddress, extendedAddress ? linkAddressSize : 1);
  room = length;
  return S_OK;
}

bool operator==(const TzPathSegment& a, const TzPathSegment& b) {
  return a.port == b.port && a.linkAddressSize == b.linkAddressSize &&
         std::memcmp(a.linkAddress, b.linkAddress, a.linkAddressSize) == 0;
}

HRESULT DecodeLogicalSegment(const BYTE* bytes, size_t length, size_t& position, BYTE wantedType, DWORD& value) {
  if (position >= length) return TzE_BADREPLY;
  if (bytes == nullptr) return E_INVALIDARG;
  const BYTE segmentByte = bytes[position];
  if ((segmentByte & 0xE0) != 0x20 || (segmentByte & 0x1C) != wantedType) return TzE_BADREPLY;
  size_t next = position + 1;
  switch (segmentByte & 0x03) {
    case 0:  // 8-bit value
      if (length - next < 1) return TzE_BADREPLY;
      value = bytes[next];
      next += 1;
      break;
    case 1:  // pad byte, 16-bit value
      if (length - next < 3) return TzE_BADREPLY;
      value = static_cast<DWORD>(bytes[next + 1] | bytes[next + 2] << 8);
      next += 3;
      break;
    case 2:  // pad byte, 32-bit value
      if (length - next < 5) return TzE_BADREPLY;
      value = static_cast<DWORD>(bytes[next + 1]) | static_cast<DWORD>(bytes[next + 2]) << 8 |
              static_cast<DWORD>(bytes[next + 3]) << 16 | static_cast<DWORD>(bytes[next + 4]) << 24;
      next += 5;
      break;
    default:
      return TzE_BADREPLY;
  }
  position = next;
  return S_OK;
}
