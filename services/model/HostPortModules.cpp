// The host module of each port: in projects that keep the module's configuration in the host's configuration
// script every port but the drive's own is a child module of the drive's host module, addressed by the port
// number. The children are enumerated once into a table that serves every request until it is reset.
#include "PVComponents/TraceLog.h"
#include "kpl/text/wcs.h"
#include "model/DriveInterface.h"
#include "model/SupportedErrorInfo.h"

namespace {

// Reads a child's port address: its topology's upstream port. Traces under `tag` and answers the failure.
HRESULT ReadChildAddress(IUnknown* pChild, int* pnAddress, const char16_t* tag) {
  CComPtr<ITopology> topology;
  HRESULT hr = pChild->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology));
  if (FAILED(hr) || topology == nullptr) {
    TRACE_DUMP(1, tag, "ERROR: creating ITopology: %08X", hr);
    // A success code that comes with a null pointer is turned into a failure, so S_OK from this
    // function means the address was written.
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  CComPtr<IPort> port;
  hr = topology->get_Port(&port);
  if (FAILED(hr) || port == nullptr) {
    TRACE_DUMP(1, tag, "ERROR: creating IPort: %08X", hr);
    return FAILED(hr) ? hr : E_POINTER;
  }
  CComBSTR address;
  hr = port->get_Address(&address);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: get_Address: %08X", hr);
    return hr;
  }
  *pnAddress = _wtoi(address.m_str != nullptr ? address.m_str : u"");
  return S_OK;
}


// Fills the model's table of port modules from the host module's children; 0, with the table left unfilled,
// when they cannot be had.
int LoadPortModules(CDriveInterface& model) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetModulePort 02";
  // Old entries go first, so after a failed load the table is empty. The loaded flag is then still
  // 0 and the next request enumerates again.
  for (CComPtr<IModule>& module : model.m_pPortModules) module.Release();

  CComPtr<ICompositeModule> composite;
  HRESULT hr =
      model.m_pNotRefcountedIModule->QueryInterface(IID_ICompositeModule, reinterpret_cast<void**>(&composite));
  if (FAILED(hr) || composite == nullptr) {
    TRACE_DUMP(1, kTag, "m_pNotRefcountedIModule: %08X", hr);
    model.m_nLastErrorCode = kErrorHostObjectUnavailable;
    return 0;
  }
  SAFEARRAY* children = nullptr;
  hr = composite->EnumerateChildren(&children);
  if (FAILED(hr) || children == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: EnumerateChildren failed: %08X", hr);
    model.m_nLastErrorCode = kErrorHostObjectUnavailable;
    return 0;
  }
  // The bounds start as an empty range. A host module without children also leaves the loop
  // unentered, which counts as a successful load with every entry null.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(children, 1, &lower);
  SafeArrayGetUBound(children, 1, &upper);
  // Children are gathered here first and reach the model only when all of them could be read, so a
  // failure halfway never leaves a partly filled table.
  CComPtr<IModule> found[kModelPortCount];
  bool filled = true;
  for (LONG index = lower; index <= upper && filled; ++index) {
    // Declared inside the loop so that each turn starts with a null pointer; the reference
    // SafeArrayGetElement adds for an interface element is given back at the end of the turn.
    CComPtr<IUnknown> child;
    hr = SafeArrayGetElement(children, &index, reinterpret_cast<void**>(&child));
    if (FAILED(hr) || child == nullptr) {
      TRACE_DUMP(1, kTag, "ERROR: SafeArrayGetElement: %08X ", hr);
      model.m_nLastErrorCode = kErrorHostObjectUnavailable;
      filled = false;
      break;
    }
    int address = -1;
    if (FAILED(ReadChildAddress(child, &address, kTag))) {
      filled = false;
      break;
    }
    CComPtr<IModule> module;
    hr = child->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module));
    if (FAILED(hr) || module == nullptr) {
      TRACE_DUMP(1, kTag, "ERROR: QueryInterface failed: %08X", hr);
      filled = false;
      break;
    }
    // A child whose address lies outside the table is passed over without failing the load. If two
    // children report the same address, the later one stays.
    if (address >= 0 && address < kModelPortCount) found[address] = module;
  }
  // Every way out of the loop is a break rather than a return, so the array is destroyed here on
  // success and on failure alike.
  SafeArrayDestroy(children);
  if (!filled) return 0;
  for (int port = 0; port < kModelPortCount; ++port) model.m_pPortModules[port] = found[port];
  model.m_bPortModulesLoaded = 1;
  return 1;
}

// Whether one of the composite commit's gates holds it back (the commit then answers 1 without committing).
bool CommitHeldBack(CDriveInterface& model) {
  return !model.m_bAllowCompositeModuleCommit || model.IsImportingOrConverting() || model.IsNewModule() ||
         !model.m_bViewOpen || model.IsTypeDefinitionDirty() || model.IsRevisionDirty() || model.IsIOConfigDirty() ||
         model.IsRatingDirty() || model.m_bValidationPending || model.m_bPostTypeDefinitionChange;
}

}  // namespace

// A result of 0 means the lookup failed, while 1 with a null *ppModule means it worked and the
// port has no module, so callers must test both. A module handed out carries its own reference,
// which the caller releases.
int CDriveInterface::GetModulePort(IModule** ppModule, int nPort, int bNullForOwnPort) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetModulePort 01";
  if (ppModule == nullptr) return 0;
  *ppModule = nullptr;
  if (m_pNotRefcountedIModule == nullptr) return 0;
  // Without a configuration script there are no port modules to tell apart: any port number gets
  // the drive's host module, and bNullForOwnPort has no effect.
  if (!IsConfigScriptSupported()) {
    *ppModule = m_pNotRefcountedIModule;
    (*ppModule)->AddRef();
    return 1;
  }
  // The drive's own port is answered before the table is looked at, so it needs no enumeration.
  // bNullForOwnPort lets a caller that walks the ports leave the drive itself out.
  if (nPort == GetCommModulePortIfUsed(kTreeWorking)) {
    if (bNullForOwnPort) return 1;
    *ppModule = m_pNotRefcountedIModule;
    (*ppModule)->AddRef();
    return 1;
  }
  if (!m_bPortModulesLoaded && !LoadPortModules(*this)) return 0;
  if (nPort < 0 || nPort >= kModelPortCount) {
    TRACE_DUMP(3, kTag, "No host module for port %d", nPort);
    return 1;
  }
  *ppModule = m_pPortModules[nPort];
  // The table keeps its own reference, so the caller's pointer stays valid after
  // ResetModulePortCache.
  if (*ppModule != nullptr) (*ppModule)->AddRef();
  return 1;
}


int CDriveInterface::GetModule5Port(IModule5** ppModule, int nPort, int bNullForOwnPort) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetModule5Port 01";
  if (ppModule == nullptr) return 0;
  *ppModule = nullptr;
  CComPtr<IModule> module;
  if (!GetModulePort(&module, nPort, bNullForOwnPort)) return 0;
  // An empty port is passed on as success with a null pointer, as GetModulePort does. Only a
  // module that lacks IModule5 is a failure.
  if (module == nullptr) return 1;
  const HRESULT hr = module->QueryInterface(IID_IModule5, reinterpret_cast<void**>(ppModule));
  if (FAILED(hr) || *ppModule == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: QueryInterface failed: %08X", hr);
    *ppModule = nullptr;
    return 0;
  }
  return 1;
}

// Clearing the flag along with the entries makes the next GetModulePort call for a child port
// enumerate the children anew. Without that, the emptied table would read as ports without
// modules.
void CDriveInterface::ResetModulePortCache() {
  for (CComPtr<IModule>& module : m_pPortModules) module.Release();
  m_bPortModulesLoaded = 0;
}

void CDriveInterface::ClearPendingChange() { ResetModulePortCache(); }

// Answers 1 both when the commit went through and when a gate held it back, so a caller can't take
// 1 as proof that the host has saved.
int CDriveInterface::CompositeModuleCommit() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CompositeModuleCommit 01";
  CComPtr<IModule> own;
  // The own module is asked for with bNullForOwnPort 0, since with 1 the lookup would succeed with
  // a null pointer and the commit would end here.
  if (!GetModulePort(&own, GetCommModulePortIfUsed(kTreeWorking), 0) || own == nullptr) return 0;
  if (CommitHeldBack(*this)) return 1;

  CComPtr<ICompositeModule> composite;
  CComPtr<ICompositeModuleCommit> commit;
  HRESULT hr = own->QueryInterface(IID_ICompositeModule, reinterpret_cast<void**>(&composite));
  if (SUCCEEDED(hr) && composite != nullptr)
    hr = composite->QueryInterface(IID_ICompositeModuleCommit, reinterpret_cast<void**>(&commit));
  if (FAILED(hr) || commit == nullptr) {
    TRACE_DUMP(1, kTag, "m_pNotRefcountedIModule: %08X", FAILED(hr) ? hr : E_NOINTERFACE);
    return 0;
  }
  hr = commit->ImmediateCommit();
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: ImmediateCommit failed: %08X", hr);
    ShowSaveFailedWarning(commit, IID_ICompositeModuleCommit);
    return 0;
  }
  // Reached only after a successful commit: the children are read again on the next request, and
  // the pending mark is dropped. A failed or held-back commit leaves both as they were.
  ResetModulePortCache();
  m_bSavePending = 0;
  return 1;
}

void CDriveInterface::ShowSaveFailedWarning(IUnknown* pObject, REFIID iid) {
  const CString caption = LoadModelString(model_strings::kHostCaption);
  CString text = LoadModelString(model_strings::kSaveFailed);
  if (pObject != nullptr && !InlineIsEqualGUID(iid, GUID_NULL)) {
    CComPtr<IErrorInfo> error;
    CComBSTR description;
    // The comparison is with S_OK and not SUCCEEDED, so another success code such as S_FALSE never
    // leads to the use of error. Without a description the general text is shown alone.
    if (GetSupportedErrorInfo(pObject, iid, &error) == S_OK && SUCCEEDED(error->GetDescription(&description))) {
      text += u"\n";
      text += description.m_str != nullptr ? description.m_str : u"";
    }
  }
  MessageBoxW(GetMainWindowHandle(), text, caption, MB_ICONWARNING | MB_OK);
}

void CDriveInterface::ShowPortMoveRefused(int nOldPort, int nNewPort) {
  CString format = LoadModelString(model_strings::kPortMoveRefused);
  // Format is given three integers below, so a loaded text that fails the check for them is
  // replaced by the built-in English one. The new port is passed twice because the text takes it
  // in two places.
  if (!model_strings::TakesIntegersOnly(format, 3)) format = model_strings::kPortMoveRefused.english;
  CString text;
  text.Format(format, nOldPort, nNewPort, nNewPort);
  MessageBoxW(GetMainWindowHandle(), text, LoadModelString(model_strings::kHostCaption), MB_ICONWARNING | MB_OK);
}

int CDriveInterface::ReloadPeripheral(int nChildId) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::ReloadPeripheral 01";
  // Id 0 stands for the drive itself and loads port 0 without a search; any other id is compared
  // with the unique id of each port's module.
  if (nChildId == 0) return LoadDeviceDataFromConfigScript(0);
  for (int port = 0; port < kModelPortCount; ++port) {
    CComPtr<IModule> module;
    // Passing 1 leaves out the drive's own port. A port that is empty or can't be looked up is
    // skipped, whereas a module that won't give its id ends the search with 0.
    if (!GetModulePort(&module, port, 1) || module == nullptr) continue;
    CComPtr<IModuleInternal> internal;
    HRESULT hr = module->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
    if (FAILED(hr) || internal == nullptr) {
      TRACE_DUMP(1, kTag, "ERROR: creating IModuleInternal: %08X", hr);
      return 0;
    }
    LONG uid = 0;
    hr = internal->get_ModuleUId(&uid);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: get_ModuleUId: %08X", hr);
      return 0;
    }
    if (uid == nChildId) return LoadDeviceDataFromConfigScript(port);
  }
  return 0;
}
