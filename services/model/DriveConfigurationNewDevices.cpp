// Devices added to and deleted from a drive through the drive database server's port validation, which decides
// where a device may go and what an addition or deletion displaces: the safety option card, any new device the
// user chooses, and the deletion of a port's device with the description of what it displaced.
#include <vector>

#include "PVComponents/PortValidationInfo.h"
#include "PVComponents/TraceLog.h"
#include "model/CcvInfo.h"
#include "model/CompositeCommitHold.h"
#include "model/DriveInterface.h"
#include "services/DeviceCodes.h"

namespace {

// Both ends are valid: an answer of 0 or 14 is accepted as the card's port, -1 or 15 is not.
constexpr int kLowestPort = 0;
constexpr int kHighestPort = 14;
constexpr LONG kFlagCustomDevice = 2008;
// The last number handed to the server's AddNewDevice: AddSafetyCard sends the first with its
// device list and a port, the model's own AddNewDevice sends the second with the port left at -1.
constexpr LONG kAddListedDevice = 2;
constexpr LONG kAddChosenDevice = 0;

// The devices a safety card addition may add: the card alone.
const char16_t kSafetyCardDeviceList[] =
    u"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>160</FamilyCode>"
    u"<ConfigCode>66</ConfigCode></DeviceIdentity></Devices>";
// The custom devices a new-device addition may offer when the drive takes custom devices (the tabs are the
// server's expected form).
const char16_t kCustomDeviceDescription[] =
    u"<CustomDeviceInfo><DeviceIdentity><VendorID>1</VendorID><FamilyCode>0</FamilyCode>\t\t\t<ConfigCode>33"
    u"</ConfigCode></DeviceIdentity><DeviceIdentity><VendorID>1</VendorID><FamilyCode>0</FamilyCode>\t\t\t"
    u"<ConfigCode><MinMax Min=\"0\" Max=\"15\"/></ConfigCode></DeviceIdentity></CustomDeviceInfo>";

// Port 0 is the host drive and is left out, so a move from or to it is not handled as a
// peripheral's.
bool IsDevicePort(int nPort) { return nPort >= 1 && nPort < kModelPortCount; }

CString DriveConfigurationNewDevicesText(const CComBSTR& text) { return text.m_str != nullptr ? CString(text.m_str) : CString(); }

}  // namespace

// Finds a port, asks whether the card may go there, adds it, checks what was added and then brings
// the tree in line. Returns the card's port or -1. The tree's ports are not touched until the
// server's answer has passed the checks.
int CDriveInterface::AddSafetyCard(int nModuleType, int nValue) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::AddSafetyCard 01";
  if (m_pIQXPortValidation == nullptr) return -1;
  const int host = GetHostSchemaInstance(nModuleType);
  CComBSTR empty(u"");
  CComBSTR devices(kSafetyCardDeviceList);

  CString portList;
  HRESULT hr = S_OK;
  const int port = FirstPortForNewSafetyCard(nModuleType, &portList, &hr);
  // A failed call is only traced here; the empty port list below is what ends the method.
  if (FAILED(hr))
    TRACE_DUMP(1, kTag,
               "ERROR: Call to PortValidation GetAvailablePortsForNewDevice returned: (%s) for legal ports and hr "
               "return code was : %08X",
               portList, hr);
  if (portList.IsEmpty()) {
    TRACE_DUMP(1, kTag,
               "ERROR: Call to PortValidation GetAvailablePortsForNewDevice returned no available ports - empty "
               "string, and hr return code was : %08X",
               hr);
    return -1;
  }
  // The list can name ports and still yield none, for instance when its only port is the one kept
  // for the adapter; port is then -1.
  if (port < kLowestPort || port > kHighestPort) {
    TRACE_DUMP(1, kTag,
               "ERROR: Call to PortValidation GetAvailablePortsForNewDevice did not return a valid port number: %d, "
               "full legal port list (%s)",
               port, portList);
    return -1;
  }
  TRACE_DUMP(1, kTag, "DATA: For PortValidation calls, Host Schema Instance: %d, Port #: %d, full legal port list (%s)",
             host, port, portList);

  // canAdd starts at 0, so a failed call that writes nothing ends in the refusal below.
  LONG canAdd = 0;
  hr = InLongCOMOperation(
      this, [&] { return m_pIQXPortValidation->CanAddNewDevice(host, empty, port, devices, 1, &canAdd); });
  if (FAILED(hr))
    TRACE_DUMP(1, kTag,
               "ERROR: Call to PortValidation CanAddNewDevice failed, schemaInstance: %d, port nbr: %d, Can Add: %d, "
               "return hr code: %08X",
               host, port, static_cast<int>(canAdd), hr);
  if (canAdd != 1) {
    TRACE_DUMP(1, kTag,
               "ERROR: Call to PortValidation CanAddNewDevice did not return nCanADD value of 1, normal can not add "
               "value is 0, actual value: %d",
               static_cast<int>(canAdd));
    return -1;
  }

  hr = InLongCOMOperation(this, [&] { return m_pIQXPortValidation->SetLCID(m_nLocale); });
  if (FAILED(hr)) TRACE_DUMP(1, kTag, "DATA: Call to PortValidation SetLCID had hr return value of: %08X", hr);

  CComBSTR added;
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXPortValidation->AddNewDevice(host, empty, port, empty, devices, nValue, 1, kAddListedDevice, &added);
  });
  const CString addedText = DriveConfigurationNewDevicesText(added);
  if (FAILED(hr))
    TRACE_DUMP(1, kTag,
               "ERROR: Call to PortValidation AddNewDevice failed with hr return code: %08X, full add device return "
               "string: (%s)",
               hr, addedText);
  // The text decides, not hr: it is what tells which device was added and where.
  if (addedText.IsEmpty()) {
    TRACE_DUMP(1, kTag, "ERROR: Call to PortValidation AddNewDevice returned empty string - nothing was added.");
    return -1;
  }
  if (!WasSafetyCardAdded(addedText)) return -1;
  // The port is taken from the server's answer and not from the request, since everything after
  // this acts on where the card was put.
  const int cardPort = GetPortFromValidationText(addedText, 1);
  if (cardPort < kLowestPort || cardPort > kHighestPort) {
    TRACE_DUMP(1, kTag,
               "ERROR: Call to PortValidation AddNewDevice did not return a valid available port, port nbr:  %d, "
               "full added device string: %s",
               cardPort, addedText);
    return -1;
  }
  // The device the card displaced moves first: the card may have taken the port it left.
  const QXPortValidationInfo record = ParsePortValidationInfo(addedText);
  // A move is a pair of old and new port. If the card goes to port 4 and the device there moves to
  // 5, its data is taken to 5 before RefreshAddedPort resets the name, configuration object and
  // CCV info of port 4. With a negative new port there is nowhere to follow, and only the card's
  // port is refreshed.
  if (!record.m_FurtherMoves.empty() && record.m_FurtherMoves.front().second >= 0 &&
      !MoveDisplacedDevice(nModuleType, record.m_FurtherMoves.front().first, record.m_FurtherMoves.front().second,
                           cardPort))
    return -1;
  RefreshAddedPort(nModuleType, cardPort);
  return cardPort;
}

int CDriveInterface::FirstPortForNewSafetyCard(int nModuleType, CString* pcsPortList, HRESULT* phr) {
  if (pcsPortList != nullptr) pcsPortList->Empty();
  // Preset so that a missing validation server reads as a failure and not as an empty list.
  if (phr != nullptr) *phr = E_POINTER;
  if (m_pIQXPortValidation == nullptr) return -1;
  const int host = GetHostSchemaInstance(nModuleType);
  CComBSTR empty(u"");
  CComBSTR devices(kSafetyCardDeviceList);
  CComBSTR ports;
  const HRESULT hr = InLongCOMOperation(
      this, [&] { return m_pIQXPortValidation->GetAvailablePortsForNewDevice(host, empty, devices, 1, &ports); });
  if (phr != nullptr) *phr = hr;
  const CString portList = DriveConfigurationNewDevicesText(ports);
  if (pcsPortList != nullptr) *pcsPortList = portList;
  std::vector<QXPortValidationInfo> records;
  ParsePortValidationInfoList(portList, records);
  // The port the drive's adapter is still to take is no place for the card: the adapter would find it taken.
  const int adapterToCome = PortOfAdapterToCome(nModuleType);
  // An old port of -1 marks a new device, one that comes from no port. With the records (-1,4) and
  // (-1,5) and the adapter due at 4, the result is 5. Otherwise the first such record in the
  // server's order wins.
  for (const QXPortValidationInfo& record : records)
    if (record.m_PrimaryMove.first == -1 && record.m_PrimaryMove.second != adapterToCome)
      return record.m_PrimaryMove.second;
  return -1;
}

int CDriveInterface::WasSafetyCardAdded(const CString& csText) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::WasSafetyCardAdded 01";
  const QXPortValidationInfo added = ParsePortValidationInfo(csText);
  PortDeviceIdentity identity;
  // Text in which no added device can be read counts as not added, just like a device of another
  // kind.
  if (!added.ReadPortValidationXml(-1, 0, identity)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceIdentity(%s) no added device was found", csText);
    return 0;
  }
  if (device_codes::IsSafetyCard(identity.nFamilyCode, identity.nConfigCode)) return 1;
  TRACE_DUMP(1, kTag, "ERROR: the added device was not the safety card: %s", csText);
  return 0;
}

int CDriveInterface::GetPortFromValidationText(const CString& csText, int bSingle) {
  std::vector<QXPortValidationInfo> records;
  if (bSingle) {
    records.push_back(ParsePortValidationInfo(csText));
  } else {
    ParsePortValidationInfoList(csText, records);
  }
  // Moves of existing devices are passed over: (3,5) followed by (-1,2) gives 2.
  for (const QXPortValidationInfo& record : records)
    if (record.m_PrimaryMove.first == -1) return record.m_PrimaryMove.second;
  return -1;
}

int CDriveInterface::GetDisplacedPortFromValidationText(const CString& csText) {
  const QXPortValidationInfo record = ParsePortValidationInfo(csText);
  // This is where the first displaced device goes, not where the added one went; the result is -1
  // when nothing was displaced.
  return record.m_FurtherMoves.empty() ? -1 : record.m_FurtherMoves.front().second;
}

int CDriveInterface::RefreshAddedPort(int nModuleType, int nPort) {
  CompositeCommitHold hold(m_bAllowCompositeModuleCommit);
  // Stays 0 without a schema manager, which records the port as empty.
  LONG instance = 0;
  if (m_pIQXDriveSchemaManager != nullptr)
    m_pIQXDriveSchemaManager->GetPortSchemaInstance(GetHostSchemaInstance(nModuleType), nPort, &instance);
  SetPortSchemaInstance(nPort, instance, nModuleType);
  AssignDefaultPortName(nModuleType, nPort);
  // The port may have held another device, whose configuration object and CCV info must not pass
  // to the new one.
  SetPortConfigObject(nModuleType, nPort, CString());
  SetPortCcvInfo(nPort, CcvInfo(), nModuleType);
  SetModified(1, nModuleType);
  return 1;
}

// Carries a displaced device's data along to its new port, where a refresh would treat it as new.
// Returns 0 only when the addition was undone; the fallbacks to RefreshAddedPort give 1, the one
// value that method returns.
int CDriveInterface::MoveDisplacedDevice(int nModuleType, int nOldPort, int nNewPort, int nAddedPort) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::AddSafetyCard 02";
  if (!IsDevicePort(nOldPort) || !IsDevicePort(nNewPort) || nOldPort == nNewPort ||
      m_pIQXDriveSchemaManager == nullptr)
    return RefreshAddedPort(nModuleType, nNewPort);
  LONG instance = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(GetHostSchemaInstance(nModuleType), nNewPort,
                                                                     &instance);
  // It is a plain move only if the server has, at the new port, the instance the tree still has at
  // the old one, and the tree's new port is empty: say 812 at port 4 in the tree and at port 5 in
  // the server. Anything else is read again as a new device.
  if (FAILED(hr) || instance <= 0 || GetPortSchemaInstance(nOldPort, nModuleType) != instance ||
      GetPortSchemaInstance(nNewPort, nModuleType) != 0)
    return RefreshAddedPort(nModuleType, nNewPort);
  CompositeCommitHold hold(m_bAllowCompositeModuleCommit);
  // The device's data is taken while the tree still has it at the old port; FollowMovedDevices
  // uses it once the ports are switched.
  const std::vector<MovedPortDevice> moves{TakeMovedDevice(nModuleType, nOldPort, nNewPort)};
  const bool commModule = GetConnectedCommModulePort(nModuleType) == nOldPort;
  bool childFollowed = false;
  if (nModuleType == kTreeWorking && IsConfigScriptSupported() && nOldPort != GetCommModulePortIfUsed(kTreeWorking)) {
    // The device's child module follows it, keeping what the user set in it.
    CComPtr<IModule> child;
    const bool hasChild = GetModulePort(&child, nOldPort, 1) && child != nullptr;
    childFollowed = hasChild && MovePortChildModule(nOldPort, nNewPort, static_cast<int>(instance));
    if (!childFollowed) {
      TRACE_DUMP(1, kTag, "ERROR: the child module of port %d could not follow its device to port %d", nOldPort,
                 nNewPort);
      // Puts both ports back as they were before the attempt, so that the undo or the port-by-port
      // switch below starts from the old state.
      m_nPortSchemaInstance[nNewPort] = 0;
      m_nPortSchemaInstance[nOldPort] = static_cast<int>(instance);
      // What the project stores of a device whose stored data was not loaded is on that child alone, which the
      // port-by-port refresh would remove with it: the addition is undone in the server instead, and the device
      // stays where it was with all of it.
      if (hasChild && m_bPortStoredDataNotLoaded[nOldPort]) {
        UndoDisplacingAddition(nModuleType, static_cast<int>(instance), nOldPort, nNewPort, nAddedPort);
        return 0;
      }
    }
  }
  if (!childFollowed) {
    // The old port is emptied first, so this switch never has the instance at both ports of the
    // tree.
    SetPortSchemaInstance(nOldPort, 0, nModuleType);
    SetPortSchemaInstance(nNewPort, static_cast<int>(instance), nModuleType);
  }
  if (commModule) SetConnectedCommModulePort(nModuleType, nNewPort);
  FollowMovedDevices(nModuleType, moves);
  SetModified(1, nModuleType);
  return 1;
}

void CDriveInterface::UndoDisplacingAddition(int nModuleType, int nSchemaInstance, int nOldPort, int nNewPort,
                                             int nAddedPort) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::AddSafetyCard 03";
  const int host = GetHostSchemaInstance(nModuleType);
  // The card is removed first because it may hold the very port the device has to return to. If
  // that fails, the move back is still tried. The schema manager is not tested here:
  // MoveDisplacedDevice has already turned away when there is none.
  const HRESULT hr = m_pIQXDriveSchemaManager->DeleteAdapterPort(host, nAddedPort);
  if (FAILED(hr)) TRACE_DUMP(1, kTag, "ERROR: Call to DeleteAdapterPort(%d %d) Failed: %08X", host, nAddedPort, hr);
  if (!MoveDeviceInServer(nModuleType, nSchemaInstance, nNewPort, nOldPort, kTag))
    TRACE_DUMP(1, kTag, "ERROR: SI %d could not be put back at port %d", nSchemaInstance, nOldPort);
}

// The host instance comes from nValue2 and not from the tree; nModuleType serves only the database
// manager update. The tree's ports are not refreshed here, the caller just gets the port the
// server chose.
int CDriveInterface::AddNewDevice(int nModuleType, int nValue1, int nValue2) {
  if (m_pIQXPortValidation == nullptr) return -1;
  const int hostInstance = nValue2;
  InLongCOMOperation(this, [&] { return m_pIQXPortValidation->SetLCID(m_nLocale); });
  // Stays 0 without a schema manager, and then no custom devices are offered.
  LONG custom = 0;
  if (m_pIQXDriveSchemaManager != nullptr)
    m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(hostInstance, kFlagCustomDevice, &custom);
  UpdateDBMgrFromConnectedPort(nModuleType);

  CComBSTR empty(u"");
  CComBSTR description(custom != 0 ? kCustomDeviceDescription : u"");
  CComBSTR added;
  const HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXPortValidation->AddNewDevice(hostInstance, empty, -1, description, empty, nValue1, 1, kAddChosenDevice,
                                              &added);
  });
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::AddNewDevice 01", "ERROR: Call to PortValidation AddNewDevice failed : %08X",
               hr);
    return -1;
  }
  const CString addedText = DriveConfigurationNewDevicesText(added);
  if (addedText.IsEmpty()) return -1;
  return ParsePortValidationInfo(addedText).m_PrimaryMove.second;
}

int CDriveInterface::DeleteDeviceWithPortValidation(int nModuleType, int nValue1, int nValue2,
                                                    CString& csDisplacement) {
  csDisplacement.Empty();
  SetAllowCompositeModuleCommit(0);
  UpdateDBMgrFromConnectedPort(nModuleType);
  // On success the method returns with composite commits still disallowed; only the failure path
  // sets 1 again.
  if (QueryDeviceDeletionText(nModuleType, nValue1, nValue2, csDisplacement)) return 1;
  SetAllowCompositeModuleCommit(1);
  return 0;
}

// Sends the server the same deletion as DeleteDeviceWithPortValidation, but drops the description
// and does not disallow composite commits beforehand.
int CDriveInterface::QueryDeviceDeletion(int nModuleType, int nValue1, int nValue2) {
  CString description;
  if (QueryDeviceDeletionText(nModuleType, nValue1, nValue2, description)) return 1;
  SetAllowCompositeModuleCommit(1);
  return 0;
}

int CDriveInterface::QueryDeviceDeletionText(int nModuleType, int nValue1, int nValue2, CString& csDescription) {
  csDescription.Empty();
  if (m_pIQXPortValidation == nullptr) return 0;
  CComBSTR empty(u"");
  CComBSTR description;
  const HRESULT hr = InLongCOMOperation(this, [&] {
    // The server takes nValue2 ahead of nValue1, the reverse of this method's order.
    return m_pIQXPortValidation->DeleteDeviceFromPort(GetHostSchemaInstance(nModuleType), empty, nValue2, nValue1,
                                                      &description);
  });
  if (FAILED(hr))
    TRACE_DUMP(1, u"  --CDriveInterface::QueryDeviceDeletion 01", "ERROR: Call to DeleteDeviceFromPort: %08X", hr);
  csDescription = DriveConfigurationNewDevicesText(description);
  // Success is judged by the description and not by hr: an empty one gives 0 even after a call
  // that succeeded.
  return csDescription.IsEmpty() ? 0 : 1;
}
