// The sixteen-datalink rating dialog's links: the adapter's link parameters (lists 51 and 50), their values
// (the parameter each link carries), the grid cells that show them, and the duplicate check of OK.
#include "ModDefCore/PVMessageBox.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/ModDefIds.h"
#include "families/DatalinkListText.h"
#include "families/Rating16DLDriveModDefDlg.h"
#include "families/RatingDriveTrace.h"

namespace {

constexpr long kLinks16InputList = 51, kLinks16OutputList = 50;
// Must stay equal to kDlg16IndirectStaticId in Rating16DLDriveModDefDlg.cpp, the id under which
// OnInitDialog registers the CIndirectStatic control with the grid.
constexpr WORD kLinks16CellControl = 10;
// The grid kit's code of the system window colour (index 5).
constexpr COLORREF kLinks16WindowColour = 5 | 0xEF000000;
constexpr UINT kLinks16InputDuplicate = 128, kLinks16OutputDuplicate = 129, kLinks16DuplicateCaption = 151;

CString Links16Tag(const WCHAR* method, int step) {
  return rating_drive::Tag(u"C16DLRatingDriveModDefDlg", method, step);
}

}  // namespace

// Fills the two parameter arrays in two passes, inputs then outputs. It has to run before
// UpdateParameterCacheFromDBMgr, which looks up each link's value through these numbers. Both
// arrays are cleared up front, so a failure in the output pass leaves the inputs loaded and the
// outputs at 0.
int C16DLRatingDriveModDefDlg::UpdateDatalinksCacheFromDBMgr() {
  constexpr const WCHAR* kMethod = u"UpdateDatalinksCacheFromDBMgr";
  m_csErrorSource = u"C16DLRatingDriveModDefDlg::UpdatelinksCacheFromDBMgr()";
  // Leaving here comes before the clearing, so numbers from an earlier read stay in place.
  if (IsCardOnly() || !m_bIsValidRevision || !HasCommPort()) return 1;
  m_anInputLinkParameters.fill(0);
  m_anOutputLinkParameters.fill(0);
  for (int column = 0; column < 2; ++column) {
    std::array<int, kLinks>& links = column == 0 ? m_anInputLinkParameters : m_anOutputLinkParameters;
    LONG entries = 0, width = 0;
    CComBSTR text;
    // A missing interface becomes E_POINTER and so takes the same failure path as a failed call.
    const HRESULT hr = m_pIQXDrivePeerCommunication01 != nullptr
                           ? m_pIQXDrivePeerCommunication01->GetDataLinksList(
                                 m_nCommModuleSchemaInstance, column == 0 ? kLinks16InputList : kLinks16OutputList,
                                 &entries, &width, &text)
                           : E_POINTER;
    if (FAILED(hr)) {
      TRACE_DUMP(1, Links16Tag(kMethod, 1 + column), "ERROR: calling GetDataLinksList: %08X ", rating_drive::Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
    // A null BSTR becomes an empty view; an empty list counts as a failure even though the call
    // itself succeeded.
    const std::u16string_view view =
        text.m_str != nullptr ? std::u16string_view(text.m_str, text.Length()) : std::u16string_view();
    if (view.empty()) {
      ShowErrorExplanation(LoadResourceText(moddef_ids::kStrOperationFailed));
      return 0;
    }
    int ignored = 0;
    std_drive::ReadDatalinkListNumbers(view, links.data(), kLinks, &ignored);
    // Parameter numbers are never negative; a piece that reads so names no parameter.
    for (int& parameter : links)
      if (parameter < 0) parameter = 0;
    TRACE_DUMP(3, Links16Tag(kMethod, 3), "%s", column == 0 ? u"Load Input Links" : u"Load Output Static Assembly Links");
    if (ignored > 0) TRACE_DUMP(3, Links16Tag(kMethod, 3), "%d numbers beyond link 16 ignored", ignored);
    for (int link = 0; link < kLinks; ++link)
      TRACE_DUMP(3, Links16Tag(kMethod, 4), "%d - Parameter %4d", link, links[static_cast<size_t>(link)]);
  }
  m_bLinksLoaded = 1;
  return 1;
}

// A link's value is the number of the parameter it carries. Only the working values are replaced
// here; the copies keep the state that OnOK compares against.
int C16DLRatingDriveModDefDlg::UpdateParameterCacheFromDBMgr() {
  if (IsCardOnly() || !HasCommPort() || DisplayedSchemaInstance() < 1) return 1;
  for (int column = 0; column < 2; ++column) {
    const std::array<int, kLinks>& parameters = column == 0 ? m_anInputLinkParameters : m_anOutputLinkParameters;
    std::array<int, kLinks>& values = column == 0 ? m_anInputLinkValues : m_anOutputLinkValues;
    for (int link = 0; link < kLinks; ++link)
      values[static_cast<size_t>(link)] = static_cast<int>(ReadDatalinkValue(
          m_nCommModuleSchemaInstance, parameters[static_cast<size_t>(link)], m_bUsesVirtualParameters == 1));
  }
  m_bLinksLoaded = 1;
  return 1;
}

// With copy set, the values shown become the baseline for OnOK's change test, as UpdateIOControls
// wants. Callers that refresh after an edit or a switch of tag language pass FALSE; otherwise an
// edited link would equal its copy and OnOK would not call MarkDatalinksChanged for it.
int C16DLRatingDriveModDefDlg::UpdateDatalinksChoicesControlsFromCache(BOOL copy) {
  constexpr const WCHAR* kMethod = u"UpdateDatalinksChoicesControlsFromCache";
  if (IsCardOnly() || !m_bIsValidRevision || !HasCommPort()) return 1;
  CGXGridParam* param = m_gridModData.GetParam();
  const BOOL locked = param != nullptr && param->IsLockReadOnly();
  // The grid refuses style changes to read-only cells while this lock is on. The state found is
  // put back at the end, because a caller may already have lifted the lock.
  if (param != nullptr) param->SetLockReadOnly(FALSE);
  TRACE_DUMP(3, Links16Tag(kMethod, 1), "%s", u"Input Links,\t\tOutput Links");
  for (int link = 0; link < kLinks; ++link) {
    const size_t at = static_cast<size_t>(link);
    CString names[2];
    for (int column = 0; column < 2; ++column) {
      names[column] = GetDatalinkParameterName(
          m_nCommModuleSchemaInstance, column == 0 ? m_anInputLinkParameters[at] : m_anOutputLinkParameters[at],
          column == 0 ? m_anInputLinkValues[at] : m_anOutputLinkValues[at], MakesTagNames());
      CGXStyle style = OfferingNothing(u" ");
      // When the format fixes the datalinks, the cell keeps the blank style; otherwise it gets the
      // control id that OnGridClickedButton looks for.
      if (!FormatFixesDatalinks())
        style.SetControl(kLinks16CellControl)
            .SetEnabled(TRUE)
            .SetReadOnly(FALSE)
            .SetInterior(kLinks16WindowColour)
            .SetValue(names[column]);
      // Link 0 lands in row 4 and link 15 in row 19, inputs in column 1 and outputs in column 2.
      ApplyGridCellStyle(CGXRange(static_cast<ROWCOL>(m_nFirstLinkRow + link), static_cast<ROWCOL>(1 + column)),
                         style);
    }
    TRACE_DUMP(3, Links16Tag(kMethod, 2), "%s,\t%s", names[0].GetString(), names[1].GetString());
  }
  if (param != nullptr) param->SetLockReadOnly(locked);
  m_bControlsLoaded = 1;
  if (copy) {
    m_anInputLinkValuesCopy = m_anInputLinkValues;
    m_anOutputLinkValuesCopy = m_anOutputLinkValues;
  }
  return 1;
}

// Compares every pair of links within one direction; the same parameter in an input and an output
// is no duplicate. The result is 1 either way, so the caller must look at *duplicate.
int C16DLRatingDriveModDefDlg::CheckDuplicateDatalinks(BOOL* duplicate) {
  m_csErrorSource = u"C16DLRatingDriveModDefDlg::CheckDuplicateDatalinks()";
  if (duplicate != nullptr) *duplicate = 0;
  for (size_t p = 0; p + 1 < kLinks; ++p) {
    for (size_t q = p + 1; q < kLinks; ++q) {
      UINT text = 0;
      // Values of 0 or less are skipped, so several links without a parameter do not clash. A pair
      // that clashes in both directions is reported as an input duplicate.
      if (m_anInputLinkValues[p] == m_anInputLinkValues[q] && m_anInputLinkValues[p] > 0)
        text = kLinks16InputDuplicate;
      else if (m_anOutputLinkValues[p] == m_anOutputLinkValues[q] && m_anOutputLinkValues[p] > 0)
        text = kLinks16OutputDuplicate;
      if (text == 0) continue;
      OwnedMessageBox(LoadResourceText(text), LoadResourceText(kLinks16DuplicateCaption), MB_OK | MB_ICONINFORMATION);
      if (duplicate != nullptr) *duplicate = 1;
      // One message is enough: with inputs 2, 5 and 9 all carrying parameter 7, only the pair 2
      // and 5 is reported.
      return 1;
    }
  }
  return 1;
}

void C16DLRatingDriveModDefDlg::OnGridClickedButton(long row, long column, int) {
  // Row 4 gives link 0 and row 19 gives link 15; the rows above give a negative link and are
  // ignored.
  const long link = row - m_nFirstLinkRow;
  if (link < 0 || link >= kLinks || (column != 1 && column != 2)) return;
  CGXStyle style;
  if (m_gridModData.m_hWnd == nullptr ||
      !m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column), style) ||
      !style.GetIncludeControl() || style.GetControl() != kLinks16CellControl)
    return;
  if (m_pIQXDriveParmProperties == nullptr) return;
  const int parameter = column == 1 ? m_anInputLinkParameters[static_cast<size_t>(link)]
                                    : m_anOutputLinkParameters[static_cast<size_t>(link)];
  // The scroll position is taken before the edit so that it can be restored once the cells are
  // rewritten.
  const ROWCOL topRow = m_gridModData.GetTopRow();
  const ROWCOL leftColumn = m_gridModData.GetLeftCol();
  EditDatalinkParameter(m_nCommModuleSchemaInstance, parameter, m_bUsesVirtualParameters == 1,
                        Links16Tag(u"OnGridClickedButton", 1));
  // All links are read again whatever the edit did, since its outcome is not tested here. FALSE
  // keeps the copies, so OnOK still sees the edit as a change.
  if (UpdateParameterCacheFromDBMgr() && UpdateDatalinksChoicesControlsFromCache(FALSE))
    m_gridModData.SetTopLeftRowCol(topRow, leftColumn);
}
