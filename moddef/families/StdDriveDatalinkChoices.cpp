// The parameter choices of the standard drive's datalink cells: built from the drive's parameter table, checked
// against the cached datalinks, and put into the cells as their choice lists.
#include "ModDefCore/PVMessageBox.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "families/StdDriveModDefDlg.h"
#include "families/StdDriveTrace.h"
#include "services/DriveModuleCodes.h"

namespace {

// Builds the choices for the datalink cells in two stages. The first walks the parameter table of
// the cached schema and files each usable parameter by word, column and sort order, in maps that
// lead from text to parameter and back. The cached datalink words are then compared with those
// maps and, while the definition is editable, cleared or paired after a message where needed. The
// second stage joins the map entries into lists and sets them on the grid cells. The schema
// instance and the configuration mode must be known beforehand; m_bChoicesLoaded stays 0 from the
// clearing of the maps until the grid has its lists.
constexpr long kStdFirstParameterTable = 1, kStdLastParameterTable = 2;
constexpr long kStdRestrictedClassFirst = 2, kStdRestrictedClassLast = 4;
constexpr long kStdFlagOffered = 2, kStdFlagOutputRestricted = 5, kStdFlagInputRestricted = 6, kStdFlagOutputLink = 14;
constexpr long kStdAttributeDataType = 5;
// The message box kit shows no box of style 0: a removed parameter is told with the warning icon.
constexpr UINT kStdRemovedParameterBox = MB_OK | MB_ICONEXCLAMATION;

// A parameter of another type enters no map, so a cached word that names it counts as invalid
// later on.
bool IsStdOfferedType(long type) { return (type >= 0 && type <= 6) || type == 15; }
// With width 2 each offered type may be a second word; with width 1 types 4, 6 and 15 may not, and
// with another width none may. A type 4 parameter on a width 1 drive is therefore listed for the
// first word only.
bool IsStdSecondWordType(long type, int width) { return width == 2 || (width == 1 && ((type >= 0 && type <= 3) || type == 5)); }

}  // namespace

// A null interface is turned into E_POINTER so that it takes the same traced path as a failed
// call. The output is written only on success; method and step merely mark the caller's place in
// the trace.
BOOL CStdDriveModDefDlg::ReadParameterType(int parameter, long* type, const WCHAR* method, int step) {
  LONG value = 1;
  const HRESULT hr = m_pIQXDriveParameter != nullptr
                         ? m_pIQXDriveParameter->GetParameterAttribute(m_nCachedSchemaInstance, parameter,
                                                                       kStdAttributeDataType, &value)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, std_drive::Tag(method, step), "ERROR: calling GetParameterAttribute: %08X ", std_drive::Hex(hr));
    return FALSE;
  }
  *type = value;
  return TRUE;
}

// Here word is 0 or 1 within a datalink, not the grid's word number, and column is 0 for input and
// 1 for output. The pointer leads into the map and is good only until the choices are rebuilt;
// null means that the parameter is not offered there.
const std::u16string* CStdDriveModDefDlg::ChoiceText(int word, int column, int parameter) const {
  const ParameterToChoice& map =
      m_mapParameterToChoice[static_cast<size_t>(word)][static_cast<size_t>(column)][m_bSortByNumber ? 1 : 0];
  const auto found = map.find(parameter);
  return found != map.end() ? &found->second : nullptr;
}

// Looking in one sort order is enough, because both orders are filled together with the same
// parameters.
bool CStdDriveModDefDlg::IsAmongChoices(int word, int column, int parameter) const {
  return m_mapParameterToChoice[static_cast<size_t>(word)][static_cast<size_t>(column)][0].count(parameter) != 0;
}

// Unlike the lookups above, this takes the grid's running word number, so the resource texts must
// have consecutive ids in word order.
CString CStdDriveModDefDlg::UndefinedText(int word) const {
  return LoadResourceText(std_drive::kUndefinedFirst + static_cast<UINT>(word));
}

// The numbers fill the inserts of the resource text, and a caption of 0 puts the application name
// in the title. The result is the button pressed, which the pairing question compares with IDNO.
int CStdDriveModDefDlg::ShowDatalinkBox(UINT text, UINT caption, UINT type, int a, int b, int c, int d) {
  CString message;
  message.FormatMessage(LoadResourceText(text), a, b, c, d);
  const CString title = caption != 0 ? LoadResourceText(caption) : CString(AfxGetAppName());
  return OwnedMessageBox(message, title, type);
}

// Returns 1 when done or when there is no schema to work on, and 0 on failure. A failure inside
// the parameter loop leaves the maps partly filled, with m_bChoicesLoaded still 0.
int CStdDriveModDefDlg::UpdateDatalinksCacheAndChoicesCacheFromDBMgr() {
  constexpr const WCHAR* kMethod = u"UpdateDatalinksCacheAndChoicesCacheFromDBMgr";
  SetOperation(kMethod);
  const int displayed = m_pnTagSchemaInstance != nullptr ? *m_pnTagSchemaInstance : 0;
  if (m_nCachedSchemaInstance < 1 || displayed < 1) return 1;
  if (m_spIDriveModule == nullptr || m_pIQXDriveSchemaManager == nullptr || m_pIQXDrivePeerCommunication01 == nullptr ||
      m_pIQXDriveParameter == nullptr)
    return 0;
  // The value read here is the width that IsStdSecondWordType tests, so it has to be fetched
  // before the parameter loop.
  HRESULT hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrDriveClass, 0,
                                                    &m_nDatalinkWidth);
  if (FAILED(hr)) {
    TRACE_DUMP(1, std_drive::Tag(kMethod, 1), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCache, drive_module::kAttrDriveClass, std_drive::Hex(hr));
    return 0;
  }
  // The walk goes from the first number of table 1 to the last number of table 2, so each call
  // supplies one bound and its other one is dropped.
  LONG first = 0, last = 0, count = 0, ignored = 0, ignoredCount = 0;
  hr = m_pIQXDriveSchemaManager->GetDataTableStatistics(m_nCachedSchemaInstance, kStdFirstParameterTable, &first,
                                                        &ignored, &count);
  if (SUCCEEDED(hr))
    hr = m_pIQXDriveSchemaManager->GetDataTableStatistics(m_nCachedSchemaInstance, kStdLastParameterTable, &ignored,
                                                          &last, &ignoredCount);
  if (FAILED(hr)) {
    TRACE_DUMP(1, std_drive::Tag(kMethod, 2), "ERROR: calling GetDataTableStatistics: %08X ", std_drive::Hex(hr));
    return 0;
  }
  LONG typeClass = 0;
  hr = m_pIQXDrivePeerCommunication01->GetDataLinksTypeClass(m_nCachedSchemaInstance, &typeClass);
  if (FAILED(hr)) {
    TRACE_DUMP(1, std_drive::Tag(kMethod, 3), "ERROR: calling GetDataLinksTypeClass: %08X ", std_drive::Hex(hr));
    return 0;
  }
  // For classes 2 to 4 the loop asks two more flags per parameter, one for each column; for other
  // classes they are not read.
  const bool restricted = typeClass >= kStdRestrictedClassFirst && typeClass <= kStdRestrictedClassLast;

  // Reset before the maps are emptied, so that an early return below cannot leave half-built
  // choices marked as loaded.
  m_bChoicesLoaded = 0;
  for (auto& words : m_mapChoiceToParameter)
    for (auto& columns : words)
      for (auto& map : columns) map.clear();
  for (auto& words : m_mapParameterToChoice)
    for (auto& columns : words)
      for (auto& map : columns) map.clear();

  const bool englishDisplayed = displayed == m_nCachedEnglishSchemaInstance;
  // The test for p > 0 ends the loop at once when the table reports no usable first number.
  for (LONG p = first; p <= last && p > 0; ++p) {
    LONG flag = 0;
    hr = m_pIQXDriveParameter->GetParameterAttributeFlag(m_nCachedSchemaInstance, p, kStdFlagOffered, &flag);
    if (FAILED(hr)) {
      TRACE_DUMP(1, std_drive::Tag(kMethod, 4), "ERROR: calling GetParameterAttributeFlag: %08X ", std_drive::Hex(hr));
      return 0;
    }
    if (flag == 0) continue;
    long type = 0;
    if (!ReadParameterType(p, &type, kMethod, 5)) return 0;
    LONG outputEligible = 0;
    if (FAILED(hr = m_pIQXDriveParameter->GetParameterAttributeFlag(m_nCachedSchemaInstance, p, kStdFlagOutputLink,
                                                                    &outputEligible))) {
      TRACE_DUMP(1, std_drive::Tag(kMethod, 6), "ERROR: calling GetParameterAttributeFlag: %08X ", std_drive::Hex(hr));
      return 0;
    }
    // Starts as 1 because, outside the restricted classes, each offered parameter may be an input;
    // an output needs its own flag in either case.
    LONG inputEligible = 1;
    if (restricted) {
      LONG outputRestricted = 0;
      if (FAILED(hr = m_pIQXDriveParameter->GetParameterAttributeFlag(m_nCachedSchemaInstance, p, kStdFlagOutputRestricted,
                                                                      &outputRestricted))) {
        TRACE_DUMP(1, std_drive::Tag(kMethod, 7), "ERROR: calling GetParameterAttributeFlag: %08X ", std_drive::Hex(hr));
        return 0;
      }
      // In a restricted class an output must carry both flags: 1 and 0 give 0, 1 and 1 give 1.
      outputEligible = outputEligible != 0 && outputRestricted != 0;
      if (FAILED(hr = m_pIQXDriveParameter->GetParameterAttributeFlag(m_nCachedSchemaInstance, p, kStdFlagInputRestricted,
                                                                      &inputEligible))) {
        TRACE_DUMP(1, std_drive::Tag(kMethod, 8), "ERROR: calling GetParameterAttributeFlag: %08X ", std_drive::Hex(hr));
        ShowErrorExplanation(m_csErrorSource);
        if (CGXGridParam* param = m_gridModData.GetParam()) param->SetLockReadOnly(TRUE);
        return 0;
      }
    }
    CComBSTR nameText;
    if (FAILED(hr = m_pIQXDriveParameter->GetParameterName(displayed, p, &nameText))) {
      TRACE_DUMP(1, std_drive::Tag(kMethod, 9), "ERROR: calling GetParameterName: %08X ", std_drive::Hex(hr));
      return 0;
    }
    CString name(nameText.m_str != nullptr ? nameText.m_str : u"");
    MakeValidTagName(name, true);
    // The clash test below compares the English name, while the suffix goes on the displayed one.
    // Without a separate English schema the displayed name serves for both.
    CString english = name;
    if (!englishDisplayed && m_nCachedEnglishSchemaInstance > 0) {
      CComBSTR englishText;
      if (FAILED(hr = m_pIQXDriveParameter->GetParameterName(m_nCachedEnglishSchemaInstance, p, &englishText))) {
        TRACE_DUMP(1, std_drive::Tag(kMethod, 10), "ERROR: calling GetParameterName: %08X ", std_drive::Hex(hr));
        return 0;
      }
      english = CString(englishText.m_str != nullptr ? englishText.m_str : u"");
      MakeValidTagName(english, true);
    }
    // A name that a predefined tag of the module already has gets "_param", once for the command and reference
    // tags and once more for the status and feedback tags.
    if (english == m_csDefaultTag[0] || english == m_csDefaultTag[1]) name += u"_param";
    if (english == m_csDefaultTag[2] || english == m_csDefaultTag[3]) name += u"_param";
    if (!IsStdOfferedType(type)) continue;
    // Parameter 27 named Speed becomes "Speed - 27" and "27 - Speed". The number keeps the texts
    // distinct when two parameters share a name, so neither overwrites the other as a map key.
    CString byName, byNumber;
    byName.Format(u"%s - %d", name.GetString(), static_cast<int>(p));
    byNumber.Format(u"%d - %s", static_cast<int>(p), name.GetString());
    // Fills all four maps of one word and column at once; the lookups rely on them holding the
    // same parameters.
    auto enter = [&](int word, int column) {
      auto& toParameter = m_mapChoiceToParameter[static_cast<size_t>(word)][static_cast<size_t>(column)];
      auto& toChoice = m_mapParameterToChoice[static_cast<size_t>(word)][static_cast<size_t>(column)];
      toParameter[0][std::u16string(byName.View())] = static_cast<int>(p);
      toParameter[1][std::u16string(byNumber.View())] = static_cast<int>(p);
      toChoice[0][static_cast<int>(p)] = std::u16string(byName.View());
      toChoice[1][static_cast<int>(p)] = std::u16string(byNumber.View());
    };
    // A parameter enters the second word's maps only beside the first word's, so the second word's
    // choices are always a subset of the first's.
    const bool secondWord = IsStdSecondWordType(type, m_nDatalinkWidth);
    if (inputEligible != 0) {
      enter(0, 0);
      if (secondWord) enter(1, 0);
    }
    if (outputEligible != 0) {
      enter(0, 1);
      if (secondWord) enter(1, 1);
    }
  }
  // Without selectable words there is nothing to correct, but the maps are already filled by now.
  if (m_nSelectableDatalinkWords < 0) return 1;

  // The cached words against the choices: messages and corrections only while the definition may be edited.
  const BOOL editable = m_bDefinitionEditable;
  // Datalink k owns words 2k and 2k + 1, so datalink 1 has words 2 and 3. The three tests below
  // build on each other and must keep their order.
  for (int k = 0; k < kDatalinks; ++k) {
    for (int column = 0; column < 2; ++column) {
      std::array<int, kWords>& words = Words(column);
      int& firstWord = words[static_cast<size_t>(2 * k)];
      int& secondWord = words[static_cast<size_t>(2 * k + 1)];
      if (firstWord != 0 && !IsAmongChoices(0, column, firstWord) && editable) {
        ShowDatalinkBox(std_drive::kInvalidParameter, 0, kStdRemovedParameterBox, firstWord);
        // Compared before the first word is cleared. A pair that held the same lost parameter goes
        // together, with one message instead of two.
        if (secondWord == firstWord) secondWord = 0;
        firstWord = 0;
      }
      if (secondWord != 0 && !IsAmongChoices(1, column, secondWord)) {
        const bool amongFirst = IsAmongChoices(0, column, secondWord);
        // A second word equal to the first is how a parameter that takes both words is stored, so
        // it stays although it is no second-word choice.
        const bool mirrored = amongFirst && secondWord == firstWord;
        if (!mirrored && editable) {
          ShowDatalinkBox(amongFirst ? std_drive::kInvalidSecondWord : std_drive::kInvalidParameter, 0,
                          kStdRemovedParameterBox, secondWord);
          secondWord = 0;
        }
      }
      // A parameter offered for the first word only must fill both words. With 100 such a
      // parameter, 100 and 0 become 100 and 100 unasked; 100 and 27 raise the question, where No
      // gives 0 and 27 and another answer 100 and 100. An invalid second word was cleared above
      // and so raises no question.
      if (editable && firstWord != 0 && !IsAmongChoices(1, column, firstWord) && secondWord != firstWord &&
          IsAmongChoices(0, column, firstWord)) {
        if (secondWord != 0 &&
            ShowDatalinkBox(std_drive::kThirtyTwoBitQuestion, std_drive::kThirtyTwoBitCaption,
                            MB_YESNO | MB_ICONQUESTION, firstWord, secondWord, firstWord, secondWord) == IDNO)
          firstWord = 0;
        else
          secondWord = firstWord;
      }
    }
  }
  return 1;
}

CString CStdDriveModDefDlg::ChoiceList(int word, int column) const {
  CString list;
  const size_t w = static_cast<size_t>(word), c = static_cast<size_t>(column);
  auto append = [&list](const std::u16string& text) {
    if (!list.IsEmpty()) list += u"\n";
    list += CString(text.c_str());
  };
  // By number, the map keyed by parameter is walked, since as text "10 - " would sort before "2 -
  // ".
  if (m_bSortByNumber) {
    for (const auto& [parameter, text] : m_mapParameterToChoice[w][c][1]) append(text);
  } else {
    for (const auto& [text, parameter] : m_mapChoiceToParameter[w][c][0]) append(text);
  }
  return list;
}

// Without a valid revision or schema this returns 1 and leaves m_bChoicesLoaded alone. The grid's
// read-only lock is lifted for the style changes and afterwards put back as it was found.
int CStdDriveModDefDlg::UpdateDatalinksChoicesControlsFromCache() {
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  CGXGridParam* param = m_gridModData.GetParam();
  const BOOL locked = param != nullptr && param->IsLockReadOnly();
  if (param != nullptr) param->SetLockReadOnly(FALSE);
  for (int word = 0; word < kWords; ++word) {
    // Even grid words are first words and odd ones second words: word 5 is the second word of
    // datalink 2 and gets the narrower list.
    const int kind = word % 2;
    for (int column = 0; column < 2; ++column) {
      const CString list = ChoiceList(kind, column);
      CString cellList;
      // These input cells get parameters only; the others start with the undefined entry, whose
      // text depends on the word.
      if (m_bIsTolvarDrive && column == 0) {
        cellList = list;
      } else {
        cellList = UndefinedText(word);
        cellList += u"\n";
        cellList += list;
      }
      // Inputs go to grid column 2 and outputs to column 3, with one row per word.
      ApplyGridCellStyle(CGXRange(static_cast<ROWCOL>(std_drive::kFirstWordRow + word), static_cast<ROWCOL>(column + 2)),
                         CGXStyle().SetChoiceList(cellList));
    }
  }
  if (param != nullptr) param->SetLockReadOnly(locked);
  m_bChoicesLoaded = 1;
  return 1;
}
