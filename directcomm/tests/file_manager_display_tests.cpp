// The file manager displays: value texts, grouped decimals and single-byte texts, the missing-data line of
// every field that has one, file details and found names at their reply offsets, the controller and safety
// information.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "TraceCapture.h"
#include "attributes/FileManagerDisplay.h"
#include "attributes/WideText.h"

namespace file_manager_display_tests {
namespace {

using namespace display_test;

// 1 January 2020 and 15 June 2021 12:30:45 as FILETIMEs.
constexpr ULONGLONG kJanuary2020 = 0x01D5C03669050000ull;
// A FILETIME counts steps of 100 nanoseconds from the start of 1601, which is why a zero one is
// displayed as 01-Jan-1601.
constexpr ULONGLONG kJune2021 = 0x01D761E24347C880ull;

// Builds an expected line with the label padded to 22 columns. "Compression" has 11 letters, so 11
// spaces follow before its value.
std::string Field(const std::string& name, const std::string& value) { return Padded(name, 22) + value; }

// The 48-byte details record: attributes at offset 0, three times at 4, 12 and 20, size at 28,
// version at 36 and CRC at 44. The cut lengths in the missing-data test are these same offsets, so
// a change here has to be carried over there.
Bytes FileDetails() {
  return Dword(0x21) + Qword(kJanuary2020) + Qword(kJune2021) + Qword(0) + Qword(1234567) + Qword(3) +
         Dword(0xCAFEF00D);
}

// The lines expected for FileDetails(), in the order of its fields. The last write time is 0 on
// purpose: it is shown as a date and not taken for missing data.
const std::vector<std::string> kFileDetailLines = {
    Field("File Attributes", "0x00000021  Read Only|Archive"),
    Field("Creation Time", "0x01d5c03669050000    01-Jan-2020 00:00:00.000"),
    Field("Last Access Time", "0x01d761e24347c880    15-Jun-2021 12:30:45.000"),
    Field("Last Write Time", "0x0000000000000000    01-Jan-1601 00:00:00.000"),
    Field("File Size", "1,234,567"),
    Field("File Version", "3"),
    Field("File CRC", "0xcafef00d")};

// Takes the first list by value and appends to that copy, so the shared detail lines stay
// unchanged for other checks.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives the display tests one trace capture and a way to get the lines of a single display call
// out of it.
class FileManagerDisplay : public ::testing::Test {
 protected:
  // Clears the capture before the call, so the result holds only this call's lines however often a
  // test uses it. No output gives an empty list.
  std::vector<std::string> Shown(const std::function<void()>& display) {
    trace_.Clear();
    display();
    return Lines(trace_.text());
  }
  // Lives as long as the test, so displays called in a loop write to the same capture.
  TraceCapture trace_;
};

// Checks the plain lookups, then the restore options, then the attribute flags, which can combine
// several names in one text.
TEST(FileManagerTexts, ValueTexts) {
  // Holds a pointer to the text function beside its input, so that one table can cover functions
  // of the same signature.
  struct Case {
    const char* (*text)(DWORD);
    DWORD value;
    const char* expected;
  };
  // The tables test the values just outside a known range too: create/open parameters run from 1
  // to 5, so 0 and 6 must both give "<reserved>".
  const Case cases[] = {
      {oa_DesiredAccessText, 0, "Query"},
      {oa_DesiredAccessText, 0x40000000, "Write Only"},
      {oa_DesiredAccessText, 0x80000000, "Read Only"},
      {oa_DesiredAccessText, 0xC0000000, "Read / Write"},
      {oa_DesiredAccessText, 1, "<reserved>"},
      {oa_ShareModeText, 0, "None"},
      {oa_ShareModeText, 1, "Read Only"},
      {oa_ShareModeText, 2, "Write Only"},
      {oa_ShareModeText, 3, "<reserved>"},
      {oa_SecurityAttributesText, 0, "None"},
      {oa_SecurityAttributesText, 1, "<reserved>"},
      {oa_CompressionText, 0, "None"},
      {oa_CompressionText, 7, "compress"},
      {oa_CreateOpenParameterText, 0, "<reserved>"},
      {oa_CreateOpenParameterText, 1, "Create New"},
      {oa_CreateOpenParameterText, 2, "Create Always"},
      {oa_CreateOpenParameterText, 3, "Opening Existing"},
      {oa_CreateOpenParameterText, 4, "Open Always"},
      {oa_CreateOpenParameterText, 5, "Truncate Existing"},
      {oa_CreateOpenParameterText, 6, "<reserved>"},
      {oa_MoveMethodText, 0, "from beginning of file"},
      {oa_MoveMethodText, 1, "from current position"},
      {oa_MoveMethodText, 2, "from end of file"},
      {oa_MoveMethodText, 3, "<reserved>"},
      {oa_ControllerTypeText, 2, "Sample Controller 2"},
      {oa_ControllerTypeText, 99, "<unknown>"},
      {oa_ControllerTypeText, 0x10001, "<unknown>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.text(c.value), c.expected) << c.value;

  // The values pair up by single bits. Clearing 0x0008 turns 0xFFFE into 0xFFF6 and adds "in
  // Remote RUN"; clearing 0x0100 turns it into 0xFEFE and gives the Firmware Supervisor wording. A
  // value outside the table's patterns, such as 0, is "<unknown>".
  const std::pair<WORD, const char*> options[] = {{0xFFFE, "on Power-Up Always"},
                                                  {0xFFFC, "on Bad RAM"},
                                                  {0xFFF8, "by Command Only"},
                                                  {0xFFF6, "on Power-Up Always, in Remote RUN"},
                                                  {0xFFF4, "on Bad RAM, in Remote RUN"},
                                                  {0xFEFE, "Always with Firmware Supervisor active"},
                                                  {0xFEFC, "on Bad RAM with Firmware Supervisor active"},
                                                  {0xFEF8, "by Command Only with Firmware Supervisor active"},
                                                  {0x0000, "<unknown>"}};
  for (const auto& [value, text] : options) EXPECT_STREQ(oa_RestoreOptionText(value), text) << value;

  // Names are joined from the low bit upwards: 0x96 is 0x02 + 0x04 + 0x10 + 0x80 and gives four of
  // them. An unnamed bit adds "<reserved>" after the known names, as in 0x101, and a value of 0
  // gives "<reserved>" alone.
  const std::pair<DWORD, const char*> attributes[] = {{0x21, "Read Only|Archive"},
                                                      {0x08, "<reserved>"},
                                                      {0, "<reserved>"},
                                                      {0x96, "Hidden|System|Directory|Normal"},
                                                      {0x101, "Read Only|<reserved>"}};
  for (const auto& [value, text] : attributes) EXPECT_EQ(oa_FileAttributesText(value), text) << value;
}

// The size argument goes in as the buffer's capacity and comes back as the bytes needed, with the
// terminator counted. The largest 64-bit value is included because it needs the most digits and
// separators.
TEST(FileManagerTexts, GroupedDecimals) {
  const std::pair<ULONGLONG, const char*> values[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {~0ull, "18,446,744,073,709,551,615"}};
  for (const auto& [value, text] : values) {
    char buffer[32] = "";
    size_t size = sizeof buffer;
    EXPECT_EQ(oa_FormatThousands(buffer, &size, value), 0);
    EXPECT_STREQ(buffer, text);
    // The + 1 is the terminator: "1,000" has 5 characters and reports 6.
    EXPECT_EQ(size, std::string(text).size() + 1);
  }
  // "1,234,567" has 9 characters and needs 10 bytes, so this buffer is one short. Its content is
  // set beforehand to show that a refused call leaves it alone.
  char small[9] = "unused";
  size_t size = sizeof small;
  EXPECT_NE(oa_FormatThousands(small, &size, 1234567), 0);
  EXPECT_EQ(size, 10u) << "the size needed";
  EXPECT_STREQ(small, "unused") << "nothing written";
}

// The text holds six characters. Those beyond ASCII and the control character 0x7F become '?',
// while '~', the last printable one, is kept.
TEST(FileManagerTexts, WideToAscii) {
  const WCHAR text[] = u"A\u00e9b\u20ac~\u007f";
  char buffer[8] = "";
  size_t size = sizeof buffer;
  // The result counts the characters without the terminator, unlike the size, which includes it.
  EXPECT_EQ(oa_WideToAscii(buffer, &size, text), 6u);
  EXPECT_STREQ(buffer, "A?b?~?");
  // Six characters fit in 6 bytes but their terminator doesn't, so the call returns 0 and asks for
  // 7.
  size = 6;
  EXPECT_EQ(oa_WideToAscii(buffer, &size, text), 0u);
  EXPECT_EQ(size, 7u) << "the size needed";
}

// The signature is cut at fixed places: 8 characters, 2 separators, 10 characters, 2 separators
// and 15 characters, 37 in total. Anything after that is ignored.
TEST(FileManagerTexts, SafetySignaturePieces) {
  const std::string exact = "1A2B3C4D__ABCDEFGHIJ__KLMNOPQRSTUVWXY";
  ASSERT_EQ(exact.size(), 37u);
  EXPECT_EQ(oa_SafetySignatureText(exact + "Z and more"), "1A2B3C4D, ABCDEFGHIJ, KLMNOPQRSTUVWXY");
  EXPECT_EQ(oa_SafetySignatureText(exact), "1A2B3C4D, ABCDEFGHIJ, KLMNOPQRSTUVWXY");
  // With 36 characters the last piece has 14 of its 15, and an incomplete piece is replaced whole
  // by "<short>".
  EXPECT_EQ(oa_SafetySignatureText(exact.substr(0, 36)), "1A2B3C4D, ABCDEFGHIJ, <short>");
  // The second piece starts at offset 10, so 19 characters leave it 9 of the 10 it needs.
  EXPECT_EQ(oa_SafetySignatureText(exact.substr(0, 19)), "1A2B3C4D, <short>, <short>");
  EXPECT_EQ(oa_SafetySignatureText("0xff"), "FF, <short>, <short>");
  EXPECT_EQ(oa_SafetySignatureText(""), "<none>");
}

// Gives a display ever longer beginnings of a complete message and looks at the last line. A cut
// that ends inside a field, or right before it, must name that field; a complete message must end
// with the last field's own line.
TEST_F(FileManagerDisplay, MissingDataLines) {
  struct Case {
    const char* service;
    std::function<void(const Bytes&)> display;
    Bytes whole;
    std::vector<std::pair<size_t, const char*>> cuts;  // length given, last line
  };
  // The lengths follow from the field sizes. WideText("test") takes 10 bytes with its terminator,
  // so 9 bytes still lack the file name and 10 lack the access; after that a field adds 4, up to
  // 34. Requests and replies are tested apart by passing null and 0 for the other side.
  const std::vector<Case> cases = {
      {"Create File",
       [](const Bytes& data) { oa_DisplayCreateFile(data.data(), data.size(), nullptr, 0); },
       WideText("test") + Dword(0x80000000) + Dword(1) + Dword(0) + Dword(3) + Dword(0x21) + Dword(0),
       {{1, "No data for File Name!"},
        {9, "No data for File Name!"},
        {10, "No data for File Access!"},
        {14, "No data for Share Mode!"},
        {18, "No data for Security Attributes!"},
        {22, "No data for Create/Open Parameter!"},
        {26, "No data for File Attributes!"},
        {30, "No data for Compression!"},
        {34, "Compression           0x00000000  None"}}},
      {"Seek File request",
       [](const Bytes& data) { oa_DisplaySeekFile(data.data(), data.size(), nullptr, 0); },
       Dword(7) + Qword(1234567) + Dword(2),
       {{3, "No data for File Handle!"},
        {4, "No data for Distance To Move!"},
        {12, "No data for Move Method!"},
        {16, "Move Method           0x00000002  from end of file"}}},
      {"Seek File reply",
       [](const Bytes& data) { oa_DisplaySeekFile(nullptr, 0, data.data(), data.size()); },
       Qword(0x100000005ull),
       {{7, "No data for Pointer Offset!"}, {8, "Pointer Offset        0x0000000100000005    4,294,967,301"}}},
      {"Find First reply",
       [](const Bytes& data) { oa_DisplayFindFirst(nullptr, 0, data.data(), data.size()); },
       Dword(9),
       {{3, "No data for Pot Holder!"}, {4, "No data for File Attributes!"}}},
      {"Find Next request",
       [](const Bytes& data) { oa_DisplayFindNext(data.data(), data.size(), nullptr, 0); },
       Dword(9),
       {{2, "No data for Pot Holder!"}, {4, "Pot Holder            0x00000009"}}},
      {"Create Directory",
       [](const Bytes& data) { oa_DisplayCreateDirectory(data.data(), data.size()); },
       WideText("dir") + Dword(0),
       {{8, "No data for Security Attributes!"}, {12, "Security Attributes   0x00000000"}}},
      {"File details",
       [](const Bytes& data) { oa_DisplayGetFileDetails(nullptr, 0, data.data(), data.size()); },
       FileDetails(),
       {{2, "No data for File Attributes!"},
        {4, "No data for Creation Time!"},
        {12, "No data for Last Access Time!"},
        {20, "No data for Last Write Time!"},
        {28, "No data for File Size!"},
        {36, "No data for File Version!"},
        {44, "No data for File CRC!"},
        {48, "File CRC              0xcafef00d"}}},
  };
  for (const Case& c : cases) {
    for (const auto& [length, last] : c.cuts) {
      // A length beyond the message would make the copy below read past its end.
      ASSERT_LE(length, c.whole.size());
      // Copies just the bytes given, so nothing of the missing field is left behind the end of the
      // data.
      const Bytes data(c.whole.begin(), c.whole.begin() + static_cast<long>(length));
      const std::vector<std::string> lines = Shown([&] { c.display(data); });
      // Calling back() on an empty list is undefined, so a display that wrote nothing has to stop
      // the test here.
      ASSERT_FALSE(lines.empty()) << c.service << " " << length;
      EXPECT_EQ(lines.back(), last) << c.service << " " << length;
    }
  }
}

// Find First and Find Next share the details record but start it at different offsets, and the
// found name follows directly after it.
TEST_F(FileManagerDisplay, FileDetailsAndFoundNames) {
  const Bytes name = WideText("a.txt");
  const Bytes first = Dword(0x1234) + FileDetails() + name;
  // The name must start at 52: 4 bytes of Pot Holder and 48 of details. Find Next has no Pot
  // Holder in its reply, so there the name starts at 48.
  ASSERT_EQ(first.size(), 52u + name.size());
  EXPECT_EQ(Shown([&] { oa_DisplayFindFirst(nullptr, 0, first.data(), first.size()); }),
            Joined(Joined({Field("Pot Holder", "0x00001234")}, kFileDetailLines), {"File Name [5] -- a.txt"}));
  const Bytes next = FileDetails() + name;
  EXPECT_EQ(Shown([&] { oa_DisplayFindNext(nullptr, 0, next.data(), next.size()); }),
            Joined(kFileDetailLines, {"File Name [5] -- a.txt"}));
  const Bytes search = WideText("*.acd");
  EXPECT_EQ(Shown([&] { oa_DisplayFindFirst(search.data(), search.size(), nullptr, 0); }),
            (std::vector<std::string>{"Search String [5] -- *.acd"}));
  const Bytes details = FileDetails();
  // An empty name is just its terminator, and it is shown in a form of its own, with one dash and
  // "<null>".
  const Bytes file = WideText("");
  EXPECT_EQ(Shown([&] { oa_DisplayGetFileDetails(file.data(), file.size(), details.data(), details.size()); }),
            Joined({"File Name [0] - <null>"}, kFileDetailLines));
}

// Compares the complete output of a display, so that an extra, missing or reordered line fails as
// well as a wrong one.
TEST_F(FileManagerDisplay, RequestsAndReplies) {
  struct Case {
    const char* what;
    std::function<void()> display;
    std::vector<std::string> lines;
  };
  const Bytes session = Dword(0x10);
  const Bytes path = Dword(0x10) + WideText("/usr");
  const Bytes fullPath = WideText("/usr/prog");
  const Bytes directory = Word(3) + Dword(1500);
  // The zero stamp is shown as 01-Jan-1970, whereas a zero FILETIME in the file details gives
  // 1601: the two kinds of time start at different dates.
  const Bytes save = Word(0xFFF8) + Qword(0) + WideText("p1");
  const Bytes move = WideText("a") + WideText("b");
  // The first character has a nonzero high byte, so both bytes of the characters are shown, low
  // byte first: 0x4E2D gives "-N" and 0x6587 gives 0x87 and "e". The expected literal is split
  // there because "e" would otherwise be read as part of the hex escape.
  const Bytes wide = WideText(u"\u4e2d\u6587");
  // Here the first character is narrow, and that settles it for the whole string: only low bytes
  // are shown, so 0x4E2D shrinks to "-". The bracketed count is 2 in both cases, as it counts
  // characters.
  const Bytes mixed = WideText(u"A\u4e2d");
  const Bytes handle = Dword(0xABCD);
  // The distance has more than 32 bits, so the expected 4,886,718,345 fails if the upper half is
  // lost.
  const Bytes seek = Dword(7) + Qword(0x123456789ull) + Dword(1);
  // The lambdas hold references to the byte strings above, which therefore have to outlive the
  // table. Close File appears twice because its last argument is a status: 0 adds "Closed", while
  // 8 leaves only the handle. The final row lacks one byte of the name's terminator, and for that
  // nothing at all is shown.
  const std::vector<Case> cases = {
      {"Change Directory",
       [&] { oa_DisplayChangeDirectory(path.data(), path.size(), fullPath.data(), fullPath.size()); },
       {"Mounted Session ID  0x00000010", Padded("Path Name [4]", 27) + " -- /usr",
        Padded("Full Path Name [9]", 27) + " -- /usr/prog"}},
      {"Close File, closed",
       [&] { oa_DisplayCloseFile(session.data(), session.size(), 0); },
       {"File Handle  0x00000010  Closed"}},
      {"Close File, failed",
       [&] { oa_DisplayCloseFile(session.data(), session.size(), 8); },
       {"File Handle  0x00000010"}},
      {"UnMount", [&] { oa_DisplayUnMount(session.data(), session.size(), 0); }, {"Session ID  0x00000010  Unmounted"}},
      {"Find Close",
       [&] { oa_DisplayFindClose(session.data(), session.size(), 0); },
       {"Pot Holder  0x00000010  Closed"}},
      {"Mount", [&] { oa_DisplayMount(session.data(), session.size()); }, {"Session ID  0x00000010  Mounted "}},
      {"Create File reply",
       [&] { oa_DisplayCreateFile(nullptr, 0, handle.data(), handle.size()); },
       {Field("File Handle", "0x0000abcd")}},
      {"Seek File request",
       [&] { oa_DisplaySeekFile(seek.data(), seek.size(), nullptr, 0); },
       {Field("File Handle", "0x00000007"), Field("Distance To Move", "0x0000000123456789    4,886,718,345"),
        Field("Move Method", "0x00000001  from current position")}},
      {"Delete File", [&] { oa_DisplayDeleteFile(fullPath.data(), fullPath.size()); }, {"File Name [9] -- /usr/prog"}},
      {"Directory",
       [&] { oa_DisplayDirectory(directory.data(), directory.size()); },
       {"Required Read Size 3 packets", "Directory Data Size 1500 bytes"}},
      {"Save Program",
       [&] { oa_DisplaySaveProgram(save.data(), save.size()); },
       {Field("Restore Option", "0xfff8  by Command Only"),
        Field("Time Date Stamp", "0x0000000000000000    01-Jan-1970 00:00:00.000"),
        Padded("File Name [2]", 27) + " -- p1"}},
      {"Move / Rename",
       [&] { oa_DisplayMoveRename(move.data(), move.size()); },
       {Padded("Path Name Source [1]", 27) + " -- a", Padded("Path Name Destination [1]", 27) + " -- b"}},
      {"both bytes of wide characters",
       [&] { oa_DisplayDeleteFile(wide.data(), wide.size()); },
       {"File Name [2] -- -N\x87"
        "e"}},
      {"low bytes after a narrow first character",
       [&] { oa_DisplayDeleteFile(mixed.data(), mixed.size()); },
       {"File Name [2] -- A-"}},
      {"string running past the data", [&] { oa_DisplayDeleteFile(fullPath.data(), fullPath.size() - 1); }, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.display), c.lines) << c.what;
}

// The bracketed length stays the true 300 while the text stops after 259 characters, so a reader
// of the trace can tell that it was cut.
TEST_F(FileManagerDisplay, LongStringsAreCut) {
  const Bytes name = WideText(std::string(300, 'x'));
  const std::vector<std::string> lines = Shown([&] { oa_DisplayDeleteFile(name.data(), name.size()); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "File Name [300] -- " + std::string(259, 'x'));
}

// Covers the two composite records: the controller information complete and at every shorter
// length, then the safety information complete, cut short and without a signature.
TEST_F(FileManagerDisplay, ControllerAndSafetyInformation) {
  // The version word 0x0C03 is read as two bytes: the low one, 3, is the major number and the high
  // one, 0x0C or 12, the minor, which gives "R3.12".
  const Bytes information = Qword(0) + Dword(2) + Word(0x0C03) + Word(0xFFFE) + Qword(1234567) + Qword(2000) +
                            Word(0x0010) + WideText("prog.acd");
  const std::vector<std::string> informationLines = {
      Field("Time Date Stamp", "0x0000000000000000    01-Jan-1970 00:00:00.000"),
      Field("Controller Type", "Sample Controller 2"),
      Field("Controller Version", "R3.12"),
      Field("Restore Option", "0xfffe  on Power-Up Always"),
      Field("File Size", "1,234,567"),
      Field("Uncompressed Size", "2,000"),
      Field("File Type", "0x0010"),
      Padded("File Name [8]", 27) + " -- prog.acd"};
  EXPECT_EQ(Shown([&] { oa_DisplayFileManagerInformation(information.data(), information.size()); }), informationLines);
  // Cut anywhere, the lines shown are the leading ones.
  for (size_t length = 0; length < information.size(); ++length) {
    const std::vector<std::string> lines = Shown([&] { oa_DisplayFileManagerInformation(information.data(), length); });
    // Keeps the index below within the expected list, and also rules out extra lines for a cut
    // record.
    ASSERT_LE(lines.size(), informationLines.size()) << length;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], informationLines[i]) << length;
  }

  const std::string signature = "1A2B3C4D__ABCDEFGHIJ__KLMNOPQRSTUVWXY";
  // Two single bytes, a 2-byte signature size and then the signature, so its text starts at offset
  // 4. The 37 characters are shown as 0x0025 in the size line.
  const Bytes safety = Bytes{1, 2} + Word(static_cast<WORD>(signature.size())) + Text(signature);
  EXPECT_EQ(
      Shown([&] { oa_DisplaySafetyInformation(safety.data(), safety.size()); }),
      (std::vector<std::string>{Padded("Safety App Exists", 25) + "0x01", Padded("Safety Lock State", 25) + "0x02",
                                Padded("Safety Signature Size", 25) + "0x0025",
                                Padded("Safety Signature [37]", 25) + "1A2B3C4D, ABCDEFGHIJ, KLMNOPQRSTUVWXY"}));
  // A signature size beyond the reply: only the bytes present count.
  EXPECT_EQ(Shown([&] { oa_DisplaySafetyInformation(safety.data(), 30); }).back(),
            Padded("Safety Signature [37]", 25) + "1A2B3C4D, ABCDEFGHIJ, <short>");
  const Bytes none = Bytes{0, 0} + Word(0);
  EXPECT_EQ(Shown([&] { oa_DisplaySafetyInformation(none.data(), none.size()); }).back(),
            Padded("Safety Signature [0]", 25) + "<none>");
}

}  // namespace
}  // namespace file_manager_display_tests
