// Loading the configuration from the hive and key arguments, the stored command line, the registry items,
// the switches and the debug overrides.
#include "cip/ConfigLoad.h"

#include <cstring>
#include <string>
#include <vector>

#include "cip/ClassRevisions.h"
#include "cip/ConfigAccess.h"
#include "cip/ConfigRegistry.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/PacketLog.h"
#include "cip/TextFormat.h"
#include "kpl/base/errors.h"
#include "kpl/sys/process.h"

namespace {

// Fills a configuration block from several sources, the weaker ones first, so that a later setter
// call overrides an earlier one. The hive and key arguments lead because the registry reads after
// them build their paths from that selection; then come the registry items, the stored switches,
// the caller's switches and the raises for a debugger. Process-wide variables remember which
// one-time steps are done, so a later load mainly applies the caller's switches. Items and
// switches both reach the block through setters that take a text.
constexpr size_t kStoredCommandLineSize = 1024;
constexpr size_t kMaxStoredArguments = 128;  // entry 0 included
constexpr size_t kMaxSwitchChars = 1023;
constexpr DWORD kDebugConnectionTimeOut = 600000000;        // microseconds (10 minutes)
constexpr const char* kDebugMessageTimeOutText = "600000";  // milliseconds (10 minutes)

bool g_firstLoad = true;
// Set at the end of the load that read the stored command line; until then each load tries to read
// it again.
bool g_storedConsumed = false;
bool g_storedExists = false;
std::vector<std::string> g_stored;  // entry 0 is "CommandLine"

// A text loader row and its item.
struct ItemLoader {
  char sign;
  // Sign and letter must match the switch that sets the same item, because as_IsSwitchGiven is
  // asked with them.
  char letter;
  WORD item;
  void (*apply)(AsConfigBlock* block, const char* text);
};

// A directory item: a trailing backslash is added when missing.
std::string WithBackslash(const char* text) {
  std::string directory(text);
  // "C:\logs" becomes "C:\logs\"; an empty text stays empty, since a lone backslash would name the
  // root folder.
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return directory;
}

void ApplyAdfTemplatePath(AsConfigBlock* block, const char* text) {
  as_SetAdfTemplatePath(block, WithBackslash(text).c_str());
}

// "NOLOGFILE" stays as it is; "DEFAULTLOGFILE" becomes the default log folder (empty when it cannot be found).
void ApplyLogFilePath(AsConfigBlock* block, const char* text) {
  // Both words are matched exactly, case included; "nologfile" would be taken as a directory and
  // get a backslash.
  if (std::strcmp(text, "NOLOGFILE") == 0) {
    as_SetLogFilePath(block, text);
  } else if (std::strcmp(text, "DEFAULTLOGFILE") == 0) {
    char folder[kConfigDirectorySize] = {};
    as_GetDefaultLogFolder(folder, sizeof folder);
    as_SetLogFilePath(block, folder);
  } else {
    as_SetLogFilePath(block, WithBackslash(text).c_str());
  }
}

// Item numbers 2 to 33 appear once each, and the rows are applied in this order, not by item
// number.
constexpr ItemLoader kItemLoaders[] = {
    // Numbers.
    {'-', 'a', 33, as_SetDtlDiagnostics},
    {'+', 'd', 19, as_SetDebugOverride},
    {'-', 'h', 23, as_SetDtlStation},
    {'+', 'h', 30, as_SetScoutlistDataText},
    {'+', 'i', 32, as_SetTransactionMessageTimeOut},
    {'-', 'm', 14, as_SetMessageTimeOut},
    {'+', 'm', 20, as_SetDebugMessageTimeOut},
    {'-', 'p', 2, as_SetDf1Comm},
    {'+', 'r', 26, as_SetReadExecRungThreshold},
    {'-', 'v', 24, as_SetVerbose},
    {'+', 'v', 31, as_SetClearMemoryMessageTimeOut},
    {'+', 'w', 27, as_SetLogFileMaximumSize},
    {'-', 'x', 17, as_SetTimeOutMultiplier},
    {'+', 'x', 22, as_SetDebugTimeOutMultiplier},
    {'-', 'y', 16, as_SetRequestedPacketInterval},
    {'+', 'y', 21, as_SetDebugRequestedPacketInterval},
    {'-', 'z', 15, as_SetConnectionSize},
    {'+', 'z', 25, as_SetPipeMachineName},
    // Texts.
    {'-', 'd', 3, as_SetCommType},
    {'-', 'e', 7, as_SetEnetPath},
    {'+', 'e', 12, as_SetEnetDriverName},
    {'-', 'f', 5, as_SetDf1Path},
    {'+', 'f', 10, as_SetDf1DriverName},
    {'-', 'g', 6, as_SetDhpPath},
    {'+', 'g', 11, as_SetDhpDriverName},
    {'-', 'n', 4, as_SetCnetPath},
    {'+', 'n', 9, as_SetCnetDriverName},
    {'-', 'o', 28, as_SetOnetPath},
    {'+', 'o', 29, as_SetOnetDriverName},
    {'-', 'j', 18, ApplyAdfTemplatePath},
    {'+', 'l', 13, ApplyLogFilePath},
    {'+', 'p', 8, as_CheckProtocolText},
};

// The registry items whose switch was not given; a value that cannot be read (or does not fit) is skipped.
void LoadRegistryItems(AsConfigBlock* block) {
  as_LoadClassRevisionsFromRegistry();
  // One buffer serves all rows, so it must hold the longest room that as_ReadRegistryItem takes
  // from an item's maximum length.
  std::vector<char> text(kConfigPathTextSize);
  for (const ItemLoader& loader : kItemLoaders) {
    // Switches of the running load are applied after this loop and win by order; this test
    // protects those noted as given before the first load.
    if (as_IsSwitchGiven(loader.sign, loader.letter)) continue;
    BOOL tooSmall = FALSE;
    // A value that exists but is empty counts as read, so its setter is called with an empty text.
    if (as_ReadRegistryItem(loader.item, text.data(), &tooSmall) == ERROR_SUCCESS) loader.apply(block, text.data());
  }
}

// The arguments from position 1 that begin with the prefix.
template <class Visit>
void ForEachArgument(int argc, const char* const* argv, Visit&& visit) {
  // Position 0 is skipped because it holds the program name or, in the stored vector, the value
  // name.
  for (int i = 1; argv != nullptr && i < argc; ++i)
    if (argv[i] != nullptr) visit(argv[i]);
}

void ApplySwitches(AsConfigBlock* block, int argc, const char* const* argv) {
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    const char* argument = argv[i];
    // Hive names and other arguments without a sign are passed over here; they belong to the other
    // passes of the load.
    if (argument == nullptr || (argument[0] != '-' && argument[0] != '+')) continue;
    // A switch of 1023 characters still passes. One of 1024 or more ends the pass, so the
    // arguments behind it are not applied either.
    if (strnlen(argument, kMaxSwitchChars + 1) > kMaxSwitchChars) {
      as_DebugStop(kStepShowCalls);
      return;
    }
    as_ApplySwitch(block, argument);
  }
}

// The argument vector of a list of texts (entry 0 included).
std::vector<const char*> Vector(const std::vector<std::string>& arguments) {
  // The pointers borrow from the given strings, so the list must outlive the vector and stay
  // unchanged. No null entry closes it; the count has to travel along.
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return argv;
}

// Reads and splits the stored command line; true when it was read in this call.
bool ReadStoredCommandLine() {
  char text[kStoredCommandLineSize];
  DWORD size = sizeof text;
  const LONG result = as_ReadRegistryValue(kCommandLineValue, text, &size);
  // The stop also covers a text that just fits: 1023 characters and the terminator give a size of
  // 1024.
  if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && size >= sizeof text)) as_DebugStop(kStepShowCalls);
  // A failed read leaves g_stored as it was, and the caller does not mark the line as consumed.
  if (result != ERROR_SUCCESS) return false;
  as_OutputLineF("Raw Registry Key: %s %s", kCommandLineValue, text[0] != '\0' ? text : "<empty>");
  // At most 127 arguments are split off, which makes 128 with the entry inserted next.
  g_stored = as_SplitCommandLine(text, kMaxStoredArguments - 1);
  // The passes over an argument vector start at position 1, so without this entry the first stored
  // argument would be lost.
  g_stored.insert(g_stored.begin(), kCommandLineValue);
  g_storedExists = true;
  return true;
}

void SetNumber(AsConfigBlock* block, void (*setter)(AsConfigBlock*, const char*), DWORD value) {
  // The setters take text, as they do for switches, so a number is written out in decimal first.
  setter(block, FormatText("%u", static_cast<unsigned>(value)).c_str());
}

// Under a debugger the connection and message time-outs are raised to at least 10 minutes (or to the debug
// values the override bits select).
void ApplyDebuggerOverride(AsConfigBlock* block) {
  if (!IsDebuggerPresent()) return;
  const DWORD override = as_GetDebugOverride(block);
  const DWORD interval = as_GetRequestedPacketInterval(block);
  const DWORD multiplier = as_GetTimeOutMultiplier(block);
  // A multiplier out of range would make the shift below meaningless; the message time-outs are
  // then left alone too.
  if (multiplier > kMaxTimeOutMultiplier) {
    as_OutputLine("Warning: Bad Time Out Multiplier Value!");
    return;
  }
  // The connection time-out is the interval times 4 times 2 to the power of the multiplier, hence
  // the 2 added to the shift.
  const int shift = static_cast<int>(multiplier) + 2;
  ULONGLONG connectionTimeOut = static_cast<ULONGLONG>(interval) << shift;
  if (connectionTimeOut < kDebugConnectionTimeOut) connectionTimeOut = kDebugConnectionTimeOut;
  // Turns the time-out back into an interval: with multiplier 3 the shift is 5, and 600000000
  // becomes 18750000. The 64-bit type keeps the shifted value from overflowing.
  DWORD newInterval = static_cast<DWORD>(connectionTimeOut >> shift);
  if ((override & 0x2) != 0) {
    newInterval = as_GetDebugRequestedPacketInterval(block);
    SetNumber(block, as_SetTimeOutMultiplier, as_GetDebugTimeOutMultiplier(block));
  }
  // An override of 1 changes the message time-outs alone, 2 the connection values alone, 3 takes
  // both from the debug values, and 0 uses the computed interval and the 10 minute text.
  if (override != 1) SetNumber(block, as_SetRequestedPacketInterval, newInterval);
  const std::string timeOut = (override & 0x1) != 0
                                  ? FormatText("%u", static_cast<unsigned>(as_GetDebugMessageTimeOut(block)))
                                  : std::string(kDebugMessageTimeOutText);
  if (override == 2) return;
  as_SetMessageTimeOut(block, timeOut.c_str());
  as_SetAltMessageTimeOut(block, timeOut.c_str());
  const DWORD messageTimeOut = as_GetMessageTimeOut(block);
  // These two time-outs are only raised to the message time-out, and one set by its own switch is
  // kept.
  if (!as_IsSwitchGiven('+', 'v') && as_GetClearMemoryMessageTimeOut(block) < messageTimeOut)
    as_SetClearMemoryMessageTimeOut(block, timeOut.c_str());
  if (!as_IsSwitchGiven('+', 'i') && as_GetTransactionMessageTimeOut(block) < messageTimeOut)
    as_SetTransactionMessageTimeOut(block, timeOut.c_str());
}

}  // namespace

std::vector<std::string> as_SplitCommandLine(const char* text, size_t maxArguments) {
  std::vector<std::string> arguments;
  // A null text or one of fewer than two characters gives no arguments.
  if (text == nullptr || strnlen(text, 2) < 2) return arguments;
  const char* p = text;
  while (arguments.size() < maxArguments) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    std::string argument;
    while (*p != '\0' && *p != ' ' && *p != '\t') {
      // A quote may open in the middle of an argument: -d"a b"c gives "-da b" and then "c".
      // Without a closing quote the argument runs to the end of the text, and "" gives an empty
      // argument.
      if (*p == '"') {
        const char* close = std::strchr(p + 1, '"');
        const char* end = close != nullptr ? close : p + std::strlen(p);
        argument.append(p + 1, end);
        p = close != nullptr ? close + 1 : end;
        break;  // the closing quote ends the argument
      }
      argument += *p++;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

int as_LoadConfiguration(AsConfigBlock* block, int argc, const char* const* argv) {
  // On the first load the ControlNet driver of the old card becomes that of its successor.
  if (g_firstLoad) {
    // Done before the other sources are read, so it concerns the name already in the block; a
    // registry item or switch with the old name still reaches the setter as written.
    char driver[kConfigDriverNameSize] = {};
    as_GetCnetDriverName(block, driver, sizeof driver);
    if (std::strcmp(driver, "ZT_KTC-1") == 0) as_SetCnetDriverName(block, "ZT_PCIC-1");
  }
  ForEachArgument(argc, argv, [](const char* argument) {
    // The last hive argument decides. An unknown name after a known one clears the selection,
    // which brings back the default hive.
    if (std::strncmp(argument, "HKEY_", 5) == 0) as_SetRegistryHiveName(argument);
  });
  // The keys first, so that every later read uses the final keys.
  ForEachArgument(argc, argv, [block](const char* argument) {
    if (std::strncmp(argument, "+k", 2) == 0) as_ApplySwitch(block, argument);
  });
  // A +k given while the second-level key is unset fills that key with its default; +s then
  // replaces it.
  ForEachArgument(argc, argv, [block](const char* argument) {
    if (std::strncmp(argument, "+s", 2) == 0) as_ApplySwitch(block, argument);
  });
  bool storedReadNow = false;
  std::vector<const char*> stored;
  if (!g_storedConsumed) {
    storedReadNow = ReadStoredCommandLine();
    // Empty when the stored line could not be read, so the passes over it do nothing.
    stored = Vector(g_stored);
    as_ApplyClassRevisionOptions(static_cast<int>(stored.size()), stored.data());
  }
  as_ApplyClassRevisionOptions(argc, argv);
  if (g_firstLoad) {
    // Must come before the switches: the registry values would otherwise overwrite what this
    // load's switches set.
    LoadRegistryItems(block);
    g_firstLoad = false;
  }
  // The stored switches go first, so the caller's switch with the same letter has the last word.
  if (!g_storedConsumed) ApplySwitches(block, static_cast<int>(stored.size()), stored.data());
  ApplySwitches(block, argc, argv);
  // Set only now because the test before the stored switches uses the same flag; setting it right
  // after the read would skip them.
  if (storedReadNow) g_storedConsumed = true;
  // Needs the final interval, multiplier and override, so it follows the last switch.
  ApplyDebuggerOverride(block);
  if (argc >= 1) as_DumpConfiguration(block);
  return 0;
}

int as_LoadProcessConfiguration(AsConfigBlock* block) {
  // The list is a local that lives until the load returns, which the borrowed pointers in argv
  // rely on.
  const std::vector<std::string> arguments = as_SplitCommandLine(GetCommandLineA(), SIZE_MAX);
  std::vector<const char*> argv = Vector(arguments);
  return as_LoadConfiguration(block, static_cast<int>(argv.size()), argv.data());
}

WORD as_IsConfigurationLoaded() { return g_firstLoad ? 0 : 1; }

bool as_GetStoredCommandLine(std::vector<std::string>* arguments) {
  if (arguments != nullptr) {
    arguments->clear();
    // Entry 0 is left out. A stored value that is empty gives an empty list while the answer is
    // still true.
    if (g_stored.size() > 1) arguments->assign(g_stored.begin() + 1, g_stored.end());
  }
  return g_storedExists;
}

void as_ResetConfigurationLoad() {
  // These variables belong together: with g_firstLoad alone set back, the registry items would be
  // read again without the stored switches being applied over them.
  g_firstLoad = true;
  g_storedConsumed = false;
  g_storedExists = false;
  g_stored.clear();
  as_ClearSwitchesGiven();
  as_ResetRegistrySelection();
}
