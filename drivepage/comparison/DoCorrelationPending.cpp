// Phases and dialogs of the comparison thread whose work is built elsewhere and not yet: each stops the run
// with a traced "not available" and a failure text that says so, never a made-up success.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "comparison/ComparisonIds.h"
#include "comparison/DoCorrelationDlg.h"

BOOL CDoCorrelationDlg::NotAvailable(const char* phase) {
  TRACE_DUMP(1, u"  --CDoCorrelationDlg::NotAvailable 01", "ERROR: %hs: not available", phase);
  m_strFailureText = LoadResourceText(kMsgStepNotAvailable);
  return FALSE;
}

BOOL CDoCorrelationDlg::UploadALL() { return NotAvailable("UploadALL"); }
BOOL CDoCorrelationDlg::DownloadALL() { return NotAvailable("DownloadALL"); }
BOOL CDoCorrelationDlg::UploadAllDetailed() { return NotAvailable("UploadAllDetailed"); }
BOOL CDoCorrelationDlg::DownloadALLDetailed() { return NotAvailable("DownloadALLDetailed"); }
