/*
 * Picks which edition's client library gets bound and builds the texts that report the choice. An
 * edition comes from the caller, from the installation together with the edition file, or from the
 * edition manager. The first two ways meet in one helper, which swaps an edition that is not
 * installed for the one that is, binds the library and logs the result. The text functions read
 * the edition flags, the manager and the load report afterwards, so they describe the latest
 * selection.
 */
#include "transport/EditionSelection.h"

#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/PacketLog.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "transport/DtlEntryPoints.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtlLibraryVersion.h"
#include "transport/DtlWrapperManager.h"
#include "transport/EditionFile.h"
#include "transport/EditionManager.h"
#include "transport/EditionManagerState.h"
#include "transport/EditionDetection.h"
#include "transport/EditionState.h"

namespace {

constexpr DWORD kLoadReportRoom = 1024;
constexpr DWORD kEditionFileNamesNone = 5;
constexpr DWORD kNoManagerEdition = 3;

// The library's versions and the load report, into the packet log when there is one.
void LogSelection(const std::string& wrapperText) {
  TzASADiagnostics* log = GetDiagnostics();
  if (log == nullptr) return;
  std::string version;
  // When the version cannot be read, the log still gets the load report. The static version is
  // optional too, and its line breaks become spaces so that both versions stay on one log line.
  if (SUCCEEDED(GetDtlLibraryVersion(&version, nullptr))) {
    std::string line = version;
    std::string staticVersion;
    if (SUCCEEDED(GetStaticDtlLibraryVersion(&staticVersion, nullptr))) {
      for (char& c : staticVersion) {
        if (c == '\r' || c == '\n') c = ' ';
      }
      line += " -- " + staticVersion;
    }
    log->WriteLine("", true);
    log->WriteLine(line.c_str(), true);
    log->WriteLine("", true);
  }
  log->WriteLine(wrapperText.c_str(), true);
}

// SelectEdition with the installed editions already read: an automatic choice reads them once for both.
DWORD SelectInstalledEdition(DWORD edition, bool explicitInit, bool classicInstalled, bool usableEnterprise) {
  SetConsoleEchoQuery(&as_IsConsoleEchoOn);
  // Asking for Classic where only Enterprise is usable binds Enterprise, marks the source as
  // runtime and clears `explicitInit`, since the edition is no longer the one asked for. The other
  // branch mirrors this. With neither installed the function returns before anything is bound or
  // logged.
  if (!classicInstalled) {
    if (!usableEnterprise) return kNoEditionSelectable;
    if (edition == kEditionClassic) {
      SetEditionSourceRuntime();
      edition = kEditionEnterprise;
      explicitInit = false;
    }
  } else if (!usableEnterprise && edition == kEditionEnterprise) {
    SetEditionSourceRuntime();
    edition = kEditionClassic;
    explicitInit = false;
  }
  const DWORD answer = SelectLibraryByEdition(edition, explicitInit);
  LogSelection(GetWrapperManagerText());
  return answer;
}

}  // namespace

DWORD SelectEdition(DWORD edition, bool explicitInit) {
  bool usableEnterprise = false;
  const bool classicInstalled = GetInstalledEditions(&usableEnterprise);
  return SelectInstalledEdition(edition, explicitInit, classicInstalled, usableEnterprise);
}

DWORD SelectEditionAutomatically(DWORD* chosen) {
  DWORD edition = 0;
  if (chosen != nullptr) *chosen = 0;
  bool usableEnterprise = false;
  const bool classicInstalled = GetInstalledEditions(&usableEnterprise);
  if (classicInstalled && usableEnterprise) {
    edition = ReadEditionFile();
    // With both editions installed there is no default: unless the file names one of them,
    // `chosen` becomes 5 and no library is bound.
    if (edition != kEditionClassic && edition != kEditionEnterprise) {
      if (chosen != nullptr) *chosen = kEditionFileNamesNone;
      return kNoEditionSelectable;
    }
    if (chosen != nullptr) *chosen = edition;
    return SelectInstalledEdition(edition, false, classicInstalled, usableEnterprise);
  }
  if (classicInstalled) {
    edition = kEditionClassic;
  } else if (usableEnterprise) {
    edition = kEditionEnterprise;
  } else {
    return kNoEditionSelectable;
  }
  if (chosen != nullptr) *chosen = edition;
  // The edition passed on is the installed one, so the helper's fallback does not run and would
  // not mark the runtime source itself.
  SetEditionSourceRuntime();
  return SelectInstalledEdition(edition, false, classicInstalled, usableEnterprise);
}

DWORD SelectEditionFromXml(const char* applicationName, bool ask) {
  // The reference taken here is given back by ShutdownWrapperManager.
  NetwickClassicEnterpriseManager* manager = GetEditionManager(applicationName, ask);
  if (manager == nullptr) return kNoManagerEdition;
  const DWORD edition = manager->GetConfiguredEdition();
  if (edition == kEditionClassic) return SelectClassicLibrary(false, false);
  if (edition == kEditionEnterprise) return SelectEnterpriseLibrary(false, false);
  // Any other configured value goes back to the caller unchanged, and no library is selected.
  return edition;
}

void SetPathSpliceInitMode() { as_SetSpliceMode(); }

std::string GetEditionOptionText() {
  const DWORD flags = EditionFlags();
  // Other sources, such as the edition file or the runtime fallback, give an empty text, which
  // makes GetEditionConfigurationText turn to the manager's text. An explicit choice of Classic
  // gives "- Classic/Enterprise Configuration - Explicit Init Option: Classic".
  if ((flags & (kSourceExplicit | kSourceInitRecord)) == 0) return {};
  const DWORD edition = CurrentEdition();
  const char* name = edition == kEditionEnterprise ? "Enterprise"
                     : edition == kEditionClassic  ? "Classic"
                                                   : "Netwick Not Installed";
  return std::string("- Classic/Enterprise Configuration - ") +
         ((flags & kSourceInitRecord) != 0 ? "TzOnline Init Info" : "Explicit Init") + " Option: " + name;
}

std::string GetEditionManagerText() {
  if (!edition::EditionManagerEverMade()) return {};
  {
    // The dump is built with the manager lock held, so the slot is read and used under one lock.
    // The block ends before the saved dump is fetched.
    std::lock_guard<std::recursive_mutex> guard(edition::ManagerLock());
    if (NetwickClassicEnterpriseManager* manager = edition::TheManagerSlot().manager)
      return manager->BuildEditionManagerDump();
  }
  bool valid = false;
  std::string saved = LastEditionManagerDump(&valid);
  return valid ? saved : std::string();
}

std::string GetWrapperManagerText() {
  char buffer[kLoadReportRoom] = {};
  // The length goes in as the buffer's room and comes back as the report's length. A result of
  // 1,024 or more gives an empty text, so 1,023 characters is the longest report returned.
  DWORD length = sizeof buffer;
  CopyLoadReport(buffer, &length);
  return length < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::string GetEditionConfigurationText() {
  std::string text = GetEditionOptionText();
  return text.empty() ? GetEditionManagerText() : text;
}
