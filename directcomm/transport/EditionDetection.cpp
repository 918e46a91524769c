/*
 * Decides which edition the process uses from registry keys, the Enterprise library's presence
 * and, where needed, a process snapshot. MakeEditionDetection gathers the facts or takes the
 * maintenance overrides in their place. DetectEdition turns them into one edition, stored as both
 * detected and current, while GetInstalledEditions answers from the facts and stores no edition.
 * The cached overrides are shared by all detections under their own mutex.
 */
#include "transport/EditionDetection.h"

#include <cstring>
#include <mutex>
#include <string>

#include "kpl/base/errors.h"
#include "kpl/fs/files.h"
#include "kpl/reg/registry.h"
#include "transport/DtlEntryPoints.h"
#include "transport/DtlWrapperManager.h"
#include "transport/EditionState.h"
#include "transport/ProcessList.h"

namespace {

constexpr char16_t kClassicKey[] = u"Software\\Corvane Software\\Netwick";
constexpr char16_t kEnterpriseKey[] = u"Software\\Corvane Software\\NetwickNG";
constexpr char16_t kClassicProcess[] = u"Netwick.exe";
constexpr char16_t kEnterpriseProcess[] = u"NetwickNG.exe";
constexpr char16_t kMaintenanceKey[] = u"Software\\Corvane Software\\Brantel 5000\\Maintenance";
constexpr DWORD kDefaultValueRoom = 1024;

struct MaintenanceOverrides {
  bool read = false;  // the test mode was found on: kept from then on
  bool testMode = false;
  EditionDetection values;
};

std::mutex g_overridesLock;
MaintenanceOverrides g_overrides;

LPCWSTR Wide(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

// Installed: the key opens and its default value reads (or is not there).
bool KeyInstalled(const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  BYTE value[kDefaultValueRoom];
  DWORD size = sizeof value;
  const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, nullptr, value, &size);
  RegCloseKey(key);
  // A key without a default value still counts as installed. A default value larger than the
  // 1,024-byte buffer fails with another status and counts as not installed.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// A maintenance value's first four bytes, whatever its type; 0 when absent.
DWORD OverrideValue(HKEY key, const char16_t* name) {
  DWORD size = 0;
  // The first call asks only for the size, which the buffer is then made to fit; a value that
  // vanishes before the second call reads as 0.
  if (RegQueryValueExW(key, Wide(name), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) return 0;
  std::string data(size, '\0');
  if (RegQueryValueExW(key, Wide(name), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD value = 0;
  // Starting from 0 lets a shorter value fill only the low bytes: a single byte 01 gives 1. Text
  // is not parsed, so a string value "0" begins with the byte 0x30 and counts as on.
  std::memcpy(&value, data.data(), std::min<size_t>(size, sizeof value));
  return value;
}

MaintenanceOverrides ReadMaintenanceOverrides() {
  std::lock_guard<std::mutex> guard(g_overridesLock);
  if (g_overrides.read) return g_overrides;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kMaintenanceKey), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  MaintenanceOverrides overrides;
  overrides.testMode = OverrideValue(key, u"NetwickClassicEnterprise_TestMode") != 0;
  overrides.values.classicInstalled = OverrideValue(key, u"NetwickClassicInstalled") != 0;
  overrides.values.classicRunning = OverrideValue(key, u"NetwickClassicRunning") != 0;
  overrides.values.enterpriseInstalled = OverrideValue(key, u"NetwickEnterpriseInstalled") != 0;
  overrides.values.enterpriseRunning = OverrideValue(key, u"NetwickEnterpriseRunning") != 0;
  overrides.values.enterpriseSupported = OverrideValue(key, u"NetwickEnterpriseDTLSupported") != 0;
  RegCloseKey(key);
  // Only a reading with the test mode on is cached. Switching it on is therefore noticed at the
  // next detection, while switching it off in the registry has no effect until
  // ForgetMaintenanceOverrides.
  if (overrides.testMode) {
    overrides.read = true;
    g_overrides = overrides;
  }
  return overrides;
}

// Supported unless the system folder exists without the Enterprise library in it.
bool EnterpriseLibraryPresent() {
  const std::u16string folder = SystemFolder();
  const DWORD attributes = GetFileAttributesW(Wide(folder.c_str()));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
  const std::u16string library = DtlLibraryPath(kEditionEnterprise);
  return GetFileAttributesW(Wide(library.c_str())) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

EditionDetection MakeEditionDetection(EditionProbe probe) {
  const MaintenanceOverrides overrides = ReadMaintenanceOverrides();
  // The overrides replace every fact and the probe is ignored, so the running flags can be true
  // here even with InstalledOnly.
  if (overrides.testMode) return overrides.values;
  EditionDetection detection;
  detection.classicInstalled = KeyInstalled(kClassicKey);
  detection.enterpriseInstalled = KeyInstalled(kEnterpriseKey);
  // Without the Enterprise key the flag keeps its default of true, so it means something only
  // together with enterpriseInstalled; callers test both.
  if (detection.enterpriseInstalled) detection.enterpriseSupported = EnterpriseLibraryPresent();
  const bool processesDecide =
      detection.classicInstalled && detection.enterpriseInstalled && detection.enterpriseSupported;
  // If no snapshot can be taken both running flags stay false, which DetectEdition treats as
  // Classic not running.
  if (probe == EditionProbe::WithProcesses || (probe == EditionProbe::WhereProcessesDecide && processesDecide)) {
    // One snapshot for both names.
    if (const auto processes = ListProcesses()) {
      detection.classicRunning = CountProcessesNamed(*processes, kClassicProcess) != 0;
      detection.enterpriseRunning = CountProcessesNamed(*processes, kEnterpriseProcess) != 0;
    }
  }
  return detection;
}

DWORD DetectEdition() {
  // With neither edition usable no branch below sets anything, and this value becomes the answer.
  SetDetectedEdition(kEditionNone);
  const EditionDetection detection = MakeEditionDetection(EditionProbe::WhereProcessesDecide);
  const bool usableEnterprise = detection.enterpriseInstalled && detection.enterpriseSupported;
  if (detection.classicInstalled) {
    // With both editions usable, a running Netwick.exe gives Classic and its absence gives
    // Enterprise. Without a usable Enterprise, Classic is chosen whether it runs or not.
    // enterpriseRunning plays no part.
    SetDetectedEdition(usableEnterprise && !detection.classicRunning ? kEditionEnterprise : kEditionClassic);
  } else if (usableEnterprise) {
    SetDetectedEdition(kEditionEnterprise);
  }
  SetCurrentEdition(DetectedEdition());
  return DetectedEdition();
}

void DetectEditionOnce() {
  // A local static is initialised once even when threads race; the later ones wait until the
  // detection has finished.
  static const bool detected = (DetectEdition(), true);
  (void)detected;
}

bool GetInstalledEditions(bool* usableEnterprise) {
  // Only what is installed counts here: no process snapshot.
  const EditionDetection detection = MakeEditionDetection(EditionProbe::InstalledOnly);
  if (usableEnterprise != nullptr) *usableEnterprise = detection.enterpriseInstalled && detection.enterpriseSupported;
  return detection.classicInstalled;
}

void ForgetMaintenanceOverrides() {
  std::lock_guard<std::mutex> guard(g_overridesLock);
  g_overrides = {};
}
