// Saving the model into the host's extended properties: one port's device data, the module-level data, or
// everything, each property written only when its text changed, and the commit that follows. Also the
// hand-over of a config object text to the drive database, with its verdict.
#include <utility>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "model/ConfigScriptHost.h"
#include "model/DriveInterface.h"
#include "model/StoredProperties.h"
#include "services/DeviceCodes.h"

using drive_model::PortPropertyName;
using drive_model::PropertyHolder;
using drive_model::StoredNumberText;
using drive_model::StoredPropertyId;
using drive_model::StoredPropertyName;

namespace {

// The embedded controller's configuration without a drive model of its own: no port data is stored for it.
constexpr LONG kTextAttributeTypeName = 15;
constexpr LONG kModelSaveGenericConfigObjectWrite = 3014;

// The per-port properties a module-layout save leaves on the main module object, in their removal order; the
// help blocks go after the size.
constexpr StoredPropertyId kLeftoversBeforeBlocks[] = {
    drive_model::kPropPortDeviceDefinition, drive_model::kPropPortConfigObject, drive_model::kPropPortCcv,
    drive_model::kPropPortCcvInfo,          drive_model::kPropPortName,         drive_model::kPropPortDescription,
    drive_model::kPropPortHlpSize};

HRESULT OpenHolder(PropertyHolder& holder, IUnknown* pObject, const char16_t* pszTag) {
  const HRESULT hr = holder.Open(pObject);
  if (FAILED(hr)) TRACE_DUMP(1, pszTag, "ERROR: Create pIExtendedProperties: %08X ", hr);
  return hr;
}

// One port's save: the holder, the port, whether it is occupied and what changed.
struct PortSave {
  CDriveInterface& model;
  PropertyHolder& holder;
  int nPort;
  bool bOccupied;
  int* pbChanged;
  CString csLastName;

  // The write rule of a per-port property. An empty port has every property removed and counts as changed;
  // an occupied port whose new text is empty keeps none stored. 0 only when a put failed.
  int Write(const CString& csName, const CString& csNew) {
    static constexpr char16_t kTag[] = u"  --CDriveInterface::SaveDeviceDataToExtendedProperties 01";
    csLastName = csName;
    CString old;
    if (holder.Get(csName, old) != S_OK) old.Empty();
    if (bOccupied && old == csNew) return 1;
    model.m_bSavePending = 1;
    *pbChanged = 1;
    if (!old.IsEmpty()) {
      const HRESULT hr = holder.Remove(csName);
      if (FAILED(hr)) TRACE_DUMP(1, kTag, "ERROR: calling RemoveProperty: %08X Port: %d %s", hr, nPort, csName);
    }
    if (!bOccupied || csNew.IsEmpty()) return 1;
    const HRESULT hr = holder.Put(csName, csNew);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling put_Property(%s): %08X %s", csName, hr, csNew);
      return 0;
    }
    return 1;
  }
  int Write(StoredPropertyId id, const CString& csNew) { return Write(PortPropertyName(id, nPort), csNew); }

  // The help blocks compared as one text; on a change every stored block goes and the new text is written
  // from block 1 in blocks of kHelpBlockLength.
  int WriteHelpBlocks(const CString& csHex) {
    static constexpr char16_t kTag[] = u"  --CDriveInterface::SaveDeviceDataToExtendedProperties 02";
    CString old;
    const int stored = holder.ReadHelpBlocks(nPort, old);
    if (bOccupied && old == csHex) return 1;
    model.m_bSavePending = 1;
    *pbChanged = 1;
    for (int block = 1; block <= stored; ++block) {
      const CString name = drive_model::HelpBlockName(nPort, block);
      const HRESULT hr = holder.Remove(name);
      if (FAILED(hr)) TRACE_DUMP(1, kTag, "ERROR: calling RemoveProperty: %08X Port: %d %s", hr, nPort, name);
    }
    if (!bOccupied) return 1;
    const std::vector<CString> blocks = drive_model::CutHelpBlocks(csHex);
    for (size_t i = 0; i < blocks.size(); ++i) {
      csLastName = drive_model::HelpBlockName(nPort, static_cast<int>(i) + 1);
      const CString& text = blocks[i];
      const HRESULT hr = holder.Put(csLastName, text);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: calling put_Property(%s): %08X %s", csLastName, hr, text);
        return 0;
      }
    }
    return 1;
  }
};

// What a module-layout save left on the main module object, once a port was saved with its configuration
// script (results are not examined). The port's config object there marks a module not yet cleaned up (the
// stored definition of a port kept on a port object of its own marks it too); then every port but the one the
// module object itself stores loses its leftovers, but another port that holds a device: it keeps them until
// its own script holds its configuration, for until then they are all the project has of it.
void RemoveModuleLayoutLeftovers(CDriveInterface& model, PropertyHolder& main, int nPort) {
  const int ownPort = model.GetCommModulePortIfUsed(kTreeWorking);
  CString definition;
  const bool marked = main.Remove(PortPropertyName(drive_model::kPropPortConfigObject, nPort)) == S_OK ||
                      (nPort != ownPort && main.Get(PortPropertyName(drive_model::kPropPortDeviceDefinition, nPort),
                                                    definition) == S_OK);
  if (!marked) return;
  for (int port = 0; port < kModelPortCount; ++port) {
    int occupied = 0;
    if (port == ownPort || (port != nPort && (!model.IsPortOccupied(kTreeWorking, port, &occupied) || occupied)))
      continue;
    drive_model::RemovePortProperties(main, port);
  }
}

}  // namespace

void drive_model::RemovePortProperties(PropertyHolder& holder, int nPort) {
  for (StoredPropertyId id : kLeftoversBeforeBlocks) holder.Remove(PortPropertyName(id, nPort));
  for (int block = 1; holder.Remove(drive_model::HelpBlockName(nPort, block)) == S_OK; ++block) {
  }
  holder.Remove(PortPropertyName(drive_model::kPropPortType, nPort));
}

bool drive_model::MovePortProperties(PropertyHolder& holder, int nFrom, int nTo) {
  static constexpr char16_t kTag[] = u"  --drive_model::MovePortProperties 01";
  std::vector<std::pair<CString, CString>> names;
  for (StoredPropertyId id : kLeftoversBeforeBlocks)
    names.emplace_back(PortPropertyName(id, nFrom), PortPropertyName(id, nTo));
  CString text;
  for (int block = 1; holder.Get(drive_model::HelpBlockName(nFrom, block), text) == S_OK; ++block)
    names.emplace_back(drive_model::HelpBlockName(nFrom, block), drive_model::HelpBlockName(nTo, block));
  names.emplace_back(PortPropertyName(drive_model::kPropPortType, nFrom),
                     PortPropertyName(drive_model::kPropPortType, nTo));
  // Each stored text, with what its new name held before, so that a move that cannot be made whole leaves the
  // holder as it found it.
  struct PropertyMove {
    CString from;
    CString to;
    CString text;
    bool toHeld = false;
    CString toText;
  };
  std::vector<PropertyMove> moves;
  for (const auto& [from, to] : names) {
    if (holder.Get(from, text) != S_OK) continue;
    PropertyMove move{from, to, text, false, CString()};
    move.toHeld = holder.Get(to, move.toText) == S_OK;
    moves.push_back(std::move(move));
  }
  for (size_t written = 0; written < moves.size(); ++written) {
    const HRESULT hr = holder.Put(moves[written].to, moves[written].text);
    if (SUCCEEDED(hr)) continue;
    TRACE_DUMP(1, kTag, "ERROR: calling put_Property(%s): %08X: port %d keeps what it stores", moves[written].to, hr,
               nFrom);
    for (size_t undone = 0; undone <= written; ++undone) {
      const PropertyMove& move = moves[undone];
      const HRESULT back = move.toHeld ? holder.Put(move.to, move.toText) : holder.Remove(move.to);
      if (FAILED(back) && (move.toHeld || undone < written))
        TRACE_DUMP(1, kTag, "ERROR: %s could not be put back: %08X", move.to, back);
    }
    return false;
  }
  for (const PropertyMove& move : moves) holder.Remove(move.from);
  return true;
}

int CDriveInterface::SaveDeviceDataToExtendedProperties(int* pbChanged, int nPort, int bCommit) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::SaveDeviceDataToExtendedProperties 03";
  if (config_script::TypeDefinitionConfigId(m_pNotRefcountedIModule, "SaveDeviceDataToExtendedProperties") ==
      device_codes::kFormatCardOnly)
    return 1;
  if (nPort < 0 || nPort >= kModelPortCount) return 0;

  const int portLayout = IsConfigScriptSupported();
  CComPtr<IModule> holderModule;
  if (!GetModulePort(&holderModule, nPort, 0)) return 0;
  if (holderModule == nullptr) return portLayout ? 1 : 0;
  PropertyHolder holder;
  if (FAILED(OpenHolder(holder, holderModule, kTag))) return 0;
  PropertyHolder main;
  if (portLayout && FAILED(OpenHolder(main, m_pNotRefcountedIModule, kTag))) return 0;

  int occupied = 0;
  if (!IsPortOccupied(kTreeWorking, nPort, &occupied)) return 0;
  // A child held for a removed device (HoldPortChildModule) keeps what it stores for the device that may come back
  // to it: the empty port has nothing to save there.
  if (!occupied && m_nPortChildHold[nPort] != drive_module::kHoldChildReleased) return 1;
  int changedHere = 0;
  int* changed = pbChanged != nullptr ? pbChanged : &changedHere;
  *changed = 0;
  PortSave save{*this, holder, nPort, occupied != 0, changed, CString()};
  const int instance = GetPortSchemaInstance(nPort, kTreeWorking);
  // The save's end: the composite commit in the port layout, the holder's immediate apply in the module layout.
  const auto commit = [&]() -> int {
    if (!bCommit || IsNewModule() || IsImportingOrConverting()) return 1;
    if (portLayout) return *changed && !CompositeModuleCommit() ? 0 : 1;
    if (!m_bSavePending) return 1;
    const HRESULT hr = holder.Apply();
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling ImmediateApply(%s): %08X", save.csLastName, hr);
      ShowSaveFailedWarning(holder.Interface(), IID_IExtendedProperties);
      return 0;
    }
    m_bSavePending = 0;
    return 1;
  };

  if (m_bPortStoredDataNotLoaded[nPort]) {
    // Its instance holds defaults, not the device's configuration: the project keeps what it stores of that (its
    // scripts or config object, records, help data and type). Its definition, name and description are the
    // model's own, read apart from that data, which a new rating or a rename changes: those are saved.
    TRACE_DUMP(2, kTag, "Port: %d its stored data was not loaded and is kept", nPort);
    if (!occupied) return 1;
    CString definition;
    if (!GetPortDefinition(kTreeWorking, nPort, definition)) {
      TRACE_DUMP(1, kTag, "ERROR: calling GetPortDefinition().  Port: %d", nPort);
      return 0;
    }
    if (!save.Write(drive_model::kPropPortDeviceDefinition, definition) ||
        !save.Write(drive_model::kPropPortName, m_csPortName[nPort]) ||
        !save.Write(drive_model::kPropPortDescription, m_csPortDescription[nPort]))
      return 0;
    return commit();
  }

  // A device whose configuration script cannot be written fails the save once the port's other data is
  // saved; what the module layout left of it stays. The leftovers go once the whole port was saved.
  bool scriptSaved = false;
  if (portLayout) {
    int scriptChanged = 0;
    scriptSaved = SaveDeviceDataToConfigScript(&scriptChanged, nPort, bCommit) != 0;
    if (scriptChanged) *changed = 1;
    if (!scriptSaved)
      TRACE_DUMP(1, kTag, "ERROR: calling SaveDeviceDataToConfigScript().  Port: %d SI: %d", nPort, instance);
  } else {
    // A device whose config object is empty stores none; only a failed read of the database fails the save.
    CString configObject;
    int empty = 0;
    if (occupied && !(instance != 0 ? ReadConfigObjectFromDBMgr(instance, configObject, &empty) || empty
                                    : GetPortConfigObject(kTreeWorking, nPort, configObject))) {
      TRACE_DUMP(1, kTag, "ERROR: calling GetConfigObjectFromDBMgr().  Port: %d SI: %d", nPort, instance);
      return 0;
    }
    if (!save.Write(drive_model::kPropPortConfigObject, configObject)) return 0;
  }

  CString definition;
  if (!GetPortDefinition(kTreeWorking, nPort, definition)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetPortDefinition().  Port: %d", nPort);
    return 0;
  }
  if (!save.Write(drive_model::kPropPortDeviceDefinition, definition)) return 0;

  CcvInfo ccv;
  GetPortCcvInfo(nPort, ccv, kTreeWorking);
  if (!save.Write(drive_model::kPropPortCcv, StoredNumberText(ccv.m_nChannel1Value))) return 0;
  if (!save.Write(drive_model::kPropPortCcvInfo, ccv.ToText())) return 0;
  if (!save.Write(drive_model::kPropPortName, m_csPortName[nPort])) return 0;
  if (!save.Write(drive_model::kPropPortDescription, m_csPortDescription[nPort])) return 0;

  LONG helpSize = 0;
  CComBSTR helpData;
  if (instance != 0 && m_pIQXDriveSchemaManager != nullptr &&
      FAILED(m_pIQXDriveSchemaManager->GetDeviceFNKHLPData(instance, 0, &helpSize, &helpData))) {
    helpSize = 0;
    helpData.Empty();
  }
  CString helpHex;
  if (helpData.m_str != nullptr)
    BstrToHexString(CString(helpData.m_str, static_cast<int>(SysStringLen(helpData.m_str))), helpHex);
  if (!save.Write(drive_model::kPropPortHlpSize, StoredNumberText(helpSize))) return 0;
  if (!save.WriteHelpBlocks(helpHex)) return 0;

  CString typeName = m_csPortDeviceName[nPort];
  if (instance != 0) {
    CComBSTR text;
    const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                           ? m_pIQXDriveSchemaManager->GetDeviceTextAttribute(instance, kTextAttributeTypeName, &text)
                           : E_POINTER;
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: call to GetDeviceTextAttribute(%d): %08X SI: %d",
                 static_cast<int>(kTextAttributeTypeName), hr, instance);
      return 0;
    }
    typeName = text.m_str != nullptr ? CString(text.m_str) : CString();
    typeName.Trim();
  }
  if (!save.Write(drive_model::kPropPortType, typeName)) return 0;
  if (portLayout && !scriptSaved && instance != 0) return 0;
  if (portLayout && scriptSaved) RemoveModuleLayoutLeftovers(*this, main, nPort);

  return commit();
}

namespace {

// The commit that ends a module-level save: the composite commit in the port layout, the holder's immediate
// apply in the module layout (which leaves m_bSavePending set).
int CommitModuleLevelSave(CDriveInterface& model, PropertyHolder& main, int bCommit, const char16_t* pszTag) {
  if (!bCommit || model.IsNewModule() || !model.m_bSavePending || model.IsImportingOrConverting()) return 1;
  if (model.IsConfigScriptSupported()) {
    if (model.CompositeModuleCommit()) return 1;
    TRACE_DUMP(1, pszTag, "ERROR: calling CompositeModuleCommit(): %08X", E_FAIL);
    return 0;
  }
  const HRESULT hr = main.Apply();
  if (SUCCEEDED(hr)) return 1;
  TRACE_DUMP(1, pszTag, "ERROR: calling ImmediateApply(): %08X", hr);
  model.ShowSaveFailedWarning(main.Interface(), IID_IExtendedProperties);
  return 0;
}

struct ModuleLevelValue {
  StoredPropertyId id;
  CString text;
};

// Each value compared with its stored text and, when different, written (after a removal of the old text
// when `bRemoveFirst`); 0 when a put failed. An empty text is a value never read (the plug-in version of a
// module whose stored values were not loaded): what is stored is kept.
int WriteModuleLevel(CDriveInterface& model, PropertyHolder& main, const ModuleLevelValue* pValues, size_t nCount,
                     bool bRemoveFirst, const char16_t* pszTag) {
  for (size_t i = 0; i < nCount; ++i) {
    const CString& text = pValues[i].text;
    if (text.IsEmpty()) continue;
    const CString name = StoredPropertyName(pValues[i].id);
    CString old;
    if (main.Get(name, old) != S_OK) old.Empty();
    if (old == text) continue;
    model.m_bSavePending = 1;
    if (bRemoveFirst && !old.IsEmpty()) {
      const HRESULT hr = main.Remove(name);
      if (FAILED(hr)) TRACE_DUMP(1, pszTag, "ERROR: calling RemoveProperty: %08X Port: %d %s", hr, -1, name);
    }
    const HRESULT hr = main.Put(name, text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, pszTag, "ERROR: calling put_Property(%s): %08X %s", name, hr, text);
      return 0;
    }
  }
  return 1;
}

}  // namespace

int CDriveInterface::SaveNonDeviceDataToExtendedProperties(int bCommit) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::SaveNonDeviceDataToExtendedProperties 01";
  PropertyHolder main;
  if (FAILED(OpenHolder(main, m_pNotRefcountedIModule, kTag))) return 0;
  const ModuleLevelValue values[] = {{drive_model::kPropKPLVersion, m_csStoredKPLVersion},
                                     {drive_model::kPropTxqVersion, StoredNumberText(TxqVersionToStore())},
                                     {drive_model::kPropPromptImport, StoredNumberText(m_nPromptImport)},
                                     {drive_model::kPropUsingNAT, StoredNumberText(m_bUsingNAT)}};
  if (!WriteModuleLevel(*this, main, values, std::size(values), false, kTag)) return 0;
  return CommitModuleLevelSave(*this, main, bCommit, kTag);
}

int CDriveInterface::SaveAllDataToExtendedProperties(int bImmediateCommit) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::SaveAllDataToExtendedProperties 01";
  TRACE_DUMP(2, kTag, "Entered SaveAllDataToExtendedProperties(bImmediateCommit=%d )", bImmediateCommit);
  // Every port's save asks for the configuration id: read from the host once for the whole save.
  config_script::SaveScope saving(m_pNotRefcountedIModule);
  PropertyHolder main;
  if (FAILED(OpenHolder(main, m_pNotRefcountedIModule, kTag))) return 0;
  const ModuleLevelValue values[] = {
      {drive_model::kPropKPLVersion, m_csStoredKPLVersion},
      {drive_model::kPropTxqVersion, StoredNumberText(TxqVersionToStore())},
      {drive_model::kPropPromptImport, StoredNumberText(m_nPromptImport)},
      {drive_model::kPropDriveConfigCode, StoredNumberText(m_nDeviceConfigCode)},
      {drive_model::kPropDriveRatingCode, StoredNumberText(m_nDeviceRatingCode)},
      {drive_model::kPropDriveRatingOptions, StoredNumberText(m_nDeviceRatingOptions)},
      {drive_model::kPropCommModulePort, StoredNumberText(m_nConnectedCommModulePort)},
      {drive_model::kPropCommModuleMajorRev, StoredNumberText(m_nConnectedCommModuleMajorRev)},
      {drive_model::kPropCommModuleMinorRev, StoredNumberText(m_nConnectedCommModuleMinorRev)},
      {drive_model::kPropUsingNAT, StoredNumberText(m_bUsingNAT)}};
  if (!WriteModuleLevel(*this, main, values, std::size(values), true, kTag)) return 0;
  for (int port = 0; port < kModelPortCount; ++port) {
    int changed = 0;
    if (!SaveDeviceDataToExtendedProperties(&changed, port, 0)) return 0;
    if (changed) m_bSavePending = 1;
  }
  return CommitModuleLevelSave(*this, main, bImmediateCommit, kTag);
}

int CDriveInterface::SetConfigObjectIntoDBMgr(int nSchemaInstance, const CString& csConfigObject) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::SetConfigObjectIntoDBMgr 01";
  TRACE_DUMP(3, kTag, "nSchemaInstance: %d Object: %s", nSchemaInstance, csConfigObject);
  LONG status = 0;
  CComBSTR text(csConfigObject.GetLength(), csConfigObject.GetString());
  const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                         ? m_pIQXDriveSchemaManager->SetGenericData(nSchemaInstance, kModelSaveGenericConfigObjectWrite, text,
                                                                    0, &status)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to SetGenericData Failed: %08X Type: %d SI: %d", hr,
               static_cast<int>(kModelSaveGenericConfigObjectWrite), nSchemaInstance);
    return 0;
  }
  switch (status) {
    case 0: TRACE_DUMP(3, kTag, "SUCCESS: Config Object is COMPATIBLE SI: %d", nSchemaInstance); return 1;
    case 1: TRACE_DUMP(1, kTag, "WARNING: Config Object DATA MISMATCH SI: %d", nSchemaInstance); return 1;
    case 2: TRACE_DUMP(1, kTag, "ERROR: Config Object INCOMPATIBLE SI: %d", nSchemaInstance); return 0;
    default: TRACE_DUMP(3, kTag, "UNKNOWN: Config Object is unknown SI: %d", nSchemaInstance); return 1;
  }
}
