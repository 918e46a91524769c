#include "cip/PortSegment.h"

#include "cip/CipConstants.h"

namespace {

bool IsExtendedPort(WORD port) { return port >= cip::port_segment::kExtendedPortIdentifier; }
bool HasSizeByte(size_t addressSize) { return addressSize != 1; }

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
  bool ok = out.U8(static_cast<BYTE>((extendedPort ? cip::port_segment::kExtendedPortIdentifier : port) |
                                     (sizeByte ? cip::port_segment::kExtendedLinkAddressSize : 0)));
  if (sizeByte) ok = ok && out.U8(addressSize);
  if (extendedPort) ok = ok && out.U16(port);
  ok = ok && out.Bytes(address, addressSize);
  if (UnpaddedLength(port, addressSize) % 2 != 0) ok = ok && out.U8(0);
  return ok;
}
