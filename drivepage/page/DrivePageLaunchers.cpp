// The drive tools the page opens on the selected device: the parameter list editor and its second data table,
// the diagnostic items, the fault and event queues, the datalink set-up, the non-volatile storage functions,
// the synchronisation link and embedded-controller set-ups, the block diagrams, the parameter dialog and the
// maker's web-update page. The page only finds the device and names a tool needs, creates the tool and calls
// its opening operation.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"

namespace {

// "  --CPVBaseDrivePage::<launcher> <step>": the tags of the launchers' traces.
CString LauncherTag(const char* launcher, const char* step) {
  // The narrow launcher and step names go through CString first, because the wide format's %s
  // needs wide text. LauncherTag("OnNVS", "03") gives "  --CPVBaseDrivePage::OnNVS 03".
  CString tag;
  tag.Format(u"  --CPVBaseDrivePage::%s %s", CString(launcher).GetString(), CString(step).GetString());
  return tag;
}

// Creates a tool of the drive database server; its failure and its success are traced under the tool's name.
template <class Tool>
HRESULT CreateDriveTool(CComPtr<Tool>& tool, REFCLSID clsid, const WCHAR* name, const CString& tag) {
  // CoCreateInstance of a CComPtr expects the pointer to be empty, so pass a fresh one. CLSCTX_ALL
  // accepts a server inside this process as well as one in a process of its own.
  const HRESULT hr = tool.CoCreateInstance(clsid, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag.GetString(), u"ERROR: creating %s: %08X ", name, static_cast<unsigned>(hr));
    return hr;
  }
  TRACE_DUMP(3, tag.GetString(), u"Success creating instance of %s", name);
  return hr;
}

}  // namespace

// ---- what the launchers share ----------------------------------------------------------------------------------------

int CPVBaseDrivePage::SelectedToolDevice(const char* launcher, int* schemaInstance, int* port) {
  // Both results are written before the check, so they are defined even when 0 is returned: with
  // nothing selected the instance is 0 and the port -1, since port 0 is a real port.
  const CDriveTreeItemDescriptor* selected = GetSelectedTreeItemDescriptor();
  *schemaInstance = selected != nullptr ? selected->GetSchemaInstance() : 0;
  *port = selected != nullptr ? selected->GetPort() : -1;
  TRACE_DUMP(3, LauncherTag(launcher, "01").GetString(), u"Device Schema Instance: %d", *schemaInstance);
  // Instance 0 counts as no device, even when a tree item is selected. A result of 1 therefore
  // also promises that the selected descriptor exists, and OnParameterListEditor relies on that.
  if (selected == nullptr || *schemaInstance == 0) {
    TRACE_DUMP(1, LauncherTag(launcher, "02").GetString(), u"ERROR: Invalid Schema Instance: %d", *schemaInstance);
    return 0;
  }
  return 1;
}

// Returns 0 only when the model fails to give the port's attribute. An option that cannot be read,
// or is other than 1, still returns 1 with *working at 0, so the launcher carries on with that
// value.
int CPVBaseDrivePage::WorkingSchemaInstanceOfPort(const char* launcher, int port, int* working) {
  *working = 0;
  int stored = 0;
  // The model keeps whether the tools get the port's working instance; without it they get 0.
  if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdGetStoredOption, 0, 0, stored,
                        LauncherTag(launcher, "03").GetString())) ||
      stored != 1)
    return 1;
  const HRESULT hr = m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking,
                                                         drive_module::kAttrPortSchemaInstance, port, working);
  // The result is set back to 0 here in case the failed call had already written to it.
  if (FAILED(hr)) {
    TRACE_DUMP(1, LauncherTag(launcher, "04").GetString(), u"ERROR: getting ModuleAttribute: %08X ", static_cast<unsigned>(hr));
    *working = 0;
    return 0;
  }
  return 1;
}

// Either output may be null, and its text is then not asked for; launchers that need only the
// module's name pass nullptr for the path. If the second read fails, the first text has already
// been stored, so use the outputs only after a result of 1.
int CPVBaseDrivePage::ReadToolTexts(const char* launcher, CString* moduleName, CString* projectPath) {
  struct Text {
    int tree;
    int attribute;
    CString* out;
  };
  // The name is read from the tree the selection belongs to, but the project path always from the
  // working module.
  for (const Text& text : {Text{SelectedTree(), drive_module::kTextModuleName, moduleName},
                           Text{drive_module::kModuleWorking, drive_module::kTextProjectPath, projectPath}}) {
    if (text.out == nullptr) continue;
    // Declared inside the loop so that each pass starts with an empty BSTR: taking the address of
    // a filled CComBSTR would leak its string. A null BSTR is a valid empty text and becomes an
    // empty CString.
    CComBSTR value;
    const HRESULT hr = m_pIDriveModule->GetModuleTextAttribute(text.tree, text.attribute, 0, &value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, LauncherTag(launcher, "05").GetString(), u"ERROR: Call to GetModuleTextAttribute(%d, %d): %08X",
                 text.tree, text.attribute, static_cast<unsigned>(hr));
      return 0;
    }
    *text.out = value != nullptr ? CString(value.m_str) : CString();
  }
  return 1;
}

// Finds the port from the schema instance and, as host, the schema instance of the drive itself.
// The reads are chained, so when the port cannot be read *host is left as the caller set it.
int CPVBaseDrivePage::ReadToolPortAndHost(const char* launcher, int schemaInstance, int* port, int* host) {
  const CString tag = LauncherTag(launcher, "06");
  if (FAILED(ReadAttribute(SelectedTree(), drive_module::kAttrPortOfSchemaInstance, schemaInstance, *port,
                           tag.GetString())) ||
      FAILED(ReadAttribute(SelectedTree(), drive_module::kAttrDriveSchemaInstance, 0, *host, tag.GetString())))
    return 0;
  TRACE_DUMP(3, tag.GetString(), u"Selected Port: %d SI: %d", *port, schemaInstance);
  return 1;
}

// Blocks only when the page is online and the drive has an alert; offline the alert is ignored.
// The user has already seen the message when this returns true, so the callers return 1, as for a
// handled command, and not 0.
bool CPVBaseDrivePage::ToolBlockedByAlert(UINT textId) {
  if (!m_bOnlineView || !m_bDriveStatusAlert) return false;
  MessageBox(LoadResourceText(textId), LoadResourceText(drivepage::kStrAlertCaption), MB_ICONINFORMATION);
  return true;
}

int CPVBaseDrivePage::MainWindowId() {
  // Window handles carry only 32 significant bits, even in a 64-bit process, so the cast to int
  // loses nothing. Without a main window the result is 0, meaning no parent.
  CWnd* main = AfxGetMainWnd();
  return static_cast<int>(reinterpret_cast<intptr_t>(main != nullptr ? main->GetSafeHwnd() : nullptr));
}

// ---- the kept tools: parameter list, diagnostic items, diagrams ---------------------------------------------------------

int CPVBaseDrivePage::OnParameterListEditor(int view) {
  // Opens the list in steps that build on each other: check the alert, find the device, refresh
  // the drive's parameters when online, replace the kept tool, read the texts, then open. A view
  // of 1 asks for the second data table; other values open the ordinary list.
  constexpr char kName[] = "OnParameterListEditor";
  if (ToolBlockedByAlert(drivepage::kStrParameterListDuringAlert)) return 1;
  int schemaInstance = 0, port = 0, working = 0;
  if (!SelectedToolDevice(kName, &schemaInstance, &port) || !WorkingSchemaInstanceOfPort(kName, port, &working)) return 0;
  // No null test is needed, as SelectedToolDevice has already returned 0 when nothing is selected.
  const CDriveTreeItemDescriptor* selected = GetSelectedTreeItemDescriptor();
  const int file = selected->GetFile(), group = selected->GetGroup();
  if (m_bOnlineView && port == 0) {
    // The drive's parameters are read again before the list shows them, unless the model says they are current.
    int stale = 0;
    // A flag that cannot be read counts as stale: an unneeded upload costs only time, while
    // skipping a needed one would show old values.
    if (FAILED(ReadFlag(drive_module::kModuleOnline, drive_module::kFlagParametersStale, 0, 0, stale,
                        LauncherTag(kName, "07").GetString())) ||
        stale != 0) {
      const HRESULT hr = m_pIQXDriveSchemaManager->UploadHWND(schemaInstance, drivepage::kUploadMaskParameters, MainWindowId());
      // A failed upload does not stop the list from opening. The stale flag is left alone in that
      // case, so the next opening can try the upload again.
      if (FAILED(hr)) {
        TRACE_DUMP(1, LauncherTag(kName, "08").GetString(), u"ERROR: UploadHWND(%d): %08X ", schemaInstance,
                   static_cast<unsigned>(hr));
      } else {
        int ignored = 0;
        // The outcome is not checked, because a flag left as stale only leads to another upload at
        // the next opening.
        RunCommand(drive_module::kModuleOnline, drive_module::kCmdSetParametersStale, 0, 0, ignored,
                   LauncherTag(kName, "09").GetString());
      }
    }
  }
  // The member is shared with OnDiagnosticItems, so opening either tool lets go of the page's
  // reference to the other. It is cleared before the new tool is created; if creation then fails,
  // the member is null and does not point to a released object.
  if (m_pIQXDriveParmProperties != nullptr) {
    m_pIQXDriveParmProperties->Release();
    m_pIQXDriveParmProperties = nullptr;
  }
  CComPtr<IQXDriveParmProperties> tool;
  if (FAILED(CreateDriveTool(tool, CLSID_QXDriveParmProperties, u"IQXDriveParmProperties", LauncherTag(kName, "10"))))
    return 0;
  // Detach hands the reference to the raw member. Without it the CComPtr would release the tool at
  // the end of this method, although the page keeps it. From here on, an early return leaves the
  // tool in the member until the next launcher replaces it.
  m_pIQXDriveParmProperties = tool.Detach();
  CString moduleName, projectPath;
  if (!ReadToolTexts(kName, &moduleName, &projectPath)) return 0;
  int embedded = 0;
  if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdEmbeddedConfiguration, 0, 0, embedded,
                        LauncherTag(kName, "11").GetString())))
    return 1;
  // Shown before the open call and taken down below only if that call fails; after a success it is
  // still up when this method returns.
  ShowStatusMessage(TRUE, drivepage::kStrToolOpening);
  if (embedded == 1) m_pIQXDriveParmProperties->SetEmbeddedConfiguration(1);
  bool secondTable = false;
  if (view == 1) {
    LONG tables = 0;
    // Both low bits must be set: attribute 7 gives 7 & 3 = 3 and opens the second table, while 2
    // gives 2 and opens the ordinary list. A failed read also falls back to the ordinary list.
    secondTable = SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceAttribute(schemaInstance, drivepage::kDeviceAttrDataTables, &tables)) &&
                  (tables & 3) == 3;
  }
  CComBSTR name(moduleName.GetString()), path(projectPath.GetString());
  const HRESULT hr =
      secondTable ? m_pIQXDriveParmProperties->OpenSecondDataTable(schemaInstance, working, file, group, 1, name, path, 1, WindowId())
                  : m_pIQXDriveParmProperties->OpenParameterList(schemaInstance, working, file, group, 1, name, path, 1, WindowId());
  if (FAILED(hr)) {
    TRACE_DUMP(1, LauncherTag(kName, "12").GetString(), u"ERROR: calling %s: %08X ",
               secondTable ? u"OpenSecondDataTable" : u"OpenParameterList", static_cast<unsigned>(hr));
    ShowStatusMessage(FALSE, 0);
  }
  return 1;
}

int CPVBaseDrivePage::OnDiagnosticItems() {
  constexpr char kName[] = "OnDiagnosticItems";
  if (ToolBlockedByAlert(drivepage::kStrDiagnosticsDuringAlert)) return 1;
  int schemaInstance = 0, port = 0, working = 0;
  if (!SelectedToolDevice(kName, &schemaInstance, &port) || !WorkingSchemaInstanceOfPort(kName, port, &working)) return 0;
  // Releases whatever the member holds, be it an earlier diagnostic view or a parameter list,
  // before the new tool takes its place.
  if (m_pIQXDriveParmProperties != nullptr) {
    m_pIQXDriveParmProperties->Release();
    m_pIQXDriveParmProperties = nullptr;
  }
  CComPtr<IQXDriveParmProperties> tool;
  if (FAILED(CreateDriveTool(tool, CLSID_QXDriveParmProperties, u"IQXDriveParmProperties", LauncherTag(kName, "03"))))
    return 0;
  m_pIQXDriveParmProperties = tool.Detach();
  int devicePort = 0, host = 0;
  CString moduleName, projectPath;
  if (!ReadToolPortAndHost(kName, schemaInstance, &devicePort, &host) || !ReadToolTexts(kName, &moduleName, &projectPath))
    return 0;
  ShowStatusMessage(TRUE, drivepage::kStrToolOpening);
  CComBSTR name(moduleName.GetString()), path(projectPath.GetString());
  const HRESULT hr = m_pIQXDriveParmProperties->OpenDiagnosticItems(schemaInstance, working, name, path, 1, WindowId());
  // The failure is traced and the message removed, but the result is still 1; 0 is kept for
  // failures before the open call.
  if (FAILED(hr)) {
    TRACE_DUMP(1, LauncherTag(kName, "07").GetString(), u"ERROR: calling OpenDiagnosticItems: %08X ", static_cast<unsigned>(hr));
    ShowStatusMessage(FALSE, 0);
  }
  return 1;
}

int CPVBaseDrivePage::OnDiagrams() {
  constexpr char kName[] = "OnDiagrams";
  if (ToolBlockedByAlert(drivepage::kStrDiagramsDuringAlert)) return 1;
  int schemaInstance = 0, port = 0, working = 0;
  if (!SelectedToolDevice(kName, &schemaInstance, &port) || !WorkingSchemaInstanceOfPort(kName, port, &working)) return 0;
  CString moduleName;
  // The diagrams take only a title, so the project path is not read.
  if (!ReadToolTexts(kName, &moduleName, nullptr)) return 0;
  // The wrapper is a member obtained through GetDiagramInterface and not a local tool. That call
  // reports only success or failure here, so the trace uses E_FAIL as its code.
  if (!GetDiagramInterface(schemaInstance, working)) {
    TRACE_DUMP(1, LauncherTag(kName, "03").GetString(), u"ERROR: creating IQXDriveDiagramWizardWrapper: %08X ",
               static_cast<unsigned>(E_FAIL));
    return 0;
  }
  int locale = 0;
  // The result is not checked: a locale that cannot be read does not keep the diagrams from
  // opening.
  RunCommand(drive_module::kModuleNone, drive_module::kCmdServerLocale, 0, 0, locale,
             LauncherTag(kName, "04").GetString());
  CComBSTR name(moduleName.GetString());
  // Each step runs only if the one before succeeded, so hr holds the first failure and one test
  // covers all three. Locale, instance and title must be in place before Open.
  HRESULT hr = m_pIQXDriveDiagramWrapper->SetLocale(locale);
  if (SUCCEEDED(hr)) hr = m_pIQXDriveDiagramWrapper->SetSchemaInstance(working);
  if (SUCCEEDED(hr)) hr = m_pIQXDriveDiagramWrapper->SetTitle(name);
  if (FAILED(hr)) {
    TRACE_DUMP(1, LauncherTag(kName, "05").GetString(), u"ERROR: preparing the diagrams: %08X ", static_cast<unsigned>(hr));
    return 0;
  }
  // Placed after the last early return, so the failures above have no message to take down.
  ShowStatusMessage(TRUE, drivepage::kStrDiagramOpen);
  hr = m_pIQXDriveDiagramWrapper->Open(WindowId());
  if (FAILED(hr)) {
    TRACE_DUMP(1, LauncherTag(kName, "06").GetString(), u"ERROR: calling Open: %08X ", static_cast<unsigned>(hr));
    ShowStatusMessage(FALSE, 0);
  }
  return 1;
}

// ---- the modal tools ------------------------------------------------------------------------------------------------------

int CPVBaseDrivePage::OnFaultEventAlarm() {
  // There is no alert check here, so the queues can also be opened while the drive has an alert.
  constexpr char kName[] = "OnFaultEventAlarm";
  int schemaInstance = 0, port = 0;
  if (!SelectedToolDevice(kName, &schemaInstance, &port)) return 0;
  CComPtr<IQXDriveAlarm> tool;
  if (FAILED(CreateDriveTool(tool, CLSID_QXDriveAlarm, u"IQXDriveAlarm", LauncherTag(kName, "03")))) return 0;
  int devicePort = 0, host = 0;
  CString moduleName;
  if (!ReadToolPortAndHost(kName, schemaInstance, &devicePort, &host) || !ReadToolTexts(kName, &moduleName, nullptr))
    return 0;
  CComBSTR name(moduleName.GetString());
  LONG result = 0;
  // The drive, at port 0, gets the alarm dialog under its own schema instance. A peripheral is
  // addressed through the drive: a device at port 4 opens OpenEventDlg with the drive's instance
  // as host and 4 as the port.
  const HRESULT hr = devicePort == 0 ? tool->OpenAlarmDlg(schemaInstance, 0, name, &result)
                                     : tool->OpenEventDlg(host, 0, name, devicePort, &result);
  if (FAILED(hr)) {
    if (devicePort == 0)
      TRACE_DUMP(1, LauncherTag(kName, "07").GetString(), u"ERROR: calling OpenAlarmDlg: %08X ", static_cast<unsigned>(hr));
    else
      TRACE_DUMP(1, LauncherTag(kName, "07").GetString(), u"ERROR: calling OpenEventDlg: %08X ", static_cast<unsigned>(hr));
    return 0;
  }
  return 1;
}

int CPVBaseDrivePage::OnDataLinks() {
  constexpr char kName[] = "OnDataLinks";
  int schemaInstance = 0, port = 0;
  if (!SelectedToolDevice(kName, &schemaInstance, &port)) return 0;
  // A local pointer is enough for the modal tools: it releases the tool on every way out of the
  // method, including the early returns.
  CComPtr<IQXDriveDataLinks> tool;
  if (FAILED(CreateDriveTool(tool, CLSID_QXDriveDataLinks, u"IQXDriveDataLinks", LauncherTag(kName, "03")))) return 0;
  LONG result = 0;
  const HRESULT hr = tool->OpenDatalinkSetupDlg(schemaInstance, 0, MainWindowId(), &result);
  if (FAILED(hr)) {
    TRACE_DUMP(1, LauncherTag(kName, "04").GetString(), u"ERROR: calling OpenDatalinkSetupDlg: %08X ", static_cast<unsigned>(hr));
    return 0;
  }
  return 1;
}

int CPVBaseDrivePage::OnNVS() {
  constexpr char kName[] = "OnNVS";
  int schemaInstance = 0, port = 0;
  if (!SelectedToolDevice(kName, &schemaInstance, &port)) return 0;
  CComPtr<IQXDriveNVS> tool;
  if (FAILED(CreateDriveTool(tool, CLSID_QXDriveNVS, u"IQXDriveNVS", LauncherTag(kName, "03")))) return 0;
  CString moduleName;
  // The name is read before the dialog opens, and a failure here gives up the launch; the tool
  // just created is released on return.
  if (!ReadToolTexts(kName, &moduleName, nullptr)) return 0;
  CComBSTR name(moduleName.GetString());
  LONG result = 0;
  const HRESULT hr = tool->OpenNVSDlgModalParent(schemaInstance, 0, &result, MainWindowId(), name);
  if (FAILED(hr)) {
    TRACE_DUMP(1, LauncherTag(kName, "04").GetString(), u"ERROR: calling OpenNVSDlgModalParent: %08X ", static_cast<unsigned>(hr));
    return 0;
  }
  return 1;
}

int CPVBaseDrivePage::OnVeltrane() {
  constexpr char kName[] = "OnVeltrane";
  int schemaInstance = 0, port = 0;
  if (!SelectedToolDevice(kName, &schemaInstance, &port)) return 0;
  CComPtr<IQXDriveVeltrane> tool;
  if (FAILED(CreateDriveTool(tool, CLSID_QXDriveVeltrane, u"IQXDriveVeltrane", LauncherTag(kName, "03")))) return 0;
  LONG result = 0;
  const HRESULT hr = tool->TxqOpenVeltraneSetupDlg(schemaInstance, 0, MainWindowId(), &result);
  // The tool finishes its own work after the call returns: it is released a little later.
  Sleep(drivepage::kToolSettleMs);
  // Tested after the wait, so the tool gets its 100 ms before release on failure as well. The wait
  // holds up the calling thread for that time.
  if (FAILED(hr)) {
    TRACE_DUMP(1, LauncherTag(kName, "04").GetString(), u"ERROR: calling TxqOpenVeltraneSetupDlg: %08X ", static_cast<unsigned>(hr));
    return 0;
  }
  return 1;
}

int CPVBaseDrivePage::OnFennick() {
  constexpr char kName[] = "OnFennick";
  int schemaInstance = 0, port = 0;
  if (!SelectedToolDevice(kName, &schemaInstance, &port)) return 0;
  CComPtr<IQXFennick> tool;
  if (FAILED(CreateDriveTool(tool, CLSID_QXFennick, u"IQXFennick", LauncherTag(kName, "03")))) return 0;
  CString moduleName;
  if (!ReadToolTexts(kName, &moduleName, nullptr)) return 0;
  CComBSTR name(moduleName.GetString());
  LONG result = 0;
  const HRESULT hr = tool->TxqTitleOpenFennickSetupDlg(schemaInstance, 0, MainWindowId(), name, &result);
  // As in OnVeltrane, the wait must stay ahead of the return, because the local pointer releases
  // the tool there.
  Sleep(drivepage::kToolSettleMs);
  if (FAILED(hr)) {
    TRACE_DUMP(1, LauncherTag(kName, "04").GetString(), u"ERROR: calling TxqTitleOpenFennickSetupDlg: %08X ",
               static_cast<unsigned>(hr));
    return 0;
  }
  return 1;
}

int CPVBaseDrivePage::OnParameterDialog() {
  int schemaInstance = 0, port = 0;
  // Traced with the steps of the device properties launch, as the dialog belongs to the device's properties.
  if (!SelectedToolDevice("OnDeviceProperties", &schemaInstance, &port)) return 0;
  // Uses the parameter object the page already holds and creates none. A missing object is turned
  // into E_POINTER, so it is traced like a failed call; in both cases the method still returns 1.
  const HRESULT hr = m_pIQXDriveParameter != nullptr ? m_pIQXDriveParameter->OpenParameterDialog(schemaInstance, 0, WindowId())
                                                     : E_POINTER;
  if (FAILED(hr))
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnParameterDialog 03", u"ERROR: calling OpenParameterDialog: %08X ",
               static_cast<unsigned>(hr));
  return 1;
}

int CPVBaseDrivePage::OnWebUpdate() {
  // The address comes from the string resources, so it can be changed there without touching this
  // code.
  OpenHelpUrl(LoadResourceText(drivepage::kStrWebUpdateAddress));
  return 1;
}
