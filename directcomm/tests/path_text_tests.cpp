/*
 * Checks the conversion between path bytes and their text form, two hex digits per byte with
 * single blanks between. PathTextToBytes is tested for strictness, its length limit and leaving
 * the output alone on refusal; PathBytesToText for its in-and-out length, which counts the
 * terminator. A final round trip joins the two through FormatPathText.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messaging/PathText.h"
#include "messaging/ResultCodes.h"

namespace {

// Joins the pairs without a trailing blank, so count pairs give 3 * count - 1 characters.
std::string RepeatedPairs(size_t count, const char* pair = "1f") {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) text += ' ';
    text += pair;
  }
  return text;
}

struct TextCase {
  std::string text;
  HRESULT expected;
  std::vector<BYTE> bytes;
};

TEST(PathTextToBytes, ParsesWellFormedTextsAndRefusesMalformedOnes) {
  // Digits of either case are accepted, but each byte needs exactly two of them and exactly one
  // blank before the next. Leading blanks, double blanks, other separators and half a pair are
  // refused, and so is the empty text.
  const TextCase cases[] = {
      {"01 02", S_OK, {0x01, 0x02}},
      {"01 00 02 1f", S_OK, {0x01, 0x00, 0x02, 0x1f}},
      {"AB cd Ef", S_OK, {0xab, 0xcd, 0xef}},
      {"05", S_OK, {0x05}},
      {"01 02 ", S_OK, {0x01, 0x02}},  // one final blank is tolerated
      {"0102", TzE_COMM_BADPATH, {}},
      {"01  02", TzE_COMM_BADPATH, {}},
      {" 01", TzE_COMM_BADPATH, {}},
      {"1", TzE_COMM_BADPATH, {}},
      {"", TzE_COMM_BADPATH, {}},
      {"01 0", TzE_COMM_BADPATH, {}},
      {"0g", TzE_COMM_BADPATH, {}},
      {"01 zz", TzE_COMM_BADPATH, {}},
      {"01-02", TzE_COMM_BADPATH, {}},
      {"01 02  ", TzE_COMM_BADPATH, {}},
  };
  for (const TextCase& c : cases) {
    // The sentinel shows both outcomes: a successful parse replaces it instead of appending, and a
    // refused one leaves it in place.
    PathBytes bytes = {0xEE};
    EXPECT_EQ(PathTextToBytes(c.text.c_str(), bytes), c.expected) << '"' << c.text << '"';
    if (c.expected == S_OK)
      EXPECT_EQ(bytes, c.bytes) << c.text;
    else
      EXPECT_EQ(bytes, PathBytes{0xEE}) << "a refused text leaves the output alone: " << c.text;
  }
}

TEST(PathTextToBytes, RefusesNullAndTextsBeyondTheWorkArea) {
  PathBytes bytes;
  EXPECT_EQ(PathTextToBytes(nullptr, bytes), E_INVALIDARG);

  // The limit itself is accepted and one byte more is refused, which pins the comparison at the
  // boundary.
  EXPECT_EQ(PathTextToBytes(RepeatedPairs(kMaxPathBytes).c_str(), bytes), S_OK);
  EXPECT_EQ(bytes.size(), kMaxPathBytes);
  EXPECT_EQ(PathTextToBytes(RepeatedPairs(kMaxPathBytes + 1).c_str(), bytes), TzE_COMM_BADPATH);
  // Far beyond any 16-bit length: refused without reading the whole text as a path.
  EXPECT_EQ(PathTextToBytes(RepeatedPairs(40000).c_str(), bytes), TzE_COMM_BADPATH);
}

TEST(PathBytesToText, WritesTwoLowerCaseDigitsPerByte) {
  const std::vector<BYTE> bytes = {0x05, 0xab, 0x00, 0x10, 0xff};
  char text[32];
  size_t length = sizeof text;
  ASSERT_EQ(PathBytesToText(bytes, text, length), S_OK);
  EXPECT_STREQ(text, "05 ab 00 10 ff");
  EXPECT_EQ(length, 15u);  // three characters a byte: the last blank's place holds the terminator
}

TEST(PathBytesToText, EmptyPathIsTheEmptyTextOfLengthOne) {
  // Filled beforehand, so the empty string has to come from a written terminator. That terminator
  // is the one character counted, and with no room for it the call fails and asks for 1.
  char text[4] = "xyz";
  size_t length = sizeof text;
  ASSERT_EQ(PathBytesToText({}, text, length), S_OK);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(length, 1u);

  length = 0;
  EXPECT_EQ(PathBytesToText({}, text, length), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(length, 1u);
}

TEST(PathBytesToText, TooSmallBufferGetsTheRequiredLengthAndStaysUntouched) {
  const std::vector<BYTE> bytes = {0x01, 0x02, 0x03};
  char text[9] = "unused!!";
  // Three bytes need 3 * 3 = 9 characters with the terminator, so 8 is one short. The length is
  // set again before each call because the call overwrites it.
  size_t length = 8;
  EXPECT_EQ(PathBytesToText(bytes, text, length), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(length, 9u);
  EXPECT_STREQ(text, "unused!!");
  length = 9;
  EXPECT_EQ(PathBytesToText(bytes, text, length), S_OK);
  EXPECT_STREQ(text, "01 02 03");

  length = 9;
  EXPECT_EQ(PathBytesToText(bytes, nullptr, length), E_INVALIDARG);
}

TEST(PathBytesToText, RequiredLengthOfLongPathsDoesNotWrapAt16Bits) {
  // 21,846 bytes need 65,538 characters: a 16-bit length would wrap to 2.
  const std::vector<BYTE> bytes(21846, 0x5a);
  // Eight characters would look large enough for a length wrapped to 2, and the call would then
  // write far past the buffer.
  char small[8];
  size_t length = sizeof small;
  EXPECT_EQ(PathBytesToText(bytes, small, length), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(length, 65538u);
  std::string text = FormatPathText(bytes);
  // The string's size leaves out the terminator, hence one less than the length above.
  EXPECT_EQ(text.size(), 65537u);
  EXPECT_EQ(text.substr(0, 6), "5a 5a ");
}

TEST(PathText, RoundTripsThroughBytes) {
  // Takes each byte value from 0x00 to 0xff once, so every pair of digits is formatted and read
  // back.
  std::vector<BYTE> all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<BYTE>(i);
  PathBytes parsed;
  ASSERT_EQ(PathTextToBytes(FormatPathText(all).c_str(), parsed), S_OK);
  EXPECT_EQ(parsed, all);
}

}  // namespace
