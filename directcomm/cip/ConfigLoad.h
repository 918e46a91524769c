// Loading the configuration: hive and key arguments, the stored command line (the registry value
// "CommandLine", applied once per process), the '#' class revision options, the registry items (first load
// only), the switches (which win over the registry on every load), and under a debugger the debug time-out
// overrides; then the settings dump.
#pragma once
#include <string>
#include <vector>

#include "cip/ConfigBlock.h"

// A switch: sign ('-' or '+') and lower-case letter, applied by the setter of its row.
using AsSwitchSetter = void (*)(AsConfigBlock* block, const char* text);
struct AsSwitchEntry {
  char letter;
  AsSwitchSetter setter;  // null: the letter is accepted and does nothing
};
// The row of a sign and letter, or null.
const AsSwitchEntry* as_FindSwitch(char sign, char letter);
// Applies one switch argument ("-m5000"): the setter gets the text after the letter and the switch is noted
// as given. False for an argument that is no switch or names no row.
bool as_ApplySwitch(AsConfigBlock* block, const char* argument);
// 1 once the switch was applied in this process.
WORD as_IsSwitchGiven(char sign, char letter);
void as_ClearSwitchesGiven();

// Splits a command line: blanks and tabs separate arguments; a double quote starts a quoted stretch that runs
// to the next double quote (both dropped, the closing one ends the argument). At most `maxArguments`.
std::vector<std::string> as_SplitCommandLine(const char* text, size_t maxArguments);

// Loads into the block (null: the default block). Argument 0 is never read. Answers 0.
int as_LoadConfiguration(AsConfigBlock* block, int argc, const char* const* argv);
// as_LoadConfiguration with the arguments of the process's command line.
int as_LoadProcessConfiguration(AsConfigBlock* block);
// 1 once the registry items have been read.
WORD as_IsConfigurationLoaded();
// The settings dump (null: the default block), under the log file lock.
void as_DumpConfiguration(AsConfigBlock* block);
// The stored command line's arguments after its entry 0, and whether a stored vector exists.
bool as_GetStoredCommandLine(std::vector<std::string>* arguments);
// Back to a freshly loaded library: first load pending, no stored command line, no switch given, the default
// registry hive and keys.
void as_ResetConfigurationLoad();
