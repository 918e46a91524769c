// The drive page's life: construction and destruction, the host's IPVChild calls and IPVEventHandler2 events,
// the controller state and the module statuses of the drive and its ports.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/ErrorTexts.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "host/Module.h"
#include "host/ModuleData.h"
#include "services/DriveModuleCodes.h"

using namespace drivepage;

// Connects the host's calls to the drive model and to what the page shows. Init borrows the host
// module, obtains the drive model from it and registers that model in the global interface table;
// the activation, state and status calls below rely on both pointers. Activation and controller
// changes meet in OnActivateUpdate, with m_bIsControllerOnline holding the last state the page
// acted on. Status events rebuild a cached list, slot 0 for the module and higher slots for its
// ports, and turn it into text for the page or for the correlation container. The destructor gives
// back the interfaces and registrations.
IMPLEMENT_DYNCREATE(CPVBaseDrivePage, CPVPanelEnum)

namespace {

// Any process may bring its window to the front while the page is active (the drive tools are other windows).
constexpr DWORD kAnyProcess = static_cast<DWORD>(-1);

}  // namespace

// Every call of the host switches to the plug-in's module state and traces the controller state it finds.
#define HOST_CALL_ENTRY(tag)                      \
  AFX_MANAGE_STATE(AfxGetStaticModuleState());    \
  TRACE_DUMP(1, tag, u"m_bIsControllerOnline: %d", m_bIsControllerOnline)

// The dynamic creation declared above needs a constructor without arguments, so this one delegates
// with template 0.
CPVBaseDrivePage::CPVBaseDrivePage() : CPVBaseDrivePage(0) {}

CPVBaseDrivePage::CPVBaseDrivePage(UINT templateId) : CPVPanelEnum(templateId) {
  // A negative slot 0 means that no list has been read yet; GetPortModuleStatusList tests exactly
  // that slot.
  for (int& status : m_anPortModuleStatus) status = -1;
  EnableProvideHelp(TRUE);
}

CPVBaseDrivePage::~CPVBaseDrivePage() {
  // The pointer is taken by reference, so the member itself becomes null after its release, and a
  // member that was never filled is skipped.
  auto release = [](auto*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
  };
  release(m_pIQXDriveDBManager);
  release(m_pIQXDriveSchemaManager);
  release(m_pIQXDriveFileOperations);
  release(m_pIQXDriveFileGroup);
  release(m_pIQXDriveParameter);
  DestroyCorrelationContainer();
  WaitForCorrelationWorkers();
  // The cookies are revoked while the table pointer is still held, because revoking goes through
  // it. A cookie of 0 means nothing was registered; a registration left behind would keep its
  // interface referenced by the table.
  if (m_pIGlobalInterfaceTable != nullptr) {
    if (m_dwSchemaManagerCookie != 0) m_pIGlobalInterfaceTable->RevokeInterfaceFromGlobal(m_dwSchemaManagerCookie);
    if (m_dwDriveModuleCookie != 0) m_pIGlobalInterfaceTable->RevokeInterfaceFromGlobal(m_dwDriveModuleCookie);
    m_dwSchemaManagerCookie = m_dwDriveModuleCookie = 0;
    release(m_pIGlobalInterfaceTable);
  }
  release(m_pIQXDriveParmProperties);
  if (m_pIQXDriveDiagramWrapper != nullptr) {
    // An exception that escaped a destructor would end the process, so it is traced and stopped
    // here, and the releases that follow still run.
    try {
      m_pIQXDriveDiagramWrapper->Close();
      release(m_pIQXDriveDiagramWrapper);
    } catch (...) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::~CPVBaseDrivePage 01",
                 u"ERROR: Destroying m_pIQXDriveDiagramWrapper m_pIQXDriveDiagramWrapper=%08X",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pIQXDriveDiagramWrapper)));
    }
  }
  release(m_pIQXDeviceFNKAccess);
  release(m_pIQXAdcAuditorWizardWrapper);
  QuitCorrelationThread();
  while (!m_lstTreeItemDescriptors.IsEmpty()) delete m_lstTreeItemDescriptors.RemoveHead();
}

// ---- IPVChild --------------------------------------------------------------------------------------------------------

STDMETHODIMP CPVBaseDrivePage::Init(IPVParent* parent) {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::Init 00");
  HRESULT hr = CPVPanelEnum::Init(parent);
  if (FAILED(hr)) return hr;
  m_pIPVParent = parent;
  IUnknown* module = nullptr;
  // A call that succeeds but delivers no module is treated like a failed one, since the rest of
  // Init starts from this pointer.
  hr = parent->GetIModule(&module);
  if (FAILED(hr) || module == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::Init 01", u"ERROR: Call to m_pIPVParent->GetIModule(%08X) failed : %08X",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(&module)), static_cast<unsigned>(hr));
    return E_FAIL;
  }
  m_pNotRefcountedIModule = module;  // the host's: borrowed, never released
  // Every later operation needs the drive model: without it the page refuses to be initialised, before it
  // tells any model that its view is open or registers anything.
  m_pIDriveModule.Release();
  // The pointer was emptied just before, so a repeated Init drops the earlier model's reference
  // instead of overwriting it.
  hr = module->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&m_pIDriveModule));
  if (FAILED(hr) || m_pIDriveModule == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::Init 01.1", u"ERROR: QueryInterface(IDriveModule): %08X",
               static_cast<unsigned>(hr));
    m_pIDriveModule.Release();
    return E_NOINTERFACE;
  }
  m_pIDriveModule->SetViewOpen(TRUE);
  // The table has to exist before the registration below, which is made through it.
  if (!CreateGlobalInterfaceTable()) return E_FAIL;
  CComPtr<IUnknown> unknown;
  hr = m_pIDriveModule->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
  // The cookie stays in a member because the destructor needs it to revoke the registration.
  if (SUCCEEDED(hr)) hr = m_pIGlobalInterfaceTable->RegisterInterfaceInGlobal(unknown, IID_IDriveModule, &m_dwDriveModuleCookie);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::Init 02", u"ERROR: registering m_pIDriveModule in GIT: %08X ",
               static_cast<unsigned>(hr));
    return E_FAIL;
  }
  // Cleared before the read, so that a failed read leaves the database marked as unavailable as
  // well as failing Init.
  m_bDriveDatabaseAvailable = 0;
  int available = 0;
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagDatabaseObjectsCreated, 0, 0, available,
                      u"  --CPVBaseDrivePage::Init 03")))
    return E_FAIL;
  m_bDriveDatabaseAvailable = available;
  return S_OK;
}

STDMETHODIMP CPVBaseDrivePage::Save() {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::Save 01");
  return CPVPanelEnum::Save();
}

STDMETHODIMP CPVBaseDrivePage::Refresh() {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::Refresh 01");
  const HRESULT hr = CPVPanelEnum::Refresh();
  if (FAILED(hr)) return hr;
  // The page's own update follows only a successful base refresh, and its result does not change
  // the answer to the host; OnActivate, in contrast, fails when the same update fails.
  OnActivateUpdate();
  return S_OK;
}

STDMETHODIMP CPVBaseDrivePage::ClearDirty() {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::ClearDirty 01");
  OnActivateUpdate();
  return CPVPanelEnum::ClearDirty();
}

STDMETHODIMP CPVBaseDrivePage::HandleValidationError(LONG a, LONG b, LONG c) {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::HandleValidationError 01");
  return CPVPanelEnum::HandleValidationError(a, b, c);
}

STDMETHODIMP CPVBaseDrivePage::PostModDefChange() {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::PostModDefChange 01");
  return CPVPanelEnum::PostModDefChange();
}

STDMETHODIMP CPVBaseDrivePage::OnActivate() {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::OnActivate 01");
  AllowSetForegroundWindow(kAnyProcess);
  // The state is read before OnActivateUpdate, the same order as in UpdateForTessarStateChanged.
  // When the mode cannot be read the member becomes 0, and the page goes on as offline.
  IsControllerOnline(&m_bIsControllerOnline);
  if (!OnActivateUpdate()) return E_FAIL;
  // While a correlation container exists, the page's own panes are hidden after the update;
  // ModuleStatusChanged likewise keeps its status controls hidden then.
  if (m_pCorrelationContainer != nullptr) HidePagePanes();
  return CPVPanelEnum::OnActivate();
}

STDMETHODIMP CPVBaseDrivePage::OnDeactivate() {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::OnDeactivate 01");
  // This only informs the user: the deactivation goes on whether or not the comparison has
  // finished.
  if (!m_bCorrelationDone)
    MessageBox(LoadResourceText(kStrDeactivateDuringComparison), LoadResourceText(kStrInformationCaption),
               MB_ICONINFORMATION);
  return CPVPanelEnum::OnDeactivate();
}

// ---- IPVEventHandler2 ------------------------------------------------------------------------------------------------

STDMETHODIMP CPVBaseDrivePage::TessarStateChanged(LONG mode) {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::TessarStateChanged 01");
  // The new state goes into a local, not the member, because UpdateForTessarStateChanged needs the
  // old value. Example: member 1 and new state 0 differ, the update still sees 1 and removes the
  // online tree, and only then reads the member again as 0.
  BOOL online = 0;
  IsControllerOnline(&online);
  if (online != m_bIsControllerOnline) {
    const HRESULT hr = UpdateForTessarStateChanged();
    if (FAILED(hr)) return hr;
  }
  return CPVPanelEnum::TessarStateChanged(mode);
}

STDMETHODIMP CPVBaseDrivePage::ModuleStatusChanged() {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::ModuleStatusChanged 01");
  // TRUE forces a fresh read instead of the cached list. A failed read returns an empty list, so
  // the size check also protects the indexing in the loop below.
  const std::vector<int> statuses = GetPortModuleStatusList(TRUE);
  if (statuses.size() < static_cast<size_t>(kModuleStatusEntries)) {
    TRACE_DUMP(1, u"  ---CPVBaseDrivePage::ModuleStatusChanged 01.7", u"ERROR: Create pIProfileServices: %08X ",
               static_cast<unsigned>(E_FAIL));
    return E_FAIL;
  }
  LONG supported = 0;
  HRESULT hr = m_pIDriveModule->ADCSupportedTxq(&supported);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::ModuleStatusChanged 02", u"ERROR: getting ADCSupportedTxq: %08X ",
               static_cast<unsigned>(hr));
    return E_FAIL;
  }
  LONG anyEnabled = 0;
  // The ports are asked only when the drive supports ADC. Otherwise anyEnabled stays 0, the text
  // stays empty and the status controls are hidden.
  if (supported) {
    hr = m_pIDriveModule->GetAnyPortADCEnabled(&anyEnabled);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::ModuleStatusChanged 03", u"ERROR: getting GetAnyPortADCEnabled: %08X ",
                 static_cast<unsigned>(hr));
      return E_FAIL;
    }
  }
  CString text;
  if (anyEnabled) {
    for (int index = 0; index < kModuleStatusEntries; ++index) {
      // Only statuses 1 and 9 produce a line; any other value, including the -1 of a slot that was
      // not filled, is passed over. Statuses 1, -1, 9 in slots 0 to 2 give two lines, for index 0
      // and index 2.
      const UINT stringId = statuses[index] == 1 ? kStrModuleStatusRunning : statuses[index] == 9 ? kStrModuleStatusFaulted : 0;
      if (stringId == 0) continue;
      CString line;
      line.Format(LoadResourceText(stringId), index);
      if (!text.IsEmpty()) text += u"\n";
      text += line;
    }
  }
  // The event can be handled without a window; the controls are then left alone, but the container
  // below still gets the text.
  if (m_hWnd != nullptr) {
    SetDlgItemText(kModuleStatusText, text);
    const BOOL show = !text.IsEmpty() && m_pCorrelationContainer == nullptr;
    ShowControl(kModuleStatusText, show);
    ShowControl(kModuleStatusIcon, show);
  }
  // An empty text is passed on too, so the container also learns when there is no longer anything
  // to report.
  if (m_pCorrelationContainer != nullptr) PassStatusToCorrelationContainer(text);
  return CPVPanelEnum::ModuleStatusChanged();
}

STDMETHODIMP CPVBaseDrivePage::DataChanged() {
  HOST_CALL_ENTRY(u"  --CPVBaseDrivePage::DataChanged 00");
  // Only an online view without a correlation container is followed here; in other cases the event
  // goes straight to the base class.
  if (m_bOnlineView && m_pCorrelationContainer == nullptr) {
    int instance = 0;
    if (FAILED(ReadAttribute(drive_module::kModuleOnline, drive_module::kAttrDriveSchemaInstance, 0, instance,
                             u"  --CPVBaseDrivePage::DataChanged 01")))
      return E_FAIL;
    // A schema instance of 0 means that the model has no online drive any more.
    if (instance != 0) {
      UpdateTreeView(nullptr, nullptr);
    } else {
      // The drive went away online.
      m_bOnlineView = 0;
      // The flag is cleared before the box opens because a message box dispatches messages while
      // it waits: another DataChanged arriving meanwhile does not enter this branch again.
      MessageBox(LoadResourceText(kStrDriveGone), LoadResourceText(kStrDriveGoneCaption), MB_ICONINFORMATION);
      UpdateForTessarStateChanged();
    }
  }
  return CPVPanelEnum::DataChanged();
}

// ---- the controller state ------------------------------------------------------------------------------------------

BOOL CPVBaseDrivePage::IsControllerOnline(BOOL* online) {
  // The result is zeroed first, so a caller that ignores the return value sees offline after a
  // failure. The return value tells whether the mode could be read, not whether the controller is
  // online.
  if (online != nullptr) *online = 0;
  LONG mode = 0;
  const HRESULT hr = GetTessarMode(&mode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::IsControllerOnline 01", u"ERROR: Call to GetTessarMode(): %08X",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  if (online != nullptr) *online = IsControllerModeOnline(static_cast<int>(mode)) ? 1 : 0;
  return TRUE;
}

HRESULT CPVBaseDrivePage::UpdateForTessarStateChanged() {
  // The properties object and the diagram wrapper are dropped whichever way the state changed,
  // before the model is told anything.
  if (m_pIQXDriveParmProperties != nullptr) {
    m_pIQXDriveParmProperties->Release();
    m_pIQXDriveParmProperties = nullptr;
  }
  ReleaseDiagramWrapper(u"  --CPVBaseDrivePage::UpdateForTessarStateChanged 01");
  // This tests the state before the change, so callers must not refresh the member first.
  if (m_bIsControllerOnline) {
    // The controller was online: the model drops its online tree and goes offline before the page looks again.
    int ignored = 0;
    HRESULT hr =
        m_pIDriveModule->DoCommand(drive_module::kModuleOnline, drive_module::kCmdDeleteOnlineTree, 0, 0, &ignored);
    // Leaving here keeps the member at its old value, so a later TessarStateChanged that finds the
    // controller offline still sees a difference and tries again.
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::UpdateForTessarStateChanged 02", u"Error: Failed DoCommand(%d %d) hr: %08X",
                 drive_module::kModuleOnline, drive_module::kCmdDeleteOnlineTree, static_cast<unsigned>(hr));
      return E_FAIL;
    }
    hr = m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdSetOnlineStatus, 0, 0, &ignored);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::UpdateForTessarStateChanged 03", u"Error: Failed DoCommand(%d %d) hr: %08X",
                 drive_module::kModuleWorking, drive_module::kCmdSetOnlineStatus, static_cast<unsigned>(hr));
      return E_FAIL;
    }
  }
  IsControllerOnline(&m_bIsControllerOnline);
  OnActivateUpdate();
  return S_OK;
}

// ---- module statuses -----------------------------------------------------------------------------------------------

std::vector<int> CPVBaseDrivePage::GetPortModuleStatusList(BOOL refresh) {
  const std::vector<int> none;
  // The cached list is reused only when no refresh is asked for and slot 0 holds a status.
  if (refresh || m_anPortModuleStatus[0] < 0) {
    // Every slot is reset, so a port that has disappeared since the last read does not keep its
    // old status.
    for (int& status : m_anPortModuleStatus) status = -1;
    CComPtr<IProfileServices> services;
    // Without a host module the code takes the same failure path as a missing interface.
    HRESULT hr = m_pNotRefcountedIModule != nullptr
                     ? m_pNotRefcountedIModule->QueryInterface(IID_IProfileServices, reinterpret_cast<void**>(&services))
                     : E_NOINTERFACE;
    LONG status = -1;
    if (SUCCEEDED(hr)) hr = services->get_ModuleStatus(&status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  ---CPVBaseDrivePage::ModuleStatusChanged 01.7", u"ERROR: Create pIProfileServices: %08X ",
                 static_cast<unsigned>(hr));
      return none;
    }
    m_anPortModuleStatus[0] = static_cast<int>(status);
    LONG supported = 0;
    hr = m_pIDriveModule->ADCSupportedTxq(&supported);
    if (FAILED(hr)) {
      // Slot 0 was filled just above; left so, a later call without refresh would take the
      // unfinished list for a complete one.
      m_anPortModuleStatus[0] = -1;
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::GetPortModuleStatusList 02", u"ERROR: getting ADCSupportedTxq: %08X ",
                 static_cast<unsigned>(hr));
      return none;
    }
    // Without ADC support the children are not read, and the port slots stay at -1 in a list that
    // still counts as complete.
    if (supported && !ReadChildModuleStatuses()) {
      // A partial list is not kept: the next call rebuilds it.
      m_anPortModuleStatus[0] = -1;
      return none;
    }
  }
  return std::vector<int>(std::begin(m_anPortModuleStatus), std::end(m_anPortModuleStatus));
}

BOOL CPVBaseDrivePage::ReadChildModuleStatuses() {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::GetPortModuleStatusList 03";
  CComPtr<ICompositeModule> composite;
  // The module pointer is not tested here: the caller has already read a status through it.
  HRESULT hr = m_pNotRefcountedIModule->QueryInterface(IID_ICompositeModule, reinterpret_cast<void**>(&composite));
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, u"ERROR: QueryInterface failed: %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  SAFEARRAY* children = nullptr;
  hr = composite->EnumerateChildren(&children);
  if (FAILED(hr) || children == nullptr) {
    TRACE_DUMP(1, kTag, u"ERROR: EnumerateChildren failed: %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  // These starting values make the loop run zero times if the bounds cannot be read. The upper
  // bound is inclusive, so an empty array also ends at once and counts as success.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(children, 1, &lower);
  SafeArrayGetUBound(children, 1, &upper);
  BOOL ok = TRUE;
  for (LONG index = lower; ok && index <= upper; ++index) {
    CComPtr<IUnknown> child;
    // The element comes with its own reference, which the smart pointer declared inside the loop
    // releases on each pass.
    hr = SafeArrayGetElement(children, &index, reinterpret_cast<void*>(&child));
    if (FAILED(hr) || child == nullptr) {
      TRACE_DUMP(1, kTag, u"ERROR: SafeArrayGetElement: %08X ", static_cast<unsigned>(hr));
      ok = FALSE;
      break;
    }
    ok = ReadChildModuleStatus(child);
  }
  // Failures in the loop set ok and fall through to this line instead of returning, so the array
  // and the references it holds are freed either way.
  SafeArrayDestroy(children);
  return ok;
}

// The child's port address picks the slot and its profile services give the status. A failing call
// makes the whole list fail, whereas an unusable address only leaves this child out.
BOOL CPVBaseDrivePage::ReadChildModuleStatus(IUnknown* child) {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::GetPortModuleStatusList 04";
  CComPtr<IModule> module;
  HRESULT hr = child->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module));
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, u"ERROR: QueryInterface failed: %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  CComPtr<ITopology> topology;
  hr = module->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology));
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, u"ERROR: creating ITopology: %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  CComPtr<IPort> port;
  hr = topology->get_Port(&port);
  if (FAILED(hr) || port == nullptr) {
    TRACE_DUMP(1, kTag, u"ERROR: creating IPort: %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  CComBSTR address;
  hr = port->get_Address(&address);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, u"ERROR: get_Address: %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  CComPtr<IProfileServices> services;
  hr = module->QueryInterface(IID_IProfileServices, reinterpret_cast<void**>(&services));
  LONG status = -1;
  if (SUCCEEDED(hr)) hr = services->get_ModuleStatus(&status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, u"ERROR: Create pIProfileServices: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  // A child whose address is no port number has no place in the list.
  CString text(static_cast<const WCHAR*>(address));
  int portNumber = 0;
  // Slot 0 belongs to the module itself, so ports start at 1. Address "3" fills slot 3 if the list
  // is that long, while "0" or a text that is no number changes nothing. Of two children with the
  // same address, the later one stays.
  if (StringToInt(text, portNumber) && portNumber >= 1 && portNumber < kModuleStatusEntries)
    m_anPortModuleStatus[portNumber] = static_cast<int>(status);
  return TRUE;
}

// ---- notifications -------------------------------------------------------------------------------------------------

void CPVBaseDrivePage::EnableTimer(BOOL enable, UINT id) {
  if (id == kNotificationTimer) {
    // Registration happens once and is not undone here: a request to disable, or a second request
    // to enable, does nothing.
    if (!enable || m_bRegisteredForNotifications) return;
    int ignored = 0;
    const HRESULT hr = m_pIDriveModule->DoCommand(drive_module::kModuleWhole, drive_module::kCmdSetParentWindow,
                                                  WindowId(), 0, &ignored);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::EnableTimer 01", u"ERROR: Call to DoCommand(%d, %d): %08X",
                 drive_module::kModuleWhole, drive_module::kCmdSetParentWindow, static_cast<unsigned>(hr));
      return;
    }
    // Set only after the model accepted the window, so that a failed registration is tried again
    // at the next call.
    m_bRegisteredForNotifications = 1;
  } else if (id == kCorrelationTimer) {
    EnableCorrelationTimer(enable);
  }
}
