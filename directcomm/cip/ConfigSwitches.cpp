// The two switch tables (- and +) and the switch-given flags.
#include <atomic>
#include <cstring>

#include "cip/ConfigLoad.h"
#include "cip/ConfigRegistry.h"

namespace {

// A null setter marks a letter that is accepted without effect: as_ApplySwitch still records it
// and answers true. Letters must stay within 'a' to 'z', as they index g_given.
constexpr AsSwitchEntry kMinusSwitches[] = {
    {'a', as_SetDtlDiagnostics},      {'b', nullptr},
    {'c', as_SetChangeLogReadCount},  {'d', as_SetCommTypeSwitch},
    {'e', as_SetEnetPath},            {'f', as_SetDf1Path},
    {'g', as_SetDhpPath},             {'h', as_SetDtlStation},
    {'i', as_SetClaFileName},         {'j', as_SetAdfTemplatePath},
    {'k', nullptr},                   {'l', as_SetChangeLogAllocation},
    {'m', as_SetMessageTimeOut},      {'n', as_SetCnetPath},
    {'o', as_SetOnetPath},            {'p', as_SetDf1CommNumber},
    {'q', nullptr},                   {'r', as_SetRevisionWarningCount},
    {'s', as_SetChangeLogStartRecord}, {'t', as_SetAltMessageTimeOut},
    {'u', nullptr},                   {'v', as_SetVerbose},
    {'w', as_SetWaitDelay},           {'x', as_SetTimeOutMultiplier},
    {'y', as_SetRequestedPacketInterval}, {'z', as_SetConnectionSize},
};

// The same letter means something else under this sign: -e sets the ENET path, +e the ENET driver
// name. The order of entries does not matter, because the lookup compares letters.
constexpr AsSwitchEntry kPlusSwitches[] = {
    {'a', as_SetUsePing},                   {'b', nullptr},
    {'c', as_SetVolCommSetup},              {'d', as_SetDebugOverride},
    {'e', as_SetEnetDriverName},            {'f', as_SetDf1DriverName},
    {'g', as_SetDhpDriverName},             {'h', as_SetScoutlistDataText},
    {'i', as_SetTransactionMessageTimeOut}, {'j', nullptr},
    {'k', as_SetTopLevelKeySwitch},         {'l', as_SetLogFilePath},
    {'m', as_SetDebugMessageTimeOut},       {'n', as_SetCnetDriverName},
    {'o', as_SetOnetDriverName},            {'p', as_SetProtocol},
    {'q', nullptr},                         {'s', as_SetSecondLevelKeySwitch},
    {'r', as_SetReadExecRungThreshold},     {'t', as_SetForwardOpenTimeOut},
    {'u', nullptr},                         {'v', as_SetClearMemoryMessageTimeOut},
    {'w', as_SetLogFileMaximumSize},        {'x', as_SetDebugTimeOutMultiplier},
    {'y', as_SetDebugRequestedPacketInterval}, {'z', as_SetPipeMachineName},
};

// One flag per sign and letter: a switch once applied keeps the registry item from overriding it.
std::atomic<bool> g_given[2][26];

// The answer is also the first index into g_given, so -1 must be caught before it is used there.
int SignIndex(char sign) { return sign == '-' ? 0 : sign == '+' ? 1 : -1; }

}  // namespace

// Letters are compared as given, so "-E" finds nothing.
const AsSwitchEntry* as_FindSwitch(char sign, char letter) {
  const int index = SignIndex(sign);
  if (index < 0) return nullptr;
  for (const AsSwitchEntry& entry : index == 0 ? kMinusSwitches : kPlusSwitches)
    if (entry.letter == letter) return &entry;
  return nullptr;
}

bool as_ApplySwitch(AsConfigBlock* block, const char* argument) {
  if (argument == nullptr || argument[0] == '\0') return false;
  // A lone "-" is harmless to read: its second character is the terminator, which matches no
  // entry.
  const AsSwitchEntry* entry = as_FindSwitch(argument[0], argument[1]);
  if (entry == nullptr) return false;
  // The value follows the letter directly: "-z500" passes "500", and "-z" passes an empty text.
  if (entry->setter != nullptr) entry->setter(block, argument + 2);
  // Set even when the setter refused the value. The sign index is valid here, since an entry was
  // found.
  g_given[SignIndex(argument[0])][entry->letter - 'a'] = true;
  return true;
}

WORD as_IsSwitchGiven(char sign, char letter) {
  const int index = SignIndex(sign);
  // Keeps both indexes inside the array; anything else counts as not given.
  if (index < 0 || letter < 'a' || letter > 'z') return 0;
  return g_given[index][letter - 'a'] ? 1 : 0;
}

// Clears only the flags; values already stored by switches stay in the block.
void as_ClearSwitchesGiven() {
  for (auto& sign : g_given)
    for (auto& flag : sign) flag = false;
}
