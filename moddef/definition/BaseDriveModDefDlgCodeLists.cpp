// The configuration or rating code choice of a drive definition dialog (control 1000): the rating list from the
// rating table, the drive's present rating, and the move of the cache tree to a newly chosen configuration code.
#include <memory>
#include <string>
#include <vector>

#include "PVComponents/DriveDbListFetch.h"
#include "PVComponents/DriveDbLists.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "definition/ComboLineText.h"
#include "definition/InsertTexts.h"
#include "definition/ModDefIds.h"
#include "definition/RatingList.h"
#include "services/DriveModuleCodes.h"

namespace {

using basedrive_trace::Tag;
using basedrive_trace::Hex;

// Passed to GetGenericData as the data type when the code choice is filled; the text that comes
// back is what ParsePresentRating reads.
constexpr LONG kPresentRatingDataType = 3040;

}  // namespace

// Prefers the window of the bound combo box object and falls back to looking the control up in the
// dialog, so it also answers while that object is not attached. The result is null when neither
// window exists, and callers have to test for that before sending messages.
HWND CBaseDriveModDefDlg::CodeChoice() const {
  if (m_pConfigCodeComboBox != nullptr && m_pConfigCodeComboBox->m_hWnd != nullptr &&
      ::IsWindow(m_pConfigCodeComboBox->m_hWnd))
    return m_pConfigCodeComboBox->m_hWnd;
  return m_hWnd != nullptr && ::IsWindow(m_hWnd) ? ::GetDlgItem(m_hWnd, moddef_ids::kCodeChoice) : nullptr;
}

// Leaves the head pointer null, so it can be called again on an empty list and the next
// AppendRatingListEntry starts a fresh one. Whoever replaces the rating list must come through
// here, because this is where the entries are deleted.
void CBaseDriveModDefDlg::FreeRatingList() {
  // The choice's lines point into the list: they go first.
  if (HWND choice = CodeChoice()) ::SendMessageW(choice, CB_RESETCONTENT, 0, 0);
  while (m_pRatingList != nullptr) {
    // The link is read before the delete, since the entry that holds it is gone afterwards.
    RatingListEntry* next = m_pRatingList->pNext;
    delete m_pRatingList;
    m_pRatingList = next;
  }
}

// Takes ownership of the entry, which FreeRatingList later deletes. The walk goes over the links
// themselves rather than the entries, so an empty list needs no case of its own: the first link is
// then m_pRatingList. The order of the calls becomes the order of the list. A null entry is
// refused with 0.
BOOL CBaseDriveModDefDlg::AppendRatingListEntry(RatingListEntry* entry) {
  if (entry == nullptr) return 0;
  // The entry becomes the tail, so a leftover link must not lead the later walks beyond it.
  entry->pNext = nullptr;
  RatingListEntry** end = &m_pRatingList;
  while (*end != nullptr) end = &(*end)->pNext;
  *end = entry;
  return 1;
}

// The same formatter makes the lines of the choice and the text by which the present rating is
// looked up among them. A second way of formatting in either place would break that exact
// comparison.
CString CBaseDriveModDefDlg::FormatRatingText(const RatingListEntry& entry) {
  return rating_list::FormatRatingText(entry);
}

// Fetches the raw list text into m_csRatingCodeList and leaves the parsing to the caller. The text
// and its flag are cleared first, so a failure cannot leave an earlier list looking current. An
// empty answer still counts as loaded, which is why the caller also tests the text for being
// empty.
BOOL CBaseDriveModDefDlg::LoadRatingList() {
  constexpr const WCHAR* kMethod = u"LoadRatingList";
  m_csErrorSource = u"CBaseDriveModDefDlg::LoadRatingList()";
  m_csRatingCodeList.Empty();
  m_bRatingCodeListLoaded = 0;
  if (!m_bIsValidRevision) {
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  CComBSTR list;
  HRESULT hr = m_pIQXRatingTable != nullptr ? m_pIQXRatingTable->GetRatingCodeList(m_nCachedSchemaInstance, &list)
                                            : E_POINTER;
  // Only a call that succeeded with an empty text is repeated in English; a failed call is not.
  // The language code stays 0 afterwards, so a later LoadConfigList also asks with language 0.
  if (SUCCEEDED(hr) && m_nDeviceLanguageCode != 0 && list.Length() == 0) {
    m_nDeviceLanguageCode = 0;
    // A BSTR of length zero can still be an allocated string. It is released before its address is
    // handed out again, or the second call would overwrite the pointer and leak it.
    list.Empty();
    hr = m_pIQXRatingTable->GetRatingCodeList(m_nCachedEnglishSchemaInstance, &list);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: calling GetRatingCodeList: %08X ", Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // A null BSTR is a valid empty string, so it is turned into an empty CString.
  m_csRatingCodeList = list.m_str != nullptr ? CString(list.m_str) : CString();
  m_bRatingCodeListLoaded = 1;
  return 1;
}

// Runs in a fixed order: drop the old list, fetch the text, parse it, hand the entries to the
// dialog, fill the choice and then select a line. With an invalid revision the choice stays empty
// and the result is still 1; 0 is kept for failures, which have been explained to the user by
// then.
BOOL CBaseDriveModDefDlg::LoadRatingCodeSelectionComboBox() {
  constexpr const WCHAR* kMethod = u"LoadRatingCodeSelectionComboBox";
  m_csErrorSource = u"CBaseDriveModDefDlg::LoadRatingCodeSelectionComboBox()";
  FreeRatingList();
  if (!m_bIsValidRevision) return 1;
  if (!LoadRatingList()) return 0;
  // LoadRatingList put its own name into m_csErrorSource, so the name is set again for the
  // failures explained below.
  m_csErrorSource = u"CBaseDriveModDefDlg::LoadRatingCodeSelectionComboBox()";
  std::vector<std::unique_ptr<RatingListEntry>> entries;
  if (!m_bRatingCodeListLoaded || m_csRatingCodeList.IsEmpty() ||
      !rating_list::ParseRatingList(
          std::u16string_view(m_csRatingCodeList.GetString(), static_cast<size_t>(m_csRatingCodeList.GetLength())),
          entries)) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: no usable rating list: %s", m_csRatingCodeList.GetString());
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // release() passes each entry from its unique_ptr to the dialog's list; from then on
  // FreeRatingList is what deletes it.
  for (std::unique_ptr<RatingListEntry>& entry : entries)
    if (!AppendRatingListEntry(entry.release())) return 0;

  HWND choice = CodeChoice();
  // Without a control the list is loaded all the same; only showing and selecting are left out.
  if (choice == nullptr) return 1;
  ::SendMessageW(choice, CB_RESETCONTENT, 0, 0);
  for (RatingListEntry* entry = m_pRatingList; entry != nullptr; entry = entry->pNext) {
    const CString text = FormatRatingText(*entry);
    const LRESULT line = ::SendMessageW(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    // The item data goes to the index CB_ADDSTRING returned, because a sorted combo box may insert
    // the line elsewhere than at the end. A negative index is CB_ERR or CB_ERRSPACE, and then
    // there is no line to mark.
    if (line >= 0) ::SendMessageW(choice, CB_SETITEMDATA, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(entry));
  }

  // Stays CB_ERR unless the drive's present rating is found among the lines; that value leads to
  // the first line being chosen at the end.
  LRESULT selected = CB_ERR;
  if (m_bIsValidRatingCode) {
    CComBSTR present;
    LONG value = 0, status = 0;
    const HRESULT hr =
        m_pIQXDriveSchemaManager != nullptr
            ? m_pIQXDriveSchemaManager->GetGenericData(m_nCachedSchemaInstance, kPresentRatingDataType, &present,
                                                       &value, &status)
            : E_POINTER;
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: calling GetGenericDatat: %08X ", Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
    // A temporary entry that only serves to format the present rating; it never joins
    // m_pRatingList.
    RatingListEntry rating;
    if (rating_list::ParsePresentRating(std::u16string_view(present.m_str != nullptr ? present.m_str : u"",
                                                            present.Length()),
                                        rating)) {
      const CString text = FormatRatingText(rating);
      // The start index -1 makes the search cover the choice from its first line.
      selected = ::SendMessageW(choice, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(text.GetString()));
      // The choice finds without regard to case; the present rating must match exactly.
      if (selected != CB_ERR) {
        if (ComboLineText(choice, selected) != text) selected = CB_ERR;
      }
    }
    if (selected != CB_ERR) {
      ::SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
      return 1;
    }
  }
  // Reached when the drive has no valid rating, or when its rating could not be parsed or is not
  // among the lines.
  if (::SendMessageW(choice, CB_GETCOUNT, 0, 0) > 0) {
    ::SendMessageW(choice, CB_SETCURSEL, 0, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the handler is called directly; without that the
    // dialog would keep the attributes of the rating it had before.
    OnSelchangeCbConfigCode();
  }
  return 1;
}

// Follows the same contract as LoadRatingList: text and flag are cleared first, 0 means a failure
// already explained, and a loaded list may still be empty. The revision has to be valid, because
// its major and minor numbers are part of the request.
BOOL CBaseDriveModDefDlg::LoadConfigList() {
  m_csErrorSource = u"CBaseDriveModDefDlg::LoadConfigList()";
  m_csCodeList.Empty();
  m_bCodeListLoaded = 0;
  if (!m_bIsValidRevision) {
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  drive_model::DriveDbListRequest request;
  request.list = drive_model::DriveDbList::kConfigCodes;
  request.nBrand = m_nDeviceBrandCode;
  request.nLanguage = m_nDeviceLanguageCode;
  request.nFamily = m_nDeviceFamilyCode;
  request.nMajor = m_nMajorRevision;
  request.nMinor = m_nMinorRevision;
  request.bEnglishWhenEmpty = true;
  const drive_model::DriveDbListAnswer answer = drive_model::FetchDriveDbList(m_pIQXDriveDBManager, request);
  // Taken over before the result is checked, so the dialog stays on language 0 even if the English
  // request failed.
  if (answer.bAskedInEnglish) m_nDeviceLanguageCode = 0;
  if (FAILED(answer.hr)) {
    TRACE_DUMP(1, Tag(u"LoadConfigList", 1), "ERROR: calling GetConfigCodeList: %08X ", Hex(answer.hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  m_csCodeList = CString(answer.text.c_str());
  m_bCodeListLoaded = 1;
  return 1;
}

// Fills the same control as the rating variant, but each line carries the code number itself
// instead of a pointer, so nothing has to outlive the choice. An invalid revision gives an empty
// choice and the result 1.
BOOL CBaseDriveModDefDlg::LoadConfigCodeSelectionComboBox() {
  constexpr const WCHAR* kMethod = u"LoadConfigCodeSelectionComboBox";
  m_csErrorSource = u"CBaseDriveModDefDlg::LoadConfigCodeSelectionComboBox()";
  HWND choice = CodeChoice();
  if (choice != nullptr) ::SendMessageW(choice, CB_RESETCONTENT, 0, 0);
  if (!m_bIsValidRevision) return 1;
  if (!LoadConfigList()) return 0;
  m_csErrorSource = u"CBaseDriveModDefDlg::LoadConfigCodeSelectionComboBox()";
  std::vector<drive_model::ListedConfigCode> codes;
  drive_model::ListRefusal refusal;
  if (!m_bCodeListLoaded || m_csCodeList.IsEmpty() ||
      !drive_model::ReadConfigCodeEntries(
          std::u16string_view(m_csCodeList.GetString(), static_cast<size_t>(m_csCodeList.GetLength())), codes,
          refusal)) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: no usable configuration code list.  Length: %d", m_csCodeList.GetLength());
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  if (choice == nullptr) return 1;
  for (const drive_model::ListedConfigCode& code : codes) {
    const LRESULT line = ::SendMessageW(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(code.description.c_str()));
    if (line >= 0) ::SendMessageW(choice, CB_SETITEMDATA, static_cast<WPARAM>(line), static_cast<LPARAM>(code.nCode));
  }
  const LRESULT lines = ::SendMessageW(choice, CB_GETCOUNT, 0, 0);
  if (!m_bIsValidConfigCode) {
    // The cache follows the first code at once; the explanation tells which code it replaced.
    if (lines > 0) {
      // Kept before the handler runs, because the handler moves the cache to the first code and
      // reloads the device attributes.
      m_nReplacedConfigCode = m_nDeviceConfigCode;
      ::SendMessageW(choice, CB_SETCURSEL, 0, 0);
      OnSelchangeCbConfigCode();
    }
    return 1;
  }
  // The line is found by its code and not by its description. If the drive's code is not listed,
  // nothing is selected and the result is still 1.
  for (LRESULT line = 0; line < lines; ++line) {
    if (static_cast<int>(::SendMessageW(choice, CB_GETITEMDATA, static_cast<WPARAM>(line), 0)) == m_nDeviceConfigCode) {
      ::SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(line), 0);
      break;
    }
  }
  return 1;
}

// Two answers are given: the return value says whether the question could be settled, and *valid
// holds the verdict. A dialog that uses rating codes accepts any code without asking the model.
BOOL CBaseDriveModDefDlg::IsNewConfigCodeValid(int code, BOOL* valid) {
  m_csErrorSource = u"CBaseDriveModDefDlg::IsNewConfigCodeValid()";
  if (m_bUsesRatingCode) {
    if (valid != nullptr) *valid = 1;
    return 1;
  }
  if (valid != nullptr) *valid = 0;
  // The question goes to the cache tree once one has been built, otherwise to the working tree.
  const int tree = m_nCachedSchemaInstance != 0 ? drive_module::kModuleCache : drive_module::kModuleWorking;
  LONG flag = 0;
  const HRESULT hr = m_spIDriveModule != nullptr ? m_spIDriveModule->GetModuleAttributeFlag(
                                                       tree, drive_module::kFlagNewConfigCodeValid, code, 0, &flag)
                                                 : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(u"IsNewConfigCodeValid", 1), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", tree,
               drive_module::kFlagNewConfigCodeValid, Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // Only a flag of exactly 1 counts as valid; any other value leaves *valid at 0.
  if (valid != nullptr && flag == 1) *valid = 1;
  return 1;
}

// Has three outcomes. 0 is a failure already explained, 1 with *changed at 0 means that the code
// was the same or was refused, and 1 with *changed at 1 means that the cache has moved. In a
// rating code dialog it returns before it touches *changed, so the caller has to initialise that.
BOOL CBaseDriveModDefDlg::UpdateCacheForConfigCodeChange(BOOL* changed) {
  constexpr const WCHAR* kMethod = u"UpdateCacheForConfigCodeChange";
  if (m_bUsesRatingCode) return 1;
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateCacheForConfigCodeChange()";
  if (changed != nullptr) *changed = 0;
  HWND choice = CodeChoice();
  const LRESULT index = choice != nullptr ? ::SendMessageW(choice, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (index == CB_ERR) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: No config code selected. nIndex: %d", static_cast<int>(index));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  const int code = static_cast<int>(::SendMessageW(choice, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  // Choosing the present code again costs no call to the model and leaves *changed at 0.
  if (code == m_nDeviceConfigCode) return 1;
  BOOL valid = 0;
  if (!IsNewConfigCodeValid(code, &valid)) return 0;
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateCacheForConfigCodeChange()";
  if (!valid) {
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Invalid ConfigCode: %d", code);
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  int cache = 0;
  HRESULT hr = m_spIDriveModule != nullptr
                   ? m_spIDriveModule->ChangeConfigCode(drive_module::kModuleCache, 0, code, &cache)
                   : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: Call to ChangeConfigCode(): %08X ConfigCode: %d", Hex(hr), code);
    // Where the model's cache tree stands decides what the failure means. With 57 as the cached
    // instance, a model still reporting 57 has refused the code, while one reporting 91 has moved
    // and 91 is taken over. The module pointer is not null here, since IsNewConfigCodeValid fails
    // for a null one.
    int tree = 0;
    const HRESULT where = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache,
                                                               drive_module::kAttrPortSchemaInstance, 0, &tree);
    // The drive model leaves the cache as it was when the database refuses the drive's settings in the new
    // configuration: the choice goes back to the drive's configuration, and the user learns why.
    if (SUCCEEDED(where) && tree == m_nCachedSchemaInstance) {
      // The result is 1 with *changed still 0, so OnSelchangeCbConfigCode stops without reloading
      // anything or marking the caption.
      RefuseConfigCodeChange(choice, index);
      return 1;
    }
    // The change failed after the model had moved its cache tree (or where the tree is cannot be told): nothing
    // may say that the configuration stayed. The dialog works on the tree the model has, and explains the failure.
    if (SUCCEEDED(where) && tree > 0) TakeCacheTree(kMethod, tree);
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  TakeCacheTree(kMethod, cache);
  if (changed != nullptr) *changed = 1;
  return 1;
}

// Moves the dialog to another cache tree. The English instance is read from the model first, then
// both members are set together. If that read fails, the previous English instance is kept and the
// failure is only traced, under the name of the calling method.
void CBaseDriveModDefDlg::TakeCacheTree(const WCHAR* method, int cache) {
  int englishCache = m_nCachedEnglishSchemaInstance;
  const HRESULT hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish,
                                                          drive_module::kAttrPortSchemaInstance, 0, &englishCache);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(method, 4), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", drive_module::kModuleCacheEnglish,
               drive_module::kAttrPortSchemaInstance, Hex(hr));
    // A failed call may have written to its out parameter, so the previous value is put back.
    englishCache = m_nCachedEnglishSchemaInstance;
  }
  m_nCachedSchemaInstance = cache;
  m_nCachedEnglishSchemaInstance = englishCache;
}

// Expects that the cache has not moved: it searches for m_nDeviceConfigCode and puts the selection
// back on that line. CB_SETCURSEL sends no notification, so this does not run the change handler
// again.
void CBaseDriveModDefDlg::RefuseConfigCodeChange(HWND choice, LRESULT refused) {
  const CString chosen = ComboLineText(choice, refused);
  CString kept;
  const LRESULT lines = ::SendMessageW(choice, CB_GETCOUNT, 0, 0);
  LRESULT present = CB_ERR;
  for (LRESULT line = 0; line < lines && present == CB_ERR; ++line)
    if (static_cast<int>(::SendMessageW(choice, CB_GETITEMDATA, static_cast<WPARAM>(line), 0)) == m_nDeviceConfigCode)
      present = line;
  // If no line carries the drive's code, present is still CB_ERR, the kept text stays empty, and
  // CB_SETCURSEL with -1 clears the selection.
  if (present != CB_ERR) kept = ComboLineText(choice, present);
  ::SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(present), 0);
  // The selection is already back when the box opens, so the dialog behind it shows the
  // configuration that was kept. The resource text takes three inserts, the refused description
  // being both the first and the third.
  OwnedMessageBox(InsertTexts(LoadResourceText(moddef_ids::kStrConfigCodeRefused), {chosen, kept, chosen}),
                  LoadResourceText(moddef_ids::kStrConfigCodeRefusedCaption), MB_OK | MB_ICONINFORMATION);
}

// Runs when the user picks a line, and is also called by the two loaders after they select the
// first line themselves. A rating code dialog skips the cache move and goes straight to reloading
// the attributes.
void CBaseDriveModDefDlg::OnSelchangeCbConfigCode() {
  TRACE_DUMP(3, Tag(u"OnSelchangeCbConfigCode", 1), "Entered:");
  if (!m_bUsesRatingCode) {
    BOOL changed = 0;
    if (!UpdateCacheForConfigCodeChange(&changed) || !changed) return;
  }
  // The explanation and the caption follow only a successful reload, so a failed one does not mark
  // the definition as modified.
  if (LoadDeviceAttributes(drive_module::kModuleCache)) {
    UpdateExplanation();
    MarkCaptionModified();
  }
}
