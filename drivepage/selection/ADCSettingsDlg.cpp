/*
 * Shows a drive module's occupied ports as rows of check boxes and writes the ticks back on OK.
 * OnInitDialog runs the steps in a fixed order: ReadPortDevices collects the port texts and finds
 * the password and host ports, SetUpGrid sizes the grid from them, FillRows loads the model's
 * settings, and ShowSafetyPassword adjusts the password row last. Grid rows are not port numbers:
 * the loops over ports skip empty ones and count rows alongside, so FillRows and OnOK must skip by
 * the same test. Clicks come back from the grid through OnGridClickedButton, which keeps the
 * header boxes and the rows in step.
 */
#include "ADCSettingsDlg.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "PeripheralSelectionTexts.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace selection_ids;

namespace {

// The system colour of button faces (15) as the grid kit stores a system colour.
constexpr COLORREF kAdcButtonFace = 0xEF00000F;
// Column 0 is the grid's own row header, which SetUpGrid hides, so the visible columns start at 1.
// kAdcFailCol is the last one and also serves as the column count.
constexpr ROWCOL kAdcLabelCol = 1;
constexpr ROWCOL kAdcEnabledCol = 2;
constexpr ROWCOL kAdcFailCol = 3;
constexpr int kAdcLabelWidth = 100;
constexpr int kAdcBoxWidth = 240;

// A tag may cover more than one call, so the message text tells them apart: 03 marks both the type
// name and the host flag read, 04 the port settings read in FillRows and in ShowSafetyPassword.
const WCHAR kTagAdcInit01[] = u"  --ADCSettingsDlg::OnInitDialog 01";
const WCHAR kTagAdcInit02[] = u"  --ADCSettingsDlg::OnInitDialog 02";
const WCHAR kTagAdcInit03[] = u"  --ADCSettingsDlg::OnInitDialog 03";
const WCHAR kTagAdcInit04[] = u"  --ADCSettingsDlg::OnInitDialog 04";
const WCHAR kTagAdcOk01[] = u"  --ADCSettingsDlg::OnOK 01";
const WCHAR kTagAdcOk02[] = u"  --ADCSettingsDlg::OnOK 02";

}  // namespace

// The base class runs first because the dialog reads the box back through IsTicked and needs the
// value after the click.
void ADCSettingsGrid::OnClickedButtonRowCol(ROWCOL row, ROWCOL col) {
  CGXGridWnd::OnClickedButtonRowCol(row, col);
  if (m_pOwnerDialog != nullptr) m_pOwnerDialog->OnGridClickedButton(row, col);
}

IMPLEMENT_DYNAMIC(ADCSettingsDlg, CDialog)

BEGIN_MESSAGE_MAP(ADCSettingsDlg, CDialog)
  ON_COMMAND(IDHELP, &ADCSettingsDlg::OnHelpCommand)
  ON_COMMAND(ID_HELP, &ADCSettingsDlg::OnHelpCommand)
END_MESSAGE_MAP()

// The application's own help, with this dialog's context, whether or not the application maps the command.
void ADCSettingsDlg::OnHelpCommand() {
  if (CWinApp* app = AfxGetApp(); app != nullptr) app->OnHelp();
}

ADCSettingsDlg::ADCSettingsDlg(CWnd* parent) : CDialog(kAdcSettingsTemplate, parent) {}

void ADCSettingsDlg::SetDriveModule(const CComPtr<IDriveModule>& driveModule) { m_pIDriveModule = driveModule; }

// CDialog::OnInitDialog triggers this exchange, so the three password controls are bound before
// ShowSafetyPassword uses them. The grid is not among them: SetUpGrid subclasses it by hand once
// the row count is known.
void ADCSettingsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kCtrlAdcPasswordNote, m_staticPasswordNote);
  DDX_Control(dx, kCtrlAdcPasswordLabel, m_staticPasswordLabel);
  DDX_Control(dx, kCtrlAdcPassword, m_editSafetyPassword);
}

// A FALSE from here does not close the dialog; to the framework it only means that the focus needs
// no default. After a failed step the dialog therefore stays open with OK disabled, and the user
// can only leave it by cancelling.
BOOL ADCSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bInitComplete = FALSE;
  // Until every step below succeeded, OK would write rows the dialog never read.
  if (CWnd* ok = GetDlgItem(IDOK); ok != nullptr) ok->EnableWindow(FALSE);
  if (CWnd* instruction = GetDlgItem(kCtrlAdcInstruction); instruction != nullptr)
    instruction->SetWindowText(LoadResourceText(kStrAdcInstruction));
  if (CWnd* picture = GetDlgItem(kCtrlAdcIcon); picture != nullptr) {
    // An icon static takes its resource by ordinal, as a template names it.
    const WCHAR iconName[] = {0xFFFF, static_cast<WCHAR>(kAdcSettingsIcon), 0};
    picture->SetWindowText(iconName);
  }
  if (m_pIDriveModule == nullptr || m_pIQXDriveSchemaManager == nullptr) {
    TRACE_DUMP(1, kTagAdcInit01, "ERROR: the drive model or the schema manager was not handed over");
    return FALSE;
  }
  // Port -1 and row 0 mean "no such device". Row 0 is the header, so comparisons with data rows,
  // which start at 1, never match it. They are reset here because ReadPortDevices sets them only
  // when it finds a device.
  m_nSafetyPasswordPort = -1;
  m_nSafetyPasswordRow = 0;
  m_nHostPort = -1;
  m_nHostRow = 0;
  if (!ReadPortDevices()) return FALSE;
  // The row count is the number of non-empty port texts: with devices on ports 0 and 2 it is 2,
  // and port 2 is shown in row 2.
  ROWCOL rows = 0;
  for (const CString& text : m_arrPortText)
    if (!text.IsEmpty()) ++rows;
  SetUpGrid(rows);
  if (!FillRows()) return FALSE;
  m_editSafetyPassword.SetLimitText(kAdcPasswordMaxLength);
  // This must follow FillRows, which writes the model's own value into the password row's fail box
  // and would undo the tick forced here.
  if (!ShowSafetyPassword()) return FALSE;
  m_bInitComplete = TRUE;
  if (CWnd* ok = GetDlgItem(IDOK); ok != nullptr) ok->EnableWindow(TRUE);
  return TRUE;
}

// Fills m_arrPortText, whose non-empty entries mark the occupied ports for the rest of the dialog,
// and notes port and grid row of the password and host devices. Should several ports match, the
// last one is kept. A failed module attribute, type name or host flag read ends the pass with
// FALSE.
BOOL ADCSettingsDlg::ReadPortDevices() {
  int row = 0;
  for (int port = 0; port < kAdcPortCount; ++port) {
    int si = 0;
    HRESULT hr = m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance,
                                                     port, &si);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagAdcInit02, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", port,
                 static_cast<int>(drive_module::kAttrPortSchemaInstance), static_cast<unsigned>(hr));
      return FALSE;
    }
    // Cleared before the test below, so that a port found empty leaves no text from an earlier run
    // and gets no row.
    m_arrPortText[port].Empty();
    m_anPortSchemaInstance[port] = 0;
    if (si <= 0) continue;
    CComBSTR name;
    hr = m_pIQXDriveSchemaManager->GetDeviceTextAttribute(si, drivedb_codes::kDevTextTypeName, &name);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagAdcInit03, "ERROR: Call to GetDeviceTextAttribute(%d): %08X SI: %d",
                 static_cast<int>(drivedb_codes::kDevTextTypeName), static_cast<unsigned>(hr), si);
      return FALSE;
    }
    // The number and dash are written even when the name is null, so an occupied port never has an
    // empty text. The loops that skip empty texts depend on this.
    m_arrPortText[port].Format(u"%d - %s", port, name.m_str != nullptr ? static_cast<const WCHAR*>(name.m_str) : u"");
    m_anPortSchemaInstance[port] = si;
    LONG family = 0;
    LONG config = 0;
    m_pIQXDriveSchemaManager->GetDeviceAttribute(si, drivedb_codes::kDevAttrFamilyCode, &family);
    m_pIQXDriveSchemaManager->GetDeviceAttribute(si, drivedb_codes::kDevAttrConfigCode, &config);
    if (family == kSafetyPasswordFamily && config == kSafetyPasswordConfig) {
      m_nSafetyPasswordPort = port;
      // The variable row counts the occupied ports before this one, and the grid's data rows start
      // at 1, hence the + 1. With devices on ports 1 and 4, port 4 is reached with row at 1 and
      // gets grid row 2.
      m_nSafetyPasswordRow = row + 1;
    }
    LONG host = 0;
    hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(si, drivedb_codes::kDevFlagHostDevice, &host);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagAdcInit03, "ERROR: Call to GetDeviceAttributeFlag(%d): %08X SI: %d",
                 static_cast<int>(drivedb_codes::kDevFlagHostDevice), static_cast<unsigned>(hr), si);
      return FALSE;
    }
    if (host == 1) {
      m_nHostPort = port;
      m_nHostRow = row + 1;
    }
    ++row;
  }
  return TRUE;
}

// Builds the grid from general to particular: the standard style makes every cell a disabled
// static, then columns 2 and 3 are turned into live check boxes. That range starts at row 0, so
// the header cells are check boxes as well and act as "all" switches. Their captions are set as
// choice lists at the end.
void ADCSettingsDlg::SetUpGrid(ROWCOL rows) {
  m_wndGrid.SetOwnerDialog(this);
  m_wndGrid.SubclassDlgItem(kCtrlAdcGrid, this);
  m_wndGrid.Initialize();
  // The dialog's own writes must reach the read-only cells (the host's row, the password row).
  m_wndGrid.GetParam()->SetLockReadOnly(FALSE);
  m_wndGrid.SetRowCount(rows);
  m_wndGrid.SetColCount(kAdcFailCol);
  m_wndGrid.GetParam()->EnableSelection(FALSE);
  m_wndGrid.GetParam()->GetProperties()->SetMarkColHeader(FALSE);
  m_wndGrid.ChangeColHeaderStyle(CGXStyle().SetEnabled(FALSE).SetFont(CGXFont().SetBold(FALSE)));
  m_wndGrid.ChangeStandardStyle(CGXStyle()
                                    .SetControl(GX_IDS_CTRL_STATIC)
                                    .SetReadOnly(TRUE)
                                    .SetEnabled(FALSE)
                                    .SetInterior(kAdcButtonFace));
  m_wndGrid.HideCols(0, 0);
  m_wndGrid.SetStyleRange(CGXRange(0, kAdcEnabledCol, rows, kAdcFailCol), CGXStyle()
                                                                              .SetControl(GX_IDS_CTRL_CHECKBOX)
                                                                              .SetEnabled(TRUE)
                                                                              .SetReadOnly(FALSE)
                                                                              .SetInterior(kAdcButtonFace)
                                                                              .SetAutoSize(TRUE)
                                                                              .SetWrapText(TRUE));
  m_wndGrid.SetColWidth(kAdcLabelCol, kAdcLabelCol, kAdcLabelWidth);
  m_wndGrid.SetColWidth(kAdcEnabledCol, kAdcFailCol, kAdcBoxWidth);
  m_wndGrid.SetStyleRange(CGXRange(0, kAdcEnabledCol, 0, kAdcFailCol), CGXStyle().SetHorizontalAlignment(0));
  // Without rows the range would run from row 1 back to row 0, so it is skipped.
  if (rows > 0)
    m_wndGrid.SetStyleRange(CGXRange(1, kAdcEnabledCol, rows, kAdcFailCol), CGXStyle().SetHorizontalAlignment(1));
  m_wndGrid.SetValueRange(CGXRange(0, kAdcLabelCol), u"");
  m_wndGrid.SetStyleRange(CGXRange(0, kAdcEnabledCol), CGXStyle().SetChoiceList(LoadResourceText(kStrAdcEnableHeader)));
  m_wndGrid.SetStyleRange(CGXRange(0, kAdcFailCol), CGXStyle().SetChoiceList(LoadResourceText(kStrAdcFailHeader)));
}

// Loads one row per occupied port and derives the header boxes by and-ing the rows: enabled values
// 1, 0, 1 give 0, so the header starts unticked. With no occupied port both headers stay at their
// starting value 1.
BOOL ADCSettingsDlg::FillRows() {
  ROWCOL row = 1;
  LONG allEnabled = 1;
  LONG allShutDown = 1;
  for (int port = 0; port < kAdcPortCount; ++port) {
    if (m_arrPortText[port].IsEmpty()) continue;
    m_wndGrid.SetValueRange(CGXRange(row, kAdcLabelCol), m_arrPortText[port]);
    LONG mode = 0;
    LONG enabled = 1;
    LONG shutDown = 1;
    ULONG password = 0;
    const HRESULT hr = m_pIDriveModule->GetPortADCSupport(port, &mode, &enabled, &shutDown, &password);
    // This pass has no use for the password, so the local copy is set to 0 before the result is
    // even checked. ShowSafetyPassword asks the model for it again.
    password = 0;
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagAdcInit04, "ERROR: Call to GetPortADCSupport(%d): %08X", port, static_cast<unsigned>(hr));
      return FALSE;
    }
    m_wndGrid.SetValueRange(CGXRange(row, kAdcEnabledCol), static_cast<long>(enabled));
    m_wndGrid.SetValueRange(CGXRange(row, kAdcFailCol), static_cast<long>(shutDown));
    allEnabled &= enabled;
    // The host port's fail cell is cleared and takes no part in the header's value;
    // OnGridClickedButton leaves the same row out of that column.
    if (port == m_nHostPort)
      m_wndGrid.ClearCells(CGXRange(row, kAdcFailCol), TRUE);
    else
      allShutDown &= shutDown;
    ++row;
  }
  m_wndGrid.SetValueRange(CGXRange(0, kAdcEnabledCol), static_cast<long>(allEnabled));
  m_wndGrid.SetValueRange(CGXRange(0, kAdcFailCol), static_cast<long>(allShutDown));
  return TRUE;
}

// Hides the password controls when no port holds the password device. Otherwise it shows them with
// the model's password and fixes that row's fail box.
BOOL ADCSettingsDlg::ShowSafetyPassword() {
  if (m_nSafetyPasswordPort == -1) {
    m_editSafetyPassword.ShowWindow(SW_HIDE);
    m_staticPasswordLabel.ShowWindow(SW_HIDE);
    m_staticPasswordNote.ShowWindow(SW_HIDE);
    if (CWnd* frame = GetDlgItem(kCtrlAdcPasswordFrame); frame != nullptr) frame->ShowWindow(SW_HIDE);
    return TRUE;
  }
  const ROWCOL row = static_cast<ROWCOL>(m_nSafetyPasswordRow);
  // The box is ticked whatever the model reported and then locked. OnOK reads the grid, so this
  // port is written back with shutDown 1.
  m_wndGrid.SetValueRange(CGXRange(row, kAdcFailCol), u"1");
  m_wndGrid.SetStyleRange(CGXRange(row, kAdcFailCol), CGXStyle().SetReadOnly(TRUE).SetEnabled(FALSE));
  m_editSafetyPassword.ShowWindow(SW_SHOW);
  m_staticPasswordLabel.ShowWindow(SW_SHOW);
  m_staticPasswordNote.ShowWindow(SW_SHOW);
  LONG mode = 0;
  LONG enabled = 1;
  LONG shutDown = 1;
  ULONG password = 0;
  const HRESULT hr = m_pIDriveModule->GetPortADCSupport(m_nSafetyPasswordPort, &mode, &enabled, &shutDown, &password);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagAdcInit04, "ERROR: Call to GetPortADCSupport(%d): %08X", m_nSafetyPasswordPort,
               static_cast<unsigned>(hr));
    return FALSE;
  }
  // Unsigned, as the model keeps it: every value shown is one OK takes back.
  CString text;
  text.Format(u"%u", static_cast<unsigned>(password));
  m_editSafetyPassword.SetWindowText(text);
  text.Empty();
  password = 0;
  return TRUE;
}

// Any cell text other than "1", an empty one included, counts as not ticked.
BOOL ADCSettingsDlg::IsTicked(ROWCOL row, ROWCOL col) { return m_wndGrid.GetValueRowCol(row, col) == u"1"; }

// Keeps each header box equal to "all rows ticked". A click on the header copies its value down
// the column, while a click on a row recomputes the header.
void ADCSettingsDlg::OnGridClickedButton(ROWCOL row, ROWCOL col) {
  if (col != kAdcEnabledCol && col != kAdcFailCol) return;
  const ROWCOL rows = m_wndGrid.GetRowCount();
  if (row == 0) {
    const long value = IsTicked(0, col) ? 1 : 0;
    for (ROWCOL r = 1; r <= rows; ++r) {
      // The password row keeps its forced tick and the host row its cleared cell. When either
      // device is absent its row is 0, which r never reaches.
      if (col == kAdcFailCol && (r == static_cast<ROWCOL>(m_nSafetyPasswordRow) || r == static_cast<ROWCOL>(m_nHostRow)))
        continue;
      m_wndGrid.SetValueRange(CGXRange(r, col), value);
    }
    return;
  }
  // One unticked row is enough to untick the header, so the other rows need no look.
  if (!IsTicked(row, col)) {
    m_wndGrid.SetValueRange(CGXRange(0, col), u"0");
    return;
  }
  BOOL all = TRUE;
  for (ROWCOL r = 1; r <= rows && all; ++r) {
    // Only the host row is passed over; the password row's locked box is already ticked and cannot
    // hold the header back. With three rows and the host in row 2, ticks in rows 1 and 3 tick the
    // fail header.
    if (col == kAdcFailCol && r == static_cast<ROWCOL>(m_nHostRow)) continue;
    all = IsTicked(r, col);
  }
  if (all) m_wndGrid.SetValueRange(CGXRange(0, col), u"1");
}

// Selects the whole text, so that the next keystroke replaces the refused entry.
void ADCSettingsDlg::RefuseTypedPassword() {
  MessageBeep(MB_ICONEXCLAMATION);
  GotoDlgCtrl(&m_editSafetyPassword);
  m_editSafetyPassword.SetSel(0, -1);
}

// The password is checked before the first call to the model, so a refused entry leaves the model
// unchanged and the dialog open. Failures after that point are traced and do not keep the dialog
// from closing.
void ADCSettingsDlg::OnOK() {
  // OK is disabled until the rows were read; a stray OK command writes nothing either.
  if (!m_bInitComplete) return;
  ULONG password = 0;
  if (m_nSafetyPasswordPort != -1) {
    CString typed;
    m_editSafetyPassword.GetWindowText(typed);
    const bool readable = peripheral_selection::ReadSafetyPassword(typed, password);
    typed.Empty();
    if (!readable) {
      RefuseTypedPassword();
      return;
    }
  }
  // The port writes stand between this call and its counterpart with TRUE, which has to come
  // before CompositeModuleCommit. A port that fails must not leave the loop early, or the switch
  // back would be missed.
  HRESULT hr = m_pIDriveModule->SetAllowCompositeModuleCommit(FALSE);
  if (FAILED(hr)) TRACE_DUMP(1, kTagAdcOk01, "ERROR: Call to SetAllowCompositeModuleCommit(0): %08X", static_cast<unsigned>(hr));
  // Counts rows exactly as FillRows does; a different skip test would write one port's ticks to
  // another.
  ROWCOL row = 1;
  for (int port = 0; port < kAdcPortCount; ++port) {
    if (m_arrPortText[port].IsEmpty()) continue;
    const LONG enabled = IsTicked(row, kAdcEnabledCol) ? 1 : 0;
    const LONG shutDown = IsTicked(row, kAdcFailCol) ? 1 : 0;
    // Only the password port carries the typed value; the others are sent 0.
    const ULONG portPassword = port == m_nSafetyPasswordPort ? password : 0;
    // The model refuses ports whose automatic configuration is off: the other ports are still written.
    hr = m_pIDriveModule->SetPortADCSupport(port, enabled, shutDown, portPassword);
    if (FAILED(hr))
      TRACE_DUMP(1, kTagAdcOk02, "ERROR: Call to SetPortADCSupport(%d, %d, %d): %08X", port, static_cast<int>(enabled),
                 static_cast<int>(shutDown), static_cast<unsigned>(hr));
    ++row;
  }
  password = 0;
  hr = m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
  if (FAILED(hr)) TRACE_DUMP(1, kTagAdcOk01, "ERROR: Call to SetAllowCompositeModuleCommit(1): %08X", static_cast<unsigned>(hr));
  hr = m_pIDriveModule->CompositeModuleCommit();
  if (FAILED(hr)) TRACE_DUMP(1, kTagAdcOk01, "ERROR: Call to CompositeModuleCommit(): %08X", static_cast<unsigned>(hr));
  CDialog::OnOK();
}
