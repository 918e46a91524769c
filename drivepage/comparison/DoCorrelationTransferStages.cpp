// The stages every transfer of the comparison thread runs before its ports: the connected communication
// module's revision carried into the project, the I/O configuration differences, the check of the drive's
// active datalink enables, and the settling of node addresses and port differences.
#include "PVComponents/TraceLog.h"
#include "comparison/CorrelateMsgDlg.h"
#include "comparison/DoCorrelationDlg.h"
#include "comparison/IOEEnetDriveConfigDiffDlg.h"
#include "comparison/IOFennickConfigDiffDlg.h"
#include "comparison/IOMultiDriveConfigDiffDlg.h"
#include "comparison/IOStdDriveConfigDiffDlg.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

namespace dm = drive_module;
namespace dbc = drivedb_codes;

// The tag of a step of one of the four transfers ("  --CDoCorrelationDlg::UploadALL 05").
CString TransferStepTag(const char* method, const char* step) {
  // %hs takes the narrow method and step names into the wide format string.
  CString tag;
  tag.Format(u"  --CDoCorrelationDlg::%hs %hs", method, step);
  return tag;
}

// The enumerators of TransferKind are cast to this index, so the names must follow the
// enumeration's numbering. The value is not range checked: kind must lie between 0 and 3.
const char* TransferMethodName(int kind) {
  static const char* const kNames[] = {"UploadALL", "DownloadALL", "UploadAllDetailed", "DownloadALLDetailed"};
  return kNames[kind];
}

}  // namespace

// Changes the project's communication module to the revision found in the drive, for an upload and
// a download alike. It succeeds at once when the revisions agree, and for an upload when
// m_bProductCode125 is set.
BOOL CDoCorrelationDlg::CarryCommModuleRevision(TransferKind kind) {
  if ((m_CommModuleInfo.m_nDifferences & kPortRevisionDiffers) == 0) return TRUE;
  const bool upload = kind == TransferKind::kUploadAll;
  if (upload && m_bProductCode125) return TRUE;
  const char* method = TransferMethodName(static_cast<int>(kind));
  // Traces its own failure under the step it is given, so the callers just return FALSE.
  auto readLanguage = [&](const char* step, LONG& language) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nOnlineSI, dbc::kDevAttrLanguage, &language);
    if (SUCCEEDED(hr)) return true;
    TRACE_DUMP(1, TransferStepTag(method, step).GetString(), "ERROR: Call to GetDeviceAttribute(%d, %d): %08X",
               m_nOnlineSI, static_cast<int>(dbc::kDevAttrLanguage), static_cast<unsigned>(hr));
    return false;
  };
  LONG language = -1;
  // A download must be able to read the language before it attempts the change; an upload reads it
  // just when the plain change fails.
  if (!upload && !readLanguage("01", language)) return FALSE;
  const int port = m_CommModuleInfo.m_nDrivePort;
  const int major = m_CommModuleInfo.m_nDriveMajorRevision;
  const int minor = m_CommModuleInfo.m_nDriveMinorRevision;
  int fresh = 0;
  if (FAILED(m_pIDriveModule->ChangeFirmwareRevision(dm::kModuleCache, port, major, minor, &fresh))) {
    // The revision may exist only in the drive's language.
    language = -1;
    if (!readLanguage(upload ? "1" : "2", language)) return FALSE;
    // The second attempt names the same port and revision and adds the language. If this fails
    // too, the transfer ends before its other stages.
    const HRESULT hr = m_pIDriveModule->ChangeFirmwareRevisionLanguage(dm::kModuleCache, port, major, minor,
                                                                       static_cast<int>(language), &fresh);
    if (FAILED(hr)) {
      TRACE_DUMP(1, TransferStepTag(method, upload ? "2" : "3").GetString(),
                 "ERROR: Call to ChangeFirmwareRevision(%d): %08X Maj: %d Min: %d", static_cast<int>(dm::kModuleCache),
                 static_cast<unsigned>(hr), major, minor);
      return FALSE;
    }
  }
  // Set after either attempt succeeds, and left alone when there was no revision to carry.
  m_bPeripheralRevisionChanged = TRUE;
  return TRUE;
}

// Chooses one dialog for the I/O differences, testing the cases from the most specific to the most
// general, and records what it changed. TRUE lets the transfer go on to its ports. FALSE stands
// for a failed or ended dialog, and also for the information-only form.
BOOL CDoCorrelationDlg::RunIOConfigurationStage(TransferKind kind) {
  const bool uploadAll = kind == TransferKind::kUploadAll;
  const bool wholeTransfer = uploadAll || kind == TransferKind::kDownloadAll;
  const BOOL upload = uploadAll || kind == TransferKind::kUploadDetailed;
  // The form of the dialog: the whole transfers first try without a window; an upload of a drive online only
  // shows what differs.
  const IoDialogForm form = !wholeTransfer                          ? IoDialogForm::kModal
                            : uploadAll && m_bOnlineCorrelation ? IoDialogForm::kInformationOnly
                                                                    : IoDialogForm::kSilentTry;
  // In this form the branches for product code 125 and for the ordinary datalinks return FALSE
  // after a successful dialog, so that UploadALL ends there.
  const bool stopsAfterInformation = form == IoDialogForm::kInformationOnly;

  if (m_bProductCode125) {
    if (!m_bSAIOConfigDifferences) return TRUE;
    auto dialog = MakeEmbeddedControllerIODialog();
    if (!RunIODialog(*dialog, form, upload)) return FALSE;
    // Partly written links count as changed, because some of them already differ from what was
    // there before.
    m_bStaticAssemblyChanged = dialog->GetLinksChanged() || dialog->GetLinksPartiallyWritten() ? TRUE : FALSE;
    return stopsAfterInformation ? FALSE : TRUE;
  }
  // Tested before the general datalink case below, which would otherwise take these drives as
  // well.
  if (m_bUsesConnectedCommModule && m_bDatalinkDifferences) {
    auto dialog = MakeMultiDriveIODialog();
    if (!RunIODialog(*dialog, form, upload)) return FALSE;
    return TakeMultiDriveResults(*dialog);
  }
  if (m_bDatalinkDifferences || m_bEnableDifferences) {
    bool embeddedEthernet = false;
    if (m_bListedProductCode) {
      int productType = 0;
      const HRESULT hr = m_pIDriveModule->GetModuleAttribute(dm::kModuleWorking, dm::kAttrHostProductType, 0,
                                                             &productType);
      if (FAILED(hr)) {
        const CString tag = kind == TransferKind::kDownloadAll
                                ? CString(u"  --CDoCorrelationDlg::Process 01")
                                : TransferStepTag(TransferMethodName(static_cast<int>(kind)), "01");
        TRACE_DUMP(1, tag.GetString(), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                   static_cast<int>(dm::kModuleWorking), static_cast<int>(dm::kAttrHostProductType),
                   static_cast<unsigned>(hr));
        return FALSE;
      }
      // Types 140, 142 and 143 get the embedded Ethernet dialog. Type 141 is not among them and
      // goes to the standard one, as does a drive without a listed product code.
      embeddedEthernet = productType == 140 || productType == 142 || productType == 143;
      if (uploadAll && m_bOnlineCorrelation) {
        int cacheSI = 0;
        const HRESULT read = m_pIDriveModule->GetModuleAttribute(dm::kModuleCache, dm::kAttrDriveSchemaInstance, 0,
                                                                 &cacheSI);
        if (FAILED(read)) {
          TRACE_DUMP(1, u"  --CDoCorrelation::UploadAll 01.6", "Unable to get English Cached Host Schema Instance.");
          return FALSE;
        }
        // Both holders of the project's instance are replaced together, before the dialog is made,
        // so that they cannot name different instances.
        m_nCacheSI = cacheSI;
        m_PortInfo[0].m_nProjectSchemaInstance = cacheSI;
      }
    }
    if (embeddedEthernet) {
      auto dialog = MakeEmbeddedEthernetIODialog();
      if (!RunIODialog(*dialog, form, upload)) return FALSE;
      m_bHostConfigChanged = dialog->GetLinksChanged() || dialog->GetLinksPartiallyWritten() ? TRUE : FALSE;
      // This dialog reports no enables, so the flag is cleared explicitly; the standard dialog
      // sets it from its own result.
      m_bCommModuleConfigChanged = FALSE;
    } else {
      auto dialog = MakeStandardIODialog(this, m_bListedProductCode ? TRUE : FALSE);
      if (!RunIODialog(*dialog, form, upload)) return FALSE;
      m_bHostConfigChanged = dialog->GetLinksChanged() || dialog->GetLinksPartiallyWritten() ? TRUE : FALSE;
      m_bCommModuleConfigChanged = dialog->GetEnablesChanged();
    }
    return stopsAfterInformation ? FALSE : TRUE;
  }
  // Reached when neither datalinks nor enables differ and the active enables do. UploadALL skips
  // the check.
  if (m_bActiveEnableDifferences && !uploadAll) return CheckActiveDatalinkEnables();
  return TRUE;
}

// Shows the configured and the active enable parameter of the adapter side by side and resets the
// adapter if the user agrees. Declining returns TRUE, so the transfer continues with the mismatch
// in place.
BOOL CDoCorrelationDlg::CheckActiveDatalinkEnables() {
  int adapter = 0;
  m_pIDriveModule->GetModuleAttribute(dm::kModuleOnline, dm::kAttrPortSchemaInstance, m_nCommModulePort, &adapter);
  // Builds the two texts for one parameter: parameter 13 with the name " Abc " becomes "13 - Abc",
  // and its value is formatted as a binary byte. Without a parameter interface the name part stays
  // empty and the value is formatted from 0.
  auto describe = [&](int parameter, CString& name, CString& value) {
    BSTR text = nullptr;
    if (m_pIQXDriveParameter != nullptr) m_pIQXDriveParameter->GetParameterName(adapter, parameter, &text);
    CString trimmed(text != nullptr ? text : u"");
    SysFreeString(text);
    trimmed.Trim();
    name.Format(u"%d - %s", parameter, trimmed.GetString());
    LONG read = 0;
    if (m_pIQXDriveParameter != nullptr) m_pIQXDriveParameter->GetParameterValue(adapter, parameter, 1, &read);
    value = FormatBinaryByte(static_cast<int>(read));
  };
  CString name1, value1, name2, value2;
  describe(m_nEnableParameter, name1, value1);
  describe(m_nActiveEnableParameter, name2, value2);
  // The parameter reads may take time, so a stop requested meanwhile is honoured before a dialog
  // opens.
  if (StopRequested()) return FALSE;
  CActiveConfigurationMismatchDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                         name1, name2, value1, value2);
  // From here the outcome of the reset is the outcome of the check.
  if (dialog.DoModal() != IDOK) return TRUE;
  return ResetCommAdapter();
}

// Repeats the comparison of the active enables once an adapter has been written. Drives it does
// not apply to, a failed read and matching enables all return TRUE; FALSE can come just from the
// check with its dialog and reset.
BOOL CDoCorrelationDlg::CheckActiveEnablesAfterAdapterDownload() {
  // The drives whose adapter enables a comparison looks at: not the embedded controller's, not a connected
  // communication module's, nor classic or embedded-EtherNet datalinks.
  if (m_bProductCode125 || m_bUsesConnectedCommModule) return TRUE;
  IOConnectionKind kind = IOConnectionKind::kClassicDatalinks;
  if (!ReadIOConnectionKind(kind) || kind != IOConnectionKind::kAdapterDatalinks) return TRUE;
  // The download went through whatever this finds: a failed read leaves the next comparison to name the enables.
  if (!GetEnableDifferences()) {
    TRACE_DUMP(1, u"  --CDoCorrelationDlg::DownloadALLDetailed 03",
               "ERROR: the adapter's active datalink enables could not be compared after the download of port %d",
               m_nCommModulePort);
    return TRUE;
  }
  // GetEnableDifferences has just renewed this flag, so it must be called before the test.
  if (!m_bActiveEnableDifferences) return TRUE;
  return CheckActiveDatalinkEnables();
}

// Reports two things: the return value says whether the transfer may continue, and done whether
// there is nothing left for the port loop. The callers must test the return value first.
BOOL CDoCorrelationDlg::PrepareTransferPorts(TransferKind kind, BOOL* done) {
  *done = FALSE;
  const bool wholeTransfer = kind == TransferKind::kUploadAll || kind == TransferKind::kDownloadAll;
  if (m_bUsesConnectedCommModule && !VerifyDriveNodeMatches(wholeTransfer ? FALSE : TRUE)) return FALSE;
  // The detailed transfers stop here with done still FALSE; their ports are not settled in this
  // method.
  if (!wholeTransfer) return TRUE;
  if (!ResolvePortDifferences()) return FALSE;
  // Tested after ResolvePortDifferences, which may have removed the last difference; the caller
  // then returns TRUE without entering its loop.
  if (!m_bCcvDifferences) *done = TRUE;
  return TRUE;
}
