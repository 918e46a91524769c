// The encoding of one CIP port segment, the one both the request path chains (`IoiEncode`) and the path texts'
// segments (`messaging/PathSegment`) write:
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
