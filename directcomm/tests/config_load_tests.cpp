/*
 * Exercises how settings are gathered from registry items, a stored command line, switches and a
 * debugger step, and then how registry keys are chosen, named, read and written. A typical load
 * test plants values with SetValue, runs Load with a list of arguments, and reads the result back
 * through the as_ getters or from the trace. Settings outlive a Load, so a case that needs a
 * second first load inside one test must call as_ResetConfigurationLoad and
 * as_ResetDefaultConfiguration in between. The registry tests at the end call the key and value
 * functions directly, without Load.
 */
#include <cstring>
#include <string>

#include "ConfigFixture.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"

namespace {

using ConfigLoad = ConfigFixture;

TEST_F(ConfigLoad, RegistryItemsAreReadOnTheFirstLoadOnly) {
  SetValue("MessageTimeOut", "7000");
  SetValue("ENETPath", "01 05");
  SetValue("ENETDriverName", "TCP-2");
  // Checked before Load, so that the 1 below is known to come from this load and not from an
  // earlier one.
  EXPECT_EQ(as_IsConfigurationLoaded(), 0);
  Load({});
  EXPECT_EQ(as_IsConfigurationLoaded(), 1);
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 7000u);
  char text[32] = {};
  as_GetEnetPathText(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "01 05");
  as_GetEnetDriverName(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "TCP-2");
  // The stored value changes between the loads. The 7000 still seen afterwards shows that the
  // second load leaves the registry item unread, although the value 9000 is there to be found.
  SetValue("MessageTimeOut", "9000");
  Load({});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 7000u);
}

TEST_F(ConfigLoad, ASwitchWinsOverTheRegistryOnEveryLoad) {
  SetValue("MessageTimeOut", "7000");
  Load({"-m5000"});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 5000u);
  // Moves the time-out away from 5000, so that the second load has something to overwrite. Without
  // this step the last check would also pass if switches were applied on the first load alone.
  as_SetMessageTimeOut(nullptr, "100");
  Load({"-m5000"});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 5000u);
}

TEST_F(ConfigLoad, AGivenSwitchKeepsItsRegistryItemAway) {
  SetValue("MessageTimeOut", "7000");
  SetValue("Verbose", "4000");
  // Applied before any load, which marks m as given. The load then skips the registry's 7000 for
  // that setting, while Verbose, which has no given switch, is still read.
  ASSERT_TRUE(as_ApplySwitch(nullptr, "-m5000"));
  EXPECT_EQ(as_IsSwitchGiven('-', 'm'), 1);
  Load({});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 5000u);
  // The stored text 4000 is read as hexadecimal here, unlike the time-out texts in these tests,
  // which are decimal.
  EXPECT_EQ(as_GetVerbose(nullptr), 0x4000) << "items without a given switch are read";
}

TEST_F(ConfigLoad, TheStoredCommandLineIsAppliedOnceBeforeTheRealOne) {
  // One stored line mixes two switches with a class revision option; #106_7 gives class 106 the
  // revision 7.
  SetValue("CommandLine", "-m4000 -w20 #106_7");
  Load({"-w30"});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 4000u);
  // Both lines set the wait delay: the stored -w20 goes first and the real -w30 overwrites it. The
  // stored -m4000 has no rival and so survives.
  EXPECT_EQ(as_GetWaitDelay(nullptr), 30u) << "the real command line comes later";
  EXPECT_EQ(as_GetClassRevision(106), 7);
  EXPECT_TRUE(trace().Contains("Raw Registry Key: CommandLine -m4000 -w20 #106_7"));
  // Setting 100 and emptying the trace makes a second use of the stored line visible in two ways:
  // the time-out would return to 4000, and the raw key line would be traced again.
  as_SetMessageTimeOut(nullptr, "100");
  trace().Clear();
  Load({});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 100u) << "consumed: never applied again";
  EXPECT_FALSE(trace().Contains("Raw Registry Key"));
  std::vector<std::string> stored;
  // The split arguments stay available after they have been applied, and they hold the stored
  // line's own parts, without the -w30 of the real one.
  EXPECT_TRUE(as_GetStoredCommandLine(&stored));
  EXPECT_EQ(stored, (std::vector<std::string>{"-m4000", "-w20", "#106_7"}));
}

TEST_F(ConfigLoad, AnEmptyStoredCommandLineIsTracedAsEmpty) {
  // An item that exists with an empty text is still reported, with a marker in place of the text.
  SetValue("CommandLine", "");
  Load({});
  EXPECT_TRUE(trace().Contains("Raw Registry Key: CommandLine <empty>"));
}

TEST_F(ConfigLoad, HiveArgumentsTheLastOneWins) {
  SetValue("MessageTimeOut", "1111", HKEY_CURRENT_USER);
  SetValue("MessageTimeOut", "2222");
  // The arguments are taken in order. The first selects the current user's hive, and the second,
  // an unknown name, undoes that choice, so reading falls back to HKEY_LOCAL_MACHINE and finds
  // 2222 rather than 1111.
  Load({"HKEY_CURRENT_USER", "HKEY_XYZ"});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 2222u) << "HKEY_XYZ cleared the choice";
  char hive[32];
  as_GetRegistryHive(hive, sizeof hive, nullptr);
  EXPECT_STREQ(hive, "HKEY_LOCAL_MACHINE");

  // Both resets are needed: the first lets the registry items be read again, and the second
  // removes the 2222 left by the load above, so that 1111 can come from nowhere but the current
  // user's hive.
  as_ResetConfigurationLoad();
  as_ResetDefaultConfiguration();
  Load({"HKEY_CURRENT_USER"});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 1111u);
}

TEST_F(ConfigLoad, KeySwitchesComeFirstSoEveryReadUsesThem) {
  // Both values are stored under the other top-level key, so neither can be found unless that key
  // is selected before the items and the stored command line are read.
  SetValue("MessageTimeOut", "3333", HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Brantel 5000.1\\Communications\\");
  SetValue("CommandLine", "-w77", HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Brantel 5000.1\\Communications\\");
  // The key switch stands second in the list, yet it takes effect before the registry is read:
  // 3333 comes from an item and 77 from the stored command line, both under the key it names.
  Load({"-t5", "+kSOFTWARE\\Other"});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 3333u);
  EXPECT_EQ(as_GetWaitDelay(nullptr), 77u);
  char key[128];
  as_GetTopLevelKey(key, sizeof key);
  // The switch gave the key without a closing backslash, and one was added. Joined with the
  // unchanged second-level key, this yields exactly the path the values were stored under.
  EXPECT_STREQ(key, "SOFTWARE\\Other\\");
  as_GetSecondLevelKey(key, sizeof key);
  EXPECT_STREQ(key, "Brantel 5000.1\\Communications\\");
}

TEST_F(ConfigLoad, TheOldControlNetDriverIsReplacedOnTheFirstLoad) {
  Load({});
  char driver[16];
  as_GetCnetDriverName(nullptr, driver, sizeof driver);
  EXPECT_STREQ(driver, "ZT_PCIC-1");
  // Puts the other driver name back after the first load. The second load leaves it alone, so the
  // replacement does not undo a choice made later.
  as_SetCnetDriverName(nullptr, "ZT_KTC-1");
  Load({});
  as_GetCnetDriverName(nullptr, driver, sizeof driver);
  EXPECT_STREQ(driver, "ZT_KTC-1");
}

TEST_F(ConfigLoad, RegistryTextItems) {
  // An unknown name is not fatal: the setting ends at 0, which the dump tests show as DF1, and a
  // warning is traced.
  SetValue("CommType", "xyz");
  SetValue("Protocol", "PCCC");
  // Both folder items are stored without a closing backslash and read back with one, so that a
  // file name can be appended directly.
  SetValue("ADFTemplatePath", "C:\\adf");
  SetValue("LogFilePath 2.0", "C:\\logs");
  SetValue("DHPPath", "0201");
  Load({});
  EXPECT_EQ(as_GetCommType(nullptr), 0u);
  EXPECT_TRUE(trace().Contains("Warning: Bad CommType Value!"));
  EXPECT_EQ(as_GetProtocol(nullptr), 1u);
  char text[1024] = {};
  as_GetAdfTemplatePath(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "C:\\adf\\");
  as_GetLogFilePath(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "C:\\logs\\");
  // The stored text 0201 is refused as a path, so no bytes are counted and the trace carries the
  // message checked next.
  EXPECT_EQ(as_GetDhpPathBytes(nullptr, nullptr, 0), 0);
  EXPECT_TRUE(trace().Contains("Invalid Path String!"));
}

TEST_F(ConfigLoad, LogFolderItemKeepsNoLogFileAndMapsTheDefaultFolder) {
  struct Case {
    const char* stored;
    std::string expected;
  };
  char folder[1024] = {};
  // Fetched once before the table is built, because the expected text of the second case is this
  // folder.
  as_GetDefaultLogFolder(folder, sizeof folder);
  // The first marker stays as it is and gets no backslash, since it is not a folder. The second is
  // replaced by the default folder. The third already ends in a backslash and does not get
  // another.
  const Case cases[] = {{"NOLOGFILE", "NOLOGFILE"}, {"DEFAULTLOGFILE", folder}, {"D:\\x\\", "D:\\x\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Registry items are read on the first load alone, so without these resets the second and
    // third cases would still see the value of the first.
    as_ResetConfigurationLoad();
    as_ResetDefaultConfiguration();
    SetValue("LogFilePath 2.0", c.stored);
    Load({});
    char text[1024] = {};
    as_GetLogFilePath(nullptr, text, sizeof text);
    EXPECT_EQ(text, c.expected);
  }
  // Compares the default folder with a literal. The table checks it merely against the same
  // function's answer, which would not reveal a wrong folder.
  EXPECT_STREQ(folder, "C:\\Users\\Public\\Documents\\Corvane Zovuvorire\\Marrowgate\\Tessar Designer\\Logs\\");
}

TEST_F(ConfigLoad, AValueLongerThanItsItemIsWarnedAboutAndSkipped) {
  // The value has 15 characters, 16 with its terminator, and that already counts as too long for
  // the item's 16. It is not cut to fit: the setting keeps its default of 32000.
  SetValue("MessageTimeOut", "123456789012345");
  Load({});
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 32000u);
  EXPECT_TRUE(trace().Contains("WARNING: MessageTimeOut[16] buffer too small for string of 16 characters!"));
}

TEST_F(ConfigLoad, ClassRevisionOptionsFromTheRealCommandLine) {
  // The two revisions come from different sources in one load, 142 from its registry item and 106
  // from an option, and neither disturbs the other.
  SetValue("CIP142Revision", "14");
  Load({"#106_7"});
  EXPECT_EQ(as_GetClassRevision(106), 7);
  EXPECT_EQ(as_GetClassRevision(142), 14);
}

TEST_F(ConfigLoad, TheProcessCommandLineIsTheRealOne) {
  // The quotes keep the switch and its two words together as one argument, so the text read back
  // includes the blank. The leading program path is part of the process command line and must not
  // upset the switches after it.
  kpl::test::setCommandLine(u"C:\\Program\\host.exe -m6000 \"+cModule Name\" #142_15");
  as_LoadProcessConfiguration(nullptr);
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 6000u);
  EXPECT_EQ(as_GetClassRevision(142), 15);
  char text[32] = {};
  as_GetVolCommSetup(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "Module Name");
}

TEST_F(ConfigLoad, DebuggerOverrideStep) {
  // The expected numbers fall into two groups that the override treats separately: the packet
  // interval with its multiplier, and the four message time-outs.
  struct Case {
    const char* name;
    bool debugger;
    std::vector<std::string> arguments;
    DWORD interval, multiplier, timeOut, altTimeOut, clearMemory, transaction;
  };
  // Without a debugger the + debug values are ignored. Override 0 raises both groups to built-in
  // values, 1 takes the time-outs from +m, 2 takes interval and multiplier from +y and +x, and 3
  // does both. Time-outs are raised, not lowered: +m45000 lifts the transaction time-out from
  // 39000, while +m33000 leaves it. Likewise an interval of 200000000 is kept, being above
  // 150000000. Time-outs given by +v and +i stay at 100 and 200 although they are smaller.
  const Case cases[] = {
      {"no debugger", false, {"+d3", "+m45000", "+y99"}, 8000000, 0, 32000, 32000, 32000, 39000},
      {"override 0", true, {}, 150000000, 0, 600000, 600000, 600000, 600000},
      {"override 1", true, {"+d1", "+m45000"}, 8000000, 0, 45000, 45000, 45000, 45000},
      {"override 2", true, {"+d2", "+y1000", "+x3"}, 1000, 3, 32000, 32000, 32000, 39000},
      {"override 3", true, {"+d3", "+y1000", "+x3", "+m33000"}, 1000, 3, 33000, 33000, 33000, 39000},
      {"long interval", true, {"-x3", "-y200000000"}, 200000000, 3, 600000, 600000, 600000, 600000},
      {"switches kept", true, {"+v100", "+i200"}, 150000000, 0, 600000, 600000, 100, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    as_ResetConfigurationLoad();
    as_ResetDefaultConfiguration();
    // Must be set before Load, because the debugger step runs as part of it and picks the numbers.
    kpl::test::setDebuggerPresent(c.debugger);
    Load(c.arguments);
    EXPECT_EQ(as_GetRequestedPacketInterval(nullptr), c.interval);
    EXPECT_EQ(as_GetTimeOutMultiplier(nullptr), c.multiplier);
    EXPECT_EQ(as_GetMessageTimeOut(nullptr), c.timeOut);
    EXPECT_EQ(as_GetAltMessageTimeOut(nullptr), c.altTimeOut);
    EXPECT_EQ(as_GetClearMemoryMessageTimeOut(nullptr), c.clearMemory);
    EXPECT_EQ(as_GetTransactionMessageTimeOut(nullptr), c.transaction);
  }
}

TEST_F(ConfigLoad, SwitchesWithoutRowOrTooLongDoNothing) {
  // Taken beforehand because the check below is for a change in the count, not for a fixed number.
  const WORD errors = as_GetInternalErrorCount();
  // The long argument is 1026 characters, two for the switch and 1024 for its text. The -m7 placed
  // behind it shows that processing stops there, since the time-out stays at its default. The
  // unknown -J is not recorded as given either.
  Load({"-J C:\\x", "-Q", "#", "+", std::string(1024, 'w').insert(0, "-w"), "-m7"});
  EXPECT_EQ(as_GetWaitDelay(nullptr), 400u);
  EXPECT_EQ(as_GetMessageTimeOut(nullptr), 32000u) << "an over-long switch ends the switches";
  EXPECT_NE(as_GetInternalErrorCount(), errors);
  EXPECT_EQ(as_IsSwitchGiven('-', 'J'), 0);
}

TEST_F(ConfigLoad, SettingsDumpOfTheDefaults) {
  // These two items decide the optimization and watch dog lines near the end of the dump. The
  // stored -w400 equals the default wait delay, so it fills the Command Line row without changing
  // another one.
  SetValue("ThreadOptimization", "0");
  SetValue("ConnectionWatchDog", "1");
  SetValue("CommandLine", "-w400");
  Load({});
  // Load writes the dump itself; nothing in this test asks for one.
  EXPECT_TRUE(InOrder({"\r\nComm Type           = DF1",
                       "\r\nDriver Name         = ZT_DF1-1",
                       "\r\nStation             = 01",
                       "\r\nPushWheel           = 1",
                       "\r\nNetwork Protocol    = ASA",
                       "\r\nWait Delay          = 400",
                       "\r\nMessage Time Out    = 32000",
                       "\r\nTime Out Multiplier = 0",
                       "\r\nRPI                 = 8000000",
                       "\r\nConnection Size     = 500",
                       "\r\nClear Memory MTO    = 32000",
                       "\r\nTransaction MTO     = 39000",
                       "\r\nLog File Max Size   = 262144000",
                       "\r\nRegistry Key Hive   = HKEY_LOCAL_MACHINE",
                       "\r\nTop-Level Reg Key   = SOFTWARE\\Corvane Software\\",
                       "\r\nSecond-Level Key    = Brantel 5000.1\\Communications\\",
                       "\r\nVerbose             = 2000 - Sequential IOI",
                       "\r\nCommand Line        = -w400 ",
                       "\r\nNetwick DTL Diag     = 0  (Disabled)",
                       "\r\n\r\nTzOnline Thread Optimization DISABLED",
                       "\r\n\r\nASAPacketServer Connection Watch Dog ENABLED",
                       "\r\n\r\nDebugging Application NOT Present"}));
  // Neither line applies to the default set-up. The two dump tests that follow show a pipe machine
  // name for DHP and a starting record for a PCCC set-up with a file name.
  EXPECT_FALSE(trace().Contains("Pipe Machine Name"));
  EXPECT_FALSE(trace().Contains("Starting Record"));
}

TEST_F(ConfigLoad, SettingsDumpOfAControlNetPathUnderPccc) {
  // Set before Load, since it decides the closing line of the dump as well as the debugger step.
  kpl::test::setDebuggerPresent(true);
  // With +d3 both halves of the override apply, so the dump lists the time-out from +m along with
  // the multiplier from +x and the interval from +y. No switch names a driver; ZT_PCIC-1 is what
  // the load itself leaves.
  Load({"-dCNET", "+pPCCC", "-c3", "+d3", "+m9000", "+y2000", "+x1", "-ifile", "-a3"});
  EXPECT_TRUE(InOrder({"\r\nComm Type           = CNET",
                       "\r\nDriver Name         = ZT_PCIC-1",
                       "\r\n02 01 01 03  <- HEX Path 4 bytes",
                       "\r\n02 01 01 03  <- ASCII Path",
                       "\r\nVirtual Slot Number = 1",
                       "\r\nNetwork Protocol    = PCCC",
                       "\r\nFile Name           = file",
                       "\r\nDebug Override      = 3  (both)",
                       "\r\nDebug Msg Time Out  = 9000",
                       "\r\nDebug Time Out Mult = 1",
                       "\r\nDebug RPI           = 2000",
                       "\r\n\r\nStarting Record     = 0",
                       "\r\nNumber to Read      = 3",
                       "\r\nChange Log Size     = 1000",
                       "\r\nNetwick DTL Diag     = 3  (Log File and Diagnostics File)",
                       "\r\n\r\nDebugging Application IS Present"}));
}

TEST_F(ConfigLoad, SettingsDumpOfSerialAndBrowseTargets) {
  // The driver name row carries a star that refers to the note at the end of the dump, so the two
  // lines belong together.
  Load({"-dDHP", "+pPCCCNOFRAG", "-p9", "-h10"});
  EXPECT_TRUE(InOrder({"\r\nComm Type           = DHP", "\r\n*Driver Name        = ZT_KT-1",
                       "\r\nStation             = 10", "\r\nPushWheel           = 9",
                       "\r\nPipe Machine Name   = Local Machine", "\r\n00 00 01 03  <- HEX Path 4 bytes",
                       "\r\nNetwork Protocol    = PCCC - No Fragmentation",
                       "\r\n(*) See Port Mapping for Driver Name"}));
  // The load above already wrote a dump. Emptying the trace makes the next checks look at the new
  // one alone.
  trace().Clear();
  // A browse-target record: tag, size (record length - 4), and its path text at byte 238.
  std::vector<BYTE> record(250, 0);
  // The size is 250 - 4 = 246, which fits in the low byte; the byte after it stays 0 from the
  // vector's fill.
  record[2] = static_cast<BYTE>(record.size() - 4);
  const char path[] = "TCP-1\\1";
  // The terminator is left out of the copy. The seven characters fill bytes 238 to 244, and the
  // zeros that follow end the text.
  std::memcpy(&record[238], path, sizeof path - 1);
  as_SetScoutlistData(nullptr, record.data(), record.size());
  as_SetCommTypeScoutlist(nullptr);
  // Undoes the PCCCNOFRAG protocol of the load above. These settings are changed directly, so the
  // dump has to be requested by hand.
  as_SetProtocol(nullptr, "ASA");
  as_DumpConfiguration(nullptr);
  EXPECT_TRUE(InOrder({"\r\nComm Type           = SCOUTLIST", "\r\nScoutlist Sollenth Path  = TCP-1\\1"}));
  trace().Clear();
  // Five bytes are too few to be a record with a path, so the dump shows their count and the raw
  // bytes instead.
  const BYTE bytes[] = {1, 2, 3, 4, 5};
  as_SetScoutlistData(nullptr, bytes, sizeof bytes);
  as_DumpConfiguration(nullptr);
  EXPECT_TRUE(trace().Contains("\r\nScoutlist Data          = [5] - 01 02 03 04 05"));
}

// The settings dump reads registry values for some of its lines: where no line would be kept or shown (no
// sink; the packet log's writer with neither a log file nor the console echo) it reads none (a failure planted
// in the registry's key opening stays pending); where one is, it reads them and writes its lines.
TEST_F(ConfigLoad, ASettingsDumpNoOneCanSeeReadsNothing) {
  SetValue("ThreadOptimization", "0");
  Load({});
  // Static, so that the lambda writing to it needs no capture and can convert to the plain
  // function pointer a sink takes.
  static std::string collected;
  struct Case {
    const char* name;
    void (*output)();
    bool read;
  };
  // The third case expects console output after the second has disabled the echo, yet sets nothing
  // but the packet log sink. The echo is therefore back on by then, through the clearing of the
  // sinks or the setting of the new one.
  const Case cases[] = {
      {"no sink", [] { as_SetOutputSink(0, nullptr); }, false},
      {"the packet log without file or echo",
       [] {
         as_SetPacketLogSink(0);
         as_DisableConsoleEcho();
       },
       false},
      {"the packet log echoing to the console", [] { as_SetPacketLogSink(0); }, true},
      {"a sink of the caller's", [] { as_SetOutputSink(0, [](const char* text) { collected += text; }); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    as_ClearOutputSinks();
    collected.clear();
    c.output();
    kpl::test::faults().clear();
    // Serves as a probe: the first key opened uses the failure up. One still pending after the
    // dump therefore means that no key was opened, and the dump has to write its lines even when
    // that opening fails.
    kpl::test::faults().failNext("RegOpenKeyExA", 1, E_FAIL, ERROR_ACCESS_DENIED);
    testing::internal::CaptureStdout();
    as_DumpConfiguration(nullptr);
    // Joins both places the text can go, so that one check serves the console cases and the
    // caller's sink alike.
    const std::string shown = testing::internal::GetCapturedStdout() + collected;
    EXPECT_EQ(kpl::test::faults().pending("RegOpenKeyExA"), c.read ? 0 : 1);
    EXPECT_EQ(shown.find("Comm Type           = DF1") != std::string::npos, c.read) << shown;
  }
  // Clears a failure that a case may have left pending, and the sinks and echo with it, so that
  // later tests do not inherit them.
  kpl::test::faults().clear();
  as_ClearOutputSinks();
  as_DisableConsoleEcho();
}

TEST_F(ConfigLoad, SplittingACommandLine) {
  struct Case {
    const char* text;
    std::vector<std::string> arguments;
  };
  // An opening quote inside a word continues that word, while a closing quote ends the argument:
  // ab"c d"e gives "abc d" and then "e". A quote left open runs to the end of the text. Tabs
  // separate like blanks, and runs of either yield no empty arguments.
  const Case cases[] = {
      {"a  b", {"a", "b"}},
      {" \t ", {}},
      {"x", {}},
      {"\"a b\" c", {"a b", "c"}},
      {"ab\"c d\"e", {"abc d", "e"}},
      {"\"open", {"open"}},
      {"-m1\t+k\"SOFTWARE\\My Key\"", {"-m1", "+kSOFTWARE\\My Key"}},
  };
  for (const Case& c : cases) EXPECT_EQ(as_SplitCommandLine(c.text, 128), c.arguments) << c.text;
  // The second parameter caps the number of arguments, so four words give three.
  EXPECT_EQ(as_SplitCommandLine("a b c d", 3).size(), 3u);
}

using ConfigRegistry = ConfigFixture;

TEST_F(ConfigRegistry, HiveAndKeySelection) {
  char text[160];
  // On 64-bit Windows the predefined roots are sign-extended, so this value differs from
  // HKEY_CURRENT_USER as a pointer though its low 32 bits agree.
  as_GetHiveName(text, sizeof text, reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)));
  EXPECT_STREQ(text, "HKEY_CURRENT_USER") << "a root widened without sign extension is the same root";
  as_GetHiveName(text, sizeof text, reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234)));
  EXPECT_STREQ(text, "Un-Supported Hive Value");
  as_SetRegistryHiveHandle(HKEY_USERS);
  as_SetRegistryHiveHandle(HKEY_CURRENT_USER);
  HKEY hive = nullptr;
  as_GetRegistryHive(text, sizeof text, &hive);
  EXPECT_STREQ(text, "HKEY_USERS") << "a handle selects only when no hive is selected yet";
  EXPECT_EQ(hive, HKEY_USERS);
  // A handle that is no known root clears the selection instead of being ignored, and reading
  // returns to the default hive, just as an unknown hive name does.
  as_SetRegistryHiveHandle(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234)));
  as_GetRegistryHive(text, sizeof text, &hive);
  EXPECT_STREQ(text, "HKEY_LOCAL_MACHINE");

  // A key of 128 characters is refused and the former one stays in force: the value stored below
  // under the default top-level key is found.
  EXPECT_EQ(as_SetTopLevelKey(std::string(128, 'k').c_str()), 0xFFFF);
  EXPECT_EQ(as_SetSecondLevelKey("Mine"), 0);
  as_GetSecondLevelKey(text, sizeof text);
  EXPECT_STREQ(text, "Mine\\");
  // Asks whether the key exists in the registry, not whether one is selected. It turns to 1 once
  // SetValue has created the path.
  EXPECT_EQ(as_HasTopLevelKey(), 0);
  SetValue("Anything", "1", HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Software\\Mine\\");
  EXPECT_EQ(as_HasTopLevelKey(), 1);
  EXPECT_EQ(as_HasConfigurationKey(), 1);
  // Null restores the default second-level key.
  as_SetSecondLevelKey(nullptr);
  as_GetSecondLevelKey(text, sizeof text);
  EXPECT_STREQ(text, "Brantel 5000.1\\Communications\\");
}

TEST_F(ConfigRegistry, KeyNames) {
  char text[160];
  // Item 14 is the message time-out. A number without an item, such as 1 below, still yields a
  // full path, with a placeholder as its last part.
  as_GetItemKeyName(14, text, sizeof text);
  EXPECT_STREQ(text, "SOFTWARE\\Corvane Software\\Brantel 5000.1\\Communications\\MessageTimeOut\\");
  as_GetItemKeyName(1, text, sizeof text);
  EXPECT_STREQ(text, "SOFTWARE\\Corvane Software\\Brantel 5000.1\\Communications\\<UnknownItem>\\");
  // The size goes in as the buffer's capacity and can come back changed, so it is set again before
  // each call. The last argument chooses between the bare value name and the full path.
  DWORD size = sizeof text;
  EXPECT_EQ(as_GetThreadOptimizationKeyName(text, &size, FALSE), 0);
  EXPECT_STREQ(text, "ThreadOptimization");
  size = 10;
  EXPECT_EQ(as_GetWatchDogKeyName(text, &size, TRUE), 0xFFFF);
  // When the buffer is too small, the size returned is what the full path needs, terminator
  // included, so a caller can retry with it.
  EXPECT_EQ(size, std::strlen("SOFTWARE\\Corvane Software\\Brantel 5000.1\\Communications\\ConnectionWatchDog") + 1);
  size = sizeof text;
  EXPECT_EQ(as_GetLockTraceKeyName(text, &size, TRUE), 0);
  EXPECT_STREQ(text, "SOFTWARE\\Corvane Software\\Brantel 5000.1\\Communications\\Txq00028596Verbose");
}

TEST_F(ConfigRegistry, ReadingKeepsTheTerminatorInsideTheBuffer) {
  // 1023 characters and a terminator fill the 1024 bytes exactly, the longest text that fits. The
  // size reported counts the terminator.
  SetValue("CommandLine", std::string(1023, 'c'));
  char text[1024];
  DWORD size = sizeof text;
  EXPECT_EQ(as_ReadRegistryValue("CommandLine", text, &size), 0);
  EXPECT_EQ(size, 1024u);
  EXPECT_EQ(std::strlen(text), 1023u);
  SetValue("CommandLine", std::string(1024, 'c'));
  size = sizeof text;
  // One character more needs 1025 bytes. That size is reported and the buffer is left as an empty
  // text, not a cut one. A missing value returns -1, so the two failures can be told apart.
  EXPECT_EQ(as_ReadRegistryValue("CommandLine", text, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 1025u);
  EXPECT_STREQ(text, "");
  size = sizeof text;
  EXPECT_EQ(as_ReadRegistryValue("Missing", text, &size), -1);
}

TEST_F(ConfigRegistry, WritingItemsAndBrowseTargetData) {
  BOOL written = FALSE;
  EXPECT_EQ(as_WriteRegistryItem(14, "4500", &written), 0);
  EXPECT_TRUE(written);
  EXPECT_TRUE(trace().Contains("\r\nSuccessful"));
  // as_ReadRegistryItem is given no buffer size, so the caller must provide room for the longest
  // item.
  char text[1100];
  BOOL tooSmall = FALSE;
  EXPECT_EQ(as_ReadRegistryItem(14, text, &tooSmall), 0);
  EXPECT_STREQ(text, "4500");
  // 16 characters leave no room for a terminator in the item's 16 bytes. The flag must drop back
  // to false, as it is still true from the successful write.
  EXPECT_EQ(as_WriteRegistryItem(14, "1234567890123456", &written), 0xFFFF);
  EXPECT_FALSE(written);
  EXPECT_TRUE(trace().Contains("FAILURE - Set String Length Too Long!"));
  EXPECT_EQ(as_WriteRegistryItem(99, "1", &written), 0xFFFF);

  const BYTE bytes[] = {0xBA, 0xD0, 0x01};
  // Bytes are stored as text, two capital hexadecimal digits each without separators: BA, D0, 01
  // becomes BAD001, which item 30 then returns.
  EXPECT_EQ(as_StoreScoutlistBytes(bytes, sizeof bytes), 0);
  EXPECT_TRUE(InOrder({"Setting Registry Key ScoutlistData", "\r\nBAD001", "\r\nSuccessful"}));
  EXPECT_EQ(as_ReadRegistryItem(30, text, &tooSmall), 0);
  EXPECT_STREQ(text, "BAD001");
  EXPECT_EQ(as_StoreScoutlistData(std::string(1024, 'a').c_str()), 0xFFFF);
  EXPECT_TRUE(trace().Contains("Can't Set Registry key! String Too Long!"));
  // An empty text is a valid value and is stored; the trace shows a marker for it.
  EXPECT_EQ(as_StoreScoutlistData(""), 0);
  EXPECT_TRUE(trace().Contains("\r\n<null>"));
}

TEST_F(ConfigRegistry, FailedKeyClosesAreCounted) {
  SetValue("MessageTimeOut", "1");
  // The counter runs on across tests, so the check is for an increase of one.
  const DWORD before = as_GetMemoryCounters().regCloseErrors;
  // The failure hits the close, after the value has been read. The read must still report success,
  // with the counter as the sign that something went wrong.
  kpl::test::faults().failNext("RegCloseKey", 1, E_FAIL, ERROR_INVALID_HANDLE);
  char text[16];
  DWORD size = sizeof text;
  EXPECT_EQ(as_ReadRegistryValue("MessageTimeOut", text, &size), 0);
  EXPECT_EQ(as_GetMemoryCounters().regCloseErrors, before + 1);
}

}  // namespace
