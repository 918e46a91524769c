/*
 * Checks how CIP status codes and raw bytes are turned into readable trace text. The first tests
 * look up and copy single status texts; the later ones feed byte sequences to the dump functions
 * and compare what arrives in a captured trace. The output mode decides whether hex is written
 * beside the texts, so tests that need it capture through ModeTrace. Several dump functions also
 * return a character count, which is checked against the text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HexText.h"
#include "TraceCapture.h"
#include "attributes/TemplateStore.h"
#include "cip/ClassRevisions.h"
#include "cip/StatusTexts.h"
#include "cip/TraceDumps.h"

namespace {

// Collects the trace in the given output mode (hex dumps are written only in a mode other than 0).
class ModeTrace : public TraceCapture {
 public:
  // Only the mode is to change, but as_SetOutputSink takes mode and sink together, so the sink in
  // force is read first and handed back. The base class is constructed before this body runs.
  explicit ModeTrace(WORD mode) {
    AsOutputSink sink = nullptr;
    as_GetOutputSink(nullptr, &sink);
    as_SetOutputSink(mode, sink);
  }
};

TEST(StatusTexts, GeneralAndExtendedTexts) {
  EXPECT_STREQ(as_GetGeneralStatusText(0x04, 0, 0), "IOI Segment Error");
  EXPECT_STREQ(as_GetGeneralStatusText(0x1204, 0, 0), "IOI Segment Error");  // the low byte counts
  EXPECT_STREQ(as_GetGeneralStatusText(0xE1, 0, 0), "End of file reached");
  EXPECT_STREQ(as_GetGeneralStatusText(0x2D, 0, 0), "*General Error Undefined*");
  // Status 0x0A has two readings. Class 841 with service 0xCF gives the metadata text, while
  // another service of that class, or service 0x4F of class 842, gives the attribute list text.
  EXPECT_STREQ(as_GetGeneralStatusText(0x0A, 841, 0xCF), "Metadata Value Error");
  EXPECT_STREQ(as_GetGeneralStatusText(0x0A, 841, 0x03), "Attribute List Error");
  EXPECT_STREQ(as_GetGeneralStatusText(0x0A, 842, 0x4F), "Attribute List Error");
  EXPECT_STREQ(as_GetExtendedStatusText(0x02, 0x0001), "Out of Instances");
  // The same extended word 1 read "Out of Instances" under general status 2, so the lookup has to
  // use both codes.
  EXPECT_STREQ(as_GetExtendedStatusText(0x03, 0x0001), "Too Many Files Open");
  EXPECT_STREQ(as_GetExtendedStatusText(0x02, 0x0100), "Connection in Use");  // falls back to the general list
  EXPECT_STREQ(as_GetExtendedStatusText(0x01, 0x0318), "Link Address to Self Invalid");
  // An unknown code still yields a printable text, so callers need no null check for it.
  EXPECT_STREQ(as_GetExtendedStatusText(0x01, 0x0400), "*Extended Error Undefined*");
}

TEST(StatusTexts, CopyReplacesATextThatDoesNotFit) {
  char buffer[64];
  EXPECT_EQ(as_CopyStatusText(buffer, sizeof buffer, "Connection Lost"), 15u);
  EXPECT_STREQ(buffer, "Connection Lost");
  // Exactly the replacement message's 40 characters and its terminator.
  char small[41];
  EXPECT_EQ(as_CopyStatusText(small, sizeof small, as_GetExtendedStatusText(1, 0x2802)), 40u);
  EXPECT_STREQ(small, "!Internal Error String Buffer Too Small!");
  // Too small even for the replacement message, so the result is an empty string and a count of 0.
  // The "x" shows that the buffer really is cleared.
  char tiny[8] = "x";
  EXPECT_EQ(as_CopyStatusText(tiny, sizeof tiny, "Invalid Parameter"), 0u);
  EXPECT_STREQ(tiny, "");
}

// Thirty bytes make one line of 25 and one of 5, the second indented to line up under the first.
// The expected size is 4 + 25 * 3 for the first line and 4 + 5 * 3 for the second, 98 characters
// in all.
TEST(HexDump, LinesOfTwentyFiveWithMarker) {
  std::vector<BYTE> bytes(30);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i);
  ModeTrace trace(1);
  const std::string expected =
      "\r\nE: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18"
      "\r\n   19 1a 1b 1c 1d";
  EXPECT_EQ(as_DumpHexBlock('E', bytes.data(), bytes.size()), expected.size());
  EXPECT_EQ(trace.text(), expected);
  trace.Clear();
  // 26 is one more than a marked line holds, so a break would show here. Each byte takes a space
  // and two digits.
  EXPECT_EQ(as_DumpHexBlock(0, bytes.data(), 26), 26u * 3);  // without marker: one line
  EXPECT_EQ(trace.text(), " 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 19");
}

TEST(HexDump, NothingIsWrittenInOutputModeZero) {
  const BYTE bytes[] = {0xAB, 0xCD};
  TraceCapture trace;
  // The return value counts the text formed, not the text written, so it cannot tell a caller
  // whether anything reached the trace.
  EXPECT_EQ(as_DumpStatusHex(bytes, sizeof bytes), 10u);  // "\r\nE: ab cd" is formed
  EXPECT_EQ(trace.text(), "");
}

TEST(StatusDump, RepliesAsText) {
  struct Case {
    // In mode 0 only the texts appear; in mode 1 each text follows the hex bytes it explains.
    WORD mode;
    // After the general status comes the number of extended words, then the words with their low
    // byte first: "04 01 03 00" is status 4 with the single word 0x0003.
    const char* status;  // from the general status byte on
    // 0xFFFF means the caller knows no attribute number, and it is then taken from the status. "09
    // 02 05 00 34 12" gives attribute 5 with value 1234, while "09 01 34 12" with 7 passed in uses
    // its only word as the value.
    WORD number;
    WORD classId;
    WORD service;
    const char* text;
  };
  // For the locked semaphore rows the second word is a class and the third an instance. Class
  // 0x006B is written by name as Symbol, whereas e7 03 is 0x03E7 and appears as Class(999).
  const Case cases[] = {
      {0, "04 01 00 00", 0xFFFF, 0, 0, "IOI Segment Error\r\nIOI Offset Problem"},
      {0, "04 01 03 00", 0xFFFF, 0, 0, "IOI Segment Error\r\nZero Based Word Offset"},
      {0, "1f 00", 0xFFFF, 0, 0, "Connection Related Failure"},
      {1, "04 01 00 00", 0xFFFF, 0, 0, "\r\nE: 04 IOI Segment Error\r\nE: 00 00 IOI Offset Problem"},
      {0, "00 01 05 00", 0xFFFF, 0, 0, ""},  // success writes nothing
      {0, "09 02 05 00 34 12", 0xFFFF, 0, 0, "Attribute Value Invalid\r\nError at Attribute Number 5 Value 1234"},
      {1, "09 01 34 12", 7, 0, 0, "\r\nE: 09 Attribute Value Invalid\r\nE: 34 12 - at Attribute Number 7 Value 1234"},
      {0, "14 01 07 00", 0xFFFF, 0, 0, "Attribute Not Supported at Number 7 "},
      {0, "0e 00", 12, 0, 0, "Attribute Not Settable at Number 12 "},
      {0, "1d 02 03 00 09 00", 0xFFFF, 0, 0,
       "Attribute List Value Invalid\r\nError at Attribute Number 3 Attribute Value Invalid"},
      {0, "1d 02 03 00 44 00", 8, 0, 0, "Attribute List Value Invalid\r\nError at Attribute Number 8 Value 0044"},
      {0, "0a 00 03 00 00 09 07", 0xFFFF, 841, 0x4F,
       "Metadata Value Error - 09 Attribute Value Invalid at Metadata Value Structure[1] "},
      {0, "02 01 01 00", 0xFFFF, 0, 0, "Insufficient Resources\r\nOut of Instances"},
      {0, "0c 01 05 00", 0xFFFF, 0, 0, "Object Mode Conflict\r\nState Value"},
      {0, "01 03 19 20 6b 00 05 00", 0xFFFF, 0, 0,
       "Connection Failure\r\nSemaphore (or Higher Level) Locked Exclusively by Symbol Instance 5 "},
      {0, "01 03 1a 20 e7 03 02 00", 0xFFFF, 0, 0,
       "Connection Failure\r\nSemaphore (Lower) Locked Exclusively by Class(999) Instance 2 "},
      {0, "01 01 1c 20", 4, 0, 0, "Connection Failure\r\nInvalid Size at Number 4 "},
      // Words beyond the first each get their text; a single last byte is an extra byte.
      {0, "01 02 00 01 04 02 ff", 0xFFFF, 0, 0,
       "Connection Failure\r\nConnection in Use\r\nUnConnected Message Timeout\r\n*Extra Byte*"},
      {0, "01 02 0f 02 34 12", 0xFFFF, 0, 0, "Connection Failure\r\nData Integrity Error"},
      // A reply that ends inside its extended status shows what is there and reads no further.
      {0, "01 02 00", 0xFFFF, 0, 0, "Connection Failure"},
      {0, "01", 0xFFFF, 0, 0, "Connection Failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // A new capture for each row, so that the row's mode applies and no text from the row before
    // is left in the trace.
    ModeTrace trace(c.mode);
    const std::vector<BYTE> bytes = HexBytes(c.status);  // exactly sized: a read past the end is caught
    const size_t written = as_Dump_STSEXT_Errors(bytes.data(), bytes.size(), c.number, c.classId, c.service);
    EXPECT_EQ(trace.text(), c.text);
    // Here the count must equal what reached the trace, in both modes.
    EXPECT_EQ(written, trace.text().size());
  }
}

TEST(StatusDump, GeneralStatusFourWithTwoExtendedWordsIsAnInternalError) {
  TraceCapture trace;
  // General status 5 followed by two extended words. Only the error line is checked, not what else
  // the dump writes.
  const std::vector<BYTE> bytes = HexBytes("05 02 00 00 01 00");
  as_Dump_STSEXT_Errors(bytes.data(), bytes.size(), 0xFFFF, 0, 0);
  EXPECT_TRUE(trace.Contains("ERROR: as_Dump_STSEXT_Errors() - GEN STS = 4 or 5 and EXT SIZE >= 2!"));
}

// Each entry is an attribute number, a general status, a count of extended words and those words,
// so entries differ in length and each must be stepped over by its own size.
TEST(StatusDump, AttributeStatusListShowsOnlyFailures) {
  TraceCapture trace;
  // Three attributes: 1 succeeded, 7 is not supported (extended word 7), 9 is not settable; the count says four.
  const std::vector<BYTE> list = HexBytes("04 00 01 00 00 00 07 00 14 01 07 00 09 00 0e 00");
  // The list ends after three entries although it announces four, so reading must stop at the end
  // of the data and not rely on the count.
  as_DumpAttributeStatusList(list.data(), list.size());
  EXPECT_EQ(trace.text(), "Attribute Not Supported at Number 7 Attribute Not Settable at Number 9 ");
  trace.Clear();
  // One byte is only half of the leading count, so nothing can be shown.
  as_DumpAttributeStatusList(list.data(), 1);
  EXPECT_EQ(trace.text(), "");
}

}  // namespace

namespace {

TEST(TableDump, ClassTemplateRowWithItsTables) {
  // The tables stay empty because the dump prints their addresses, not their contents.
  static const OaAttributeEntry classTable[1] = {}, instanceTable[1] = {};
  OaClassTemplate tables{classTable, instanceTable};
  ApTemplateRow row{};
  std::strcpy(row.name, "Identity");
  row.classId = 1;
  row.block = &tables;
  row.size = sizeof tables;
  row.cachedInstanceSize = 90;
  TraceCapture trace;
  as_SuspendOutput();  // a temporary output mode writes even while output is off
  as_DumpClassTemplate(&row);
  // Builds an address as the dump prints it: 16 upper-case hex digits, padded with zeros.
  auto address = [](const void* p) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return std::string(text);
  };
  // The line holds the name, the class number, the addresses of the block and its two tables, and
  // last the cached instance size of 90.
  EXPECT_EQ(trace.text(), "\r\nIdentity                                   1 " + address(&tables) + " " +
                              address(classTable) + " " + address(instanceTable) + "   90");
  // The temporary mode must not leave output switched on after the dump returns.
  EXPECT_EQ(as_IsOutputEnabled(), 0);
}

}  // namespace
