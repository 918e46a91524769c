// The firmware revision side of the drive definition dialog: the revision choices from the host's lists, the
// refresh of every control, and the move of the cache tree to a newly chosen revision.
#include <vector>

#include "PVComponents/DriveDbListFetch.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "definition/ModDefIds.h"
#include "kpl/text/wcs.h"
#include "services/DriveModuleCodes.h"

namespace {

using basedrive_trace::Tag;
using basedrive_trace::Hex;

// Applies only to the choices built from the host's lists in
// InitializeRevisionControlsFromModule(). A module whose own major is lower can still be offered
// that one.
constexpr LONG kFirstOfferedModuleMajorRevision = 13;
constexpr LONG kOfferedMinorRevisions = 10;  // the most minors offered for a major
constexpr UINT kRevisionChangeFailedText = 198;

// "%d;" of every element of a one-dimensional array of longs from `first` on.
CString RevisionsFrom(SAFEARRAY* revisions, LONG first) {
  CString list;
  // The starting bounds describe an empty range. A null array or a failed bounds query returns the
  // empty text, which the caller reads as no major on offer.
  LONG lower = 0, upper = -1;
  if (revisions == nullptr || FAILED(SafeArrayGetLBound(revisions, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(revisions, 1, &upper)))
    return list;
  // The bounds of a SAFEARRAY are inclusive and the lower one need not be 0, so the loop runs from
  // the reported lower to the reported upper bound.
  for (LONG index = lower; index <= upper; ++index) {
    LONG revision = 0;
    // An element that cannot be read is skipped like one that is too low. With 13 as the first,
    // the elements 12, 13 and 14 give "13;14;".
    if (FAILED(SafeArrayGetElement(revisions, &index, &revision)) || revision < first) continue;
    CString item;
    item.Format(u"%d;", static_cast<int>(revision));
    list += item;
  }
  return list;
}

// Whether a listed revision text goes into the revision list box: the part after its first "." (the whole text
// without one) must read as a number other than 0.
bool IsShownRevision(const std::u16string& text) {
  // "5.001" leaves "001", which reads as 1 and is shown; "5.000" reads as 0 and is left out. A
  // text without a point is tested whole, and one that does not begin with a number also reads as
  // 0.
  const size_t dot = text.find(u'.');
  const std::u16string minor = dot == std::u16string::npos ? text : text.substr(dot + 1);
  return _wtoi(minor.c_str()) != 0;
}

}  // namespace

// ---- the choices ---------------------------------------------------------------------------------------------------

HRESULT CBaseDriveModDefDlg::UpdateControls() {
  // Each step runs only if the one before gave exactly S_OK. Any other result, a success code such
  // as S_FALSE included, ends the chain and is returned, and the explanation is then not
  // refreshed.
  HRESULT hr = InitializeRevisionControls() ? S_OK : E_FAIL;
  if (hr == S_OK) hr = RefreshKeyingChoiceFromCache();
  if (hr == S_OK) hr = UpdateFieldGridCells();
  if (hr == S_OK) UpdateExplanation();
  return hr;
}

// With a valid revision both choices are filled from the drive module's lists. Otherwise each
// offers just the loaded revision, so major 5 gives the list "5;", and the revision list box is
// filled to show what exists.
BOOL CBaseDriveModDefDlg::InitializeRevisionControls() {
  m_csErrorSource = u"CBaseDriveModDefDlg::InitializeRevisionControls()";
  // The minor choice is filled only after the major one succeeded. Both functions show their own
  // error, so nothing is explained again here.
  if (m_bIsValidRevision) return UpdateMajorRevisionControl() && UpdateMinorRevisionControl(m_nMajorRevision);
  CString major, minor;
  major.Format(u"%d;", m_nMajorRevision);
  minor.Format(u"%d;", m_nMinorRevision);
  if (!FillMajorRevisionChoice(major, m_nMajorRevision) || !FillMinorRevisionChoice(minor, m_nMinorRevision)) {
    TRACE_DUMP(1, Tag(u"InitializeRevisionControls", 1), "ERROR: Call to UpdateRevisionList failed.");
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  if (!LoadRevisionList()) return 0;
  return UpdateIOControls();
}

BOOL CBaseDriveModDefDlg::InitializeRevisionControlsFromModule() {
  IModule* module = GetModule();
  LONG major = 0, minor = 0;
  // The two arrays belong to this function once GetRevisionLists() has filled them. They are
  // destroyed below before the first return, and a return added earlier would leak them.
  SAFEARRAY* majors = nullptr;
  SAFEARRAY* highestMinors = nullptr;
  if (module != nullptr) {
    module->get_MajorRevision(&major);
    module->get_MinorRevision(&minor);
    module->GetRevisionLists(&majors, &highestMinors);
  }
  // Only what the host's catalogue holds is offered: its majors from the first offered one on, or, when it holds
  // none so high, the module's own major alone (an empty choice showed no revision; another major would take the
  // module out of its format), and the minors up to the highest it holds for the module's major (a minor it does
  // not hold gave the module a revision the catalogue lacks).
  CString list = RevisionsFrom(majors, kFirstOfferedModuleMajorRevision);
  // Taken before the module's own major may be added below, so the mark records that the catalogue
  // holds no major from 13 on, even if the choice then shows one entry.
  m_bNoOtherCardOnlyMajor = list.IsEmpty() ? 1 : 0;
  CString minors;
  LONG lower = 0, upper = -1;
  // The arrays run in parallel: the highest minor of a major stands at the same index, so the
  // bounds of the first serve for both.
  if (majors != nullptr && highestMinors != nullptr && SUCCEEDED(SafeArrayGetLBound(majors, 1, &lower)) &&
      SUCCEEDED(SafeArrayGetUBound(majors, 1, &upper)))
    for (LONG index = lower; index <= upper; ++index) {
      LONG listed = 0, highest = 0;
      if (FAILED(SafeArrayGetElement(majors, &index, &listed)) || listed != major ||
          FAILED(SafeArrayGetElement(highestMinors, &index, &highest)))
        continue;
      // The module's own major is added only when the catalogue lists it and nothing from 13 on
      // was found. With majors 11 and 12 and a module at 12, the choice is "12;".
      if (list.IsEmpty()) list.Format(u"%d;", static_cast<int>(major));
      // Minors start at 1 and stop at the lower of the two limits: a highest minor of 4 gives
      // "1;2;3;4;", while 20 stops at 10.
      for (LONG value = 1; value <= highest && value <= kOfferedMinorRevisions; ++value) {
        CString item;
        item.Format(u"%d;", static_cast<int>(value));
        minors += item;
      }
    }
  // Reached when the lists are absent, do not hold the module's major, or give it no minor above
  // 0; the full range of ten is then offered.
  if (minors.IsEmpty()) minors = u"1;2;3;4;5;6;7;8;9;10;";
  if (majors != nullptr) SafeArrayDestroy(majors);
  if (highestMinors != nullptr) SafeArrayDestroy(highestMinors);
  if (!FillMajorRevisionChoice(list, static_cast<int>(major))) return 0;
  return FillMinorRevisionChoice(minors, static_cast<int>(minor));
}

// Fills the major choice and selects the loaded major in it. It shows its own errors, so a caller
// has only to pass the 0 on.
BOOL CBaseDriveModDefDlg::UpdateMajorRevisionControl() {
  constexpr const WCHAR* kMethod = u"UpdateMajorRevisionControl";
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateMajorRevisionControl()";
  // The cache tree is asked once it has a schema instance; until then the working module supplies
  // the list.
  const int tree = m_nCachedSchemaInstance != 0 ? drive_module::kModuleCache : drive_module::kModuleWorking;
  CComBSTR list;
  const HRESULT hr = m_spIDriveModule != nullptr
                         ? m_spIDriveModule->GetModuleTextAttribute(tree, drive_module::kTextMajorRevisions, 0, &list)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: Call to GetModuleTextAttribute(%d, %d): %08X", tree,
               drive_module::kTextMajorRevisions, Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // A call that succeeds with an empty list is still a failure here, since a drive without any
  // major leaves nothing to choose.
  if (list.Length() == 0) {
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: There are no valid drive FW revisions");
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  if (!FillMajorRevisionChoice(CString(list.m_str), m_nMajorRevision)) {
    TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: Call to UpdateRevisionList failed.");
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  return 1;
}

// The list belongs to the major given, which need not be the loaded one, while the minor to select
// is always the loaded one.
BOOL CBaseDriveModDefDlg::UpdateMinorRevisionControl(int majorRevision) {
  constexpr const WCHAR* kMethod = u"UpdateMinorRevisionControl";
  m_csErrorSource = u"CBaseDriveModDefDlg::UpdateMinorRevisionControl()";
  const int tree = m_nCachedSchemaInstance != 0 ? drive_module::kModuleCache : drive_module::kModuleWorking;
  CComBSTR list;
  const HRESULT hr = m_spIDriveModule != nullptr ? m_spIDriveModule->GetModuleTextAttribute(
                                                       tree, drive_module::kTextMinorRevisions, majorRevision, &list)
                                                 : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: Call to GetModuleTextAttribute(%d, %d): %08X", tree,
               drive_module::kTextMinorRevisions, Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // A null list is passed on as an empty text, so unlike for the majors, it is left to the filling
  // function to accept or refuse it.
  if (!FillMinorRevisionChoice(list.m_str != nullptr ? CString(list.m_str) : CString(), m_nMinorRevision)) {
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Call to UpdateRevisionList failed.");
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  return 1;
}

// Fetches the revision texts for the current brand, language, family and configuration and puts
// them into the list box. Only a failed fetch or a refused list gives 0; an empty list or a
// missing list box counts as success.
BOOL CBaseDriveModDefDlg::LoadRevisionList() {
  constexpr const WCHAR* kMethod = u"LoadRevisionList";
  m_csErrorSource = u"CBaseDriveModDefDlg::LoadRevisionList()";
  drive_model::DriveDbListRequest request;
  // The multi-drive test comes first, so such a module uses the peripheral list even when it also
  // uses a rating code.
  request.list = m_bIsMultiDrive     ? drive_model::DriveDbList::kPeripheralRevisions
                 : m_bUsesRatingCode ? drive_model::DriveDbList::kRatingRevisions
                                     : drive_model::DriveDbList::kRevisions;
  request.nBrand = m_nDeviceBrandCode;
  request.nLanguage = m_nDeviceLanguageCode;
  request.nFamily = m_nDeviceFamilyCode;
  request.nConfig = m_nDeviceConfigCode;
  // The peripheral list is quick; the drive lists may take the server a while.
  request.pBracket = m_bIsMultiDrive ? nullptr : this;
  request.bEnglishWhenEmpty = true;
  std::vector<drive_model::ListedRevisionEntry> revisions;
  drive_model::DriveDbListAnswer answer;
  const bool read = drive_model::FetchRevisionEntries(m_pIQXDriveDBManager, request, revisions, answer);
  // When the list came only from the English retry, the dialog changes its language code to 0, and
  // later requests and revision changes use it too. An empty English answer leaves the language
  // alone.
  if (answer.bAskedInEnglish && !answer.text.empty()) m_nDeviceLanguageCode = 0;
  if (FAILED(answer.hr)) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: Call to GetRevisionList(): %08X", Hex(answer.hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // Tested before the read result, so that an empty answer is traced and accepted and does not end
  // up as a refused list.
  if (answer.text.empty()) {
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: No revision list returned.  Length: %d", 0);
    return 1;
  }
  if (!read) {
    TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: Revision list refused.  Length: %d", answer.refusal.nLength);
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  HWND box = m_hWnd != nullptr && ::IsWindow(m_hWnd) ? ::GetDlgItem(m_hWnd, moddef_ids::kRevisionList) : nullptr;
  if (box == nullptr) return 1;
  ::SendMessageW(box, LB_RESETCONTENT, 0, 0);
  for (const drive_model::ListedRevisionEntry& revision : revisions)
    if (IsShownRevision(revision.text))
      ::SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(revision.text.c_str()));
  return 1;
}

// ---- the move of the cache tree ------------------------------------------------------------------------------------

BOOL CBaseDriveModDefDlg::UpdateCacheForRevisionChange(BOOL* changed) {
  // Settles on a revision, changes the cache tree to it, then takes over the new schema instances.
  // A 1 with changed still 0 means there was nothing to do. An invalid revision is first replaced
  // by the highest minor of the new major, then, for drives without a rating code, paired with a
  // default configuration code.
  constexpr const WCHAR* kMethod = u"UpdateCacheForRevisionChange";
  // Emptied so that the text of an earlier operation is not shown as the reason if this change is
  // refused.
  m_csErrorSource.Empty();
  if (changed != nullptr) *changed = 0;
  // A choice without a selection stands for the loaded revision: nothing else was chosen there.
  int major = m_nMajorRevision, minor = m_nMinorRevision;
  if (!SelectedMajorRevision(&major)) major = m_nMajorRevision;
  if (!SelectedMinorRevision(&minor)) minor = m_nMinorRevision;
  // The same revision still goes through the change when the cache has no schema instance yet.
  if (major == m_nMajorRevision && minor == m_nMinorRevision && m_nCachedSchemaInstance != 0) return 1;
  if (m_spIDriveModule == nullptr) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: no IDriveModule");
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }

  BOOL valid = 0;
  if (!IsNewRevisionValid(major, minor, &valid)) return 0;
  const bool majorChanged = major != m_nMajorRevision;
  // Only a new major allows the minor to be replaced. If 13 is chosen while the minor still shows
  // 5 and the host has 1 to 3 for it, the minor becomes 3 and the pair is tested again. An invalid
  // minor under the loaded major is not replaced.
  if (!valid && majorChanged) {
    int lowest = 0, highest = 0;
    const HRESULT hr =
        m_spIDriveModule->GetHostMinorRevisionRange(drive_module::kModuleCache, major, &lowest, &highest);
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Call to GetHostMinorRevisionRange(): %08X MajorRev: %d", Hex(hr), major);
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
    minor = highest;
    if (!IsNewRevisionValid(major, minor, &valid)) return 0;
  }
  // -1 stands for no replacement code and sends the change to the plain revision call further
  // down.
  int configCode = -1;
  if (!valid && majorChanged && !m_bUsesRatingCode) {
    const HRESULT hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdDefaultConfigAndRating,
                                                   major, minor, &configCode);
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: Call to DoCommand(): %08X Command: %d", Hex(hr),
                 drive_module::kCmdDefaultConfigAndRating);
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
    // The default code was supplied for this very revision, so the pair now counts as valid and
    // passes the test below.
    valid = 1;
  }
  // What gets here as invalid without a rating code is a minor that does not fit the loaded major.
  // Drives with a rating code go on, since the first change call below handles their invalid case.
  if (!valid && !m_bUsesRatingCode) {
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }

  int cache = 0;
  HRESULT hr = S_OK;
  bool withCode = true;
  // One of three calls is made: by rating options for an invalid revision of a rating code drive,
  // by configuration code when a default was fetched, and otherwise by revision alone. withCode
  // only selects the trace text.
  if (m_bUsesRatingCode && !valid) {
    hr = m_spIDriveModule->ChangeFirmwareRevisionRatingCodeLanguage(
        drive_module::kModuleCache, 0, major, minor, 0, m_nDeviceRatingOptions, m_nDeviceLanguageCode, &cache);
  } else if (configCode != -1) {
    hr = m_spIDriveModule->ChangeFirmwareRevisionConfigCodeLanguage(drive_module::kModuleCache, 0, major, minor,
                                                                    configCode, m_nDeviceLanguageCode, &cache);
  } else {
    withCode = false;
    hr = m_spIDriveModule->ChangeFirmwareRevision(drive_module::kModuleCache, 0, major, minor, &cache);
  }
  if (FAILED(hr)) {
    if (withCode)
      TRACE_DUMP(1, Tag(kMethod, 4), "ERROR: Call to ChangeFirmwareRevisionConfigCodeLanguage(): %08X MajorRev: %d MinorRev: %d",
                 Hex(hr), major, minor);
    else
      TRACE_DUMP(1, Tag(kMethod, 4), "ERROR: Call to ChangeFirmwareRevision(): %08X MajorRev: %d MinorRev: %d", Hex(hr),
                 major, minor);
    m_csErrorSource = LoadResourceText(kRevisionChangeFailedText);
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // Starts from the present English instance, which is kept if the query fails; the change of the
  // main tree is not given up for that.
  int english = m_nCachedEnglishSchemaInstance;
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish, drive_module::kAttrPortSchemaInstance, 0,
                                            &english);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 5), "ERROR: Call to ChangeFirmwareRevision(): %08X MajorRev: %d MinorRev: %d", Hex(hr),
               major, minor);
    english = m_nCachedEnglishSchemaInstance;
  }
  // The members are replaced only after the change call succeeded, so a refused change leaves the
  // dialog on its previous instances.
  m_nCachedSchemaInstance = cache;
  m_nCachedEnglishSchemaInstance = english;
  if (!m_bIsFennick && !ReadConnectedCommModule(kMethod)) return 0;
  // Set as the last step, so the caller sees 1 only when the tree was changed and, where needed,
  // the communication module was read again.
  if (changed != nullptr) *changed = 1;
  return 1;
}
