// The electronic keying choice of the module at a port, kept by the host. A port without a module in the host
// yet is asked through a child made for the question alone, of the communication adapter's keying class; the
// host forgets such a child once it is let go of. The card of a card-only module's definition has no child: its
// choice waits in the model for the drive made when the module leaves the format.
#include "PVComponents/TraceLog.h"
#include "model/ConfigScriptHost.h"
#include "model/DriveInterface.h"
#include "services/DeviceCodes.h"

int CDriveInterface::GetKeyingChoices(int nPort, SAFEARRAY** ppChoices, int* pnKeyingId) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetKeyingChoices 01";
  if (nPort < 0 || nPort >= kModelPortCount || ppChoices == nullptr || pnKeyingId == nullptr) return 0;
  CComPtr<IModule> module;
  if (!GetModulePort(&module, nPort, 0)) return 0;
  if (module == nullptr) {
    CComPtr<ICompositeModule> composite;
    HRESULT hr = m_pNotRefcountedIModule != nullptr
                     ? m_pNotRefcountedIModule->QueryInterface(IID_ICompositeModule,
                                                               reinterpret_cast<void**>(&composite))
                     : E_POINTER;
    if (FAILED(hr) || composite == nullptr) {
      TRACE_DUMP(1, kTag, "m_pNotRefcountedIModule: %08X", FAILED(hr) ? hr : E_NOINTERFACE);
      return 0;
    }
    CComPtr<IUnknown> child;
    hr = composite->CreateChildModule(1, 0, GetCommModuleKeyingId(), &child);
    if (FAILED(hr) || child == nullptr) {
      TRACE_DUMP(1, kTag, "ERROR: CreateChildModule failed: %08X", FAILED(hr) ? hr : E_POINTER);
      return 0;
    }
    hr = child->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module));
    if (FAILED(hr) || module == nullptr) {
      TRACE_DUMP(1, kTag, "ERROR: QueryInterface failed: %08X", FAILED(hr) ? hr : E_NOINTERFACE);
      return 0;
    }
  }
  LONG keying = -1;
  if (FAILED(module->get_KeyingID(&keying))) keying = -1;
  *pnKeyingId = keying;
  CComPtr<IModule3> choices;
  if (FAILED(module->QueryInterface(IID_IModule3, reinterpret_cast<void**>(&choices))) || choices == nullptr)
    return 0;
  return SUCCEEDED(choices->GetSupportedKeyingChoices(ppChoices)) ? 1 : 0;
}

int CDriveInterface::SetKeyingChoice(int nPort, int nKeyingId) {
  if (nKeyingId < 0 || nPort < 0 || nPort >= kModelPortCount) return 0;
  CComPtr<IModule> module;
  if (!GetModulePort(&module, nPort, 0)) return 0;
  if (module == nullptr) {
    // The card of a card-only module's definition has no child yet: the drive made next gives it the choice.
    const LONG format = config_script::TypeDefinitionConfigId(m_pNotRefcountedIModule, "SetKeyingChoice");
    if (nPort != FindFamily160Config66Port(kTreeWorking) || format != device_codes::kFormatCardOnly) return 0;
    m_nKeyingOfCardWithoutChild = nKeyingId;
    return 1;
  }
  if (FAILED(module->put_KeyingID(nKeyingId))) return 0;
  if (IsNewModule() || IsImportingOrConverting()) return 1;
  return CompositeModuleCommit();
}
