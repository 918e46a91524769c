// The drive tools' wizards: their items in the tool bar's drop-down and the device menu, the launch after the
// user's confirmation, the browser of all wizards of a device, and the bracket that switches the drive
// database server's own boxes and questions off while a wizard starts.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "WizardLaunchConfirmDlg.h"
#include "WizardListText.h"
#include "services/DriveModuleCodes.h"

using drivepage::kBrowseAllWizardsItem;
using drivepage::kFirstWizardItem;

namespace {

// The "  --Function Line n" tag of the traces of PopulateWizards and OnLaunchWizard.
CString WizardTraceTag(const char* function, int line) {
  // Wraps the narrow function name in a CString because the format is a wide one.
  CString tag;
  tag.Format(u"  --%s Line %d", CString(function).GetString(), line);
  return tag;
}
// The pointer belongs to a temporary that lives until the end of the full expression. Use it
// directly as an argument, as the calls below do; stored in a variable it would dangle.
#define WIZARD_TAG() WizardTraceTag(__func__, __LINE__).GetString()

// On failure the error code goes back to the caller, which must stop there, since the browser
// pointer is then not usable.
HRESULT CreateWizardBrowser(CComPtr<IWizardBrowseGantrell>& browser, const WCHAR* tag) {
  const HRESULT hr = browser.CoCreateInstance(CLSID_WizardBrowseGantrell, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, u"ERROR: creating IWizardBrowseGantrell: %08X ", static_cast<unsigned>(hr));
    return hr;
  }
  TRACE_DUMP(3, tag, u"%s", u"Success creating instance of IWizardBrowseGantrell");
  return hr;
}

// An empty file or class name is no wizard: traced as OnLaunchWizard traces it.
bool IsWizardNamed(const CString& assyFile, const CString& className, const WCHAR* tag) {
  if (assyFile.IsEmpty()) {
    TRACE_DUMP(1, tag, u"ERROR: Invalid File Path: %s", assyFile.GetString());
    return false;
  }
  if (className.IsEmpty()) {
    TRACE_DUMP(1, tag, u"ERROR: Invalid class name: %s", className.GetString());
    return false;
  }
  return true;
}

}  // namespace

// Appends the wizards to the menu and records each one in m_vecWizardMenuItems, where
// OnLaunchWizard finds it by id. A negative instance means all devices, a positive one just that
// device, and 0 is an error. Returns 1 on success and 0 on failure; items appended before a
// failure stay in the menu.
int CPVBaseDrivePage::PopulateWizards(CMenu* menu, int schemaInstance, int embeddedConfiguration) {
  // Ids are given out by position in this list, so it has to start empty for each new menu.
  m_vecWizardMenuItems.clear();
  if (menu == nullptr) {
    TRACE_DUMP(1, WIZARD_TAG(), u"%s", u"ERROR: NULL Menu");
    return 0;
  }
  if (schemaInstance == 0) {
    TRACE_DUMP(1, WIZARD_TAG(), u"ERROR: Invalid Schema Instance: %d", schemaInstance);
    return 0;
  }
  if (m_pDeviceTree == nullptr || m_pDeviceTree->GetRootItem() == nullptr) return 0;
  std::vector<int> devices;
  const bool allDevices = schemaInstance < 0;
  if (!allDevices) {
    devices.push_back(schemaInstance);
  } else {
    const CDriveTreeItemDescriptor* root = GetTreeItemDescriptor(m_pDeviceTree->GetRootItem());
    const int host = root != nullptr ? root->GetSchemaInstance() : 0;
    if (host <= 0) {
      // A multi-drive without a host instance is no error: the menu simply gets no wizards.
      if (IsMultiDrive()) return 1;
    } else {
      devices.push_back(host);
      // Starts at 1 because the host itself was added above. A port whose query fails or gives no
      // positive instance is skipped.
      for (int port = 1; port < drivepage::kPortCount; ++port) {
        LONG device = 0;
        if (m_pIQXDriveSchemaManager != nullptr &&
            SUCCEEDED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, port, &device)) && device > 0)
          devices.push_back(static_cast<int>(device));
      }
    }
  }
  CComPtr<IWizardBrowseGantrell> browser;
  if (FAILED(CreateWizardBrowser(browser, WIZARD_TAG()))) return 0;
  // The separator is held back until the first wizard is appended, so an empty list leaves no
  // stray line at the menu's end.
  bool separatorNeeded = menu->GetMenuItemCount() > 0;
  int total = 0;
  for (const int device : devices) {
    BSTR encoded = nullptr;
    const HRESULT hr = browser->GetListOfWizards(device, drivepage::kWizardBrowserArgument, 0, &encoded);
    const CString text(encoded != nullptr ? encoded : u"");
    // Freed right after the copy and before the result is checked, so each way out of the loop is
    // covered; a null string is allowed.
    SysFreeString(encoded);
    if (FAILED(hr)) {
      TRACE_DUMP(1, WIZARD_TAG(), u"ERROR: calling GetListOfWizards: %d", static_cast<int>(hr));
      return 0;
    }
    TRACE_DUMP(3, WIZARD_TAG(), u"List of Wizards: %s", text.GetString());
    const int made = static_cast<int>(m_vecWizardMenuItems.size());
    // The list is read for at most the items still free: nine in all.
    const drivepage::WizardListParse parse = drivepage::ParseWizardList(text, drivepage::kMaxWizardItems - made);
    // A missing field is let through for now: the wizards read before it are still added, and the
    // method returns 0 after that.
    if (parse.fault != drivepage::WizardListFault::None && parse.fault != drivepage::WizardListFault::MissingField) {
      TRACE_DUMP(1, WIZARD_TAG(), u"%s", drivepage::WizardListFaultText(parse).GetString());
      return 0;
    }
    // Takes the count the parser reports, not the number of entries stored. With a limit of nine,
    // counts of 6 and then 5 make 11, which is set back to 9 and marked as cut, while the second
    // device was read for at most 3 entries.
    total += parse.count;
    bool cut = false;
    if (total > drivepage::kMaxWizardItems) {
      total = drivepage::kMaxWizardItems;
      cut = true;
    }
    const CString deviceText = allDevices ? GetPortItemText(device) : CString();
    for (const drivepage::WizardListEntry& wizard : parse.wizards) {
      // The id is the first wizard id plus the list's size before the push below, so the third
      // wizard gets kFirstWizardItem + 2. OnLaunchWizard reverses this sum. The values must follow
      // the order of the fields in WizardMenuItem.
      WizardMenuItem item{wizard.assyFile, wizard.className, wizard.description, wizard.operation,
                          kFirstWizardItem + static_cast<UINT>(m_vecWizardMenuItems.size()), device};
      CString itemText = wizard.description;
      if (allDevices) itemText = LoadResourceText(drivepage::kStrWizardOfDevice) + deviceText + u"  " + wizard.description;
      UINT flags = MF_STRING;
      // Greyed while an online drive reports an alert, or, in an embedded configuration, when the
      // text holds both strings. With all devices listed the search also covers the device's text,
      // which is part of itemText.
      if ((m_bOnlineView && m_bDriveStatusAlert) ||
          (embeddedConfiguration && itemText.Find(u"X38") >= 0 && itemText.Find(u"Startup Wizard") >= 0))
        flags |= MF_GRAYED;
      if (separatorNeeded) {
        menu->AppendMenu(MF_SEPARATOR);
        separatorNeeded = false;
      }
      menu->AppendMenu(flags, item.menuId, itemText);
      m_vecWizardMenuItems.push_back(item);
    }
    if (parse.fault == drivepage::WizardListFault::MissingField) {
      TRACE_DUMP(1, WIZARD_TAG(), u"%s", drivepage::WizardListFaultText(parse).GetString());
      return 0;
    }
    // The browse item follows the device whose list was cut, once.
    if (cut && !embeddedConfiguration && menu->GetMenuState(kBrowseAllWizardsItem, MF_BYCOMMAND) == static_cast<UINT>(-1))
      menu->AppendMenu(MF_STRING, kBrowseAllWizardsItem, LoadResourceText(drivepage::kStrBrowseAllWizards));
  }
  return 1;
}

int CPVBaseDrivePage::OnLaunchWizard(UINT menuId) {
  // Tested again although the menu greys its items, because an alert can begin after the menu was
  // built.
  if (m_bOnlineView && m_bDriveStatusAlert) {
    MessageBox(LoadResourceText(drivepage::kStrWizardDuringAlert), LoadResourceText(drivepage::kStrAlertCaption),
               MB_ICONINFORMATION);
    return 0;
  }
  if (menuId < kFirstWizardItem || menuId > kBrowseAllWizardsItem) {
    TRACE_DUMP(1, WIZARD_TAG(), u"%s", u"Bad Wizard ID");
    return 0;
  }
  if (menuId == kBrowseAllWizardsItem) return OnWizardBrowser();
  const size_t index = menuId - kFirstWizardItem;
  // Catches an id from a menu longer than the present list, for example after the list was filled
  // again with fewer wizards.
  if (index >= m_vecWizardMenuItems.size()) {
    TRACE_DUMP(1, WIZARD_TAG(), u"%s", u"Array of Wizard Menu Items is too short!");
    return 0;
  }
  // Only the pair stored for this menu id is ever launched.
  const WizardMenuItem item = m_vecWizardMenuItems[index];
  if (item.menuId != menuId) {
    TRACE_DUMP(1, WIZARD_TAG(), u"%s", u"Array of Wizard Menu Items improperly formatted!");
    return 0;
  }
  if (!IsWizardNamed(item.AssyFile, item.ClassName, WIZARD_TAG())) return 0;
  CWizardLaunchConfirmDlg confirm(this, m_bOnlineView);
  // Declining is a normal outcome and returns 1, as a launch does; 0 is kept for errors.
  if (confirm.DoModal() != IDOK) return 1;
  CComPtr<IWizardBrowseGantrell> browser;
  if (FAILED(CreateWizardBrowser(browser, WIZARD_TAG()))) return 0;
  return LaunchWizardWithServerUIOff(browser, item.schemaInstance, item.AssyFile, item.ClassName, WIZARD_TAG());
}

int CPVBaseDrivePage::OnWizardBrowser() {
  const CDriveTreeItemDescriptor* selected = GetSelectedTreeItemDescriptor();
  // The instance is copied out at once, so the descriptor is no longer needed when the dialogs
  // below run and the tree may change.
  const int schemaInstance = selected != nullptr ? selected->GetSchemaInstance() : 0;
  TRACE_DUMP(3, u"  --CPVBaseDrivePage::OnWizardBrowser 01", u"Device Schema Instance: %d", schemaInstance);
  if (schemaInstance <= 0) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnWizardBrowser 02", u"ERROR: Invalid Schema Instance: %d", schemaInstance);
    return 0;
  }
  CComPtr<IWizardBrowseGantrell> browser;
  if (FAILED(CreateWizardBrowser(browser, u"  --CPVBaseDrivePage::OnWizardBrowser 03"))) return 0;
  int embedded = 0;
  if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdEmbeddedConfiguration, 0, 0, embedded,
                        u"  --CPVBaseDrivePage::OnWizardBrowser 04")))
    return 0;
  BSTR file = nullptr, cls = nullptr, description = nullptr;
  LONG result = 0;
  const HRESULT listed = browser->ListWizardsHWND(WindowId(), schemaInstance, drivepage::kWizardBrowserArgument, 0, 0,
                                                  &file, &cls, &description, &result);
  // All three strings are copied and freed before the result is examined, so the error and cancel
  // returns below have nothing to release.
  const CString assyFile(file != nullptr ? file : u""), className(cls != nullptr ? cls : u""),
      text(description != nullptr ? description : u"");
  SysFreeString(file);
  SysFreeString(cls);
  SysFreeString(description);
  if (FAILED(listed)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnWizardBrowser 05", u"ERROR: calling ListWizardsHWND: %d", static_cast<int>(listed));
    return 0;
  }
  // Any result other than 1 means that no wizard was chosen, which is reported as 1, not as an
  // error.
  if (result != 1) {
    TRACE_DUMP(2, u"  --CPVBaseDrivePage::OnWizardBrowser 06", u"User Canceled call to ListWizardsHWND: %d",
               static_cast<int>(result));
    return 1;
  }
  TRACE_DUMP(3, u"  --CPVBaseDrivePage::OnWizardBrowser 07", u"AssyFile: %s ClassName: %s Description: %s",
             assyFile.GetString(), className.GetString(), text.GetString());
  if (!IsWizardNamed(assyFile, className, u"  --CPVBaseDrivePage::OnWizardBrowser 08")) return 0;
  const CString operation = text.IsEmpty() ? LoadResourceText(drivepage::kStrWizardNoDescription) : text;
  TRACE_DUMP(3, u"  --CPVBaseDrivePage::OnWizardBrowser 09", u"Operation: %s", operation.GetString());
  CWizardLaunchConfirmDlg confirm(this, m_bOnlineView);
  if (confirm.DoModal() != IDOK) return 1;
  return LaunchWizardWithServerUIOff(browser, schemaInstance, assyFile, className, u"  --CPVBaseDrivePage::OnWizardBrowser 10");
}

// Launches a wizard between saving and restoring the two server settings. Both launch paths end
// here, so the settings are handled in one place. Returns 1 if the launch call succeeded,
// otherwise 0.
int CPVBaseDrivePage::LaunchWizardWithServerUIOff(IWizardBrowseGantrell* browser, int schemaInstance,
                                                  const CString& assyFile, const CString& className,
                                                  const WCHAR* failureTag) {
  // Must succeed before the guard below exists: a restore without a complete save would write
  // values left from an earlier launch.
  if (!SaveDBServerUIFlags()) return 0;
  // From here on the saved settings go back whatever happens.
  struct RestoreOnExit {
    CPVBaseDrivePage& page;
    ~RestoreOnExit() { page.RestoreDBServerUIFlags(); }
  } restore{*this};
  // Comes after the guard, so if the first setting was changed and the second failed, leaving here
  // still puts both back.
  if (!DisableDBServerUI()) return 0;
  // The interface expects BSTRs, which carry a length prefix; a plain character pointer would not
  // do.
  CComBSTR file(assyFile.GetString()), cls(className.GetString());
  LONG result = 0;
  const HRESULT hr = browser->LaunchWizardHWND(WindowId(), schemaInstance, file, cls, 0, &result);
  if (FAILED(hr)) {
    TRACE_DUMP(1, failureTag, u"ERROR: calling LaunchWizardHWND: %d", static_cast<int>(hr));
    return 0;
  }
  // The guard's destructor runs after this wait, so the server stays silent for that time as well.
  // The calling thread is blocked meanwhile. A failed launch skips the wait and restores at once.
  Sleep(drivepage::kWizardSettleMs);
  return 1;
}

// ---- the server setting bracket -------------------------------------------------------------------------------------

int CPVBaseDrivePage::SaveDBServerUIFlags() {
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  struct Saved {
    long type;
    int& member;
  };
  // Each entry holds a reference to its member, so the assignment at the loop's end stores into
  // the page itself. Suppressing errors has one code for reading and another for writing, while
  // the default response uses the same code for both.
  for (const Saved& saved : {Saved{drivepage::kGenericSuppressErrorsRead, m_nSupressErrorsOLD},
                             Saved{drivepage::kGenericAssumeDefaultResponse, m_nAssumeDefaultResponseOLD}}) {
    BSTR text = nullptr;
    LONG value = 0, status = 0;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(0, saved.type, &text, &value, &status);
    // Only the number is wanted; the string that comes along is released before the result is
    // checked.
    SysFreeString(text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::SaveDBServerUIFlags 01", u"ERROR: call to GetGenericData(%d): %08X",
                 static_cast<int>(saved.type), static_cast<unsigned>(hr));
      return 0;
    }
    saved.member = static_cast<int>(value);
  }
  TRACE_DUMP(3, u"  --CPVBaseDrivePage::SaveDBServerUIFlags 02", u"m_nSupressErrorsOLD: %d m_nAssumeDefaultResponseOLD: %d",
             m_nSupressErrorsOLD, m_nAssumeDefaultResponseOLD);
  return 1;
}

int CPVBaseDrivePage::DisableDBServerUI() {
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR empty(u"");
  LONG status = 0;
  // The value 1 switches the server's error boxes off, and the second call with 1 makes it assume
  // the default answer to its questions. The text argument has no role here but must be passed.
  HRESULT hr = m_pIQXDriveSchemaManager->SetGenericData(0, drivepage::kGenericSuppressErrorsWrite, empty, 1, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::DisableDBServerUI 01", u"ERROR: call to SetGenericData(%d) %08X",
               static_cast<int>(drivepage::kGenericSuppressErrorsWrite), static_cast<unsigned>(hr));
    // Leaves the second setting untouched; the caller's guard writes both saved values back.
    return 0;
  }
  hr = m_pIQXDriveSchemaManager->SetGenericData(0, drivepage::kGenericAssumeDefaultResponse, empty, 1, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::DisableDBServerUI 02", u"ERROR: call to SetGenericData(%d): %08X",
               static_cast<int>(drivepage::kGenericAssumeDefaultResponse), static_cast<unsigned>(hr));
    return 0;
  }
  return 1;
}

// Relies on a successful SaveDBServerUIFlags before it, since it writes whatever the two members
// hold. The guard in LaunchWizardWithServerUIOff ignores the result, so a failure shows up in the
// trace alone.
int CPVBaseDrivePage::RestoreDBServerUIFlags() {
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR empty(u"");
  LONG status = 0;
  int restored = 1;
  // Both are written back even when the first fails: a half restore would leave the server silent.
  for (const auto& [type, value] : {std::pair<long, int>{drivepage::kGenericSuppressErrorsWrite, m_nSupressErrorsOLD},
                                    std::pair<long, int>{drivepage::kGenericAssumeDefaultResponse, m_nAssumeDefaultResponseOLD}}) {
    const HRESULT hr = m_pIQXDriveSchemaManager->SetGenericData(0, type, empty, value, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::RestoreDBServerUIFlags 01", u"ERROR: call to SetGenericData(%d): %08X",
                 static_cast<int>(type), static_cast<unsigned>(hr));
      // Records the failure without leaving the loop: if the first write fails and the second
      // succeeds, the second setting is back and the method still returns 0.
      restored = 0;
    }
  }
  return restored;
}

#undef WIZARD_TAG
