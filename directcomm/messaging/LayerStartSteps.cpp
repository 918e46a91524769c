/*
 * Applies settings while the layer starts and writes trace lines about the registry key and
 * switches it finds. Values from the initialization record go through the setters one field at a
 * time, and a field that is absent leaves the setting as it was. The registry switches are read by
 * value name, and each reader picks its own result for a missing value. The functions share no
 * state here: they work on the caller's record and the configuration calls.
 */
#include "messaging/LayerStartSteps.h"

#include <cstring>
#include <string>

#include "attributes/ObjectRegistration.h"
#include "attributes/TemplateStore.h"
#include "cip/ConfigBlock.h"
#include "cip/ConfigRegistry.h"
#include "cip/Output.h"
#include "kpl/sys/process.h"
#include "transport/DisplayOptions.h"

namespace {

constexpr size_t kLayerStartStepsTextRoom = 2048;
// Room for a switch's value name: "ThreadOptimization" and "ConnectionWatchDog" need 19 bytes, so a
// 16-byte name buffer would never read either switch.
constexpr DWORD kSwitchNameRoom = 64;

using OptionSetter = void (*)(AsConfigBlock*, const char*);

// The option record's setters by position; position 22 (thread optimization) is the layer's own.
const OptionSetter kOptionSetters[] = {
    as_SetAdfTemplatePath,  as_SetLogFileMaximumSize,       as_SetLogFilePath,         as_SetDf1CommNumber,
    as_SetCommType,         as_SetProtocol,                 as_SetConnectionSize,      as_SetCnetPath,
    as_SetDf1Path,          as_SetDhpPath,                  as_SetEnetPath,            as_SetOnetPath,
    as_SetCnetDriverName,   as_SetDf1DriverName,            as_SetDhpDriverName,       as_SetEnetDriverName,
    as_SetOnetDriverName,   as_SetMessageTimeOut,           as_SetClearMemoryMessageTimeOut,
    as_SetTimeOutMultiplier, as_SetRequestedPacketInterval, as_SetVerbose,
};
// Ties the table to the position check in ApplyInitRecordSettings: 22 setters fill positions 0 to
// 21, so a position below 22 is also a valid index.
static_assert(sizeof kOptionSetters / sizeof kOptionSetters[0] == kThreadOptimizationPosition);

// Compares set names as text. The name of type 0 counts as nothing chosen yet, so the wanted name
// replaces it; any other differing name is kept and overrides the caller's record.
void ApplyObjectSet(TzOnlineInitInfo& record, DWORD objectSet) {
  char configured[kLayerStartStepsTextRoom] = {};
  as_GetVolCommSetup(nullptr, configured, sizeof configured);
  const char* wanted = ApplicationTypeName(objectSet);
  if (std::strcmp(configured, wanted) == 0) return;
  if (std::strcmp(configured, ApplicationTypeName(0)) == 0) {
    as_SetVolCommSetup(nullptr, wanted);
    return;
  }
  // Another configured set wins: it is kept and the record learns which one it is.
  as_SetVolCommSetup(nullptr, configured);
  record.cipObjectSet = GetApplicationType(configured);
}

bool ReadSwitch(const char* valueName, DWORD* value) { return as_ReadRegistryNumber(valueName, value); }

}  // namespace

void SetDefaultTemplatePath() {
  if (as_IsAdfTemplatePathSet(nullptr)) return;
  const std::string folder = ap_DefaultTemplateDirectory();
  if (!folder.empty()) as_SetAdfTemplatePath(nullptr, folder.c_str());
}

void ApplyInitRecordSettings(TzOnlineInitInfo& record, const InitInfoFields& fields) {
  if (fields.cipObjectSet) ApplyObjectSet(record, *fields.cipObjectSet);
  if (fields.topLevelKey) as_SetTopLevelKey(fields.topLevelKey->c_str());
  if (fields.secondLevelKey) as_SetSecondLevelKey(fields.secondLevelKey->c_str());
  if (fields.classRevisions && record.classRevisions != nullptr) oa_SetObjectRevisionList(record.classRevisions);
  // The field can be present and still hold a null pointer, so both are tested before the double
  // dereference.
  if (fields.options && *fields.options != nullptr) {
    for (const InitOptionValue& option : DecodeInitOptions(**fields.options))
      if (option.position < kThreadOptimizationPosition) kOptionSetters[option.position](nullptr, option.value.c_str());
  }
  if (fields.registryHive && *fields.registryHive != nullptr) as_SetRegistryHiveHandle(*fields.registryHive);
}

// Thread optimization stays on whenever the switch cannot be read, whether its name or its value
// is unavailable.
bool ReadThreadOptimizationSwitch() {
  char name[kSwitchNameRoom] = {};
  DWORD size = sizeof name;
  if (as_GetThreadOptimizationKeyName(name, &size, FALSE) != 0) return true;
  DWORD value = 1;
  return !ReadSwitch(name, &value) || value != 0;
}

// The default is the reverse of thread optimization: a missing value counts as disabled, as 0
// does.
void ReportWatchDogDisabled() {
  if (!IsDebuggerPresent()) return;
  char name[kSwitchNameRoom] = {};
  DWORD size = sizeof name;
  if (as_GetWatchDogKeyName(name, &size, FALSE) != 0) return;
  DWORD value = 0;
  if (ReadSwitch(name, &value) && value != 0) return;
  char fullName[kLayerStartStepsTextRoom] = {};
  // The first name call received size by pointer and may have changed it, so it is set again to
  // the capacity of the larger buffer.
  size = sizeof fullName;
  as_GetWatchDogKeyName(fullName, &size, TRUE);
  as_OutputLine("");
  as_OutputLine("MSVC Lockup -- ASAPacketServer Connection Watch Dog Thread is DISABLED");
  as_OutputLineF("               Set Registry Key %s = 1", fullName);
  as_OutputLine("               to ENABLE Connection Watch Dog Thread");
}

void ApplyCompressedStringDisplay() {
  DWORD value = 0;
  if (!ReadSwitch("DisplayCompressedStringValue", &value)) return;
  if (value == 0) ClearCompressedStringDisplay();
  if (value == 1) SetCompressedStringDisplay();
}

void DumpRegistryKeyInUse() {
  char hive[64] = {};
  char top[kLayerStartStepsTextRoom] = {};
  char second[kLayerStartStepsTextRoom] = {};
  HKEY handle = nullptr;
  as_GetRegistryHive(hive, sizeof hive, &handle);
  as_GetTopLevelKey(top, sizeof top);
  as_GetSecondLevelKey(second, sizeof second);
  // No separator goes between the two key parts, so one of them has to bring its own. With both
  // parts empty, the backslash added after the hive is the one removed below.
  std::string key = std::string(hive) + "\\" + top + second;
  if (!key.empty() && key.back() == '\\') key.pop_back();
  const bool inUse = as_HasTopLevelKey() && as_HasConfigurationKey();
  as_OutputLine((std::string(inUse ? "Using Registry Key:  " : "No Registry Key:  ") + "[" + key + "]").c_str());
  as_OutputLine("");
}
