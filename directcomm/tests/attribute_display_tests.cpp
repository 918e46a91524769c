// Attribute display in the packet log: the template-driven value display with its structures, arrays, count
// prefixes, counted groups and time texts, the lists of attributes, the identity displays, data type and
// user template texts, chassis identity and port segment texts, and attribute names. Expected texts are
// whole lines: the packet logs are compared line for line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AttributeTestSupport.h"
#include "DisplayTestSupport.h"
#include "attributes/AttributeConversion.h"
#include "attributes/AttributeDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"
#include "cip/RequestPath.h"

namespace {

using display_test::Bytes;
using display_test::operator+;
using display_test::Word;
using display_test::Dword;
using display_test::Text;

// "\r\n"-separated trace output as lines.
std::vector<std::string> AttributeDisplayLines(const std::string& text) {
  // "\r\nA\r\nB" splits into an empty string, "A" and "B", and the empty one is removed at the
  // end. An empty trace gives no lines at all.
  std::vector<std::string> lines;
  size_t start = 0;
  // The comparison includes text.size(), so a text that ends in a separator still yields a last,
  // empty line and a stray line end shows up in a comparison.
  while (start <= text.size()) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // Only one empty entry goes, the one caused by the separator in front of the first line. A blank
  // line that the display writes itself stays and must be listed in the expected text.
  if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  return lines;
}

// A line of the name column: the name padded to 40 characters, then the value.
std::string AttributeDisplayRow(const std::string& name, const std::string& value) {
  // The size test keeps the unsigned subtraction from wrapping round when a name fills the column;
  // the value then follows without a space.
  return name + std::string(name.size() < 40 ? 40 - name.size() : 0, ' ') + value;
}

// The number after NEXT or END on an attribute's first field is the attribute number, 1 to 12
// here, and the tests select by it. Fields up to ENDSTRUCT belong to the same attribute. An empty
// name marks a count that is shown with the field after it, and ARRAY 0 takes its length from the
// data.
const std::string kDisplayTemplate = TemplateHeader("Display") +
                                     "Points STRUCTURE 3 NEXT 1\n"
                                     "X BITS16|DEC 1 NEXT\n"
                                     "Y BITS16|DEC 1 ENDSTRUCT\n"
                                     "NameLength BITS8|DEC 1 NEXT 2\n"
                                     "Name STRING 32 ENDSTRUCT\n"
                                     "Count BITS16|DEC 1 NEXT 3\n"
                                     "Values BITS16|HEX|ARRAY 0 ENDSTRUCT\n"
                                     "\"\" BITS8|ARRAY 1 NEXT 4\n"
                                     "Flags BITS8|DEC|ARRAY 8 ENDSTRUCT\n"
                                     "Start STRUCTURE 1 NEXT 5\n"
                                     "Entries BITS8|DEC 1 NEXT\n"
                                     "Entry STRUCTURE 4 NEXT\n"
                                     "Port BITS16|DEC 1 NEXT\n"
                                     "Codes BITS8|HEX|ARRAY 2 ENDSTRUCT\n"
                                     "Stamp BITS64|HEX 1 END 6\n"
                                     "Milliseconds BITS32|DEC 1 NEXT 7\n"
                                     "Days BITS16|DEC 1 ENDSTRUCT\n"
                                     "TypeWord BITS16|HEX 1 NEXT 8\n"
                                     "Specification FORMAL 256 ENDSTRUCT\n"
                                     "Path EPATH 9 END 9\n"
                                     "TextLength BITS16|DEC 1 NEXT 10\n"
                                     "LongText STRING 82 ENDSTRUCT\n"
                                     "Slots STRUCTURE 1 NEXT 11\n"
                                     "Used BITS8|DEC 1 NEXT\n"
                                     "First BITS16|DEC 1 NEXT\n"
                                     "Second BITS16|DEC 1 ENDSTRUCT\n"
                                     "\"\" BITS8|ARRAY 1 NEXT 12\n"
                                     "Bits BITS16|ASCII|ARRAY 0 ENDSTRUCT\n"
                                     ".ENDIA\n.ENDCA\n";

// Every test gets the template above as class 100 and adds the properties it needs itself, since
// the property flags are not part of the template text.
class AttributeDisplayTest : public AttributeLibraryTest {
 protected:
  // The tables are emptied before the template file is written and loaded, so nothing from an
  // earlier test is used in its place. If loading fails, the trace text is printed as the reason.
  void SetUp() override {
    AttributeLibraryTest::SetUp();
    oa_ClearAttributeTables();
    WriteTemplate("CIP100r01v01.ADF", kDisplayTemplate);
    ASSERT_NE(ap_GetClassTemplate(100, 0), nullptr) << trace_.text();
    trace_.Clear();
  }
  // Properties added by a test are dropped here, before the base class takes its own setup down,
  // so they cannot change the next test's display.
  void TearDown() override {
    oa_ClearAttributeTables();
    AttributeLibraryTest::TearDown();
  }
  // The trace is cleared first, so the lines returned belong to this call alone. Pass used to get
  // the number of data bytes the display consumed as well.
  std::vector<std::string> Show(WORD attribute, const Bytes& data, size_t* used = nullptr) {
    trace_.Clear();
    const size_t shown = oa_DisplayAttributeData(100, 1, attribute, data.data(), data.size());
    if (used != nullptr) *used = shown;
    return AttributeDisplayLines(trace_.text());
  }
};

TEST_F(AttributeDisplayTest, StructureWithCountThreeShowsThreeHeadsAndIndentedMembers) {
  size_t used = 0;
  // Each of the three structures takes two words, so 3 x 4 = 12 bytes are used.
  EXPECT_EQ(Show(1, Word(1) + Word(2) + Word(3) + Word(4) + Word(5) + Word(6), &used),
            (std::vector<std::string>{"Points Structure[0]:", AttributeDisplayRow("  X", "1"), AttributeDisplayRow("  Y", "2"),
                                      "Points Structure[1]:", AttributeDisplayRow("  X", "3"), AttributeDisplayRow("  Y", "4"),
                                      "Points Structure[2]:", AttributeDisplayRow("  X", "5"), AttributeDisplayRow("  Y", "6")}));
  EXPECT_EQ(used, 12u);
  // Data that ends early shows the missing value as 0 and ends the display.
  EXPECT_EQ(Show(1, Word(1) + Word(2) + Bytes{3}, &used),
            (std::vector<std::string>{"Points Structure[0]:", AttributeDisplayRow("  X", "1"), AttributeDisplayRow("  Y", "2"),
                                      "Points Structure[1]:", AttributeDisplayRow("  X", "0")}));
  EXPECT_EQ(used, 5u);
}

TEST_F(AttributeDisplayTest, CharacterArraysByTheLengthBeforeThem) {
  struct Case {
    Bytes data;
    std::string shown;
    size_t used;
  };
  // A length of 0 reads as "<null>", while a length of 5 with no characters behind it reads as
  // "<empty>". The last case uses 1 + 3 = 4 bytes, because only what is present counts.
  const Case cases[] = {
      {Bytes{0}, "<null>", 1},
      {Bytes{5} + Text("Drive"), "Drive", 6},
      {Bytes{5}, "<empty>", 1},
      {Bytes{9} + Text("Dri"), "Dri", 4},  // the length passes the data's end
  };
  for (const Case& c : cases) {
    size_t used = 0;
    // The length row shows the byte as received, so 9 stays 9 even when only three characters
    // follow.
    EXPECT_EQ(Show(2, c.data, &used),
              (std::vector<std::string>{AttributeDisplayRow("NameLength", std::to_string(c.data[0])), AttributeDisplayRow("Name", c.shown)}));
    EXPECT_EQ(used, c.used);
  }
}

TEST_F(AttributeDisplayTest, ArraysCountPrefixesAndPaths) {
  // Values is declared with ARRAY 0, so the Count shown just before it decides how many elements
  // are displayed.
  EXPECT_EQ(Show(3, Word(2) + Word(0xAB) + Word(0xCD)),
            (std::vector<std::string>{AttributeDisplayRow("Count", "2"), "Values[2]:", AttributeDisplayRow("  Data[0]", "00abh"),
                                      AttributeDisplayRow("  Data[1]", "00cdh")}));
  EXPECT_EQ(Show(3, Word(0) + Word(0xAB)), (std::vector<std::string>{AttributeDisplayRow("Count", "0"), "Values[0]:"}))
      << "an empty array ends the attribute";
  // The unnamed prefix 3 replaces the declared 8 as the element count. It appears in the head as
  // "[3]" and "<3>" without a row of its own, and the fifth byte, 9, is not shown.
  EXPECT_EQ(Show(4, Bytes{3, 1, 2, 3, 9}), (std::vector<std::string>{AttributeDisplayRow("Flags[3]:", "<3>"), AttributeDisplayRow("  Data[0]", "1"),
                                                                      AttributeDisplayRow("  Data[1]", "2"), AttributeDisplayRow("  Data[2]", "3")}));
  // A path runs over the bytes that are there, 5 here and not the declared 9. Its leading size
  // byte is listed like the others, and the hex digits carry no "h".
  EXPECT_EQ(Show(9, Bytes{2, 0x20, 0x06, 0x24, 0x01}),
            (std::vector<std::string>{"Path[5]:", AttributeDisplayRow("  Data[0]", "02"), AttributeDisplayRow("  Data[1]", "20"),
                                      AttributeDisplayRow("  Data[2]", "06"), AttributeDisplayRow("  Data[3]", "24"), AttributeDisplayRow("  Data[4]", "01")}));
}

TEST_F(AttributeDisplayTest, CountedGroupsByTheirProperties) {
  // One count byte and two entries of a port word and two code bytes, 9 bytes in all. The template
  // allows up to four entries, so the count must limit them.
  const Bytes data = Bytes{2} + Word(7) + Bytes{1, 2} + Word(8) + Bytes{3, 4};
  const std::vector<std::string> two = {"Start Structure:",
                                        AttributeDisplayRow("  Entries", "2"),
                                        AttributeDisplayRow("    Entry Port[0]", "7"),
                                        AttributeDisplayRow("    Entry Codes[0][0]", "01h"),
                                        AttributeDisplayRow("    Entry Codes[0][1]", "02h"),
                                        AttributeDisplayRow("    Entry Port[1]", "8"),
                                        AttributeDisplayRow("    Entry Codes[1][0]", "03h"),
                                        AttributeDisplayRow("    Entry Codes[1][1]", "04h")};
  // The count is not implied by the template; the property flags say where it comes from. Here 0x1
  // and 0x10 take it from the value displayed before the group.
  ASSERT_EQ(oa_AddAttributeProperty(100, 1, 5, 0x1 | 0x10), 0);
  EXPECT_EQ(Show(5, data), two) << "the value shown before the group";
  // Cleared between the steps so that each display sees only the flags added after this point.
  oa_ClearAttributeTables();
  ASSERT_EQ(oa_AddAttributeProperty(100, 1, 5, 0x4), 0);
  EXPECT_EQ(Show(5, data), two) << "the first field is the count";
  oa_ClearAttributeTables();
  ASSERT_EQ(oa_AddAttributeProperty(100, 1, 5, 0x4 | 0x2), 0);
  std::vector<std::string> three = two;
  // Flag 0x2 raises the count from 2 to 3. No bytes are left for the third entry, so its port
  // shows as 0 and the display ends before its codes.
  three.insert(three.end(), {AttributeDisplayRow("    Entry Port[2]", "0")});
  EXPECT_EQ(Show(5, data), three) << "one more than the count; the missing data shows as 0";
  oa_ClearAttributeTables();
  // Without a count source the display stops after Entries, and this is counted as one internal
  // error.
  const WORD errors = as_GetInternalErrorCount();
  EXPECT_EQ(Show(5, data), (std::vector<std::string>{"Start Structure:", AttributeDisplayRow("  Entries", "2")}))
      << "without 0x1 or 0x4 the group is not shown";
  EXPECT_EQ(as_GetInternalErrorCount(), errors + 1);
}

TEST_F(AttributeDisplayTest, TimeTextsByThePropertyFlags) {
  // 0x80 asks for a time text on a single 64-bit value, 0x800 on a pair of milliseconds and days.
  ASSERT_EQ(oa_AddAttributeProperty(100, 1, 6, 0x80), 0);
  ASSERT_EQ(oa_AddAttributeProperty(100, 1, 7, 0x800), 0);
  // The low half comes first in the data and last in the hex text. The time follows on the same
  // row.
  EXPECT_EQ(Show(6, Dword(0xFFFFFC19) + Dword(0x00141DD7)),
            (std::vector<std::string>{AttributeDisplayRow("Stamp", "00141dd7fffffc19h  06-Jun-2151 23:59:59.999*")}));
  // A day's last millisecond is 86,399,999, so 86,400,000 is one too many. The time is held at
  // 23:59:59.999 of day 1, 2 January 1970, and a note says so. The text stands on the Days row,
  // where both values are known.
  EXPECT_EQ(Show(7, Dword(86400000) + Word(1)),
            (std::vector<std::string>{AttributeDisplayRow("Milliseconds", "86400000"),
                                      AttributeDisplayRow("Days", "1  02-Jan-1970 23:59:59.999 DATE_AND_TIME value truncated")}));
  oa_ClearAttributeTables();
  // The same attribute without its property shows the number alone.
  EXPECT_EQ(Show(6, Dword(0) + Dword(0)), (std::vector<std::string>{AttributeDisplayRow("Stamp", "0000000000000000h")}));
}

TEST_F(AttributeDisplayTest, FormalTypesAsDataTypeTextLines) {
  size_t used = 0;
  // The word 0x03A2 is the bytes A2 03, and with the three after it forms a complete
  // specification: tag, length 3, members. So 2 + 3 = 5 bytes are used.
  EXPECT_EQ(Show(8, Word(0x03A2) + Bytes{0xD3, 0xC4, 0xC4}, &used),
            (std::vector<std::string>{AttributeDisplayRow("TypeWord", "03a2h"), AttributeDisplayRow("Specification", "TIMER")}));
  EXPECT_EQ(used, 5u);
  // Each part of a longer type text gets its own row with an empty name, so the texts stay in the
  // value column.
  EXPECT_EQ(Show(8, Word(0x04A2) + Bytes{0xC4, 0xC3, 0xC2, 0xC1}, &used),
            (std::vector<std::string>{AttributeDisplayRow("TypeWord", "04a2h"), AttributeDisplayRow("Specification", "UDT of:"),
                                      AttributeDisplayRow("", "32 BIT INTEGER"), AttributeDisplayRow("", "16 BIT INTEGER"), AttributeDisplayRow("", "8 BIT INTEGER"),
                                      AttributeDisplayRow("", "BOOLEAN")}));
  EXPECT_EQ(used, 6u);
  // For an elementary type the high byte is not taken as a length: the 5 in 0x05C4 consumes
  // nothing and only the word's 2 bytes are used.
  EXPECT_EQ(Show(8, Word(0x05C4), &used),
            (std::vector<std::string>{AttributeDisplayRow("TypeWord", "05c4h"), AttributeDisplayRow("Specification", "32 BIT INTEGER")}))
      << "no specification bytes follow an elementary type";
  EXPECT_EQ(used, 2u);
}

TEST_F(AttributeDisplayTest, WireCountsAreBoundedByTheDataAndTheBuffers) {
  const WORD errors = as_GetInternalErrorCount();
  size_t used = 0;
  // A count of 65,535 with two values present: two values, the missing one as 0, then the end.
  EXPECT_EQ(Show(3, Word(0xFFFF) + Word(1) + Word(2), &used).size(), 5u);
  EXPECT_EQ(used, 6u);
  // A text longer than the value buffer is cut to it and the line to the line buffer.
  const Bytes longText = Word(3000) + Bytes(3000, 'A');
  const std::vector<std::string> lines = Show(10, longText, &used);
  ASSERT_EQ(lines.size(), 2u);
  // The name padding counts towards the 512 characters. Cutting affects only the shown text: the
  // next check expects all 3,002 bytes to be consumed, so a following attribute would start at the
  // right place.
  EXPECT_EQ(lines[1].size(), 512u);
  EXPECT_EQ(used, longText.size());
  // Only an increase is required; how many reports the cuts cause is left open.
  EXPECT_GT(as_GetInternalErrorCount(), errors);
}

TEST_F(AttributeDisplayTest, ArrayListsShowTheCountedSlots) {
  ASSERT_EQ(oa_AddAttributeProperty(100, 1, 11, kPropertyArrayList), 0);
  // Used says how many of the declared slots are filled. With 1 only First is shown and Second
  // gets no row.
  EXPECT_EQ(Show(11, Bytes{1} + Word(5)),
            (std::vector<std::string>{"Slots Array List:", "Used[1]:", AttributeDisplayRow("  First", "5")}));
  // The structure declares two slots, so a count of 3 shows both and then the note, and the third
  // word is not displayed.
  EXPECT_EQ(Show(11, Bytes{3} + Word(5) + Word(6) + Word(7)),
            (std::vector<std::string>{"Slots Array List:", "Used[3]:", AttributeDisplayRow("  First", "5"), AttributeDisplayRow("  Second", "6"),
                                      "Too many data items! Check array definition!"}));
}

TEST_F(AttributeDisplayTest, BitWordListsAfterACountPrefix) {
  // The prefix 2 counts words and not bytes, so four bytes follow it. The head names the unit
  // beside the count.
  EXPECT_EQ(Show(12, Bytes{2} + Word(0x0101) + Word(0x8000)),
            (std::vector<std::string>{AttributeDisplayRow("Bits[2]:", "<2 - 16 Bit Words>"), AttributeDisplayRow("  Data[0]", "0101h"),
                                      AttributeDisplayRow("  Data[1]", "8000h")}));
}

TEST_F(AttributeDisplayTest, NamesForOtherDisplays) {
  // An attribute without a name of its own goes by its first named field, and an unknown number
  // gives an empty string.
  EXPECT_EQ(oa_GetAttributeName(100, 1, 2), "NameLength");
  EXPECT_EQ(oa_GetAttributeName(100, 1, 4), "Flags") << "the second field's name when the first has none";
  EXPECT_EQ(oa_GetAttributeName(100, 1, 99), "");
  std::string name;
  // Fields are counted from 1 inside the structure, so field 2 of Points is Y.
  EXPECT_EQ(oa_GetAttributeFieldName(100, 1, 1, 2, &name), 2);
  EXPECT_EQ(name, "Y");
  const struct {
    WORD field;
    const char* name;
  } prefixed[] = {{1, "{SIZE}"}, {2, "Flags"}, {3, "{8 BIT DECIMAL INTEGER LIST}"}};
  // For a prefixed array the count and the list have texts in braces, since they have no names in
  // the template. Field 3 is accepted although the template lists only two fields.
  for (const auto& c : prefixed) {
    EXPECT_EQ(oa_GetAttributeFieldName(100, 1, 4, c.field, &name), 2);
    EXPECT_EQ(name, c.name);
  }
  // A plain length and text pair gives 0 here, unlike the structure and the prefixed array above.
  EXPECT_EQ(oa_GetAttributeFieldName(100, 1, 2, 1, &name), 0);
}

TEST_F(AttributeDisplayTest, AttributeValueList) {
  trace_.Clear();
  // After the count of 2 each entry is an attribute number and its value, with no status and no
  // length between them. The display must therefore know from the template where attribute 3 ends
  // to find attribute 2.
  const Bytes list = Word(2) + Word(3) + Word(1) + Word(0x11) + Word(2) + Bytes{2} + Text("ok");
  EXPECT_EQ(oa_DisplayAttributeValueList(100, 1, list.data(), list.size()), list.size());
  EXPECT_EQ(AttributeDisplayLines(trace_.text()), (std::vector<std::string>{AttributeDisplayRow("Count", "1"), "Values[1]:", AttributeDisplayRow("  Data[0]", "0011h"),
                                                            AttributeDisplayRow("NameLength", "2"), AttributeDisplayRow("Name", "ok")}));
}

// The semicolons in text separate the parts that the attribute display puts on rows of their own;
// used is the number of bytes the specification takes.
struct SpecCase {
  Bytes specification;
  const char* text;
  size_t used;
};

TEST(DataTypeText, SpecificationTexts) {
  // The length byte 0x2D is 45: one D3 and 44 CA bytes. With the tag and the length itself the
  // size is 47.
  const Bytes pid = Bytes{0xA2, 0x2D, 0xD3} + Bytes(44, 0xCA);
  // A2 and A3 are followed by the length of their content. In the array case 7 bytes follow: 80 01
  // 00 and 81 01 09 are the bounds 0 and 9, and C4 is the element type, so 2 + 7 = 9 bytes are
  // used. Some member patterns are recognized as a whole and shown by name, such as TIMER, STRING
  // and PID.
  const SpecCase cases[] = {
      {{0xA2, 0x03, 0xD3, 0xC4, 0xC4}, "TIMER", 5},
      {{0x80, 0x8F}, "STRING", 2},
      {{0x23, 0x81}, "<UDT 8123h/0123h (33059/291)>", 2},
      {{0xA2, 0x0A, 0xC3, 0xA3, 0x07, 0x80, 0x01, 0x00, 0x81, 0x01, 0x52, 0xC2}, "STRING", 12},
      {pid, "PID", pid.size()},
      {{0xC4}, "32 BIT INTEGER", 1},
      {{0x00}, "<none>", 1},
      {{0x77}, "<??? 77h (119)>", 1},
      {{0xA2, 0x03, 0xC4, 0xC3, 0xC2}, "UDT of:;32 BIT INTEGER;16 BIT INTEGER;8 BIT INTEGER", 5},
      {{0xA3, 0x07, 0x80, 0x01, 0x00, 0x81, 0x01, 0x09, 0xC4}, "Array[9] of 32 BIT INTEGER", 9},
      {{0xA3, 0x0D, 0x80, 0x01, 0x00, 0x81, 0x01, 0x02, 0x80, 0x01, 0x00, 0x81, 0x01, 0x03, 0xC3},
       "Array[2]:[3] of 16 BIT INTEGER",
       15},
      {{0xA1, 0x01, 0xCA}, "Array[1] of 32 BIT FLOAT", 3},
      {{0xA0, 0x02, 0x83, 0x8F}, "Abbrev. Array of TIMER", 4},
      {{0xA0, 0x02, 0xFD, 0x8F}, "Abbrev. Array of MOTION GROUP", 4},
      {{0xA0, 0x02, 0x23, 0x81}, "Abbrev. Array of <UDT>", 4},
      {{0xA2, 0x04, 0xA2, 0x02, 0xC4, 0xC2}, "UDT of:;UDT of:;32 BIT INTEGER;8 BIT INTEGER", 6},
  };
  for (const SpecCase& c : cases) {
    char text[512];
    // The count of bytes used matters as much as the text, because the caller continues reading
    // behind the specification.
    EXPECT_EQ(oa_FormatDataTypeSpec(text, sizeof text, c.specification.data(), c.specification.size(), 0), c.used)
        << c.text;
    EXPECT_STREQ(text, c.text);
  }
  char text[64];
  const Bytes array = {0xA3, 0x07, 0x80, 0x01, 0x00, 0x81, 0x01, 0x09, 0xC4};
  // The short form prints just the tag and length, yet still steps over the whole array
  // specification of 9 bytes.
  EXPECT_EQ(oa_FormatDataTypeSpec(text, sizeof text, array.data(), array.size(), kDataTypeShortForm), array.size());
  EXPECT_STREQ(text, "<a3 07h (7)>");
}

TEST(DataTypeText, MalformedSpecificationsStayInsideTheirBytes) {
  struct Case {
    Bytes specification;
    const char* text;
  };
  const Case cases[] = {
      {{0xA2, 0x05, 0xC4}, ""},                                // a length past the end
      {{0xA3, 0x07, 0x80, 0x09, 0x00, 0x81, 0x01, 0x09, 0xC4}, ""},  // a bound wider than 8 bytes
      {{0xA0, 0x01, 0x83}, ""},                                // a handle cut short
      {{0xA2, 0x02, 0xC4, 0xA2}, "UDT of:;32 BIT INTEGER;"},   // a member cut short
  };
  // All cases behave alike: the whole input counts as used, so nothing after the damage is read as
  // a new type, and one internal error is counted. Text from before the damage is kept, as in the
  // last case.
  for (const Case& c : cases) {
    const WORD errors = as_GetInternalErrorCount();
    // Each specification in a buffer of exactly its size: a read past it is caught.
    std::vector<BYTE> exact(c.specification);
    char text[128];
    EXPECT_EQ(oa_FormatDataTypeSpec(text, sizeof text, exact.data(), exact.size(), 0), exact.size());
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(as_GetInternalErrorCount(), errors + 1);
  }
}

TEST(DataTypeText, NestingIsBoundedAt32Levels) {
  // Arrays of arrays, 40 deep, around one element type.
  Bytes specification = {0xC4};
  // Each level puts a tag and a length byte in front, so 40 levels give 1 + 80 = 81 bytes. The
  // length must fit into one byte, which the assertion below confirms.
  for (int level = 0; level < 40; ++level)
    specification = Bytes{0xA1, static_cast<BYTE>(specification.size())} + specification;
  ASSERT_LT(specification.size(), 256u);
  char text[2048];
  const WORD errors = as_GetInternalErrorCount();
  EXPECT_EQ(oa_FormatDataTypeSpec(text, sizeof text, specification.data(), specification.size(), 0),
            specification.size());
  std::string expected;
  // Level 0 is the outermost array, and its second byte, at index 2 x level + 1, is the number
  // shown in brackets: 79, then 77 and so on. The tag of level 33 is no longer opened and appears
  // as an unknown type.
  for (int level = 0; level < 32; ++level)
    expected += "Array[" + std::to_string(specification[2 * level + 1]) + "] of ";
  EXPECT_EQ(std::string(text), expected + "<??? a1h (161)>");
  EXPECT_EQ(as_GetInternalErrorCount(), errors + 2) << "the nesting, then the unread rest";
}

TEST(DataTypeText, TooLongTextIsCutOnceWithItsNote) {
  Bytes members;
  // The full text would need 7 + 40 x 15 = 607 characters, far more than the 200 of the buffer.
  for (int i = 0; i < 40; ++i) members.push_back(0xC4);
  const Bytes specification = Bytes{0xA2, static_cast<BYTE>(members.size())} + members;
  char text[200];
  EXPECT_EQ(oa_FormatDataTypeSpec(text, sizeof text, specification.data(), specification.size(), 0),
            specification.size());
  const std::string shown = text;
  const std::string note = ";String too big! Truncated...";
  // An assertion, because shown.size() - note.size() below would wrap round for a shorter text.
  ASSERT_GE(shown.size(), note.size());
  EXPECT_EQ(shown.substr(shown.size() - note.size()), note);
  EXPECT_EQ(shown.find("Truncated"), shown.rfind("Truncated")) << "the note goes in once";
  // Strictly less, since the terminator also needs its place in the buffer.
  EXPECT_LT(shown.size(), sizeof text);
  EXPECT_EQ(shown.substr(0, 23), "UDT of:;32 BIT INTEGER;");
}

TEST(DataTypeText, MemberTypeWords) {
  // 0x8F80 and 0x8FFF are known by name, while 0x8123 is shown as a number, once whole and once
  // without its top bit: 33059 and 291. In 0x20C4 the high byte does not change the text.
  EXPECT_EQ(oa_TypeWordText(0x8F80), "STRING");
  EXPECT_EQ(oa_TypeWordText(0x8FFF), "MESSAGE");
  EXPECT_EQ(oa_TypeWordText(0x8123), "<UDT 8123h/0123h (33059/291)>");
  EXPECT_EQ(oa_TypeWordText(0x20C4), "32 BIT INTEGER");
  EXPECT_EQ(oa_TypeWordText(0x0077), "<??? 77h (119)>");
}

TEST(UserTemplateDisplay, MemberTable) {
  TraceCapture trace;
  // Two members: a DINT array of 4 at offset 0, a TIMER at offset 16; then the names.
  const Bytes data = Word(4) + Word(0x20C4) + Dword(0) + Word(0) + Word(0x8F83) + Dword(0xF0000010) +
                     Text("MyType") + Bytes{0} + Text("Values") + Bytes{0} + Text("Delay") + Bytes{0};
  // A member count of 0 makes the display work out the number from the data, and the result must
  // equal that for the given 2.
  for (WORD given : {WORD{2}, WORD{0}}) {
    trace.Clear();
    oa_DisplayUserTemplate(data.data(), data.size(), given);
    const std::string types(71, ' ');
    // The offset 0xF0000010 is expected as 00000010, without its top digit. The empty first entry
    // is a blank line the display writes itself.
    EXPECT_EQ(AttributeDisplayLines(trace.text()),
              (std::vector<std::string>{"", "MyType", types + "Info  Type   Offset",
                                        AttributeDisplayRow("  Values[4]", "32 BIT INTEGER                 0004  20c4  00000000"),
                                        AttributeDisplayRow("  Delay", "TIMER                          0000  8f83  00000010")}))
        << "member count " << given;
  }
  trace.Clear();
  // Seven bytes do not hold even one member of 8, so nothing is printed, not even the heading.
  oa_DisplayUserTemplate(data.data(), 7, 0);
  EXPECT_EQ(trace.text(), "");
  // Names missing at the end, and a member count beyond the data.
  const Bytes noNames(data.begin(), data.begin() + 16);
  trace.Clear();
  // 16 bytes hold two members, whatever the count of 9 says. The five lines are the blank one, the
  // template name, the column heading and two member rows that have no names to show.
  oa_DisplayUserTemplate(noNames.data(), noNames.size(), 9);
  EXPECT_EQ(AttributeDisplayLines(trace.text()).size(), 5u);
}

TEST(ChassisIdentity, TextAndResults) {
  const std::string expected = "Chassis Identity\n" + AttributeDisplayRow("  Vendor ID", "1") + "\n" + AttributeDisplayRow("  Device Type", "123") +
                               "\n" + AttributeDisplayRow("  Product Code", "4660") + "\n" + AttributeDisplayRow("  Major Revision", "2") + "\n" +
                               AttributeDisplayRow("  Minor Revision", "255") + "\n";
  // Exactly the text and its terminator. The 'x' filling makes it visible when the call leaves
  // bytes untouched.
  std::vector<char> buffer(expected.size() + 1, 'x');
  DWORD size = static_cast<DWORD>(buffer.size());
  // On entry size is the buffer's capacity; on success it comes back as the text length without
  // the terminator.
  EXPECT_EQ(Oa_Format_ElectronicKey_Ex(buffer.data(), &size, 1, 123, 0x1234, 2, 255), 0);
  EXPECT_EQ(std::string(buffer.data()), expected);
  EXPECT_EQ(size, expected.size());
  // One byte less than needed: the result is 2, and size then reports the room required, this time
  // with the terminator, so a caller can allocate and try again.
  size = static_cast<DWORD>(expected.size());
  EXPECT_EQ(Oa_Format_ElectronicKey_Ex(buffer.data(), &size, 1, 123, 0x1234, 2, 255), 2)
      << "no room for the terminator";
  EXPECT_EQ(size, expected.size() + 1);
  EXPECT_EQ(buffer[0], '\0') << "the buffer is cleared first";
  // Without a size pointer the capacity is unknown, and the result is 1.
  EXPECT_EQ(Oa_Format_ElectronicKey_Ex(buffer.data(), nullptr, 1, 2, 3, 4, 5), 1);

  TraceCapture trace;
  // The same five values as above, this time packed into a key, so the trace must repeat the text
  // built by the formatter.
  AsIOI* key = as_CreateKeyIOI(1, 123, 0x1234, 2, 255);
  ASSERT_NE(key, nullptr);
  oa_DisplayElectronicKey(key);
  // Freed by the test once it has been displayed; the trace text does not depend on it afterwards.
  as_FreeIOI(key);
  EXPECT_EQ(trace.text(), "\r\n" + expected);
}

TEST(PortSegmentText, ByTheGivenSize) {
  char text[128];
  DWORD size = sizeof text;
  const BYTE slot = 3;
  // A link address of one byte is shown as a slot number. Longer ones are listed byte by byte and
  // as text.
  EXPECT_EQ(oa_FormatPortSegment(text, &size, 1, 1, &slot), 0);
  EXPECT_STREQ(text, "Port 01  Slot 03");
  // The address in a buffer of exactly its size, without a terminator.
  const std::string address = "10.1.1.1";
  std::vector<BYTE> exact(address.begin(), address.end());
  // The call before may have changed size, so the full capacity is set again.
  size = sizeof text;
  EXPECT_EQ(oa_FormatPortSegment(text, &size, 2, exact.size(), exact.data()), 0);
  EXPECT_STREQ(text, "Port 02  Size 08  Data[8]: 31 30 2e 31 2e 31 2e 31   IP Address: 10.1.1.1");
  // Ten characters are too few: the result is 2 and size returns the needed length with the
  // terminator.
  size = 10;
  EXPECT_EQ(oa_FormatPortSegment(text, &size, 2, exact.size(), exact.data()), 2);
  EXPECT_EQ(size, std::strlen("Port 02  Size 08  Data[8]: 31 30 2e 31 2e 31 2e 31   IP Address: 10.1.1.1") + 1);
}

TEST(WideToAnsi, CopiesTheGivenBytes) {
  const WCHAR wide[] = {'D', 'r', 'i', 'v', 'e', 0};
  char out[8];
  // The source has five letters, but only the three asked for are copied and then terminated.
  EXPECT_EQ(oa_WideToAnsi(wide, 3, out, sizeof out), 0);
  EXPECT_STREQ(out, "Dri");
  // The count of 100 is larger than both buffers. The destination of 4 limits the copy to three
  // characters and the terminator.
  EXPECT_EQ(oa_WideToAnsi(wide, 100, out, 4), 0);
  EXPECT_STREQ(out, "Dri") << "cut to the destination";
  // A null source and a null destination both give 1.
  EXPECT_EQ(oa_WideToAnsi(nullptr, 3, out, sizeof out), 1);
  EXPECT_EQ(oa_WideToAnsi(wide, 3, nullptr, 8), 1);
}

}  // namespace
