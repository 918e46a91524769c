// Automatic device configuration (ADC) of the modules in the drive's ports: the host keeps, per module, whether
// the device may take part (mode), whether it is enabled and whether its fault shuts its parent down. The model
// sets every port's capability from what the drive database server says about the drive, and reads and changes
// one port's settings for the pages. A device of family 160, configuration code 65 also keeps a safety password
// per port; the password is never traced or shown. Settings that a change of capability switches off while they
// were on are named to the user as a warning of the module.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

constexpr LONG kFlagCommModuleDoesAdc = 154;
constexpr LONG kFlagDriveAllowsAdc = 122;

bool IsPort(int nPort) { return nPort >= 0 && nPort < kModelPortCount; }
bool IsOn(VARIANT_BOOL value) { return value != VARIANT_FALSE; }
VARIANT_BOOL HostBool(LONG bValue) { return bValue == 1 ? VARIANT_TRUE : VARIANT_FALSE; }

// The port reached first: the drive itself, or the connected communication module of a module that uses one.
int FirstAdcPort(CDriveInterface& model) {
  return model.UsesConnectedCommModule() ? model.GetCommModulePortIfUsed(kTreeWorking) : 0;
}

// The ADC settings of the host module at a port; null (traced when the module does not answer them) otherwise.
CComPtr<IDrivesADCSettings> AdcSettingsOfPort(CDriveInterface& model, int nPort, const char16_t* pszTag) {
  CComPtr<IModule> module;
  if (!IsPort(nPort) || !model.GetModulePort(&module, nPort, 0) || module == nullptr) return nullptr;
  CComPtr<IDrivesADCSettings> settings;
  const HRESULT hr = module->QueryInterface(IID_IDrivesADCSettings, reinterpret_cast<void**>(&settings));
  if (FAILED(hr) || settings == nullptr) {
    TRACE_DUMP(1, pszTag, "ERROR: creating IDrivesADCSettings: %08X ", FAILED(hr) ? hr : E_NOINTERFACE);
    return nullptr;
  }
  return settings;
}

// A device attribute flag of an instance; false when it cannot be read.
bool ReadDeviceFlag(CDriveInterface& model, int nSchemaInstance, LONG nFlag, LONG* pnValue) {
  if (model.m_pIQXDriveSchemaManager == nullptr) return false;
  const HRESULT hr = model.m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(nSchemaInstance, nFlag, pnValue);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::UpdateADCCapabilities 01",
               "ERROR: Call to GetDeviceAttributeFlag(%d, %d) Failed: %08X", nSchemaInstance, nFlag, hr);
    return false;
  }
  return true;
}

// Which of a port's enables are on. The shutdown option counts only where the port has a parent to shut down; a
// setting that cannot be read counts as off.
struct EnablesOn {
  bool enabled = false;
  bool shutdownParentOnFault = false;
};
EnablesOn ReadEnablesOn(IDrivesADCSettings& settings, bool hasParent) {
  EnablesOn on;
  VARIANT_BOOL value = VARIANT_FALSE;
  on.enabled = SUCCEEDED(settings.get_DrivesADCEnabled(&value)) && IsOn(value);
  value = VARIANT_FALSE;
  on.shutdownParentOnFault = hasParent && SUCCEEDED(settings.get_ShutdownParentOnFault(&value)) && IsOn(value);
  return on;
}

// The settings live in the host's modules; after a change they are committed like every other change of the
// model while composite commits are allowed, under the commit's own gates.
int CommitAdcChange(CDriveInterface& model) {
  if (!model.m_bAllowCompositeModuleCommit) return 1;
  return model.CompositeModuleCommit();
}

}  // namespace

int CDriveInterface::UpdateADCCapabilities() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateADCCapabilities 02";
  if (m_bDestroying || !IsConfigScriptSupported()) return 1;
  const int first = FirstAdcPort(*this);
  const int commPort = GetConnectedCommModulePort(kTreeWorking);
  if (!IsPort(first) || !IsPort(commPort)) return 1;
  const int firstInstance = GetPortSchemaInstance(first, kTreeWorking);
  const int commInstance = GetPortSchemaInstance(commPort, kTreeWorking);
  if (firstInstance == 0 || commInstance == 0) return 1;

  VARIANT_BOOL capability = VARIANT_FALSE;
  if (!UsesConnectedCommModule()) {
    LONG commModuleDoesAdc = 0;
    if (!ReadDeviceFlag(*this, commInstance, kFlagCommModuleDoesAdc, &commModuleDoesAdc)) return 0;
    if (commModuleDoesAdc == 1) capability = VARIANT_TRUE;
    LONG driveAllowsAdc = 1;
    if (ReadDeviceFlag(*this, firstInstance, kFlagDriveAllowsAdc, &driveAllowsAdc) && driveAllowsAdc == 0)
      capability = VARIANT_FALSE;
  }

  bool changed = false;
  for (int port = 0; port < kModelPortCount; ++port) {
    if (GetPortSchemaInstance(port, kTreeWorking) == 0) continue;
    CComPtr<IDrivesADCSettings> settings = AdcSettingsOfPort(*this, port, kTag);
    if (settings == nullptr) continue;
    VARIANT_BOOL mode = VARIANT_FALSE;
    HRESULT hr = settings->get_DrivesADCMode(&mode);
    if (FAILED(hr) && hr != E_UNEXPECTED) {
      TRACE_DUMP(1, kTag, "ERROR:  get_DrivesADCMode: %08X ", hr);
      continue;
    }
    if (IsOn(mode) == IsOn(capability)) continue;
    // What the user had switched on is not lost without a word: an import or a conversion names it among the
    // module's warnings, an open view in the output window.
    EnablesOn switchedOff = ReadEnablesOn(*settings, port != first);
    // A change of capability always leaves ADC disabled and the shutdown option off.
    auto put = [&](HRESULT (STDMETHODCALLTYPE IDrivesADCSettings::*setter)(VARIANT_BOOL), VARIANT_BOOL value,
                   const char* trace) {
      const HRESULT result = (settings.p->*setter)(value);
      if (FAILED(result)) TRACE_DUMP(1, kTag, trace, result);
      return SUCCEEDED(result);
    };
    if (IsOn(capability)) put(&IDrivesADCSettings::put_DrivesADCMode, VARIANT_TRUE, "ERROR:  put_DrivesADCMode: %08X ");
    switchedOff.enabled &=
        put(&IDrivesADCSettings::put_DrivesADCEnabled, VARIANT_FALSE, "ERROR:  put_DrivesADCEnabled: %08X ");
    switchedOff.shutdownParentOnFault &= put(&IDrivesADCSettings::put_ShutdownParentOnFault, VARIANT_FALSE,
                                             "ERROR:  put_ShutdownParentOnFault: %08X ");
    if (!IsOn(capability))
      put(&IDrivesADCSettings::put_DrivesADCMode, VARIANT_FALSE, "ERROR:  put_DrivesADCMode: %08X ");
    changed = true;
    if (switchedOff.enabled || switchedOff.shutdownParentOnFault) {
      CString names;
      if (switchedOff.enabled) names = LoadModelString(model_strings::kAdcSettingEnabled);
      if (switchedOff.enabled && switchedOff.shutdownParentOnFault) names += u", ";
      if (switchedOff.shutdownParentOnFault) names += LoadModelString(model_strings::kAdcSettingShutdownParent);
      CString message;
      message.Format(LoadModelString(IsOn(capability) ? model_strings::kAdcSwitchedOffNewlyCapable
                                                      : model_strings::kAdcSwitchedOffDriveCannot),
                     port, names.GetString());
      ReportMessage(1, message);
    }
  }
  if (changed) CommitAdcChange(*this);
  return 1;
}

int CDriveInterface::GetPortADCSupport(int nPort, LONG* pbADCMode, LONG* pbADCEnabled, LONG* pbShutdownParentOnFault,
                                       ULONG* plSafetyPassword) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetPortADCSupport 01";
  CComPtr<IDrivesADCSettings> settings = AdcSettingsOfPort(*this, nPort, kTag);
  if (settings == nullptr) return 0;
  *plSafetyPassword = m_lPortSafetyPassword[nPort];
  VARIANT_BOOL value = VARIANT_FALSE;
  HRESULT hr = settings->get_DrivesADCMode(&value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR:  get_DrivesADCMode: %08X ", hr);
    return 0;
  }
  *pbADCMode = value == VARIANT_TRUE ? 1 : 0;
  hr = settings->get_DrivesADCEnabled(&value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR:  get_DrivesADCEnabled: %08X ", hr);
    return 0;
  }
  *pbADCEnabled = value == VARIANT_TRUE ? 1 : 0;
  if (nPort == FirstAdcPort(*this)) {
    *pbShutdownParentOnFault = 0;  // the drive reached first has no parent to shut down
    return 1;
  }
  hr = settings->get_ShutdownParentOnFault(&value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR:  get_ShutdownParentOnFault: %08X ", hr);
    return 0;
  }
  *pbShutdownParentOnFault = value == VARIANT_TRUE ? 1 : 0;
  return 1;
}

int CDriveInterface::SetPortADCSupport(int nPort, LONG bADCMode, LONG bADCEnabled, LONG bShutdownParentOnFault,
                                       ULONG lSafetyPassword) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::SetPortADCSupport 01";
  CComPtr<IDrivesADCSettings> settings = AdcSettingsOfPort(*this, nPort, kTag);
  if (settings == nullptr) return 0;
  VARIANT_BOOL current = VARIANT_FALSE;
  HRESULT hr = settings->get_DrivesADCMode(&current);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR:  get_DrivesADCMode: %08X ", hr);
    current = VARIANT_FALSE;
  }
  // The mode is switched on before and off after the enables are written.
  if (bADCMode == 1) {
    if (!IsOn(current)) {
      hr = settings->put_DrivesADCMode(VARIANT_TRUE);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: calling put_DrivesADCMode: %08X ", hr);
        return 0;
      }
    }
    return SetPortADCEnables(nPort, bADCEnabled, bShutdownParentOnFault, lSafetyPassword);
  }
  if (!SetPortADCEnables(nPort, bADCEnabled, bShutdownParentOnFault, lSafetyPassword)) {
    TRACE_DUMP(1, kTag, "ERROR: calling SetPortADCSupport");
    return 0;
  }
  if (IsOn(current)) {
    hr = settings->put_DrivesADCMode(VARIANT_FALSE);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling put_DrivesADCMode: %08X ", hr);
      return 0;
    }
  }
  return 1;
}

int CDriveInterface::SetPortADCEnables(int nPort, LONG bADCEnabled, LONG bShutdownParentOnFault,
                                       ULONG lSafetyPassword) {
  if (!IsPort(nPort)) return 0;
  if (GetDeviceFamilyCode(kTreeWorking, nPort) == 160 && GetDeviceConfigCode(kTreeWorking, nPort) == 65) {
    m_lPortSafetyPassword[nPort] = lSafetyPassword;
    int written = 0;
    SaveDeviceDataToConfigScript(&written, nPort, 0);
  } else {
    m_lPortSafetyPassword[nPort] = 0;
  }
  return SetPortADCSupported(nPort, bADCEnabled, bShutdownParentOnFault);
}

int CDriveInterface::SetPortADCSupported(int nPort, LONG bADCEnabled, LONG bShutdownParentOnFault) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::SetPortADCSupported 01";
  CComPtr<IDrivesADCSettings> settings = AdcSettingsOfPort(*this, nPort, kTag);
  if (settings == nullptr) return 0;
  VARIANT_BOOL mode = VARIANT_FALSE;
  HRESULT hr = settings->get_DrivesADCMode(&mode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR:  get_DrivesADCMode: %08X ", hr);
    return 0;
  }
  if (!IsOn(mode)) return 0;  // the port cannot take part

  bool changed = false;
  VARIANT_BOOL value = VARIANT_FALSE;
  hr = settings->get_DrivesADCEnabled(&value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR:  get_DrivesADCEnabled: %08X ", hr);
    return 0;
  }
  if (value != HostBool(bADCEnabled)) {
    hr = settings->put_DrivesADCEnabled(HostBool(bADCEnabled));
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR:  put_DrivesADCEnabled: %08X ", hr);
      return 0;
    }
    changed = true;
  }
  if (nPort != FirstAdcPort(*this)) {
    hr = settings->get_ShutdownParentOnFault(&value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR:  get_ShutdownParentOnFault: %08X ", hr);
      return 0;
    }
    if (value != HostBool(bShutdownParentOnFault)) {
      hr = settings->put_ShutdownParentOnFault(HostBool(bShutdownParentOnFault));
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR:  put_ShutdownParentOnFault: %08X ", hr);
        return 0;
      }
      changed = true;
    }
  }
  return changed ? CommitAdcChange(*this) : 1;
}
