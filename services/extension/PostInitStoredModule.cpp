// Post-init of a drive module stored in the project: the drive model opened in the layout the module was
// stored in, the type definition and the configuration code brought in line with the instance values, the
// host's import of the module's data, and the connection's value kept in its range.
#include <array>

#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "model/ServicesGlobals.h"
#include "model/StoredProperties.h"
#include "host/ModuleData.h"
#include "moddef/QuenmoorDlg.h"

namespace {

constexpr int kFirstVersionWithScripts = 20;
constexpr UINT kStringMissingHostDevice = 176;
constexpr char16_t kMissingHostDevice[] =
    u"Failed to create host device.  Missing drive database file for %s - %s, port 0, v%d.%03d, config code %d.  "
    u"Please create the missing drive database or select a valid revision from the Module Definition dialog.";
// The same for a module whose product type has no definition dialog to choose a revision in.
constexpr UINT kStringMissingHostDeviceNoDialog = 177;
constexpr char16_t kMissingHostDeviceNoDialog[] =
    u"Failed to create host device.  Missing drive database file for %s - %s, port 0, v%d.%03d, config code %d.  "
    u"Please create the missing drive database.";
// A stored module the drive database holds the drive of, whose project lacks the drive's own device definition.
constexpr UINT kStringMissingStoredHostDefinition = 199;
constexpr char16_t kMissingStoredHostDefinition[] =
    u"Failed to create host device.  The project stores no device definition for the drive of %s - %s (its stored "
    u"property %s is missing), though the drive database holds v%d.%03d, config code %d.";
// A stored module whose post-init ended before its model was opened.
constexpr UINT kStringStoredModuleNotOpened = 195;
constexpr char16_t kStoredModuleNotOpened[] =
    u"The drive configuration stored in the project could not be opened: it is kept as stored, and no change to it "
    u"is saved.";

// The config id (100 to 103) a stored module's standard input size selects; 0 when it selects none.
LONG ConfigIdForInputSize(LONG productCode, int inputSize) {
  static constexpr std::array<int, 4> kWideWords = {12, 20, 28, 36};
  static constexpr std::array<int, 4> kEightByteSteps = {8, 16, 24, 32};
  static constexpr std::array<int, 4> kFourByteSteps = {8, 12, 16, 20};
  const std::array<int, 4>* sizes = &kFourByteSteps;
  if (productCode == 72 || productCode == 73 || productCode == 74 || productCode == 76 || productCode == 77 ||
      productCode == 78)
    sizes = &kWideWords;
  else if (productCode == 104 || productCode == 105 || productCode == 106)
    sizes = &kEightByteSteps;
  for (size_t i = 0; i < sizes->size(); ++i)
    if ((*sizes)[i] == inputSize) return 100 + static_cast<LONG>(i);
  return 0;
}

// The automatic-device-configuration values of every port, kept across the host's import of the module.
struct PortADCValues {
  LONG mode = 0;
  LONG enabled = 0;
  LONG shutdownParentOnFault = 0;
  ULONG password = 0;

  bool SameSettings(const PortADCValues& other) const {
    return mode == other.mode && enabled == other.enabled && shutdownParentOnFault == other.shutdownParentOnFault;
  }
};

using AllPortsADCValues = std::array<PortADCValues, kModelPortCount>;

AllPortsADCValues ReadADCValues(CDriveInterface& model) {
  AllPortsADCValues adc{};
  for (int port = 0; port < kModelPortCount; ++port)
    model.GetPortADCSupport(port, &adc[port].mode, &adc[port].enabled, &adc[port].shutdownParentOnFault,
                            &adc[port].password);
  return adc;
}

// After the host's import. The open set every port's mode from what the drive can do; the import must not move
// it, nor the enables of a port the import file says nothing about: those get back the values read before the
// import. A port whose settings the import file gave (they differ now) takes the file's enables where the drive
// can do ADC there. Where it cannot, the file's values stay for the capability to be applied again, as at the
// open: it puts the mode right and names every enable it must switch off as the module's warning. The safety
// password stays the one the model holds.
void RestoreADCValuesAfterImport(CDriveInterface& model, const AllPortsADCValues& beforeImport) {
  AllPortsADCValues afterImport = ReadADCValues(model);
  bool importGaveSettings = false;
  for (int port = 0; port < kModelPortCount; ++port) {
    PortADCValues kept = beforeImport[port];
    if (!afterImport[port].SameSettings(kept)) {
      importGaveSettings = true;
      if (kept.mode != 1) kept.mode = afterImport[port].mode;
      kept.enabled = afterImport[port].enabled;
      kept.shutdownParentOnFault = afterImport[port].shutdownParentOnFault;
    }
    model.SetPortADCSupport(port, kept.mode, kept.enabled, kept.shutdownParentOnFault, kept.password);
  }
  afterImport.fill(PortADCValues{});  // the passwords read with them are not kept either
  if (!importGaveSettings) return;
  // Still inside the import: no composite commit, as at the open.
  const int allowCommit = model.m_bAllowCompositeModuleCommit;
  model.SetAllowCompositeModuleCommit(0);
  model.UpdateADCCapabilities();
  model.SetAllowCompositeModuleCommit(allowCommit);
}

}  // namespace

bool CDriveModuleMdlExt::OpenStoredModule(LONG lProductType, LONG lConfigId, int* pbOpenedOldWay) {
  const bool importing = m_DriveInterface.IsImportingOrConverting() != 0;
  if (m_DriveInterface.IsConfigScriptSupported()) {
    if (importing) {
      m_DriveInterface.SetAllowCompositeModuleCommit(0);
      int storedVersion = 0;
      if (!m_DriveInterface.GetStoredTxqVersion(&storedVersion)) storedVersion = 0;
      if (storedVersion < kFirstVersionWithScripts) {
        m_DriveInterface.OpenModuleModel();
        *pbOpenedOldWay = 1;
      } else {
        m_DriveInterface.OpenModuleModelV20();
      }
      m_DriveInterface.UpdateADCCapabilities();
      m_DriveInterface.SetAllowCompositeModuleCommit(1);
    } else {
      m_DriveInterface.OpenModuleModelV20();
      m_DriveInterface.UpdateADCCapabilities();
    }
  } else {
    m_DriveInterface.OpenModuleModel();
    m_DriveInterface.UpdateADCCapabilities();
  }
  // The model holds what the project stored: the module counts as stored from here, also where a step below ends
  // the post-init early, so that the validation does not commit it as a new module.
  m_bNewInProject = 0;
  // A stored value the model refused leaves the module unopened, as the project stores it: nothing of a model
  // built from another reading of it is written.
  if (m_DriveInterface.HasRefusedStoredValue()) return ReportStoredValueRefused();
  // A connection stored under another I/O format than its id's (the id edited in the file) is not what the type
  // update at the end of the post-init would keep: the rebuilt connection would be saved in place of the user's.
  // Refused as the id the project stores, before anything of the model is written. An import brings its types
  // along, and a port whose stored data was not loaded keeps the stored types.
  if (lProductType != 125 && !importing && !m_DriveInterface.HoldsDataTypeSourceNotLoaded()) {
    CString problem;
    if (!StoredConnectionFitsConfigId(lConfigId, problem)) return RefuseStoredConfigId(lConfigId, problem);
  }

  if (lProductType != 125) {
    TRACE_DUMP(2, u"  --CDriveModuleMdlExt::Callback_OnPostInit 07", "lConfigID: %ld lType: %ld",
               static_cast<LONG>(lConfigId), static_cast<LONG>(lConfigId % 100));
    if (lConfigId % 100 == 4 && m_nStandardInputSize != 0) {
      LONG productCode = 0;
      HRESULT hr = m_pModule->get_ProductCode(&productCode);
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 08", "ERROR: calling get_ProductCode: %08X", hr);
        return false;
      }
      const LONG newConfigId = ConfigIdForInputSize(productCode, m_nStandardInputSize);
      if (newConfigId != 0) {
        CComPtr<ITypeDefinition> definition = GetTypeDefinition();
        hr = definition != nullptr ? definition->put_ConfigID(newConfigId) : E_POINTER;
        if (hr == E_INVALIDARG) {
          // The host has no such configuration for this module: it keeps the one it was stored with.
          TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 09",
                     "the host refused config id %d; the stored config id %ld is kept", static_cast<int>(newConfigId),
                     static_cast<LONG>(lConfigId));
        } else if (FAILED(hr)) {
          TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 09", "ERROR: Failed calling put_ConfigID(%d): %08X",
                     static_cast<int>(newConfigId), hr);
          return false;
        } else {
          m_bTypeDefinitionChangedAtInit = 1;
        }
      }
    }
    CDriveInterface& model = m_DriveInterface;
    if (m_nStoredConfigCode != 0 &&
        CDriveInterface::IsRatingCodedDevice(model.GetDeviceBrandCode(kTreeWorking, 0),
                                             model.GetDeviceLanguageCode(kTreeWorking, 0),
                                             model.GetDeviceFamilyCode(kTreeWorking, 0),
                                             model.GetDeviceConfigCode(kTreeWorking, 0)) &&
        model.GetDeviceConfigCode(kTreeWorking, 0) != m_nStoredConfigCode) {
      int defaultCode = 0, valid = 0;
      model.IsConfigCodeValid(model.GetMajorRevision(kTreeWorking, 0), model.GetMinorRevision(kTreeWorking, 0),
                              m_nStoredConfigCode, &defaultCode, &valid, kTreeWorking);
      if (valid) {
        int schemaInstance = 0;
        model.ChangeConfigCodeSameLanguage(0, m_nStoredConfigCode, &schemaInstance, kTreeWorking);
        m_bTypeDefinitionChangedAtInit = 1;
      }
    }
  }

  if (m_DriveInterface.GetLastErrorCode() == kErrorNoHostDevice && !ReportMissingHostDevice()) return false;

  if (importing) {
    m_bSkipNextTypeDefinitionChange = 1;
    CComPtr<IModuleDefinitionApply> apply;
    CComPtr<ITypeDefinition> definition = GetTypeDefinition();
    if (SUCCEEDED(m_pModule->QueryInterface(IID_IModuleDefinitionApply, reinterpret_cast<void**>(&apply))) &&
        apply != nullptr) {
      const HRESULT hr = apply->ApplyTypeDefinition(definition);
      if (FAILED(hr)) {
        // The host raised no type-definition change the flag could be spent on.
        m_bSkipNextTypeDefinitionChange = 0;
        TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 11", "ERROR: Failed calling ApplyTypeDefinition(): %08X",
                   hr);
        return false;
      }
    } else {
      m_bSkipNextTypeDefinitionChange = 0;
    }
    if (m_DriveInterface.IsConfigScriptSupported()) {
      for (int port = 0; port < kModelPortCount; ++port) {
        int written = 0;
        m_DriveInterface.SaveDeviceDataToConfigScript(&written, port, 0);
      }
    }
  }

  if (m_DriveInterface.m_nPreInitValue != 0) {
    int changed = 0;
    m_DriveInterface.SyncHostAddressToDrive(&changed);
    if (changed) m_DriveInterface.CommitModel(0);
    if (m_DriveInterface.IsIPAddressed()) {
      int result = 0;
      m_DriveInterface.SetBootp(kTreeWorking, 0, &result);
      m_DriveInterface.CommitModel(0);
    }
    m_DriveInterface.CommitModel(0);
  }

  AllPortsADCValues adc{};
  if (importing) adc = ReadADCValues(m_DriveInterface);
  CComPtr<IModule2> module2;
  m_pModule->QueryInterface(IID_IModule2, reinterpret_cast<void**>(&module2));
  if (module2 != nullptr) {
    const HRESULT hr = module2->ImportAll();
    if (FAILED(hr))
      TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 11.1", "ERROR: Failed calling ImportAll(): %08X", hr);
  }
  ClampConnectionValue(lConfigId);
  if (importing) {
    RestoreADCValuesAfterImport(m_DriveInterface, adc);
    // The safety passwords are not kept beyond their restore.
    adc.fill(PortADCValues{});
  }
  if (module2 != nullptr) module2->get_ModuleUId(&m_lModuleUId);
  return true;
}

bool CDriveModuleMdlExt::ReportStoredValueRefused() {
  m_bPostInitComplete = 0;
  m_DriveInterface.m_nLastErrorCode = kErrorStoredValueRefused;
  m_DriveInterface.ReportMessage(2, m_DriveInterface.RefusedStoredValueText());
  return false;
}

bool CDriveModuleMdlExt::ReportStoredModuleNotOpened() {
  m_DriveInterface.ReportMessage(2, LoadServicesString(kStringStoredModuleNotOpened, kStoredModuleNotOpened));
  return false;
}

bool CDriveModuleMdlExt::ReportMissingHostDevice() {
  CComBSTR userName, catalogNumber;
  HRESULT hr = m_pModule->get_UserName(&userName);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 10", "ERROR: calling get_UserName: %08X", hr);
    return false;
  }
  hr = m_pModule->get_CatalogNumber(&catalogNumber);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 10.1", "ERROR: calling get_CatalogNumber: %08X", hr);
    return false;
  }
  LONG productType = 0;
  if (FAILED(m_pModule->get_ProductType(&productType))) productType = 0;
  const bool withDialog = HasModuleDefinitionDialog(productType);
  CString message;
  // The open asked the drive database for the stored revision and code: where it holds them, what is missing is
  // the drive's own definition in the project, not a database file.
  CDriveInterface& model = m_DriveInterface;
  const bool databaseHoldsDrive = model.m_bRevisionValid && model.m_bConfigCodeValid && model.m_bRatingCodeValid;
  if (databaseHoldsDrive && model.m_csPortDeviceDefinition[0].IsEmpty()) {
    message.Format(LoadServicesString(kStringMissingStoredHostDefinition, kMissingStoredHostDefinition),
                   userName.m_str != nullptr ? userName.m_str : u"",
                   catalogNumber.m_str != nullptr ? catalogNumber.m_str : u"",
                   drive_model::PortPropertyName(drive_model::kPropPortDeviceDefinition, 0).GetString(),
                   model.GetMajorRevision(kTreeWorking, 0), model.GetMinorRevision(kTreeWorking, 0),
                   model.GetDeviceConfigCode(kTreeWorking, 0));
    model.ReportMessage(2, message);
    return true;
  }
  message.Format(withDialog ? LoadServicesString(kStringMissingHostDevice, kMissingHostDevice)
                            : LoadServicesString(kStringMissingHostDeviceNoDialog, kMissingHostDeviceNoDialog),
                 userName.m_str != nullptr ? userName.m_str : u"", catalogNumber.m_str != nullptr ? catalogNumber.m_str : u"",
                 m_DriveInterface.GetMajorRevision(kTreeWorking, 0), m_DriveInterface.GetMinorRevision(kTreeWorking, 0),
                 m_DriveInterface.GetDeviceConfigCode(kTreeWorking, 0));
  m_DriveInterface.ReportMessage(2, message);
  return true;
}
