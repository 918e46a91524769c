// The cache tree (the edit copy of the module definition dialogs) and its English copy made for a revision
// and codes, the working tree taking over a cache the user accepted, and the cached module text.
#include <algorithm>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"
#include "model/StoredProperties.h"

namespace {

constexpr int kDeviceKindCommModule = 2;
constexpr LONG kPathKindWorking = 2;

// Result codes of CreateNewCacheEnglish.
constexpr int kCacheNotFinished = 100;
constexpr int kCacheRevisionMissing = 101;
constexpr int kCacheHostFailed = 103;
constexpr int kCacheCreated = 200;

}  // namespace

int CDriveInterface::CreateNewCache(int nMajor, int nMinor, int nConfigCode, int* pnCacheHostSchemaInstance,
                                    int* pnResult) {
  int english = 0;
  return CreateNewCacheEnglish(nMajor, nMinor, nConfigCode, -1, -1, -1, pnCacheHostSchemaInstance, &english,
                               pnResult);
}

int CDriveInterface::CreateNewCacheRating(int nMajor, int nMinor, int nRatingCode, int nRatingOptions,
                                          int* pnCacheHostSchemaInstance, int* pnResult) {
  int english = 0;
  return CreateNewCacheEnglish(nMajor, nMinor, -1, nRatingCode, nRatingOptions, -1, pnCacheHostSchemaInstance,
                               &english, pnResult);
}

int CDriveInterface::CreateNewCacheEnglish(int nMajor, int nMinor, int nConfigCode, int* pnCacheHostSchemaInstance,
                                           int* pnEnglishCacheSchemaInstance, int* pnResult) {
  return CreateNewCacheEnglish(nMajor, nMinor, nConfigCode, -1, -1, -1, pnCacheHostSchemaInstance,
                               pnEnglishCacheSchemaInstance, pnResult);
}

int CDriveInterface::CreateNewCacheEnglish(int nMajor, int nMinor, int nRatingCode, int nRatingOptions,
                                           int* pnCacheHostSchemaInstance, int* pnEnglishCacheSchemaInstance,
                                           int* pnResult) {
  return CreateNewCacheEnglish(nMajor, nMinor, -1, nRatingCode, nRatingOptions, -1, pnCacheHostSchemaInstance,
                               pnEnglishCacheSchemaInstance, pnResult);
}

int CDriveInterface::CreateNewCacheEnglish(int nMajor, int nMinor, int nConfigCode, int nRatingCode,
                                           int nRatingOptions, int nLanguage, int* pnCacheHostSchemaInstance,
                                           int* pnEnglishCacheSchemaInstance, int* pnResult) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateNewCache 01";
  if (pnCacheHostSchemaInstance == nullptr || pnEnglishCacheSchemaInstance == nullptr || pnResult == nullptr)
    return 0;
  TRACE_DUMP(3, kTag,
             "Entered CreateNewCacheEnglish(nMajorRevision: %d, nMinorRevision: %d, nConfigCode: %d, nRatingCode: %d "
             "nRatingOptions: %d, nLanguage: %d",
             nMajor, nMinor, nConfigCode, nRatingCode, nRatingOptions, nLanguage);
  const int port = m_bUsesConnectedCommModule ? GetConnectedCommModulePort(kTreeWorking) : 0;
  const int brand = GetDeviceBrandCode(kTreeWorking, port);
  const int family = GetDeviceFamilyCode(kTreeWorking, port);
  if (nLanguage < 0) nLanguage = GetDeviceLanguageCode(kTreeWorking, port);

  *pnCacheHostSchemaInstance = 0;
  *pnResult = kCacheNotFinished;
  if ((nRatingCode >= 0 || nRatingOptions >= 0) && nConfigCode < 0) nConfigCode = m_nDeviceConfigCode;

  int exists = 0;
  if (!IsNewRevisionValid(nMajor, nMinor, nLanguage, &exists, kTreeWorking)) return 0;
  if (!exists) {
    *pnResult = kCacheRevisionMissing;
    return 1;
  }
  TRACE_DUMP(2, kTag,
             "m_nDeviceBrandCode: %d m_nDeviceLanguageCode: %d m_nDeviceFamilyCode: %d nConfigCode: %d nRatingCode: "
             "%d nRatingOptions: %d nMajorRevision: %d nMinorRevision: %d",
             brand, nLanguage, family, nConfigCode, nRatingCode, nRatingOptions, nMajor, nMinor);

  if (!DeleteCacheObjectTree() || !DeleteEnglishCacheObjectTree()) return 0;
  CopyWorkingPortTextsToCache();
  CopyWorkingPasswordsToCache();
  CopyStoredDefinitionsToCache();
  CopyWorkingConfigObjectsToCache();

  if (GetConnectedCommModulePort(kTreeWorking) < 1 && !IsProductType125()) {
    int defaultPort = 0;
    if (!GetDefaultCommModulePort(&defaultPort)) return 0;
    SetConnectedCommModulePort(kTreeWorking, defaultPort);
  }
  m_nCacheConnectedCommModulePort = m_nConnectedCommModulePort;

  int host = 0;
  if (!CreateCacheHostInstance(port, nMajor, nMinor, nLanguage, nConfigCode, &nRatingCode, &nRatingOptions,
                               pnResult))
    return 0;
  host = GetPortSchemaInstance(port, kTreeCache);
  if (IsProductType125()) {
    if (!InitializeStaticAssembly(host)) return 0;
    TRACE_DUMP(3, kTag, "CreateNewCache() Succeeded");
  }
  *pnCacheHostSchemaInstance = host;

  if (!IsProductType125() && !m_bUsesConnectedCommModule && !CreateCacheCommModule(host)) return 0;
  if (!m_bUsesConnectedCommModule && !IsProductType125()) UpdateDBMgrFromConnectedPort(kTreeCache);
  if (!UpdateEnglishModelDefFromModel(kTreeCache)) return 0;
  *pnEnglishCacheSchemaInstance = GetPortSchemaInstance(port, kTreeEnglishCache);
  *pnResult = kCacheCreated;
  return 1;
}

int CDriveInterface::CreateCacheHostInstance(int nPort, int nMajor, int nMinor, int nLanguage, int nConfigCode,
                                             int* pnRatingCode, int* pnRatingOptions, int* pnResult) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateNewCache 02";
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  if (*pnRatingCode < 0) *pnRatingCode = 0;
  if (*pnRatingOptions < 0) *pnRatingOptions = 0;
  LONG instance = 0;
  const HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceRating(
        GetDeviceBrandCode(kTreeWorking, nPort), nLanguage, GetDeviceFamilyCode(kTreeWorking, nPort), nConfigCode,
        *pnRatingCode, *pnRatingOptions, 0, nMajor, nMinor, &instance);
  });
  if (FAILED(hr) || instance <= 0) {
    TRACE_DUMP(1, kTag, "ERROR: calling ExternalCreateSchemaInstance: %08X", hr);
    *pnResult = kCacheHostFailed;
    return 0;
  }
  if (!MoveFNKData(GetPortSchemaInstance(nPort, kTreeWorking), instance)) return 0;
  if (*pnRatingCode == 0) {
    LONG rating = 0;
    LONG options = 0;
    const HRESULT rated = m_pIQXDriveSchemaManager->GetActiveRating(instance, &rating, &options);
    if (FAILED(rated)) {
      TRACE_DUMP(1, kTag, "ERROR: calling GetActiveRating: %08X", rated);
      *pnResult = kCacheHostFailed;
      return 0;
    }
    *pnRatingCode = rating;
    *pnRatingOptions = options;
  }
  // The cache took the working tree's port texts: the new host keeps its port's.
  const PortTexts texts = ReadPortTexts(kTreeCache, nPort);
  DeletePeripheral(kTreeCache, nPort, 1);
  if (!AddPeripheral(kTreeCache, nPort, instance, 1, CString(), CcvInfo())) return 0;
  RestorePortTexts(kTreeCache, nPort, texts);
  return 1;
}

int CDriveInterface::CreateCacheCommModule(int nHostSchemaInstance) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateNewCache 03";
  if (m_nConnectedCommModuleMajorRev == 0 || m_nConnectedCommModuleMinorRev == 0) {
    int major = 0;
    int minor = 0;
    int defaultPort = 0;
    if (!GetDefaultRevision(kDeviceKindCommModule, &major, &minor, 0, 0, 0, -1, CString())) return 0;
    if (!GetDefaultCommModulePort(&defaultPort)) return 0;
    SetConnectedCommModulePort(kTreeWorking, defaultPort);
    SetCommModuleRevision(major, minor, kTreeWorking);
  }
  TRACE_DUMP(2, kTag,
             "nHostSchemaInstance: %d ConnectedCommModule FamilyCode: %d ConfigCode: %d Port: %d MajorRev: %d "
             "MinorRev: %d",
             nHostSchemaInstance, m_nConnectedCommModuleFamilyCode, m_nConnectedCommModuleConfigCode,
             m_nConnectedCommModulePort, m_nConnectedCommModuleMajorRev, m_nConnectedCommModuleMinorRev);

  if (!SaveDBServerUIFlags() || !DisableDBServerUI()) return 0;
  auto createIn = [&](int nLanguage, int nMajor, int nMinor, LONG* pnInstance) {
    return m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceV2(
        m_nDeviceBrandCode, nLanguage, m_nConnectedCommModuleFamilyCode, m_nConnectedCommModuleConfigCode, 0, nMajor,
        nMinor, nHostSchemaInstance, pnInstance);
  };
  auto create = [&](int nMajor, int nMinor, LONG* pnInstance) {
    return createIn(m_nDeviceLanguageCode, nMajor, nMinor, pnInstance);
  };
  LONG commModule = 0;
  HRESULT hr = create(m_nConnectedCommModuleMajorRev, m_nConnectedCommModuleMinorRev, &commModule);
  if (FAILED(hr) && m_nDeviceLanguageCode != 0) {
    // A revision whose database exists in English only keeps its revision, as it did when the project was
    // opened: another revision in the workstation's language would change the module the user chose.
    TRACE_DUMP(2, kTag, "no database in language %d: English asked next. hr: %08X", m_nDeviceLanguageCode, hr);
    commModule = 0;
    hr = createIn(0, m_nConnectedCommModuleMajorRev, m_nConnectedCommModuleMinorRev, &commModule);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling ExternalCreateSchemaInstanceV2: %08X", hr);
    // The revision the project names has no database: the module's default revision is tried instead.
    int major = 0;
    int minor = 0;
    const int found = GetDefaultRevision(kDeviceKindCommModule, &major, &minor, 0, 0, 0, -1, CString());
    if (!found) {
      RestoreDBServerUIFlags();
      TRACE_DUMP(1, kTag, "ERROR: Call to GetDefaultRevision(%d) Failed: %d", kDeviceKindCommModule, found);
      m_nLastErrorCode = kErrorCreatingCommModule;
      return 0;
    }
    commModule = 0;
    hr = create(major, minor, &commModule);
    if (FAILED(hr)) {
      RestoreDBServerUIFlags();
      TRACE_DUMP(1, kTag, "ERROR: calling ExternalCreateSchemaInstanceV2: %08X", hr);
      m_nLastErrorCode = kErrorCreatingCommModule;
      return 0;
    }
    CString format = LoadModelString(model_strings::kCommModuleRevisionMissing);
    if (!model_strings::TakesIntegersOnly(format, 5)) format = model_strings::kCommModuleRevisionMissing.english;
    CString text;
    text.Format(format, m_nConnectedCommModuleMajorRev, m_nConnectedCommModuleMinorRev, m_nConnectedCommModulePort,
                major, minor);
    const CString caption = LoadModelString(model_strings::kUnrecognizedCommModule);
    MessageBoxW(GetMainWindowHandle(), text, caption, MB_ICONEXCLAMATION | MB_OK);
    SetCommModuleRevision(major, minor, kTreeWorking);
  }
  RestoreDBServerUIFlags();
  TRACE_DUMP(2, kTag, "Port Schema Instance: %d", static_cast<int>(commModule));

  const int port = m_nCacheConnectedCommModulePort;
  if (!MoveFNKData(GetPortSchemaInstance(port, kTreeCache), commModule)) return 0;
  const PortTexts texts = ReadPortTexts(kTreeCache, port);
  DeletePeripheral(kTreeCache, port, 1);
  if (!AddPeripheral(kTreeCache, port, commModule, 1, CString(), CcvInfo())) return 0;
  RestorePortTexts(kTreeCache, port, texts);
  TRACE_DUMP(3, kTag, "CreateNewCache() Succeeded");
  return 1;
}

int CDriveInterface::UpdateWorkingFromCache(int bUpdateTypeDefinition) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateWorkingFromCache 01";
  bool ccvChanged = false;
  for (int port = 0; port < kModelPortCount; ++port) {
    int bits = 0;
    CompareCcvInfo(kTreeWorking, kTreeCache, port, &bits, 1);
    if ((bits & 1) == 0) continue;
    ccvChanged = true;
    CcvInfo record;
    if (GetPortCcvInfo(port, record, kTreeCache)) SetPortCcvInfo(port, record, kTreeWorking);
  }

  const int allowCommit = m_bAllowCompositeModuleCommit;
  SetAllowCompositeModuleCommit(0);
  auto leave = [&](int nResult) {
    SetAllowCompositeModuleCommit(allowCommit);
    return nResult;
  };

  if (bUpdateTypeDefinition == 1) {
    const int networkPort = GetCommModulePortIfUsed(kTreeWorking);
    const int major = GetMajorRevision(kTreeCache, networkPort);
    const int minor = GetMinorRevision(kTreeCache, networkPort);
    if (major != GetMajorRevision(kTreeWorking, networkPort) || minor != GetMinorRevision(kTreeWorking, networkPort)) {
      if (!ApplyHostModuleRevision(major, minor, 1, 1, kTag)) return leave(0);
    }
  }

  const int hadNetworkDevice = HasNetworkPortDevice(kTreeWorking);
  if (!IsModified(kTreeCache) && hadNetworkDevice) {
    // Only the configuration-change values are taken over.
    const int deleted = DeleteCacheObjectTree();
    if (deleted && ccvChanged) SetModified(1, kTreeWorking);
    return leave(deleted);
  }
  const int ownPortBefore = GetCommModulePortIfUsed(kTreeWorking);
  std::vector<drive_model::PortPropertiesMoved> carried;
  if (!CarryNotLoadedStoredDataWithTheCacheMoves(carried)) return leave(0);
  if (!DeleteWorkingObjectTree(1)) {
    PutBackWhatNoDeviceFollowed(carried);
    return leave(0);
  }
  CopyCachePortTextsToWorking();
  CopyCachePasswordsToWorking();
  CopyCacheDefinitionsToStored();
  SetCommModuleRevision(m_nCacheConnectedCommModuleMajorRev, m_nCacheConnectedCommModuleMinorRev, kTreeWorking);
  CopyCacheConfigObjectsToStored();
  if (!LoadWorkingFromCache(1)) {
    PutBackWhatNoDeviceFollowed(carried);
    return leave(0);
  }
  ForgetOwnPortLeft(ownPortBefore);
  ValidatePortsAndRefresh(kTreeWorking);
  if (ccvChanged || !hadNetworkDevice) SetModified(1, kTreeWorking);

  SetAllowCompositeModuleCommit(allowCommit);
  if (IsConfigScriptSupported() && !CompositeModuleCommit()) return 0;
  return UpdateEnglishModelDefFromModel(kTreeWorking);
}

// In the port layout the module's own object holds the data of its communication module's port alone. When the
// module moved to another port, what the object stored under the port it left goes, as a moved child's does: the
// save writes it under the new port, and the old port's would stay beside it, read by nothing.
void CDriveInterface::ForgetOwnPortLeft(int nOldPort) {
  const int ownPort = GetCommModulePortIfUsed(kTreeWorking);
  if (!m_bUsesConnectedCommModule || nOldPort == ownPort || nOldPort < 1 || nOldPort >= kModelPortCount ||
      m_pNotRefcountedIModule == nullptr || !IsConfigScriptSupported())
    return;
  drive_model::PropertyHolder own;
  if (SUCCEEDED(own.Open(m_pNotRefcountedIModule))) drive_model::RemovePortProperties(own, nOldPort);
}

// The communication module the cache moved (the comparison moves it to the drive's port) is the same device, but
// the module's own object holds it, not a child that could follow it. One whose stored data was not loaded has only
// defaults in its instance: the saves would write those under its new port, and ForgetOwnPortLeft drop what the
// object stores under the old one. The port it left, when it is such a module and the cache holds its very copy at
// `nNewPort` (a module the cache gave another instance is a new device and moves nothing); 0 otherwise.
int CDriveInterface::NotLoadedCommModuleMovedFrom(int nNewPort) {
  const int oldPort = CachePortOrigin(nNewPort);
  if (!m_bUsesConnectedCommModule || oldPort == nNewPort || oldPort < 1 || oldPort >= kModelPortCount ||
      nNewPort < 1 || nNewPort >= kModelPortCount || !m_bPortStoredDataNotLoaded[oldPort] ||
      m_nCacheCopyOfNotLoadedPort[oldPort] == 0 ||
      m_nCachePortSchemaInstance[nNewPort] != m_nCacheCopyOfNotLoadedPort[oldPort] ||
      m_pNotRefcountedIModule == nullptr || !IsConfigScriptSupported())
    return 0;
  return oldPort;
}

// What the project stores of each device whose stored data was not loaded goes with the cache's moves before the
// working tree changes, whole or not at all: a moved child's on its own object (ReaddressPortChildModule then finds
// nothing left to move), such a communication module's on the module's own object. When one cannot, what was
// carried goes back, the user is told, and the working tree keeps every device where it was. The communication
// module's mark follows once the working tree took the cache over (LoadWorkingFromCache), so that the saves keep
// leaving what it stores there; a child's follows the child.
int CDriveInterface::CarryNotLoadedStoredDataWithTheCacheMoves(std::vector<drive_model::PortPropertiesMoved>& carried) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::LoadWorkingFromCache 03";
  if (m_pNotRefcountedIModule == nullptr || !IsConfigScriptSupported()) return 1;
  auto carry = [&](IUnknown* pObject, int from, int to) {
    drive_model::PortPropertiesMoved move{drive_model::PropertyHolder(), from, to};
    if (SUCCEEDED(move.holder.Open(pObject)) && drive_model::MovePortProperties(move.holder, from, to)) {
      carried.push_back(std::move(move));
      return true;
    }
    TRACE_DUMP(1, kTag, "ERROR: what port %d stores could not be stored under port %d: the devices stay", from, to);
    for (auto back = carried.rbegin(); back != carried.rend(); ++back)
      if (!drive_model::MovePortProperties(back->holder, back->nTo, back->nFrom))
        TRACE_DUMP(1, kTag, "ERROR: what port %d stored could not be put back under it", back->nFrom);
    carried.clear();
    ShowPortMoveRefused(from, to);
    return false;
  };
  // The moves MoveChildModulesWithTheCacheMoves lets a child follow.
  const int commModulePort = GetCommModulePortIfUsed(kTreeCache);
  for (int to = 0; to < kModelPortCount; ++to) {
    const int from = CachePortOrigin(to);
    if (from == to || from < 0 || from >= kModelPortCount || to == commModulePort || from == commModulePort ||
        !m_bPortStoredDataNotLoaded[from] || m_nCachePortSchemaInstance[to] == 0 || m_nPortSchemaInstance[from] == 0)
      continue;
    CComPtr<IModule> child;
    if (GetModulePort(&child, from, 1) && child != nullptr && !carry(child, from, to)) return 0;
  }
  const int commFrom = NotLoadedCommModuleMovedFrom(commModulePort);
  return commFrom == 0 || carry(m_pNotRefcountedIModule, commFrom, commModulePort) ? 1 : 0;
}

// A takeover that failed: what was carried for a device whose mark is still at the port it left (the device did not
// follow the cache's move there) goes back under that port, where the project reads it.
void CDriveInterface::PutBackWhatNoDeviceFollowed(std::vector<drive_model::PortPropertiesMoved>& carried) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateWorkingFromCache 02";
  for (auto back = carried.rbegin(); back != carried.rend(); ++back)
    if (m_bPortStoredDataNotLoaded[back->nFrom] &&
        !drive_model::MovePortProperties(back->holder, back->nTo, back->nFrom))
      TRACE_DUMP(1, kTag, "ERROR: what port %d stored could not be put back under it", back->nFrom);
  carried.clear();
}

int CDriveInterface::PortHoldsDefaultsOnly(int nPort, int nModuleType) const {
  if (nPort < 0 || nPort >= kModelPortCount) return 0;
  if (nModuleType == kTreeWorking) return m_bPortStoredDataNotLoaded[nPort] ? 1 : 0;
  if (nModuleType != kTreeCache) return 0;
  const int copy = m_nCacheCopyOfNotLoadedPort[CachePortOrigin(nPort)];
  return copy != 0 && m_nCachePortSchemaInstance[nPort] == copy ? 1 : 0;
}

// An upload into the cache leaves the instance where it was; the copy it filled is no longer the one of a device
// whose stored data was not loaded, so the working tree taking the cache over takes the values and the saves write
// them, where the mark would have kept the old stored ones instead.
void CDriveInterface::EndNotLoadedMarkOfValuesTaken(int nPort, int nModuleType) {
  if (nPort < 0 || nPort >= kModelPortCount) return;
  if (nModuleType == kTreeWorking) {
    m_bPortStoredDataNotLoaded[nPort] = 0;
    return;
  }
  const int copy = nModuleType == kTreeCache ? GetPortSchemaInstance(nPort, kTreeCache) : 0;
  if (copy == 0) return;
  for (int& notLoadedCopy : m_nCacheCopyOfNotLoadedPort)
    if (notLoadedCopy == copy) notLoadedCopy = 0;
}

// A device moved to another port in the cache (the comparison moves the communication module to the drive's port;
// the multi-drive module's slot settings exchange drives, and close the gap a deleted drive leaves) is the same
// device: its child module follows it, keeping what the user set in it (automatic device configuration enabled and
// shut down parent on fault, keying), where the port-by-port update would re-key the child left at each port for
// whichever device now sits there, and remove the child of a port left empty.
int CDriveInterface::MoveChildModulesWithTheCacheMoves() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::LoadWorkingFromCache 02";
  if (!IsConfigScriptSupported()) return 1;
  const int commModulePort = GetCommModulePortIfUsed(kTreeWorking);
  auto hasChild = [this](int port) {
    CComPtr<IModule> child;
    return GetModulePort(&child, port, 1) && child != nullptr;
  };
  auto isFree = [this](int port) {
    CComPtr<IModule> present;
    return m_nPortSchemaInstance[port] == 0 && GetModulePort(&present, port, 1) && present == nullptr;
  };
  struct Move {
    int from;
    int to;
    int instance;
  };
  std::vector<Move> moves;
  auto isSource = [&moves](int port) {
    return std::any_of(moves.begin(), moves.end(), [port](const Move& move) { return move.from == port; });
  };
  for (int to = 0; to < kModelPortCount; ++to) {
    const int from = CachePortOrigin(to);
    if (from == to || to == commModulePort || from == commModulePort || isSource(from)) continue;
    // The device at its new port in the cache (a new instance there forgets the move), and in the working tree
    // still at its old port with its child. Another device the cache took in at the old port since (an upload's,
    // the devices question's) gets a child of its own there, not the moved one's.
    if (m_nCachePortSchemaInstance[to] == 0 || m_nPortSchemaInstance[from] == 0 || !hasChild(from)) continue;
    moves.push_back({from, to, m_nPortSchemaInstance[from]});
  }
  // A target's child whose device moves nowhere belongs to a device the cache no longer holds (the deleted drive
  // whose slot the next one took): it goes first. One that cannot go keeps its port, and the move is left to the
  // port-by-port update.
  for (auto move = moves.begin(); move != moves.end();) {
    const int to = move->to;
    if (!isSource(to) && !isFree(to) && hasChild(to)) SetPortSchemaInstance(to, 0, kTreeWorking);
    if (!isSource(to) && !isFree(to)) {
      TRACE_DUMP(1, kTag, "ERROR: port %d keeps a child module: the child module of port %d cannot follow its device",
                 to, move->from);
      if (m_bPortStoredDataNotLoaded[move->from]) return 0;
      move = moves.erase(move);
    } else {
      ++move;
    }
  }
  // A device whose stored data was not loaded has what the project stores of it on its child alone, which the
  // port-by-port update would remove: a child of such a device that cannot follow refuses the takeover.
  bool notLoadedLeft = false;
  auto readdress = [&](int from, int to, int instance) {
    if (ReaddressPortChildModule(from, to, instance, kTag)) return true;
    // Left to the port-by-port update, which removes the old port's child and makes one at the new port.
    TRACE_DUMP(1, kTag, "ERROR: the child module of port %d could not follow its device to port %d", from, to);
    m_nPortSchemaInstance[to] = 0;
    m_nPortSchemaInstance[from] = instance;
    if (m_bPortStoredDataNotLoaded[from]) notLoadedLeft = true;
    return false;
  };
  // As the server's moves are followed: a child moves once its new port is free, so a chain of moves is followed
  // whatever the order of its ports. Devices that exchanged ports wait for each other: one child passes through a
  // free port.
  for (bool progress = true; progress && !moves.empty();) {
    progress = false;
    for (auto move = moves.begin(); move != moves.end();) {
      if (!isFree(move->to)) {
        ++move;
        continue;
      }
      if (!readdress(move->from, move->to, move->instance) && notLoadedLeft) return 0;
      move = moves.erase(move);
      progress = true;
    }
    const bool onlyExchanges =
        std::all_of(moves.begin(), moves.end(), [&](const Move& move) { return isSource(move.to); });
    if (progress || moves.empty() || !onlyExchanges) continue;
    int through = -1;
    for (int port = 0; port < kModelPortCount && through < 0; ++port)
      if (port != commModulePort && isFree(port) && m_nCachePortSchemaInstance[port] == 0) through = port;
    if (through < 0) {
      TRACE_DUMP(1, kTag, "ERROR: no free port for the child modules of devices that exchanged ports");
      break;
    }
    Move& first = moves.front();
    if (readdress(first.from, through, first.instance)) {
      first.from = through;
      progress = true;
    } else {
      if (notLoadedLeft) return 0;
      moves.erase(moves.begin());
    }
  }
  return 1;
}

int CDriveInterface::LoadWorkingFromCache(int bEvenWithNetworkPortDevice) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::LoadWorkingFromCache 01";
  if ((GetHostSchemaInstance(kTreeCache) == 0 && !m_bUsesConnectedCommModule) ||
      (bEvenWithNetworkPortDevice == 0 && HasNetworkPortDevice(kTreeWorking)))
    return 0;
  if (!m_bUsesConnectedCommModule) {
    if (m_nDeviceBrandCode != m_nCacheDeviceBrandCode) {
      TRACE_DUMP(1, kTag, "ERROR: Brand mismatch: Working: %d Cached: %d", m_nDeviceBrandCode,
                 m_nCacheDeviceBrandCode);
      return 0;
    }
    if (m_nDeviceFamilyCode != m_nCacheDeviceFamilyCode) {
      TRACE_DUMP(1, kTag, "ERROR: Family mismatch: Working: %d Cached: %d", m_nDeviceFamilyCode,
                 m_nCacheDeviceFamilyCode);
      return 0;
    }
  }

  SetDeviceConfigCode(m_nCacheDeviceConfigCode, kTreeWorking);
  SetDeviceRevision(m_nCacheDeviceFWMajorRev, m_nCacheDeviceFWMinorRev, kTreeWorking);
  SetDeviceRatingCode(m_nCacheDeviceRatingCode, kTreeWorking);
  SetDeviceRatingOptions(m_nCacheDeviceRatingOptions, kTreeWorking);
  SetDeviceLanguageCode(m_nCacheDeviceLanguageCode, kTreeWorking);
  TRACE_DUMP(3, kTag, "Brand: %d Lang: %d Family: %d Config: %d Rating: %d Options: %d Major: %d Minor: %d",
             m_nDeviceBrandCode, m_nDeviceLanguageCode, m_nDeviceFamilyCode, m_nDeviceConfigCode, m_nDeviceRatingCode,
             m_nDeviceRatingOptions, m_nDeviceFWMajorRev, m_nDeviceFWMinorRev);

  SetCommModuleFamilyCode(m_nCacheConnectedCommModuleFamilyCode, kTreeWorking);
  SetCommModuleConfigCode(m_nCacheConnectedCommModuleConfigCode, kTreeWorking);
  SetConnectedCommModulePort(kTreeWorking, m_nCacheConnectedCommModulePort);
  SetCommModuleRevision(m_nCacheConnectedCommModuleMajorRev, m_nCacheConnectedCommModuleMinorRev, kTreeWorking);
  TRACE_DUMP(3, kTag, "Comm Module Family: %d Config: %d Port: %d Major: %d Minor: %d",
             m_nConnectedCommModuleFamilyCode, m_nConnectedCommModuleConfigCode, m_nConnectedCommModulePort,
             m_nConnectedCommModuleMajorRev, m_nConnectedCommModuleMinorRev);

  // A device whose stored data was not loaded that the cache still holds (its very copy, at its port or where
  // the cache moved it with its child module, or the communication module with what the module's own object
  // stores of it) is the same device with the same defaults: its mark, which its new instance would end, stays,
  // so that the saves leave what the project stores of it.
  int stillNotLoaded[kModelPortCount] = {};
  for (int port = 0; port < kModelPortCount; ++port) stillNotLoaded[port] = PortHoldsDefaultsOnly(port, kTreeCache);
  if (!MoveChildModulesWithTheCacheMoves()) {
    TRACE_DUMP(1, kTag, "ERROR: a device whose stored data was not loaded cannot follow the cache's move");
    return 0;
  }
  if (const int commFrom = NotLoadedCommModuleMovedFrom(GetCommModulePortIfUsed(kTreeWorking))) {
    m_bPortStoredDataNotLoaded[commFrom] = 0;
    m_bPortStoredDataNotLoaded[GetCommModulePortIfUsed(kTreeWorking)] = 1;
  }
  // The mark is where the device's stored data is: a moved device's child took it along, or the child stayed.
  for (int port = 0; port < kModelPortCount; ++port)
    stillNotLoaded[port] = stillNotLoaded[port] && m_bPortStoredDataNotLoaded[port] ? 1 : 0;
  const int commPort = GetConnectedCommModulePort(kTreeWorking);
  if (commPort >= 0 && commPort < kModelPortCount)
    SetPortSchemaInstance(commPort, m_nCachePortSchemaInstance[commPort], kTreeWorking);
  for (int port = 0; port < kModelPortCount; ++port)
    if (port != commPort) SetPortSchemaInstance(port, m_nCachePortSchemaInstance[port], kTreeWorking);
  for (int port = 0; port < kModelPortCount; ++port)
    if (stillNotLoaded[port]) m_bPortStoredDataNotLoaded[port] = 1;
  UpdateADCCapabilities();

  CreateTempFileNames();
  TRACE_DUMP(3, kTag, "m_csTempFileName: %s", m_csTempFileName);
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kTag, "Port %d: Schema Instance: %d", port, GetPortSchemaInstance(port, kTreeWorking));
  const int host = GetHostSchemaInstance(kTreeWorking);
  if (host > 0) {
    if (m_pIQXDriveSchemaManager == nullptr) return 0;
    const HRESULT hr = m_pIQXDriveSchemaManager->SetPath(host, kPathKindWorking, CComBSTR(m_csTempFileName));
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling SetPath: %08X ", hr);
      return 0;
    }
  }
  int changed = 0;
  if (!UpdateTreeFromDeviceDefinitions(kTreeWorking, &changed, 1)) {
    TRACE_DUMP(1, kTag, "ERROR: calling UpdateTreeFromDeviceDefinitions");
    return 0;
  }

  // The cache is emptied; its instances now belong to the working tree.
  m_nCacheDeviceBrandCode = 0;
  m_nCacheDeviceLanguageCode = 0;
  m_nCacheDeviceFamilyCode = 0;
  m_nCacheDeviceConfigCode = -1;
  m_nCacheDeviceFWMajorRev = 0;
  m_nCacheDeviceFWMinorRev = 0;
  m_nCacheDeviceRatingCode = 0;
  m_nCacheDeviceRatingOptions = -1;
  for (int& instance : m_nCachePortSchemaInstance) instance = 0;
  for (int& copy : m_nCacheCopyOfNotLoadedPort) copy = 0;
  for (int port = 0; port < kModelPortCount; ++port) RecordCachePortOrigin(port, port);
  m_nCacheConnectedCommModuleFamilyCode = -1;
  m_nCacheConnectedCommModuleConfigCode = -1;
  m_nCacheConnectedCommModulePort = -1;
  m_nCacheConnectedCommModuleMajorRev = 0;
  m_nCacheConnectedCommModuleMinorRev = 0;

  SetModified(IsModified(kTreeCache), kTreeWorking);
  SetHostConfigChanged(IsHostConfigChanged(kTreeCache), 0, kTreeWorking);
  SetCommModuleConfigChanged(IsCommModuleConfigChanged(kTreeCache), 0, kTreeWorking);
  SetHostFlag119(IsHostFlag119Set(kTreeCache), 0, kTreeWorking);

  if (m_bNotifierAdvised) {
    AddUnsolicitedRequests(0);
  } else {
    StartNotifications();
  }
  AddUnsolicitedRequestsForPorts(kTreeWorking);
  return 1;
}

int CDriveInterface::AcceptCachedModuleText() {
  m_csSollenthPath = m_csCacheSollenthPath;
  return 1;
}
