// The slot settings' opening, its revision, configuration and port choices, the name rule and the control states.
#include "families/MultiDriveSettings.h"

#include <algorithm>
#include <map>
#include <set>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/ModDefIds.h"
#include "families/MultiDriveSlotText.h"
#include "families/MultiDriveTrace.h"
#include "families/VK4MultiDriveModDefDlg.h"
#include "services/DriveModuleCodes.h"

// Runs the dialog that edits the settings of one drive slot. Opening it creates the database
// objects, reads the slot's values from the module cache into initial and working members, and
// fills the controls from the working ones. Validity is a chain: a supported family allows a
// revision lookup, a valid revision allows a configuration lookup, and each flag feeds the control
// states. Selection handlers change a working value and call RefreshControls with a level that
// tells how much of the chain to rebuild. UpdateControlStates then derives visibility, enabling
// and the hint from the flags alone.
IMPLEMENT_DYNAMIC(CMultiDriveSettings, CDialog)

BEGIN_MESSAGE_MAP(CMultiDriveSettings, CDialog)
  ON_BN_CLICKED(moddef_ids::kWebUpdateButton, &CMultiDriveSettings::OnWebUpdate)
  ON_BN_CLICKED(moddef_ids::kCreateDatabaseButton, &CMultiDriveSettings::OnCreateDatabase)
  ON_CBN_SELCHANGE(moddef_ids::kCodeChoice, &CMultiDriveSettings::OnSelchangeConfigCode)
  ON_LBN_SELCHANGE(moddef_ids::kRevisionList, &CMultiDriveSettings::OnDblclkLbRevisionList)
  ON_CBN_SELCHANGE(moddef_ids::kMajorRevisionChoice, &CMultiDriveSettings::OnSelchangeMajorRevision)
  ON_CBN_SELCHANGE(moddef_ids::kMinorRevisionChoice, &CMultiDriveSettings::OnSelchangeMinorRevision)
  ON_EN_UPDATE(moddef_ids::kSettingsNameEdit, &CMultiDriveSettings::OnUpdateName)
  ON_EN_UPDATE(moddef_ids::kSettingsDescriptionEdit, &CMultiDriveSettings::OnUpdateDescription)
  ON_BN_CLICKED(moddef_ids::kSettingsDeleteButton, &CMultiDriveSettings::OnBnClickedDelete)
  ON_CBN_SELCHANGE(moddef_ids::kSettingsPortChoice, &CMultiDriveSettings::OnCbnSelchangePort)
END_MESSAGE_MAP()

using multi_drive_trace::SettingsTag;

namespace {

constexpr int kNameLimit = 32;
constexpr int kParameterMode = 122;
constexpr int kModeFamily = 9;
// The controls whose state UpdateControlStates decides, and IDOK.
constexpr int kStateControls[] = {moddef_ids::kSettingsNameEdit, moddef_ids::kSettingsDescriptionEdit,
                                  moddef_ids::kSettingsNameLabel, moddef_ids::kSettingsPortChoice,
                                  moddef_ids::kRevisionLabel, moddef_ids::kMajorRevisionChoice,
                                  moddef_ids::kMinorRevisionChoice, moddef_ids::kKeyingLabel, moddef_ids::kKeyingChoice,
                                  moddef_ids::kSettingsModeLabel, moddef_ids::kSettingsModeChoice,
                                  moddef_ids::kCodeLabel, moddef_ids::kCodeChoice, moddef_ids::kRevisionListLabel,
                                  moddef_ids::kRevisionList, moddef_ids::kSettingsDeleteButton,
                                  moddef_ids::kSettingsNameMark, moddef_ids::kSettingsDescriptionMark,
                                  moddef_ids::kSyncButton, moddef_ids::kExplanationText, moddef_ids::kNoteText,
                                  moddef_ids::kNoteIcon, moddef_ids::kCreateDatabaseButton, IDOK};

CString SettingsBstrText(const CComBSTR& text) { return CString(text.m_str != nullptr ? text.m_str : u""); }

// The result a list that was had but could not be used is traced with.
HRESULT ListResult(const drive_model::DriveDbListAnswer& answer) { return FAILED(answer.hr) ? answer.hr : E_FAIL; }

// A member that already holds an object is kept and counts as success, so a repeated call does not
// overwrite a reference that still has to be released. A failed creation leaves the member null,
// which ReleaseSettingsObject accepts.
template <class Interface>
HRESULT CreateSettingsObject(const CLSID& clsid, Interface** member) {
  if (*member != nullptr) return S_OK;
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, KPL_UUIDOF(Interface), reinterpret_cast<void**>(member));
  if (FAILED(hr)) *member = nullptr;
  return hr;
}

template <class Interface>
void ReleaseSettingsObject(Interface** member) {
  if (*member != nullptr) (*member)->Release();
  *member = nullptr;
}

}  // namespace

// Both port members start at the edited slot. The initial one goes on naming the slot whose values
// are read, whatever happens to the current one.
CMultiDriveSettings::CMultiDriveSettings(int slot, BOOL newDrive, CLongCOMOperation* longOperation,
                                         CVK4MultiDriveModDefDlg* parent)
    : CDialog(kTemplateId, parent),
      m_nCurrentPort(slot),
      m_nInitialPort(slot),
      m_pParent(parent),
      m_pLongOperation(longOperation),
      m_bNewDrive(newDrive) {}

CMultiDriveSettings::~CMultiDriveSettings() {
  ReleaseSettingsObject(&m_pIQXDriveDBManager);
  ReleaseSettingsObject(&m_pIQXDriveSchemaManager);
  ReleaseSettingsObject(&m_pIQXDrivePeerCommunication01);
  ReleaseSettingsObject(&m_pIQXDriveParameter);
}

// Puts the dialog into its error state. Nothing here clears m_bErrorState again, so later
// refreshes keep the controls locked. Level 4 only recomputes control states and fetches nothing,
// so a failing fetch can report itself through this method without starting another fetch.
void CMultiDriveSettings::ShowSettingsError(const CString& text) {
  CString explanation;
  explanation.Format(u"%s\n\n%s", LoadResourceText(moddef_ids::kStrOperationFailed).GetString(),
                     text.GetString());
  if (GetDlgItem(moddef_ids::kNoteText) != nullptr) SetDlgItemText(moddef_ids::kNoteText, explanation);
  m_bErrorState = 1;
  RefreshControls(4, 0, 0);
}

// Returns TRUE on failure as well, so the dialog stays open and can show the error text. The
// controls are attached before any initializer runs, because the initializers skip a control whose
// m_hWnd is null.
BOOL CMultiDriveSettings::OnInitDialog() {
  if (!CDialog::OnInitDialog()) {
    ShowSettingsError(u"CDialog::OnInitDialog()");
    return TRUE;
  }
  m_cbMajorRevision.SubclassDlgItem(moddef_ids::kMajorRevisionChoice, this);
  m_cbMinorRevision.SubclassDlgItem(moddef_ids::kMinorRevisionChoice, this);
  m_cbTypeDefinition.SubclassDlgItem(moddef_ids::kSettingsModeChoice, this);
  m_lbRevisionList.SubclassDlgItem(moddef_ids::kRevisionList, this);
  m_cbConfigCode.SubclassDlgItem(moddef_ids::kCodeChoice, this);
  m_cbPort.SubclassDlgItem(moddef_ids::kSettingsPortChoice, this);
  m_edName.SubclassDlgItem(moddef_ids::kSettingsNameEdit, this);
  m_edDescription.SubclassDlgItem(moddef_ids::kSettingsDescriptionEdit, this);
  if (m_bNewDrive) SetWindowText(LoadResourceText(multi_drive_trace::kNewDriveTitle));
  if (m_edName.m_hWnd != nullptr) m_edName.LimitText(kNameLimit);
  // The name is set before the call so that the error text can tell which step failed.
  m_csTraceName = u"CMultiDriveSettings::InitializeInterfaces()";
  if (!InitializeInterfaces()) {
    ShowSettingsError(m_csTraceName);
    return TRUE;
  }
  m_csTraceName = u"CMultiDriveSettings::InitializeOriginalValues()";
  if (!InitializeOriginalValues()) {
    ShowSettingsError(m_csTraceName);
    return TRUE;
  }
  if (!InitializeTypeDefinitionChoice()) return TRUE;
  if (!InitializeDriveControl()) {
    ShowSettingsError(m_csTraceName);
    return TRUE;
  }
  // The slot's texts are dropped for an unsupported family, so both edit fields open empty; the
  // initial copies keep them.
  if (!m_bSupportedDrive) {
    m_csName.Empty();
    m_csDescription.Empty();
  }
  // Setting the texts raises the edit controls' update notifications. The flag makes both handlers
  // return at once, so the stored name is shown as it was read, without passing through the name
  // filter.
  m_bRewritingName = 1;
  SetDlgItemText(moddef_ids::kSettingsNameEdit, m_csName);
  SetDlgItemText(moddef_ids::kSettingsDescriptionEdit, m_csDescription);
  m_bRewritingName = 0;
  // The order matters: the configuration lookup depends on m_bRevisionValid, and the control
  // states depend on both flags and on the filled boxes. Passing 0 keeps the slot's own values
  // even if the database does not list them.
  InitializeRevisionControls(0);
  InitializeConfigControls(0);
  InitializePortsControls();
  UpdateControlStates();
  return TRUE;
}

// Must succeed before the other initializers, which call through m_spIDriveModule and the database
// objects without testing them for null.
BOOL CMultiDriveSettings::InitializeInterfaces() {
  constexpr const WCHAR* kMethod = u"InitializeInterfaces";
  IModule* module = m_pParent != nullptr ? m_pParent->GetModule() : nullptr;
  if (module == nullptr) {
    TRACE_DUMP(1, SettingsTag(kMethod, 1), "ERROR: Could not get pointer to IModule: %08X", multi_drive_trace::Hex(E_POINTER));
    return 0;
  }
  if (m_spIDriveModule == nullptr) {
    const HRESULT hr = module->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&m_spIDriveModule));
    if (FAILED(hr) || m_spIDriveModule == nullptr) {
      TRACE_DUMP(1, SettingsTag(kMethod, 2), "ERROR: Could not get pointer to IDriveModule: %08X", multi_drive_trace::Hex(FAILED(hr) ? hr : E_NOINTERFACE));
      return 0;
    }
  }
  struct Needed {
    const WCHAR* name;
    HRESULT hr;
  };
  // All four creations run while this array is being built, before any result is looked at. The
  // loop below then reports the first failure in array order, with trace steps 3 to 6; a failure
  // of IQXDriveParameter alone is traced as step 6.
  const Needed objects[] = {
      {u"IQXDriveDBManager", CreateSettingsObject(CLSID_QXDriveDBManager, &m_pIQXDriveDBManager)},
      {u"IQXDriveSchemaManager", CreateSettingsObject(CLSID_QXDriveSchemaManager, &m_pIQXDriveSchemaManager)},
      {u"IQXDrivePeerCommunication01",
       CreateSettingsObject(CLSID_QXDrivePeerCommunication01, &m_pIQXDrivePeerCommunication01)},
      {u"IQXDriveParameter", CreateSettingsObject(CLSID_QXDriveParameter, &m_pIQXDriveParameter)}};
  int step = 3;
  for (const Needed& object : objects) {
    if (FAILED(object.hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, step), "ERROR: creating %s: %08X ", object.name, multi_drive_trace::Hex(object.hr));
      return 0;
    }
    ++step;
  }
  return 1;
}

// Reads everything into the initial members and copies them to the working members only at the
// end. An early return of 0 therefore leaves the working values untouched.
BOOL CMultiDriveSettings::InitializeOriginalValues() {
  constexpr const WCHAR* kMethod = u"InitializeOriginalValues";
  const int slot = m_nInitialPort;
  using Reader = HRESULT (CVK4MultiDriveModDefDlg::*)(int, int, int*);
  // The six getters share one signature, so a table of member pointers lets a single loop read
  // them and stop at the first failure.
  const std::pair<Reader, int*> readers[] = {{&CVK4MultiDriveModDefDlg::GetBrandCode, &m_nInitialBrand},
                                             {&CVK4MultiDriveModDefDlg::GetLanguageCode, &m_nInitialLanguage},
                                             {&CVK4MultiDriveModDefDlg::GetFamilyCode, &m_nInitialFamily},
                                             {&CVK4MultiDriveModDefDlg::GetConfigCode, &m_nInitialConfigCode},
                                             {&CVK4MultiDriveModDefDlg::GetMajorRevision, &m_nInitialMajor},
                                             {&CVK4MultiDriveModDefDlg::GetMinorRevision, &m_nInitialMinor}};
  for (const auto& [reader, member] : readers) {
    const HRESULT hr = (m_pParent->*reader)(drive_module::kModuleCache, slot, member);
    if (FAILED(hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, 1), "ERROR: Call to GetXYZCode(%d, %d): %08X", drive_module::kModuleCache,
                 slot, multi_drive_trace::Hex(hr));
      return 0;
    }
  }
  m_bSupportedDrive = m_pParent->DriveFamilies().count(m_nInitialFamily) != 0 ? TRUE : FALSE;
  // Only an unsupported slot is tested for being the connected communication port. A failed query
  // is not an error here; the flag simply stays unset.
  if (!m_bSupportedDrive) {
    int commPort = -1;
    if (SUCCEEDED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrConnectedCommPort,
                                                       0, &commPort)) &&
        commPort == slot)
      m_bIsCommModulePort = 1;
  }
  for (const std::pair<int, CString*>& text : {std::pair<int, CString*>{drive_module::kPortTextName, &m_csInitialName},
                                               {drive_module::kPortTextDescription, &m_csInitialDescription}}) {
    CComBSTR value;
    const HRESULT hr = m_spIDriveModule->GetPortTextAttribute(drive_module::kModuleCache, slot, text.first, &value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, 2), "ERROR: Call to GetPortTextAttribute(%d, %d): %08X", slot, text.first,
                 multi_drive_trace::Hex(hr));
      return 0;
    }
    *text.second = SettingsBstrText(value);
  }
  // Only this family has its type definition choice read from a drive parameter, which takes two
  // steps: the module gives the schema instance of the port, and the parameter is read from that
  // instance.
  if (m_nInitialFamily == kModeFamily) {
    int instance = 0;
    HRESULT hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance,
                                                      slot, &instance);
    if (FAILED(hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, 3), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, multi_drive_trace::Hex(hr));
      return 0;
    }
    LONG mode = 0;
    hr = m_pIQXDriveParameter->GetParameterValue(instance, kParameterMode, 0, &mode);
    if (FAILED(hr)) {
      TRACE_DUMP(1, SettingsTag(kMethod, 4), "ERROR: Call to GetParameterValue(%d): %08X", kParameterMode, multi_drive_trace::Hex(hr));
      return 0;
    }
    // A mode of 1 selects choice 1; every other value, such as 0 or 2, selects choice 0.
    m_nInitialTypeDefinitionChoice = mode == 1 ? 1 : 0;
  }
  // From here on the handlers change only the working copies, so the initial members still hold
  // what the slot had when the dialog opened.
  m_nBrand = m_nInitialBrand;
  m_nLanguage = m_nInitialLanguage;
  m_nFamily = m_nInitialFamily;
  m_nConfigCode = m_nInitialConfigCode;
  m_nMajor = m_nInitialMajor;
  m_nMinor = m_nInitialMinor;
  m_nCurrentPort = m_nInitialPort;
  m_csName = m_csInitialName;
  m_csDescription = m_csInitialDescription;
  m_nTypeDefinitionChoice = m_nInitialTypeDefinitionChoice;
  return 1;
}

// Splits the list at '#' into entries and shows each entry's text up to its first ';'. For "A;1#B"
// the first entry ends at 3 and adds "A"; the second finds no '#', runs to the end and adds "B".
// Empty entries add nothing.
BOOL CMultiDriveSettings::InitializeTypeDefinitionChoice() {
  CComBSTR list;
  if (FAILED(m_spIDriveModule->GetTypeDefinitionChoiceList(m_nFamily, &list))) return 0;
  if (m_cbTypeDefinition.m_hWnd == nullptr) return 1;
  m_cbTypeDefinition.ResetContent();
  const CString text = SettingsBstrText(list);
  int start = 0;
  while (start < text.GetLength()) {
    int end = text.Find(u'#', start);
    if (end < 0) end = text.GetLength();
    const CString entry = text.Mid(start, end - start);
    const int field = entry.Find(u';');
    if (!entry.IsEmpty()) m_cbTypeDefinition.AddString(field < 0 ? entry : entry.Left(field));
    start = end + 1;
  }
  // The choice is used as a position in the box, so it relies on the entries standing there in
  // list order.
  m_cbTypeDefinition.SetCurSel(m_nTypeDefinitionChoice);
  return 1;
}

BOOL CMultiDriveSettings::InitializeDriveControl() {
  // A template without this text field counts as success, since there is nothing to fill.
  if (GetDlgItem(moddef_ids::kSettingsDriveTypeText) == nullptr) return 1;
  CString type;
  if (!m_pParent->GetDriveTypeName(m_nBrand, m_nLanguage, m_nFamily, m_nConfigCode, m_nMajor, m_nMinor, type)) {
    TRACE_DUMP(1, SettingsTag(u"InitializeDriveControl", 1), "ERROR: Call to GetDriveName");
    m_csTraceName = u"CMultiDriveSettings::InitializeDriveControl()";
    return 0;
  }
  SetDlgItemText(moddef_ids::kSettingsDriveTypeText, type);
  return 1;
}

// Names no major or minor revision, so the answer spans the whole family. The fill and the list
// handler both use this request, which lets the handler look up an entry number that the fill
// stored.
drive_model::DriveDbListRequest CMultiDriveSettings::RevisionListRequest() {
  drive_model::DriveDbListRequest request;
  request.list = drive_model::DriveDbList::kRevisions;
  request.nBrand = m_nBrand;
  request.nLanguage = m_nLanguage;
  request.nFamily = m_nFamily;
  request.pBracket = m_pLongOperation;  // the parent's long COM operation bracket
  return request;
}

// Decides m_bRevisionValid and fills either the two number boxes or the list of revisions. With
// keepMinor set, a minor revision missing under the current major is replaced by the highest one:
// for minors 1, 2 and 4, a current 3 becomes 4. Without it the 3 stays and the revision is
// invalid.
BOOL CMultiDriveSettings::InitializeRevisionControls(BOOL keepMinor) {
  constexpr const WCHAR* kMethod = u"InitializeRevisionControls";
  m_bRevisionValid = 0;
  // An unsupported drive is not a failure: it returns 1 with the revision marked invalid, which
  // also keeps the configuration lookup from running.
  if (!m_bSupportedDrive) return 1;
  CWaitCursor wait;
  std::vector<drive_model::ListedRevisionEntry> entries;
  drive_model::DriveDbListAnswer answer;
  if (!drive_model::FetchRevisionEntries(m_pIQXDriveDBManager, RevisionListRequest(), entries, answer)) {
    TRACE_DUMP(1, SettingsTag(kMethod, 1), "ERROR: Call to GetRevisionList: %08X",
               multi_drive_trace::Hex(ListResult(answer)));
    m_csTraceName = u"CMultiDriveSettings::InitializeRevisionControls()";
    ShowSettingsError(m_csTraceName);
    return 0;
  }
  // The sets remove repeats and sort by number. Minors are gathered for the current major only, so
  // an empty set means that the major is not listed at all.
  std::set<int> majors, minors;
  for (const drive_model::ListedRevisionEntry& entry : entries) {
    majors.insert(entry.revision.nMajor);
    if (entry.revision.nMajor == m_nMajor) minors.insert(entry.revision.nMinor);
  }
  if (majors.count(m_nMajor) != 0 && !minors.empty()) {
    if (minors.count(m_nMinor) != 0) {
      m_bRevisionValid = 1;
    } else if (keepMinor) {
      m_nMinor = *minors.rbegin();
      m_bRevisionValid = 1;
    }
  }
  auto fill = [](CComboBox& box, const std::set<int>& values, int selected) {
    if (box.m_hWnd == nullptr) return;
    box.ResetContent();
    for (int value : values) {
      CString text;
      text.Format(u"%d", value);
      const int index = box.AddString(text);
      // The number travels as item data, so the handlers need not parse the text or rely on its
      // position.
      box.SetItemData(index, static_cast<DWORD_PTR>(value));
      if (value == selected) box.SetCurSel(index);
    }
  };
  // Cleared in the valid case too. UpdateControlStates uses the item count to choose between the
  // hint to pick a revision and the text that none is in the database.
  if (m_lbRevisionList.m_hWnd != nullptr) m_lbRevisionList.ResetContent();
  if (m_bRevisionValid) {
    fill(m_cbMajorRevision, majors, m_nMajor);
    fill(m_cbMinorRevision, minors, m_nMinor);
  } else {
    // Without a valid revision each box shows just the slot's own number, and the list offers
    // every revision the database has. Its items carry nEntry, which OnDblclkLbRevisionList turns
    // back into a revision.
    fill(m_cbMajorRevision, {m_nMajor}, m_nMajor);
    fill(m_cbMinorRevision, {m_nMinor}, m_nMinor);
    if (m_lbRevisionList.m_hWnd != nullptr)
      for (const drive_model::ListedRevisionEntry& entry : entries) {
        const int index = m_lbRevisionList.AddString(CString(entry.text.c_str()));
        m_lbRevisionList.SetItemData(index, static_cast<DWORD_PTR>(entry.nEntry));
      }
  }
  return 1;
}

// Returns 1 on every path; the outcome is in m_bConfigCodeValid. With keepConfig set, a code the
// revision does not list is replaced by the lowest listed one; without it the code stays and is
// marked invalid.
BOOL CMultiDriveSettings::InitializeConfigControls(BOOL keepConfig) {
  m_bConfigCodeValid = 0;
  if (m_cbConfigCode.m_hWnd != nullptr) m_cbConfigCode.ResetContent();
  // The box is already empty at this point, so codes of an earlier revision cannot stay
  // selectable.
  if (!m_bRevisionValid) return 1;
  CWaitCursor wait;
  drive_model::DriveDbListRequest request;
  request.list = drive_model::DriveDbList::kConfigCodes;
  request.nBrand = m_nBrand;
  request.nLanguage = m_nLanguage;
  request.nFamily = m_nFamily;
  request.nMajor = m_nMajor;
  request.nMinor = m_nMinor;
  std::vector<drive_model::ListedConfigCode> entries;
  drive_model::DriveDbListAnswer answer;
  drive_model::FetchConfigCodeEntries(m_pIQXDriveDBManager, request, entries, answer);
  // In code order; a code listed twice keeps its first text.
  std::map<int, std::u16string> codes;
  for (const drive_model::ListedConfigCode& entry : entries) codes.emplace(entry.nCode, entry.description);
  // A failed fetch and an empty list end alike: traced, with the code left invalid. The dialog
  // does not enter the error state, so another revision can still be picked.
  if (codes.empty()) {
    TRACE_DUMP(1, SettingsTag(u"InitializeConfigControls", 1), "ERROR: Call to GetConfigCodeList: %08X",
               multi_drive_trace::Hex(ListResult(answer)));
    return 1;
  }
  if (codes.count(m_nConfigCode) != 0) {
    m_bConfigCodeValid = 1;
  } else if (keepConfig) {
    m_nConfigCode = codes.begin()->first;
    m_bConfigCodeValid = 1;
  }
  if (m_cbConfigCode.m_hWnd == nullptr) return 1;
  for (const auto& [code, text] : codes) {
    const int index = m_cbConfigCode.AddString(CString(text.c_str()));
    m_cbConfigCode.SetItemData(index, static_cast<DWORD_PTR>(code));
    if (code == m_nConfigCode) m_cbConfigCode.SetCurSel(index);
  }
  return 1;
}

void CMultiDriveSettings::InitializePortsControls() {
  if (m_cbPort.m_hWnd == nullptr) return;
  m_cbPort.ResetContent();
  const int slot = m_nInitialPort;
  if (m_bSupportedDrive) {
    // The last slot is included. Each slot is added in order so that its position equals its
    // number, which SetCurSel relies on below.
    for (int i = 0; i <= m_pParent->LastDriveSlot(); ++i) {
      CString text;
      text.Format(u"%d", i);
      BOOL present = 0, supported = 0;
      m_pParent->GetDriveSlotState(i, &present, &supported);
      // Other occupied slots show the name of their drive, as in "2 - Name"; the edited slot shows
      // only its number.
      if (i != slot && present) text += u" - " + m_pParent->GetDriveDisplayName(i);
      m_cbPort.AddString(text);
    }
    m_cbPort.SetCurSel(slot);
  } else if (m_bIsCommModulePort) {
    CString text;
    text.Format(u"%d", slot);
    m_cbPort.SetCurSel(m_cbPort.AddString(text));
    m_cbPort.AddString(u"5");
  }
}

// Level 1 rebuilds the type name, revisions and configurations, level 2 the configurations, and
// levels 3 and 4 only the control states. Other levels do nothing. The two flags let a rebuild
// replace a value that is no longer listed.
void CMultiDriveSettings::RefreshControls(int level, BOOL keepConfig, BOOL keepMinor) {
  switch (level) {
    case 1:
      // Each step runs only if the one before succeeded, but the states are recomputed either way,
      // so a partial rebuild still shows in the controls.
      if (InitializeDriveControl() && InitializeRevisionControls(keepMinor)) InitializeConfigControls(keepConfig);
      UpdateControlStates();
      break;
    case 2:
      InitializeConfigControls(keepConfig);
      UpdateControlStates();
      break;
    case 3:
    case 4:
      UpdateControlStates();
      break;
    default:
      break;
  }
}

void CMultiDriveSettings::UpdateControlStates() {
  // The order is a ranking: set only ever moves a control towards kHidden. The strictest rule wins
  // regardless of the order of the rules, so one that disables a control cannot bring back one
  // that is already hidden.
  enum State { kEnabled, kDisabled, kHidden };
  std::map<int, State> state;
  for (int id : kStateControls) state[id] = kEnabled;
  auto set = [&](std::initializer_list<int> ids, State to) {
    for (int id : ids)
      if (state[id] < to) state[id] = to;
  };
  set({moddef_ids::kSettingsNameMark, moddef_ids::kSettingsDescriptionMark, moddef_ids::kSyncButton}, kHidden);
  // In the error state only the note text and icon keep their state. The name, description,
  // database and delete controls and IDOK stay visible but disabled, and the rest is hidden.
  if (m_bErrorState) {
    for (int id : kStateControls)
      if (id != moddef_ids::kNoteText && id != moddef_ids::kNoteIcon && id != moddef_ids::kSettingsNameEdit &&
          id != moddef_ids::kSettingsDescriptionEdit && id != moddef_ids::kCreateDatabaseButton &&
          id != moddef_ids::kSettingsDeleteButton && id != IDOK)
        set({id}, kHidden);
    set({moddef_ids::kSettingsNameEdit, moddef_ids::kSettingsDescriptionEdit, moddef_ids::kCreateDatabaseButton,
         moddef_ids::kSettingsDeleteButton, IDOK},
        kDisabled);
  } else {
    set({moddef_ids::kNoteText, moddef_ids::kNoteIcon}, kHidden);
    set({moddef_ids::kKeyingLabel, moddef_ids::kKeyingChoice}, kDisabled);
    if (!m_bSupportedDrive) {
      set({moddef_ids::kSettingsNameEdit, moddef_ids::kSettingsDescriptionEdit, IDOK, moddef_ids::kSettingsModeChoice},
          kDisabled);
      set({moddef_ids::kRevisionListLabel, moddef_ids::kRevisionList}, kHidden);
      if (!m_bIsCommModulePort) set({moddef_ids::kSettingsPortChoice}, kDisabled);
    }
    // The number boxes and the revision list take turns: a valid revision hides the list, and an
    // invalid one disables the boxes and IDOK and hides the configuration choice, which has no
    // codes to offer.
    if (m_bRevisionValid) {
      set({moddef_ids::kRevisionListLabel, moddef_ids::kRevisionList}, kHidden);
    } else {
      set({moddef_ids::kMajorRevisionChoice, moddef_ids::kMinorRevisionChoice, moddef_ids::kSettingsPortChoice, IDOK,
           moddef_ids::kSettingsModeChoice},
          kDisabled);
      set({moddef_ids::kCodeLabel, moddef_ids::kCodeChoice}, kHidden);
    }
    // IDOK needs a listed configuration code as well as a listed revision.
    if (!m_bConfigCodeValid) set({moddef_ids::kSettingsPortChoice, IDOK, moddef_ids::kSettingsModeChoice}, kDisabled);
    if (m_cbTypeDefinition.m_hWnd == nullptr || m_cbTypeDefinition.GetCount() == 0)
      set({moddef_ids::kSettingsModeLabel, moddef_ids::kSettingsModeChoice}, kDisabled);
  }
  IModDefDirector* director = m_pParent;
  // If the parent does not allow changes, every control in the table is disabled, IDOK included,
  // but its visibility still follows the rules above.
  const BOOL mayChange = director != nullptr && director->CanChangeModuleDefinition();
  UINT hint = 0;
  // The hint names the first broken link of the chain, because the later flags cannot be valid
  // while an earlier one is not. An unsupported drive is thus never described as a missing
  // revision.
  if (!m_bErrorState) {
    if (!m_bSupportedDrive)
      hint = multi_drive_trace::kUnsupportedHint;
    else if (!m_bRevisionValid)
      hint = m_lbRevisionList.m_hWnd != nullptr && m_lbRevisionList.GetCount() > 0
                 ? multi_drive_trace::kRevisionListHint
                 : moddef_ids::kStrNoRevisionInDatabase;
    else if (!m_bConfigCodeValid)
      hint = multi_drive_trace::kConfigInvalidHint;
    if (hint != 0)
      SetDlgItemText(moddef_ids::kExplanationText, LoadResourceText(hint));
    else
      set({moddef_ids::kExplanationText}, kHidden);
  }
  // Applied once at the end, so a control does not flicker through intermediate states. Hidden
  // controls are disabled too, and ids that the template lacks are skipped.
  for (const auto& [id, to] : state) {
    CWnd* control = GetDlgItem(id);
    if (control == nullptr) continue;
    control->ShowWindow(to == kHidden ? SW_HIDE : SW_SHOW);
    control->EnableWindow(to == kEnabled && mayChange ? TRUE : FALSE);
  }
}

// ---- selections --------------------------------------------------------------------------------------------------

void CMultiDriveSettings::OnWebUpdate() { m_pParent->OfferWebUpdate(nullptr); }

// A declined creation changes nothing. Otherwise the lists are read again with both flags 0, so
// the slot's own revision and code become valid if the database now has them and are not swapped
// for others.
void CMultiDriveSettings::OnCreateDatabase() {
  int declined = 0;
  m_pParent->CreateDatabaseFromDrive(&declined);
  if (!declined) RefreshControls(1, 0, 0);
}

// Picking the number already in use does nothing, which avoids a needless fetch. A new major may
// lack the current minor or code, so both flags are 1 and the highest minor and lowest code step
// in.
void CMultiDriveSettings::OnSelchangeMajorRevision() {
  const int index = m_cbMajorRevision.GetCurSel();
  if (index < 0) return;
  const int major = static_cast<int>(m_cbMajorRevision.GetItemData(index));
  if (major == m_nMajor) return;
  m_nMajor = major;
  RefreshControls(1, 1, 1);
}

void CMultiDriveSettings::OnSelchangeMinorRevision() {
  const int index = m_cbMinorRevision.GetCurSel();
  if (index < 0) return;
  const int minor = static_cast<int>(m_cbMinorRevision.GetItemData(index));
  if (minor == m_nMinor) return;
  m_nMinor = minor;
  // Level 2 does not run the revision lookup, so the flag is set here; the box offers another
  // minor only when it was filled from the listed ones.
  m_bRevisionValid = 1;
  RefreshControls(2, 1, 0);
}

void CMultiDriveSettings::OnSelchangeConfigCode() {
  const int index = m_cbConfigCode.GetCurSel();
  if (index < 0) return;
  const int code = static_cast<int>(m_cbConfigCode.GetItemData(index));
  if (code == m_nConfigCode) return;
  m_nConfigCode = code;
  m_bConfigCodeValid = 1;
  // The code comes from the listed ones, so no lookup is needed and only the states change.
  RefreshControls(3, 0, 0);
}

// Bound to the selection change of the list, so a single click or an arrow key is enough to apply
// a revision.
void CMultiDriveSettings::OnDblclkLbRevisionList() {
  constexpr const WCHAR* kMethod = u"OnDblclkLbRevisionList";
  CWaitCursor wait;
  const int index = m_lbRevisionList.GetCurSel();
  if (index < 0) {
    TRACE_DUMP(1, SettingsTag(kMethod, 1), "ERROR: Call to m_LBRevisionList.GetCurSel");
    ShowSettingsError(u"CMultiDriveSettings::OnDblclkLbRevisionList()");
    return;
  }
  const int id = static_cast<int>(m_lbRevisionList.GetItemData(index));
  // The list item holds only the entry number, so the revisions are fetched again to find the
  // major and minor that belong to it.
  std::vector<drive_model::ListedRevisionEntry> entries;
  drive_model::DriveDbListAnswer answer;
  drive_model::FetchRevisionEntries(m_pIQXDriveDBManager, RevisionListRequest(), entries, answer);
  if (entries.empty()) {
    TRACE_DUMP(1, SettingsTag(kMethod, 2), "ERROR: Call to GetRevisionList: %08X",
               multi_drive_trace::Hex(ListResult(answer)));
    ShowSettingsError(u"CMultiDriveSettings::OnDblclkLbRevisionList()");
    return;
  }
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [id](const drive_model::ListedRevisionEntry& entry) { return entry.nEntry == id; });
  // If the entry is gone from the new answer, the working revision stays as it was.
  if (found == entries.end()) {
    RefreshControls(4, 0, 0);
    return;
  }
  m_nMajor = found->revision.nMajor;
  m_nMinor = found->revision.nMinor;
  // The pair comes straight from the list, so the minor needs no replacement and keepMinor is 0.
  // The old configuration code may not exist there, so keepConfig is 1.
  RefreshControls(1, 1, 0);
}

// Filters the name while it is typed and stores the filtered form in m_csName, so the member and
// the edit field agree.
void CMultiDriveSettings::OnUpdateName() {
  if (m_bRewritingName || m_edName.m_hWnd == nullptr) return;
  CString text;
  m_edName.GetWindowText(text);
  int start = 0, end = 0;
  m_edName.GetSel(start, end);
  int caretStart = start, caretEnd = end;
  // Each call adjusts one position for the characters it changes, so the filter runs once for each
  // end of the selection. The text returned by the second call is not needed.
  const std::u16string filtered = multi_drive::FilterDriveName(text.GetString(), &caretStart);
  multi_drive::FilterDriveName(text.GetString(), &caretEnd);
  const CString name(filtered.c_str());
  // The field is rewritten only when the filter changed something. SetWindowText raises the update
  // notification again, which the flag stops, and it loses the caret, which SetSel puts back at
  // the adjusted positions.
  if (name != text) {
    m_bRewritingName = 1;
    m_edName.SetWindowText(name);
    m_edName.SetSel(caretStart, caretEnd);
    m_bRewritingName = 0;
  }
  m_csName = name;
}

// Stores the description as typed, without a filter. The shared flag keeps the opening fill from
// coming back through here.
void CMultiDriveSettings::OnUpdateDescription() {
  if (m_bRewritingName || m_edDescription.m_hWnd == nullptr) return;
  m_edDescription.GetWindowText(m_csDescription);
}
