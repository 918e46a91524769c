/*
 * Measures, writes and reads one port segment. PortSegmentLength and WritePortSegment both rest on
 * UnpaddedLength, so a length computed beforehand matches the bytes written. ReadPortSegment works
 * the other way, taking the layout from the segment byte and the total from the size byte.
 */
#include "cip/PortSegment.h"

#include "cip/CipConstants.h"

namespace {

bool IsExtendedPort(WORD port) { return port >= cip::port_segment::kExtendedPortIdentifier; }
bool HasSizeByte(size_t addressSize) { return addressSize != 1; }

// Port 18 with an 11-byte link address gives 1 + 1 + 2 + 11 = 15 bytes, which the pad byte brings
// to 16.
size_t UnpaddedLength(WORD port, size_t addressSize) {
  return 1 + (HasSizeByte(addressSize) ? 1 : 0) + (IsExtendedPort(port) ? 2 : 0) + addressSize;
}

}  // namespace

size_t PortSegmentLength(WORD port, size_t addressSize) {
  const size_t length = UnpaddedLength(port, addressSize);
  return length + (length & 1);
}

bool WritePortSegment(ByteWriter& out, WORD port, const BYTE* address, BYTE addressSize) {
  const bool extendedPort = IsExtendedPort(port);
  const bool sizeByte = HasSizeByte(addressSize);
  // Once a write fails, `ok` keeps the later ones from running, so no field lands in the place of
  // a missing one.
  bool ok = out.U8(static_cast<BYTE>((extendedPort ? cip::port_segment::kExtendedPortIdentifier : port) |
                                     (sizeByte ? cip::port_segment::kExtendedLinkAddressSize : 0)));
  if (sizeByte) ok = ok && out.U8(addressSize);
  if (extendedPort) ok = ok && out.U16(port);
  ok = ok && out.Bytes(address, addressSize);
  if (UnpaddedLength(port, addressSize) % 2 != 0) ok = ok && out.U8(0);
  return ok;
}

PortSegmentRead ReadPortSegment(const BYTE* bytes, size_t room, DecodedPortSegment& segment) {
  segment = {};
  ByteReader in(bytes, room);
  BYTE segmentByte = 0, second = 0;
  if (!in.U8(segmentByte)) return PortSegmentRead::kTruncated;
  const WORD portBits = segmentByte & cip::port_segment::kPortIdentifierMask;
  const bool extendedPort = IsExtendedPort(portBits);
  const bool sizeByte = (segmentByte & cip::port_segment::kExtendedLinkAddressSize) != 0;
  // The segment byte, the port's two bytes when extended, and the size byte or else the one-byte link address.
  const size_t baseLength = extendedPort ? 4 : 2;
  if (!in.U8At(1, second)) {
    segment.length = baseLength;
    return PortSegmentRead::kTruncated;
  }
  segment.addressSize = sizeByte ? second : 1;
  const size_t unpadded = baseLength + (sizeByte ? segment.addressSize : 0);
  segment.length = unpadded + (unpadded & 1);
  // From here on the whole segment is known to be present, so the results of the reads below need
  // no test.
  if (room < segment.length) return PortSegmentRead::kTruncated;
  if (sizeByte) in.Skip(1);
  WORD port = portBits;
  if (extendedPort) in.U16(port);
  segment.port = port;
  segment.address = in.Here();
  return PortSegmentRead::kOk;
}
