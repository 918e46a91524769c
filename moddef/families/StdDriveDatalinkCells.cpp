// The standard drive's datalink cells: the cached words shown, the cells styled by mode and enables, the number
// a cell shows, the rule of 32-bit parameters in a first word, and the duplicate check of OK.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "controls/ModDataGrid.h"
#include "families/StdDriveModDefDlg.h"
#include "families/StdDriveTrace.h"

namespace {


// The grid kit's code of the system window colour (index 5).
constexpr COLORREF kStdGridWindowColour = 5 | 0xEF000000;

// Word indexes count from 0 across all datalinks, so datalink k owns words 2k and 2k + 1, in two
// adjacent rows. GetGridParameterNumber undoes this mapping by subtracting kFirstWordRow, so the
// two must change together.
ROWCOL StdWordRow(int word) { return static_cast<ROWCOL>(std_drive::kFirstWordRow + word); }
// Column 0 (inputs) lands in grid column 2 and column 1 (outputs) in grid column 3; grid column 1
// holds the enable boxes.
ROWCOL StdWordColumn(int column) { return static_cast<ROWCOL>(column + 2); }

}  // namespace

// Style and text go out in one call, so the cell turns grey, disabled and read-only together with
// its new value.
void CStdDriveModDefDlg::SetWordCellStatic(long row, long column, const CString& text) {
  CGXStyle style;
  style.SetControl(GX_IDS_CTRL_STATIC).SetEnabled(FALSE).SetReadOnly(TRUE).SetInterior(kGridButtonFace).SetValue(text);
  ApplyGridCellStyle(CGXRange(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column)), style);
}

// Sets no value: a caller that turns a static cell back into a list must also put a fitting text
// in it, as the release of a mirrored second word does through SetCellToUndefined.
BOOL CStdDriveModDefDlg::SetWordCellDropDown(long row, long column) {
  CGXStyle style;
  style.SetControl(kModDataComboBoxControlId).SetEnabled(TRUE).SetReadOnly(FALSE).SetInterior(kStdGridWindowColour);
  return ApplyGridCellStyle(CGXRange(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column)), style);
}

// Returns 1 when there is nothing to show (no valid revision, no schema instance, no selectable
// words) and 0 when the choices or datalinks are not loaded yet or a pair could not be settled.
int CStdDriveModDefDlg::UpdateDatalinkControlsFromCache() {
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  if (!m_bChoicesLoaded || !m_bDatalinksLoaded) return 0;
  if (m_nSelectableDatalinkWords < 0) return 1;
  const BOOL locked = AreDatalinksLocked();
  // A cached number without a choice text shows its parameter name while the datalinks are locked;
  // otherwise the cell falls back to the undefined entry. The cache itself is not changed here.
  auto fill = [&](int word, int column) {
    const int parameter = Words(column)[static_cast<size_t>(word)];
    if (const std::u16string* text = ChoiceText(word % 2, column, parameter)) {
      SetGridCellValue(StdWordRow(word), StdWordColumn(column), CString(text->c_str()));
    } else if (locked && parameter != 0) {
      SetParameterNameCell(StdWordRow(word), StdWordColumn(column), parameter);
    } else {
      SetCellToUndefined(StdWordRow(word), StdWordColumn(column));
    }
  };
  for (int column = 0; column < 2; ++column) {
    for (int k = 0; k < kDatalinks; ++k) {
      // A datalink that is off carries nothing: its words stay blank until it is switched on again.
      if (m_anDatalinkEnables[static_cast<size_t>(k)] == 0) continue;
      // The first word's cell must be filled before the next call, which reads the parameter back
      // from that cell's text and not from the cache.
      fill(2 * k, column);
      // Has to start at 0: with locked datalinks the call returns 1 without writing it, and the
      // second word is then filled from its own cached number.
      int mirrored = 0;
      if (!UpdateSecondDatalinkCacheAndControlFromFirstControl(column, k, &mirrored)) return 0;
      if (!mirrored) fill(2 * k + 1, column);
    }
  }
  return 1;
}

// Sets up the enable column first, then lets UpdateDatalinksFromDatalinksEnablesCache style the
// word cells. Fixed words take precedence: their enable cells become read-only and get no check
// boxes.
int CStdDriveModDefDlg::UpdateDatalinkEnablesControlsFromCache() {
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  if (m_nFixedDatalinkWords >= 0) {
    SetGridRangeReadOnly(CGXRange(4, 1, 11, 1));
  } else if (m_nSelectableDatalinkWords >= 0) {
    for (int k = 0; k < kDatalinks; ++k) {
      CGXStyle box;
      box.SetControl(GX_IDS_CTRL_CHECKBOX)
          .SetEnabled(TRUE)
          .SetReadOnly(FALSE)
          .SetInterior(kGridButtonFace)
          .SetValue(m_anDatalinkEnables[static_cast<size_t>(k)] ? u"1" : u"0");
      // The box sits in the row of the datalink's first word, so datalink 3 has its box in the row
      // of word 6.
      if (!ApplyGridCellStyle(CGXRange(StdWordRow(2 * k), 1), box)) return 0;
    }
  }
  return UpdateDatalinksFromDatalinksEnablesCache();
}

// Styles each datalink's word cells from the enables and the cached words. It leaves the chosen
// texts of live drop-down cells to UpdateDatalinkControlsFromCache, so that one has to follow when
// a datalink is switched on.
int CStdDriveModDefDlg::UpdateDatalinksFromDatalinksEnablesCache() {
  constexpr const WCHAR* kMethod = u"UpdateDatalinksFromDatalinksEnablesCache";
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  // A negative count means the drive has no words of that kind. With -1 fixed and 8 selectable
  // words, largest is 8 and shown is 4: datalinks 0 to 3 are styled in the loop and the rest are
  // made read-only after it.
  const int largest = m_nFixedDatalinkWords > m_nSelectableDatalinkWords ? m_nFixedDatalinkWords
                                                                            : m_nSelectableDatalinkWords;
  const int shown = largest > 0 ? largest / 2 : 0;
  const CString fixedTemplate = LoadResourceText(std_drive::kFixedWordText);
  if (m_nFixedDatalinkWords >= 0 && fixedTemplate.IsEmpty()) return 0;
  CGXGridParam* param = m_gridModData.GetParam();
  const BOOL locked = param != nullptr && param->IsLockReadOnly();
  // While the grid's read-only lock is on, changes to read-only cells are refused, from code too.
  // It is lifted for the restyling and put back at the end, which is why a failure in the loop
  // breaks out instead of returning.
  if (param != nullptr) param->SetLockReadOnly(FALSE);
  int result = 1;
  for (int k = 0; k < shown && k < kDatalinks; ++k) {
    CGXStyle enableStyle;
    if (!m_gridModData.GetStyleRowCol(StdWordRow(2 * k), 1, enableStyle)) {
      TRACE_DUMP(1, std_drive::Tag(kMethod, 1), "ERROR: calling GetStyleRowcol");
      ShowErrorExplanation(m_csErrorSource);
      result = 0;
      break;
    }
    if (m_nFixedDatalinkWords >= 0) {
      for (int word = 2 * k; word <= 2 * k + 1; ++word) {
        CString text;
        // The template receives the zero-based word index, and the input and output cells of a row
        // show the same text.
        text.FormatMessage(fixedTemplate, word);
        for (int column = 0; column < 2; ++column) SetWordCellStatic(StdWordRow(word), StdWordColumn(column), text);
      }
    } else if (m_anDatalinkEnables[static_cast<size_t>(k)] != 0) {
      for (int column = 0; column < 2; ++column) {
        SetWordCellDropDown(StdWordRow(2 * k), StdWordColumn(column));
        // A mirrored second word must stay static, or the user could choose a parameter for the
        // half that the 32-bit first word occupies. It repeats the first word's choice text, or
        // that cell's present text if the cached number has none.
        if (IsSecondWordMirrored(column, k)) {
          const std::u16string* text = ChoiceText(0, column, Words(column)[static_cast<size_t>(2 * k)]);
          SetWordCellStatic(StdWordRow(2 * k + 1), StdWordColumn(column), text != nullptr ? CString(text->c_str()) :
                                                                     GetGridCellText(StdWordRow(2 * k), StdWordColumn(column)));
        } else {
          SetWordCellDropDown(StdWordRow(2 * k + 1), StdWordColumn(column));
        }
      }
    } else {
      // Switched off: the words it would carry are not shown (the cache keeps them for a switch back on).
      for (int word = 2 * k; word <= 2 * k + 1; ++word)
        for (int column = 0; column < 2; ++column) SetWordCellStatic(StdWordRow(word), StdWordColumn(column), u" ");
    }
  }
  for (int k = shown; k < kDatalinks; ++k) SetGridRangeReadOnly(CGXRange(StdWordRow(2 * k), 2, StdWordRow(2 * k + 1), 3));
  if (param != nullptr) param->SetLockReadOnly(locked);
  return result;
}

// Takes over a click on an enable box. An unchanged state returns early, so a repeated
// notification does no work, and the cache is set before the restyling because the restyling reads
// it.
int CStdDriveModDefDlg::OnDatalinkEnableChanged(int datalink) {
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  if (datalink < 0 || datalink >= kDatalinks) return 0;
  const int enabled = GetGridCellText(StdWordRow(2 * datalink), 1) == u"1" ? 1 : 0;
  if (enabled == m_anDatalinkEnables[static_cast<size_t>(datalink)]) return 1;
  m_anDatalinkEnables[static_cast<size_t>(datalink)] = enabled;
  if (!UpdateDatalinksFromDatalinksEnablesCache()) return 0;
  // Switched on again: its words show what they carry.
  return enabled ? UpdateDatalinkControlsFromCache() : 1;
}

// Turns a cell's text back into a parameter number: 0 for the undefined entry, -1 for a cell
// outside the word area or a text that cannot be resolved. Callers must not store -1 in the cache.
int CStdDriveModDefDlg::GetGridParameterNumber(long row, long column, BOOL resolveMirror) {
  if (row < std_drive::kFirstWordRow || column < std_drive::kInputColumn || row > std_drive::kLastWordRow ||
      column > std_drive::kOutputColumn)
    return -1;
  const int word = static_cast<int>(row - std_drive::kFirstWordRow);
  const int kind = word % 2, c = static_cast<int>(column - 2);
  const CString text = GetGridCellText(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column));
  // The map has to match the list the cell was filled from: first or second word, input or output,
  // and the present sort order.
  const auto& map = m_mapChoiceToParameter[static_cast<size_t>(kind)][static_cast<size_t>(c)][m_bSortByNumber ? 1 : 0];
  if (const auto found = map.find(std::u16string(text.View())); found != map.end()) return found->second;
  CGXStyle style;
  if (m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column), style) &&
      !style.GetChoiceList().IsEmpty()) {
    const CString& list = style.GetChoiceList();
    const int newline = list.Find(u'\n');
    const CString firstEntry = newline >= 0 ? list.Left(newline) : list;
    // The first list entry stands for "no parameter" and gives 0, except in the input column of a
    // Tolvar drive, where it is not accepted as undefined.
    if (text == firstEntry && !(m_bIsTolvarDrive && c == 0)) return 0;
  }
  // A mirrored second cell shows a text from the first word's list, which its own map may lack.
  // The number is then taken from the cell above, provided that is a 32-bit parameter; passing
  // FALSE keeps the lookup to that one step.
  if (resolveMirror && kind == 1 && m_nDatalinkWidth == 1) {
    const int first = GetGridParameterNumber(row - 1, column, FALSE);
    long type = 3;
    if (first > 0 && !ReadParameterType(first, &type, u"GetGridParameterNumber", 1)) type = 0;
    if (first >= 0 && Is32BitType(type)) return first;
  }
  return -1;
}

// Shows the first entry of the cell's own choice list, or on a Tolvar drive the text of parameter
// 1 where the list has it. If neither yields a text, the cell stays as it is.
void CStdDriveModDefDlg::SetCellToUndefined(long row, long column) {
  CGXStyle style;
  if (!m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column), style)) return;
  const CString& list = style.GetChoiceList();
  const int newline = list.Find(u'\n');
  CString text = newline >= 0 ? list.Left(newline) : CString();
  if (m_bIsTolvarDrive && row >= std_drive::kFirstWordRow && column >= std_drive::kInputColumn) {
    const int word = static_cast<int>(row - std_drive::kFirstWordRow);
    if (const std::u16string* one = ChoiceText(word % 2, static_cast<int>(column - 2), 1)) text = CString(one->c_str());
  }
  if (!text.IsEmpty()) SetGridCellValue(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column), text);
}

// Applies the rule that a 32-bit parameter in a first word takes the second word too, when words
// are 16 bits wide. The cached first word is read as the previous choice, so after a user's change
// this must run before the new number is stored. Returns 0 on failure; `*mirrored` tells whether
// the second cell was made a copy.
int CStdDriveModDefDlg::UpdateSecondDatalinkCacheAndControlFromFirstControl(int column, int datalink, int* mirrored) {
  constexpr const WCHAR* kMethod = u"UpdateSecondDatalinkCacheAndControlFromFirstControl";
  if (column < 0 || column > 1 || datalink < 0 || datalink >= kDatalinks) return 0;
  if (AreDatalinksLocked()) return 1;
  if (mirrored != nullptr) *mirrored = 0;
  const long firstRow = static_cast<long>(StdWordRow(2 * datalink)), secondRow = firstRow + 1;
  const long gridColumn = static_cast<long>(StdWordColumn(column));
  const int first = GetGridParameterNumber(firstRow, gridColumn, FALSE);
  const int second = GetGridParameterNumber(secondRow, gridColumn, FALSE);
  if (first < 0) {
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  auto typeOf = [&](int parameter, long* type, int step) {
    if (parameter == 0) {
      *type = m_nDatalinkWidth == 1 ? 3 : 4;
      return TRUE;
    }
    return ReadParameterType(parameter, type, kMethod, step);
  };
  long type = 0;
  if (!typeOf(first, &type, 1)) {
    ShowErrorExplanation(m_csErrorSource);
    m_bInParameterChange = 0;
    return 0;
  }
  // Pairs matter at width 1 alone; at other widths each word keeps its own choice.
  if (m_nDatalinkWidth != 1) return 1;
  std::array<int, kWords>& words = Words(column);
  int& cachedFirst = words[static_cast<size_t>(2 * datalink)];
  int& cachedSecond = words[static_cast<size_t>(2 * datalink + 1)];
  if (!Is32BitType(type)) {
    long previousType = 0;
    if (!typeOf(cachedFirst, &previousType, 2)) {
      ShowErrorExplanation(m_csErrorSource);
      m_bInParameterChange = 0;
      return 0;
    }
    // The second word is released only if the previous first word was 32-bit. Going from one
    // 16-bit parameter to another leaves the second word's choice alone.
    if (Is32BitType(previousType) && cachedFirst != 0) {
      CGXStyle present;
      if (!m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(secondRow), static_cast<ROWCOL>(gridColumn), present))
        return 0;
      SetWordCellDropDown(secondRow, gridColumn);
      SetCellToUndefined(secondRow, gridColumn);
      const int number = GetGridParameterNumber(secondRow, gridColumn, TRUE);
      // An unresolved text (-1) leaves the cached second word as it was.
      if (number >= 0) cachedSecond = number;
    }
    return 1;
  }
  // Asks only if a different parameter would be lost. With first = 300 (32-bit) and second = 41
  // the question appears; with second 0, unresolved or already 300 the copy is made at once.
  if (second > 0 && second != first) {
    const int answer = ShowDatalinkBox(std_drive::kThirtyTwoBitQuestion, std_drive::kThirtyTwoBitCaption,
                                       MB_YESNO | MB_ICONQUESTION, first, second, first, second);
    if (answer != IDYES) {
      // On any answer but Yes the second word stays and the first goes back to its previous
      // parameter, but only if that was not 32-bit, as a 32-bit one would claim the second word
      // again. Otherwise the first becomes undefined.
      long previousType = 0;
      const std::u16string* previous = ChoiceText(0, column, cachedFirst);
      if (cachedFirst != 0 && previous != nullptr && typeOf(cachedFirst, &previousType, 3) &&
          !Is32BitType(previousType))
        SetGridCellValue(static_cast<ROWCOL>(firstRow), static_cast<ROWCOL>(gridColumn), CString(previous->c_str()));
      else
        SetCellToUndefined(firstRow, gridColumn);
      // Read back from the cell so that cache and grid agree on whichever text was put there.
      const int restored = GetGridParameterNumber(firstRow, gridColumn, FALSE);
      if (restored >= 0) cachedFirst = restored;
      return 1;
    }
  }
  SetWordCellStatic(secondRow, gridColumn, GetGridCellText(static_cast<ROWCOL>(firstRow), static_cast<ROWCOL>(gridColumn)));
  // The same number in both words is the form in which the cache records a mirrored pair;
  // IsSecondWordMirrored relies on it.
  cachedSecond = first;
  if (mirrored != nullptr) *mirrored = 1;
  return 1;
}

// A text that resolves to no number leaves the cached word unchanged and still returns 1. Mirrors
// are resolved, so a static second cell stores the first word's number.
int CStdDriveModDefDlg::UpdateDatalinkCacheFromCell(int column, int word) {
  if (column < 0 || column > 1) return 0;
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  if (word < 0 || word >= kWords) return 0;
  const int number = GetGridParameterNumber(static_cast<long>(StdWordRow(word)), static_cast<long>(StdWordColumn(column)), TRUE);
  if (number >= 0) Words(column)[static_cast<size_t>(word)] = number;
  return 1;
}

// Recognises a mirrored pair from the cache without reading a type: both words are equal, not 0,
// and the second word's list does not offer that number. If the list does offer it, the equality
// counts as the user's own choice.
bool CStdDriveModDefDlg::IsSecondWordMirrored(int column, int datalink) {
  if (column < 0 || column > 1 || datalink < 0 || datalink >= kDatalinks) return false;
  const std::array<int, kWords>& words = Words(column);
  const int first = words[static_cast<size_t>(2 * datalink)], second = words[static_cast<size_t>(2 * datalink + 1)];
  return first == second && first != 0 && !IsAmongChoices(1, column, first);
}

// The return value tells whether the check could be made and `*duplicate` what it found, so a
// caller has to look at both. Inputs and outputs are checked separately; one parameter may appear
// once in each.
int CStdDriveModDefDlg::CheckDuplicateDatalinks(BOOL* duplicate) {
  constexpr const WCHAR* kMethod = u"CheckDuplicateDatalinks";
  SetOperation(kMethod);
  *duplicate = 0;
  if (m_nSelectableDatalinkWords < 0) return 1;
  auto findDuplicate = [&](int column, bool allowOwnPair, bool* found) {
    const std::array<int, kWords>& words = Words(column);
    for (int p = 0; p < kWords - 1; ++p) {
      // Words of a datalink that is off keep their cached numbers, so they are skipped here, as
      // are undefined words, which may repeat freely.
      if (!m_anDatalinkEnables[static_cast<size_t>(p / 2)] || words[static_cast<size_t>(p)] == 0) continue;
      for (int q = p + 1; q < kWords; ++q) {
        if (!m_anDatalinkEnables[static_cast<size_t>(q / 2)] || words[static_cast<size_t>(q)] != words[static_cast<size_t>(p)])
          continue;
        // Words 4 and 5 may both hold a 32-bit parameter, being the two halves of one datalink;
        // words 5 and 6 may not. After an allowed pair the search goes on, so the same number in
        // word 8 is still found.
        if (allowOwnPair && p % 2 == 0 && q == p + 1 && m_nDatalinkWidth == 1) {
          long type = 0;
          if (!ReadParameterType(words[static_cast<size_t>(p)], &type, kMethod, 1)) {
            ShowErrorExplanation(m_csErrorSource);
            return false;
          }
          if (Is32BitType(type)) continue;
        }
        *found = true;
        return true;
      }
    }
    return true;
  };
  bool inputDuplicate = false, outputDuplicate = false;
  // On a Tolvar drive the input column gets no allowance for a pair, so equal input words count as
  // duplicates even within one datalink.
  if (!findDuplicate(0, !m_bIsTolvarDrive, &inputDuplicate)) return 0;
  // Outputs are searched only if the inputs had no duplicate, so the user sees one message at a
  // time.
  if (!inputDuplicate && !findDuplicate(1, true, &outputDuplicate)) return 0;
  if (inputDuplicate || outputDuplicate) {
    ShowDatalinkBox(inputDuplicate ? std_drive::kInputDuplicate : std_drive::kOutputDuplicate,
                    std_drive::kDuplicateCaption, MB_OK | MB_ICONINFORMATION);
    *duplicate = 1;
  }
  return 1;
}
