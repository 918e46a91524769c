// The module commands that are more than one model operation: the host's revision brought in line with the
// working tree (135), the repair of a device whose creation failed (148, 149), a change of the communication
// format after an import (150), the configuration script rewritten (157), and a deletion through the port
// validation with its datalink repair (174).
#include <algorithm>

#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "extension/ModuleCommands.h"
#include "model/ServicesGlobals.h"
#include "extension/StaticAssemblyLayouts.h"
#include "host/ModuleData.h"

namespace {

constexpr char16_t kCommandStepTag[] = u"  --CDriveModuleMdlExt::DoCommand 01";
constexpr UINT kStringCommFormatChanged = 174;
constexpr UINT kStringCommFormatCaption = 175;
constexpr char16_t kCommFormatChanged[] =
    u"Import has changed the selected Comm Format. Datalinks will be changed to reflect the new Comm Format.";
constexpr char16_t kCommFormatCaption[] = u"Comm Format Update";
constexpr UINT kStringCommFormatChosen = 187;
constexpr char16_t kCommFormatChosen[] =
    u"The drive file's static assembly %d is that of configuration %d and of configuration %d, and the project held "
    u"neither: configuration %d was chosen.";

}  // namespace

HRESULT CDriveModuleMdlExt::RunNestedConfigScriptSave() {
  int ignored = 0;
  return DoCommand(0, MODULE_COMMAND_SAVE_CONFIG_SCRIPT, 1, 0, &ignored);
}

HRESULT CDriveModuleMdlExt::SyncTypeDefinitionRevision() {
  CComPtr<ITypeDefinition> definition = GetTypeDefinition();
  if (definition == nullptr || m_pModule == nullptr) return E_FAIL;
  const int major = m_DriveInterface.GetMajorRevision(kTreeWorking, 0);
  const int minor = m_DriveInterface.GetMinorRevision(kTreeWorking, 0);
  LONG hostMajor = 0;
  LONG hostMinor = 0;
  // The host's revisions that cannot be read or written are traced; callers count on S_OK all the same.
  HRESULT hr = m_pModule->get_MajorRevision(&hostMajor);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 02", "ERROR: calling get_MajorRevision: %08X", hr);
    return S_OK;
  }
  hr = m_pModule->get_MinorRevision(&hostMinor);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 03", "ERROR: calling get_MinorRevision: %08X", hr);
    return S_OK;
  }
  if (hostMajor != major) {
    hr = definition->put_MajorRevision(major);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 04", "ERROR: calling put_MajorRevision(%d): %08X",
                 major, hr);
      return S_OK;
    }
    // The change event the host raises inside the apply is this object's own doing.
    m_bSkipNextTypeDefinitionChange = 1;
    ApplyTypeDefinitionToHost(definition);
    m_bSkipNextTypeDefinitionChange = 0;
    if (FAILED(RunNestedConfigScriptSave())) return E_FAIL;
  }
  if (hostMinor != minor) {
    hr = m_pModule->put_MinorRevision(minor);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 05", "ERROR: calling put_MinorRevision(%d): %08X",
                 minor, hr);
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT CDriveModuleMdlExt::DeleteFailedPeripheral(int nModuleType, int* pnReturnValue) {
  int port = -1;
  m_DriveInterface.GetFailedPort(&port);
  if (port < 1) return E_FAIL;
  if (!m_DriveInterface.DeletePeripheral(kTreeWorking, port, 1)) return E_FAIL;
  if (!m_DriveInterface.UpdateTreeFromDeviceDefinitions(nModuleType, pnReturnValue, 0)) return E_FAIL;
  return S_OK;
}

HRESULT CDriveModuleMdlExt::ResetFailedPortRevision(int nModuleType, int* pnReturnValue) {
  CDriveInterface& model = m_DriveInterface;
  int port = -1;
  model.GetFailedPort(&port);
  if (port < 1) return E_FAIL;
  CString key;
  if (!model.GetPortDefinition(kTreeWorking, port, key)) return E_FAIL;
  DriveIdentityRecord record{};
  if (!ParseDriveIdentity(key, &record)) return E_FAIL;
  int major = 0;
  int minor = 0;
  if (!model.GetDefaultRevision(3, &major, &minor, record.nFamilyCode, record.nConfigCode,
                                static_cast<int>(record.nRatingCode), -1, CString()))
    return E_FAIL;
  if (major == 0 && minor == 0) return E_FAIL;
  // The revision word's layout depends on the key's kind: the record's own rule writes it.
  CDriveInterface::SetIdentityRevision(&record, major, minor);
  CString newKey;
  if (!FormatDriveIdentity(&record, newKey)) return E_FAIL;
  if (!model.SetPortDefinition(kKindStoredWorking, port, newKey)) return E_FAIL;
  if (!model.UpdateTreeFromDeviceDefinitions(nModuleType, pnReturnValue, 0)) return E_FAIL;
  return S_OK;
}

HRESULT CDriveModuleMdlExt::UpdateCommFormat(int nModuleType) {
  CDriveInterface& model = m_DriveInterface;
  CComPtr<ITypeDefinition> definition = GetTypeDefinition();
  if (definition == nullptr) return E_FAIL;
  const LONG configId = GetConfigId();
  if (configId == 0) return E_FAIL;
  // A drive without static assembly (any product type but 125) answers failures here and goes on with 0.
  if (!model.UpdateSANumberFromDBMgr(nModuleType))
    TRACE_DUMP(1, kCommandStepTag, "ERROR: calling SetActiveSANumber: %08X ", static_cast<unsigned>(E_FAIL));
  int number = 0;
  if (!model.GetSANumber(&number, nModuleType))
    TRACE_DUMP(1, kCommandStepTag, "ERROR: calling SetActiveSANumber: %08X ", static_cast<unsigned>(E_FAIL));
  const LONG newConfigId =
      static_assembly::ConfigIdOfStaticAssembly(number, static_assembly::IsClassicConfigId(static_cast<int>(configId)));
  if (newConfigId == 0) {
    if (!model.InitializeStaticAssembly(model.GetHostSchemaInstance(nModuleType)))
      TRACE_DUMP(1, kCommandStepTag, "ERROR: calling InitializeStaticAssembly: %08X ", static_cast<unsigned>(E_FAIL));
    return S_OK;
  }
  if (newConfigId != configId) {
    // Each static assembly is held by a configuration and its classic variant, and the drive file holds the
    // assembly alone: a project that held either keeps it (the column above), one that held neither gets the
    // column it was in, and the box says which was taken.
    const int other = static_assembly::ConfigIdOfStaticAssembly(number, !static_assembly::IsClassicConfigId(
                                                                            static_cast<int>(configId)));
    CString text = LoadServicesString(kStringCommFormatChanged, kCommFormatChanged);
    CString chosen;
    chosen.Format(LoadServicesString(kStringCommFormatChosen, kCommFormatChosen), number,
                  static_cast<int>(std::min<LONG>(newConfigId, other)), static_cast<int>(std::max<LONG>(newConfigId, other)),
                  static_cast<int>(newConfigId));
    text += u" ";
    text += chosen;
    MessageBoxW(model.GetMainWindowHandle(), text,
                LoadServicesString(kStringCommFormatCaption, kCommFormatCaption), MB_OK | MB_ICONINFORMATION);
    definition->put_ConfigID(newConfigId);
    model.SetHostConfigChanged(1, 1, nModuleType);
    if (!model.IsOnline(kTreeWorking) && !m_bNewInProject && nModuleType == kTreeWorking) {
      if (!model.CommitModelImmediate()) {
        TRACE_DUMP(1, kCommandStepTag, "ERROR: calling SaveImmediate: %08X ", 0u);
        return E_FAIL;
      }
      const HRESULT hr = ApplyTypeDefinitionToHost(definition);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kCommandStepTag, "ERROR: calling ApplyTypeDefinition: %08X ", hr);
        return E_FAIL;
      }
      if (FAILED(RunNestedConfigScriptSave())) return E_FAIL;
    }
  }
  return model.ValidatePortsAndRefresh(nModuleType) ? S_OK : E_FAIL;
}

HRESULT CDriveModuleMdlExt::SaveConfigScript(int bCommit) {
  if (m_DriveInterface.IsConfigScriptSupported() != 1) return S_OK;
  for (int port = 0; port < kModelPortCount; ++port) {
    int written = 0;
    const int result = m_DriveInterface.SaveDeviceDataToConfigScript(&written, port, bCommit);
    if (result == 0) {
      TRACE_DUMP(1, kCommandStepTag, "ERROR: calling SaveDeviceDataToConfigScript(): %08X, port:%08X", result, port);
      return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT CDriveModuleMdlExt::DeleteDeviceAndRepairDatalinks(int nModuleType, int nData1, int nData2,
                                                          int* pnReturnValue) {
  CString displacement;
  *pnReturnValue = m_DriveInterface.DeleteDeviceWithPortValidation(nModuleType, nData1, nData2, displacement);
  if (*pnReturnValue == 1) {
    CComBSTR text(displacement.GetLength(), displacement.GetString());
    const HRESULT hr = UpdateDatalinksForPortDisplace(nModuleType, text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveModuleMdlExt::DoCommand Module Command Delete Device 01",
                 "ERROR: calling UpdateDatalinksForPortDisplace: %08X ", hr);
      SetAllowCompositeModuleCommit(1);
      *pnReturnValue = 0;
    }
  }
  return S_OK;
}
