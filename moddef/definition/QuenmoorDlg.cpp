#include "definition/QuenmoorDlg.h"

#include "ModDefCore/ModDefWinApp.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveTrace.h"
#include "definition/DialogChoice.h"
#include "host/PanelFramework.h"

namespace {

using basedrive_trace::Hex;

constexpr LCID kEnglish = 1033;

// The tag of a step of DoModuleDefinition: "  --CQuenmoorDlg::DoModuleDefinition 07".
CString QuenmoorDlgTag(int step) {
  CString tag;
  tag.Format(u"  --CQuenmoorDlg::DoModuleDefinition %02d", step);
  return tag;
}

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

void SwitchLocale(LCID lcid) {
  CKplWinApp* app = GetKplApp();
  if (app != nullptr && app->SetLocale(lcid)) return;
  // A locale without resources falls back to English; the dialog opens either way.
  if (app != nullptr) app->SetLocale(kEnglish);
}

}  // namespace

STDMETHODIMP CQuenmoorDlg::DoModuleDefinition(LONG lcid, IUnknown* module, IUnknown* parent, ModuleSpecificHelp* help,
                                              ModDefDlgResult* result) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (module == nullptr) {
    TRACE_DUMP(1, QuenmoorDlgTag(1), "ERROR: Invalid Pointer pIUnkModule: %08X", Hex(module));
    return E_NOINTERFACE;
  }
  if (parent == nullptr) {
    TRACE_DUMP(1, QuenmoorDlgTag(2), "ERROR: Invalid Pointer pIUnkParent: %08X", Hex(parent));
    return E_NOINTERFACE;
  }
  if (result == nullptr) {
    TRACE_DUMP(1, QuenmoorDlgTag(3), "ERROR: Invalid Pointer pResult: %08X", Hex(result));
    return E_POINTER;
  }
  result->isDirty = VARIANT_FALSE;
  result->moduleRedefined = VARIANT_FALSE;

  SwitchLocale(static_cast<LCID>(lcid));
  if (help != nullptr) {
    if (CKplModDefWinApp* app = GetKplModDefApp())
      app->SetModuleSpecificHelp(CString(help->relativePath != nullptr ? help->relativePath : u""), help->helpID);
  }

  CComPtr<IModule> hostModule;
  HRESULT hr = module->QueryInterface(IID_IModule, reinterpret_cast<void**>(&hostModule));
  if (FAILED(hr) || hostModule == nullptr) {
    TRACE_DUMP(1, QuenmoorDlgTag(4), "ERROR: QueryInterface failed: %08X", Hex(hr));
    return E_FAIL;
  }
  CComPtr<IPVModDefParent> parentComponent;
  hr = parent->QueryInterface(IID_IPVModDefParent, reinterpret_cast<void**>(&parentComponent));
  if (FAILED(hr) || parentComponent == nullptr) {
    TRACE_DUMP(1, QuenmoorDlgTag(5), "ERROR: QueryInterface failed: %08X", Hex(hr));
    return E_FAIL;
  }
  LONG productType = 0;
  hr = hostModule->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, QuenmoorDlgTag(6), "ERROR: get_ProductType failed: %08X", Hex(hr));
    return E_FAIL;
  }
  const DialogChoice* choice = nullptr;
  HRESULT codeRead = S_OK;
  hr = ChooseFamilyDialog(productType, [&](LONG* code) { return codeRead = hostModule->get_ProductCode(code); },
                          &choice);
  if (FAILED(codeRead)) {
    TRACE_DUMP(1, QuenmoorDlgTag(8), "ERROR: calling get_ProductCode: %08X", Hex(codeRead));
    return E_FAIL;
  }
  if (FAILED(hr)) return E_INVALIDARG;

  const FamilyDialogClass& dialogClass = DescribeFamilyDialog(choice->family);
  std::unique_ptr<CModDefDlg> dialog;
  hr = CreateFamilyDialog(choice->family, &dialog);
  if (FAILED(hr) || dialog == nullptr) {
    TRACE_DUMP(1, QuenmoorDlgTag(choice->initStep), "ERROR: creating %s (template %u): %08X", dialogClass.className,
               dialogClass.templateId, Hex(hr));
    return FAILED(hr) ? hr : E_FAIL;
  }
  const HRESULT initResult = dialog->Init(hostModule, parentComponent);
  if (FAILED(initResult)) {
    TRACE_DUMP(1, QuenmoorDlgTag(choice->initStep), "ERROR: Init failed: %08X", Hex(initResult));
    return initResult;
  }
  const INT_PTR end = dialog->DoModal();
  if (end == IDOK) {
    result->isDirty = dialog->IsDirty() ? VARIANT_TRUE : VARIANT_FALSE;
    result->moduleRedefined = dialog->IsModuleRedefined() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (end == IDCANCEL) {
    // What the dialog committed while open stays in the module whatever Cancel drops: the host is told, as after
    // an OK that changed nothing else, so that it saves the module and rebuilds what depends on it.
    if (!dialog->HasCommittedChanges()) {
      // An OK with nothing to apply to a module without its drive device is no Cancel: the host is told that the
      // module was left as it was, without its device.
      if (!dialog->OKFoundNoDevice()) return E_ABORT;
      TRACE_DUMP(1, QuenmoorDlgTag(13), "ERROR: %s: OK with no drive device to define, nothing applied",
                 dialogClass.className);
      return kModDefOKFoundNoDevice;
    }
    result->isDirty = VARIANT_TRUE;
    result->moduleRedefined = VARIANT_FALSE;
    return S_OK;
  }
  // The dialog did not run (its window could not be made): nothing was defined, which is no success.
  TRACE_DUMP(1, QuenmoorDlgTag(12), "ERROR: %s ended with %d", dialogClass.className, static_cast<int>(end));
  return E_FAIL;
}
