// The drive page's window: its creation with the tool bar and the drive database objects, the binding of its
// texts, the tool bar's tool tips, and the page's message map with the handlers that only dispatch.
#include "DrivePageIds.h"
#include "NotificationTable.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationRequests.h"

using namespace drivepage;

// Sets up the page's window and routes what reaches it. OnInitDialog binds the tree, builds the
// tool bar, obtains the drive database objects and posts the loading of the wizard component, and
// the later steps rely on the earlier ones. WindowProc sees a message first: it may relay it to
// the tool tips, takes the correlation range itself and leaves the rest to the map. The tree
// handlers keep m_nSelectedSchemaInstance and m_nSelectedPort in step with the device view. A
// drop-down choice is stored in m_nPendingPopupCommand and posted, and OnExecutePopupCommand
// checks it against that member before running it.
BEGIN_MESSAGE_MAP(CPVBaseDrivePage, CPVPanelEnum)
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_BN_CLICKED(kDeletePeripheralButton, &CPVBaseDrivePage::OnPbDeletePeripheral)
  ON_NOTIFY(TVN_SELCHANGEDW, kDeviceTree, &CPVBaseDrivePage::OnTvnSelchangedDeviceTree)
  ON_NOTIFY(NM_RCLICK, kDeviceTree, &CPVBaseDrivePage::OnDeviceTreeRightClick)
  ON_NOTIFY(NM_DBLCLK, kDeviceTree, &CPVBaseDrivePage::OnDeviceTreeDoubleClick)
  ON_NOTIFY(NM_CUSTOMDRAW, kDeviceTree, &CPVBaseDrivePage::OnDeviceTreeCustomDraw)
  ON_COMMAND(kCmdDeviceProperties, &CPVBaseDrivePage::OnCmdDeviceProperties)
  ON_COMMAND(kCmdEmbeddedLogic, &CPVBaseDrivePage::OnCmdEmbeddedLogic)
  ON_COMMAND(kCmdFaultEventAlarm, &CPVBaseDrivePage::OnCmdFaultEventAlarm)
  ON_COMMAND(kCmdUploadAll, &CPVBaseDrivePage::OnCmdUploadAll)
  ON_COMMAND(kCmdDownloadAll, &CPVBaseDrivePage::OnCmdDownloadAll)
  ON_COMMAND(kCmdWizardBrowser, &CPVBaseDrivePage::OnCmdWizardBrowser)
  ON_COMMAND(kCmdCreateDatabase, &CPVBaseDrivePage::OnCmdCreateDatabase)
  ON_COMMAND(kCmdAdcAuditor, &CPVBaseDrivePage::OnCmdAdcAuditor)
  ON_NOTIFY(TBN_DROPDOWN, kToolBarId, &CPVBaseDrivePage::OnToolBarDropDown)
  ON_UPDATE_COMMAND_UI(kCmdFaultEventAlarm, &CPVBaseDrivePage::OnUpdateFaultEventAlarm)
  ON_MESSAGE(kMsgLoadWizardDll, &CPVBaseDrivePage::OnLoadWizardDll)
  ON_MESSAGE(kMsgExecutePopupCommand, &CPVBaseDrivePage::OnExecutePopupCommand)
  ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, &CPVBaseDrivePage::OnToolTipNeedText)
  ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, &CPVBaseDrivePage::OnToolTipNeedText)
  ON_MESSAGE(kMsgDriveStatusUpdate, &CPVBaseDrivePage::OnDriveFeedbackUpdated)
  ON_MESSAGE(kMsgDriveRefresh, &CPVBaseDrivePage::OnDriveStateNotice)
  ON_MESSAGE(kMsgToolWindowUpdate, &CPVBaseDrivePage::OnChildWindowUpdates)
  ON_MESSAGE(kMsgDiagramClosed, &CPVBaseDrivePage::OnDiagramClosed)
  ON_MESSAGE(kEditorReportKind2, &CPVBaseDrivePage::OnEditorReport)
  ON_MESSAGE(kEditorReportKind4, &CPVBaseDrivePage::OnEditorReport)
END_MESSAGE_MAP()

namespace {

// CBRS_TOOLTIPS switches on the bar's tips; without it OnToolTipNeedText would get no requests
// from the bar's buttons.
constexpr DWORD kToolBarStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_ALIGN_RIGHT | CBRS_TOOLTIPS | CBRS_FLYBY;
constexpr int kToolBarTop = 5;
constexpr int kDefaultCommLossTimeoutSec = 60;

// Key messages always qualify. Of the mouse messages, just moves and button releases do, and then
// only while no button is held: a WM_MOUSEMOVE during a drag with the left button down gives
// false, and so does any WM_LBUTTONDOWN.
bool IsRelayedMessage(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return true;
  if (message != WM_MOUSEMOVE && message != WM_NCMOUSEMOVE && message != WM_LBUTTONUP && message != WM_RBUTTONUP &&
      message != WM_MBUTTONUP)
    return false;
  // The high bit of GetKeyState means the button is down as of the message being handled, so a
  // release of one button still fails while another is held.
  for (int button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON})
    if (GetKeyState(button) & 0x8000) return false;
  return true;
}

// Whether `window` is `root` or lies below it.
bool IsWithin(HWND window, HWND root) {
  // GetParent returns the owner for a popup window, so a popup owned by the root counts as lying
  // below it. A null window gives false at once.
  for (HWND walk = window; walk != nullptr; walk = ::GetParent(walk))
    if (walk == root) return true;
  return false;
}

}  // namespace

// DDX_Control attaches each member to its control on the first exchange, which the base
// OnInitDialog triggers. The device texts are paired by index, so m_deviceTexts needs at least as
// many elements as kDeviceTexts. The tree is not bound here but in OnInitDialog.
void CPVBaseDrivePage::DoDataExchange(CDataExchange* dx) {
  CPVPanelEnum::DoDataExchange(dx);
  DDX_Control(dx, kStateText, m_stateText);
  DDX_Control(dx, kDeviceImage, m_wndDeviceImage);
  for (size_t i = 0; i < std::size(kDeviceTexts); ++i) DDX_Control(dx, kDeviceTexts[i], m_deviceTexts[i]);
  DDX_Control(dx, kCorrelationStateText, m_correlationStateText);
}

BOOL CPVBaseDrivePage::OnInitDialog() {
  CPVPanelEnum::OnInitDialog();
  // The handle test keeps an already attached tree from being subclassed a second time.
  if (m_wndDeviceTree.m_hWnd == nullptr) m_wndDeviceTree.SubclassDlgItem(kDeviceTree, this);
  // The pointer stays null when the template has no tree control; the tree handlers below test it
  // and do nothing in that case.
  m_pDeviceTree = m_wndDeviceTree.m_hWnd != nullptr ? &m_wndDeviceTree : nullptr;
  if (!CreateTreeImageLists()) return FALSE;
  InitStatusFonts();
  // Must be 0 before the tool bar gets its handle, because WindowProc starts relaying as soon as
  // the handle exists and this flag is clear.
  m_bInToolTipRelay = 0;

  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, kToolBarStyle, CRect(0, 0, 0, 0), kToolBarId)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnInitDialog 03", u"%s", u"Error: Failed to create ToolBar");
    return FALSE;
  }
  if (!LoadToolBarResource(kToolBarResource, u"  --CPVBaseDrivePage::OnInitDialog 04")) return FALSE;
  m_wndToolBar.ShowWindow(SW_SHOW);
  CToolBarCtrl& control = m_wndToolBar.GetToolBarCtrl();
  // The extended style gives drop-down buttons a separate arrow, whose click arrives as
  // TBN_DROPDOWN in OnToolBarDropDown. The present styles are read and kept, since the call
  // replaces the whole set.
  control.SetExtendedStyle(control.GetExtendedStyle() | TBSTYLE_EX_DRAWDDARROWS);
  // The last FALSE keeps the bars from being stretched across the client area. This layout runs
  // before the move below, which would otherwise be overridden by it.
  RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0, reposDefault, nullptr, nullptr, FALSE);
  if (m_pDeviceTree != nullptr) {
    CRect tree, bar;
    m_pDeviceTree->GetWindowRect(&tree);
    // GetWindowRect answers in screen coordinates, while a child window is placed in its parent's
    // client coordinates.
    ScreenToClient(&tree);
    m_wndToolBar.GetWindowRect(&bar);
    // Lines the bar up with the tree's left edge. SWP_NOSIZE makes the call ignore the width and
    // height passed here.
    m_wndToolBar.SetWindowPos(nullptr, tree.left, kToolBarTop, bar.Width(), bar.Height(),
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  }

  // The template's icon control names icon 9003; it shows once the resource library has the icon.
  if (IconExists(kIconModuleStatus)) ShowControl(kModuleStatusIcon, TRUE);
  SetDlgItemText(kModuleStatusText, u"");
  ShowControl(kModuleStatusText, FALSE);
  ShowControl(kModuleStatusIcon, FALSE);

  if (!CreateDriveDBInterfaces()) return FALSE;
  int managerState = 0;
  HRESULT hr = ReadFlag(drive_module::kModuleWhole, drive_module::kFlagSchemaManagerState, 0, 0, managerState,
                        u"  --CPVBaseDrivePage::OnInitDialog 05");
  if (FAILED(hr)) return FALSE;
  if (managerState == 0) {
    // The model has lost its drive database objects: it makes them anew.
    int ignored = 0;
    // The order matters: the database is reconnected before the model is reset, and the loop stops
    // at the first failure, so no reset follows a failed reconnect. Each command carries its own
    // trace tag.
    const std::pair<int, const WCHAR*> commands[] = {
        {drive_module::kCmdReconnectDriveDatabase, u"  --CPVBaseDrivePage::OnInitDialog 06"},
        {drive_module::kCmdResetModel, u"  --CPVBaseDrivePage::OnInitDialog 07"}};
    for (const auto& [command, tag] : commands) {
      hr = m_pIDriveModule->DoCommand(drive_module::kModuleWhole, command, 0, 0, &ignored);
      if (FAILED(hr)) {
        TRACE_DUMP(1, tag, u"Error: Failed DoCommand(%d %d) hr: %08X", drive_module::kModuleWhole, command,
                   static_cast<unsigned>(hr));
        return FALSE;
      }
    }
  }
  CWinApp* app = AfxGetApp();
  // The value is written straight back, so after the first run the profile holds an explicit
  // entry, 60 if none was there before, which can then be edited.
  m_nCommLossTimeoutSec = static_cast<int>(app->GetProfileInt(u"DrivePage", u"CommLossTimeoutSec", kDefaultCommLossTimeoutSec));
  app->WriteProfileInt(u"DrivePage", u"CommLossTimeoutSec", m_nCommLossTimeoutSec);
  // Posted rather than called, so the wizard component is loaded after this handler has returned
  // and the message loop runs again.
  PostMessage(kMsgLoadWizardDll, 0, 0);
  return TRUE;
}

// Creates one database object, or keeps the one already held, so a repeated call fills in just
// what is missing. The interface id follows from the member's type. failureText is used as a
// format string and must contain exactly one placeholder, for the HRESULT.
template <class Interface>
BOOL CPVBaseDrivePage::CreateDatabaseObject(Interface*& member, REFCLSID clsid, const WCHAR* failureText) {
  if (member != nullptr) return TRUE;
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, KPL_UUIDOF(Interface), reinterpret_cast<void**>(&member));
  // A success code with a null pointer counts as a failure too. The member is set back to null so
  // that a later call tries again instead of taking the early return.
  if (FAILED(hr) || member == nullptr) {
    member = nullptr;
    CString format(failureText);
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::CreateDriveDBInterfaces 01", format, static_cast<unsigned>(hr));
    return FALSE;
  }
  return TRUE;
}

BOOL CPVBaseDrivePage::CreateDriveDBInterfaces() {
  if (!m_bDriveDatabaseAvailable) return TRUE;
  // Cleared for the duration and set again only after the last object exists, so a return from any
  // step in between leaves the flag at 0.
  m_bDriveDatabaseAvailable = 0;
  if (!CreateDatabaseObject(m_pIQXDriveDBManager, CLSID_QXDriveDBManager, u"ERROR: creating IQXDriveDBManager: %08X "))
    return FALSE;
  // The table has to exist before the schema manager can be registered in it below.
  if (!CreateGlobalInterfaceTable()) return FALSE;
  if (!CreateDatabaseObject(m_pIQXDriveSchemaManager, CLSID_QXDriveSchemaManager,
                            u"ERROR: creating IQXDriveSchemaManager: %08X "))
    return FALSE;
  // Cookie 0 means not registered. A nonzero cookie from an earlier call is kept, which avoids a
  // second registration of the same object.
  if (m_dwSchemaManagerCookie == 0 &&
      !RegisterInTable(m_pIQXDriveSchemaManager, IID_IQXDriveSchemaManager, m_dwSchemaManagerCookie)) {
    m_dwSchemaManagerCookie = 0;
    // RegisterInTable tells only success or failure here, so the trace reports a plain E_FAIL
    // instead of a specific code.
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::CreateDriveDBInterfaces 02",
               u"ERROR: registering m_pIQXDriveSchemaManager in GIT: %08X ", static_cast<unsigned>(E_FAIL));
    return FALSE;
  }
  // The || chain stops at the first object that cannot be made. Those created before it stay in
  // their members.
  if (!CreateDatabaseObject(m_pIQXDriveFileOperations, CLSID_QXDriveFileOperations,
                            u"ERROR: creating IQXDriveFileOperations: %08X ") ||
      !CreateDatabaseObject(m_pIQXDriveFileGroup, CLSID_QXDriveFileGroup, u"ERROR: creating IQXDriveFileGroup: %08X ") ||
      !CreateDatabaseObject(m_pIQXDriveParameter, CLSID_QXDriveParameter, u"ERROR: creating IQXDriveParameter: %08X ") ||
      !CreateDatabaseObject(m_pIQXDeviceFNKAccess, CLSID_QXDeviceFNKAccess, u"ERROR: creating IQXDeviceFNKAccess: %08X ") ||
      !CreateDatabaseObject(m_pIQXAdcAuditorWizardWrapper, CLSID_QXAdcAuditorWizardWrapper,
                            u"ERROR: creating IQXAdcAuditorWizardWrapper: %08X "))
    return FALSE;
  m_bDriveDatabaseAvailable = 1;
  return TRUE;
}

// Runs ahead of the message map for each message of the page: first the tool tip relay, then the
// correlation range, then the base class, which dispatches through the map.
LRESULT CPVBaseDrivePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The page's messages come from the host's thread loop: they use the plug-in's resources.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (m_wndToolBar.m_hWnd != nullptr && !m_bInToolTipRelay) {
    // Filtering can itself send messages to the page, such as the request for the tip's text, and
    // these re-enter this method. The flag keeps such a nested call from relaying again, while the
    // nested message is still dispatched normally below.
    m_bInToolTipRelay = 1;
    const MSG* current = GetCurrentMessage();
    if (current != nullptr && IsRelayedMessage(current->message) &&
        (IsWithin(current->hwnd, m_wndToolBar.m_hWnd) || IsWithin(current->hwnd, m_hWnd))) {
      // FilterToolTipMessage takes a pointer to a modifiable MSG, so it gets a copy and the
      // framework's record of the current message stays untouched.
      MSG copy = *current;
      m_wndToolBar.FilterToolTipMessage(&copy);
    }
    m_bInToolTipRelay = 0;
  }
  // The range includes both ends and bypasses the message map: an entry in the map for an id
  // between these two constants would never be reached.
  if (message >= WM_CORRELATION_ENDED && message <= WM_CORRELATION_QUESTION)
    return OnCorrelationMessage(message, wParam, lParam);
  return CPVPanelEnum::WindowProc(message, wParam, lParam);
}

// Supplies the tip from the string resource whose id equals the command or control id. Returning
// FALSE leaves the notification unhandled, so the search for a handler goes on.
BOOL CPVBaseDrivePage::OnToolTipNeedText(UINT, NMHDR* notify, LRESULT* result) {
  if (notify == nullptr) return FALSE;
  UINT_PTR id = notify->idFrom;
  const bool wide = notify->code == TTN_NEEDTEXTW;
  // The flags lie behind the text buffer, whose size differs between the two structures, so
  // reading them through the wrong type would hit the wrong offset.
  const UINT flags = wide ? reinterpret_cast<NMTTDISPINFOW*>(notify)->uFlags : reinterpret_cast<NMTTDISPINFOA*>(notify)->uFlags;
  // With TTF_IDISHWND the id field holds a window handle, which is turned into that control's id.
  if (flags & TTF_IDISHWND) id = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(id)));
  // Drops separators and windows without an id. A static control with id -1 becomes a huge
  // unsigned number and is dropped here as well.
  if (id == 0 || id > 0xFFFF) return FALSE;
  const CString text = LoadResourceText(static_cast<UINT>(id));

  if (text.IsEmpty()) return FALSE;
  // One place is kept for the terminator: with a buffer of 10, a text of 25 characters is cut to
  // 9.
  const int length = std::min(text.GetLength(), kToolTipBufferChars - 1);
  if (wide) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(notify);
    for (int i = 0; i < length; ++i) info->szText[i] = text[i];
    info->szText[length] = 0;
  } else {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(notify);
    // The length is passed explicitly, so the call writes no terminator and the next line adds it.
    // If the conversion returns 0, the text ends at index 0 and the tip is empty.
    const int written = WideCharToMultiByte(CP_ACP, 0, text.GetString(), length, info->szText, kToolTipBufferChars - 1,
                                            nullptr, nullptr);
    info->szText[written > 0 ? written : 0] = 0;
  }
  if (result != nullptr) *result = 0;
  ::SetWindowPos(notify->hwndFrom, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE);
  return TRUE;
}

// ---- messages ---------------------------------------------------------------------------------------------------------

void CPVBaseDrivePage::OnTimer(UINT_PTR id) {
  // KillTimer does not remove a WM_TIMER already in the queue, so the member is tested too: a late
  // tick after the stop polls nothing.
  if (id == kCorrelationTimer && m_nCorrelationTimer != 0) PollCorrelationState();
  Default();
}

void CPVBaseDrivePage::OnDestroy() {
  if (m_nCorrelationTimer != 0) {
    KillTimer(kCorrelationTimer);
    m_nCorrelationTimer = 0;
  }
  // Done while m_hWnd is still valid, so that the engines can match the messages addressed to this
  // window.
  ComparisonEngines().DropMessagesFor(m_hWnd);
  CPVPanelEnum::OnDestroy();
}

void CPVBaseDrivePage::OnUpdateFaultEventAlarm(CCmdUI* command) { command->Enable(m_bOnlineView); }

// The runtime check sits in this handler and not in OnWizardBrowser, which OnLaunchWizard calls as
// well.
void CPVBaseDrivePage::OnCmdWizardBrowser() {
  if (IsDotNet20Installed(TRUE)) OnWizardBrowser();
}
void CPVBaseDrivePage::OnCmdFaultEventAlarm() { OnFaultEventAlarm(); }
void CPVBaseDrivePage::OnCmdDownloadAll() { OnDownloadAll(); }
void CPVBaseDrivePage::OnCmdDeviceProperties() { OnDeviceProperties(0, FALSE, -1, 0); }
void CPVBaseDrivePage::OnCmdUploadAll() { OnUploadAll(); }
void CPVBaseDrivePage::OnCmdCreateDatabase() { OnCreateDatabase(); }
void CPVBaseDrivePage::OnCmdEmbeddedLogic() { TB_OnDeviceTessar(); }
void CPVBaseDrivePage::OnCmdAdcAuditor() { TB_OnADCAudit(); }

// Shows the wizard list under the tool bar's wizard button; drop-downs of other buttons are
// ignored. The chosen command is not run here but posted to OnExecutePopupCommand.
void CPVBaseDrivePage::OnToolBarDropDown(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* bar = reinterpret_cast<NMTOOLBARW*>(notify);
  if (bar == nullptr || bar->iItem != kCmdWizardBrowser || !IsDotNet20Installed(TRUE)) return;
  int embedded = 0;
  if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdEmbeddedConfiguration, 0, 0, embedded,
                        u"  --CPVBaseDrivePage::OnToolBarDropDown 01")))
    return;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  // The drop-down lists the wizards of the drive and of every port's device.
  PopulateWizards(&menu, -1, embedded);
  // A greyed line with id 0 stands in for an empty list, so the menu still opens and says why
  // there is nothing to choose.
  if (menu.GetMenuItemCount() == 0) menu.AppendMenu(MF_STRING | MF_GRAYED, 0, LoadResourceText(kStrNoWizards));
  // The notification gives the button's rectangle in tool bar coordinates, but TrackPopupMenu
  // wants screen coordinates.
  CRect button = bar->rcButton;
  m_wndToolBar.ClientToScreen(&button);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. A menu closed
  // without a choice returns 0, which is stored and posted like any other value.
  const UINT chosen = static_cast<UINT>(
      menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, button.right, button.bottom, this));
  // Stored before posting, since OnExecutePopupCommand accepts a message only if its wParam equals
  // this member. The menu itself is gone by then; the wizard behind the id is looked up in
  // m_vecWizardMenuItems.
  m_nPendingPopupCommand = static_cast<int>(chosen);
  PostMessage(kMsgExecutePopupCommand, chosen, 0);
}

LRESULT CPVBaseDrivePage::OnLoadWizardDll(WPARAM, LPARAM) {
  if (!IsDotNet20Installed(FALSE)) return 0;
  // The browser object is local and released on return; what remains is the effect of Load and
  // SetLocale.
  CComPtr<IWizardBrowseGantrell> browser;
  HRESULT hr = browser.CoCreateInstance(CLSID_WizardBrowseGantrell, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnLoadWizardDll 01", u"ERROR: creating IWizardBrowseGantrell: %08X ",
               static_cast<unsigned>(hr));
    return 1;
  }
  browser->Load();
  // Starts at 0 so that SetLocale gets a defined value even if the command fails.
  int locale = 0;
  RunCommand(drive_module::kModuleNone, drive_module::kCmdServerLocale, 0, 0, locale,
             u"  --CPVBaseDrivePage::OnLoadWizardDll 02");
  hr = browser->SetLocale(locale);
  TRACE_DUMP(2, u"  --CPVBaseDrivePage::OnLoadWizardDll 03", u"CPVBaseDrivePage::OnLoadWizardDll: set LCID to: %08X, hr:%08X ",
             static_cast<unsigned>(locale), static_cast<unsigned>(hr));
  return 0;
}

LRESULT CPVBaseDrivePage::OnExecutePopupCommand(WPARAM wParam, LPARAM) {
  // Only the command this page posted from its own menu runs: any other poster is ignored.
  if (m_nPendingPopupCommand < 0 || static_cast<WPARAM>(m_nPendingPopupCommand) != wParam) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnExecutePopupCommand 01", u"ERROR: command %u was not posted by the page: ignored",
               static_cast<unsigned>(wParam));
    return 0;
  }
  // Cleared before the command runs, so each stored choice is used once: with 7 pending, a first
  // message with 7 runs and a second finds -1 and is ignored, even if it arrives while the command
  // shows a dialog.
  m_nPendingPopupCommand = -1;
  return ExecutePopUpMenuCommand(static_cast<UINT>(wParam)) ? 0 : static_cast<LRESULT>(E_FAIL);
}

LRESULT CPVBaseDrivePage::OnDriveFeedbackUpdated(WPARAM, LPARAM) {
  // A hidden page is not refreshed, nor is one that holds a correlation container.
  if (IsWindowVisible() && m_pCorrelationContainer == nullptr) UpdateDriveStatusAndFeedback();
  return 1;
}

LRESULT CPVBaseDrivePage::OnDriveStateNotice(WPARAM, LPARAM) {
  if (m_bOnlineView && m_bCorrelationDone && m_pCorrelationContainer == nullptr) {
    // Cleared before the box opens: MessageBox keeps dispatching messages, and a second notice
    // arriving meanwhile then fails the test above instead of opening another box.
    m_bOnlineView = 0;
    MessageBox(LoadResourceText(kStrDriveGone), LoadResourceText(kStrDriveGoneCaption), MB_ICONINFORMATION);
    UpdateForTessarStateChanged();
  }
  return 1;
}

void CPVBaseDrivePage::OnPbDeletePeripheral() {
  if (!ConfirmFailedPeripheralDeletion()) return;
  int ignored = 0;
  const HRESULT hr = m_pIDriveModule != nullptr
                         ? m_pIDriveModule->DoCommand(drive_module::kModuleWorking,
                                                      drive_module::kCmdDeleteFailedPeripheral, 0, 0, &ignored)
                         : E_NOINTERFACE;
  // A failed delete is traced but does not end the handler: the state check and the refresh below
  // still run, so the tree shows what the drive reports now.
  if (FAILED(hr))
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnPbDeletePeripheral 01", u"ERROR: call to DoCommand(%d): %08X",
               drive_module::kCmdDeleteFailedPeripheral, static_cast<unsigned>(hr));
  int valid = 0;
  if (!CheckValidState(&valid)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnPbDeletePeripheral 02", u"%s", u"ERROR: Checking Valid State");
    return;
  }
  if (!valid) return;
  int instance = 0, port = 0;
  // The stored selection changes only when both the tree and the device view were updated, so it
  // keeps matching the view.
  if (UpdateTreeView(&instance, &port) && UpdateDeviceView(instance, port)) {
    m_nSelectedSchemaInstance = instance;
    m_nSelectedPort = port;
  }
}

void CPVBaseDrivePage::OnTvnSelchangedDeviceTree(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
  if (m_pDeviceTree == nullptr) return;
  const HTREEITEM item = m_pDeviceTree->GetSelectedItem();
  int image = 0, selectedImage = 0;
  // The image numbers are not used; the call serves as a check that the item can still be read.
  if (item == nullptr || !m_pDeviceTree->GetItemImage(item, image, selectedImage)) return;
  const CDriveTreeItemDescriptor* descriptor = GetSelectedTreeItemDescriptor();
  if (descriptor == nullptr) return;
  int instance = descriptor->GetSchemaInstance();
  const int port = descriptor->GetPort();
  int multiDrive = 0;
  ReadFlag(drive_module::kModuleWorking, drive_module::kFlagUsesConnectedCommModule, 0, 0, multiDrive,
           u"  --CPVBaseDrivePage::OnTvnSelchangedDeviceTree 01");
  // An item without a port, on a drive that uses a connected communication module, shows the
  // module's device. Say the item has port -1, the module sits on port 6 and that port has
  // instance 42: the view gets instance 42, still with port -1. If either read fails, the item's
  // own instance stays.
  if (port < 0 && multiDrive) {
    int commPort = 0, commInstance = 0;
    if (SUCCEEDED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0, commPort,
                                u"  --CPVBaseDrivePage::OnTvnSelchangedDeviceTree 02")) &&
        SUCCEEDED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, commPort,
                                commInstance, u"  --CPVBaseDrivePage::OnTvnSelchangedDeviceTree 03")))
      instance = commInstance;
  }
  // Compares the instance after that substitution, so selecting an item that leads to the same
  // device does not rebuild the view.
  if (instance != m_nSelectedSchemaInstance || port != m_nSelectedPort) {
    UpdateDeviceView(instance, port);
    m_nSelectedSchemaInstance = instance;
    m_nSelectedPort = port;
  }
  EnableToolbar();
}

void CPVBaseDrivePage::OnDeviceTreeRightClick(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
  if (m_pDeviceTree == nullptr) return;
  // Where the right button went down in the tree: the notification carries no point.
  CPoint point = m_pDeviceTree->LastRightClickPoint();
  UINT flags = 0;
  if (const HTREEITEM item = m_pDeviceTree->HitTest(point, &flags); item != nullptr && (flags & TVHT_ONITEM)) {
    // Selecting sends TVN_SELCHANGED before the call returns, so the view and the stored selection
    // already belong to this item when the menu is chosen on the next line.
    m_pDeviceTree->SelectItem(item);
    GetPopUpMenuKindOfSelection(point.x, point.y);
  } else {
    ShowPopUpMenu(0, point.x, point.y, FALSE);
  }
}

void CPVBaseDrivePage::OnDeviceTreeDoubleClick(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
  if (m_pDeviceTree == nullptr) return;
  // Where the double click happened in the tree: the notification carries no point.
  const CPoint point = m_pDeviceTree->LastClickPoint();
  UINT flags = 0;
  const HTREEITEM item = m_pDeviceTree->HitTest(point, &flags);
  int image = 0, selectedImage = 0;
  // TVHT_ONITEM covers the icon and label, not the indent or the expand button. The image then
  // serves as the item's kind in the tests below, so a change to the slots of m_anTreeImage
  // changes what a double click opens.
  if (item == nullptr || !(flags & TVHT_ONITEM) || !m_pDeviceTree->GetItemImage(item, image, selectedImage)) return;
  // The parameter images (port 0, peripherals, pop-up kind 5), the second data table, diagnostics, diagrams.
  if (image == m_anTreeImage[9] || image == m_anTreeImage[12] || image == m_anTreeImage[5])
    OnParameterListEditor(0);
  else if (image == m_anTreeImage[13])
    OnParameterListEditor(1);
  else if (image == m_anTreeImage[8])
    OnDiagnosticItems();
  else if (image == m_anTreeImage[11])
    OnDiagrams();
}

void CPVBaseDrivePage::OnDeviceTreeCustomDraw(NMHDR* notify, LRESULT* result) {
  auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(notify);
  *result = CDRF_DODEFAULT;
  // Asking for item notifications here is what makes the tree send the per-item stage handled
  // below.
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT || m_pDeviceTree == nullptr) return;
  // The item's lParam holds the pointer to its descriptor, so a descriptor must live as long as
  // its tree item.
  const auto* descriptor = reinterpret_cast<const CDriveTreeItemDescriptor*>(draw->nmcd.lItemlParam);
  // The tree's own background is the window colour unless one was set; a selected item keeps its highlight.
  COLORREF background = m_pDeviceTree->GetBkColor();
  if (background == static_cast<COLORREF>(-1)) background = GetSysColor(COLOR_WINDOW);
  if (descriptor != nullptr && descriptor->GetItemData() != 0 && draw->clrTextBk == background)
    draw->clrTextBk = RGB(250, 250, 210);
}
