/*
 * Chooses which edition's library is bound and records where that choice came from. Selections,
 * the load report and the stop hold the binding lock exclusively, because they can make or delete
 * the wrapper manager; the flag queries share it. Code that already holds the lock must use the
 * Locked functions, since std::shared_mutex is not recursive.
 */
#include "transport/DtlLibrarySelection.h"

#include <cstring>
#include <mutex>

#include "cip/Output.h"
#include "transport/DtlEntryPoints.h"
#include "transport/DtlWrapperManager.h"
#include "transport/EditionManager.h"
#include "transport/EditionState.h"

namespace {

// The report goes in as an argument, not as the format, so a percent sign in it is printed as it
// is.
void EchoInfo(const std::string& report) {
  if (IsConsoleEchoRequested()) as_ConsolePrintf("\nINFO: %s\n", report.c_str());
}

// Has three paths. If the edition is current and managed, only the report is echoed and the source
// flags stay. If the other edition is current, its manager is replaced. Otherwise the current
// edition is left alone and a manager is obtained below.
DWORD SelectLibrary(DWORD edition, bool explicitInit, bool fromInitRecord) {
  const DWORD other = edition == kEditionClassic ? kEditionEnterprise : kEditionClassic;
  std::unique_lock<std::shared_mutex> exclusive(DtlBindingLock());
  if (CurrentEdition() == edition) {
    if (DtlWrapperManager* manager = ExistingDtlWrapperManager()) {
      EchoInfo(manager->GetLoadReport(true));
      return manager->MissingCount();
    }
  }
  // Taken at entry, before a manager is obtained, so the final answer 86 depends on the edition
  // found here.
  const bool noneInstalled = CurrentEdition() != kEditionClassic && CurrentEdition() != kEditionEnterprise;
  if (CurrentEdition() == other) {
    // The flags are carried across the delete, and the new edition is set before the new manager
    // is made, because making it binds the library.
    const DWORD kept = EditionFlags();
    DeleteDtlWrapperManagerLocked();
    SetEditionFlags(kept);
    SetCurrentEdition(edition);
    GetDtlWrapperManagerLocked();
  }
  // A runtime source outranks both others and is not overwritten; explicit wins over the
  // initialisation record.
  if ((EditionFlags() & kSourceRuntime) == 0) {
    if (explicitInit) {
      SetEditionSource(kSourceExplicit);
    } else if (fromInitRecord) {
      SetEditionSource(kSourceInitRecord);
    }
  }
  DtlWrapperManager* manager = GetDtlWrapperManagerLocked();
  EchoInfo(manager->GetLoadReport(false));
  return noneInstalled ? kMissingWithoutLibrary : manager->MissingCount();
}

// One shared lock covers both tests, so the manager cannot be deleted between them.
BOOL FlagWhileManaged(DWORD bit) {
  std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
  return ExistingDtlWrapperManager() != nullptr && (EditionFlags() & bit) != 0 ? TRUE : FALSE;
}

}  // namespace

DWORD SelectClassicLibrary(bool explicitInit, bool fromInitRecord) {
  return SelectLibrary(kEditionClassic, explicitInit, fromInitRecord);
}

DWORD SelectEnterpriseLibrary(bool explicitInit, bool fromInitRecord) {
  return SelectLibrary(kEditionEnterprise, explicitInit, fromInitRecord);
}

// Exactly one of the two source arguments is true.
DWORD SelectLibraryByEdition(DWORD edition, bool explicitInit) {
  if (edition == kEditionClassic) return SelectClassicLibrary(explicitInit, !explicitInit);
  if (edition == kEditionEnterprise) return SelectEnterpriseLibrary(explicitInit, !explicitInit);
  return kNoEditionSelectable;
}

// The lock is exclusive even for reading, since this call can make the manager.
std::string GetLoadReportText() {
  std::unique_lock<std::shared_mutex> exclusive(DtlBindingLock());
  return GetDtlWrapperManagerLocked()->GetLoadReport(false);
}

// The strict comparison leaves room for the terminator: a 10-character report needs *length of at
// least 11. With 10 nothing is copied and *length becomes 10, so a retry must add one.
void CopyLoadReport(char* buffer, DWORD* length) {
  if (length == nullptr) return;
  const std::string report = GetLoadReportText();
  if (buffer != nullptr && report.size() < *length) {
    std::memset(buffer, 0, *length);
    std::memcpy(buffer, report.data(), report.size());
  }
  *length = static_cast<DWORD>(report.size());
}

void ShutdownCLibraryWrapperManager() {}

void ShutdownWrapperManager() {
  // The edition manager's references (one per edition-file selection) go first: its last release records
  // the detach in the shared map and keeps the dump text for the stop's edition text.
  while (ReleaseEditionManager() > 0) {
  }
  std::unique_lock<std::shared_mutex> exclusive(DtlBindingLock());
  if (ExistingDtlWrapperManager() == nullptr) return;
  // Read before the delete, so that the message names the edition that was bound.
  const DWORD edition = CurrentEdition();
  DeleteDtlWrapperManagerLocked();
  if (IsConsoleEchoRequested()) {
    as_ConsolePrintf(edition == kEditionClassic ? "\nINFO: Netwick Classic Wrapper Manager Shutdown\n"
                                                : "\nINFO: Netwick Enterprise Wrapper Manager Shutdown\n");
  }
  // Cleared last, as the message above still asks whether echo is wanted.
  SetConsoleEchoQuery(nullptr);
}

bool IsClassicEdition() { return CurrentEdition() == kEditionClassic; }
bool IsEnterpriseEdition() { return CurrentEdition() == kEditionEnterprise; }
const char* GetEditionServerName() { return IsEnterpriseEdition() ? "Netwick Enterprise" : "Netwick API"; }

BOOL IsEditionExplicitlyInitialized() { return FlagWhileManaged(kSourceExplicit); }
BOOL IsEditionFromInitInfo() { return FlagWhileManaged(kSourceInitRecord); }
BOOL IsEditionFromRuntimeConfiguration() { return FlagWhileManaged(kSourceRuntime); }
BOOL IsEditionViaMemoryMap() { return FlagWhileManaged(kSourceViaMemoryMap); }

void SetEditionSourceDefault() { SetEditionSource(kSourceDefault); }
void SetEditionSourceEditionFile() { SetEditionSource(kSourceEditionFile); }
void SetEditionSourceRuntime() { SetEditionSource(kSourceRuntime); }
void SetEditionViaMemoryMap() { AddViaMemoryMap(); }
