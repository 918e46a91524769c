// The cache tree (the copy a definition dialog edits) brought in line with the peripherals the connected drive
// really has: the port instances re-read from the drive, the connected communication module kept (or made
// again at a free port), changed peripherals uploaded, configuration-change records carried over, the tree
// rebuilt and its language put back. The user agreed to take the drive's devices, not its values: the drive's
// own configuration (port 0) and the communication module's stay the module's, so that a download that follows
// still writes them. A failure stops at once; what was done stays done, and the dialog
// discards the cache tree.
#include <algorithm>
#include <iterator>

#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TraceLog.h"
#include "model/CcvInfo.h"
#include "model/DriveInterface.h"

namespace {

constexpr char16_t kSyncTag[] = u"  --CDriveInterface::SyncCachedPorts 01";
constexpr int kFirstPeripheralPort = 1;
constexpr int kLastPeripheralPort = 14;
// The multi-drive module's communication module has a fixed place.
constexpr int kMultiDriveCommModulePort = 5;
constexpr LONG kFlagUploadWithStreams = 1009;
constexpr LONG kUploadWithoutConfigObject = 7;
constexpr LONG kUploadWithConfigObject = 0x2000;
constexpr LONG kUploadStreams = 0x1000;
constexpr LONG kTransferSynchronisation = 5;
// Reply flags after which no further upload of the run is tried: cancelled, failed.
constexpr LONG kReplyStopsUploads = 0x10 | 0x400000 | 0x2;

}  // namespace

int CDriveInterface::GetNewConnectedCommModulePort(int nOldPort, int nFamilyCode, int nConfigCode,
                                                   int nHostSchemaInstance, int* pbCreate) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetNewConnectedCommModulePort 01";
  if (pbCreate != nullptr) *pbCreate = 0;
  if (UsesConnectedCommModule() == 1) return kMultiDriveCommModulePort;
  if (m_pIQXDriveSchemaManager == nullptr || pbCreate == nullptr) return 0;

  // The codes of the device at a port of the new host; -1 for an empty port.
  auto readPort = [&](int port, int* family, int* config) {
    LONG instance = 0;
    HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(nHostSchemaInstance, port, &instance);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetPortSchemaInstance(%d): %08X", port, hr);
      return false;
    }
    *family = *config = -1;
    if (instance == 0) return true;
    CComBSTR key;
    hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(instance, &key);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceDefinition(%d): %08X", static_cast<int>(instance), hr);
      return false;
    }
    DriveIdentityRecord identity{};
    ParseDriveIdentity(key.m_str != nullptr ? CString(key.m_str) : CString(), &identity);
    *family = identity.nFamilyCode;
    *config = identity.nConfigCode;
    return true;
  };

  int family = -1;
  int config = -1;
  const bool oldPortValid = nOldPort >= kFirstPeripheralPort && nOldPort <= kLastPeripheralPort;
  if (oldPortValid) {
    if (!readPort(nOldPort, &family, &config)) return 0;
    if (family == nFamilyCode && config == nConfigCode) return nOldPort;
  }
  const bool oldPortEmpty = oldPortValid && family == -1;
  int firstEmpty = 0;
  for (int port = kFirstPeripheralPort; port <= kLastPeripheralPort; ++port) {
    if (!readPort(port, &family, &config)) return 0;
    if (family == nFamilyCode && config == nConfigCode) return port;
    if (family == -1 && firstEmpty == 0) firstEmpty = port;
  }
  const int port = oldPortEmpty ? nOldPort : firstEmpty;
  if (port != 0) *pbCreate = 1;
  return port;
}

int CDriveInterface::SyncCachedPorts(int bFlag) {
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  const int host = GetHostSchemaInstance(kTreeCache);
  CString hostKey;
  if (!GetPortDefinition(kTreeCache, 0, hostKey)) {
    TRACE_DUMP(1, kSyncTag, "ERROR: Call to GetPortDefinition() Failed");
    return 0;
  }

  // What the communication module had in the cache tree.
  const int commPort = GetConnectedCommModulePort(kTreeCache);
  const bool hasCommPort = commPort >= kFirstPeripheralPort && commPort <= kLastPeripheralPort;
  CString commKey;
  CString commConfigObject;
  CcvInfo commRecord;
  HRESULT hr = S_OK;
  if (hasCommPort) {
    LONG commInstance = 0;
    hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, commPort, &commInstance);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kSyncTag, "ERROR: Call to GetDeviceDefinition: %08X", hr);
      return 0;
    }
    if (commInstance != 0) {
      CComBSTR key;
      hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(commInstance, &key);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kSyncTag, "ERROR: Call to GetDeviceDefinition: %08X", hr);
        return 0;
      }
      commKey = key.m_str != nullptr ? CString(key.m_str) : CString();
    }
    GetPortConfigObject(kTreeCache, commPort, commConfigObject);
    GetPortCcvInfo(commPort, commRecord, kTreeCache);
  }
  const int commFamily = GetCommModuleFamilyCode(kTreeCache);
  const int commConfig = GetCommModuleConfigCode(kTreeCache);
  int language = -1;
  if (!GetLanguagePort(0, &language, kTreeCache)) language = -1;
  // The drive's own configuration and record: the rebuilt tree's host comes from the drive, with its values.
  CString hostConfigObject;
  if (!GetPortConfigObject(kTreeCache, 0, hostConfigObject)) hostConfigObject.Empty();
  CcvInfo hostRecord;
  const bool hasHostRecord = GetPortCcvInfo(0, hostRecord, kTreeCache) != 0;

  // What every peripheral port held.
  CString configObjects[kModelPortCount];
  int families[kModelPortCount] = {};
  int configs[kModelPortCount] = {};
  for (int port = kFirstPeripheralPort; port <= kLastPeripheralPort; ++port) {
    if (!GetPortConfigObject(kTreeCache, port, configObjects[port])) configObjects[port].Empty();
    families[port] = GetDeviceFamilyCode(kTreeCache, port);
    configs[port] = GetDeviceConfigCode(kTreeCache, port);
  }

  CString moduleText;
  if (!GetModuleText(kTreeCache, moduleText)) return 0;
  LONG wasConnected = 0;
  hr = m_pIQXDriveSchemaManager->Connect(host, CComBSTR(moduleText), CComBSTR(u""), &wasConnected);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kSyncTag, "ERROR: Call to Connect(%d, %d): %08X", host, static_cast<int>(wasConnected), hr);
    return 0;
  }
  const LONG window = static_cast<LONG>(reinterpret_cast<intptr_t>(m_hParentWindow));
  LONG newHost = 0;
  {
    LONG flag = 0;
    LongCOMOperationScope bracket(*this);
    hr = m_pIQXDriveSchemaManager->RefreshNodeData(host, window, &newHost, &flag);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, kSyncTag, "ERROR: Call to RefreshNodeData(%d): %08X", host, hr);
    return 0;
  }
  if (wasConnected == 0) {
    hr = m_pIQXDriveSchemaManager->Disconnect(newHost, nullptr);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kSyncTag, "ERROR: Call to Disconnect(%d): %08X", static_cast<int>(newHost), hr);
      return 0;
    }
  }

  // Where the devices the comparison moved came from: the rebuilt tree gives every port a new instance.
  int movedFrom[kModelPortCount] = {};
  for (int port = 0; port < kModelPortCount; ++port) movedFrom[port] = CachePortOrigin(port);

  // The drive's port instances, the communication module's old port first.
  auto readPort = [&](int port) {
    LONG instance = 0;
    const HRESULT result = m_pIQXDriveSchemaManager->GetPortSchemaInstance(newHost, port, &instance);
    if (FAILED(result)) {
      TRACE_DUMP(1, kSyncTag, "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X", static_cast<int>(newHost),
                 port, result);
      return false;
    }
    SetPortSchemaInstance(port, instance, kTreeCache);
    return true;
  };
  if (hasCommPort && !readPort(commPort)) return 0;
  for (int port = kFirstPeripheralPort; port <= kLastPeripheralPort; ++port)
    if (port != commPort && !readPort(port)) return 0;

  int newCommPort = commPort;
  if (hasCommPort || UsesConnectedCommModule() == 1) {
    int create = 0;
    newCommPort = GetNewConnectedCommModulePort(commPort, commFamily, commConfig, newHost, &create);
    if (newCommPort == 0) return 0;
    if (create == 1 && !commKey.IsEmpty()) {
      LongCOMOperationScope bracket(*this);
      CComBSTR newHostKey;
      hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(newHost, &newHostKey);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kSyncTag, "ERROR: Call to GetDeviceDefinition: %08X", hr);
        return 0;
      }
      LONG exists = 0;
      hr = m_pIQXDriveDBManager != nullptr
               ? m_pIQXDriveDBManager->DoesDBExistV2(1, CComBSTR(commKey), CComBSTR(u""), newHostKey, &exists)
               : E_POINTER;
      if (FAILED(hr)) {
        TRACE_DUMP(1, kSyncTag, "ERROR: Call to DoesDBExistV2: %08X", hr);
        return 0;
      }
      if (exists != 0) {
        LONG instance = 0;
        LONG value = 0;
        hr = m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(1, CComBSTR(commKey), CComBSTR(u""), 0, newHost,
                                                              &instance, &value);
        if (FAILED(hr)) {
          TRACE_DUMP(1, kSyncTag, "ERROR: Call to CreateSchemaInstanceV2: %08X", hr);
          return 0;
        }
        hr = m_pIQXDriveSchemaManager->AddAdapterPort(newHost, newCommPort, instance, &value);
        if (FAILED(hr)) {
          TRACE_DUMP(1, kSyncTag, "ERROR: Call to AddAdapterPort: %08X", hr);
          return 0;
        }
      }
    }
  }

  // Peripherals that changed are uploaded from the drive until one upload is cancelled or fails; every
  // changed one takes the drive's configuration-change record.
  bool uploadsStopped = false;
  const LONG mainWindow = static_cast<LONG>(reinterpret_cast<intptr_t>(GetMainWindowHandle()));
  for (int port = kFirstPeripheralPort; port <= kLastPeripheralPort; ++port) {
    const int instance = GetPortSchemaInstance(port, kTreeCache);
    if (GetDeviceFamilyCode(kTreeCache, port) == families[port] &&
        GetDeviceConfigCode(kTreeCache, port) == configs[port]) {
      SetPortConfigObject(kTreeCache, port, configObjects[port]);
    } else {
      SetPortCcvInfo(port, CcvInfo(), kTreeCache);
      if (instance != 0) {
        LONG withStreams = 0;
        hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(instance, kFlagUploadWithStreams, &withStreams);
        if (FAILED(hr)) {
          TRACE_DUMP(1, kSyncTag, "ERROR: Call to GetDeviceAttributeFlag: %08X", hr);
          return 0;
        }
        LONG options = bFlag ? kUploadWithConfigObject : kUploadWithoutConfigObject;
        if (withStreams != 0) options |= kUploadStreams;
        if (!uploadsStopped) {
          LONG reply = 0;
          CComBSTR replyText;
          {
            LongCOMOperationScope bracket(*this);
            hr = m_pIQXDriveSchemaManager->ClientControlledUpload(instance, options, kTransferSynchronisation,
                                                                  mainWindow, &reply, &replyText);
          }
          if (FAILED(hr)) {
            TRACE_DUMP(1, kSyncTag, "ERROR: Call to ClientControlledUpload: %08X", hr);
            return 0;
          }
          if ((reply & kReplyStopsUploads) != 0) uploadsStopped = true;
        }
        const int onlineInstance = GetPortSchemaInstance(port, kTreeOnline);
        if (onlineInstance != 0) UploadCcvInfoForSchemaInstance(onlineInstance);
        CcvInfo onlineRecord;
        if (GetPortCcvInfo(port, onlineRecord, kTreeOnline)) SetPortCcvInfo(port, onlineRecord, kTreeCache);
      }
    }
    if (instance != 0 && wasConnected == 0) {
      hr = m_pIQXDriveSchemaManager->Disconnect(instance, nullptr);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kSyncTag, "ERROR: Call to Disconnect(%d): %08X", instance, hr);
        return 0;
      }
    }
  }

  if (!LoadOfflineObjectTree(newHost, newCommPort, kTreeCache, 0)) return 0;
  if (!SetPortConfigObject(kTreeCache, 0, hostConfigObject)) {
    TRACE_DUMP(1, kSyncTag, "ERROR: the drive's own configuration could not be put back");
    return 0;
  }
  if (hasHostRecord) SetPortCcvInfo(0, hostRecord, kTreeCache);
  if (newCommPort >= kFirstPeripheralPort && newCommPort <= kLastPeripheralPort) {
    SetPortConfigObject(kTreeCache, newCommPort, commConfigObject);
    SetPortCcvInfo(newCommPort, commRecord, kTreeCache);
  }
  int newHostAfterLanguage = 0;
  if (language < 0 || !ChangeLanguageDrive(language, &newHostAfterLanguage, kTreeCache))
    ChangeLanguageDrive(0, &newHostAfterLanguage, kTreeCache);
  // A moved device still at its port stays a moved device, and so does the communication module found at another
  // port of the drive: the working tree taking the cache over lets their child modules follow them.
  for (int port = kFirstPeripheralPort; port <= kLastPeripheralPort; ++port)
    if (movedFrom[port] != port && GetDeviceFamilyCode(kTreeCache, port) == families[port] &&
        GetDeviceConfigCode(kTreeCache, port) == configs[port])
      RecordCachePortOrigin(port, movedFrom[port]);
  if (hasCommPort && newCommPort != commPort && newCommPort >= kFirstPeripheralPort &&
      newCommPort <= kLastPeripheralPort && GetPortSchemaInstance(newCommPort, kTreeCache) != 0)
    RecordCachePortOrigin(newCommPort, movedFrom[commPort]);
  return 1;
}
