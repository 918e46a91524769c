// Which of the shared controls a drive definition dialog shows and enables in its present state, and the option
// controls beside them.
#include <map>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/ModDefIds.h"
#include "services/DeviceCodes.h"

namespace {

constexpr LONG kNetworkReferenceDataType = 3024;
constexpr UINT kOptionTextId = 8288;

CString Tag(int step) {
  CString tag;
  tag.Format(u"  --CBaseDriveModDefDlg::UpdateIOControls %02d", step);
  return tag;
}

// The three lists of one refresh. An id belongs to the first list that claims it; later claims are ignored.
class ControlClaims {
 public:
  enum State { kShowEnabled, kShowDisabled, kHide };

  void Claim(State state, std::initializer_list<int> ids) {
    for (int id : ids)
      if (m_claims.emplace(id, state).second) m_order.push_back(id);
  }
  bool Claimed(int id) const { return m_claims.count(id) != 0; }
  // The ids of one list in the order they were claimed.
  std::vector<int> Of(State state) const {
    std::vector<int> ids;
    for (int id : m_order)
      if (m_claims.at(id) == state) ids.push_back(id);
    return ids;
  }

 private:
  std::map<int, State> m_claims;
  std::vector<int> m_order;
};

// The controls of the table, in its order: a control that no rule names is decided by the editing gates.
constexpr int kTableControls[] = {moddef_ids::kMajorRevisionChoice,
                                  moddef_ids::kMinorRevisionChoice,
                                  moddef_ids::kCodeLabel,
                                  moddef_ids::kCodeChoice,
                                  moddef_ids::kFieldGrid,
                                  moddef_ids::kKeyingChoice,
                                  moddef_ids::kSortByNameCheck,
                                  moddef_ids::kDataGrid,
                                  moddef_ids::kRevisionList,
                                  moddef_ids::kCreateDatabaseButton,
                                  moddef_ids::kWebUpdateButton,
                                  moddef_ids::kRevisionListLabel,
                                  moddef_ids::kNoteText,
                                  moddef_ids::kNoteIcon,
                                  moddef_ids::kEnglishTagsCheck,
                                  moddef_ids::kNoEnglishDatabaseText,
                                  moddef_ids::kSyncButton,
                                  moddef_ids::kDutyModeChoice,
                                  moddef_ids::kDutyModeLabel,
                                  moddef_ids::kSpecialOptionsChoice,
                                  moddef_ids::kSpecialOptionsLabel,
                                  moddef_ids::kRatingText,
                                  moddef_ids::kCatalogNumberText};

HWND ChildOf(HWND dialog, int id) {
  return dialog != nullptr && ::IsWindow(dialog) ? ::GetDlgItem(dialog, id) : nullptr;
}

}  // namespace

void CBaseDriveModDefDlg::InitializeOptionControls() {
  const bool hidden = m_lConfigID == device_codes::kFormatCardOnly;
  // The box states that the settings below are this module's own; nothing reads another state of it, so it is
  // shown ticked and not offered.
  if (HWND check = ChildOf(m_hWnd, moddef_ids::kOptionCheck)) {
    if (!hidden) ::SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    ::EnableWindow(check, FALSE);
    ::ShowWindow(check, hidden ? SW_HIDE : SW_SHOW);
  }
  if (HWND text = ChildOf(m_hWnd, moddef_ids::kOptionText)) {
    if (!hidden) ::SetWindowTextW(text, LoadResourceText(kOptionTextId).GetString());
    ::ShowWindow(text, hidden ? SW_HIDE : SW_SHOW);
  }
}

BOOL CBaseDriveModDefDlg::UpdateIOControls() {
  using State = ControlClaims::State;
  const BOOL errorBefore = m_bErrorState;
  // Reading the controller mode may raise the error explanation, whose own refresh then shows the error state:
  // this refresh must not overwrite it with the lists of the state it started in.
  auto errorRaised = [&] { return !errorBefore && m_bErrorState; };

  if (!m_bNetworkReferenceDataRead && m_nCachedSchemaInstance > 0 && m_bDriveDBAvailable &&
      m_pIQXDriveSchemaManager != nullptr) {
    CComBSTR text;
    LONG value = 0, status = 0;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(m_nCachedSchemaInstance, kNetworkReferenceDataType,
                                                                &text, &value, &status);
    if (SUCCEEDED(hr)) {
      m_nNetworkReferenceData = static_cast<int>(value);
      m_bNetworkReferenceDataRead = 1;
    } else {
      TRACE_DUMP(1, Tag(1), "ERROR: Call to GetGenericData Failed: %08X Type: %d SI: %d", static_cast<unsigned>(hr),
                 static_cast<int>(kNetworkReferenceDataType), m_nCachedSchemaInstance);
    }
  }

  ControlClaims claims;
  // An opening that began in the card-only format has neither a drive nor its communication port until OK builds
  // them: the choice that left the format stays open, so that it can be changed or taken back.
  if (m_lOriginalConfigID == device_codes::kFormatCardOnly && !m_bParentLocksDefinition &&
      (m_bIsNewModule || CanChangeModuleDefinition()))
    claims.Claim(State::kShowEnabled, {moddef_ids::kFieldGrid});
  if (m_lConfigID == device_codes::kFormatCardOnly) {
    claims.Claim(State::kShowEnabled, {moddef_ids::kMajorRevisionChoice, moddef_ids::kMinorRevisionChoice,
                                       moddef_ids::kFieldGrid, moddef_ids::kKeyingChoice});
    claims.Claim(State::kHide,
                 {moddef_ids::kCodeLabel, moddef_ids::kCodeChoice, moddef_ids::kDutyModeChoice,
                  moddef_ids::kDutyModeLabel, moddef_ids::kSpecialOptionsLabel, moddef_ids::kSpecialOptionsChoice,
                  moddef_ids::kRatingText, moddef_ids::kCatalogNumberText, moddef_ids::kRevisionListLabel,
                  moddef_ids::kRevisionList, moddef_ids::kCreateDatabaseButton, moddef_ids::kWebUpdateButton,
                  moddef_ids::kSyncButton, moddef_ids::kDataGrid, moddef_ids::kEnglishTagsCheck, moddef_ids::kNoteIcon,
                  moddef_ids::kNoteText, moddef_ids::kNoEnglishDatabaseText});
    InitializeOptionControls();
  } else if (m_bErrorState || !m_bDriveDBAvailable) {
    // An error state no explanation has named yet (a step of an opening or a command that failed and only set the
    // state) names the operation under way, as every explained failure does, rather than showing an empty note.
    if (HWND note = ChildOf(m_hWnd, moddef_ids::kNoteText);
        m_bErrorState && !m_csErrorSource.IsEmpty() && note != nullptr && ::GetWindowTextLengthW(note) == 0)
      ::SetWindowTextW(note, ErrorExplanationText(m_csErrorSource).GetString());
    claims.Claim(State::kShowEnabled, {moddef_ids::kNoteText, moddef_ids::kNoteIcon});
    if (m_bDBErrorsExist)
      claims.Claim(State::kShowEnabled, {moddef_ids::kCreateDatabaseButton, moddef_ids::kWebUpdateButton});
    claims.Claim(State::kShowDisabled,
                 {moddef_ids::kMajorRevisionChoice, moddef_ids::kMinorRevisionChoice, moddef_ids::kCodeLabel,
                  moddef_ids::kCodeChoice, moddef_ids::kFieldGrid, moddef_ids::kKeyingChoice, moddef_ids::kDataGrid,
                  moddef_ids::kSyncButton, moddef_ids::kDutyModeChoice, moddef_ids::kDutyModeLabel,
                  moddef_ids::kSpecialOptionsChoice, moddef_ids::kSpecialOptionsLabel, moddef_ids::kRatingText,
                  moddef_ids::kCatalogNumberText});
    claims.Claim(State::kHide,
                 {moddef_ids::kRevisionList, moddef_ids::kCreateDatabaseButton, moddef_ids::kWebUpdateButton,
                  moddef_ids::kRevisionListLabel, moddef_ids::kSortByNameCheck, moddef_ids::kEnglishTagsCheck,
                  moddef_ids::kNoEnglishDatabaseText});
  } else {
    InitializeOptionControls();
    if (!HasCommPort()) {
      claims.Claim(State::kShowDisabled, {moddef_ids::kFieldGrid, moddef_ids::kDataGrid});
      claims.Claim(State::kHide, {moddef_ids::kSortByNameCheck, moddef_ids::kEnglishTagsCheck});
    }
    if (HWND rating = ChildOf(m_hWnd, moddef_ids::kSpecialOptionsChoice);
        rating != nullptr && ::SendMessageW(rating, CB_GETCOUNT, 0, 0) <= 1)
      claims.Claim(State::kShowDisabled, {moddef_ids::kSpecialOptionsChoice});
    claims.Claim(State::kShowEnabled,
                 {moddef_ids::kCreateDatabaseButton, moddef_ids::kWebUpdateButton, moddef_ids::kKeyingChoice});
    claims.Claim(State::kHide, {moddef_ids::kNoteText, moddef_ids::kNoteIcon});
    if (!m_bIsValidConfigCode)
      claims.Claim(State::kShowDisabled,
                   {moddef_ids::kSortByNameCheck, moddef_ids::kEnglishTagsCheck, moddef_ids::kDataGrid,
                    moddef_ids::kDutyModeChoice, moddef_ids::kDutyModeLabel, moddef_ids::kSpecialOptionsChoice,
                    moddef_ids::kSpecialOptionsLabel, moddef_ids::kRatingText, moddef_ids::kCatalogNumberText});
    if (m_bIsValidRevision) {
      claims.Claim(State::kHide, {moddef_ids::kRevisionList, moddef_ids::kRevisionListLabel});
      if (m_nDeviceLanguageCode == 0) claims.Claim(State::kHide, {moddef_ids::kEnglishTagsCheck});
      if (m_nCachedEnglishSchemaInstance > 0 || m_bIsMultiDrive) {
        claims.Claim(State::kHide, {moddef_ids::kNoEnglishDatabaseText});
        claims.Claim(State::kShowEnabled, {moddef_ids::kDataGrid, moddef_ids::kEnglishTagsCheck});
      } else {
        claims.Claim(State::kShowEnabled, {moddef_ids::kNoEnglishDatabaseText});
        claims.Claim(State::kHide,
                     {moddef_ids::kDataGrid, moddef_ids::kSortByNameCheck, moddef_ids::kEnglishTagsCheck});
      }
    } else {
      claims.Claim(State::kShowDisabled,
                   {moddef_ids::kMajorRevisionChoice, moddef_ids::kMinorRevisionChoice, moddef_ids::kFieldGrid,
                    moddef_ids::kDataGrid, moddef_ids::kDutyModeChoice, moddef_ids::kDutyModeLabel,
                    moddef_ids::kSpecialOptionsChoice, moddef_ids::kSpecialOptionsLabel, moddef_ids::kRatingText,
                    moddef_ids::kCatalogNumberText});
      claims.Claim(State::kHide, {moddef_ids::kNoEnglishDatabaseText, moddef_ids::kCodeLabel, moddef_ids::kCodeChoice,
                                  moddef_ids::kSortByNameCheck, moddef_ids::kEnglishTagsCheck});
      BOOL online = FALSE;
      IsControllerOnline(&online);
      if (errorRaised()) return FALSE;
      claims.Claim(online ? State::kHide : State::kShowEnabled,
                   {moddef_ids::kRevisionList, moddef_ids::kRevisionListLabel});
    }
    for (int id : kTableControls) {
      if (claims.Claimed(id)) continue;
      State state = State::kShowEnabled;
      if (!m_bIsNewModule) {
        if (m_bParentLocksDefinition)
          state = State::kShowDisabled;
        else
          state = CanChangeModuleDefinition() ? State::kShowEnabled : State::kShowDisabled;
      }
      claims.Claim(state, {id});
    }
  }

  for (int id : claims.Of(State::kShowEnabled)) {
    HWND control = ChildOf(m_hWnd, id);
    if (control == nullptr) continue;
    ::ShowWindow(control, SW_SHOW);
    ::EnableWindow(control, TRUE);
    if (id == moddef_ids::kFieldGrid) EnableFieldGrid(TRUE);
  }
  for (int id : claims.Of(State::kShowDisabled)) {
    HWND control = ChildOf(m_hWnd, id);
    if (control == nullptr) continue;
    if (id == moddef_ids::kDataGrid) {
      // The data grid window stays as it is; its cells take the locked look instead.
      CGXStyle locked;
      locked.SetEnabled(FALSE).SetReadOnly(TRUE).SetInterior(kGridButtonFace);
      ApplyGridCellStyle(CGXRange(1, 1, static_cast<ROWCOL>(m_nGridRowCount), static_cast<ROWCOL>(m_nGridValueColumn)),
                         locked);
      continue;
    }
    ::ShowWindow(control, SW_SHOW);
    ::EnableWindow(control, FALSE);
    if (id == moddef_ids::kFieldGrid) EnableFieldGrid(FALSE);
  }
  for (int id : claims.Of(State::kHide))
    if (HWND control = ChildOf(m_hWnd, id)) ::ShowWindow(control, SW_HIDE);

  if (m_bExplainingError) return TRUE;
  if (m_lConfigID == device_codes::kFormatCardOnly || !m_bErrorState) return UpdateExplanation();
  return TRUE;
}
