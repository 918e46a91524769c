// ForceTypeRedefinition: the host's type definition brought in line with the drive model (the revision of the
// device that carries the module's network identity; for the drive with an embedded controller, the config id
// of the static assembly the drive reports) and applied again, so that the host rebuilds the connection.
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "extension/StaticAssemblyLayouts.h"
#include "host/ModuleData.h"

HRESULT CDriveModuleMdlExt::ApplyTypeDefinitionToHost(ITypeDefinition* pDefinition) {
  if (m_pModule == nullptr) return E_POINTER;
  CComPtr<IModuleDefinitionApply> apply;
  const HRESULT hr = m_pModule->QueryInterface(IID_IModuleDefinitionApply, reinterpret_cast<void**>(&apply));
  if (FAILED(hr) || apply == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
  return apply->ApplyTypeDefinition(pDefinition);
}

int CDriveModuleMdlExt::ForceTypeRedefinition(int bImmediateCommit) {
  CDriveInterface& model = m_DriveInterface;
  CComPtr<ITypeDefinition> definition = GetTypeDefinition();
  if (definition == nullptr || m_pModule == nullptr) return 0;
  const int port = model.UsesConnectedCommModule() == 1 ? model.GetConnectedCommModulePort(kTreeWorking) : 0;
  const int major = model.GetMajorRevision(kTreeWorking, port);
  const int minor = model.GetMinorRevision(kTreeWorking, port);
  LONG hostMajor = 0;
  LONG hostMinor = 0;
  HRESULT hr = m_pModule->get_MajorRevision(&hostMajor);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 02", "ERROR: calling get_MajorRevision: %08X", hr);
    return 0;
  }
  hr = m_pModule->get_MinorRevision(&hostMinor);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 03", "ERROR: calling get_MinorRevision: %08X", hr);
    return 0;
  }

  // The config id the drive's static assembly asks for is settled before anything is written to the host, so
  // that a number without config id leaves the host as it was.
  LONG newConfigId = 0;
  if (model.IsProductType125() == 1) {
    int number = 0;
    model.GetSANumber(&number, kTreeWorking);
    const LONG configId = GetConfigId();
    if (configId == 0) return 0;
    const bool classic = static_assembly::IsClassicConfigId(static_cast<int>(configId));
    const LONG wanted = static_assembly::ConfigIdOfStaticAssembly(number, classic);
    if (wanted == 0) {
      TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 06",
                 "ERROR: static assembly %d has no config id; nothing written", number);
      return 0;
    }
    if (wanted != configId) newConfigId = wanted;
  }

  if (hostMajor != major) {
    hr = definition->put_MajorRevision(major);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 04", "ERROR: calling put_MajorRevision(%d): %08X",
                 major, hr);
      return 0;
    }
  }
  if (hostMinor != minor) {
    hr = m_pModule->put_MinorRevision(minor);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 05", "ERROR: calling put_MinorRevision(%d): %08X",
                 minor, hr);
      return 0;
    }
  }
  if (newConfigId != 0) {
    hr = definition->put_ConfigID(newConfigId);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 07", "ERROR: Failed calling put_ConfigID(%d): %08X",
                 newConfigId, hr);
      return 0;
    }
    if (!model.SetStaticAssemblySelection(static_cast<int>(newConfigId))) {
      TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 08", "ERROR: Failed calling SetModuleConfigID(%d)",
                 newConfigId);
      return 0;
    }
  }
  if (bImmediateCommit != 0) m_bImmediateCommitOnTypeChange = 1;
  hr = ApplyTypeDefinitionToHost(definition);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::ForceTypeRedefinition 09",
               "ERROR: Failed calling ApplyTypeDefinition(): %08X", hr);
    return 0;
  }
  if (model.IsConfigScriptSupported() == 1) {
    for (int scriptPort = 0; scriptPort < kModelPortCount; ++scriptPort) {
      int written = 0;
      model.SaveDeviceDataToConfigScript(&written, scriptPort, bImmediateCommit);
    }
  }
  return 1;
}
