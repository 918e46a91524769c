/*
 * Shows the drives behind one adapter as blocks of grid rows, one block per slot, and offers
 * network start and reference for each. Slot data is read from the module's cache tree through
 * ReadSlotAttribute; the working tree supplies the adapter's port and the revision to compare
 * with. m_nLastDriveSlot and m_DriveFamilies decide whether a slot is empty, supported or
 * unsupported, so UpdateDrivesCount and the family list must come before UpdateDrivePortControls
 * fills a block. UpdateDriveSlotEnables then opens or locks its cells. The choices live in the
 * grid alone until ApplyNetworkSettings reads them back.
 */
#include "families/VK4MultiDriveModDefDlg.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "controls/IndirectStatic.h"
#include "definition/ModDefIds.h"
#include "families/DriveTypeName.h"
#include "families/MultiDriveSlotText.h"
#include "families/MultiDriveTrace.h"
#include "families/NetworkChoice.h"
#include "host/PanelFramework.h"
#include "services/DriveModuleCodes.h"

IMPLEMENT_DYNAMIC(CVK4MultiDriveModDefDlg, CBaseDriveModDefDlg)

BEGIN_MESSAGE_MAP(CVK4MultiDriveModDefDlg, CBaseDriveModDefDlg)
  ON_BN_CLICKED(moddef_ids::kWebUpdateButton, &CVK4MultiDriveModDefDlg::OnWebUpdate)
  ON_BN_CLICKED(moddef_ids::kCreateDatabaseButton, &CVK4MultiDriveModDefDlg::OnCreateDB)
  ON_BN_CLICKED(moddef_ids::kSyncButton, &CVK4MultiDriveModDefDlg::OnSyncCommand)
  ON_LBN_SELCHANGE(moddef_ids::kRevisionList, &CVK4MultiDriveModDefDlg::OnRevisionListChange)
END_MESSAGE_MAP()

using multi_drive_trace::MultiTag;

namespace {

constexpr WORD kSlotButtonCell = 10;
constexpr int kMultiPorts = 15;

// The drive database's primary folder, read once for the life of the process.
CString& MultiDriveDatabasePath() {
  static CString path;
  return path;
}

}  // namespace

CVK4MultiDriveModDefDlg::CVK4MultiDriveModDefDlg(CWnd* parent) : CBaseDriveModDefDlg(kTemplateId, parent) {
  m_nGridParkColumn = 2;
  m_nGridValueColumn = 3;
  m_nGridRowCount = multi_drive::kDriveSlots * 4;
  m_bIsMultiDrive = 1;
}

CVK4MultiDriveModDefDlg::~CVK4MultiDriveModDefDlg() {
  // GetOfflineFileInterface creates this object on first use and the dialog holds its one
  // reference, so it is released here if it was ever created.
  if (m_pIQXOfflineFileInterface != nullptr) {
    m_pIQXOfflineFileInterface->Release();
    m_pIQXOfflineFileInterface = nullptr;
  }
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

// ---- the slot attribute readers ----------------------------------------------------------------------------------

HRESULT CVK4MultiDriveModDefDlg::GetProperModuleType(int* port) {
  // A negative port stands for the adapter's own port. It is looked up in the working tree while
  // m_nAdapterPort is negative and then kept; a failed read keeps 5. So -1 with an unreadable
  // attribute gives port 5 and S_OK, while 15 gives E_FAIL. Without a drive module and without a
  // kept port the value stays negative and E_FAIL follows.
  if (*port < 0) {
    if (m_nAdapterPort < 0 && m_spIDriveModule != nullptr) {
      int adapter = 5;
      if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking,
                                                      drive_module::kAttrConnectedCommPort, 0, &adapter)))
        adapter = 5;
      m_nAdapterPort = adapter;
    }
    *port = m_nAdapterPort;
  }
  return *port >= 0 && *port < kMultiPorts ? S_OK : E_FAIL;
}

// Leaves a defined value on every path: the preset is stored first and put back after a failed
// read, which may have changed it. A negative port reaches the adapter itself through
// GetProperModuleType.
HRESULT CVK4MultiDriveModDefDlg::ReadSlotAttribute(int moduleType, int port, int attribute, int preset, int* value) {
  *value = preset;
  HRESULT hr = GetProperModuleType(&port);
  if (FAILED(hr)) return hr;
  if (m_spIDriveModule == nullptr) return E_POINTER;
  hr = m_spIDriveModule->GetModuleAttribute(moduleType, attribute, port, value);
  if (FAILED(hr)) *value = preset;
  return hr;
}

HRESULT CVK4MultiDriveModDefDlg::GetSchemaInstance(int type, int port, int* v) {
  return ReadSlotAttribute(type, port, drive_module::kAttrPortSchemaInstance, 0, v);
}
HRESULT CVK4MultiDriveModDefDlg::GetBrandCode(int type, int port, int* v) {
  return ReadSlotAttribute(type, port, drive_module::kAttrBrandCode, 0, v);
}
HRESULT CVK4MultiDriveModDefDlg::GetLanguageCode(int type, int port, int* v) {
  return ReadSlotAttribute(type, port, drive_module::kAttrLanguageCode, 0, v);
}
HRESULT CVK4MultiDriveModDefDlg::GetFamilyCode(int type, int port, int* v) {
  // The preset is -1, not 0 as for the other attributes, because a family of 0 or more marks a
  // slot as occupied.
  return ReadSlotAttribute(type, port, drive_module::kAttrFamilyCode, -1, v);
}
HRESULT CVK4MultiDriveModDefDlg::GetConfigCode(int type, int port, int* v) {
  return ReadSlotAttribute(type, port, drive_module::kAttrConfigCode, 0, v);
}
HRESULT CVK4MultiDriveModDefDlg::GetMajorRevision(int type, int port, int* v) {
  return ReadSlotAttribute(type, port, drive_module::kAttrMajorRevision, 0, v);
}
HRESULT CVK4MultiDriveModDefDlg::GetMinorRevision(int type, int port, int* v) {
  return ReadSlotAttribute(type, port, drive_module::kAttrMinorRevision, 0, v);
}

// Finds the highest occupied slot, not the number of drives: with drives in slots 0 and 2 the
// result is 2, and without drives it stays -1. The search runs downwards and stops at the first
// hit, so gaps below are allowed. After a failed read the member is -1 and GetDriveSlotState
// reports each slot as empty.
BOOL CVK4MultiDriveModDefDlg::UpdateDrivesCount() {
  m_nLastDriveSlot = -1;
  for (int slot = m_nDriveSlots - 1; slot >= 0; --slot) {
    int family = -1;
    const HRESULT hr = GetFamilyCode(drive_module::kModuleCache, slot, &family);
    if (FAILED(hr)) {
      TRACE_DUMP(1, MultiTag(u"UpdateDrivesCount", 1), "ERROR: Call to GetFamilyCode(%d, %d): %08X",
                 drive_module::kModuleCache, slot, multi_drive_trace::Hex(hr));
      return 0;
    }
    if (family >= 0) {
      m_nLastDriveSlot = slot;
      break;
    }
  }
  return 1;
}

// Depends on m_nLastDriveSlot and m_DriveFamilies being current. A slot above the last drive is
// answered without a query, and a failed read gives the same answer as an empty slot. A drive can
// be present but not supported when its family is missing from the adapter's list.
void CVK4MultiDriveModDefDlg::GetDriveSlotState(int slot, BOOL* present, BOOL* supported) {
  *present = 0;
  *supported = 0;
  if (slot > m_nLastDriveSlot) return;
  int family = -1;
  const HRESULT hr = GetFamilyCode(drive_module::kModuleCache, slot, &family);
  if (FAILED(hr)) {
    TRACE_DUMP(1, MultiTag(u"GetDriveSlotState", 1), "ERROR: Call to GetFamilyCode(%d, %d): %08X",
               drive_module::kModuleCache, slot, multi_drive_trace::Hex(hr));
    return;
  }
  *present = family >= 0 ? TRUE : FALSE;
  *supported = m_DriveFamilies.count(family) != 0 ? TRUE : FALSE;
}

CString CVK4MultiDriveModDefDlg::GetDrivePortName(int slot) {
  CComBSTR name;
  const HRESULT hr =
      m_spIDriveModule != nullptr
          ? m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleCache, slot, drive_module::kPortTextName, &name)
          : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, MultiTag(u"GetDrivePortName", 1), "ERROR: Call to GetPortTextAttribute(%d): %08X", slot, multi_drive_trace::Hex(hr));
    ShowErrorExplanation(u"CVK4MultiDriveModDefDlg::GetDrivePortName()");
    return CString();
  }
  return CString(name.m_str != nullptr ? name.m_str : u"");
}

// With the last drive in slot 2, a supported drive shows its own name, a gap or an unsupported
// drive in slot 1 shows Drive_1, and slot 3 shows nothing.
CString CVK4MultiDriveModDefDlg::GetDriveDisplayName(int slot) {
  BOOL present = 0, supported = 0;
  GetDriveSlotState(slot, &present, &supported);
  CString numbered;
  numbered.Format(u"Drive_%d", slot);
  if (present && supported) {
    const CString name = GetDrivePortName(slot);
    return name.IsEmpty() ? numbered : name;
  }
  return slot > m_nLastDriveSlot ? CString() : numbered;
}

IQXPortValidation* CVK4MultiDriveModDefDlg::GetPortValidation() {
  if (m_pIQXPortValidation == nullptr) {
    const HRESULT hr = CoCreateInstance(CLSID_QXPortValidation, nullptr, CLSCTX_ALL, IID_IQXPortValidation,
                                        reinterpret_cast<void**>(&m_pIQXPortValidation));
    if (FAILED(hr)) {
      // The pointer is cleared after a failed creation, so the next call tries again. Callers get
      // no reference of their own; the dialog keeps the object.
      m_pIQXPortValidation = nullptr;
      TRACE_DUMP(1, MultiTag(u"GetPortValidation", 1), "ERROR: creating IQXPortValidation: %08X ", multi_drive_trace::Hex(hr));
    }
  }
  return m_pIQXPortValidation;
}

IQXOfflineFileInterface* CVK4MultiDriveModDefDlg::GetOfflineFileInterface() {
  if (m_pIQXOfflineFileInterface == nullptr) {
    const HRESULT hr = CoCreateInstance(CLSID_QXOfflineFileInterface, nullptr, CLSCTX_ALL, IID_IQXOfflineFileInterface,
                                        reinterpret_cast<void**>(&m_pIQXOfflineFileInterface));
    if (FAILED(hr)) {
      m_pIQXOfflineFileInterface = nullptr;
      TRACE_DUMP(1, MultiTag(u"GetOfflineFileInterface", 1), "ERROR: creating m_pIQXOfflineFileInterface: %08X ",
                 multi_drive_trace::Hex(hr));
    }
  }
  return m_pIQXOfflineFileInterface;
}

// The two unnamed arguments receive the revision from UpdateDrivePortControls and have no
// influence on the name. The database folder must be filled in before, which OnInitDialog does
// ahead of the first slot.
BOOL CVK4MultiDriveModDefDlg::GetDriveTypeName(int brand, int language, int family, int configCode, int, int,
                                               CString& type) {
  CString error;
  const int read = multi_drive::ReadDriveTypeName(GetOfflineFileInterface(), MultiDriveDatabasePath(), brand, language,
                                                  family, configCode, &type, &error);
  if (!read) TRACE_DUMP(1, MultiTag(u"GetDriveTypeName", 1), "%s", error.GetString());
  return read ? TRUE : FALSE;
}

// ---- the dialog ------------------------------------------------------------------------------------------------------

BOOL CVK4MultiDriveModDefDlg::OnInitDialog() {
  constexpr const WCHAR* kMethod = u"OnInitDialog";
  if (!CBaseDriveModDefDlg::OnInitDialog()) {
    m_bErrorState = 1;
    UpdateIOControls();
    return FALSE;
  }
  if (CWnd* grid = GetDlgItem(moddef_ids::kFieldGrid)) grid->ShowWindow(SW_HIDE);
  if (MultiDriveDatabasePath().IsEmpty()) {
    CString path;
    if (FAILED(multi_drive::ReadPrimaryDbPath(&path))) {
      TRACE_DUMP(1, MultiTag(kMethod, 3), "ERROR: Call to RegistryGetValue()");
      ShowErrorExplanation(u"CVK4MultiDriveModDefDlg::OnInitDialog()");
      return FALSE;
    }
    MultiDriveDatabasePath() = path;
  }
  CGXGridParam* param = m_gridModData.GetParam();
  if (param != nullptr) {
    param->SetLockReadOnly(FALSE);
    // The control must be registered before UpdateDriveSlotEnables assigns its id to the first
    // cell of an editable slot.
    m_gridModData.RegisterControl(kSlotButtonCell, new CIndirectStatic(&m_gridModData));
    CRect client;
    m_gridModData.GetClientRect(&client);
    const int eighth = client.Width() / 8;
    m_gridModData.SetColWidth(1, 1, eighth * 2);
    m_gridModData.SetColWidth(2, 2, eighth * 3);
    // The last column takes the rounding remainder: a client of 803 gives an eighth of 100 and
    // widths of 200, 300 and 303.
    m_gridModData.SetColWidth(3, 3, client.Width() - eighth * 5);
    m_gridModData.SetValueRange(CGXRange(0, 1), LoadResourceText(multi_drive_trace::kTypeColumnHeading));
    m_gridModData.SetValueRange(CGXRange(0, 2), LoadResourceText(multi_drive_trace::kNameColumnHeading));
    m_gridModData.SetValueRange(CGXRange(0, 3), LoadResourceText(multi_drive_trace::kValueColumnHeading));
    for (int slot = 0; slot < m_nDriveSlots; ++slot) {
      // With four rows per drive, slot 0 starts at row 1 and slot 2 at row 9. In column 1 the
      // first row holds the type and the other three, merged, the name; column 2 has two merged
      // pairs, and column 3 keeps a cell per row.
      const ROWCOL r = static_cast<ROWCOL>(slot * m_nRowsPerDrive + 1);
      m_gridModData.SetCoveredCellsRowCol(r, 1, r, 1);
      m_gridModData.SetCoveredCellsRowCol(r + 1, 1, r + 3, 1);
      m_gridModData.SetCoveredCellsRowCol(r, 2, r + 1, 2);
      m_gridModData.SetCoveredCellsRowCol(r + 2, 2, r + 3, 2);
      for (ROWCOL row = r; row <= r + 3; ++row) m_gridModData.SetCoveredCellsRowCol(row, 3, row, 3);
      m_gridModData.SetStyleRange(CGXRange(r, 1, r + 3, 3),
                                  CGXStyle().SetReadOnly(TRUE).SetControl(GX_IDS_CTRL_STATIC).SetValue(u""));
      m_gridModData.SetStyleRange(CGXRange(r, 1),
                                  CGXStyle().SetInterior(kGridButtonFace).SetHorizontalAlignment(DT_CENTER));
      // The lists are attached while the cells are still static; UpdateDrivePortControls turns the
      // cells into combo boxes only for a supported drive.
      m_gridModData.SetStyleRange(CGXRange(r + 1, 3),
                                  CGXStyle().SetChoiceList(LoadResourceText(network_choice::kStartChoices)));
      m_gridModData.SetStyleRange(CGXRange(r + 3, 3),
                                  CGXStyle().SetChoiceList(LoadResourceText(network_choice::kReferenceChoices)));
    }
    param->SetLockReadOnly(TRUE);
  }
  CComBSTR families;
  const HRESULT hr = m_spIDriveModule->GetModuleTextAttribute(drive_module::kModuleCache,
                                                              drive_module::kTextAllowedDriveFamilies, 0, &families);
  if (FAILED(hr)) {
    TRACE_DUMP(1, MultiTag(kMethod, 5), "ERROR: Call to GetModuleTextAttribute(%d, %d) : %08X; %s",
               drive_module::kModuleCache, drive_module::kTextAllowedDriveFamilies, multi_drive_trace::Hex(hr),
               u"allowed drive families");
    ShowErrorExplanation(u"CVK4MultiDriveModDefDlg::OnInitDialog()");
    return FALSE;
  }
  m_DriveFamilies = multi_drive::ReadAllowedFamilies(families.m_str != nullptr ? families.m_str : u"");
  if (m_DriveFamilies.empty()) {
    // An adapter that takes no drive family cannot be defined: nothing could be added to its slots.
    TRACE_DUMP(1, MultiTag(kMethod, 5), "ERROR: the adapter names no drive family");
    ShowErrorExplanation(u"CVK4MultiDriveModDefDlg::OnInitDialog()");
    return FALSE;
  }
  // The families must be known and the last slot found before the loop, since GetDriveSlotState
  // uses both for every block.
  if (!UpdateDrivesCount()) {
    ShowErrorExplanation(u"CVK4MultiDriveModDefDlg::UpdateDrivesCount()");
    return FALSE;
  }
  for (int slot = 0; slot < m_nDriveSlots; ++slot)
    if (!UpdateDrivePortControls(slot, 0, 0)) return FALSE;
  return UpdateIOControls();
}

CString CVK4MultiDriveModDefDlg::CellValue(long row, long col) {
  CGXStyle style;
  if (m_gridModData.m_hWnd == nullptr ||
      !m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), static_cast<ROWCOL>(col), style))
    return CString();
  return style.GetValue();
}

// The cells are read-only, so the lock is lifted for the write and set again afterwards. Code that
// changes a style after this call has to lift the lock itself.
void CVK4MultiDriveModDefDlg::WriteCell(long row, long col, const CString& value) {
  CGXGridParam* param = m_gridModData.GetParam();
  if (param == nullptr) return;
  param->SetLockReadOnly(FALSE);
  m_gridModData.SetValueRange(CGXRange(static_cast<ROWCOL>(row), static_cast<ROWCOL>(col)), value);
  param->SetLockReadOnly(TRUE);
}

CString CVK4MultiDriveModDefDlg::ChoiceValue(int row) {
  CGXStyle style;
  if (m_gridModData.m_hWnd == nullptr || !m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), 3, style))
    return CString();
  // There are three outcomes: "1" for entry 1, "0" for another entry, and empty when nothing is
  // chosen. UpdateDrivePortControls needs the empty case to know that it must supply a default.
  const int entry = network_choice::ChosenEntry(style);
  return entry < 0 ? CString() : CString(entry == 1 ? u"1" : u"0");
}

void CVK4MultiDriveModDefDlg::SetChoiceValue(int row, const CString& value) { WriteCell(row, 3, value); }

// Fills the block of one slot from the cache tree and returns 0 as soon as a needed read fails,
// with the cells written so far left as they are. A slot beyond the last block is accepted without
// work. A set reset discards the choices in the grid, and newDrive makes the default of an empty
// choice "1".
BOOL CVK4MultiDriveModDefDlg::UpdateDrivePortControls(int slot, BOOL newDrive, BOOL reset) {
  constexpr const WCHAR* kMethod = u"UpdateDrivePortControls";
  const CString source = u"CVK4MultiDriveModDefDlg::UpdateDrivePortControls()";
  if (slot >= m_nDriveSlots) return 1;
  BOOL present = 0, supported = 0;
  GetDriveSlotState(slot, &present, &supported);
  const long r = slot * m_nRowsPerDrive + 1;
  int instance = 0;
  HRESULT hr = GetSchemaInstance(drive_module::kModuleCache, slot, &instance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, MultiTag(kMethod, 1), "ERROR: Call to GetSchemaInstance(%d): %08X", slot, multi_drive_trace::Hex(hr));
    ShowErrorExplanation(source);
    return 0;
  }
  CString type;
  if (present) {
    int identity[6] = {};
    using Reader = HRESULT (CVK4MultiDriveModDefDlg::*)(int, int, int*);
    // The order is fixed by the call below, which takes the results by index: brand, language,
    // family, configuration, major and minor revision.
    const Reader readers[6] = {&CVK4MultiDriveModDefDlg::GetBrandCode,  &CVK4MultiDriveModDefDlg::GetLanguageCode,
                               &CVK4MultiDriveModDefDlg::GetFamilyCode, &CVK4MultiDriveModDefDlg::GetConfigCode,
                               &CVK4MultiDriveModDefDlg::GetMajorRevision, &CVK4MultiDriveModDefDlg::GetMinorRevision};
    for (int i = 0; i < 6; ++i) {
      hr = (this->*readers[i])(drive_module::kModuleCache, slot, &identity[i]);
      if (FAILED(hr)) {
        TRACE_DUMP(1, MultiTag(kMethod, 2), "ERROR: Call to GetXYZCode(%d): %08X", slot, multi_drive_trace::Hex(hr));
        ShowErrorExplanation(source);
        return 0;
      }
    }
    if (!GetDriveTypeName(identity[0], identity[1], identity[2], identity[3], identity[4], identity[5], type)) {
      TRACE_DUMP(1, MultiTag(kMethod, 2), "ERROR: Call to GetDriveTypeName(%d): %08X", slot, multi_drive_trace::Hex(E_FAIL));
      ShowErrorExplanation(source);
      return 0;
    }
  } else {
    type.Format(LoadResourceText(multi_drive_trace::kEmptySlotText), slot);
  }
  WriteCell(r, 1, type);
  WriteCell(r + 1, 1, GetDriveDisplayName(slot));

  struct NetworkChoice {
    long row;
    BOOL consistent;
    BOOL offered;  // the choice can change what OK stores
  };
  NetworkChoice choices[2] = {{r + m_nStartRowOffset, 0, 0}, {r + 3, 0, 0}};
  // Only a supported drive with its schema instance shows the choices: the others are not asked about.
  if (supported && instance >= 1) {
    IsNetworkStartConsistent(slot, &choices[0].consistent);
    IsNetworkReferenceConsistent(slot, &choices[1].consistent);
    choices[0].offered = CanChangeNetworkStart(slot);
    choices[1].offered = CanChangeNetworkReference(slot);
  }
  CGXGridParam* param = m_gridModData.GetParam();
  for (const NetworkChoice& choice : choices) {
    // A choice already in the cell survives a refresh unless reset is set. An empty one gets "1"
    // if the drive's setting is already consistent with the network or the drive is new, otherwise
    // "0"; without support or a schema instance the cell is cleared. After a sync, reset is 1, so
    // an earlier "1" on a drive that is not consistent becomes "0".
    CString value = reset ? CString() : ChoiceValue(choice.row);
    if (!supported || instance < 1)
      value.Empty();
    else if (value.IsEmpty())
      value = choice.consistent || newDrive ? u"1" : u"0";
    if (param != nullptr) {
      param->SetLockReadOnly(FALSE);
      m_gridModData.SetStyleRange(
          CGXRange(static_cast<ROWCOL>(choice.row), 3),
          CGXStyle()
              .SetControl(supported ? kModDataComboBoxControlId : GX_IDS_CTRL_STATIC)
              .SetValue(value)
              .SetEnabled(!supported || choice.offered)
              .SetReadOnly(supported && !choice.offered));
      param->SetLockReadOnly(TRUE);
    }
  }

  // For a slot without a supported drive the default texts are written, which replaces what an
  // earlier drive left in the cells.
  multi_drive::SlotIoText io;
  if (supported) {
    CComBSTR text;
    hr = m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleCache, slot, drive_module::kPortTextIoMembers,
                                                &text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, MultiTag(kMethod, 4), "ERROR: Call to GetPortTextAttribute(%d): %08X", slot, multi_drive_trace::Hex(hr));
      return 0;
    }
    const std::optional<multi_drive::SlotIoText> read =
        multi_drive::ReadSlotIoText(text.m_str != nullptr ? text.m_str : u"");
    if (!read) {
      TRACE_DUMP(1, MultiTag(kMethod, 4), "ERROR: Not enough IO text");
      ShowErrorExplanation(source);
      return 0;
    }
    io = *read;
  }
  WriteCell(r, 2, CString(io.fields[0].c_str()));
  WriteCell(r + 2, 2, CString(io.fields[1].c_str()));
  WriteCell(r, 3, CString(io.fields[2].c_str()));
  WriteCell(r + m_nSecondPairOffset, 3, CString(io.fields[3].c_str()));
  m_TagLengths[static_cast<size_t>(slot)] = io.longestName;
  // Comes last because it sets the enabled and read-only state of both choice cells anew and gives
  // the first cell its button control.
  return UpdateDriveSlotEnables(slot);
}

BOOL CVK4MultiDriveModDefDlg::UpdateDriveSlotEnables(int slot) {
  BOOL present = 0, supported = 0;
  GetDriveSlotState(slot, &present, &supported);
  const ROWCOL r = static_cast<ROWCOL>(slot * m_nRowsPerDrive + 1);
  // One slot past the last drive is editable too: with the last drive in slot 1, slots 0 to 2 are;
  // without drives only slot 0 is. A disabled major revision choice closes them all.
  BOOL editable = slot <= m_nLastDriveSlot + 1 ? TRUE : FALSE;
  if (CWnd* major = GetDlgItem(moddef_ids::kMajorRevisionChoice)) editable = editable && major->IsWindowEnabled();
  int instance = 0;
  if (supported && m_spIDriveModule != nullptr &&
      FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance,
                                                  slot, &instance)))
    instance = 0;
  const BOOL choicesOpen = supported && instance >= 1 ? TRUE : FALSE;
  CGXGridParam* param = m_gridModData.GetParam();
  if (param == nullptr) return 1;
  param->SetLockReadOnly(FALSE);
  m_gridModData.SetStyleRange(CGXRange(r, 1),
                              CGXStyle().SetControl(editable ? kSlotButtonCell : GX_IDS_CTRL_STATIC).SetReadOnly(TRUE));
  // A choice the drive already takes from the network could store nothing else: it is shown, not offered.
  struct Choice {
    ROWCOL row;
    BOOL open;
  };
  const Choice choices[] = {{r + static_cast<ROWCOL>(m_nStartRowOffset), choicesOpen && CanChangeNetworkStart(slot)},
                            {r + 3, choicesOpen && CanChangeNetworkReference(slot)}};
  for (const Choice& choice : choices)
    m_gridModData.SetStyleRange(CGXRange(choice.row, 3), CGXStyle().SetEnabled(choice.open).SetReadOnly(!choice.open));
  param->SetLockReadOnly(TRUE);
  return 1;
}

// The base goes first because UpdateDriveSlotEnables looks at whether the major revision choice is
// enabled, and the controls hidden here must stay hidden after the base's refresh. The return
// value is the base's alone.
BOOL CVK4MultiDriveModDefDlg::UpdateIOControls() {
  const BOOL updated = CBaseDriveModDefDlg::UpdateIOControls();
  for (int id : {moddef_ids::kFieldGrid, moddef_ids::kCodeChoice, moddef_ids::kCodeLabel})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
  for (int slot = 0; slot < m_nDriveSlots; ++slot) UpdateDriveSlotEnables(slot);
  return updated;
}

// Compares the adapter's revision in the working tree with the one in the cache tree; -1 selects
// the adapter's port. The flag is set here but not cleared: working 2.1 and cache 2.3 set it,
// equal revisions leave it as it was. A return of 0 means that the port or a revision could not be
// read.
BOOL CVK4MultiDriveModDefDlg::UpdateRevisionChangeFlag() {
  int port = -1;
  if (FAILED(GetProperModuleType(&port))) return 0;
  int values[2][2] = {};
  for (int tree : {0, 1}) {
    const int type = tree == 0 ? drive_module::kModuleWorking : drive_module::kModuleCache;
    if (FAILED(GetMajorRevision(type, port, &values[tree][0])) || FAILED(GetMinorRevision(type, port, &values[tree][1])))
      return 0;
  }
  TRACE_DUMP(3, MultiTag(u"UpdateRevisionChangeFlag", 1), "Major - Tessar: %d Cache: %d Minor - Tessar: %d Cache: %d",
             values[0][0], values[1][0], values[0][1], values[1][1]);
  if (values[0][0] != values[1][0] || values[0][1] != values[1][1]) m_bRevisionChanged = 1;
  return 1;
}

// Reports success without a change: the code choice is hidden in this dialog, so there is no new
// code to carry into the cache.
BOOL CVK4MultiDriveModDefDlg::UpdateCacheForConfigCodeChange(BOOL* changed) {
  if (changed != nullptr) *changed = 0;
  return 1;
}

// The values go straight into the members, so a failure part of the way through leaves the earlier
// ones already replaced. After a 0 the members can mix old and new data.
BOOL CVK4MultiDriveModDefDlg::LoadDeviceAttributes(int moduleType) {
  constexpr const WCHAR* kMethod = u"LoadDeviceAttributes";
  const CString source = u"CVK4MultiDriveModDefDlg::LoadDeviceAttributes()";
  int port = -1;
  if (m_spIDriveModule == nullptr || FAILED(GetProperModuleType(&port))) {
    TRACE_DUMP(1, MultiTag(kMethod, 1), "ERROR: Invalid connected comm module port: %d", port);
    ShowErrorExplanation(source);
    return 0;
  }
  const std::pair<int, int*> attributes[] = {
      {drive_module::kAttrBrandCode, &m_nDeviceBrandCode},   {drive_module::kAttrLanguageCode, &m_nDeviceLanguageCode},
      {drive_module::kAttrFamilyCode, &m_nDeviceFamilyCode}, {drive_module::kAttrConfigCode, &m_nDeviceConfigCode},
      {drive_module::kAttrMajorRevision, &m_nMajorRevision}, {drive_module::kAttrMinorRevision, &m_nMinorRevision}};
  // Without the adapter's schema instance its family and configuration come from its stored device definition.
  const int definitionTree = moduleType == drive_module::kModuleCache ? 6 : 7;
  for (const auto& [attribute, member] : attributes) {
    // With a cache read and no schema instance, family and configuration come from tree 6 while
    // brand, language and revisions still come from the cache tree.
    const bool fromDefinition = m_nCommModuleSchemaInstance <= 0 && (attribute == drive_module::kAttrFamilyCode ||
                                                                     attribute == drive_module::kAttrConfigCode);
    const HRESULT hr =
        m_spIDriveModule->GetModuleAttribute(fromDefinition ? definitionTree : moduleType, attribute, port, member);
    if (FAILED(hr)) {
      TRACE_DUMP(1, MultiTag(kMethod, 2), "ERROR: Call to GetXYZCode(%d): %08X", port, multi_drive_trace::Hex(hr));
      ShowErrorExplanation(source);
      return 0;
    }
  }
  auto readFlag = [&](int attribute, int data, BOOL* member) {
    LONG flag = 0;
    const HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(moduleType, attribute, data, 0, &flag);
    if (FAILED(hr)) {
      TRACE_DUMP(1, MultiTag(kMethod, 3), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", moduleType, attribute,
                 multi_drive_trace::Hex(hr));
      ShowErrorExplanation(source);
      return false;
    }
    *member = flag != 0 ? TRUE : FALSE;
    return true;
  };
  if (!readFlag(drive_module::kFlagRevisionValid, port, &m_bIsValidRevision)) return 0;
  m_bIsValidConfigCode = 1;
  // This part is done once per dialog. The loaded flag is set only at the end, so a failed read of
  // the new-module flag is repeated at the next call, while later loads keep the lock state found
  // first.
  if (!m_bDeviceAttributesLoaded) {
    if (!readFlag(drive_module::kFlagNewModule, 0, &m_bIsNewModule)) return 0;
    m_bParentLocksDefinition = 0;
    CComQIPtr<IPVModDefParent> parent(GetParentComponent());
    LONG a = 0, b = 0;
    // The parent's lock counts only for a module that is not new, and only for the exact pair -1
    // and 2; a parent without the interface or a failed call leaves m_bParentLocksDefinition at 0.
    if (!m_bIsNewModule && parent != nullptr && SUCCEEDED(parent->GetDefinitionLockState(&a, &b)) && a == -1 && b == 2)
      m_bParentLocksDefinition = 1;
    m_bDeviceAttributesLoaded = 1;
  }
  return 1;
}

BOOL CVK4MultiDriveModDefDlg::ApplyNetworkSettings(BOOL checkOnly) {
  // Covers the slots up to the last drive and passes the slot number on as the port; the base's
  // own settings follow after the loop.
  for (int slot = 0; slot <= m_nLastDriveSlot && slot < m_nDriveSlots; ++slot) {
    BOOL present = 0, supported = 0;
    GetDriveSlotState(slot, &present, &supported);
    if (!supported) continue;
    const long r = slot * m_nRowsPerDrive + 1;
    // A choice that cannot be edited (the definition may not change, or the choice changes nothing) is not
    // applied.
    auto offered = [this](long row) {
      // Here a cell without an enabled attribute counts as offered; only a cell that was
      // explicitly disabled, or that cannot be read, is left out.
      CGXStyle style;
      return m_gridModData.m_hWnd != nullptr && m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), 3, style) &&
             !(style.GetIncludeEnabled() && !style.GetEnabled());
    };
    if (offered(r + m_nStartRowOffset) && ChoiceValue(r + m_nStartRowOffset) == u"1") ApplyNetworkStart(slot, checkOnly);
    if (offered(r + 3) && ChoiceValue(r + 3) == u"1") ApplyNetworkReference(slot, checkOnly);
  }
  return CBaseDriveModDefDlg::ApplyNetworkSettings(checkOnly);
}

void CVK4MultiDriveModDefDlg::OnWebUpdate() { OfferWebUpdate(nullptr); }

void CVK4MultiDriveModDefDlg::OnCreateDB() {
  CBaseDriveModDefDlg::OnCreateDB();
  if (!m_bDatabaseCreated) return;
  // The last drive is located anew before the blocks are filled. Choices already made are kept
  // here, while OnSyncCommand discards them.
  UpdateDrivesCount();
  for (int slot = 0; slot < m_nDriveSlots; ++slot) UpdateDrivePortControls(slot, 0, 0);
  UpdateIOControls();
}

void CVK4MultiDriveModDefDlg::OnSyncCommand() {
  CWaitCursor wait;
  OnSync();
  UpdateDrivesCount();
  for (int slot = 0; slot < m_nDriveSlots; ++slot) UpdateDrivePortControls(slot, 0, 1);
  UpdateIOControls();
}

void CVK4MultiDriveModDefDlg::OnRevisionListChange() {
  OnDblclkLbRevisionList();
  UpdateIOControls();
}
