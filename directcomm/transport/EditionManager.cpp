// The edition manager: the shared map's records and the choice of the configured edition.
#include "transport/EditionManager.h"

#include <strings.h>

#include <atomic>
#include <mutex>
#include <new>

#include "cip/Output.h"
#include "kpl/base/utf.h"
#include "kpl/win32.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/EditionDetection.h"
#include "transport/EditionFile.h"
#include "transport/EditionManagerState.h"
#include "transport/EditionMapLock.h"
#include "transport/EditionState.h"
#include "transport/OpenSecurity.h"

using namespace edition;

namespace {

// A client name equal to this, in any letter case, makes the process a host process, which
// AttachProcess lists in the map's host slots.
constexpr const char* kHostClientName = "TessarDesigner";

// The client library binding and the edition detection, as the manager sees them.
EditionEnvironment BindingEnvironment() {
  EditionEnvironment e;
  e.currentEdition = [] { return CurrentEdition(); };
  e.classicInstalled = [] {
    // GetInstalledEditions answers for Classic by its return value and for Enterprise through this
    // argument, so the two probes make the same call and each keeps a different half.
    bool usableEnterprise = false;
    return GetInstalledEditions(&usableEnterprise);
  };
  e.enterpriseUsable = [] {
    bool usableEnterprise = false;
    GetInstalledEditions(&usableEnterprise);
    return usableEnterprise;
  };
  e.setSourceBit = [](DWORD bit) {
    // An unknown bit is only reported and leaves the source flags as they were.
    switch (bit) {
      case kEditionSourceDefault: SetEditionSourceDefault(); break;
      case kEditionSourceFile: SetEditionSourceEditionFile(); break;
      case kEditionSourceRuntime: SetEditionSourceRuntime(); break;
      case kEditionSourceViaMemoryMap: SetEditionViaMemoryMap(); break;
      default:
        as_OutputLineF("Edition manager: edition source bit 0x%02x is not one the manager sets", static_cast<unsigned>(bit));
    }
  };
  e.sourceFlags = [] { return EditionFlags(); };
  return e;
}

std::mutex g_environmentLock;
// Callers hold g_environmentLock, since the reference answered here is to the shared object
// itself. It is allocated and not deleted, so it stays usable during static destruction.
EditionEnvironment& Environment() {
  static EditionEnvironment* environment = new EditionEnvironment(BindingEnvironment());
  return *environment;
}

// Answers a copy, so its functions run after the lock is released and a SetEditionEnvironment
// meanwhile does not change them under a caller.
EditionEnvironment CurrentEnvironment() {
  std::lock_guard<std::mutex> guard(g_environmentLock);
  return Environment();
}

// The file name of the host process's executable; "Unknown" when there is none.
std::string ProcessApplicationName() {
  WCHAR path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // GetModuleFileNameW answers 0 on failure and the full buffer size when it cut the path short;
  // both give an empty text here, and so the name "Unknown".
  std::u16string text(path, length < MAX_PATH ? length : 0);
  std::u16string name = text.substr(text.find_last_of(u'\\') == std::u16string::npos ? 0 : text.find_last_of(u'\\') + 1);
  return name.empty() ? "Unknown" : kpl::Utf8FromUtf16(name);
}

bool IsHostName(const std::string& name) { return strcasecmp(name.c_str(), kHostClientName) == 0; }

}  // namespace

// Each empty part is filled before the environment is stored, because calling an empty
// std::function throws. The manager can therefore call every part unchecked.
void SetEditionEnvironment(EditionEnvironment environment) {
  EditionEnvironment defaults = BindingEnvironment();
  if (!environment.currentEdition) environment.currentEdition = defaults.currentEdition;
  if (!environment.classicInstalled) environment.classicInstalled = defaults.classicInstalled;
  if (!environment.enterpriseUsable) environment.enterpriseUsable = defaults.enterpriseUsable;
  if (!environment.setSourceBit) environment.setSourceBit = defaults.setSourceBit;
  if (!environment.sourceFlags) environment.sourceFlags = defaults.sourceFlags;
  std::lock_guard<std::mutex> guard(g_environmentLock);
  Environment() = std::move(environment);
}

namespace edition {
EditionEnvironment ManagerEnvironment() { return CurrentEnvironment(); }

// Read and changed under ManagerLock by GetEditionManager and ReleaseEditionManager.
ManagerSlot& TheManagerSlot() {
  static ManagerSlot slot;
  return slot;
}

namespace {
// Set once a manager was made: until then there is nothing to release or dump, and the layer's stops do not
// create the process-wide lock and buffer (which live on past the library's unload).
std::atomic<bool> g_managerEverMade{false};
}  // namespace

bool EditionManagerEverMade() { return g_managerEverMade.load(); }

// Recursive, so a thread that already holds it can call a manager method that takes it again, as
// GetConfiguredEdition does.
std::recursive_mutex& ManagerLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;  // lives on during static destruction
  return *lock;
}
}  // namespace edition

// A null or empty name becomes "Unknown". When Initialize gets no map the object is still made,
// with view_ null, and works without one.
NetwickClassicEnterpriseManager::NetwickClassicEnterpriseManager(const char* applicationName)
    : clientName_(applicationName != nullptr && applicationName[0] != '\0' ? applicationName : "Unknown"),
      processName_(ProcessApplicationName()) {
  Initialize();
}

NetwickClassicEnterpriseManager::~NetwickClassicEnterpriseManager() {
  // The view goes before the mapping handle. Both are null after ForgetMap, which keeps them from
  // being given back twice.
  if (view_ != nullptr && !UnmapViewOfFile(view_)) PrintLastError("~NetwickClassicEnterpriseManager() - UnmapViewOfFile()");
  if (mapping_ != nullptr && !CloseHandle(mapping_))
    as_ConsolePrintf("\n%s", "~NetwickClassicEnterpriseManager() - CloseHandle() Error!");
}

bool NetwickClassicEnterpriseManager::IsHostProcess() const { return IsHostName(clientName_); }

// Called by EditionMapLock when the header check fails, after it has released the lock word, which
// lies in the view unmapped here. With view_ null, later locks yield no map.
void NetwickClassicEnterpriseManager::ForgetMap(const char* why) {
  as_OutputLineF("NetwickClassicEnterpriseManager - the edition map is not used: %s", why);
  if (view_ != nullptr) UnmapViewOfFile(view_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
  view_ = nullptr;
  mapping_ = nullptr;
  entryIndex_ = -1;
}

void NetwickClassicEnterpriseManager::Initialize() {
  OpenSecurity security;
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE, 0, kMapSize, u"VoskCEMapFile");
  if (mapping_ == nullptr) {
    PrintLastError("InitializeNetwickClassicEnterpriseManager() - CreateMap");
    return;
  }
  // Must be read before another call can replace it: CreateFileMappingW also succeeds for a map
  // that exists already, and only ERROR_ALREADY_EXISTS tells the two cases apart.
  creationError_ = GetLastError();
  view_ = static_cast<BYTE*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0));
  if (view_ == nullptr) {
    viewError_ = GetLastError();
    PrintLastError("InitializeNetwickClassicEnterpriseManager() - MapView");
    CloseHandle(mapping_);
    // Cleared so that the destructor does not close the handle again.
    mapping_ = nullptr;
    return;
  }
  const bool creator = creationError_ != ERROR_ALREADY_EXISTS;
  EditionEnvironment environment = CurrentEnvironment();
  // The last argument lets the creator in although the header is still blank. Other processes wait
  // until the header is written, and give up after 10 seconds with a null map.
  EditionMapLock lock(*this, true, creator);
  MapView* map = lock.map();
  if (map == nullptr) return;
  if (creator) {
    // The header comes first, while the lock is held, because AttachProcess relies on its count
    // and next index.
    map->WriteHeader();
    map->SetWord(offset::kConfiguredEdition, kEditionNotConfigured);
    map->SetWord(offset::kCreatedProcessId, GetCurrentProcessId());
    map->SetTime(offset::kCreatedAttached, Now());
    AttachProcess(*map, true);
    environment.setSourceBit(kEditionSourceDefault);
    map->SetName(offset::kCreatedClientName, clientName_);
    map->SetName(offset::kCreatedProcessName, processName_);
    const DWORD current = environment.currentEdition();
    // The word was set to 3 above, so a current edition of 0 leaves the map at "not configured"
    // until ProbeInstallation decides.
    if (current == kEditionClassic || current == kEditionEnterprise) map->SetWord(offset::kConfiguredEdition, current);
  } else {
    AttachProcess(*map, false);
    environment.setSourceBit(kEditionSourceViaMemoryMap);
  }
  map->SetName(offset::kRecentClientName, clientName_);
  map->SetName(offset::kRecentProcessName, processName_);
  // Runs last, for creator and later processes alike, so what it finds installed can replace the
  // configured edition set before.
  ProbeInstallation(*map, environment);
}

// The edition file decides only when both editions are usable. With just one, that edition is
// configured and the file is rewritten to match; with none, the map's configured edition stays as
// it is.
void NetwickClassicEnterpriseManager::ProbeInstallation(MapView& map, const EditionEnvironment& environment) {
  const bool classic = environment.classicInstalled();
  const bool enterprise = environment.enterpriseUsable();
  if (classic && enterprise) {
    const DWORD state = ReadEditionFile();
    map.SetWord(offset::kEditionState, state);
    if (state == kEditionClassic || state == kEditionEnterprise) {
      map.SetWord(offset::kConfiguredEdition, state);
      environment.setSourceBit(kEditionSourceFile);
    } else {
      // The file named neither edition (state 0), so the configured edition already in the map
      // stands.
      environment.setSourceBit(kEditionSourceRuntime);
    }
    return;
  }
  environment.setSourceBit(kEditionSourceRuntime);
  if (!classic && !enterprise) return;
  ReadEditionFile();  // creates the file when it is missing
  map.SetWord(offset::kEditionState, kEditionNone);
  map.SetWord(offset::kConfiguredEdition, classic ? kEditionClassic : kEditionEnterprise);
  WriteEditionFile(classic ? "Classic" : "Enterprise");
}

void NetwickClassicEnterpriseManager::AttachProcess(MapView& map, bool creator) {
  const DWORD self = GetCurrentProcessId();
  map.SetWord(offset::kRecentProcessId, self);
  if (IsHostProcess()) {
    bool listed = false;
    // Looks for the process's own id first, so that a process is not listed twice. The second loop
    // then takes the first slot holding 0; when the 100 slots are full the process goes unlisted.
    for (DWORD slot = 0; slot < kHostSlots && !listed; ++slot) listed = map.Word(offset::kHostProcessIds + 4 * slot) == self;
    for (DWORD slot = 0; slot < kHostSlots && !listed; ++slot) {
      if (map.Word(offset::kHostProcessIds + 4 * slot) != 0) continue;
      map.SetWord(offset::kHostProcessIds + 4 * slot, self);
      listed = true;
    }
  }
  const MapTime now = Now();
  map.SetTime(offset::kRecentAttached, now);
  // Zero seconds mean "not detached yet"; DetachFrom tests for that before it writes a time.
  map.SetTime(offset::kRecentDetached, MapTime{});
  if (creator) return;  // the creator has no entry in the ring
  const DWORD count = map.Word(offset::kAttachedCount);
  const DWORD index = map.Word(offset::kNextEntry);  // below the capacity: the header says so
  // The count stops at 132 while the index goes on around the ring; HeaderIsValid rejects a larger
  // count.
  if (count < kEntryCapacity) map.SetWord(offset::kAttachedCount, count + 1);
  // The next index is kept inside the ring, so that the 133rd process reuses entry 0.
  map.SetWord(offset::kNextEntry, (index + 1) % kEntryCapacity);
  // Index 131, the last, gives 668 + 131 * 116 = 15864, and the entry ends at 15980, inside the
  // 16384 bytes.
  const size_t entry = MapView::EntryAt(index);
  map.SetTime(entry + offset::kEntryAttached, now);
  map.SetTime(entry + offset::kEntryDetached, MapTime{});
  map.SetWord(entry + offset::kEntryProcessId, self);
  map.SetName(entry + offset::kEntryClientName, clientName_);
  map.SetName(entry + offset::kEntryProcessName, processName_);
  // Kept for DetachFrom, which finds the entry again by it; the creator keeps -1.
  entryIndex_ = static_cast<int>(index);
}

void NetwickClassicEnterpriseManager::DetachProcess() {
  {
    // The inner block frees the map before the dump is built, so other processes do not wait for
    // the text. Without a map the dump is still built and stored.
    EditionMapLock lock(*this, true);
    MapView* map = lock.map();
    if (map != nullptr) DetachFrom(*map);
  }
  StoreDumpText(BuildEditionManagerDump(), true);
}

void NetwickClassicEnterpriseManager::DetachFrom(MapView& map) {
  const DWORD self = GetCurrentProcessId();
  const MapTime now = Now();
  // An index of -1 means there is no entry to close, as for the creator.
  if (map.Word(offset::kAttachedCount) != 0 && entryIndex_ >= 0) {
    const size_t entry = MapView::EntryAt(static_cast<DWORD>(entryIndex_));
    const DWORD entryProcess = map.Word(entry + offset::kEntryProcessId);
    if (entryProcess == map.Word(offset::kRecentProcessId) &&
        map.Name(entry + offset::kEntryProcessName) == map.Name(offset::kCreatedProcessName) &&
        map.Name(entry + offset::kEntryClientName) == map.Name(offset::kRecentClientName))
      map.SetTime(offset::kRecentDetached, now);
    map.SetTime(entry + offset::kEntryDetached, now);
    if (IsHostName(map.Name(entry + offset::kEntryClientName)))
      for (DWORD slot = 0; slot < kHostSlots; ++slot)
        if (map.Word(offset::kHostProcessIds + 4 * slot) == entryProcess) map.SetWord(offset::kHostProcessIds + 4 * slot, 0);
  }
  // Only the process that made the map records this time, and only once: creationError_ rules out
  // those that found the map there.
  if (map.Time(offset::kCreatedDetached).seconds == 0 && creationError_ != ERROR_ALREADY_EXISTS &&
      map.Word(offset::kCreatedProcessId) == self && map.Name(offset::kCreatedClientName) == clientName_)
    map.SetTime(offset::kCreatedDetached, now);
  // Covers what the entry branch left open, and only while this process is still the latest to
  // attach; a later one has put its own id in the word.
  if (map.Time(offset::kRecentDetached).seconds == 0 && map.Word(offset::kRecentProcessId) == self &&
      map.Name(offset::kRecentClientName) == clientName_)
    map.SetTime(offset::kRecentDetached, now);
}

// Takes the manager lock before the map lock. A map that could not be had counts as 0 and gives 3,
// and so does a configured 2 when neither edition is usable.
DWORD NetwickClassicEnterpriseManager::GetConfiguredEdition() {
  std::lock_guard<std::recursive_mutex> guard(ManagerLock());
  EditionEnvironment environment = CurrentEnvironment();
  EditionMapLock lock(*this, true);
  MapView* map = lock.map();
  const DWORD configured = map != nullptr ? map->Word(offset::kConfiguredEdition) : 0;
  const bool installed = environment.classicInstalled() || environment.enterpriseUsable();
  return installed && (configured == kEditionClassic || configured == kEditionEnterprise) ? configured
                                                                                            : kEditionNotConfigured;
}

// --- the process's manager ----------------------------------------------------------------------------------

NetwickClassicEnterpriseManager* GetEditionManager(const char* applicationName, bool ask) {
  std::lock_guard<std::recursive_mutex> guard(ManagerLock());
  ManagerSlot& slot = TheManagerSlot();
  if (slot.manager != nullptr) {
    ++slot.references;
    // Reached only when the manager exists already: the call that makes it does not prompt,
    // whatever the value of ask.
    if (ask && (applicationName == nullptr || applicationName[0] == '\0')) slot.manager->PromptEditionChange();
    return slot.manager;
  }
  g_managerEverMade = true;
  ClearDumpText();
  slot.manager = new (std::nothrow) NetwickClassicEnterpriseManager(applicationName);
  // A failed allocation leaves no references, so the next call tries again.
  slot.references = slot.manager != nullptr ? 1 : 0;
  return slot.manager;
}

int ReleaseEditionManager() {
  // Tested before ManagerLock, which would otherwise create the lock in a process that had no
  // manager.
  if (!EditionManagerEverMade()) return 0;
  std::lock_guard<std::recursive_mutex> guard(ManagerLock());
  ManagerSlot& slot = TheManagerSlot();
  if (slot.manager == nullptr) return 0;
  // After two GetEditionManager calls, the first release answers 1 and the second goes on to
  // detach and answers 0.
  if (--slot.references > 0) return slot.references;
  // Must precede the delete, whose destructor unmaps the view that the detach times are written
  // to.
  slot.manager->DetachProcess();
  delete slot.manager;
  slot.manager = nullptr;
  slot.references = 0;
  return 0;
}
