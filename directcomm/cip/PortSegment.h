// The encoding of one CIP port segment, the one both the request path chains (`IoiEncode`, `IoiParse`) and the
// path texts' segments (`messaging/PathSegment`) write and read back:
//   segment byte   the port number when below 15, else 15; plus 0x10 when the link address is not one byte
//   size byte      the link address size, when 0x10 is set
//   extended port  16-bit little-endian, when the port number is 15 or more
//   link address   the address bytes
//   pad byte       one zero byte when the total length is odd
#pragma once
#include <cstddef>

#include "cip/ByteCursor.h"

// The encoded length of a port segment of that port and link address size, pad byte included.
size_t PortSegmentLength(WORD port, size_t addressSize);
// Writes the segment; false when `out` has no room for it (the cursor says how far it got).
bool WritePortSegment(ByteWriter& out, WORD port, const BYTE* address, BYTE addressSize);

// What ReadPortSegment found of a segment.
enum class PortSegmentRead { kOk, kTruncated };
struct DecodedPortSegment {
  WORD port = 0;
  // The link address size; when truncated, as the segment's first two bytes give it (0 with fewer).
  BYTE addressSize = 0;
  const BYTE* address = nullptr;  // the link address, inside the bytes read (kOk only)
  // The segment's length, pad byte included; when truncated, the bytes it needs as far as the bytes present tell
  // (those of its segment byte alone when only that is there).
  size_t length = 0;
};
// Reads the port segment at `bytes` (`room` bytes present, its segment type not checked): kTruncated when `room`
// holds less than the whole segment, pad byte included; nothing is read past `room`.
PortSegmentRead ReadPortSegment(const BYTE* bytes, size_t room, DecodedPortSegment& segment);
