// The working tree built again from the stored properties: the device definitions, names and type texts of
// every port, then each port's help data, config object and CCV values, from the main module object (module
// layout) or from each port's own module object and configuration script (port layout).
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"
#include "model/StoredProperties.h"

using drive_model::PortPropertyName;
using drive_model::PropertyHolder;

namespace {

enum class Layout { kModule, kPort };

// The holder of a port's properties: the main module object in the module layout, the port's own object in the
// port layout. kSkip for a port without one; kFailed sets error 110.
enum class PortHolder { kOpen, kSkip, kFailed };

PortHolder OpenPortHolder(CDriveInterface& model, Layout layout, int nPort, PropertyHolder& main,
                          PropertyHolder& holder, PropertyHolder** ppHolder, const char16_t* pszTag) {
  if (layout == Layout::kModule) {
    *ppHolder = &main;
    return PortHolder::kOpen;
  }
  CComPtr<IModule> module;
  if (!model.GetModulePort(&module, nPort, 0)) {
    model.m_nLastErrorCode = kErrorHostObjectUnavailable;
    return PortHolder::kFailed;
  }
  if (module == nullptr) return PortHolder::kSkip;
  const HRESULT hr = holder.Open(module);
  if (FAILED(hr)) {
    TRACE_DUMP(1, pszTag, "ERROR: Create pIExtendedProperties: %08X ", hr);
    model.m_nLastErrorCode = kErrorHostObjectUnavailable;
    return PortHolder::kFailed;
  }
  *ppHolder = &holder;
  return PortHolder::kOpen;
}

// The definition key (in the module's language), name, description and type text of a port. 0 when a stored
// key cannot be read or written again.
int ReadPortTexts(CDriveInterface& model, PropertyHolder& holder, int nPort, bool* pbFound, const char16_t* pszTag) {
  CString text;
  const CString definitionName = PortPropertyName(drive_model::kPropPortDeviceDefinition, nPort);
  if (holder.Get(definitionName, text) == S_OK) {
    CString key;
    if (!drive_model::KeyInLanguage(text, model.m_nDeviceLanguageCode, key)) {
      TRACE_DUMP(1, pszTag, "ERROR: the stored key %s cannot be read: |%s|", definitionName, text);
      return 0;
    }
    model.m_csPortDeviceDefinition[nPort] = key;
    *pbFound = true;
  }
  if (holder.Get(PortPropertyName(drive_model::kPropPortName, nPort), text) == S_OK) model.m_csPortName[nPort] = text;
  if (holder.Get(PortPropertyName(drive_model::kPropPortDescription, nPort), text) == S_OK)
    model.m_csPortDescription[nPort] = text;
  if (holder.Get(PortPropertyName(drive_model::kPropPortType, nPort), text) != S_OK) text.Empty();
  model.m_csPortDeviceName[nPort] = text;
  return 1;
}

// The port's help data, when its size is stated and the blocks hold exactly that many bytes.
void LoadPortHelpData(CDriveInterface& model, PropertyHolder& holder, int nPort, const char16_t* pszTag) {
  const CString sizeName = PortPropertyName(drive_model::kPropPortHlpSize, nPort);
  CString sizeText;
  const HRESULT hr = holder.Get(sizeName, sizeText);
  if (hr != S_OK) {
    TRACE_DUMP(3, pszTag, "failed to get HLP size. hr=%08X, cbstrPropertyTitle=%s", hr, sizeName);
    return;
  }
  int storedSize = 0;
  if (!model.ReadStoredValue(sizeName, sizeText, drive_model::kStoredCount, &storedSize)) return;
  CString hex;
  holder.ReadHelpBlocks(nPort, hex);
  int size = 0;
  CString bytes;
  if (!drive_model::DecodeStoredHelp(storedSize, hex, sizeName, &size, bytes)) return;
  model.m_bstrPortHLPData[nPort] = CComBSTR(bytes.GetLength(), bytes.GetString());
  model.m_nPortHLPSize[nPort] = size;
  const int instance = model.GetPortSchemaInstance(nPort, kTreeWorking);
  if (instance <= 0 || model.m_pIQXDriveSchemaManager == nullptr) return;
  const HRESULT setResult =
      model.m_pIQXDriveSchemaManager->SetDeviceFNKHLPData(instance, size, model.m_bstrPortHLPData[nPort]);
  if (FAILED(setResult))
    TRACE_DUMP(3, pszTag, "failed to set HLP data. hr=%08X, cbstrPropertyTitle=%s", setResult, sizeName);
}

// A port's stored device data put into the working tree: help data, then for an occupied port its config
// object (module layout) or configuration script data (port layout), "Port%dCCV" and "Port%dCCVInfo". 0 when
// the config object or the script data could not be taken.
int LoadPortData(CDriveInterface& model, PropertyHolder& holder, int nPort, Layout layout, const char16_t* pszTag) {
  LoadPortHelpData(model, holder, nPort, pszTag);
  int occupied = 0;
  if (!model.IsPortOccupied(kTreeWorking, nPort, &occupied) || !occupied) return 1;
  CString text;
  if (layout == Layout::kPort) {
    // A device kept as its definition only (no database for its revision) has no instance to load into; its
    // scripts stay as the project stores them.
    if (model.GetPortSchemaInstance(nPort, kTreeWorking) != 0 && !model.LoadDeviceDataFromConfigScript(nPort))
      return 0;
  } else if (holder.Get(PortPropertyName(drive_model::kPropPortConfigObject, nPort), text) == S_OK &&
             !model.SetPortConfigObject(kTreeWorking, nPort, text)) {
    return 0;
  }
  const CString ccvName = PortPropertyName(drive_model::kPropPortCcv, nPort);
  if (holder.Get(ccvName, text) == S_OK) {
    int value = 0;
    if (!model.ReadStoredValue(ccvName, text, drive_model::kStoredAnyNumber, &value)) return 0;
    model.SetPortCcvInfo(nPort, drive_model::CcvFromStoredValue(value), kTreeWorking);
  }
  if (holder.Get(PortPropertyName(drive_model::kPropPortCcvInfo, nPort), text) == S_OK) {
    CcvInfo ccv;
    ccv.Parse(text);
    if (layout == Layout::kModule)
      ccv.ApplyOverride(model.GetDeviceBrandCode(kTreeWorking, nPort), model.GetDeviceFamilyCode(kTreeWorking, nPort),
                        model.GetDeviceConfigCode(kTreeWorking, nPort), model.GetMajorRevision(kTreeWorking, nPort),
                        model.GetMinorRevision(kTreeWorking, nPort));
    model.SetPortCcvInfo(nPort, ccv, kTreeWorking);
  }
  return 1;
}

// Every port's stored device data put into the working tree. A port whose data could not be loaded is marked
// (m_bPortStoredDataNotLoaded) and the ports after it still load: stopping there would leave them with their
// instances' defaults, which the saves that follow would write over what the project stores for them. 0 only
// when a port's holder could not be opened.
int LoadEveryPortData(CDriveInterface& model, Layout layout, PropertyHolder& main, const char16_t* pszTag) {
  for (int port = 0; port < kModelPortCount; ++port) {
    PropertyHolder portHolder;
    PropertyHolder* holder = nullptr;
    const PortHolder opened = OpenPortHolder(model, layout, port, main, portHolder, &holder, pszTag);
    if (opened == PortHolder::kFailed) return 0;
    model.m_bPortStoredDataNotLoaded[port] = 0;
    if (opened == PortHolder::kSkip) continue;
    if (!LoadPortData(model, *holder, port, layout, pszTag)) {
      TRACE_DUMP(1, pszTag, "ERROR: the stored device data of port %d could not be loaded and is kept", port);
      model.m_bPortStoredDataNotLoaded[port] = 1;
    }
  }
  return 1;
}

int BuildTreeFromStoredProperties(CDriveInterface& model, Layout layout, int* pbTreeCreated, const char16_t* pszTag) {
  int createdHere = 0;
  int* created = pbTreeCreated != nullptr ? pbTreeCreated : &createdHere;
  PropertyHolder main;
  if (layout == Layout::kModule) {
    const HRESULT hr = main.Open(model.m_pNotRefcountedIModule);
    if (FAILED(hr)) {
      TRACE_DUMP(1, pszTag, "ERROR: Create pIExtendedProperties: %08X ", hr);
      model.m_nLastErrorCode = kErrorHostObjectUnavailable;
      return 0;
    }
  }
  *created = 0;
  for (CString& definition : model.m_csPortDeviceDefinition) definition.Empty();
  for (int& notLoaded : model.m_bPortStoredDataNotLoaded) notLoaded = 0;

  bool found = false;
  for (int port = 0; port < kModelPortCount; ++port) {
    PropertyHolder portHolder;
    PropertyHolder* holder = nullptr;
    const PortHolder opened = OpenPortHolder(model, layout, port, main, portHolder, &holder, pszTag);
    if (opened == PortHolder::kFailed) return 0;
    if (opened == PortHolder::kSkip) continue;
    if (!ReadPortTexts(model, *holder, port, &found, pszTag)) return 0;
  }
  TRACE_DUMP(3, pszTag, "bDefinitionsFound: %d", found ? 1 : 0);
  if (!found) return 1;

  TRACE_DUMP(3, pszTag, "csPortDeviceDefinition[0]: %s", model.m_csPortDeviceDefinition[0]);
  int changed = 0;
  if (!model.UpdateTreeFromDeviceDefinitions(kTreeWorking, &changed, 0)) {
    TRACE_DUMP(1, pszTag, "UpdateTreeFromDeviceDefinitions failed");
    return 0;
  }
  TRACE_DUMP(3, pszTag, "Success - Schema Object Tree Created.");
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, pszTag, "Port: %d SI: %d", port, model.GetPortSchemaInstance(port, kTreeWorking));

  const int networkPort = model.m_bUsesConnectedCommModule ? model.GetConnectedCommModulePort(kTreeWorking) : 0;
  int occupied = 0;
  const bool networkDevicePresent = model.IsPortOccupied(kTreeWorking, networkPort, &occupied) && occupied;
  if (!networkDevicePresent) {
    TRACE_DUMP(1, pszTag, "ERROR: Invalid port schema instance: %d", model.GetPortSchemaInstance(0, kTreeWorking));
    if (model.m_nLastErrorCode == kModelOK) model.m_nLastErrorCode = kErrorNoHostDevice;
  }

  // The devices the tree does hold get their stored data even when the network device is missing (a drive whose
  // configuration has no database): the saves that follow write each port from its instance, and an instance
  // left without what the project stored for it would overwrite that with its defaults.
  if (!LoadEveryPortData(model, layout, main, pszTag)) return 0;
  // A refused stored value opens nothing: the saves would write the ports from a reading the project never held.
  if (model.HasRefusedStoredValue()) return 0;
  if (!networkDevicePresent) return 0;
  // In the port layout a drive whose own device has no instance (no database for its revision) opens without a
  // tree, the missing host device reported; its other devices got their stored data above all the same.
  int hostOccupied = 0;
  if (layout == Layout::kPort && model.GetHostSchemaInstance(kTreeWorking) == 0 &&
      model.IsPortOccupied(kTreeWorking, 0, &hostOccupied) && hostOccupied)
    return 0;

  if (layout == Layout::kModule && changed && !model.CommitModelImmediate()) {
    model.m_nLastErrorCode = kErrorSettingDefaultRevision;
    return 0;
  }
  if (!model.RestartNotifications()) {
    model.m_nLastErrorCode = kErrorNoDBConnection;
    return 0;
  }
  *created = 1;
  return 1;
}

}  // namespace

int CDriveInterface::CreateObjectTreeFromExtendedProperties(int* pbTreeCreated) {
  return BuildTreeFromStoredProperties(*this, Layout::kModule, pbTreeCreated,
                                       u"  --CDriveInterface::CreateObjectTreeFromExtendedProperties 01");
}

int CDriveInterface::CreateObjectTreeFromExtendedPropertiesV20(int* pbTreeCreated) {
  return BuildTreeFromStoredProperties(*this, Layout::kPort, pbTreeCreated,
                                       u"  --CDriveInterface::CreateObjectTreeFromExtendedPropertiesV20 01");
}

int CDriveInterface::CreateObjectTreeFromExtendedPropertiesADC() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateObjectTreeFromExtendedPropertiesADC 01";
  PropertyHolder main;
  return LoadEveryPortData(*this, Layout::kPort, main, kTag);
}

int CDriveInterface::HoldsDataTypeSourceNotLoaded() const {
  const int commPort = GetConnectedCommModulePort(kTreeWorking);
  return m_bPortStoredDataNotLoaded[0] ||
                 (commPort > 0 && commPort < kModelPortCount && m_bPortStoredDataNotLoaded[commPort])
             ? 1
             : 0;
}
