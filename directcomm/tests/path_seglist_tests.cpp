/*
 * Turns CIP paths written as hex text into lists of port segments, and checks parsing, conversion
 * back to text, and the joining, merging, splicing and copying of lists. ListOf builds the input
 * by running text through PathTextToBytes and ParsePathSegments, and TextOf runs one of the
 * two-list operations and returns its text, so most results are compared as readable strings. Text
 * lengths go in as the room available and come back as the length written or needed, so a test
 * that calls again has to reset them first. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messaging/PathSegList.h"
#include "messaging/ResultCodes.h"

namespace {

// Suits paths made of port segments alone, since a logical segment makes the parser return 1 and
// fails the S_OK check.
PathSegList ListOf(const char* pathText) {
  PathBytes bytes;
  EXPECT_EQ(PathTextToBytes(pathText, bytes), S_OK) << pathText;
  PathSegList list;
  EXPECT_EQ(ParsePathSegments(bytes, list), S_OK) << pathText;
  return list;
}

std::string TextOf(HRESULT (*convert)(const PathSegList&, const PathSegList&, char*, size_t&),
                   const PathSegList& first, const PathSegList& second) {
  // Three characters per byte of the work area, two digits and a blank or the terminator, hold any
  // text that the area can produce. On failure the buffer is not read, and "<failed>" cannot equal
  // an expected path.
  char text[kPathWorkAreaSize * 3];
  size_t length = sizeof text;
  HRESULT hr = convert(first, second, text, length);
  EXPECT_EQ(hr, S_OK);
  return hr == S_OK ? std::string(text) : std::string("<failed>");
}

TEST(ParsePathSegments, DecodesEverySegmentOfAPath) {
  PathBytes bytes;
  // 01 00 is port 1 with address 0. In 12 0b the 0x10 bit announces a size byte, 11 characters
  // follow, and the 00 after them pads the odd length. 0f says that a 16-bit port follows: 12 00
  // is 18, then address 5. A parser that missed the pad would start the third segment one byte
  // early.
  ASSERT_EQ(PathTextToBytes("01 00 12 0b 31 39 32 2e 31 36 38 2e 31 2e 32 00 0f 12 00 05", bytes), S_OK);
  PathSegList list;
  ASSERT_EQ(ParsePathSegments(bytes, list), S_OK);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list[0].port, 1);
  EXPECT_EQ(list[0].linkAddressSize, 1);
  EXPECT_EQ(list[1].port, 2);
  EXPECT_EQ(std::string(list[1].LinkAddress().begin(), list[1].LinkAddress().end()), "192.168.1.2");
  EXPECT_EQ(list[2].port, 18);
  EXPECT_EQ(list[2].linkAddress[0], 5);

  PathSegList empty;
  EXPECT_EQ(ParsePathSegments({}, empty), S_OK);
  EXPECT_TRUE(empty.Empty());
}

TEST(ParsePathSegments, LogicalSegmentStopsDecodingAndKeepsWhatCameBefore) {
  PathBytes bytes;
  ASSERT_EQ(PathTextToBytes("01 00 02 01 20 06 24 01", bytes), S_OK);
  PathSegList list;
  // The result 1 is a success code, so a FAILED test does not notice the early stop; callers have
  // to compare with S_OK. Decoding stops at 20 06.
  EXPECT_EQ(ParsePathSegments(bytes, list), 1);
  EXPECT_EQ(list.Count(), 2u);
}

TEST(ParsePathSegments, TruncatedSegmentIsAnErrorAndEarlierSegmentsStay) {
  PathBytes bytes;
  // The second segment claims 8 address bytes and only 2 are there.
  ASSERT_EQ(PathTextToBytes("01 00 12 08 31 32", bytes), S_OK);
  PathSegList list;
  EXPECT_EQ(ParsePathSegments(bytes, list), TzE_BUFFER_TOO_SMALL);
  EXPECT_EQ(list.Count(), 1u);
}

TEST(SegmentsToText, ListThatOutgrowsTheWorkAreaFailsWithTheLengthItNeeds) {
  // 102 segments of 10 bytes fit the 1,022-byte work area exactly; one more does not.
  PathSegList list;
  const std::string address = "10.1.1.1";
  for (int i = 0; i < 102; ++i)
    ASSERT_EQ(list.Append(TzPathSegment::Make(2, {reinterpret_cast<const BYTE*>(address.data()), address.size()})), S_OK);
  std::vector<char> text(4000);
  size_t length = text.size();
  ASSERT_EQ(SegmentsToText(list, text.data(), length), S_OK);
  EXPECT_EQ(length, 3u * 1020);

  // The 102 segments take 1,020 bytes. This 2-byte segment brings the path to 1,022, and the next
  // one to 1,024, past the work area. The caller's 4,000 characters would still hold the text, so
  // the failure comes from the work area, and the length reported is 3 * 1,024 = 3,072.
  ASSERT_EQ(list.Append(TzPathSegment::Make(1, std::vector<BYTE>{0})), S_OK);
  ASSERT_EQ(list.Append(TzPathSegment::Make(1, std::vector<BYTE>{1})), S_OK);
  length = text.size();
  EXPECT_EQ(SegmentsToText(list, text.data(), length), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(length, 3u * 1024);

  length = 0;
  EXPECT_EQ(SegmentsToText(list, text.data(), length), E_INVALIDARG);
}

TEST(SegmentLists, ConcatenateMergeAndSplice) {
  const PathSegList workstation = ListOf("01 00 12 07 31 2e 32 2e 33 2e 34 00 01 02");
  const PathSegList module = ListOf("02 05 01 03");
  EXPECT_EQ(TextOf(ConcatenateSegments, workstation, module),
            "01 00 12 07 31 2e 32 2e 33 2e 34 00 01 02 02 05 01 03");
  // The last workstation segment's port with the first module segment's link address.
  EXPECT_EQ(TextOf(MergeSegments, workstation, module), "01 00 12 07 31 2e 32 2e 33 2e 34 00 01 05 01 03");
  // Splicing merges at the joint when both lists have segments and otherwise returns the one that
  // has any, or the empty text. MergeSegments itself refuses an empty first list, as the last
  // check shows.
  EXPECT_EQ(TextOf(SpliceSegments, workstation, module), TextOf(MergeSegments, workstation, module));
  EXPECT_EQ(TextOf(SpliceSegments, PathSegList(), module), "02 05 01 03");
  EXPECT_EQ(TextOf(SpliceSegments, workstation, PathSegList()), "01 00 12 07 31 2e 32 2e 33 2e 34 00 01 02");
  EXPECT_EQ(TextOf(SpliceSegments, PathSegList(), PathSegList()), "");

  char text[8];
  size_t length = sizeof text;
  EXPECT_EQ(MergeSegments(PathSegList(), module, text, length), E_INVALIDARG);
}

TEST(SegmentLists, MergeTakesPortOfOneAndAddressOfTheOther) {
  const PathSegList first = ListOf("12 08 31 30 2e 31 2e 31 2e 31");  // port 2, "10.1.1.1"
  const PathSegList second = ListOf("0f 12 00 05");                    // port 18, address 5
  TzPathSegment merged;
  MergeSegmentPair(first.Last(), second.First(), merged);
  EXPECT_EQ(merged.port, 2);
  EXPECT_EQ(merged.linkAddressSize, 1);
  EXPECT_EQ(merged.linkAddress[0], 5);
  // The same object is reused on purpose: the 8-byte address must fully replace the single byte
  // left by the first merge.
  MergeSegmentPair(second.First(), first.Last(), merged);
  EXPECT_EQ(merged.port, 18);
  EXPECT_EQ(merged.linkAddressSize, 8);
  EXPECT_EQ(std::string(merged.LinkAddress().begin(), merged.LinkAddress().end()), "10.1.1.1");
}

TEST(SegmentLists, CopySegmentRange) {
  const PathSegList source = ListOf("01 00 01 01 01 02 01 03");
  PathSegList destination = ListOf("02 09");
  // The arguments are start and count, and the copies are appended behind what the destination
  // holds. With 4 source segments, start 3 and count 2 run past the end. Start 4 with count 0 is
  // an empty range at the end and is accepted, while start 5 is refused even for count 0. The
  // final count of 3 shows that none of these calls added anything.
  ASSERT_EQ(CopySegmentRange(source, 1, 2, destination), S_OK);
  ASSERT_EQ(destination.Count(), 3u);
  EXPECT_EQ(destination[1].linkAddress[0], 1);
  EXPECT_EQ(destination[2].linkAddress[0], 2);
  EXPECT_EQ(CopySegmentRange(source, 3, 2, destination), E_INVALIDARG);
  EXPECT_EQ(CopySegmentRange(source, 5, 0, destination), E_INVALIDARG);
  EXPECT_EQ(CopySegmentRange(source, 4, 0, destination), S_OK);
  EXPECT_EQ(destination.Count(), 3u);
}

}  // namespace
