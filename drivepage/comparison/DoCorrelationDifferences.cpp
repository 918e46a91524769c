// The question of a comparison run (mode 2) that found differences.
#include "comparison/CorrelationDifferencesDlg.h"
#include "comparison/DoCorrelationDlg.h"

// The check box is read before the answer is judged, so *detailed is written even after Cancel. OK
// with neither the upload nor the download chosen counts as cancelled.
int CDoCorrelationDlg::ShowDifferencesDialog(BOOL* detailed) {
  CCorrelationDifferencesDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bStatusBit18, m_bStatusBit1);
  const INT_PTR result = dialog.DoModal();
  if (detailed != nullptr) *detailed = dialog.GetDetailed();
  if (result != IDOK) return IDCANCEL;
  switch (dialog.GetChoice()) {
    case kChoiceUpload: return IDOK;
    case kChoiceDownload: return IDNO;
    default: return IDCANCEL;
  }
}
