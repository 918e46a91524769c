// Puts a schema instance at a port of a tree. For a host project that keeps its ports in child modules (version
// 20 and later) the working tree also keeps the host module's children in step: a child is made and added when
// a port gets its first device, re-keyed when the device changes (or is re-created for a new host revision),
// removed when the port empties, and the module is committed at once unless it is new or the project is being imported or converted. The trees that a
// destruction or a reset of the model empties leave the children as they are: they stay the project's, as does the
// child of a port held for its device's return (HoldPortChildModule).
#include <exception>

#include "PVComponents/TraceLog.h"
#include "host/ModuleData.h"
#include "model/ConfigScriptHost.h"
#include "model/DriveInterface.h"
#include "services/DeviceCodes.h"

namespace {

constexpr LONG kTextDeviceTypeName = 15;

// Devices whose child module is given the host's mode value 2.
bool TakesModeValue2(int nFamily, int nConfig) {
  return (nFamily == 160 && (nConfig == 128 || nConfig == 129)) ||
         (nFamily == 0 && (nConfig == 19 || nConfig == 37 || nConfig == 38)) || nFamily == 255;
}

// Reads one number of the key and writes it only when it differs; the read's failure leaves the write to decide.
template <class Getter, class Putter>
HRESULT AlignKeyValue(Getter get, Putter put, LONG wanted) {
  LONG current = 0;
  if (SUCCEEDED(get(&current)) && current == wanted) return S_OK;
  return put(wanted);
}

}  // namespace

void CDriveInterface::SetPortSchemaInstance(int nPort, int nSchemaInstance, int nModuleType) {
  if (nPort < 0 || nPort >= kModelPortCount) return;
  int* instances = Tree(nModuleType).pnPortSchemaInstance;
  if (instances == nullptr) return;
  const int old = instances[nPort];
  instances[nPort] = nSchemaInstance;
  if (nModuleType == kTreeCache && nSchemaInstance != old) m_nCachePortMovedFrom[nPort] = kNoCachePortMove;
  if (nModuleType != kTreeWorking) return;
  // Another instance on the port holds a device of its own: what could not be loaded for the old one is no
  // longer the port's, and a removed device's stored data goes with it.
  if (nSchemaInstance != old) {
    // A device removed while its child is held leaves its stored data in that child for the device put back.
    if (old != 0 && nSchemaInstance == 0)
      m_bHeldChildStoredDataNotLoaded[nPort] =
          m_nPortChildHold[nPort] != drive_module::kHoldChildReleased && m_bPortStoredDataNotLoaded[nPort] ? 1 : 0;
    m_bPortStoredDataNotLoaded[nPort] = 0;
  }
  if (m_bDestroying || m_bResettingModel || !IsConfigScriptSupported() || nPort == GetCommModulePortIfUsed(kTreeWorking)) return;
  // A module of the card-only format has no drive and keeps no child module: a definition that leaves the format
  // fills its ports before the format is left, and the drive made next gives them their children (a child made
  // here had no scripts, and came before the adapter's).
  if (config_script::TypeDefinitionConfigId(m_pNotRefcountedIModule, "SetPortSchemaInstance") ==
      device_codes::kFormatCardOnly)
    return;
  CString key;
  if (nSchemaInstance == old) {
    // The same instance again: only a port that still names a device has a child to look after.
    GetPortDefinition(kTreeWorking, nPort, key);
    if (key.IsEmpty()) return;
  }
  // The device put back into a held child whose stored data was not loaded holds defaults over that data again, so
  // that the saves keep it rather than write the defaults over it.
  const bool takesHeldChildNotLoaded = nSchemaInstance != 0 && old == 0 &&
                                       m_nPortChildHold[nPort] == drive_module::kHoldChildHeld &&
                                       m_bHeldChildStoredDataNotLoaded[nPort];
  try {
    if (!KeepChildModuleInStep(nPort, nSchemaInstance, old, key)) {
      instances[nPort] = 0;
    } else if (nSchemaInstance != 0) {
      if (takesHeldChildNotLoaded) m_bPortStoredDataNotLoaded[nPort] = 1;
      m_nPortChildHold[nPort] = drive_module::kHoldChildReleased;  // the port's device has its child again
      m_bHeldChildStoredDataNotLoaded[nPort] = 0;
    }
  } catch (const std::exception& error) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetPortSchemaInstance 01", "ERROR: Exception caught SetPortSchemaInstance: %hs",
               error.what());
  }
}

int CDriveInterface::CachePortOrigin(int nPort) const {
  if (nPort < 0 || nPort >= kModelPortCount) return nPort;
  const int origin = m_nCachePortMovedFrom[nPort];
  return origin >= 0 && origin < kModelPortCount ? origin : nPort;
}

void CDriveInterface::RecordCachePortOrigin(int nPort, int nOrigin) {
  if (nPort < 0 || nPort >= kModelPortCount) return;
  const bool moved = nOrigin != nPort && nOrigin >= 0 && nOrigin < kModelPortCount;
  m_nCachePortMovedFrom[nPort] = moved ? nOrigin : kNoCachePortMove;
}

int CDriveInterface::KeepChildModuleInStep(int nPort, int nSchemaInstance, int nOldSchemaInstance,
                                           const CString& csKey) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::SetPortSchemaInstance 02";
  CString portText;
  portText.Format(u"%d", nPort);
  CComBSTR portKey(portText);

  CComPtr<ICompositeModule> composite;
  HRESULT hr = m_pNotRefcountedIModule != nullptr
                   ? m_pNotRefcountedIModule->QueryInterface(IID_ICompositeModule, reinterpret_cast<void**>(&composite))
                   : E_POINTER;
  if (FAILED(hr) || composite == nullptr) {
    TRACE_DUMP(1, kTag, "m_pNotRefcountedIModule: %08X", hr);
    return 0;
  }

  if (nSchemaInstance == 0) {
    if (nOldSchemaInstance == 0 && csKey.IsEmpty()) return 1;
    // A safety-interface peripheral re-created for a new host revision (which opening a module does as its
    // adapter is read) is the same device: its child stays, with the keying, name and properties the user gave
    // it, and is re-keyed when the new instance is set.
    // A held child stays for the device that may come back (HoldPortChildModule).
    if (m_bUpdatingPeripheralsForHost || m_nPortChildHold[nPort] != drive_module::kHoldChildReleased) return 1;
    return RemovePortChildModule(composite, nPort, portKey);
  }

  CComPtr<IModule> child;
  if (!GetModulePort(&child, nPort, 1)) {
    // Without knowing whether the port has a child, making one could give the port two.
    TRACE_DUMP(1, kTag, "ERROR: GetModulePort(%d) failed", nPort);
    return 0;
  }
  if (m_bOpeningFromConfigScript && child != nullptr) return 1;  // the child read from the project stays
  m_bSavePending = 1;
  // A held child giving way goes only once the port's new device has its own child: a child that cannot be made
  // leaves the held one where it was.
  CComPtr<IModule> held;
  if (child != nullptr && nOldSchemaInstance == 0 && m_nPortChildHold[nPort] == drive_module::kHoldChildGivesWay)
    held.Attach(child.Detach());

  // A port without a child gets one as for its first device, also when the model kept the port's device (a
  // reloaded tree keeps a port holding the same device): a device is never dropped for want of its child.
  const bool firstDevice = nOldSchemaInstance == 0 || child == nullptr;
  bool created = false;
  if (firstDevice && child == nullptr) {
    CComPtr<IUnknown> made;
    hr = composite->CreateChildModule(1, 0, GetCommModuleKeyingId(), &made);
    if (FAILED(hr) || made == nullptr) {
      TRACE_DUMP(1, kTag, "ERROR: CreateChildModule failed: %08X", hr);
      return 0;
    }
    hr = made->QueryInterface(IID_IModule, reinterpret_cast<void**>(&child));
    if (FAILED(hr) || child == nullptr) {
      TRACE_DUMP(1, kTag, "ERROR: QueryInterface failed: %08X", hr);
      m_nLastErrorCode = kErrorHostObjectUnavailable;
      return 0;
    }
    created = true;
  }
  // A child made here and not yet added leaves no trace in the project once let go of; one already added
  // is removed again, so the project never keeps a child for a port that the model gave up.
  bool added = false;
  auto giveUp = [&]() {
    if (created) {
      HRESULT removed = S_OK;
      if (added) removed = composite->RemoveChildModule(portKey);
      TRACE_DUMP(1, kTag, "Child module made for port %d taken back: %08X", nPort, removed);
      if (m_pPortModules[nPort].p == child.p) m_pPortModules[nPort] = held;  // the held child, if any, stays
    }
    return 0;
  };

  CComPtr<IConfigurableCIPKey2> cipKey;
  hr = child != nullptr ? child->QueryInterface(IID_IConfigurableCIPKey2, reinterpret_cast<void**>(&cipKey))
                        : E_POINTER;
  if (FAILED(hr) || cipKey == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: QueryInterface IConfigurableCIPKey2 failed: %08X", hr);
    return giveUp();
  }
  const int family = GetDeviceFamilyCode(kTreeWorking, nPort);
  const int config = GetDeviceConfigCode(kTreeWorking, nPort);
  const LONG productCode = config * 256 + family;
  if (!AlignChildKey(cipKey, nPort, nSchemaInstance, productCode)) return giveUp();

  if (firstDevice) {
    m_pPortModules[nPort] = child;
    CComPtr<ITopology> topology;
    hr = child->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology));
    if (FAILED(hr) || topology == nullptr) {
      TRACE_DUMP(1, kTag, "ERROR: creating ITopology: %08X", hr);
      return 1;
    }
    CComPtr<IPort> port;
    hr = topology->get_Port(&port);
    if (FAILED(hr) || port == nullptr) {
      TRACE_DUMP(1, kTag, "ERROR: creating IPort: %08X", hr);
      return 1;
    }
    hr = port->put_Address(portKey);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: put_Address(%s): %08X", portText, hr);
      return 1;
    }
    if (created) {
      if (TakesModeValue2(family, config)) {
        hr = child->put_KeyingID(2);
        if (FAILED(hr)) {
          TRACE_DUMP(1, kTag, "ERROR: put_KeyingID failed: %08X", hr);
          return giveUp();
        }
      }
      if (held != nullptr) {
        hr = composite->RemoveChildModule(portKey);
        if (FAILED(hr)) {
          TRACE_DUMP(1, kTag, "ERROR: RemoveChildModule of the held child failed: %08X", hr);
          return giveUp();
        }
        held.Release();
        m_nPortChildHold[nPort] = drive_module::kHoldChildReleased;
      }
      hr = composite->AddChildModule(child);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: AddChildModule failed: %08X", hr);
        return giveUp();
      }
      added = true;
    }
    if (productCode == device_codes::kSafetyCardProductCode) UpdateSafetyInterface();
  }
  if (!CommitChildModules()) return giveUp();
  return 1;
}

int CDriveInterface::RemovePortChildModule(ICompositeModule* pComposite, int nPort, const CComBSTR& bstrPortKey) {
  const HRESULT hr = pComposite->RemoveChildModule(bstrPortKey);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetPortSchemaInstance 02", "ERROR: RemoveChildModule failed: %08X", hr);
    return 0;
  }
  m_nPortChildHold[nPort] = drive_module::kHoldChildReleased;
  m_bHeldChildStoredDataNotLoaded[nPort] = 0;
  m_pPortModules[nPort].Release();
  UpdateSafetyInterface();
  m_bSavePending = 1;
  return CommitChildModules();
}

int CDriveInterface::HoldPortChildModule(int nPort, int nHold, int* pnBefore) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::HoldPortChildModule 01";
  // Port 0 has a child only where the drive is a port of the module (a multi-drive module's slot drive).
  if (nPort < 0 || nPort >= kModelPortCount || (nPort == 0 && GetCommModulePortIfUsed(kTreeWorking) == 0) ||
      nHold < drive_module::kHoldChildReleased || nHold > drive_module::kHoldChildGivesWay)
    return 0;
  if (pnBefore != nullptr) *pnBefore = m_nPortChildHold[nPort];
  if (nHold != drive_module::kHoldChildReleased) {
    m_nPortChildHold[nPort] = nHold;
    return 1;
  }
  if (m_nPortChildHold[nPort] == drive_module::kHoldChildReleased) return 1;
  // Only a child that its device left behind goes: a port holding a device keeps the device's child. A child that
  // cannot go stays held.
  CComPtr<IModule> child;
  if (IsConfigScriptSupported() && GetPortSchemaInstance(nPort, kTreeWorking) == 0 &&
      nPort != GetCommModulePortIfUsed(kTreeWorking) && !GetModulePort(&child, nPort, 1)) {
    TRACE_DUMP(1, kTag, "ERROR: GetModulePort(%d) failed", nPort);
    return 0;
  }
  if (child == nullptr) {
    m_nPortChildHold[nPort] = drive_module::kHoldChildReleased;
    return 1;
  }
  CComPtr<ICompositeModule> composite;
  const HRESULT hr = m_pNotRefcountedIModule != nullptr
                         ? m_pNotRefcountedIModule->QueryInterface(IID_ICompositeModule,
                                                                   reinterpret_cast<void**>(&composite))
                         : E_POINTER;
  if (FAILED(hr) || composite == nullptr) {
    TRACE_DUMP(1, kTag, "m_pNotRefcountedIModule: %08X", hr);
    return 0;
  }
  CString portText;
  portText.Format(u"%d", nPort);
  return RemovePortChildModule(composite, nPort, CComBSTR(portText));
}

int CDriveInterface::AlignChildKey(IConfigurableCIPKey2* pKey, int nPort, int nSchemaInstance, LONG nProductCode) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::SetPortSchemaInstance 03";
  IConfigurableCIPKey2* key = pKey;
  HRESULT hr = AlignKeyValue([key](LONG* v) { return key->get_VendorID(v); },
                             [key](LONG v) { return key->put_VendorID(v); }, 1);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: put_VendorID failed: %08X", hr);
    return 0;
  }
  hr = AlignKeyValue([key](LONG* v) { return key->get_ProductType(v); },
                     [key](LONG v) { return key->put_ProductType(v); }, m_nProductType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: put_ProductType failed: %08X", hr);
    return 0;
  }
  hr = AlignKeyValue([key](LONG* v) { return key->get_ProductCode(v); },
                     [key](LONG v) { return key->put_ProductCode(v); }, nProductCode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: put_ProductCode failed: %08X", hr);
    return 0;
  }
  // A key never carries major revision 0.
  const int major = GetMajorRevision(kTreeWorking, nPort);
  hr = AlignKeyValue([key](LONG* v) { return key->get_MajorRevision(v); },
                     [key](LONG v) { return key->put_MajorRevision(v); }, major != 0 ? major : 1);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: put_MajorRevision failed: %08X", hr);
    return 0;
  }
  hr = AlignKeyValue([key](LONG* v) { return key->get_MinorRevision(v); },
                     [key](LONG v) { return key->put_MinorRevision(v); }, GetMinorRevision(kTreeWorking, nPort));
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: put_MinorRevision failed: %08X", hr);
    return 0;
  }

  CComBSTR name;
  hr = m_pIQXDriveSchemaManager != nullptr
           ? m_pIQXDriveSchemaManager->GetDeviceTextAttribute(nSchemaInstance, kTextDeviceTypeName, &name)
           : E_POINTER;
  CString wantedName;
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: call to GetDeviceTextAttribute(%d): %08X SI: %d", kTextDeviceTypeName, hr,
               nSchemaInstance);
    wantedName = LoadModelString(model_strings::kUnknownDevice);
  } else {
    wantedName = name.m_str != nullptr ? CString(name.m_str) : CString();
  }
  CComBSTR currentName;
  if (FAILED(key->get_ProductName(&currentName)) ||
      CString(currentName.m_str != nullptr ? currentName.m_str : u"") != wantedName) {
    CComBSTR text(wantedName);
    hr = key->put_ProductName(text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: put_ProductName failed: %08X", hr);
      return 0;
    }
  }
  return 1;
}

int CDriveInterface::CommitChildModules() {
  if (IsNewModule() || IsImportingOrConverting()) return 1;
  if (!CompositeModuleCommit()) {
    TRACE_DUMP(1, u"  --CDriveInterface::SetPortSchemaInstance 04", "ERROR: ImmediateCommit failed: %08X", E_FAIL);
    return 0;
  }
  return 1;
}
