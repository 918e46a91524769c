// The classic-datalink rating dialog's datalinks: the adapter's four enables, the drive's datalink parameters
// (read from the parameter lists: this drive's words carry indirect references), the values of those parameters,
// and the grid cells that show them.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "families/ClassicRatingDriveModDefDlg.h"
#include "families/CommModuleInstance.h"
#include "families/DatalinkListText.h"
#include "families/RatingDriveTrace.h"

namespace {

// The list numbers of the first datalink in each direction; the datalink's index 0 to 3 is added
// to them.
constexpr long kClassicOutputListA = 10, kClassicInputListA = 20;
constexpr WORD kClassicWordCellControl = 10;
// The grid kit's code of the system window colour (index 5).
constexpr COLORREF kClassicGridWindowColour = 5 | 0xEF000000;
constexpr UINT kClassicUndefinedFirst = 11;  // 11 + w: "Undefined_A1" ... "Undefined_D2"

CString ClassicTag(const WCHAR* method, int step) {
  return rating_drive::Tag(u"CClassicRatingDriveModDefDlg", method, step);
}

}  // namespace

// Passes the shared reader a callback that tags its trace lines with the calling method's name,
// numbered from `firstStep`. The callers take an answer of 0 or less as a failure and trace
// nothing more for it themselves.
int CClassicRatingDriveModDefDlg::CommModuleInstance(const WCHAR* method, int firstStep) {
  return ReadCacheCommModuleInstance(
      m_spIDriveModule, [method](int step) { return ClassicTag(method, step); }, firstStep);
}

// Reads the enables into a local array first, so a failed read leaves the cached ones as they
// were. Without a schema instance or a communication port there is nothing to read, which counts
// as success and also leaves the cache alone.
int CClassicRatingDriveModDefDlg::UpdateDatalinkEnablesCacheFromDBMgr() {
  constexpr const WCHAR* kMethod = u"UpdateDatalinkEnablesCacheFromDBMgr";
  SetOperation(kMethod);
  if (m_nCachedSchemaInstance < 1 || !HasCommPort()) return 1;
  const int instance = CommModuleInstance(kMethod, 1);
  LONG enables[kDatalinks] = {};
  // A missing instance and a missing interface become failure codes here, so that they share the
  // one error path below with a failed call.
  const HRESULT hr = instance <= 0 ? E_FAIL
                     : m_pIQXDrivePeerCommunication01 == nullptr
                         ? E_POINTER
                         : m_pIQXDrivePeerCommunication01->GetDataLinkEnables(instance, &enables[0], &enables[1],
                                                                              &enables[2], &enables[3]);
  if (FAILED(hr)) {
    if (instance > 0)
      TRACE_DUMP(1, ClassicTag(kMethod, 5), "ERROR: calling GetDataLinkEnables: %08X ", rating_drive::Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // Whatever nonzero value comes back is stored as 1, so the cache holds only 0 and 1.
  for (int k = 0; k < kDatalinks; ++k) m_anDatalinkEnables[static_cast<size_t>(k)] = enables[k] != 0 ? 1 : 0;
  m_anDatalinkEnablesLoaded = m_anDatalinkEnables;
  TRACE_DUMP(3, ClassicTag(kMethod, 6), "Datalink Enables: A: %d B: %d C: %d D: %d", m_anDatalinkEnables[0],
             m_anDatalinkEnables[1], m_anDatalinkEnables[2], m_anDatalinkEnables[3]);
  return 1;
}

// Writes the four enables first and then clears the words of the disabled datalinks. A failure
// while clearing returns 0 but takes nothing back: the enables and the words cleared before it
// stay written.
int CClassicRatingDriveModDefDlg::UpdateDatalinkEnablesDBMgrFromCache() {
  constexpr const WCHAR* kMethod = u"UpdateDatalinkEnablesDBMgrFromCache";
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  SetOperation(kMethod);
  TRACE_DUMP(3, ClassicTag(kMethod, 1), "Datalink Enables: A: %d B: %d C: %d D: %d", m_anDatalinkEnables[0],
             m_anDatalinkEnables[1], m_anDatalinkEnables[2], m_anDatalinkEnables[3]);
  const int instance = CommModuleInstance(kMethod, 2);
  const HRESULT hr =
      instance <= 0 ? E_FAIL
      : m_pIQXDrivePeerCommunication01 == nullptr
          ? E_POINTER
          : m_pIQXDrivePeerCommunication01->SetDataLinkEnables(instance, m_anDatalinkEnables[0], m_anDatalinkEnables[1],
                                                               m_anDatalinkEnables[2], m_anDatalinkEnables[3]);
  if (FAILED(hr)) {
    if (instance > 0)
      TRACE_DUMP(1, ClassicTag(kMethod, 6), "ERROR: calling SetDataLinkEnables: %08X ", rating_drive::Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // A disabled datalink carries nothing: its words' parameters are cleared in the drive.
  for (int word = 0; word < kWords; ++word) {
    // Two words share one datalink: words 0 and 1 belong to A, words 6 and 7 to D.
    if (m_anDatalinkEnables[static_cast<size_t>(word / 2)] != 0) continue;
    for (int column = 0; column < 2; ++column) {
      // A reference into the cache, so that the 0 assigned after a successful write reaches the
      // member array.
      int& value = (column == 0 ? m_anInputDatalinkValues : m_anOutputDatalinkValues)[static_cast<size_t>(word)];
      const int parameter =
          (column == 0 ? m_anInputDatalinkParameters : m_anOutputDatalinkParameters)[static_cast<size_t>(word)];
      if (value == 0 || m_pIQXDriveParameter == nullptr) continue;
      const HRESULT cleared = m_pIQXDriveParameter->SetParameterValue(m_nCachedSchemaInstance, parameter, 0);
      if (FAILED(cleared)) {
        // The word keeps the parameter the drive still carries: shown as cleared, it would be lost from view.
        TRACE_DUMP(1, ClassicTag(kMethod, 7), "ERROR: calling SetParameterValue(%d): %08X ", parameter,
                   rating_drive::Hex(cleared));
        ShowErrorExplanation(m_csErrorSource);
        return 0;
      }
      value = 0;
    }
  }
  return 1;
}

// Fills the parameter numbers of both directions from one list per datalink, each giving two
// words. For the third datalink (k = 2) the input list is 22 and fills words 4 and 5. A failed
// call or an empty text ends the read with 0 and without setting the loaded flag.
int CClassicRatingDriveModDefDlg::UpdateDataLinksCacheFromDBMgr() {
  constexpr const WCHAR* kMethod = u"UpdateDataLinksCacheFromDBMgr";
  SetOperation(kMethod);
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  // Both arrays are cleared before the reads, so after an early return the words not reached hold
  // 0 and not the numbers of an earlier read.
  m_anInputDatalinkParameters.fill(0);
  m_anOutputDatalinkParameters.fill(0);
  for (int column = 0; column < 2; ++column) {
    std::array<int, kWords>& words = column == 0 ? m_anInputDatalinkParameters : m_anOutputDatalinkParameters;
    for (int k = 0; k < kDatalinks; ++k) {
      const long list = (column == 0 ? kClassicInputListA : kClassicOutputListA) + k;
      LONG entries = 0, width = 0;
      CComBSTR text;
      const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                             ? m_pIQXDrivePeerCommunication01->GetDataLinksParameterList(m_nCachedSchemaInstance, list,
                                                                                         &entries, &width, &text)
                             : E_POINTER;
      if (FAILED(hr)) {
        TRACE_DUMP(1, ClassicTag(kMethod, 1 + column), "ERROR: calling GetDataLinksList: %08X ", rating_drive::Hex(hr));
        return 0;
      }
      // An empty BSTR may be a null pointer, from which no view can be built.
      const std::u16string_view view =
          text.m_str != nullptr ? std::u16string_view(text.m_str, text.Length()) : std::u16string_view();
      if (view.empty()) return 0;
      const std_drive::DatalinkListWords read = std_drive::ReadDatalinkListText(view);
      // Parameter numbers are never negative; a piece that reads so names no parameter.
      words[static_cast<size_t>(2 * k)] = read.words[0] > 0 ? read.words[0] : 0;
      words[static_cast<size_t>(2 * k + 1)] = read.words[1] > 0 ? read.words[1] : 0;
    }
    TRACE_DUMP(3, ClassicTag(kMethod, 3), "%s", column == 0 ? u"Load Input DataLinks" : u"Load Output DataLinks");
    for (int w = 0; w < kWords; ++w)
      TRACE_DUMP(3, ClassicTag(kMethod, 3), "%d - Parameter %4d", w, words[static_cast<size_t>(w)]);
  }
  m_bParametersLoaded = 1;
  return 1;
}

// Reads the value of each word through the parameter numbers cached by
// UpdateDataLinksCacheFromDBMgr, so that method has to run first; otherwise the values belong to
// old or zero numbers. The enables are read last, and their outcome is the answer.
int CClassicRatingDriveModDefDlg::UpdateParameterCacheFromDBMgr() {
  if (m_nCachedSchemaInstance < 1 || DisplayedSchemaInstance() < 1) return 1;
  for (int column = 0; column < 2; ++column) {
    const std::array<int, kWords>& parameters =
        column == 0 ? m_anInputDatalinkParameters : m_anOutputDatalinkParameters;
    std::array<int, kWords>& values = column == 0 ? m_anInputDatalinkValues : m_anOutputDatalinkValues;
    for (int w = 0; w < kWords; ++w)
      values[static_cast<size_t>(w)] =
          static_cast<int>(ReadDatalinkValue(m_nCachedSchemaInstance, parameters[static_cast<size_t>(w)], false));
  }
  const int result = UpdateDatalinkEnablesCacheFromDBMgr();
  m_bParametersLoaded = 1;
  return result;
}

// Names the parameter a word refers to. When no name is found the cell shows the word's own
// undefined text: word 5 takes resource 16.
CString CClassicRatingDriveModDefDlg::WordCellText(int column, int word) {
  const size_t w = static_cast<size_t>(word);
  const int parameter = column == 0 ? m_anInputDatalinkParameters[w] : m_anOutputDatalinkParameters[w];
  const int value = column == 0 ? m_anInputDatalinkValues[w] : m_anOutputDatalinkValues[w];
  CString name = GetDatalinkParameterName(m_nCachedSchemaInstance, parameter, value, MakesTagNames());
  if (name.IsEmpty()) name = LoadResourceText(kClassicUndefinedFirst + static_cast<UINT>(word));
  return name;
}

// Redraws the word cells, one row per word, with inputs in column 2 and outputs in column 3. With
// `copy` set, the current values are also kept as the copy that later values can be compared with.
int CClassicRatingDriveModDefDlg::UpdateDataLinksControlsFromCache(BOOL copy) {
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  CGXGridParam* param = m_gridModData.GetParam();
  // The grid's read-only lock is lifted while the cells are written and then put back as it was
  // found, so a grid that was unlocked before stays unlocked.
  const BOOL locked = param != nullptr && param->IsLockReadOnly();
  if (param != nullptr) param->SetLockReadOnly(FALSE);
  for (int word = 0; word < kWords; ++word) {
    // A word is offered only if its datalink is enabled and the format does not fix the datalinks;
    // otherwise its cells get the blank style.
    const bool enabled = !FormatFixesDatalinks() && m_anDatalinkEnables[static_cast<size_t>(word / 2)] != 0;
    const ROWCOL row = static_cast<ROWCOL>(m_nFirstDatalinkRow + word);
    for (int column = 0; column < 2; ++column) {
      CGXStyle style = OfferingNothing(u" ");
      if (enabled)
        style.SetControl(kClassicWordCellControl)
            .SetEnabled(TRUE)
            .SetReadOnly(FALSE)
            .SetInterior(kClassicGridWindowColour)
            .SetValue(WordCellText(column, word));
      ApplyGridCellStyle(CGXRange(row, static_cast<ROWCOL>(2 + column)), style);
    }
  }
  if (param != nullptr) param->SetLockReadOnly(locked);
  m_bControlsLoaded = 1;
  if (copy) {
    m_anInputDatalinkValuesCopy = m_anInputDatalinkValues;
    m_anOutputDatalinkValuesCopy = m_anOutputDatalinkValues;
  }
  return 1;
}

// Puts one check box per datalink in column 1, on the first of its two word rows, so the fourth (k
// = 3) sits 6 rows below the first. The first cell that cannot be styled ends the loop with 0.
int CClassicRatingDriveModDefDlg::UpdateDatalinkEnableControls() {
  if (!m_bIsValidRevision || m_nCachedSchemaInstance < 1) return 1;
  const bool fixed = FormatFixesDatalinks();
  for (int k = 0; k < kDatalinks; ++k) {
    CGXStyle style = OfferingNothing(u"");
    // When the format fixes the datalinks, the cell keeps the style that offers nothing and no box
    // can be ticked.
    if (!fixed)
      style.SetControl(GX_IDS_CTRL_CHECKBOX)
          .SetEnabled(TRUE)
          .SetReadOnly(FALSE)
          .SetInterior(kGridButtonFace)
          .SetValue(m_anDatalinkEnables[static_cast<size_t>(k)] != 0 ? u"1" : u"0");
    if (!ApplyGridCellStyle(CGXRange(static_cast<ROWCOL>(m_nFirstDatalinkRow + 2 * k), 1), style)) return 0;
  }
  return 1;
}
