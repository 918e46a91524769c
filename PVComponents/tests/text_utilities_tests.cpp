/*
 * Checks the text helpers against tables of inputs and expected results: number parsing, tag
 * names, comma lists, hex and Base64 transfer, code lookup and sorting, then a registry read and
 * the opening of a help page. Many cases first put a marker such as 99, -77 or old text into the
 * output, to show whether the call overwrites it, appends to it or leaves it alone. Raw bytes
 * travel in a CString two to a character, low byte first, and FromBytes builds such texts for the
 * Base64 tests. The last two tests use kpl's in-memory registry and its journal of API calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "../src/Base64.h"
#include "PVComponents/TextUtilities.h"
#include "kpl/kpltest.h"
#include "cstring_print.h"

namespace {

// A text whose storage holds these bytes (two a character, low byte first; an odd last byte alone).
CString FromBytes(std::string_view bytes) {
  CString s;
  // "foo" becomes two characters: 0x6F66 from 'f' and 'o', then 0x006F from the last 'o' alone.
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // Going through unsigned char matters: where plain char is signed, a byte of 0x80 or more
    // would be sign-extended and spill into the high half.
    unsigned low = static_cast<unsigned char>(bytes[i]);
    unsigned high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    s += static_cast<WCHAR>(low | (high << 8));
  }
  return s;
}

// The function rewrites its argument to show what it really read. A character that is no hex digit
// becomes '0', so "12G4" turns into "1204", and text beyond eight digits is cut. Eight F's fill
// all 32 bits and read as -1 in a signed int.
TEST(TextUtilities, HexTextToInt) {
  struct Case { const char16_t* text; int value; const char16_t* after; } cases[] = {
      {u"12G4", 0x1204, u"1204"},          {u"123456789", 0x12345678, u"12345678"},
      {u"ff", 255, u"ff"},                 {u"FFFFFFFF", -1, u"FFFFFFFF"},
      {u"", 0, u""},                       {u"x", 0, u"0"},
  };
  for (const Case& c : cases) {
    CString text = c.text;
    EXPECT_EQ(HexTextToInt(text), c.value);
    EXPECT_EQ(text, c.after);
  }
}

// Spaces vanish and a run of dashes becomes one underscore, so "Speed Ref -- A" gives
// "SpeedRef_A". Separators at the start or end are dropped, and a name has at most 40 characters.
// In the long digit case 'z', '1' and 37 letters make 39; the underscore would be the 40th with no
// room for 'x' after it, so it goes and 39 remain.
TEST(TextUtilities, MakeValidTagName) {
  CString letters45(u'a', 45), letters40(u'a', 40), letters39(u'a', 39), letters37(u'b', 37);
  struct Case { CString text; bool prefixDigits; CString name; } cases[] = {
      {u"Speed Ref -- A", false, u"SpeedRef_A"},
      {u"2nd Value", true, u"z2ndValue"},
      {u"2nd Value", false, u"2ndValue"},
      {u"__a", false, u"a"},
      {letters45, false, letters40},
      {u"a%b\u00E9c", false, u"abc"},          // characters that are no tag characters go
      {u"-9lives", true, u"z9lives"},          // "_9..." keeps its length with a 'z'
      {u"_x", true, u"x"},
      {u"tail--", false, u"tail"},             // a separator with nothing after it goes
      {letters39 + u"-b", false, letters39},   // no room for "_b"
      {u"1" + letters37 + u"-x", true, u"z1" + letters37},  // cut to 40, a trailing '_' goes too
      {u"", true, u""},
  };
  // The text is edited in place, so c is not const. The returned length must match the edited
  // text.
  for (Case& c : cases) {
    int length = MakeValidTagName(c.text, c.prefixDigits);
    EXPECT_EQ(c.text, c.name);
    EXPECT_EQ(length, c.name.GetLength());
  }
  // The tag alphabet is plain ASCII: an accented letter is refused although it is a letter.
  EXPECT_TRUE(IsTagNameChar(u'a') && IsTagNameChar(u'Z') && IsTagNameChar(u'5') && IsTagNameChar(u'_'));
  EXPECT_FALSE(IsTagNameChar(u'-') || IsTagNameChar(u' ') || IsTagNameChar(u'\u00E9'));
}

// The return value is 1 even for a language that is not in the table; the caller has to look for
// index -1, as with 1043. Indexes do not simply count up in this list: 2052 gives 7 and 1042 gives
// 10.
TEST(TextUtilities, LcidToLanguageIndex) {
  struct Case { LCID lcid; int index; } cases[] = {{1033, 0}, {1036, 1}, {1034, 2}, {1040, 3}, {1031, 4},
                                                   {1041, 5}, {1046, 6}, {2052, 7}, {1042, 10}, {1043, -1}};
  for (const Case& c : cases) {
    int index = 99;
    EXPECT_EQ(LcidToLanguageIndex(c.lcid, index), 1);
    EXPECT_EQ(index, c.index) << c.lcid;
  }
}

// The whole text, apart from white space around it, must be a number that fits the type. A plus
// sign and leading zeros are accepted, yet a signed zero is refused, as are hex notation and inner
// spaces. On failure the result is 0 and the output keeps its earlier value.
TEST(TextUtilities, StrictNumbers) {
  struct Case { const char16_t* text; int ok; int value; } ints[] = {
      {u" 42 ", 1, 42},  {u"42x", 0, 0},       {u"0", 1, 0},      {u"", 0, 0},
      {u"-0", 0, 0},     {u"+0", 0, 0},        {u"+17", 1, 17},   {u"007", 1, 7},
      {u"0x10", 0, 0},   {u"2147483647", 1, INT_MAX},  {u"2147483648", 0, 0},
      {u"-2147483648", 1, INT_MIN},  {u"-2147483649", 0, 0},  {u"1 2", 0, 0},
  };
  for (const Case& c : ints) {
    CString text = c.text;
    // The marker -77 is no expected value in the table, so it proves that a failed parse writes
    // nothing.
    int value = -77;
    EXPECT_EQ(StringToInt(text, value), c.ok) << std::string(c.text, c.text + wcslen(c.text));
    EXPECT_EQ(value, c.ok ? c.value : -77);
  }
  CString trimmed = u"\t 5 \r\n";
  int five = 0;
  StringToInt(trimmed, five);
  EXPECT_EQ(trimmed, u"5");  // the caller's text is trimmed

  // 4294967295 is the largest 32-bit value. One more must be refused and not wrap round to 0, and
  // a minus sign is refused even before 0.
  struct UCase { const char16_t* text; int ok; unsigned value; } uints[] = {
      {u"4294967295", 1, 4294967295u}, {u"4294967296", 0, 0}, {u"12", 1, 12},
      {u"-1", 0, 0}, {u"-0", 0, 0}, {u"0", 1, 0}, {u"x", 0, 0},
  };
  for (const UCase& c : uints) {
    CString text = c.text;
    unsigned value = 77;
    EXPECT_EQ(StringToUInt(text, value), c.ok) << std::string(c.text, c.text + wcslen(c.text));
    EXPECT_EQ(value, c.ok ? c.value : 77u);
  }
}

// Writers put a comma after every item, the last one included. The two readers differ: the integer
// reader skips empty pieces and accepts a last number without a comma, while the text reader keeps
// empty pieces and needs the closing comma.
TEST(TextUtilities, CommaLists) {
  CString text = u"junk";
  EXPECT_EQ(IntListToText({3, 7, 12}, text), 1);
  EXPECT_EQ(text, u"3,7,12,");
  IntListToText({}, text);
  EXPECT_EQ(text, u"");

  // In ",,5,,x, -2" the empty pieces are skipped, "x" counts as 0 and the space before -2 does no
  // harm, giving 5, 0, -2. The 99 put into the list beforehand must be gone.
  struct IntCase { const char16_t* text; std::vector<int> values; } intCases[] = {
      {u"3,7,12,", {3, 7, 12}}, {u",,5,,x, -2", {5, 0, -2}}, {u"", {}}, {u"9", {9}}};
  for (const IntCase& c : intCases) {
    std::vector<int> list = {99};
    EXPECT_EQ(ParseIntList(c.text, list), 1);
    EXPECT_EQ(list, c.values);
  }

  EXPECT_EQ(JoinTextList({u"a", u"", u"b"}, text), 1);
  EXPECT_EQ(text, u"a,,b,");
  // The comma ends a piece, it does not separate two. "a,,b" therefore yields "a" and an empty
  // text, and loses the unfinished "b"; "a,,b," yields all three.
  struct TextCase { const char16_t* text; std::vector<std::u16string> pieces; } textCases[] = {
      {u"a,,b", {u"a", u""}}, {u"a,,b,", {u"a", u"", u"b"}}, {u"", {}}, {u",", {u""}}};
  for (const TextCase& c : textCases) {
    std::vector<CString> list = {u"old"};
    EXPECT_EQ(SplitTextList(c.text, list), 1);
    std::vector<std::u16string> pieces;
    for (const CString& p : list) pieces.emplace_back(p.View());
    EXPECT_EQ(pieces, c.pieces);
  }
}

// Each character becomes four hex digits, low byte first: 'A' is 0x0041 and gives 4100, and 0x20AC
// gives AC20.
TEST(TextUtilities, HexTransferOfRawTexts) {
  CString hex = u">";
  BstrToHexString(u"A\u20AC", hex);  // appends
  EXPECT_EQ(hex, u">4100AC20");

  // The sample has a zero character, a lone surrogate and 0xFFFF, so the length must be passed
  // along and no text conversion may touch it. Five characters give 20 digits.
  const char16_t units[] = {0x0000, 0xD800, 0xFFFF, u'z', 0x00FF};
  CString raw(units, 5);
  CString asHex, back;
  BstrToHexString(raw, asHex);
  EXPECT_EQ(asHex.GetLength(), 20);
  HexStringToBstr(asHex, back);
  EXPECT_EQ(back, raw);

  // Byte pairs are joined low first: in "414243", 41 and 42 make 0x4241, and 43 alone makes
  // 0x0043. In "zz41" the low byte is 0 and 41 is the high byte, hence 0x4100.
  struct Case { const char16_t* hex; CString expected; } cases[] = {
      {u"4100ac20", CString(u"A\u20AC")},
      {u"41004", CString(u"A")},                    // an odd last digit is ignored
      {u"414243", CString(u"\u4241\u0043")},        // an odd last byte fills a character
      {u"zz41", CString(u"\u4100")},                // no hex digit: 0
  };
  for (const Case& c : cases) {
    CString out;
    HexStringToBstr(c.hex, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(TextUtilities, Base64Vectors) {
  struct Vector { std::string bytes, text; } vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const Vector& v : vectors) {
    EXPECT_EQ(base64::Encode(v.bytes), v.text);
    std::string decoded;
    EXPECT_TRUE(base64::Decode(v.text, decoded));
    EXPECT_EQ(decoded, v.bytes);
  }
  // 57 bytes encode to 76 characters, a full line, and the line break is added even when nothing
  // follows: 76 + 2 = 78. The 58th byte adds one padded group, 78 + 4 = 82. For that byte, 0xFB
  // splits into 62 ('+') and 48 ('w').
  std::string bytes57(57, '\xFB'), bytes58(58, '\xFB');
  std::string line = base64::Encode(bytes57);
  EXPECT_EQ(line.size(), 78u);
  EXPECT_EQ(line.substr(76), "\r\n");
  std::string longer = base64::Encode(bytes58);
  EXPECT_EQ(longer.size(), 82u);
  EXPECT_EQ(longer.substr(76, 2), "\r\n");
  EXPECT_EQ(longer.substr(78), "+w==");
  // Decoding must skip the line break inside the text to get the 58 bytes back.
  std::string decoded;
  EXPECT_TRUE(base64::Decode(longer, decoded));
  EXPECT_EQ(decoded, bytes58);
  // Refused are a foreign character, padding inside a group, missing padding, data after padding,
  // padding at the start and a control character. The last literal is in two parts because a hex
  // escape would otherwise swallow the A's as further digits.
  for (const char* bad : {"Zm9v!", "Zm=v", "Zg", "Zg==Zg==", "=Zm8", "Zm9v\x01" "AAA"})
    EXPECT_FALSE(base64::Decode(bad, decoded)) << bad;
}

TEST(TextUtilities, Base64OfRawTexts) {
  CString out = u"old";
  // Unlike BstrToHexString, this call replaces the old output text.
  EXPECT_EQ(EncodeBstrBase64(FromBytes("foobar"), out), 1);
  EXPECT_EQ(out, FromBytes("Zm9vYmFy"));
  CString back;
  EXPECT_EQ(DecodeBstrBase64(out, back), 1);
  EXPECT_EQ(back, FromBytes("foobar"));

  EXPECT_EQ(EncodeBstrBase64(FromBytes("fo"), out), 1);  // "Zm8=": four characters of output, two per character
  EXPECT_EQ(out, FromBytes("Zm8="));
  EXPECT_EQ(DecodeBstrBase64(FromBytes("Zg=="), back), 1);  // one byte fills a character of its own
  EXPECT_EQ(back, CString(u"f"));

  std::string data;
  // As 7 is odd, the first 256 steps of i * 7 give every byte value once, so zero bytes and high
  // bytes are both covered.
  for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 7);
  CString raw = FromBytes(data);
  ASSERT_EQ(EncodeBstrBase64(raw, out), 1);
  std::string encoded = base64::Encode(data);
  EXPECT_EQ(out, FromBytes(encoded));  // odd length 406: the last byte fills a character
  // 300 bytes are more than one 57-byte line, which makes the round trip below cross line breaks.
  EXPECT_NE(encoded.find("\r\n"), std::string::npos);
  ASSERT_EQ(DecodeBstrBase64(out, back), 1);
  EXPECT_EQ(back, raw);
  EXPECT_EQ(DecodeBstrBase64(FromBytes("Zm9v!!!!"), back), 0);
}

// The letters d to h and i to m map to the same five codes. The codes do not follow the alphabet:
// 'f' gives 19 and 'g' gives 18. Upper case is not accepted, and an unknown letter returns 0 with
// the output untouched.
TEST(TextUtilities, StaticAssemblyCodesAndSort) {
  struct Case { WCHAR c; int code; } cases[] = {{u'd', 16}, {u'i', 16}, {u'e', 17}, {u'j', 17}, {u'f', 19},
                                                {u'k', 19}, {u'g', 18}, {u'l', 18}, {u'h', 32}, {u'm', 32}};
  for (const Case& c : cases) {
    int code = 0;
    EXPECT_EQ(MapStaticAssemblyCode(c.c, code), 1);
    EXPECT_EQ(code, c.code);
  }
  for (WCHAR other : {u'a', u'D', u'n', u'0'}) {
    int code = -5;
    EXPECT_EQ(MapStaticAssemblyCode(other, code), 0);
    EXPECT_EQ(code, -5);
  }

  // Duplicates stay, and an empty array must be accepted with a count of 0. The INT_MAX and
  // INT_MIN case would catch a comparison done by subtraction, which overflows.
  struct Sort { std::vector<int> in, out; } sorts[] = {
      {{5, 3, 9, 1, 3}, {1, 3, 3, 5, 9}}, {{}, {}}, {{4}, {4}}, {{1, 2, 3}, {1, 2, 3}},
      {{3, 2, 1, -7}, {-7, 1, 2, 3}}, {{INT_MAX, INT_MIN, 0}, {INT_MIN, 0, INT_MAX}}};
  for (Sort& s : sorts) {
    SortIntsAscending(s.in.data(), static_cast<int>(s.in.size()));
    EXPECT_EQ(s.in, s.out);
  }
}

}  // namespace

namespace {
TEST(ReadRegistryValue, ReadsAValueAndFailsCleanly) {
  kpl::test::useInMemoryRegistry();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane Software\\DrivesKPL", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string images = u"C:\\Images";
  // The registry counts bytes, terminator included: nine characters and the zero make 10 x 2 = 20.
  ASSERT_EQ(RegSetValueExW(key, u"ImagesPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(images.c_str()),
                           static_cast<DWORD>((images.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);

  WCHAR buffer[MAX_PATH] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer;
  // Key and value names are spelled in another letter case than when written, since registry
  // lookups ignore case. The size goes in as the buffer's capacity in bytes and comes back as the
  // bytes stored.
  ASSERT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Corvane Software\\DrivesKPL", u"imagespath", &type,
                                reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, (images.size() + 1) * 2);
  EXPECT_EQ(std::u16string(buffer), images);

  // Four bytes cannot hold the 20 of the value, so the read must fail and not hand back a
  // shortened path.
  DWORD small = 4;
  EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Corvane Software\\DrivesKPL", u"ImagesPath", &type,
                                 reinterpret_cast<BYTE*>(buffer), &small));  // too small: ERROR_MORE_DATA
  // The size is still 20 from the successful read, enough for the value, so this failure comes
  // from the missing key.
  EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Nowhere", u"ImagesPath", &type,
                                 reinterpret_cast<BYTE*>(buffer), &size));
  EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Corvane Software\\DrivesKPL", u"Missing", &type,
                                 reinterpret_cast<BYTE*>(buffer), &size));
}
}  // namespace

namespace {
TEST(OpenHelpUrl, OpensTheAddressOrTheDefaultPageThroughTheShell) {
  // The journal is emptied first because the checks below count opened addresses from index 0.
  kpl::test::clearJournal();
  EXPECT_TRUE(OpenHelpUrl(u"https://help.example.org/drive"));
  // An empty address is not an error: the default page is opened in its place.
  EXPECT_TRUE(OpenHelpUrl(CString()));
  // The planted fault comes after the two good calls, so it hits the third, and a shell failure
  // must reach the caller as a false result.
  kpl::test::faults().failNext("ShellExecuteW", 1, E_FAIL, 2);
  EXPECT_FALSE(OpenHelpUrl(u"https://help.example.org/other"));
  std::vector<std::u16string> opened;
  for (const auto& entry : kpl::test::journal())
    if (entry.api == "ShellExecuteW") opened.push_back(entry.text);
  // At least two entries are asked for, so the test does not depend on whether the failed call is
  // journalled as well.
  ASSERT_GE(opened.size(), 2u);
  EXPECT_EQ(opened[0], u"https://help.example.org/drive");
  EXPECT_EQ(opened[1], u"https://www.example.com/controller-software/");
}
}  // namespace
