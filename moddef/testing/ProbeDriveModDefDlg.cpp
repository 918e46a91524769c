/*
 * Lets tests run the base definition dialog without a resource template and watch what it does.
 * With template id 0 the constructor builds a template in memory, which Open and a modal run then
 * use. The overrides record a call and pass it to the base class, except that a scripted revision
 * change answers in its place. The hook functions put this dialog behind the known dialog choices
 * and take it away again.
 */
#include "testing/ProbeDriveModDefDlg.h"

#include "definition/DialogChoice.h"
#include "definition/ModDefIds.h"
#include "kpl/res/dlgtemplate.h"

namespace quenmoor_testing {
namespace {

// Lays controls out four to a row by position: position 5 gives x 5 + 1 * 100 = 105 and y 5 + 1 *
// 20 = 25.
kpl::res::DialogItem ItemFor(int id, int16_t position) {
  kpl::res::DialogItem item;
  item.id = static_cast<uint32_t>(id);
  item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  item.x = static_cast<int16_t>(5 + (position % 4) * 100);
  item.y = static_cast<int16_t>(5 + (position / 4) * 20);
  item.cx = 90;
  item.cy = 16;
  switch (id) {
    case moddef_ids::kKeyingChoice:
    case moddef_ids::kMajorRevisionChoice:
    case moddef_ids::kMinorRevisionChoice:
    case moddef_ids::kCodeChoice:
    case moddef_ids::kSpecialOptionsChoice:
    case moddef_ids::kDutyModeChoice:
      item.windowClass = kpl::res::SzOrOrd::Ordinal(kpl::res::kComboBoxClass);
      item.style |= CBS_DROPDOWNLIST;
      break;
    case moddef_ids::kRevisionList:
      item.windowClass = kpl::res::SzOrOrd::Ordinal(kpl::res::kListBoxClass);
      item.style |= LBS_NOTIFY;
      break;
    case moddef_ids::kFieldGrid:
    case moddef_ids::kDataGrid:
      item.windowClass = kpl::res::SzOrOrd::Text(GX_GRID_WINDOW_CLASS);
      item.cy = 60;
      break;
    case moddef_ids::kSortByNameCheck:
    case moddef_ids::kOptionCheck:
      item.windowClass = kpl::res::SzOrOrd::Ordinal(kpl::res::kButtonClass);
      item.style |= BS_AUTOCHECKBOX;
      break;
    case moddef_ids::kWebUpdateButton:
    case moddef_ids::kCreateDatabaseButton:
    case moddef_ids::kSyncButton:
    case moddef_ids::kImportButton:
    case moddef_ids::kNoActionButton:
      item.windowClass = kpl::res::SzOrOrd::Ordinal(kpl::res::kButtonClass);
      item.style |= BS_PUSHBUTTON;
      break;
    default:
      item.windowClass = kpl::res::SzOrOrd::Ordinal(kpl::res::kStaticClass);
      // Labels take no input, so the tab stop set above is removed again.
      item.style &= ~static_cast<uint32_t>(WS_TABSTOP);
      break;
  }
  return item;
}

}  // namespace

CProbeDriveModDefDlg::CProbeDriveModDefDlg(ProbeFamily family) : CBaseDriveModDefDlg(family.templateId, nullptr) {
  m_bUsesRatingCode = family.usesRatingCode;
  m_bIsMultiDrive = family.multiDrive;
  m_bFourRowTagLayout = family.fourRowTagLayout;
  if (m_bFourRowTagLayout) m_nGridRowCount = 4;
  // With a real template id nothing is built: m_template stays empty and Open answers false.
  if (family.templateId != 0) return;
  kpl::res::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  dialog.cx = 420;
  dialog.cy = 220;
  dialog.title = u"Probe drive";
  int16_t position = 0;
  for (int id : kProbeControlIds)
    if (family.omittedControls.count(id) == 0) dialog.items.push_back(ItemFor(id, position++));
  // Kept in a member because the dialog reads these bytes after the constructor has returned.
  m_template = kpl::res::BuildDialogTemplate(dialog);
  // A modal run (DoModuleDefinition) opens from the same template.
  if (!m_template.empty()) InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(m_template.data()));
}

CProbeDriveModDefDlg::~CProbeDriveModDefDlg() {
  // Done here, while this class's members still exist, because messages sent during destruction
  // can reach its overrides.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

bool CProbeDriveModDefDlg::Open() {
  return !m_template.empty() && CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(m_template.data())) != FALSE;
}

void CProbeDriveModDefDlg::ShowEnglishTags(BOOL shown) {
  m_bEnglishTagsShown = shown;
  // The pointer must move together with the flag, so that tag reads follow the tree being shown.
  m_pnTagSchemaInstance = shown ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
}

void CProbeDriveModDefDlg::OnOK() {
  // Cleared before the base call, so a refusal from an earlier press cannot block this one.
  m_bOKRefused = 0;
  CBaseDriveModDefDlg::OnOK();
  if (m_bOKRefused) return;
  endedWith = IDOK;
  EndDialog(IDOK);
}

BOOL CProbeDriveModDefDlg::OnParameterChange(long row, long column, int* result, int flags) {
  // Recorded before the base call, so a change the base class refuses is listed too.
  parameterChanges.emplace_back(row, column);
  return CBaseDriveModDefDlg::OnParameterChange(row, column, result, flags);
}

HRESULT CProbeDriveModDefDlg::UpdateControls() {
  ++updateControlsCalls;
  return CBaseDriveModDefDlg::UpdateControls();
}

BOOL CProbeDriveModDefDlg::UpdateCacheForRevisionChange(BOOL* changed) {
  ++revisionChangeCalls;
  if (!scriptedRevisionChange) return CBaseDriveModDefDlg::UpdateCacheForRevisionChange(changed);
  // The script's second value goes out through `changed`, its first is the return value; scripted
  // calls are counted as well.
  if (changed != nullptr) *changed = scriptedRevisionChange->second;
  return scriptedRevisionChange->first;
}

BOOL CProbeDriveModDefDlg::OnInitDialog() {
  initResult = CBaseDriveModDefDlg::OnInitDialog();
  return *initResult;
}

void CProbeDriveModDefDlg::OnGridClickedButton(long row, long column, int flags) {
  clickedButtons.emplace_back(row, column);
  CBaseDriveModDefDlg::OnGridClickedButton(row, column, flags);
}

void InstallProbeFamilyHooks(UINT templateId) {
  for (const DialogChoice& row : DialogChoices()) {
    ProbeFamily family;
    family.templateId = templateId;
    family.usesRatingCode = row.family == FamilyDialog::ClassicRating || row.family == FamilyDialog::SixteenDLRating;
    family.multiDrive = row.family == FamilyDialog::VK4MultiDrive;
    // `family` is captured by value because the hook runs after this loop iteration's copy is
    // gone.
    SetFamilyDialogHook(row.family, [family](std::unique_ptr<CModDefDlg>* dialog) {
      *dialog = std::make_unique<CProbeDriveModDefDlg>(family);
      return S_OK;
    });
  }
}

void RemoveProbeFamilyHooks() {
  // An empty hook replaces the probe for the same rows the install went through.
  for (const DialogChoice& row : DialogChoices()) SetFamilyDialogHook(row.family, {});
}

}  // namespace quenmoor_testing
