/*
 * Checks how a workstation path and a module path become one spliced path, from the text form down
 * to the byte form. The text tests split the workstation path at its exclamation marks, pick a
 * communication type from the driver name, and run whole splices through the Splice helper, which
 * also checks that the layer is stopped afterwards. The TzSplicePath tests call the inner step
 * without starting the layer, so they reach only answers that need no device. The last test covers
 * the start count that nested starts and stops share.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "LayerSettingsReset.h"
#include "TraceCapture.h"
#include "cip/Locks.h"
#include "kpl/sys/tls.h"
#include "directcomm/SplicePaths.h"
#include "messaging/LayerStart.h"
#include "messaging/ResultCodes.h"
#include "messaging/SplicePath.h"
#include "messaging/SplicePaths.h"

namespace {

// Every splice starts and stops the layer.
class LayerTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetLayerSettings(); }
};
using SplicePaths = LayerTest;
using TzSplicePathTest = LayerTest;
using LayerStart = LayerTest;

// One row of the split test. A null driver in an accepted row skips the driver comparison;
// rejected rows leave all three expected texts null because nothing reads them.
struct SplitCase {
  std::string text;
  bool accepted;
  const char* driver;
  const char* hexPath;
  const char* commType;
};

// The driver is what stands between the first "!" and the "!!", and the hex path is the rest, kept
// as typed: "x!KMO_KT-2!!01 02 " keeps its trailing space.
TEST_F(SplicePaths, SplitsTheWorkstationPathAndDerivesTheCommunicationType) {
  // The two rows of repeated D put the longest accepted driver name at 40 characters. The rejected
  // rows cover a missing or empty driver, bytes without a space between them, and a backslash, a
  // tab or a further "!" inside the driver.
  const SplitCase cases[] = {
      {"AB!TCP-1!!01 02", true, "TCP-1", "01 02", "ENET"},
      {"!ZT_KTC-1!!", true, "ZT_KTC-1", "", "CNET"},
      {"x!zt_kt-1!!01", true, "zt_kt-1", "01", "DHP"},
      {"x!KMO_KT-2!!01 02 ", true, "KMO_KT-2", "01 02 ", "DHP"},
      {"x!ZT_DF1-1!!", true, "ZT_DF1-1", "", "DF1"},
      {"x!AB ETH-1!!01 02", true, "AB ETH-1", "01 02", "ONET"},
      {"x!" + std::string(40, 'D') + "!!01", true, nullptr, "01", "ONET"},
      {"x!" + std::string(41, 'D') + "!!01", false, nullptr, nullptr, nullptr},
      {"no double bang!TCP-1", false, nullptr, nullptr, nullptr},
      {"TCP-1!!01", false, nullptr, nullptr, nullptr},  // the first "!" is that of "!!": no driver
      {"p!!!01", false, nullptr, nullptr, nullptr},
      {"", false, nullptr, nullptr, nullptr},
      {"p!TCP-1!!0102", false, nullptr, nullptr, nullptr},
      {"p!TCP-1!!!01", false, nullptr, nullptr, nullptr},
      {"p!a\\b!!01", false, nullptr, nullptr, nullptr},
      {"p!srv!drv!!01", false, nullptr, nullptr, nullptr},
      {"p!tab\tx!!01", false, nullptr, nullptr, nullptr},
  };
  for (const SplitCase& c : cases) {
    // Filled beforehand so that a refused text which still wrote a driver would show up below.
    WorkstationPath parts{"unchanged", "unchanged"};
    EXPECT_EQ(SplitWorkstationPath(c.text.c_str(), parts), c.accepted) << '"' << c.text << '"';
    if (!c.accepted) {
      EXPECT_EQ(parts.driver, "unchanged");
      continue;
    }
    if (c.driver != nullptr) {
      EXPECT_EQ(parts.driver, c.driver);
    }
    EXPECT_EQ(parts.hexPath, c.hexPath);
    EXPECT_STREQ(GetCommTypeFromDriver(parts.driver.c_str()), c.commType) << c.text;
  }
  WorkstationPath parts;
  EXPECT_FALSE(SplitWorkstationPath(nullptr, parts));
}

// The prefix is matched at the start of the name and without regard to case. The longer prefix has
// to win: "ZT_KTC-3" would also match "ZT_KT" and come out as DHP instead of CNET. A name that
// matches none, such as "XTCP", gets ONET.
TEST_F(SplicePaths, CommunicationTypeByDriverPrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "ONET"},        {"TCP", "ENET"},      {"tcp-1", "ENET"},  {"ZT_KTC", "CNET"}, {"zt_ktc-3", "CNET"},
      {"ZT_KT", "DHP"},    {"ZT_KTX-1", "DHP"},  {"KMO_KT-1", "DHP"}, {"ZT_DF1-9", "DF1"}, {"ZT_DF", "ONET"},
      {"ZT_K", "ONET"},    {"QX_NET-1", "ONET"}, {"XTCP", "ONET"},
  };
  for (const auto& [driver, type] : cases) EXPECT_STREQ(GetCommTypeFromDriver(driver), type) << driver;
  EXPECT_STREQ(GetCommTypeFromDriver(nullptr), "ONET");
}

// Runs one splice and returns its text. The buffer starts full of 'x', so an empty return proves
// that the call itself wrote a terminator at the front and did not just leave the buffer alone.
std::string Splice(const char* ws2ac, const char* ac2mod, BOOL expected, unsigned capacity = 2048) {
  std::string result(capacity, 'x');
  EXPECT_EQ(SplicePathsToBuffer(ws2ac, ac2mod, result.data(), capacity), expected)
      << ws2ac << " + " << (ac2mod != nullptr ? std::string(ac2mod).substr(0, 40) : "null");
  EXPECT_EQ(GetTzOnlineStartCount(), 0) << "the layer is stopped again";
  // Going through c_str() cuts the string at the first terminator; returning result itself would
  // bring the unused rest of the buffer along.
  return result.c_str();
}

// Splices that can be answered from the two texts alone. In the "Net!TCP-1!!01" case the
// workstation's 01 does not appear a second time before the module path, and the module path's
// trailing space is gone.
TEST_F(SplicePaths, DeviceFreeCasesGiveTheFullResultText) {
  TraceCapture trace;
  EXPECT_EQ(Splice("!ZT_DF1-1!!", "01 02", TRUE), "!!!CIPPATH!!!ZT_DF1-1!01 02");
  EXPECT_TRUE(trace.Contains("\r\n\nTzSplicePath: WS2AC is serial direct connect"));
  EXPECT_TRUE(trace.Contains("\r\n\nTzSplicePath() complete. Status = Success"));
  EXPECT_EQ(Splice("Net!TCP-1!!01", "01 05 ", TRUE), "!!!CIPPATH!!!TCP-1!01 05");
  // The splice buffer holds 1,024 characters: 341 bytes of path (1,022 characters and the terminator) fit.
  std::string module = "1f";
  for (int i = 1; i < 341; ++i) module += " 1f";
  // 13 is the length of "!!!CIPPATH!!!", 5 that of "TCP-1" and 1 the "!" after it. With 1,022
  // characters of path the result has 1,041, well inside the helper's 2,048.
  EXPECT_EQ(Splice("!TCP-1!!", module.c_str(), TRUE).size(), 13 + 5 + 1 + module.size());
  module += " 1f";
  // One more byte makes 1,025 characters, which no longer fit the splice buffer although the
  // caller's own buffer has room.
  EXPECT_EQ(Splice("!TCP-1!!", module.c_str(), FALSE), "");
}

// Whatever the reason for a refusal, the caller gets FALSE and an empty string, never part of a
// path.
TEST_F(SplicePaths, FailuresLeaveAnEmptyResult) {
  TraceCapture trace;
  // Malformed or over-long module paths, refused before anything is allocated.
  EXPECT_EQ(Splice("!ZT_DF1-1!!", "1", FALSE), "");
  EXPECT_EQ(Splice("!ZT_DF1-1!!", "", FALSE), "");
  EXPECT_EQ(Splice("!ZT_DF1-1!!", "0102", FALSE), "");
  EXPECT_EQ(Splice("!ZT_DF1-1!!", "01 zz", FALSE), "");
  std::string tooLong;
  for (int i = 0; i < 1023; ++i) tooLong += i == 0 ? "01" : " 01";
  EXPECT_EQ(Splice("!ZT_DF1-1!!", tooLong.c_str(), FALSE), "");
  // Malformed workstation paths.
  EXPECT_EQ(Splice("01 02", "01 02", FALSE), "");
  // The workstation path splits well here, but its last byte has a single digit, so the failure
  // comes from reading the hex part.
  EXPECT_EQ(Splice("x!TCP-1!!01 0", "01 02", FALSE), "");
  // A splice that must ask the devices on the path, with no communication server to ask through, is not made
  // up. (The layer's last stop drops the trace sink, so the capture is installed again for this call.)
  {
    TraceCapture again;
    EXPECT_EQ(Splice("x!TCP-1!!01 00 12 08 31 30 2e 31 2e 31 2e 31", "01 02", FALSE), "");
    EXPECT_TRUE(again.Contains("TzSplicePath() complete. Status = 0x"));
  }
  // The result does not fit the caller's room.
  EXPECT_EQ(Splice("!ZT_DF1-1!!", "01 02", FALSE, 27), "");
  // The text has 13 + 8 + 1 + 5 = 27 characters, so 28 is the smallest capacity that also holds
  // the terminator.
  EXPECT_EQ(Splice("!ZT_DF1-1!!", "01 02", TRUE, 28), "!!!CIPPATH!!!ZT_DF1-1!01 02");
  EXPECT_EQ(Splice("!ZT_DF1-1!!", nullptr, FALSE), "");
  // Called directly because the Splice helper always passes a real buffer.
  EXPECT_EQ(SplicePathsToBuffer("!ZT_DF1-1!!", "01", nullptr, 100), FALSE);
}

TEST_F(SplicePaths, TheDeliverableExportsIt) {
  // RTLD_NOW resolves the library's undefined functions while loading, so a missing one fails the
  // assertion below and not some later call.
  void* library = dlopen(BRENLOW_DLL_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // The leading :: is needed because SplicePaths inside this namespace is the test fixture's alias
  // and would hide the function.
  auto splice = reinterpret_cast<decltype(&::SplicePaths)>(dlsym(library, "SplicePaths"));
  ASSERT_NE(splice, nullptr);
  // The inner function must stay out of the library's exported symbols.
  EXPECT_EQ(dlsym(library, "SplicePathsToBuffer"), nullptr);
  char result[SPLICEPATHS_RESULT_CAPACITY];
  EXPECT_EQ(splice("Net!TCP-1!!01", "01 05", result, sizeof result), TRUE);
  EXPECT_STREQ(result, "!!!CIPPATH!!!TCP-1!01 05");
  // The buffer still holds the text of the successful call, so the empty string checked next shows
  // that a failure clears it.
  EXPECT_EQ(splice("Net!TCP-1!!01", "01 5", result, sizeof result), FALSE);
  EXPECT_STREQ(result, "");
  dlclose(library);
}

PathBytes BytesOf(const char* text) {
  PathBytes bytes;
  // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
  EXPECT_EQ(PathTextToBytes(text, bytes), S_OK);
  return bytes;
}

// The empty trace at the end shows that bad arguments are refused before the "invoked" line is
// written. A null workstation path or module path is not among them; later tests pass both.
TEST_F(TzSplicePathTest, ArgumentChecksComeFirstAndTraceNothing) {
  TraceCapture trace;
  const PathBytes module = BytesOf("01 02");
  char out[64];
  size_t length = sizeof out;
  EXPECT_EQ(TzSplicePath(nullptr, "d", "01", &module, out, &length, nullptr, true, 0), E_INVALIDARG);
  EXPECT_EQ(TzSplicePath("ENET", nullptr, "01", &module, out, &length, nullptr, true, 0), E_INVALIDARG);
  EXPECT_EQ(TzSplicePath("ENET", "d", "01", &module, nullptr, &length, nullptr, true, 0), E_INVALIDARG);
  EXPECT_EQ(TzSplicePath("ENET", "d", "01", &module, out, nullptr, nullptr, true, 0), E_INVALIDARG);
  length = 0;
  EXPECT_EQ(TzSplicePath("ENET", "d", "01", &module, out, &length, nullptr, true, 0), E_INVALIDARG);
  EXPECT_EQ(trace.text(), "");
}

TEST_F(TzSplicePathTest, SerialDirectConnectAnswersTheModulePath) {
  TraceCapture trace;
  const PathBytes module = BytesOf("01 00 02 1f");
  char out[64];
  // The length goes in as the buffer's capacity and comes back as the characters used, terminator
  // included: four bytes take 4 * 3 = 12. It must therefore be set again before every call.
  size_t length = sizeof out;
  // Starts as TRUE so that the FALSE checked below must have been written by the call.
  BOOL ioInWs2ac = TRUE;
  ASSERT_EQ(TzSplicePath("DF1", "ZT_DF1-1", "01", &module, out, &length, &ioInWs2ac, false, 0), S_OK);
  EXPECT_STREQ(out, "01 00 02 1f");
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(ioInWs2ac, FALSE);
  EXPECT_EQ(trace.text(),
            "\r\n\nTzSplicePath() invoked.\r\nWS2AC = \"01\" \r\nAC2Mod = \"01 00 02 1f\" "
            "\r\nreturnTimeoutError = false\r\n\nTzSplicePath: WS2AC is serial direct connect"
            "\r\n\nTzSplicePath() complete. Status = Success\r\nSpliced Path = \"01 00 02 1f\" "
            "\r\nIOinWS2AC = FALSE");
  length = sizeof out;
  EXPECT_EQ(TzSplicePath("DF1", "ZT_DF1-1", nullptr, &module, out, &length, nullptr, true, 0), S_OK);
  EXPECT_STREQ(out, "01 00 02 1f");
}

// An empty module path, or a null one, means there is nothing to append, so the workstation path
// comes back as it is.
TEST_F(TzSplicePathTest, ControllerAsTargetAnswersTheWorkstationPath) {
  TraceCapture trace;
  const PathBytes none;
  const char* ws2ac = "01 00 12 08 31 30 2e 31 2e 31 2e 31";
  char out[64];
  size_t length = sizeof out;
  ASSERT_EQ(SpliceWithReturnTimeout("ENET", "TCP-1", ws2ac, &none, out, &length), S_OK);
  EXPECT_STREQ(out, ws2ac);
  EXPECT_EQ(length, std::strlen(ws2ac) + 1);
  EXPECT_TRUE(trace.Contains("\r\n\nTzSplicePath: Target is the Controller"));
  length = sizeof out;
  EXPECT_EQ(SpliceWithReturnTimeout("ENET", "TCP-1", ws2ac, nullptr, out, &length), S_OK);

  // One short of what is needed: the 35 characters fit but the terminator does not. The call then
  // reports the full 36, which a caller can use to try again.
  length = std::strlen(ws2ac);
  EXPECT_EQ(SpliceWithReturnTimeout("ENET", "TCP-1", ws2ac, &none, out, &length), TzE_COMM_BUFFERTOOSMALL);
  EXPECT_EQ(length, std::strlen(ws2ac) + 1);
}

TEST_F(TzSplicePathTest, TooSmallBufferIsReportedBeforeAnyRequest) {
  TraceCapture trace;
  const PathBytes module = BytesOf("02 05 01 03");
  const char* ws2ac = "01 00 12 07 31 2e 32 2e 33 2e 34 00";
  char out[64];
  size_t length = 20;
  EXPECT_EQ(SpliceWithReturnTimeout("ENET", "TCP-1", ws2ac, &module, out, &length), TzE_COMM_BUFFERTOOSMALL);
  // 12 workstation bytes and 4 module bytes, each taking two digits and a space, with the
  // terminator in place of the last space.
  EXPECT_EQ(length, 3u * 16) << "the length of the plain concatenation";
  EXPECT_TRUE(trace.Contains("Status = BufferTooSmall, required length = 48l"));

  // With room enough, the splice asks the devices through a packet server, which needs the layer started.
  length = sizeof out;
  EXPECT_EQ(SpliceWithReturnTimeout("ENET", "TCP-1", ws2ac, &module, out, &length), TzE_NOTINITIALIZED);
  // A malformed workstation path ends the splice.
  length = sizeof out;
  // The layer is still not started, so getting the bad path code shows that the path is read
  // before a packet server is looked for.
  EXPECT_EQ(SpliceWithReturnTimeout("ENET", "TCP-1", "01 0x", &module, out, &length), TzE_COMM_BADPATH);
}

// Only the first start creates the event slot and the locks, and only the last stop releases them;
// the starts and stops between just move the count.
TEST_F(LayerStart, NestedStartsAndStopsAreCounted) {
  ASSERT_EQ(GetTzOnlineStartCount(), 0);
  EXPECT_EQ(GetMessageEventSlot(), TLS_OUT_OF_INDEXES);
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  const DWORD slot = GetMessageEventSlot();
  EXPECT_NE(slot, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_TRUE(as_GetAsCsState().created) << "the library locks exist while the layer runs";
  InitializeTzOnline("DrivesKPL", nullptr, nullptr);
  EXPECT_EQ(GetTzOnlineStartCount(), 2);
  EXPECT_EQ(GetMessageEventSlot(), slot) << "a nested start changes nothing";
  UninitializeTzOnline();
  EXPECT_EQ(GetTzOnlineStartCount(), 1) << "still started";
  UninitializeTzOnline();
  EXPECT_EQ(GetTzOnlineStartCount(), 0);
  EXPECT_EQ(GetMessageEventSlot(), TLS_OUT_OF_INDEXES);
  EXPECT_FALSE(as_GetAsCsState().created);
  // The count must not drop below zero, or the next start would not be counted as the first.
  UninitializeTzOnline();
  EXPECT_EQ(GetTzOnlineStartCount(), 0) << "a stop of a stopped layer changes nothing";
}

}  // namespace
