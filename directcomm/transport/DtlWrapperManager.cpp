/*
 * Keeps one process-wide manager whose creation loads the current edition's client library and
 * fills the shared entry-point table. The first GetDtlWrapperManager or BoundDtlEntryPoint call
 * publishes the manager, then binds through Load. Deleting the manager clears the table, but the
 * library handle and its resolved addresses stay in the retained slots, from which the next
 * manager for that edition binds. The functions ending in Locked rely on the caller holding the
 * binding lock.
 */
#include "transport/DtlWrapperManager.h"

#include <array>
#include <atomic>
#include <mutex>

#include "cip/Output.h"
#include "kpl/base/utf.h"
#include "kpl/fs/env.h"
#include "transport/DtlEntryPoints.h"
#include "transport/EditionState.h"

namespace {

constexpr char16_t kDefaultSystemRoot[] = u"C:\\Windows";

std::atomic<DtlWrapperManager*> g_manager{nullptr};
std::atomic<ConsoleEchoQuery> g_echoQuery{nullptr};

// Each edition's library, once loaded, until the layer unloads, with its entry points: they do not change
// while the library stays loaded, so a later start binds them again without looking each name up.
struct RetainedLibrary {
  HMODULE module = nullptr;
  bool resolved = false;
  std::array<FARPROC, kDtlNameCount> entryPoints{};
};

class RetainedLibraries {
 public:
  // Release empties each slot, so this run at static destruction frees nothing twice when the
  // layer's unload has already released the libraries.
  ~RetainedLibraries() { Release(); }
  void Release() {
    for (RetainedLibrary& library : libraries_) {
      if (library.module != nullptr) FreeLibrary(library.module);
      library = RetainedLibrary{};
    }
  }
  // Slot 0 is Classic and any other value lands in slot 1; Load is called with the two real
  // editions only, so they never share a slot.
  RetainedLibrary& For(DWORD edition) { return libraries_[edition == kEditionClassic ? 0 : 1]; }

 private:
  RetainedLibrary libraries_[2];
};

RetainedLibraries& Retained() {
  static RetainedLibraries libraries;
  return libraries;
}

}  // namespace

std::shared_mutex& DtlBindingLock() {
  static std::shared_mutex lock;
  return lock;
}

const char16_t* DtlLibraryFileName(DWORD edition) {
  if (edition == kEditionClassic) return u"ostrand32.dll";
  if (edition == kEditionEnterprise) return u"ostrande.dll";
  return u"";
}

std::u16string SystemFolder() {
  char16_t root[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(u"SystemRoot", reinterpret_cast<LPWSTR>(root), MAX_PATH);
  // The call returns 0 for an unset variable and the needed size for one that does not fit; in
  // both cases root holds no usable path and the default is taken.
  const std::u16string folder = length > 0 && length < MAX_PATH ? std::u16string(root, length) : kDefaultSystemRoot;
  return folder + u"\\System32";
}

std::u16string DtlLibraryPath(DWORD edition) { return SystemFolder() + u"\\" + DtlLibraryFileName(edition); }

void DtlWrapperManager::Load(DWORD edition) {
  // Stands until a module is there, so a failed load leaves this count for GetLoadReport.
  missing_ = kMissingWithoutLibrary;
  RetainedLibrary& retained = Retained().For(edition);
  const std::u16string path = DtlLibraryPath(edition);
  if (retained.module == nullptr) {
    retained.module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    retained.resolved = false;
    as_OutputLineF("Client library %s: %s", kpl::Utf8FromUtf16(path).c_str(),
                   retained.module != nullptr ? "loaded" : "could not be loaded");
  } else {
    as_OutputLineF("Client library %s: bound again", kpl::Utf8FromUtf16(path).c_str());
  }
  module_ = retained.module;
  if (module_ == nullptr) return;
  missing_ = 0;
  for (size_t i = 0; i < kDtlNameCount; ++i) {
    const auto name = static_cast<DtlName>(i);
    // A name outside the edition's set is neither bound nor counted as missing; its entry stays as
    // ClearDtlEntryPoints left it.
    if (!DtlNameInSet(name, edition)) continue;
    // On a later bind the stored address is used again. A name not found the first time is stored
    // as null, so it counts as missing again without a new lookup.
    if (!retained.resolved) retained.entryPoints[i] = GetProcAddress(module_, DtlNameText(name));
    SetDtlEntryPoint(name, retained.entryPoints[i]);
    if (retained.entryPoints[i] == nullptr) ++missing_;
  }
  retained.resolved = true;
}

void DtlWrapperManager::LoadClassicLibrary() { Load(kEditionClassic); }
void DtlWrapperManager::LoadEnterpriseLibrary() { Load(kEditionEnterprise); }

void DtlWrapperManager::Unload() {
  ClearDtlEntryPoints();
  g_manager.store(nullptr);
  // The next manager loads whatever CurrentEdition says, so a selection made earlier does not
  // outlive the unload.
  SetCurrentEdition(DetectedEdition());
  SetEditionFlags(kSourceDefault);
  if (module_ != nullptr) {
    if (IsConsoleEchoRequested()) as_ConsolePrintf("\nUnloading Library Module...\n");
    module_ = nullptr;  // stays mapped (RetainedLibraries)
  }
}

std::string DtlWrapperManager::GetLoadReport(bool already) const {
  const DWORD edition = CurrentEdition();
  if (edition != kEditionClassic && edition != kEditionEnterprise) {
    return "Could not Loaded Wrapper Manager! No Netwick Components Installed.";
  }
  const DWORD flags = EditionFlags();
  std::string source = "Default Configuration";
  // The first match wins: with both the explicit and the runtime flag set, the report names
  // "Explicit Initialization". The memory map flag is tested apart and only adds its suffix.
  if (flags & kSourceExplicit) {
    source = "Explicit Initialization";
  } else if (flags & kSourceInitRecord) {
    source = "TzOnline Init Info";
  } else if (flags & kSourceEditionFile) {
    source = "Edition Xml";
  } else if (flags & kSourceRuntime) {
    source = "Runtime Configuration";
  }
  if (flags & kSourceViaMemoryMap) source += " via Memory Map";
  std::string report = std::string(already ? "Already " : "") + "Loaded " +
                       (edition == kEditionClassic ? "Netwick Classic" : "Netwick Enterprise") +
                       " Wrapper Manager from " + source;
  if (missing_ != 0) return report + ".  " + std::to_string(missing_) + " functions did not load!\n";
  return report + "\n";
}

DtlWrapperManager* ExistingDtlWrapperManager() { return g_manager.load(); }

DtlWrapperManager* GetDtlWrapperManagerLocked() {
  if (DtlWrapperManager* manager = g_manager.load()) return manager;
  auto* manager = new DtlWrapperManager;
  ClearDtlEntryPoints();
  // Published before loading and kept whatever the outcome: with no edition, or after a failed
  // load, later calls get this same manager and do not try again until it is deleted.
  g_manager.store(manager);
  const DWORD edition = CurrentEdition();
  if (edition == kEditionClassic) manager->LoadClassicLibrary();
  if (edition == kEditionEnterprise) manager->LoadEnterpriseLibrary();
  return manager;
}

DtlWrapperManager* GetDtlWrapperManager() {
  {
    std::shared_lock<std::shared_mutex> shared(DtlBindingLock());
    if (DtlWrapperManager* manager = g_manager.load()) return manager;
  }
  // A shared lock cannot be upgraded, so it is dropped first. Another thread may make the manager
  // in between, which is why the locked function looks again before creating one.
  std::unique_lock<std::shared_mutex> exclusive(DtlBindingLock());
  return GetDtlWrapperManagerLocked();
}

void DeleteDtlWrapperManagerLocked() {
  DtlWrapperManager* manager = g_manager.load();
  if (manager == nullptr) return;
  manager->Unload();
  delete manager;
}

FARPROC BoundDtlEntryPoint(DtlName name) {
  GetDtlWrapperManager();
  return DtlEntryPoint(name);
}

void ReleaseDtlLibrariesAtLayerUnload() {
  std::unique_lock<std::shared_mutex> exclusive(DtlBindingLock());
  // Goes first so that the entry table is cleared before the libraries its addresses point into
  // are freed.
  DeleteDtlWrapperManagerLocked();
  Retained().Release();
}

void SetConsoleEchoQuery(ConsoleEchoQuery query) {
  if (query == nullptr) {
    g_echoQuery.store(nullptr);
    return;
  }
  ConsoleEchoQuery none = nullptr;
  // Succeeds only while no query is installed: a second query is ignored until a null call removes
  // the first.
  g_echoQuery.compare_exchange_strong(none, query);
}

bool IsConsoleEchoRequested() {
  const ConsoleEchoQuery query = g_echoQuery.load();
  return query != nullptr && (query() & 0xFFFF) != 0;
}
