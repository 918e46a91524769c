// The button's binding, one press from its start to its report, and the question it asks first.
#include "sync/SyncToDriveButton.h"

#include "ModDefCore/PVMessageBox.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"
#include "sync/FullPartialMatchDlg.h"
#include "sync/SyncToDriveTrace.h"


namespace {

// The default text covers failures that return 0 without naming a cause, such as a path that could
// not be obtained.
constexpr UINT kPressCaption = 158, kPressDefaultFailure = 8003;

}  // namespace

CSyncToDriveButton::~CSyncToDriveButton() = default;

// Binds the services and reads the traits that later choose the procedure and the dialog's
// options. It has to run before a press. A trait that cannot be read is not reported; the
// multi-drive and Fennick flags then stay 0, which leads to the ordinary full or partial
// procedure.
void CSyncToDriveButton::Initialize(IDriveModule* module, IQXDriveSchemaManager* schemaManager,
                                    IQXDriveDBManager* dbManager, IQXDrivePeerCommunication01* peerCommunication,
                                    IQXDriveParameter* parameter, IQXDriveVirtualParameter* virtualParameter,
                                    CLongCOMOperation* longOperation) {
  m_spIDriveModule = module;
  m_pIQXDriveSchemaManager = schemaManager;
  m_pIQXDriveDBManager = dbManager;
  m_pIQXDrivePeerCommunication01 = peerCommunication;
  m_pIQXDriveParameter = parameter;
  m_pIQXDriveVirtualParameter = virtualParameter;
  m_pLongOperation = longOperation;
  m_bFullSync = 1;
  m_nLastResult = 0;
  m_bIsFennick = 0;
  m_bIsMultiDrive = 0;
  m_bSupportsRatingTable = 0;
  m_nProductCode = 0;
  m_csFailureMessage.Empty();
  m_csSollenthPath.Empty();
  // A null module is accepted here and leaves the button bound to nothing; OnClicked then refuses
  // the press with the default failure.
  if (m_spIDriveModule == nullptr) return;
  LONG flag = 0;
  if (SUCCEEDED(m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleCache,
                                                         drive_module::kFlagUsesConnectedCommModule, 0, 0, &flag)))
    m_bIsMultiDrive = flag;
  int value = 0;
  if (SUCCEEDED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrHostProductCode,
                                                     0, &value)))
    m_nProductCode = value;
  if (SUCCEEDED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrHostProductType,
                                                     0, &value)))
    m_nProductType = value;
  flag = 0;
  if (SUCCEEDED(m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleCache,
                                                         drive_module::kFlagEmbeddedControllerDrive, 0, 0, &flag)))
    m_bIsFennick = flag;
}

// Only one message is kept, so a later failure replaces an earlier one. FullSync also reads a
// non-empty message as its sign of failure, so this must not be used for mere hints.
void CSyncToDriveButton::SetFailureMessage(UINT id) { m_csFailureMessage = LoadResourceText(id); }

void CSyncToDriveButton::ShowWarning(const CString& text, const CString& caption) {
  if (m_pBoxManager != nullptr)
    PVMessageBoxWithManager(m_pBoxManager, m_hWnd, text, caption, MB_OK | MB_ICONWARNING, 0, nullptr);
  else
    PVMessageBox(m_hWnd, text, caption, MB_OK | MB_ICONWARNING, 0, nullptr);
}

// The interfaces take the window as a LONG. Windows keeps handles within 32 significant bits even
// in 64-bit processes, so the narrowing loses nothing.
LONG CSyncToDriveButton::WindowHandle() const { return static_cast<LONG>(reinterpret_cast<intptr_t>(m_hWnd)); }

// Runs one press and turns its result into m_nLastResult. Only an exact 1 counts as success. A
// cancelled question gives 0 without a message box, and other failures show the stored text or, if
// none was set, the default one.
void CSyncToDriveButton::SyncAndReport() {
  CWaitCursor wait;
  if (OnClicked() == 1) {
    m_nLastResult = 1;
    return;
  }
  if (!m_bReportSuppressed) {
    if (m_csFailureMessage.IsEmpty()) SetFailureMessage(kPressDefaultFailure);
    ShowWarning(m_csFailureMessage, LoadResourceText(kPressCaption));
  }
  m_nLastResult = 0;
}

// Carries one press through: clear the previous state, find the cache hosts and language, ask for
// the kind of match, get the path, run the procedure and put the language back. The reset matters
// because the procedures read these members instead of taking arguments.
int CSyncToDriveButton::OnClicked() {
  constexpr const WCHAR* kMethod = u"OnClicked";
  CWaitCursor wait;
  m_bReportSuppressed = 0;
  m_nOnlineHost = m_nCacheHost = m_nEnglishCacheHost = 0;
  m_bOnlineDeviceRefused = 0;
  m_bKeepProjectDatalinks = 0;
  // Full is the starting value because a multi-drive is never asked and would otherwise inherit
  // the choice of an earlier press.
  m_bFullSync = 1;
  m_bChangedTheDefinition = 0;
  m_csFailureMessage.Empty();
  m_csSollenthPath.Empty();
  if (m_spIDriveModule == nullptr) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 1), "ERROR: no drive module bound");
    SetFailureMessage(kPressDefaultFailure);
    return 0;
  }

  if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrDriveSchemaInstance, 0,
                                                  &m_nCacheHost))) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "Unable to get Cached Host Schema Instance.");
    SetFailureMessage(kPressDefaultFailure);
    return 0;
  }
  // The project's language, put back on the cache after the synchronisation.
  int language = GetLanguageCode(m_nCacheHost);
  // A negative code means the cache gave no language, so the working module is asked instead, on a
  // multi-drive at the port of the connected communication module and otherwise at port 0. If the
  // code stays negative, RestoreLanguage falls back to 0.
  if (language < 0) {
    int port = 0;
    if (m_bIsMultiDrive)
      m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0,
                                           &port);
    m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrLanguageCode, port,
                                         &language);
  }
  if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish,
                                                  drive_module::kAttrDriveSchemaInstance, 0, &m_nEnglishCacheHost))) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "Unable to get English Cached Host Schema Instance.");
    SetFailureMessage(kPressDefaultFailure);
    return 0;
  }
  // The question comes before the path, so a user who cancels is not asked for one.
  if (!m_bIsMultiDrive && !AskFullOrPartial()) return 0;

  CString path;
  if (!GetValidSollenthPath(path, TRUE)) return 0;
  m_csSollenthPath = path;
  TRACE_DUMP(1, sync_trace::Tag(kMethod, 6), "SollenthPath: %s", path.GetString());

  int result = RunProcedure();
  // The language is restored only after a successful run, and failing to do so turns the whole
  // press into a failure.
  if (result == 1 && !RestoreLanguage(language)) result = 0;
  // A full match takes the drive's values and stands as a change; a partial one only where it found a difference.
  if (result == 1) m_bChangedTheDefinition = m_bFullSync || m_bIsMultiDrive || CacheDiffersFromWorking();
  return result;
}

// Translates the dialog's answer into m_bFullSync and m_bKeepProjectDatalinks. FALSE ends the
// press, and only a cancel suppresses the report.
BOOL CSyncToDriveButton::AskFullOrPartial() {
  CFullPartialMatchDlg question;
  // The conditional applies to the whole or-expression, so either a whole-sync product or a
  // Fennick drive turns the partial match off.
  question.AllowPartialMatch(sync_trace::IsWholeSyncProductCode(m_nProductCode) || m_bIsFennick ? 0 : 1);
  // The datalinks option needs an existing cache: with m_nCacheHost at 0 it is not offered,
  // whatever the product type.
  question.ShowDatalinksOption(m_nProductType == 127 || m_nProductType == 136 || m_nCacheHost < 1 ? 0 : 1);
  switch (question.DoModal()) {
    case CFullPartialMatchDlg::kFullMatch:
      m_bFullSync = 1;
      return TRUE;
    case CFullPartialMatchDlg::kPartialMatch:
      m_bFullSync = 0;
      return TRUE;
    case CFullPartialMatchDlg::kFullKeepDatalinks:
      m_bFullSync = 1;
      m_bKeepProjectDatalinks = 1;
      return TRUE;
    case CFullPartialMatchDlg::kPartialKeepDatalinks:
      m_bFullSync = 0;
      m_bKeepProjectDatalinks = 1;
      return TRUE;
    case IDCANCEL:
      m_bReportSuppressed = 1;
      return FALSE;
    default:  // the question could not be asked: the default failure is reported
      return FALSE;
  }
}

// The order of the tests matters: a multi-drive goes its own way even if the Fennick flag is set
// too, and the full or partial choice has no effect on it.
int CSyncToDriveButton::RunProcedure() {
  if (m_bIsMultiDrive) return MultiDriveSync();
  if (m_bIsFennick) return FennickSync(m_bFullSync);
  return m_bFullSync ? FullSync() : PartialSync();
}

// Tries the given language first and falls back to language 0 if that is negative or refused. With
// -1 the first call is skipped altogether. Only a failure of the fallback gives FALSE, so TRUE
// does not prove that the requested language is in place.
BOOL CSyncToDriveButton::RestoreLanguage(int language) {
  int ignored = 0;
  if (language >= 0 && SUCCEEDED(m_spIDriveModule->ChangeLanguageDrive(drive_module::kModuleCache, language, &ignored)))
    return TRUE;
  const HRESULT hr = m_spIDriveModule->ChangeLanguageDrive(drive_module::kModuleCache, 0, &ignored);
  if (SUCCEEDED(hr)) return TRUE;
  TRACE_DUMP(1, sync_trace::Tag(u"OnClicked", 8), "ERROR: Call to ChangeLanguageDrive(%d): %08X", 0, sync_trace::Hex(hr));
  return FALSE;
}
