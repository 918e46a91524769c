// The direct command displays: command lookup by id and message type, the header and trailer fields, the
// parameters and the warnings for short, long and unknown data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "TraceCapture.h"
#include "attributes/ConversionStatus.h"
#include "attributes/DirectCommandDisplay.h"

namespace direct_command_display_tests {
namespace {

using namespace display_test;

// Both helpers give one expected display line: the name filled to 26 columns, a space, then the
// text. Indentation is passed as part of the name, so it uses up some of the 26 columns and the
// values still line up.
std::string NameLine(const std::string& name, const char* id) { return Padded(name, 26) + " " + id; }
std::string ValueLine(const std::string& name, const std::string& value) { return Padded(name, 26) + " " + value; }

// One message with its complete expected trace. The request and the reply test both use it, and
// lines is compared as a whole, so an extra, absent or reordered line fails the case.
struct SendCase {
  const char* what;
  WORD type;
  Bytes data;
  std::vector<std::string> lines;
};

class DirectCommandDisplay : public ::testing::Test {
 protected:
  TraceCapture trace_;
};

TEST_F(DirectCommandDisplay, RequestsByIdAndType) {
  // A request is the id word, the instance word, then the parameters, and the cases cut it at each
  // border. Set Value execute needs 4 + 4 parameter bytes: with only the first 4 the axis is shown
  // and the warning takes the place of the parameter id. Three bytes give the name but half an
  // instance, hence the header error; one byte has no id to show; no bytes write nothing, not even
  // the blank line. 0x3FC00000 is 1.5 as an IEEE float.
  const std::vector<SendCase> cases = {
      {"Set Value execute with 4 parameter bytes",
       kDirectCommandExecute,
       Word(0x0001) + Word(5) + Dword(0x2A),
       {"", NameLine("Set Value", "0001h"), ValueLine("    Command Instance", "5"), ValueLine("  Axis", "0000002ah"),
        "WARNING: Not Enough Parameter Data!"}},
      {"Set Value execute, whole",
       kDirectCommandExecute,
       Word(0x0001) + Word(5) + Dword(0x2A) + Dword(300),
       {"", NameLine("Set Value", "0001h"), ValueLine("    Command Instance", "5"), ValueLine("  Axis", "0000002ah"),
        ValueLine("  Parameter Id", "300")}},
      {"poll of AC Stop Group",
       kDirectCommandPoll,
       Word(0x001D) + Word(1) + Dword(3) + Dword(0x80),
       {"", NameLine("AC Stop Group", "001dh"), ValueLine("    Command Instance", "1"),
        ValueLine("  Group", "00000003h"), ValueLine("  Flags", "00000080h")}},
      {"poll of Set Value has no parameters",
       kDirectCommandPoll,
       Word(0x0001) + Word(2),
       {"", NameLine("Set Value", "0001h"), ValueLine("    Command Instance", "2"), "<No Parameters>"}},
      {"float and 8-bit decimal",
       kDirectCommandExecute,
       Word(0x002B) + Word(0) + Dword(7) + Bytes{3},
       {"", NameLine("CIP Run Motor Test", "002bh"), ValueLine("    Command Instance", "0"),
        ValueLine("  Axis", "00000007h"), ValueLine("  Motor Test Type", "3")}},
      {"float output",
       kDirectCommandPoll,
       Word(0x0003) + Word(0) + Dword(1) + Dword(0x3FC00000) + Dword(0),
       {"", NameLine("Direct Drive On", "0003h"), ValueLine("    Command Instance", "0"),
        ValueLine("  Axis", "00000001h"), ValueLine("  Output", "1.5"), ValueLine("  Flags", "00000000h")}},
      {"too much data",
       kDirectCommandExecute,
       Word(0x0005) + Word(0) + Dword(1) + Bytes{0},
       {"", NameLine("Servo On", "0005h"), ValueLine("    Command Instance", "0"), ValueLine("  Axis", "00000001h"),
        "WARNING: Too Much Parameter Data!"}},
      {"unknown id", kDirectCommandExecute, Word(0x0099) + Word(0), {"", NameLine("Unknown Command Id", "0099h")}},
      {"header cut short",
       kDirectCommandExecute,
       Word(0x0005) + Bytes{1},
       {"", NameLine("Servo On", "0005h"), "ERROR: Header Structure Size mismatch!"}},
      {"one byte", kDirectCommandExecute, Bytes{1}, {"", "WARNING: Not Enough Parameter Data!"}},
      {"no data", kDirectCommandExecute, {}, {}},
      {"bad message type",
       0xF004,
       Word(0x0005) + Word(0),
       {"", NameLine("Servo On", "0005h"), "ERROR: Bad Command Type!"}},
  };
  for (const SendCase& c : cases) {
    trace_.Clear();
    oa_DisplayDirectCommandSend(c.data.data(), c.data.size(), c.type);
    EXPECT_EQ(Lines(trace_.text()), c.lines) << c.what;
  }
}

TEST_F(DirectCommandDisplay, RepliesShowTheTrailer) {
  // The 16 trailer bytes are 4 + 2 + 1 + 1 + 4 + 1 and three pad bytes. Each field has its own
  // value, so two swapped fields show up.
  const Bytes trailer = Dword(0x11223344) + Word(0x0102) + Bytes{3, 4} + Dword(0xA0B0C0D0) + Bytes{5, 6, 7, 8};
  const std::vector<std::string> trailerLines = {
      ValueLine("    Control", "11223344h"), ValueLine("    Error", "0102h"),       ValueLine("    Status", "03h"),
      ValueLine("    State", "04h"),         ValueLine("    Segment", "a0b0c0d0h"), ValueLine("    ExErr", "05h"),
      ValueLine("    Pad Byte 1", "06h"),    ValueLine("    Pad Byte 2", "07h"),    ValueLine("    Pad Byte 3", "08h")};
  // Puts the blank line and the name line before the nine trailer lines and the tail after them.
  // The cut trailer case lists its lines by hand, because it ends after three fields.
  auto expected = [&trailerLines](const std::string& nameLine, std::vector<std::string> tail) {
    std::vector<std::string> lines = {"", nameLine};
    lines.insert(lines.end(), trailerLines.begin(), trailerLines.end());
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  };
  // A reply has no instance word: the trailer follows the id directly. An unknown id does not end
  // the display as it does for a request. The cut case has 4 + 2 + 1 = 7 of the 16 trailer bytes,
  // so Control, Error and Status appear, then the error, and no parameter line follows.
  const std::vector<SendCase> cases = {
      {"known command", kDirectCommandExecute, Word(0x0010) + trailer,
       expected(NameLine("Move Axis", "0010h"), {"<No Parameters>"})},
      {"unknown id goes on", kDirectCommandPoll, Word(0x0077) + trailer,
       expected(NameLine("<Unknown Command Id>", "0077h"), {"<No Parameters>"})},
      {"data after the trailer", kDirectCommandPoll, Word(0x0016) + trailer + Bytes{9},
       expected(NameLine("Fault Reset", "0016h"), {"<No Parameters>", "WARNING: Too Much Parameter Data!"})},
      {"trailer cut short",
       kDirectCommandExecute,
       Word(0x0016) + Dword(1) + Word(2) + Bytes{3},
       {"", NameLine("Fault Reset", "0016h"), ValueLine("    Control", "00000001h"), ValueLine("    Error", "0002h"),
        ValueLine("    Status", "03h"), "ERROR: Trailer Structure Size mismatch!"}},
  };
  for (const SendCase& c : cases) {
    trace_.Clear();
    oa_DisplayDirectCommandReply(c.data.data(), c.data.size(), c.type);
    EXPECT_EQ(Lines(trace_.text()), c.lines) << c.what;
  }
}

TEST_F(DirectCommandDisplay, HeaderAndTrailerIdsInTheWrongDisplayAreNotCommands) {
  const Bytes request = Word(kExecuteTrailerId) + Word(0);
  oa_DisplayDirectCommandSend(request.data(), request.size(), kDirectCommandExecute);
  EXPECT_EQ(Lines(trace_.text()), (std::vector<std::string>{"", NameLine("Unknown Command Id", "f002h")}));
  trace_.Clear();
  const Bytes reply = Word(kPollHeaderId) + Bytes(16, 0);
  oa_DisplayDirectCommandReply(reply.data(), reply.size(), kDirectCommandPoll);
  EXPECT_TRUE(trace_.Contains(NameLine("<Unknown Command Id>", "f001h"))) << trace_.text();
}

// Every command of the table, given exactly its parameters for each type it serves, shows each parameter and
// no warning; one byte less ends with the warning.
TEST_F(DirectCommandDisplay, EveryCommandShowsItsWholeParameterList) {
  ASSERT_EQ(oa_GetDirectCommandTable().size(), kDirectCommandRows);
  size_t commands = 0;
  for (const OaDirectCommand& row : oa_GetDirectCommandTable()) {
    // Rows from kExecuteHeaderId up are not commands. There are four of them, which the final
    // count takes off.
    if (row.id >= kExecuteHeaderId) continue;
    ++commands;
    for (WORD type : {kDirectCommandExecute, kDirectCommandPoll}) {
      // A row serves a type only when its mask holds all bits of that type; one common bit is not
      // enough.
      if ((type & row.typeMask) != type) continue;
      // Compared by address, since one id can have a row per type: Set Value takes parameters for
      // execute and none for poll.
      ASSERT_EQ(oa_FindDirectCommand(row.id, type), &row) << row.name << " is found for its type";
      const size_t bytes = oa_DirectCommandParameterBytes(row.request);
      const Bytes data = Word(row.id) + Word(1) + Bytes(bytes, 0x01);
      trace_.Clear();
      oa_DisplayDirectCommandSend(data.data(), data.size(), type);
      const std::vector<std::string> lines = Lines(trace_.text());
      // Three lines come first: blank, name and instance. Then there is one line per parameter, or
      // a single line saying there are none; Set Value execute gives 3 + 2 = 5.
      EXPECT_EQ(lines.size(), 3 + (row.request.empty() ? 1 : row.request.size())) << row.name;
      EXPECT_FALSE(trace_.Contains("WARNING")) << row.name;
      // With no parameters, taking off a byte would cut into the header and give an error instead
      // of the warning.
      if (row.request.empty()) continue;
      trace_.Clear();
      // Only the size passed shrinks, for Set Value execute from 12 to 11 bytes, which leaves the
      // last parameter incomplete.
      oa_DisplayDirectCommandSend(data.data(), data.size() - 1, type);
      EXPECT_EQ(Lines(trace_.text()).back(), "WARNING: Not Enough Parameter Data!") << row.name;
    }
  }
  EXPECT_EQ(commands, kDirectCommandRows - 4);
}

}  // namespace
}  // namespace direct_command_display_tests
