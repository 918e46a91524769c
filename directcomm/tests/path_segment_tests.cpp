/*
 * Checks the byte form of single path segments: port segments through TzPathSegment's Make, Encode
 * and Decode, and logical segments through DecodeLogicalSegment. One table of port segments drives
 * both directions, so encoder and decoder are held to the same bytes. The remaining tests cover
 * truncated input, foreign segment types and short buffers. For port segments the size argument
 * goes in as the bytes available and comes back as the bytes used or needed; for logical segments
 * a position moves forward on success alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messaging/PathSegList.h"
#include "DisplayTestSupport.h"
#include "messaging/ResultCodes.h"

namespace {

std::vector<BYTE> PathSegmentBytes(std::initializer_list<int> values) {
  std::vector<BYTE> bytes;
  for (int v : values) bytes.push_back(static_cast<BYTE>(v));
  return bytes;
}

using display_test::Text;

std::vector<BYTE> Concat(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct SegmentCase {
  const char* what;
  WORD port;
  std::vector<BYTE> address;
  std::vector<BYTE> encoded;
};

const std::vector<SegmentCase>& SegmentCases() {
  // Ports up to 14 sit in the low four bits of the first byte; 15 there marks a 16-bit port that
  // follows, so port 15 itself needs the long form. An address of any length but one sets 0x10 and
  // adds a size byte, which comes before the long port. Port 300 is 0x012C, written 2C 01, and the
  // 3 characters of "abc" get a pad byte to keep the segment's length even. The size byte does not
  // count the pad.
  static const std::vector<SegmentCase> cases = {
      {"port 2, one-byte address", 2, PathSegmentBytes({1}), PathSegmentBytes({0x02, 0x01})},
      {"port 1, slot 0", 1, PathSegmentBytes({0}), PathSegmentBytes({0x01, 0x00})},
      {"extended port 18", 18, PathSegmentBytes({5}), PathSegmentBytes({0x0F, 0x12, 0x00, 0x05})},
      {"port 15 is extended", 15, PathSegmentBytes({3}), PathSegmentBytes({0x0F, 0x0F, 0x00, 0x03})},
      {"8-character IP address", 2, Text("10.1.1.1"), Concat(PathSegmentBytes({0x12, 0x08}), Text("10.1.1.1"))},
      {"7-character IP address, padded", 2, Text("1.2.3.4"), Concat(Concat(PathSegmentBytes({0x12, 0x07}), Text("1.2.3.4")), PathSegmentBytes({0}))},
      {"extended port and address", 18, Text("10.1.1.1"), Concat(PathSegmentBytes({0x1F, 0x08, 0x12, 0x00}), Text("10.1.1.1"))},
      {"extended port, odd address", 300, Text("abc"), Concat(Concat(PathSegmentBytes({0x1F, 0x03, 0x2C, 0x01}), Text("abc")), PathSegmentBytes({0}))},
      {"empty link address", 3, {}, PathSegmentBytes({0x13, 0x00})},
      {"two-byte address", 4, PathSegmentBytes({0x12, 0x34}), PathSegmentBytes({0x14, 0x02, 0x12, 0x34})},
  };
  return cases;
}

TEST(TzPathSegment, EncodesAndDecodesEveryForm) {
  for (const SegmentCase& c : SegmentCases()) {
    SCOPED_TRACE(c.what);
    const TzPathSegment segment = TzPathSegment::Make(c.port, c.address);
    EXPECT_EQ(segment.EncodedLength(), c.encoded.size());
    // The buffer is larger than the longest segment, 258 bytes, and filled with 0xCC. Encode
    // reports the length in room, and the vector is cut to it before the comparison.
    std::vector<BYTE> out(300, 0xCC);
    size_t room = out.size();
    ASSERT_EQ(segment.Encode(out.data(), room), S_OK);
    ASSERT_EQ(room, c.encoded.size());
    out.resize(room);
    EXPECT_EQ(out, c.encoded);

    TzPathSegment decoded;
    // Room now limits the input, and afterwards it must equal the whole segment, pad included,
    // because that is how far a path parser moves on.
    room = c.encoded.size();
    ASSERT_EQ(decoded.Decode(c.encoded.data(), room), S_OK);
    EXPECT_EQ(room, c.encoded.size());
    EXPECT_EQ(decoded.port, c.port);
    EXPECT_EQ(std::vector<BYTE>(decoded.LinkAddress().begin(), decoded.LinkAddress().end()), c.address);
  }
}

TEST(TzPathSegment, DecodeOfTruncatedSegmentAsksForTheBytesItNeeds) {
  const std::vector<BYTE> ip = Concat(PathSegmentBytes({0x12, 0x07}), Text("1.2.3.4"));  // 9 bytes, the pad missing
  TzPathSegment segment;
  size_t room = ip.size();
  EXPECT_EQ(segment.Decode(ip.data(), room), TzE_BUFFER_TOO_SMALL);
  EXPECT_EQ(room, 10u);

  // The first byte alone settles that 4 bytes are needed: the marker, two for the port and one for
  // the address. So the answer is the same with 1 byte or 2 readable.
  const BYTE extended[] = {0x0F, 0x12};
  room = 1;
  EXPECT_EQ(segment.Decode(extended, room), TzE_BUFFER_TOO_SMALL);
  EXPECT_EQ(room, 4u);
  room = 2;
  EXPECT_EQ(segment.Decode(extended, room), TzE_BUFFER_TOO_SMALL);
  EXPECT_EQ(room, 4u);

  // The need is computed from the claimed size, 2 + 255 + 1 pad = 258, without reading the
  // address.
  const BYTE longAddress[] = {0x12, 0xFF, 'a'};  // claims 255 address bytes
  room = sizeof longAddress;
  EXPECT_EQ(segment.Decode(longAddress, room), TzE_BUFFER_TOO_SMALL);
  EXPECT_EQ(room, 258u);
}

TEST(TzPathSegment, DecodeStopsAtSegmentsThatAreNotPortSegments) {
  const BYTE logical[] = {0x20, 0x06};
  TzPathSegment segment;
  size_t room = sizeof logical;
  // The result 1 means "not a port segment" and is what ParsePathSegments passes on. No input at
  // all is an argument error instead, not a request for more bytes.
  EXPECT_EQ(segment.Decode(logical, room), 1);
  room = 0;
  EXPECT_EQ(segment.Decode(logical, room), E_INVALIDARG);
}

TEST(TzPathSegment, EncodeIntoTooSmallRoom) {
  const TzPathSegment segment = TzPathSegment::Make(2, Text("10.1.1.1"));
  BYTE out[16];
  // One byte short of the 10 needed reports the size. A room of 1, less than the shortest segment,
  // is refused as a bad argument instead.
  size_t room = 9;
  EXPECT_EQ(segment.Encode(out, room), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(room, 10u);
  room = 1;
  EXPECT_EQ(segment.Encode(out, room), E_INVALIDARG);
  room = sizeof out;
  EXPECT_EQ(segment.Encode(nullptr, room), E_INVALIDARG);
}

TEST(TzPathSegment, MakeKeepsAtMost255AddressBytes) {
  const std::vector<BYTE> address(300, 'x');
  // The size has to fit one byte, so the 300 bytes are cut to 255; the encoded length is then 2 +
  // 255 + 1 pad = 258.
  const TzPathSegment segment = TzPathSegment::Make(2, address);
  EXPECT_EQ(segment.linkAddressSize, 255);
  EXPECT_EQ(segment.EncodedLength(), 258u);
}

// One input with the segment type asked for. The value and the end position are compared for S_OK
// rows alone; the other rows leave them at 0.
struct LogicalCase {
  std::vector<BYTE> bytes;
  BYTE type;
  HRESULT expected;
  DWORD value;
  size_t end;
};

TEST(DecodeLogicalSegment, ReadsEachFormatAndRefusesTheRest) {
  // The low two bits of the first byte choose the width. 0 is followed by one byte; 1 by a pad
  // byte and 16 bits, so 2C 01 is 300; 2 by a pad byte and 32 bits, so 70 11 01 00 is 0x00011170 =
  // 70000. The value 3 is refused.
  const LogicalCase cases[] = {
      {PathSegmentBytes({0x20, 0xF5}), cip::logical::kClassId, S_OK, 0xF5, 2},
      {PathSegmentBytes({0x24, 0x01}), cip::logical::kInstanceId, S_OK, 1, 2},
      {PathSegmentBytes({0x25, 0x00, 0x2C, 0x01}), cip::logical::kInstanceId, S_OK, 300, 4},
      {PathSegmentBytes({0x26, 0x00, 0x70, 0x11, 0x01, 0x00}), cip::logical::kInstanceId, S_OK, 70000, 6},
      {PathSegmentBytes({0x21, 0x00, 0x00, 0x01}), cip::logical::kClassId, S_OK, 0x100, 4},
      {PathSegmentBytes({0x24, 0x01}), cip::logical::kClassId, TzE_BADREPLY, 0, 0},        // another type
      {PathSegmentBytes({0x25, 0x00, 0x2C}), cip::logical::kInstanceId, TzE_BADREPLY, 0, 0},  // ends early
      {PathSegmentBytes({0x24}), cip::logical::kInstanceId, TzE_BADREPLY, 0, 0},
      {PathSegmentBytes({0x27, 0x00}), cip::logical::kInstanceId, TzE_BADREPLY, 0, 0},      // reserved format
      {PathSegmentBytes({0x02, 0x01}), cip::logical::kClassId, TzE_BADREPLY, 0, 0},         // a port segment
      {{}, cip::logical::kClassId, TzE_BADREPLY, 0, 0},
  };
  for (const LogicalCase& c : cases) {
    size_t position = 0;
    // A starting value that no row expects, so a successful call has to write the output.
    DWORD value = 0xDEAD;
    EXPECT_EQ(DecodeLogicalSegment(c.bytes.data(), c.bytes.size(), position, c.type, value), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(position, c.end);
    } else {
      // On refusal the position stays where it was, so a caller can still examine the same
      // segment.
      EXPECT_EQ(position, 0u);
    }
  }
}

TEST(DecodeLogicalSegment, WalksAnAssociatedObjectEntry) {
  // An entry of the Port object's associated communication objects: one byte, class 0xF5, instance 1.
  const std::vector<BYTE> entry = PathSegmentBytes({0x02, 0x20, 0xF5, 0x24, 0x01});
  // Starts behind the leading byte, which is not part of the path. The class segment moves the
  // position from 1 to 3 and the instance segment from 3 to 5, the end of the entry. The calls
  // must follow the order of the segments, because each refuses another type.
  size_t position = 1;
  DWORD classId = 0, instance = 0;
  ASSERT_EQ(DecodeLogicalSegment(entry.data(), entry.size(), position, cip::logical::kClassId, classId), S_OK);
  ASSERT_EQ(DecodeLogicalSegment(entry.data(), entry.size(), position, cip::logical::kInstanceId, instance), S_OK);
  EXPECT_EQ(classId, 0xF5u);
  EXPECT_EQ(instance, 1u);
  EXPECT_EQ(position, entry.size());
}

}  // namespace
