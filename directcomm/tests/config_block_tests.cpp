/*
 * Checks the configuration block: its defaults, the rules its setters apply to a text, what the
 * getters copy, the item table and the scoutlist target data. Most tests work on a block of their
 * own from FreshBlock and capture the trace around a setter call, so a case is judged by the
 * stored field together with the warning. Tests that pass a null block use the default block
 * instead, which outlives the test, so they reset it before and after. Many long texts sit on the
 * border of a buffer, at the last length that fits and one past it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "TraceCapture.h"
#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "kpl/kpltest.h"

namespace {

// Each call gives the caller a block of its own, so a value set in one case cannot make the next
// one pass.
std::unique_ptr<AsConfigBlock> FreshBlock() {
  auto block = std::make_unique<AsConfigBlock>();
  as_InitConfigBlock(block.get());
  return block;
}

using Read = std::function<unsigned long long(const AsConfigBlock&)>;

TEST(ConfigBlock, DefaultsOfEveryField) {
  as_ResetDefaultConfiguration();
  const AsConfigBlock& b = *as_GetDefaultConfiguration();
  struct Number {
    const char* field;
    unsigned long long value;
    unsigned long long expected;
  };
  // The fields differ in width and are widened to share one table. A path count is the number of
  // bytes in its text: "02 01 01 03" gives 4.
  const Number numbers[] = {
      {"commType", b.commType, 0},
      {"protocol", b.protocol, 2},
      {"cnetPath.count", b.cnetPath.count, 4},
      {"df1Path.count", b.df1Path.count, 0},
      {"dhpPath.count", b.dhpPath.count, 4},
      {"enetPath.count", b.enetPath.count, 2},
      {"onetPath.count", b.onetPath.count, 0},
      {"dtlStation", b.dtlStation, 1},
      {"df1Comm", b.df1Comm, 1},
      {"altMessageTimeOut", b.altMessageTimeOut, 32000},
      {"verbose", b.verbose, 0x2000},
      {"waitDelay", b.waitDelay, 400},
      {"forwardOpenTimeOut", b.forwardOpenTimeOut, 0},
      {"changeLogStartRecord", b.changeLogStartRecord, 0},
      {"changeLogReadCount", b.changeLogReadCount, 1},
      {"changeLogAllocation", b.changeLogAllocation, 1000},
      {"revisionWarningCount", b.revisionWarningCount, 1},
      {"logPathSet", b.logPathSet, 0},
      {"claNameSet", b.claNameSet, 0},
      {"adfPathSet", b.adfPathSet, 0},
      {"messageTimeOut", b.messageTimeOut, 32000},
      {"connectionSize", b.connectionSize, 500},
      {"requestedPacketInterval", b.requestedPacketInterval, 8000000},
      {"timeOutMultiplier", b.timeOutMultiplier, 0},
      {"debugOverride", b.debugOverride, 0},
      {"debugMessageTimeOut", b.debugMessageTimeOut, 32000},
      {"debugRequestedPacketInterval", b.debugRequestedPacketInterval, 8000000},
      {"debugTimeOutMultiplier", b.debugTimeOutMultiplier, 0},
      {"readExecRungThreshold", b.readExecRungThreshold, 50},
      {"logFileMaximumSize", b.logFileMaximumSize, 262144000},
      {"scoutlistData.count", b.scoutlistData.count, 0},
      {"clearMemoryMessageTimeOut", b.clearMemoryMessageTimeOut, 32000},
      {"transactionMessageTimeOut", b.transactionMessageTimeOut, 39000},
      {"usePing", b.usePing, 0},
      {"dtlDiagnostics", b.dtlDiagnostics, 0},
      {"connectionSizeOverride", b.connectionSizeOverride, 0},
  };
  for (const Number& n : numbers) EXPECT_EQ(n.value, n.expected) << n.field;
  struct Text {
    const char* field;
    const char* value;
    const char* expected;
  };
  const Text texts[] = {
      {"cnetPathText", b.cnetPathText, "02 01 01 03"}, {"df1PathText", b.df1PathText, ""},
      {"dhpPathText", b.dhpPathText, "00 00 01 03"},   {"enetPathText", b.enetPathText, "01 03"},
      {"onetPathText", b.onetPathText, ""},            {"cnetDriverName", b.cnetDriverName, "ZT_KTC-1"},
      {"enetDriverName", b.enetDriverName, "TCP-1"},   {"df1DriverName", b.df1DriverName, "ZT_DF1-1"},
      {"dhpDriverName", b.dhpDriverName, "ZT_KT-1"},   {"onetDriverName", b.onetDriverName, "ZT_DF1-1"},
      {"claFileName", b.claFileName, ""},              {"volCommSetup", b.volCommSetup, "Tessar5550"},
      {"adfTemplatePath", b.adfTemplatePath, ""},      {"logFilePath", b.logFilePath, ""},
      {"pipeMachineName", b.pipeMachineName, "."},
  };
  for (const Text& t : texts) EXPECT_STREQ(t.value, t.expected) << t.field;
  // Compared as raw memory, because a path may hold zero bytes: a string compare of the dhpPath
  // bytes would stop at the first one.
  EXPECT_EQ(std::memcmp(b.cnetPath.bytes, "\x02\x01\x01\x03", 4), 0);
  EXPECT_EQ(std::memcmp(b.dhpPath.bytes, "\x00\x00\x01\x03", 4), 0);
  EXPECT_EQ(std::memcmp(b.enetPath.bytes, "\x01\x03", 2), 0);
}

// One setter call and the value expected afterwards. The text is a std::string so that generated
// long texts stay alive until the call, and an empty warning demands an empty trace.
struct SetterCase {
  const char* name;
  void (*setter)(AsConfigBlock*, const char*);
  std::string text;
  Read read;
  unsigned long long expected;
  const char* warning;  // "" for none
};

TEST(ConfigBlock, SetterRulesClampsRejectionsAndWarnings) {
  // Decimal and 0x forms are read; an empty text or a bare 0x counts as 0. A value past 1431655765
  // is cut to that limit, while a text that is no number gives 32000.
  const Read messageTimeOut = [](const AsConfigBlock& b) { return b.messageTimeOut; };
  // The port is the number after an upper-case COM. An empty text gives 0 without a warning, but a
  // malformed one gives port 1: no digits, lower case, or the four digits of COM1234.
  const Read df1Comm = [](const AsConfigBlock& b) { return b.df1Comm; };
  // Two setters write this field and accept different spellings: the switch takes enet in lower
  // case as 3, whereas the registry setter refuses it and takes SCOUTLIST in capitals. Both end at
  // 0 for an unknown word.
  const Read commType = [](const AsConfigBlock& b) { return b.commType; };
  // The same split as for the type: as_SetProtocol reads lower-case words, and
  // as_CheckProtocolText takes PCCC but refuses pccc. A refusal ends at 2.
  const Read protocol = [](const AsConfigBlock& b) { return b.protocol; };
  const Read multiplier = [](const AsConfigBlock& b) { return b.timeOutMultiplier; };
  const Read debugMultiplier = [](const AsConfigBlock& b) { return b.debugTimeOutMultiplier; };
  // Zero is no valid interval, so an empty text is refused here too, unlike in the time-out
  // setter, where it is stored as 0.
  const Read interval = [](const AsConfigBlock& b) { return b.requestedPacketInterval; };
  const Read debugInterval = [](const AsConfigBlock& b) { return b.debugRequestedPacketInterval; };
  // The accepted range is 51 to 65525, both included. Values just outside it are not clamped to
  // the nearer end but give 500.
  const Read connectionSize = [](const AsConfigBlock& b) { return b.connectionSize; };
  // The station is read in octal, so 17 is 1 * 8 + 7 = 15 and the digit 8 is refused. An empty
  // text gives 1, not 0.
  const Read station = [](const AsConfigBlock& b) { return b.dtlStation; };
  // Hexadecimal without a prefix: 4001 is stored as 0x4001. An empty text clears the flags, the
  // default 0x2000 included.
  const Read verbose = [](const AsConfigBlock& b) { return b.verbose; };
  // The driver name and the pipe machine name are not truncated: one character past the room
  // stores an empty text without a warning, and the default name is lost.
  const Read driver = [](const AsConfigBlock& b) { return std::strlen(b.enetDriverName); };
  const Read pipe = [](const AsConfigBlock& b) { return std::strlen(b.pipeMachineName); };
  // Packs two results into one number: 63 characters with the flag set give 63 * 10 + 1 = 631. A
  // name that had to be truncated still counts as set.
  const Read cla = [](const AsConfigBlock& b) { return std::strlen(b.claFileName) * 10 + b.claNameSet; };
  const Read vol = [](const AsConfigBlock& b) { return std::strlen(b.volCommSetup); };
  const Read adf = [](const AsConfigBlock& b) { return std::strlen(b.adfTemplatePath) * 10 + b.adfPathSet; };
  const Read log = [](const AsConfigBlock& b) { return std::strlen(b.logFilePath) * 10 + b.logPathSet; };
  const Read usePing = [](const AsConfigBlock& b) { return b.usePing; };
  const Read waitDelay = [](const AsConfigBlock& b) { return b.waitDelay; };
  const Read startRecord = [](const AsConfigBlock& b) { return b.changeLogStartRecord; };
  const SetterCase cases[] = {
      {"time-out at the limit", as_SetMessageTimeOut, "1431655765", messageTimeOut, 1431655765, ""},
      {"time-out past the limit", as_SetMessageTimeOut, "1431655766", messageTimeOut, 1431655765,
       "Warning: Bad TimeOut value!  Setting to default!"},
      {"hexadecimal number", as_SetMessageTimeOut, "0x10", messageTimeOut, 16, ""},
      {"bare prefix", as_SetMessageTimeOut, "0x", messageTimeOut, 0, ""},
      {"empty number", as_SetMessageTimeOut, "", messageTimeOut, 0, ""},
      {"not a number", as_SetMessageTimeOut, "12ab", messageTimeOut, 32000, "Expecting UNSIGNED DECIMAL."},
      {"COM3", as_SetDf1Comm, "COM3", df1Comm, 3, ""},
      {"COM alone", as_SetDf1Comm, "COM", df1Comm, 1, "Warning: Bad CommPort Value!"},
      {"com3", as_SetDf1Comm, "com3", df1Comm, 1, "Warning: Bad CommPort Value!"},
      {"COM1234", as_SetDf1Comm, "COM1234", df1Comm, 1, "Warning: Bad CommPort Value!"},
      {"empty port", as_SetDf1Comm, "", df1Comm, 0, ""},
      {"switch -dktc", as_SetCommTypeSwitch, "ktc", commType, 1, ""},
      {"switch -dxyz", as_SetCommTypeSwitch, "xyz", commType, 0, "Warning: Bad Comm Type Value!  Defaulting to DF1..."},
      {"switch -denet", as_SetCommTypeSwitch, "enet", commType, 3, ""},
      {"switch, long text", as_SetCommTypeSwitch, std::string(64, 'E'), commType, 0, "Defaulting to DF1"},
      {"registry SCOUTLIST", as_SetCommType, "SCOUTLIST", commType, 5, ""},
      {"registry xyz", as_SetCommType, "xyz", commType, 0, "Warning: Bad CommType Value!"},
      {"registry enet", as_SetCommType, "enet", commType, 0, "Warning: Bad CommType Value!"},
      {"protocol pcccnofrag", as_SetProtocol, "pcccnofrag", protocol, 3, ""},
      {"protocol xyz", as_SetProtocol, "xyz", protocol, 2, "Warning: Bad protocol value!  Defaulting to ASA..."},
      {"protocol asa", as_SetProtocol, "asa", protocol, 2, ""},
      {"registry protocol PCCC", as_CheckProtocolText, "PCCC", protocol, 1, ""},
      {"registry protocol pccc", as_CheckProtocolText, "pccc", protocol, 2, "Warning: Bad Protocol Value!"},
      {"multiplier 7", as_SetTimeOutMultiplier, "7", multiplier, 7, ""},
      {"multiplier 8", as_SetTimeOutMultiplier, "8", multiplier, 0, "Warning: Bad Time Out Multiplier Value!"},
      {"debug multiplier 9", as_SetDebugTimeOutMultiplier, "9", debugMultiplier, 0,
       "Warning: Bad Time Out Multiplier Value!"},
      {"interval 0", as_SetRequestedPacketInterval, "0", interval, 8000000,
       "Warning: Bad Requested Packet Interval Value!"},
      {"interval empty", as_SetRequestedPacketInterval, "", interval, 8000000,
       "Warning: Bad Requested Packet Interval Value!"},
      {"interval 0x10", as_SetRequestedPacketInterval, "0x10", interval, 16, ""},
      {"debug interval 0", as_SetDebugRequestedPacketInterval, "0", debugInterval, 8000000,
       "Warning: Bad Requested Packet Interval Value!"},
      {"connection size 50", as_SetConnectionSize, "50", connectionSize, 500, "Warning: Bad Connection Size Value!"},
      {"connection size 51", as_SetConnectionSize, "51", connectionSize, 51, ""},
      {"connection size 65525", as_SetConnectionSize, "65525", connectionSize, 65525, ""},
      {"connection size 65526", as_SetConnectionSize, "65526", connectionSize, 500,
       "Warning: Bad Connection Size Value!"},
      {"station in octal", as_SetDtlStation, "17", station, 15, ""},
      {"station empty", as_SetDtlStation, "", station, 1, ""},
      {"station not octal", as_SetDtlStation, "8", station, 1, "Expecting OCTAL."},
      {"verbose in hexadecimal", as_SetVerbose, "4001", verbose, 0x4001, ""},
      {"verbose empty", as_SetVerbose, "", verbose, 0, ""},
      {"driver 511", as_SetEnetDriverName, std::string(511, 'd'), driver, 511, ""},
      {"driver 512", as_SetEnetDriverName, std::string(512, 'd'), driver, 0, ""},
      {"pipe machine 63", as_SetPipeMachineName, std::string(63, 'p'), pipe, 63, ""},
      {"pipe machine 64", as_SetPipeMachineName, std::string(64, 'p'), pipe, 0, ""},
      {"CLA name 63", as_SetClaFileName, std::string(63, 'c'), cla, 631, ""},
      {"CLA name 64", as_SetClaFileName, std::string(64, 'c'), cla, 631, "File Name Truncated to 8 Characters!"},
      {"communications setup 256", as_SetVolCommSetup, std::string(256, 'v'), vol, 255,
       "VOLCommSetup Value String Truncated!"},
      {"ADF path 1024", as_SetAdfTemplatePath, std::string(1024, 'a'), adf, 10231, "ASAOBJ Value String Truncated!"},
      {"log path 1023", as_SetLogFilePath, std::string(1023, 'l'), log, 10231, ""},
      {"log path 1024", as_SetLogFilePath, std::string(1024, 'l'), log, 10231, "File Path String Truncated!"},
      {"use ping", as_SetUsePing, "0x1", usePing, 1, ""},
      {"wait delay empty", as_SetWaitDelay, "", waitDelay, 0, ""},
      {"change-log start", as_SetChangeLogStartRecord, "0x20", startRecord, 32, ""},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = FreshBlock();
    TraceCapture trace;
    c.setter(block.get(), c.text.c_str());
    EXPECT_EQ(c.read(*block), c.expected);
    if (*c.warning != '\0') {
      EXPECT_TRUE(trace.Contains(c.warning)) << trace.text();
    } else {
      EXPECT_EQ(trace.text(), "");
    }
  }
}

TEST(ConfigBlock, MessageTimeOutFromANumberIsClampedToo) {
  auto block = FreshBlock();
  // 0xFFFFFFFF ends at 0x55555555, which is the 1431655765 of the text cases, so both ways in
  // share one limit.
  as_SetMessageTimeOutValue(block.get(), 0xFFFFFFFF);
  EXPECT_EQ(as_GetMessageTimeOut(block.get()), 0x55555555u);
}

TEST(ConfigBlock, PathTexts) {
  struct Case {
    std::string text;
    const char* storedText;
    WORD count;
    const char* warning;
  };
  std::string tooLong;
  for (int i = 0; i < 400; ++i) tooLong += "0a ";  // 1,200 characters
  // A refused path leaves text and count empty instead of the default 01 03. Pairs need a blank
  // between them, so 0201 is refused; a lone digit gives an empty path without a warning, and a
  // trailing blank stays in the text but adds no byte. A null storedText skips the text check; the
  // length is checked after the loop.
  const Case cases[] = {
      {"02 01 01 03", "02 01 01 03", 4, ""},
      {"0201", "", 0, "Invalid Path String!"},
      {"2", "", 0, ""},
      {"02 0g", "", 0, "Invalid Path String!"},
      {"02 01 ", "02 01 ", 2, ""},
      {tooLong, nullptr, 341, "Path too long! Truncated!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    auto block = FreshBlock();
    TraceCapture trace;
    as_SetEnetPath(block.get(), c.text.c_str());
    if (c.storedText != nullptr) {
      EXPECT_STREQ(block->enetPathText, c.storedText);
    }
    EXPECT_EQ(block->enetPath.count, c.count);
    if (*c.warning != '\0') {
      EXPECT_TRUE(trace.Contains(c.warning));
    } else {
      EXPECT_EQ(trace.text(), "");
    }
  }
  auto block = FreshBlock();
  as_SetEnetPath(block.get(), tooLong.c_str());
  EXPECT_EQ(std::strlen(block->enetPathText), 1022u) << "cut at the last blank before position 1,023";
  as_ClearEnetPath(block.get());
  // A cleared path still shows the text 00, so only the count tells that it is empty.
  EXPECT_STREQ(block->enetPathText, "00");
  EXPECT_EQ(block->enetPath.count, 0);
}

TEST(ConfigBlock, GettersCopyWhatFitsAndLeaveUnsetTextsAlone) {
  auto block = FreshBlock();
  char text[8] = "keep";
  EXPECT_EQ(as_GetClaFileName(block.get(), text, sizeof text), 0u);
  EXPECT_STREQ(text, "keep") << "a CLA file name that was never set leaves the buffer";
  EXPECT_EQ(as_GetDf1PathText(block.get(), text, sizeof text), 0u);
  EXPECT_STREQ(text, "keep") << "an empty field leaves the buffer";
  // The full length 8 comes back although only three characters and the terminator fit, so a
  // result not below the buffer size means a cut text. The path getter reports its 4 bytes in the
  // same way.
  EXPECT_EQ(as_GetCnetDriverName(block.get(), text, 4), 8u);
  EXPECT_STREQ(text, "ZT_");
  BYTE bytes[2] = {};
  EXPECT_EQ(as_GetCnetPathBytes(block.get(), bytes, sizeof bytes), 4);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 1);

  const BYTE data[] = {1, 2, 3};
  as_SetScoutlistData(block.get(), data, sizeof data);
  BYTE out[3] = {};
  // The size goes in as the room and comes back as the bytes needed, so a caller can ask again
  // with a larger buffer. Unlike the texts, these data are copied whole or not at all.
  size_t size = 2;
  EXPECT_EQ(as_GetScoutlistData(block.get(), out, &size), 0) << "too small: nothing copied";
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(out[0], 0);
  size = 3;
  EXPECT_EQ(as_GetScoutlistData(block.get(), out, &size), 3);
  EXPECT_EQ(out[2], 3);
  const std::string many(511, 'x');
  as_SetScoutlistData(block.get(), reinterpret_cast<const BYTE*>(many.data()), many.size());
  EXPECT_EQ(block->scoutlistData.count, 0) << "more than 510 bytes store nothing";

  EXPECT_EQ(as_GetEffectiveConnectionSize(block.get()), 500u);
  block->connectionSizeOverride = 4000;
  EXPECT_EQ(as_GetEffectiveConnectionSize(block.get()), 4000u);
}

TEST(ConfigBlock, PredicatesOfTypeAndProtocol) {
  auto block = FreshBlock();
  struct Case {
    DWORD type, protocol;
    WORD df1, cnet, dhp, enet, onet, scoutlist, asa, pccc, noFrag, target;
  };
  // Protocol 3 counts as pccc and as noFrag at once. The target predicate needs type 5 together
  // with protocol 2, so type 5 with protocol 1 gives 0.
  const Case cases[] = {
      {0, 2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0},
      {2, 3, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0}, {3, 2, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
      {4, 2, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}, {5, 2, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1},
      {5, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    block->commType = c.type;
    block->protocol = c.protocol;
    AsConfigBlock* b = block.get();
    const WORD got[] = {as_IsCommTypeDf1(b),  as_IsCommTypeCnet(b),      as_IsCommTypeDhp(b),
                        as_IsCommTypeEnet(b), as_IsCommTypeOnet(b),      as_IsCommTypeScoutlist(b),
                        as_IsProtocolAsa(b),  as_IsProtocolPccc(b),      as_IsProtocolPcccNoFrag(b),
                        as_IsScoutlistTarget(b)};
    const WORD want[] = {c.df1, c.cnet, c.dhp, c.enet, c.onet, c.scoutlist, c.asa, c.pccc, c.noFrag, c.target};
    for (size_t i = 0; i < std::size(got); ++i) EXPECT_EQ(got[i], want[i]) << c.type << "/" << c.protocol << " #" << i;
  }
}

TEST(ConfigBlock, ItemTable) {
  const AsOptionItem* table = as_GetOptionItemTable();
  // Item numbers run from 1 to 33 and serve as indexes, hence 34 counters. A count of 1 for each
  // excludes both gaps and duplicates.
  int seen[34] = {};
  for (int i = 0; i < kConfigItemCount; ++i) ++seen[table[i].item];
  for (int item = 1; item <= 33; ++item) EXPECT_EQ(seen[item], 1) << item;
  char sign = 0, letter = 0;
  const char* name = nullptr;
  WORD maximum = 0;
  EXPECT_EQ(as_GetOptionItem(14, &sign, &letter, &name, &maximum), 0);
  EXPECT_EQ(sign, '-');
  EXPECT_EQ(letter, 'm');
  EXPECT_STREQ(name, "MessageTimeOut");
  EXPECT_EQ(maximum, 16);
  EXPECT_STREQ(as_FindOptionItem(13)->registryName, "LogFilePath 2.0");
  EXPECT_EQ(as_GetOptionItem(34, &sign, &letter, &name, &maximum), 0xFFFF);
  EXPECT_EQ(as_GetOptionItem(kThreadOptimizationItemNumber, nullptr, nullptr, nullptr, nullptr), 0xFFFF);
}

TEST(ConfigBlock, AdfDirectoryIsReadOnceWithABackslash) {
  as_ResetDefaultConfiguration();
  as_SetAdfTemplatePath(nullptr, "C:\\Templates");
  char text[64] = {};
  EXPECT_EQ(as_GetAdfDirectory(text, sizeof text), 13u);
  EXPECT_STREQ(text, "C:\\Templates\\");
  as_SetAdfTemplatePath(nullptr, "C:\\Other\\");
  as_GetAdfDirectory(text, sizeof text);
  EXPECT_STREQ(text, "C:\\Templates\\") << "kept for the process";
  as_ResetDefaultConfiguration();
}

// The default block's verbose flags are read on every request and template load: the read waits for no
// lock another thread holds, and sees every way the flags change (a setter, the block reset to its defaults).
TEST(ConfigBlock, TheDefaultVerboseFlagsAreReadWithoutWaitingForTheLibraryDataLock) {
  as_ResetDefaultConfiguration();
  // The lock may already exist in the process, so the test closes it at the end only if it was not
  // there before.
  const bool ownLock = !as_GetAsCsState().created;
  ASSERT_EQ(as_CreateAsCs(), 0);
  as_SetVerbose(nullptr, "0010");
  // held tells that the other thread owns the lock, and done lets it go. Without the wait on held,
  // the read could run before the lock is taken and the test would prove nothing.
  std::promise<void> held, done;
  std::thread holder([&] {
    AsLockGuard lock;
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  // Runs on its own thread so that a read that does block shows up as a time-out after five
  // seconds instead of hanging here.
  auto read = std::async(std::launch::async, [] { return as_GetVerbose(nullptr); });
  const bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Released before the result is checked: the holder waits for this signal, and without it join
  // would not return.
  done.set_value();
  holder.join();
  EXPECT_TRUE(answered) << "the read waited for the lock";
  EXPECT_EQ(read.get(), 0x10);
  as_ResetDefaultConfiguration();
  EXPECT_EQ(as_GetVerbose(nullptr), kVerboseSequentialIoi);
  if (ownLock) as_CloseAsCs();
}

class BrowseTargetTest : public ::testing::Test {
 protected:
  void WriteFile(const char* name, const std::string& content) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before a setter opens it. The cases address the folder C as drive C:.
    std::ofstream(root_.path() + "/C/" + name) << content;
  }
  kpl::test::ScopedFileRoot root_;
};

TEST_F(BrowseTargetTest, HexTextOrFile) {
  struct Case {
    const char* text;
    WORD count;
    const char* message;
  };
  // A record of 8 bytes: its u16 at bytes 2-3 is 4.
  WriteFile("target.txt", "ba d0 04 00\n0x11 22\t33 44\n");
  // Three bytes end inside the size field. In the next file the size 09 00, low byte first, is 9,
  // but only two bytes follow the first four.
  WriteFile("short.txt", "01 02 03");
  WriteFile("mismatch.txt", "01 02 09 00 05 06");
  std::string many;
  for (int i = 0; i < 513; ++i) many += "01 ";
  WriteFile("many.txt", many);
  const std::string longHex(511 * 2, 'a');
  // Text made of whole pairs of hexadecimal digits is taken as the data itself, without a check of
  // an embedded size: 0102030405 stores 5 bytes. Other text, such as 012 with its odd digit, is
  // tried as a file name.
  const Case cases[] = {
      {"0102030405", 5, ""},
      {"01xz", 0, "SCOUTLIST Data File, 01xz, not found!"},
      {"012", 0, "not found!"},
      {longHex.c_str(), 0, "SCOUTLIST HEX Data Buffer Too Small!"},
      {"C:\\target.txt", 8, "Reading Scoutlist Target file C:\\target.txt"},
      {"C:\\mismatch.txt", 0, "ERROR: Number of bytes read does not match size embedded in file!"},
      {"C:\\many.txt", 0, "ERROR: Number of bytes read exceeds buffer size!"},
      {"C:\\short.txt", 0, "ERROR: Number of bytes read does not match size embedded in file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto block = FreshBlock();
    // Starts at a count other than 0, so that a refused input is seen to empty the field and not
    // just to leave it.
    block->scoutlistData.count = 7;
    TraceCapture trace;
    as_SetScoutlistDataText(block.get(), c.text);
    EXPECT_EQ(block->scoutlistData.count, c.count);
    if (*c.message != '\0') {
      EXPECT_TRUE(trace.Contains(c.message)) << trace.text();
    }
  }
  auto block = FreshBlock();
  as_SetScoutlistDataText(block.get(), "C:\\target.txt");
  // Blanks, tabs, line breaks and the 0x prefix only separate the bytes and are not stored.
  EXPECT_EQ(std::memcmp(block->scoutlistData.bytes, "\xba\xd0\x04\x00\x11\x22\x33\x44", 8), 0);
}

}  // namespace
