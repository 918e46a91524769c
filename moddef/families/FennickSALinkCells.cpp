// The embedded-controller drive's static-assembly cells: the fixed words' member names, the parameter choices
// of the REAL and INTEGER words (always English tag names), the check of the cached links against them, the
// choice lists in the cells and the cached links shown and taken back.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "controls/ModDataGrid.h"
#include "families/FennickModDefDlg.h"
#include "families/FennickTrace.h"

#include <set>

namespace {

// Builds and shows the contents of the word cells. UpdateSAlinksCacheAndChoicesCacheFromDBMgr
// reads the layout, names the fixed words and fills the choice maps from the drive's parameters.
// UpdateSAlinksChoicesControlsFromCache then turns the maps into drop-down lists, and
// UpdateSAlinksControlsFromCache selects the cached links in them; they must run in that order,
// which m_bChoicesLoaded enforces. UpdateSAlinkCacheFromCell goes the other way and turns a cell's
// text back into a parameter number. A link of 0 stands for an undefined word throughout.
constexpr long kFnkFirstParameterTable = 1, kFnkLastParameterTable = 2;
// A parameter whose flag 2 is zero is skipped. Flag 6 admits it to the input choices and flag 5 to
// the output choices, so one parameter can appear in both.
constexpr long kFnkFlagOffered = 2, kFnkFlagOutputLink = 5, kFnkFlagInputLink = 6, kFnkAttributeDataType = 5;
// The grid kit's code of the system window colour (index 5).
constexpr COLORREF kFnkGridWindowColour = 5 | 0xEF000000;
// The message box kit shows no box of style 0: a removed link is told with the warning icon.
constexpr UINT kFnkRemovedLinkBox = MB_OK | MB_ICONEXCLAMATION;
// GetPredefinedFennickTag's member kinds.
constexpr int kFnkInputMember = 1, kFnkOutputMember = 2;

// Types 7 to 14, and those above 15, are left out of the choices without an error.
bool IsFnkOfferedType(long type) { return (type >= 0 && type <= 6) || type == 15; }
// Parameters that keep their place in the choices beside a fixed word of the same name, marked "_param".
bool IsFnkRenamedParameter(long parameter) { return parameter == 151 || parameter == 155; }

// Restores the grid's read-only lock as it was when the scope began.
class FnkGridLockScope {
 public:
  // The former state is remembered instead of assumed, so a scope inside another leaves the grid
  // unlocked for the outer one. A null parameter object makes the scope do nothing.
  explicit FnkGridLockScope(CGXGridParam* param) : param_(param), locked_(param != nullptr && param->IsLockReadOnly()) {
    if (param_ != nullptr) param_->SetLockReadOnly(FALSE);
  }
  ~FnkGridLockScope() {
    if (param_ != nullptr) param_->SetLockReadOnly(locked_);
  }
  // A copy would restore the lock a second time, possibly while another scope still needs it
  // lifted.
  FnkGridLockScope(const FnkGridLockScope&) = delete;
  FnkGridLockScope& operator=(const FnkGridLockScope&) = delete;

 private:
  CGXGridParam* param_;
  BOOL locked_;
};

}  // namespace

// The pointer leads into the map and holds only until the choices are rebuilt. The text is in the
// current sort's form, as the cells show it.
const std::u16string* CFennickModDefDlg::ChoiceText(int kind, int direction, int parameter) const {
  const ParameterToChoice& map =
      m_mapParameterToChoice[static_cast<size_t>(kind)][static_cast<size_t>(direction)][m_bSortByNumber ? 1 : 0];
  const auto found = map.find(parameter);
  return found != map.end() ? &found->second : nullptr;
}

// Looking at one sort is enough, because EnterChoice puts each parameter into both.
bool CFennickModDefDlg::IsAmongChoices(int kind, int direction, int parameter) const {
  return m_mapParameterToChoice[static_cast<size_t>(kind)][static_cast<size_t>(direction)][0].count(parameter) != 0;
}

// The number counts within the word's own kind, from 00. With REAL words from row 6 and INTEGER
// words from row 14, row 7 ends in 01 and row 16 in 02.
CString CFennickModDefDlg::UndefinedText(int direction, int row) const {
  const int kind = KindOfRow(direction, row);
  const int position = row - (kind == 0 ? FirstRealRow(direction) : FirstIntegerRow(direction));
  CString text;
  text.Format(u"%s%02d", LoadResourceText(kind == 0 ? fennick::kUndefinedReal : fennick::kUndefinedInteger).GetString(),
              position);
  return text;
}

// Callers hold a FnkGridLockScope, since the cell may already be read-only from an earlier layout.
void CFennickModDefDlg::SetStaticCell(long row, long column, const CString& text) {
  CGXStyle style;
  style.SetControl(GX_IDS_CTRL_STATIC).SetEnabled(FALSE).SetReadOnly(TRUE).SetInterior(kGridButtonFace).SetValue(text);
  ApplyGridCellStyle(CGXRange(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column)), style);
}

// The word counts from 0. On a failure the name is left unchanged; a null text from the drive
// module gives an empty name.
BOOL CFennickModDefDlg::FixedMemberName(long configId, int direction, int word, CString* name) {
  CComBSTR text;
  const HRESULT hr = m_spIDriveModule != nullptr
                         ? m_spIDriveModule->GetPredefinedFennickTag(static_cast<int>(configId),
                                                                     direction == 0 ? kFnkInputMember : kFnkOutputMember,
                                                                     word, &text)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, fennick::ChoicesTag(u"04"), "ERROR: calling GetParameterName: %08X ", fennick::Hex(hr));
    return FALSE;
  }
  *name = CString(text.m_str != nullptr ? text.m_str : u"");
  return TRUE;
}

// Parameter 12 named Speed is entered as "Speed - 12" for the sort by name and "12 - Speed" for
// the sort by number. The number in the text keeps parameters of the same name apart in the maps
// keyed by text.
void CFennickModDefDlg::EnterChoice(int direction, int parameter, const CString& name) {
  CString byName, byNumber;
  byName.Format(u"%s - %d", name.GetString(), parameter);
  byNumber.Format(u"%d - %s", parameter, name.GetString());
  // Both kinds receive the parameter, so REAL and INTEGER words of a direction offer the same
  // choices.
  for (size_t kind = 0; kind < 2; ++kind) {
    auto& toParameter = m_mapChoiceToParameter[kind][static_cast<size_t>(direction)];
    auto& toChoice = m_mapParameterToChoice[kind][static_cast<size_t>(direction)];
    toParameter[0][std::u16string(byName.View())] = parameter;
    toParameter[1][std::u16string(byNumber.View())] = parameter;
    toChoice[0][parameter] = std::u16string(byName.View());
    toChoice[1][parameter] = std::u16string(byNumber.View());
  }
}

// Without both schema instances there is nothing to read, which counts as success. A return of 0
// can leave the maps partly filled, but m_bChoicesLoaded is then 0 if the rebuilding had begun.
int CFennickModDefDlg::UpdateSAlinksCacheAndChoicesCacheFromDBMgr() {
  constexpr const WCHAR* kMethod = u"UpdateSAlinksCacheAndChoicesCacheFromDBMgr";
  SetOperation(kMethod);
  if (m_nCachedSchemaInstance < 1 || m_nCachedEnglishSchemaInstance < 1) return 1;
  const long configId = GetConfigID();
  // The layout comes first: the fixed word counts and first rows used below are set by this call.
  if (!GetIOMemberData(configId)) return 0;
  LONG first = 0, last = 0, count = 0, ignored = 0;
  HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                   ? m_pIQXDriveSchemaManager->GetDataTableStatistics(m_nCachedSchemaInstance, kFnkFirstParameterTable,
                                                                      &first, &ignored, &count)
                   : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, fennick::Tag(kMethod, 2), "ERROR: calling GetDataTableStatistics: %08X ", fennick::Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // The first table gives the lowest parameter and the second the highest, so the loop below spans
  // both. The manager needs no second null test, as a null one has already returned above.
  hr = m_pIQXDriveSchemaManager->GetDataTableStatistics(m_nCachedSchemaInstance, kFnkLastParameterTable, &ignored,
                                                        &last, &count);
  if (FAILED(hr)) {
    TRACE_DUMP(1, fennick::Tag(kMethod, 3), "ERROR: calling GetDataTableStatistics: %08X ", fennick::Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }

  // From here until the cells have their new lists, UpdateSAlinksControlsFromCache refuses to run,
  // so no link is matched against half-built choices.
  m_bChoicesLoaded = 0;
  FnkGridLockScope lock(m_gridModData.GetParam());
  // The fixed words: their member names shown, and the names and links they take kept from the choices.
  std::array<std::set<std::u16string>, 2> fixedNames;
  std::array<std::set<int>, 2> fixedLinks;
  for (int direction = 0; direction < 2; ++direction) {
    const int fixedWords = direction == 0 ? m_nInputFixedWords : m_nOutputFixedWords;
    for (int row = 1; row <= fixedWords && row <= kWords; ++row) {
      CString name;
      if (!FixedMemberName(configId, direction, row - 1, &name)) {
        ShowErrorExplanation(m_csErrorSource);
        return 0;
      }
      fixedNames[static_cast<size_t>(direction)].insert(std::u16string(name.View()));
      // A fixed word without a link adds 0, which excludes nothing because the loop below takes
      // only parameters above 0.
      fixedLinks[static_cast<size_t>(direction)].insert(DirectionLinks(direction)[static_cast<size_t>(row - 1)]);
      SetStaticCell(row, direction + 1, name);
    }
  }
  // Cleared before the branch for fixed links, so that ids 105 to 109 do not keep the choices of
  // an earlier configuration.
  for (auto& kinds : m_mapChoiceToParameter)
    for (auto& directions : kinds)
      for (auto& map : directions) map.clear();
  for (auto& kinds : m_mapParameterToChoice)
    for (auto& directions : kinds)
      for (auto& map : directions) map.clear();

  if (!IsKnownConfigID(configId)) {
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // These configurations need no parameter data: their REAL and INTEGER words get a numbered
  // static text and the method ends here.
  if (!AreLinksSelectable(configId)) {
    for (int direction = 0; direction < 2; ++direction) {
      const CString realText = LoadResourceText(fennick::kStaticRealWord);
      const CString integerText = LoadResourceText(fennick::kStaticIntegerWord);
      // The test for row 1 keeps the loop from running while the first row still has its initial
      // -1.
      for (int row = FirstRealRow(direction); row >= 1 && row <= kWords; ++row) {
        const int kind = KindOfRow(direction, row);
        const CString& format = kind == 0 ? realText : integerText;
        if (format.IsEmpty()) continue;
        CString text;
        text.FormatMessage(format, row - (kind == 0 ? FirstRealRow(direction) : FirstIntegerRow(direction)));
        SetStaticCell(row, direction + 1, text);
      }
    }
    return 1;
  }

  // A first parameter of 0 ends the loop at once. Any failed read gives up the whole build, not
  // just that parameter.
  for (LONG p = first; p <= last && p > 0; ++p) {
    LONG offered = 0;
    if (FAILED(hr = m_pIQXDriveParameter->GetParameterAttributeFlag(m_nCachedSchemaInstance, p, kFnkFlagOffered,
                                                                    &offered))) {
      TRACE_DUMP(1, fennick::ChoicesTag(u"05.5"), "ERROR: calling GetParameterAttributeFlag: %08X ", fennick::Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
    if (offered == 0) continue;
    LONG type = 0, outputEligible = 0, inputEligible = 0;
    if (FAILED(hr = m_pIQXDriveParameter->GetParameterAttribute(m_nCachedSchemaInstance, p, kFnkAttributeDataType,
                                                                &type))) {
      TRACE_DUMP(1, fennick::ChoicesTag(u"05.6"), "ERROR: calling GetParameterAttribute: %08X ", fennick::Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
    // The second flag is read only if the first read succeeded, so one test and one trace cover
    // both.
    hr = m_pIQXDriveParameter->GetParameterAttributeFlag(m_nCachedSchemaInstance, p, kFnkFlagOutputLink,
                                                         &outputEligible);
    if (SUCCEEDED(hr))
      hr = m_pIQXDriveParameter->GetParameterAttributeFlag(m_nCachedSchemaInstance, p, kFnkFlagInputLink,
                                                           &inputEligible);
    if (FAILED(hr)) {
      TRACE_DUMP(1, fennick::ChoicesTag(u"05.7"), "ERROR: calling GetParameterAttributeFlag: %08X ", fennick::Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
    CComBSTR englishText;
    // The name comes from the English instance, while the flags and the type come from the drive's
    // own.
    if (FAILED(hr = m_pIQXDriveParameter->GetParameterName(m_nCachedEnglishSchemaInstance, p, &englishText))) {
      TRACE_DUMP(1, fennick::ChoicesTag(u"06"), "ERROR: calling GetParameterName: %08X ", fennick::Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
    CString name(englishText.m_str != nullptr ? englishText.m_str : u"");
    // Done before the comparison and the entry, so that both use the name in its tag form.
    MakeValidTagName(name, true);
    // A fixed word's name or link keeps the parameter from that direction's choices; 151 and 155 stay, marked.
    std::array<bool, 2> excluded{};
    // The directions are judged apart: a parameter taken by a fixed input word can still be
    // offered for output.
    for (size_t direction = 0; direction < 2; ++direction) {
      const bool taken = fixedNames[direction].count(std::u16string(name.View())) != 0 ||
                         fixedLinks[direction].count(static_cast<int>(p)) != 0;
      if (!taken) continue;
      if (IsFnkRenamedParameter(p))
        name += u"_param";
      else
        excluded[direction] = true;
    }
    if (!IsFnkOfferedType(type)) continue;
    if (inputEligible != 0 && !excluded[0]) EnterChoice(0, static_cast<int>(p), name);
    if (outputEligible != 0 && !excluded[1]) EnterChoice(1, static_cast<int>(p), name);
  }

  // Only offline are links outside the choices removed. Online they stay in the cache, and an
  // input link is then shown by its parameter name.
  if (!m_bIsControllerOnline) {
    for (int direction = 0; direction < 2; ++direction) {
      Links& links = DirectionLinks(direction);
      for (int row = FirstRealRow(direction); row >= 1 && row <= kWords; ++row) {
        // A reference into the cache, so setting it to 0 below makes the word undefined there and
        // later in its cell.
        int& link = links[static_cast<size_t>(row - 1)];
        if (link == 0 || IsAmongChoices(KindOfRow(direction, row), direction, link)) continue;
        CString message;
        message.FormatMessage(LoadResourceText(fennick::kInvalidLink), link);
        // The user is told of each removed link separately, with its parameter number.
        OwnedMessageBox(message, CString(AfxGetAppName()), kFnkRemovedLinkBox);
        link = 0;
      }
    }
  }
  return 1;
}

// Every entry begins with a line break, so the caller can put the undefined text in front as the
// first line.
CString CFennickModDefDlg::ChoiceList(int kind, int direction) const {
  CString list;
  const size_t k = static_cast<size_t>(kind), d = static_cast<size_t>(direction);
  if (m_bSortByName) {
    for (const auto& [text, parameter] : m_mapChoiceToParameter[k][d][0]) list += u"\n" + CString(text.c_str());
  } else {
    // The map ordered by parameter is used here because text order would place "10 - " before "9 -
    // ".
    for (const auto& [parameter, text] : m_mapParameterToChoice[k][d][1]) list += u"\n" + CString(text.c_str());
  }
  return list;
}

int CFennickModDefDlg::UpdateSAlinksChoicesControlsFromCache() {
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  // The static texts of these ids were already written when the choices were built, so only the
  // flag is set, to let the next step pass.
  if (IsKnownConfigID(m_lConfigID) && !AreLinksSelectable(m_lConfigID)) {
    m_bChoicesLoaded = 1;
    return 1;
  }
  if (!IsKnownConfigID(m_lConfigID)) {
    ShowErrorExplanation(u"CFennickModDefDlg::UpdateSAlinksChoicesControlsFromCache");
    return 0;
  }
  FnkGridLockScope lock(m_gridModData.GetParam());
  // Input REAL, output REAL, input INTEGER, output INTEGER rows.
  for (int kind = 0; kind < 2; ++kind) {
    for (int direction = 0; direction < 2; ++direction) {
      const CString list = ChoiceList(kind, direction);
      // REAL rows end where the INTEGER rows begin, and those run to row 21. With first rows 6 and
      // 14 the ranges are 6 to 13 and 14 to 21.
      const int from = kind == 0 ? FirstRealRow(direction) : FirstIntegerRow(direction);
      const int to = kind == 0 ? FirstIntegerRow(direction) : kWords + 1;
      // A start below 1 is raised to 1, as row 0 of the grid is not a word.
      for (int row = from < 1 ? 1 : from; row < to && row <= kWords; ++row) {
        CGXStyle style;
        // The undefined text must be the first line of the list: SetCellToUndefined takes it from
        // there.
        style.SetControl(kModDataComboBoxControlId)
            .SetEnabled(TRUE)
            .SetReadOnly(FALSE)
            .SetInterior(kFnkGridWindowColour)
            .SetChoiceList(UndefinedText(direction, row) + list);
        ApplyGridCellStyle(CGXRange(static_cast<ROWCOL>(row), static_cast<ROWCOL>(direction + 1)), style);
      }
    }
  }
  // Set last, once every word has its list.
  m_bChoicesLoaded = 1;
  return 1;
}

// An invalid revision or a missing schema instance is no error, but links or choices not yet
// loaded are, since the cells could not be matched.
int CFennickModDefDlg::UpdateSAlinksControlsFromCache() {
  SetOperation(u"UpdateSAlinksControlsFromCache");
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  if (!m_bChoicesLoaded || !m_bSALinksLoaded || !IsKnownConfigID(m_lConfigID)) {
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  if (!AreLinksSelectable(m_lConfigID)) return 1;
  for (int direction = 0; direction < 2; ++direction) {
    const Links& links = DirectionLinks(direction);
    for (int row = FirstRealRow(direction); row >= 1 && row <= kWords; ++row) {
      const int link = links[static_cast<size_t>(row - 1)];
      const ROWCOL cellRow = static_cast<ROWCOL>(row), cellColumn = static_cast<ROWCOL>(direction + 1);
      // A link found among the choices shows its text and 0 shows the undefined line. Outside the
      // choices only an input link with the controller online is accepted; anything else is
      // explained and ends the method.
      if (const std::u16string* text = ChoiceText(KindOfRow(direction, row), direction, link)) {
        SetGridCellValue(cellRow, cellColumn, CString(text->c_str()));
      } else if (link == 0) {
        SetCellToUndefined(row, direction + 1);
      } else if (direction == 0 && m_bIsControllerOnline) {
        SetParameterNameCell(cellRow, cellColumn, link);
      } else {
        ShowErrorExplanation(m_csErrorSource);
        return 0;
      }
    }
  }
  return 1;
}

// Takes a word counted from 0. A position outside the assembly is refused with 0, while a missing
// schema instance or invalid revision is accepted without change.
int CFennickModDefDlg::UpdateSAlinkCacheFromCell(int direction, int word) {
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  if (direction != 0 && direction != 1) return 0;
  if (word < 0 || word >= kWords) return 0;
  const int kind = KindOfRow(direction, word + 1);
  const CString text = GetGridCellText(static_cast<ROWCOL>(word + 1), static_cast<ROWCOL>(direction + 1));
  // The lookup must use the sort the cells were filled with: "12 - Speed" exists only in the map
  // sorted by number.
  const ChoiceToParameter& map =
      m_mapChoiceToParameter[static_cast<size_t>(kind)][static_cast<size_t>(direction)][m_bSortByNumber ? 1 : 0];
  const auto found = map.find(std::u16string(text.View()));
  // The undefined line is not in the map, so choosing it stores 0, as does any text that matches
  // no choice.
  DirectionLinks(direction)[static_cast<size_t>(word)] = found != map.end() ? found->second : 0;
  return 1;
}

// Needs a cell whose list has been set. It takes the list's first line, or the whole list when it
// has no line break, and leaves the cell alone when that is empty.
void CFennickModDefDlg::SetCellToUndefined(long row, long column) {
  CGXStyle style;
  if (m_gridModData.m_hWnd == nullptr ||
      !m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column), style))
    return;
  const CString list = style.GetChoiceList();
  const int end = list.Find(u'\n');
  const CString undefined = end < 0 ? list : list.Left(end);
  if (!undefined.IsEmpty()) SetGridCellValue(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column), undefined);
}
