// Service displays of controller data: controller log requests, tag mappings, the change log table,
// metadata, registered terminals, driver and scan list replies, the class object list and the start time.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "AttributeTestSupport.h"
#include "DisplayTestSupport.h"
#include "attributes/ServiceDisplay.h"
#include "cip/ClassRevisions.h"

namespace service_log_display_tests {
namespace {

using namespace display_test;

// Runs each display function on a hand-built byte buffer and compares the trace lines it leaves,
// so these tests pin exact wording, column widths and line order. Shown clears the trace, makes
// the call and splits the text into lines; the helpers below build the expected lines with the
// same padding. Requests are mostly tried at the exact size, then shorter or longer, because the
// length decides between full output, a message and silence. Class revisions set by a test live
// outside the fixture, so TearDown resets them before the base class cleans up.
class ServiceLogDisplay : public AttributeLibraryTest {
 protected:
  void TearDown() override {
    // A revision set for class 172 changes the entry size of the change log search, so leaving it
    // in place would alter what later tests in the same process see.
    as_ResetClassRevisionTable();
    AttributeLibraryTest::TearDown();
  }
  // Clearing first lets one test call this several times and get only the lines of the latest
  // call. The trace is not cleared afterwards, so failure messages can still print trace_.text().
  std::vector<std::string> Shown(const std::function<void()>& display) {
    trace_.Clear();
    display();
    return Lines(trace_.text());
  }
};

// The text starts after 29 characters: a label padded to 28 and one space. With an empty text the
// line still ends in that space, which the comparison requires.
std::string LogLine(const std::string& label, const std::string& text) { return Padded(label, 28) + " " + text; }

TEST_F(ServiceLogDisplay, ControllerLogRequests) {
  // Each row pairs a call with its complete output. Wrapping the call in std::function lets
  // display functions with different buffers and lengths share one table.
  struct Case {
    const char* what;
    std::function<void()> display;
    std::vector<std::string> lines;
  };
  // WideText is a 2-byte character count followed by 2 bytes per character, so "Tag1" takes 2 + 8
  // = 10 bytes. Passing 9 leaves the count readable but the text one byte short: the label still
  // shows [4], the text is empty and the shortage message follows.
  const Bytes force = WideText("Tag1");
  const Bytes forceLonger = force + Bytes{0, 0};
  // 128 characters take 256 bytes after the count. All the bytes are present, so no size message
  // is expected, only the count with an empty text.
  const Bytes forceTooLong = WideText(std::string(128, 't'));
  // The fixed entry is two blocks of 88 bytes, each with its count at the start and its text 4
  // bytes in: counts at 0 and 88, texts at 4 and 92. 175 bytes is therefore one too few, and then
  // neither text is shown.
  Bytes entry(176, 0);
  entry[0] = 5;
  std::copy_n("hello", 5, entry.begin() + 4);
  entry[88] = 3;
  std::copy_n("abc", 3, entry.begin() + 92);
  Bytes entryLongText = entry;
  // A count of 128 is more than the 84 bytes the block has for text. The count is still shown as
  // sent, but the text stays empty.
  entryLongText[88] = 128;
  const Bytes entryLonger = entry + Bytes{1, 2};
  // The two texts follow each other without padding: 2 + 8 bytes, then 2 + 18, 30 in all. At 29
  // bytes the second text is one byte short; at 11 only one byte of the second count is there, so
  // that count shows as 0.
  const Bytes unicode = WideText("desc") + WideText("more info");
  // The 64-character description is left empty, yet "x" must still appear. This checks that the
  // display steps over the full 128 bytes of text to reach the second count.
  const Bytes unicodeLongDescription = WideText(std::string(64, 'd')) + WideText("x");
  // One byte over the 502-byte limit gives no lines at all, not even the blank line that ends the
  // other unicode cases.
  const Bytes unicodeTooBig(503, 0);
  // The lambdas hold references to the buffers above, so those buffers must stay alive until the
  // loop below has run.
  const std::vector<Case> cases = {
      {"force, exact",
       [&] { oa_DisplayAddControllerLogForce(force.data(), force.size()); },
       {LogLine("Tag Name[4]", "Tag1"), ""}},
      {"force with two extra bytes",
       [&] { oa_DisplayAddControllerLogForce(forceLonger.data(), forceLonger.size()); },
       {LogLine("Tag Name[4]", "Tag1"), "Too much data supplied!", ""}},
      {"force cut short",
       [&] { oa_DisplayAddControllerLogForce(force.data(), force.size() - 1); },
       {LogLine("Tag Name[4]", ""), "Not enough data supplied!", ""}},
      {"force of 256 bytes",
       [&] { oa_DisplayAddControllerLogForce(forceTooLong.data(), forceTooLong.size()); },
       {LogLine("Tag Name[128]", ""), ""}},
      {"force of one byte",
       [&] { oa_DisplayAddControllerLogForce(force.data(), 1); },
       {"Not enough data supplied!", ""}},
      {"log entry",
       [&] { oa_DisplayCreateControllerLogEntry(entry.data(), entry.size()); },
       {LogLine("Entry Description[5]", "hello"), LogLine("Extended Information[3]", "abc")}},
      {"log entry with a long text",
       [&] { oa_DisplayCreateControllerLogEntry(entryLongText.data(), entryLongText.size()); },
       {LogLine("Entry Description[5]", "hello"), LogLine("Extended Information[128]", "")}},
      {"log entry, longer",
       [&] { oa_DisplayCreateControllerLogEntry(entryLonger.data(), entryLonger.size()); },
       {LogLine("Entry Description[5]", "hello"), LogLine("Extended Information[3]", "abc"),
        "Too much data supplied!"}},
      {"log entry, shorter",
       [&] { oa_DisplayCreateControllerLogEntry(entry.data(), 175); },
       {"Not enough data supplied!"}},
      {"log entry without data",
       [&] { oa_DisplayCreateControllerLogEntry(nullptr, 0); },
       {"Not enough data supplied!"}},
      {"unicode entry",
       [&] { oa_DisplayCreateUnicodeControllerLogEntry(unicode.data(), unicode.size()); },
       {LogLine("Entry Description[4]", "desc"), LogLine("Extended Information[9]", "more info"), ""}},
      {"unicode entry whose texts need more bytes",
       [&] { oa_DisplayCreateUnicodeControllerLogEntry(unicode.data(), unicode.size() - 1); },
       {LogLine("Entry Description[4]", "desc"), LogLine("Extended Information[9]", ""), "Not enough data supplied!",
        ""}},
      {"unicode entry without its second count",
       [&] { oa_DisplayCreateUnicodeControllerLogEntry(unicode.data(), 11); },
       {LogLine("Entry Description[4]", "desc"), LogLine("Extended Information[0]", ""), "Not enough data supplied!",
        ""}},
      {"unicode description of 64 characters",
       [&] { oa_DisplayCreateUnicodeControllerLogEntry(unicodeLongDescription.data(), unicodeLongDescription.size()); },
       {LogLine("Entry Description[64]", ""), LogLine("Extended Information[1]", "x"), ""}},
      {"unicode entry over 502 bytes",
       [&] { oa_DisplayCreateUnicodeControllerLogEntry(unicodeTooBig.data(), unicodeTooBig.size()); },
       {}},
  };
  // Whole vectors are compared, so an extra, missing or reordered line fails the row as surely as
  // a wrong one.
  for (const Case& c : cases) EXPECT_EQ(Shown(c.display), c.lines) << c.what;
}

// A path with its size in front: 2 words, meaning 4 bytes follow, then an 8-bit class segment
// (0x20) for class 0x6A and an 8-bit instance segment (0x24).
Bytes DataTable(BYTE instance) { return Bytes{2, 0x20, 0x6A, 0x24, instance}; }

TEST_F(ServiceLogDisplay, TagMappingRequests) {
  const Bytes mapping = DataTable(5) + DataTable(9);
  EXPECT_EQ(
      Shown([&] { oa_DisplayTagMapping(mapping.data(), mapping.size()); }),
      (std::vector<std::string>{"     Source Data Table Instance     5", "Destination Data Table Instance     9"}));
  // Order carries the meaning here: the old source and destination come first, then the new pair.
  // Four different instances make a swapped pair visible.
  const Bytes modify = DataTable(1) + DataTable(2) + DataTable(3) + DataTable(4);
  EXPECT_EQ(Shown([&] { oa_DisplayModifyTagMapping(modify.data(), modify.size()); }),
            (std::vector<std::string>{
                "     Old Source Data Table Instance     1", "Old Destination Data Table Instance     2",
                "     New Source Data Table Instance     3", "New Destination Data Table Instance     4"}));

  struct Case {
    const char* what;
    Bytes source;
    const char* shown;  // null: nothing at all
  };
  // The size byte counts words, so 3 promises 6 bytes where "path past the data" has only 4. That
  // row and the size byte of 128 suppress the whole display, while a path that fits but has the
  // wrong content gets a message on its own line.
  const Case cases[] = {
      {"another class", Bytes{2, 0x20, 0x6B, 0x24, 0x05}, "Expecting Data Table!"},
      {"more segments", Bytes{3, 0x20, 0x6A, 0x24, 0x05, 0x30, 0x01}, "Too many IOI words!"},
      {"undecodable path", Bytes{1, 0xE0, 0x00}, "Bad IOI Format!"},
      {"size byte of 128", Bytes{0x80, 0x20, 0x6A, 0x24, 0x05}, nullptr},
      {"path past the data", Bytes{3, 0x20, 0x6A, 0x24, 0x05}, nullptr},
  };
  for (const Case& c : cases) {
    // Although the field is called source, its bytes go after a valid source path and are read as
    // the destination. The message is therefore expected on the destination line.
    const Bytes request = DataTable(7) + c.source;
    const std::vector<std::string> lines = Shown([&] { oa_DisplayTagMapping(request.data(), request.size()); });
    if (c.shown == nullptr) {
      // Empty means that even the line for the valid first path, instance 7, is absent.
      EXPECT_TRUE(lines.empty()) << c.what << ": " << trace_.text();
      continue;
    }
    // Stops the test here, because calling back() on an empty vector below would be undefined.
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines.back(), std::string("Destination Data Table Instance ") + c.shown) << c.what;
  }
}

// Columns are 6, 12 and 16 characters wide, with the values right-aligned. That makes 34
// characters, well within the buffer.
std::string MappingEntry(unsigned number, const char* source, const char* destination) {
  char text[64];
  std::snprintf(text, sizeof text, "  %4u%12s%16s", number, source, destination);
  return text;
}

TEST_F(ServiceLogDisplay, TagMappingListTwoEntriesALineUntilABadSource) {
  // Three complete pairs and a fourth entry whose source has the size byte 0x80. Four entries at
  // two a line make two lines after the four heading lines, which gives the six expected below.
  const Bytes reply = DataTable(5) + DataTable(9) + DataTable(6) + DataTable(10) + DataTable(7) + DataTable(11) +
                      Bytes{0x80, 0, 0, 0, 0};
  // The last argument is the number before the first entry: 10 makes the entries 11, 12, 13 and
  // 14.
  const std::vector<std::string> lines = Shown([&] { oa_DisplayGetTagMappingList(reply.data(), reply.size(), 10); });
  ASSERT_EQ(lines.size(), 6u) << trace_.text();
  EXPECT_EQ(lines[0], "   Tag                                      Tag");
  EXPECT_EQ(lines[3], " Number    Instance        Instance       Number    Instance        Instance");
  EXPECT_EQ(lines[4], MappingEntry(11, "    5", "    9") + "       " + MappingEntry(12, "    6", "   10"));
  // The message follows the entry number directly, without the column padding a source instance
  // would get, and ends the list.
  EXPECT_EQ(lines[5], MappingEntry(13, "    7", "   11") + "       " + "    14Bad IOI Data!");

  // The destination promises 2 words but only one byte follows. The source has already been shown
  // by then, so the message takes the destination's place.
  const Bytes shortDestination = DataTable(5) + Bytes{2, 0x20};
  EXPECT_EQ(Shown([&] { oa_DisplayGetTagMappingList(shortDestination.data(), shortDestination.size(), 0); }).back(),
            "     1           5Not Enough IOI Data!");
  EXPECT_TRUE(Shown([&] { oa_DisplayGetTagMappingList(nullptr, 0, 0); }).empty());
}

// The change log table's two heading lines.
const std::string kHeading1 =
    std::string(29, ' ') + "    First    " + "   Second    " + "Third Instance/" + "  Locale TypeID/ ";
// The widths 29, 13, 13 and 13 are also those of the entry lines expected below. A change to one
// column has to be made in both headings and in the entries.
const std::string kHeading2 = Padded("       Operation Code", 29) + Padded("  Instance", 13) +
                              Padded("  Instance", 13) + Padded(" Rung Number", 13) + "      Rung UID";
// Used for the second and third instance columns. An empty first column has "n/a" at its left edge
// instead, as the set attribute entry below shows.
const std::string kCenteredNa = Padded("     n/a", 13);

// Six words and a double word, 16 bytes. The 12-byte entries built by hand further down leave out
// the two class words.
Bytes Entry16(WORD operation, WORD instance1, WORD class1, WORD instance2, WORD class2, WORD instance3, DWORD uid) {
  return Word(operation) + Word(instance1) + Word(class1) + Word(instance2) + Word(class2) + Word(instance3) +
         Dword(uid);
}

TEST_F(ServiceLogDisplay, ChangeLogReadOfOneSetAttributeEntry) {
  // The operation word splits into 5, 1 and 10 bits, as the second entry line prints them: 0x086A
  // is 00001 0 0001101010, meaning set attribute, global, class 0x6A. After the entries come the
  // ending index and the generation, one word each.
  const Bytes reply = Entry16(0x086A, 0, 0, 0, 0, 0, 0) + Word(7) + Word(2);
  EXPECT_EQ(
      Shown([&] { oa_DisplayChangeLogRead(internal_service::kExpandedRead, reply.data(), reply.size()); }),
      (std::vector<std::string>{"", kHeading1, kHeading2,
                                Padded("set attr global DataTable", 29) + Padded("n/a", 13) + kCenteredNa + kCenteredNa,
                                Padded(" 086ah  00001 0 0001101010", 29) + Padded("        0", 13) +
                                    Padded("        0", 13) + Padded("        0", 13) + "      00000000h",
                                "Ending Index = 7     Generation = 2"}));
  // Three bytes cannot hold the 4-byte trailer, so not even the headings appear.
  EXPECT_TRUE(Shown([&] { oa_DisplayChangeLogRead(internal_service::kRead, reply.data(), 3); }).empty());
  // Skipping the 16 entry bytes leaves only the trailer, a valid reply without entries: the
  // headings and the ending line are still shown.
  EXPECT_EQ(Shown([&] { oa_DisplayChangeLogRead(internal_service::kRead, reply.data() + 16, 4); }),
            (std::vector<std::string>{"", kHeading1, kHeading2, "Ending Index = 7     Generation = 2"}));
}

TEST_F(ServiceLogDisplay, ChangeLogServiceLines) {
  // entryLines may stop before the end of an entry's output. The total covers the rest: 6 is a
  // blank line, two headings, two entry lines and the ending line, and a truncation notice or a
  // GUID line makes it 7.
  struct Case {
    const char* what;
    WORD service;
    Bytes entries;
    std::vector<std::string> entryLines;  // the lines after the headings
    size_t total;                         // lines of the whole display
  };
  // The first three fields are printed as numbers and the last eight bytes in the order they are
  // stored, as the expected GUID line shows.
  const Bytes guid = Dword(0x01234567) + Word(0x89AB) + Word(0xCDEF) + Bytes{1, 2, 3, 4, 5, 6, 7, 8};
  // The service selects the entry layout: 12 bytes for a read, 16 for an expanded read, 32 for a
  // metadata read. In the expanded row the operation word holds class 104, yet the text names
  // Label, class 140, taken from the second class word. Long names are cut to leave a space before
  // the next column: 27 of 29 characters for the operation, 12 of 13 for an instance column.
  const std::vector<Case> cases = {
      {"12-byte entry: grandparent and parent from the containment rows",
       internal_service::kRead,
       Word(0x0C8C) + Word(1) + Word(2) + Word(3) + Dword(0x10),
       {Padded("set attr local Label", 29) + Padded("Program", 13) + Padded("Executable", 13) +
        Padded("Label (I)", 13)},
       6},
      {"12-byte entry of a rung edit: the second column with (RN)",
       internal_service::kRead,
       Word(0x348C) + Word(1) + Word(2) + Word(3) + Dword(0x10),
       {Padded("modify (R) local Label", 29) + Padded("Executable", 13) + Padded("Label", 13) +
        Padded("Label (RN)", 13)},
       6},
      {"log marker of class 1 stands alone",
       internal_service::kRead,
       Word(0xC801) + Word(0) + Word(0) + Word(0) + Dword(0),
       {Padded("begin transaction", 29) + Padded("Device", 13) + kCenteredNa + kCenteredNa},
       6},
      {"16-byte entry with level classes",
       internal_service::kExpandedRead,
       Entry16(0x0C68, 4, 109, 5, 140, 6, 0x99),
       {Padded("set attr local Label", 29) + Padded("Program", 13) + Padded("Executable", 13) +
        Padded("Label (I)", 13)},
       6},
      {"a long service text is cut",
       internal_service::kRead,
       Word(0x9006) + Word(0) + Word(0) + Word(0) + Dword(0),
       {"Truncating Service String: remove forces ConnectionManager",
        Padded("remove forces ConnectionMan", 29) + Padded("ConnectionMa", 13) + kCenteredNa + kCenteredNa},
       7},
      {"metadata entry with its GUID",
       internal_service::kMetadataRead,
       Word(0xA46A) + Word(5) + Word(0) + Word(0) + Word(0) + Word(0) + Word(0x0409) + Word(2) + guid,
       {Padded("metadata local DataTable", 29) + Padded("DataTable", 13) + kCenteredNa + kCenteredNa,
        Padded(" a46ah  10100 1 0001101010", 29) + Padded("        5", 13) + Padded("        0", 13) +
            Padded("        0", 13) + "     0409h 0002h",
        " {01234567-89ab-cdef-0102-030405060708}"},
       7},
      {"metadata value entry without a GUID",
       internal_service::kMetadataRead,
       Word(0xDC6A) + Bytes(14, 0) + Bytes(16, 0),
       {"Truncating Service String: metadata value local DataTable",
        Padded("metadata value local DataTa", 29) + Padded("DataTable", 13) + kCenteredNa + kCenteredNa},
       7},
  };
  for (const Case& c : cases) {
    const Bytes reply = c.entries + Word(1) + Word(1);
    const std::vector<std::string> lines =
        Shown([&] { oa_DisplayChangeLogRead(c.service, reply.data(), reply.size()); });
    // Must stop the row's checks on a mismatch, since the loop below indexes lines directly. Its
    // offset of 3 skips the blank line and the two headings.
    ASSERT_EQ(lines.size(), c.total) << c.what << trace_.text();
    for (size_t i = 0; i < c.entryLines.size(); ++i) EXPECT_EQ(lines[3 + i], c.entryLines[i]) << c.what;
  }
}

TEST_F(ServiceLogDisplay, ChangeLogSearchEntrySizeFollowsTheClassRevision) {
  // In a search reply the index and generation come before the entries, the reverse of a read.
  // With 16-byte entries a single one needs 4 + 16 = 20 bytes, so 19 shows nothing.
  const Bytes search = Word(3) + Word(4) + Entry16(0x086A, 0, 0, 0, 0, 0, 0);
  as_SetLayerClassRevision(172, 3);
  EXPECT_TRUE(Shown([&] { oa_DisplayChangeLogSearch(search.data(), 19); }).empty()) << "19 bytes, 16-byte entries";
  std::vector<std::string> lines = Shown([&] { oa_DisplayChangeLogSearch(search.data(), search.size()); });
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "Ending Index = 3     Generation = 4");
  // The same buffer is now read with 12-byte entries: 4 + 12 = 16 bytes hold exactly one, and 15
  // hold none. The revision has to be set before the display call that depends on it.
  as_SetLayerClassRevision(172, 2);
  lines = Shown([&] { oa_DisplayChangeLogSearch(search.data(), 16); });
  ASSERT_EQ(lines.size(), 6u) << "one 12-byte entry";
  // Eleven characters are two spaces, eight digits and the "h" of the rung UID, which checks that
  // the shorter entry's last field is still found.
  EXPECT_EQ(lines[4].substr(lines[4].size() - 11), "  00000000h");
  EXPECT_TRUE(Shown([&] { oa_DisplayChangeLogSearch(search.data(), 15); }).empty());
}

std::string Wide42(const std::string& name, const std::string& value) { return Padded(name, 42) + " " + value; }

TEST_F(ServiceLogDisplay, MetadataAndRegisteredTerminals) {
  struct Case {
    const char* what;
    std::function<void()> display;
    std::vector<std::string> lines;
  };
  // The count says 3 but only two status bytes follow. The count is shown as sent and the list
  // ends with the data.
  const Bytes values = Word(3) + Bytes{0x00, 0x1E};
  // Class and instance pairs start at byte 8, and the zero pair after 107/5 and 104/2 is not
  // shown. The qualifier's count is at byte 20 and its text at 22, so a length of 24 cuts the text
  // and the display ends after the path line.
  const Bytes query = Bytes{1, 1, 0, 0} + Dword(64) + Word(107) + Word(5) + Word(104) + Word(2) + Word(0) + Word(0) +
                      Word(3) + Text("abc") + Word(1033) + Word(4);
  // The second byte is 0 where the query above has 1, and that alone marks it as a middle packet:
  // the filler after the header must not be decoded as a path.
  const Bytes middleQuery = Bytes{1, 0, 0, 0} + Dword(64) + Bytes(20, 1);
  // The count of 3 covers two full entries of 6 bytes and a rest of 3 bytes. The rest is dropped
  // without a message. Each terminal ID is shown in hex and again as a dotted address, high byte
  // first.
  const Bytes terminals = Word(3) + Dword(0x0A000001) + Word(5) + Dword(0xC0A80102) + Word(6) + Bytes{1, 2, 3};
  const Bytes handle = Dword(0xABC);
  const std::vector<Case> cases = {
      {"add values",
       [&] { oa_DisplayMetadataAddValues(values.data(), values.size()); },
       {"", "Metadata Add Values:", Wide42("Metadata Values Count", "3"), Wide42("    Status", "00h"),
        Wide42("    Status", "1eh")}},
      {"add values of one byte", [&] { oa_DisplayMetadataAddValues(values.data(), 1); }, {}},
      {"query value",
       [&] { oa_DisplayMetadataQueryValue(query.data(), query.size()); },
       {"", "Metadata Query Value Request:", Padded("Target Value Object IOI", 42) + " 107/5  104/2  ",
        Padded("Qualifier", 42) + " abc", Wide42("Locale ID", "1033"), Wide42("Metadata Instance", "4")}},
      {"query value cut in its qualifier",
       [&] { oa_DisplayMetadataQueryValue(query.data(), 24); },
       {"", "Metadata Query Value Request:", Padded("Target Value Object IOI", 42) + " 107/5  104/2  "}},
      {"query value of a middle packet",
       [&] { oa_DisplayMetadataQueryValue(middleQuery.data(), middleQuery.size()); },
       {}},
      {"record handle",
       [&] { oa_DisplayRecordHandle(handle.data(), handle.size()); },
       {Padded("Record Handle", 22) + " 00000abc"}},
      {"registered terminals while 6 bytes remain",
       [&] { oa_DisplayRegisteredTerminals(terminals.data(), terminals.size()); },
       {Wide42("Registered Terminals Count", "3"), Wide42("    Terminal ID[0]", "0x0a000001  10.0.0.1"),
        Wide42("    Value[0]", "5"), Wide42("    Terminal ID[1]", "0xc0a80102  192.168.1.2"),
        Wide42("    Value[1]", "6")}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.display), c.lines) << c.what;
}

TEST_F(ServiceLogDisplay, AutoGenerateScanListLabelsFromTheTemplate) {
  // A 3-byte head whose last byte, 17, is the device count, then 17 scan list bytes and 17 flag
  // bytes, 37 in all. Seventeen is one more than fits on a line, so each list wraps: three head
  // lines and twice two list lines make seven.
  const Bytes reply = Bytes{1, 5, 17} + Bytes(17, 0xAB) + Bytes(17, 0x01);
  // This call has to come before the template is written, because it checks the output without
  // labels.
  std::vector<std::string> lines = Shown([&] { oa_DisplayAutoGenerateScanList(reply.data(), reply.size()); });
  ASSERT_EQ(lines.size(), 7u) << "no template: empty labels";
  EXPECT_EQ(lines[0], Padded("", 30) + " 1  (115.2k)");
  EXPECT_EQ(lines[4], Padded("", 30) + "ab ");

  // The labels come from attribute 5 and from the structure of attribute 9, where only the member
  // DeviceCount is used.
  WriteTemplate("CIP168r01v01.ADF", TemplateHeader("ScanList") +
                                        ".NUMBER = 5\n"
                                        "BaudRate BITS8|DEC 1 END 1\n"
                                        "AutoScanFlag BITS8|DEC 1 END 2\n"
                                        ".NUMBER = 9\n"
                                        "ScanInfo STRUCTURE 1 NEXT 3\n"
                                        "Rate BITS8|DEC 1 NEXT\n"
                                        "DeviceCount BITS8|DEC 1 ENDSTRUCT\n"
                                        ".ENDIA\n.ENDCA\n");
  // Confirms that the template for class 168 loads. Otherwise a template problem would show up
  // below only as empty labels.
  ASSERT_NE(ap_GetClassTemplate(168, 0), nullptr);
  lines = Shown([&] { oa_DisplayAutoGenerateScanList(reply.data(), reply.size()); });
  ASSERT_EQ(lines.size(), 7u) << trace_.text();
  EXPECT_EQ(lines[0], Padded("BaudRate", 30) + " 1  (115.2k)");
  // The backslashes keep the question marks from forming a trigraph, which older language modes
  // would turn into a closing bracket.
  EXPECT_EQ(lines[1], Padded("AutoScanFlag", 30) + " 2  (?\?\?)");
  EXPECT_EQ(lines[2], Padded("DeviceCount", 30) + "17");
  std::string scan;
  // Sixteen bytes fill the first list line; the seventeenth goes on a second line with an empty
  // label.
  for (int i = 0; i < 16; ++i) scan += "ab ";
  EXPECT_EQ(lines[3], Padded("Scan List[]", 30) + scan);
  EXPECT_EQ(lines[4], Padded("", 30) + "ab ");
  EXPECT_EQ(lines[5].substr(0, 33), Padded("List Flags[]", 30) + "01 ");

  // One byte less or more than the 37 that the device count calls for adds a warning as the last
  // line. Two bytes, too few for the head, give no output.
  EXPECT_EQ(Shown([&] { oa_DisplayAutoGenerateScanList(reply.data(), reply.size() - 1); }).back(),
            "WARNING: Not enough RIO Autoscan data!");
  const Bytes longer = reply + Bytes{0};
  EXPECT_EQ(Shown([&] { oa_DisplayAutoGenerateScanList(longer.data(), longer.size()); }).back(),
            "WARNING: Too much RIO Autoscan data!");
  EXPECT_TRUE(Shown([&] { oa_DisplayAutoGenerateScanList(reply.data(), 2); }).empty());
}

TEST_F(ServiceLogDisplay, SmallReplies) {
  struct Case {
    const char* what;
    std::function<void()> display;
    std::vector<std::string> lines;
  };
  // The count of 4 is shown as sent although three class numbers follow. Class 999 has no known
  // name and falls back to its number, and class 1 is listed without the template note.
  const Bytes classes = Word(4) + Word(1) + Word(161) + Word(999);
  const Bytes driver = Word(12);
  // Zero is a valid time, shown as the start of 1970, not treated as missing. All 8 bytes are
  // needed; 7 show nothing.
  const Bytes start = Qword(0);
  const std::vector<Case> cases = {
      {"class object list within its data",
       [&] { oa_DisplayClassObjectList(classes.data(), classes.size()); },
       {"", Padded("AC Class Objects", 40) + "4    ", Padded("Device", 40) + "1    ",
        Padded("Non-Volatile Storage", 40) + "161   - No ADF Template",
        Padded("Class(999)", 40) + "999   - No ADF Template", ""}},
      {"driver UID", [&] { oa_DisplayAddDriverConfigure(driver.data(), driver.size()); }, {"Driver UID 12"}},
      {"driver UID of one byte", [&] { oa_DisplayAddDriverConfigure(driver.data(), 1); }, {}},
      {"start time",
       [&] { oa_DisplayStartTime(start.data(), start.size()); },
       {"Start Time       01-Jan-1970 00:00:00.000"}},
      {"start time of 7 bytes", [&] { oa_DisplayStartTime(start.data(), 7); }, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.display), c.lines) << c.what;
}

}  // namespace
}  // namespace service_log_display_tests
