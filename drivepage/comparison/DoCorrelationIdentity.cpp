// The comparison thread's identity phases: whether the drive online is the drive the project describes (type,
// revision, configuration or rating code), whether its state allows the comparison, and whose language wins.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "common/CorrelationPortRecords.h"
#include "common/DriveTypeRule.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "comparison/CorrelateMsgDlg.h"
#include "comparison/DoCorrelationDlg.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

constexpr const WCHAR* kTagMatches = u"  --CDoCorrelationDlg::VerifyDriveMatches 01";
constexpr const WCHAR* kTagRecreate = u"  --CDoCorrelationDlg::VerifyDriveMatches 11";
constexpr const WCHAR* kTagState = u"  --CDoCorrelationDlg::VerifyDriveState 01";
constexpr const WCHAR* kTagLanguage = u"  --CDoCorrelationDlg::VerifyDriveLanguage 01";

// Pairs a Windows locale identifier with the string resource that names its language, so the name
// shown to the user comes from the resources and not from this table.
struct LanguageName {
  LCID locale;
  UINT message;
};
// The locales are decimal LCIDs, 1033 being 0x0409. GetLanguageName matches the whole value, so a
// regional variant needs its own row: 3084, Canadian French, does not match 1036.
constexpr LanguageName kLanguageNames[] = {
    {1033, kMsgLanguageEnglish}, {1036, kMsgLanguageFrench},     {1034, kMsgLanguageSpanish},
    {1040, kMsgLanguageItalian}, {1031, kMsgLanguageGerman},     {1046, kMsgLanguagePortuguese},
    {1041, kMsgLanguageJapanese}, {1042, kMsgLanguageKorean},    {2052, kMsgLanguageChinese},
};

// Reads into a local LONG and writes value only on success, so a failed read leaves the caller's
// initial value in place. The failure is traced under the caller's tag, which tells the phases
// apart in the log; telling the user is left to the caller.
BOOL DeviceValue(IQXDriveSchemaManager* server, const WCHAR* tag, int si, LONG attribute, int& value) {
  LONG read = 0;
  const HRESULT hr = server->GetDeviceAttribute(si, attribute, &read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to GetDeviceAttribute(%d) Failed: %08X SI: %d", static_cast<int>(attribute),
               static_cast<unsigned>(hr), si);
    return FALSE;
  }
  value = static_cast<int>(read);
  return TRUE;
}

// Works like DeviceValue but reduces the answer to exactly TRUE or FALSE, so that a server answer
// such as -1 or 4 still compares equal to TRUE.
BOOL DeviceFlag(IQXDriveSchemaManager* server, const WCHAR* tag, int si, LONG flag, BOOL& value) {
  LONG read = 0;
  const HRESULT hr = server->GetDeviceAttributeFlag(si, flag, &read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to GetDeviceAttributeFlag(%d) Failed: %08X SI: %d", static_cast<int>(flag),
               static_cast<unsigned>(hr), si);
    return FALSE;
  }
  value = read != 0 ? TRUE : FALSE;
  return TRUE;
}

// Copies the server's BSTR into text and frees it here, so the caller owns only the CString. On
// failure text keeps what it held before the call.
BOOL DeviceText(IQXDriveSchemaManager* server, const WCHAR* tag, int si, LONG attribute, CString& text) {
  BSTR read = nullptr;
  const HRESULT hr = server->GetDeviceTextAttribute(si, attribute, &read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to GetDeviceTextAttribute(%d) Failed: %08X SI: %d", static_cast<int>(attribute),
               static_cast<unsigned>(hr), si);
    SysFreeString(read);
    return FALSE;
  }
  // A successful call that hands back no string counts as an empty text, not as an error. The copy
  // has to be made before the BSTR is freed.
  text = read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  return TRUE;
}

// The counterpart of DeviceValue for a value held in one of the drive module's trees: it is
// addressed by tree and attribute instead of by schema instance, and value is again written only
// on success.
BOOL ModelValue(IDriveModule* model, const WCHAR* tag, int tree, int attribute, int& value) {
  int read = 0;
  const HRESULT hr = model->GetModuleAttribute(tree, attribute, 0, &read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree, attribute, static_cast<unsigned>(hr));
    return FALSE;
  }
  value = read;
  return TRUE;
}

}  // namespace

// Turns the workstation's locale into the name shown in the language dialogs. It returns TRUE even
// for a locale that the table lacks, so the result cannot be used to find out whether the locale
// was known.
BOOL CDoCorrelationDlg::GetLanguageName(LCID locale, CString& name) {
  // English is the fallback: 3084 matches no row, so message keeps this value and the English name
  // is loaded.
  UINT message = kMsgLanguageEnglish;
  for (const LanguageName& entry : kLanguageNames)
    if (entry.locale == locale) message = entry.message;
  name = LoadResourceText(message);
  return TRUE;
}

// Compares type first, then revision, then configuration or rating code, and asks the user about
// each of the latter two differences. Accepted differences are gathered in changeDue and applied
// together by one re-creation of the project's drive near the end. FALSE stops the run;
// m_strFailureText then holds the reason, except when there is no online instance, where it stays
// empty and the caller has to supply a text. VerifyDriveLanguage calls this method a second time,
// so it must give the right result when repeated.
BOOL CDoCorrelationDlg::VerifyDriveMatches() {
  m_strFailureText.Empty();
  if (m_nOnlineSI < 1) return FALSE;
  // Sets the failure text and yields FALSE in one expression, so that each check can return the
  // outcome directly. The helpers below go through it, which is why their callers return a plain
  // FALSE: the text is already set.
  auto fail = [this](UINT message) {
    m_strFailureText = LoadResourceText(message);
    return FALSE;
  };
  IQXDriveSchemaManager* server = m_pIQXDriveSchemaManager;
  // Without a network port device the project's facts are read from the model. Such a run can pass
  // only through the single-port return further down; otherwise it ends in a failure, at the
  // latest at the last check of the method.
  const BOOL fromModel = !m_bHasNetworkPortDevice;
  // A project value: from the working tree's model while the project's drive has no instance, else from the
  // cache tree's instance.
  auto projectValue = [&](int moduleAttribute, LONG deviceAttribute, int& value, UINT unreadable) -> bool {
    if (fromModel) {
      if (!ModelValue(m_pIDriveModule, kTagMatches, kModuleWorking, moduleAttribute, value)) return fail(unreadable);
      return true;
    }
    // Instance numbers start at 1 here, so 0 or less means that the cache tree has no drive to
    // read.
    if (m_nCacheSI < 1) return fail(kMsgNoProjectDrive);
    if (!DeviceValue(server, kTagMatches, m_nCacheSI, deviceAttribute, value)) return fail(unreadable);
    return true;
  };
  auto driveValue = [&](LONG attribute, int& value, UINT unreadable) -> bool {
    if (!DeviceValue(server, kTagMatches, m_nOnlineSI, attribute, value)) return fail(unreadable);
    return true;
  };
  auto text = [&](int si, LONG attribute, CString& value, UINT unreadable) -> bool {
    if (!DeviceText(server, kTagMatches, si, attribute, value)) return fail(unreadable);
    return true;
  };
  CWnd* parent = CWnd::FromHandle(m_hPageWnd);

  int projectFamily = 0, driveFamily = 0, projectConfig = 0, driveConfig = 0;
  // The short-circuit stops at the first unreadable value, so the failure text names that value
  // and is not overwritten by a later one.
  if (!projectValue(kAttrFamilyCode, codes::kDevAttrFamilyCode, projectFamily, kMsgProjectFamilyUnreadable) ||
      !driveValue(codes::kDevAttrFamilyCode, driveFamily, kMsgDriveFamilyUnreadable) ||
      !projectValue(kAttrConfigCode, codes::kDevAttrConfigCode, projectConfig, kMsgProjectConfigUnreadable) ||
      !driveValue(codes::kDevAttrConfigCode, driveConfig, kMsgDriveConfigUnreadable))
    return FALSE;

  // A different type cannot be accepted by the user. The dialog below only informs, and the run
  // ends whatever button closes it.
  if (correlation_records::IsOtherDriveType(projectFamily, projectConfig, driveFamily, driveConfig)) {
    CString projectText, driveText;
    if (fromModel) {
      BSTR read = nullptr;
      const HRESULT hr = m_pIDriveModule->GetModuleTextAttribute(kModuleWorking, kTextCatalogNumber, 0, &read);
      projectText = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
      // Freed before the result is tested, so that the failure return and the normal path both
      // release the string.
      SysFreeString(read);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTagMatches, "ERROR: Call to GetModuleTextAttribute(%d, %d): %08X",
                   static_cast<int>(kModuleWorking), static_cast<int>(kTextCatalogNumber), static_cast<unsigned>(hr));
        return fail(kMsgProjectTypeTextUnreadable);
      }
    } else if (!text(m_nCacheSI, codes::kDevTextTypeName, projectText, kMsgProjectTypeTextUnreadable)) {
      return FALSE;
    }
    if (!text(m_nOnlineSI, codes::kDevTextTypeName, driveText, kMsgDriveTypeTextUnreadable)) return FALSE;
    // A requested stop suppresses only the dialog. The mismatch still counts as a failure and is
    // recorded as such below.
    if (!StopRequested()) {
      CDriveTypeMismatchDlg dialog(parent, m_bOnlineCorrelation, m_bHasNetworkPortDevice, m_strModuleLocation,
                                   m_strDriveAddress, projectText, driveText);
      dialog.DoModal();
    }
    m_bUserCancelled = TRUE;
    return fail(kMsgDriveTypeDiffers);
  }

  CorrelationPortInfo& drive = m_PortInfo[0];
  // The record of port 0 is started before the single-port return below, because that path also
  // leaves with TRUE and would otherwise leave the drive's record unfilled.
  correlation_records::StartMatchedPortRecord(drive, 0, {m_nCacheSI, projectFamily, projectConfig},
                                              {m_nOnlineSI, driveFamily, driveConfig});

  // When a single port other than 0 is transferred, only the drive's type has to agree. Revision,
  // configuration and rating are neither compared nor changed, and the user is not asked about
  // them.
  if ((m_nMode == kModeUploadPort || m_nMode == kModeDownloadPort) && m_nPort != 0) return TRUE;

  bool changeDue = false;
  // Revision. Without an instance of the project's drive its major and minor come from the model and are
  // compared with the drive's own.
  bool revisionsDiffer = false;
  CString projectRevisionText, driveRevisionText;
  if (fromModel) {
    int projectMajor = 0, projectMinor = 0, driveMajor = 0, driveMinor = 0, driveRevision = 0;
    if (!ModelValue(m_pIDriveModule, kTagMatches, kModuleWorking, kAttrMajorRevision, projectMajor))
      return fail(kMsgProjectMajorUnreadable);
    if (!ModelValue(m_pIDriveModule, kTagMatches, kModuleWorking, kAttrMinorRevision, projectMinor))
      return fail(kMsgProjectMinorUnreadable);
    if (!driveValue(codes::kDevAttrRevision, driveRevision, kMsgDriveRevisionUnreadable) ||
        !driveValue(codes::kDevAttrMajorRevision, driveMajor, kMsgDriveMajorUnreadable) ||
        !driveValue(codes::kDevAttrMinorRevision, driveMinor, kMsgDriveMinorUnreadable))
      return FALSE;
    // The model gives only major and minor here, not the combined revision value, so the project's
    // side is recorded as 0 and the decision rests on the two parts.
    drive.m_nProjectRevision = 0;
    drive.m_nDriveRevision = driveRevision;
    revisionsDiffer = projectMajor != driveMajor || projectMinor != driveMinor;
    // The minor part is padded to three digits: major 20 and minor 3 give "20.003".
    projectRevisionText.Format(u"%d.%03d", projectMajor, projectMinor);
  } else {
    int projectRevision = 0, driveRevision = 0;
    // The module attribute is passed as 0 because it is not used: this branch runs only when
    // fromModel is false, and projectValue then reads the device attribute from the cache
    // instance.
    if (!projectValue(0, codes::kDevAttrRevision, projectRevision, kMsgProjectRevisionUnreadable) ||
        !driveValue(codes::kDevAttrRevision, driveRevision, kMsgDriveRevisionUnreadable))
      return FALSE;
    drive.m_nProjectRevision = projectRevision;
    drive.m_nDriveRevision = driveRevision;
    revisionsDiffer = projectRevision != driveRevision;
  }
  if (revisionsDiffer) {
    changeDue = true;
    // In the model case the project's text was already formatted above, so only the other case
    // asks the server for it.
    if (!fromModel && !text(m_nCacheSI, codes::kDevTextRevision, projectRevisionText, kMsgProjectRevisionUnreadable))
      return FALSE;
    if (!text(m_nOnlineSI, codes::kDevTextRevision, driveRevisionText, kMsgDriveRevisionUnreadable)) return FALSE;
    drive.m_strProjectRevision = projectRevisionText;
    drive.m_strDriveRevision = driveRevisionText;
    CDriveRevisionMismatchDlg dialog(parent, m_bOnlineCorrelation, m_bHasNetworkPortDevice, m_strModuleLocation,
                                     m_strDriveAddress, projectRevisionText, driveRevisionText, 0);
    // StopRequested is tested first so that no dialog opens once a stop is due. Both a stop and
    // Cancel end the run as cancelled.
    if (StopRequested() || dialog.DoModal() == IDCANCEL) {
      m_bUserCancelled = TRUE;
      return fail(kMsgRevisionCancelled);
    }
    // After consent the record shows the drive's revision on both sides. The project's drive
    // itself changes only in the re-creation below.
    drive.m_nProjectRevision = drive.m_nDriveRevision;
    m_bRevisionChanged = TRUE;
  }

  if (!m_bRatingCodedDrive) {
    // The -1 stands for a project code that was not read. In the model case it stays, so a drive
    // code of 7 gives -1 against 7, a difference, and the branch below ends the run because no
    // project drive exists to take the code.
    int projectCode = -1, driveCode = 0;
    if (!fromModel && !ModelValue(m_pIDriveModule, kTagMatches, kModuleWorking, kAttrConfigCode, projectCode))
      return fail(kMsgProjectConfigUnreadable);
    // A code accepted in an earlier pass replaces the one read from the working tree, since the
    // accepted change is made in the cache tree. Without this, the repeated call from
    // VerifyDriveLanguage could ask the same question again.
    if (!fromModel && m_nTakenConfigCode >= 0) projectCode = m_nTakenConfigCode;
    if (!driveValue(codes::kDevAttrConfigCode, driveCode, kMsgDriveConfigUnreadable)) return FALSE;
    drive.m_nProjectConfigCode = projectCode;
    drive.m_nDriveConfigCode = driveCode;
    if (projectCode != driveCode) {
      changeDue = true;
      CString projectText, driveText;
      if (!text(m_nCacheSI, codes::kDevTextConfig, projectText, kMsgProjectConfigTextUnreadable) ||
          !text(m_nOnlineSI, codes::kDevTextConfig, driveText, kMsgDriveConfigTextUnreadable))
        return FALSE;
      if (fromModel) {
        m_strFailureText = FormatCorrelationMessage(kMsgCodeNeedsProjectDrive, m_strModuleLocation,
                                                    m_strDriveAddress, driveText);
        return FALSE;
      }
      CDriveConfigurationMismatchDlg dialog(parent, m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                            m_strModuleLocation, m_strDriveAddress, projectText, driveText, 0);
      if (StopRequested() || dialog.DoModal() == IDCANCEL) {
        m_bUserCancelled = TRUE;
        return fail(kMsgConfigCancelled);
      }
      drive.m_nProjectConfigCode = driveCode;
      // Kept beyond this call for the next pass; a value of 0 or more marks it as taken.
      m_nTakenConfigCode = driveCode;
      m_bDriveConfigChanged = TRUE;
    }
  } else {
    // Rating-coded drives are identified by a pair, code and options, and both must agree. As with
    // the configuration code, -1 remains on the project's side when there is only the model.
    int projectRating = -1, projectOptions = -1, driveRating = 0, driveOptions = 0;
    if (!fromModel) {
      if (!ModelValue(m_pIDriveModule, kTagMatches, kModuleWorking, kAttrRatingCode, projectRating))
        return fail(kMsgProjectRatingUnreadable);
      if (!ModelValue(m_pIDriveModule, kTagMatches, kModuleWorking, kAttrRatingOptions, projectOptions))
        return fail(kMsgProjectRatingOptionsUnreadable);
      // The accepted pair is taken over as a whole, and the code alone tells whether there is one.
      // Code and options must therefore be stored together, as is done after the dialog.
      if (m_nTakenRatingCode >= 0) {
        projectRating = m_nTakenRatingCode;
        projectOptions = m_nTakenRatingOptions;
      }
    }
    if (!driveValue(codes::kDevAttrRatingCode, driveRating, kMsgDriveRatingUnreadable) ||
        !driveValue(codes::kDevAttrRatingOptions, driveOptions, kMsgDriveRatingOptionsUnreadable))
      return FALSE;
    drive.m_nProjectRatingCode = projectRating;
    drive.m_nProjectRatingOptions = projectOptions;
    drive.m_nDriveRatingCode = driveRating;
    drive.m_nDriveRatingOptions = driveOptions;
    if (projectRating != driveRating || projectOptions != driveOptions) {
      changeDue = true;
      // Set for a different code only. If just the options differ, the user is still asked and the
      // drive is still re-created, but this flag is left alone.
      if (projectRating != driveRating) m_bRatingChanged = TRUE;
      CString projectRatingPart1, projectRatingPart3, projectRatingPart2;
      CString driveRatingPart1, driveRatingPart3, driveRatingPart2;
      if (!text(m_nCacheSI, codes::kDevTextRatingPart1, projectRatingPart1, kMsgProjectRatingText1Unreadable) ||
          !text(m_nCacheSI, codes::kDevTextRatingPart3, projectRatingPart3, kMsgProjectRatingText3Unreadable) ||
          !text(m_nOnlineSI, codes::kDevTextRatingPart1, driveRatingPart1, kMsgDriveRatingText1Unreadable) ||
          !text(m_nOnlineSI, codes::kDevTextRatingPart3, driveRatingPart3, kMsgRatingTextUnreadable) ||
          !text(m_nOnlineSI, codes::kDevTextRatingPart2, driveRatingPart2, kMsgRatingTextUnreadable) ||
          !text(m_nCacheSI, codes::kDevTextRatingPart2, projectRatingPart2, kMsgRatingTextUnreadable))
        return FALSE;
      // The parts are joined in the order 1, 2, 3, although they are read in another order.
      CString projectText = projectRatingPart1 + u" " + projectRatingPart2 + u" " + projectRatingPart3;
      CString driveText = driveRatingPart1 + u" " + driveRatingPart2 + u" " + driveRatingPart3;
      if (fromModel) {
        m_strFailureText = FormatCorrelationMessage(kMsgCodeNeedsProjectDrive, m_strModuleLocation,
                                                    m_strDriveAddress, driveText);
        return FALSE;
      }
      if (projectText == driveText) {
        // The same words on both sides: the fourth part tells them apart.
        CString projectRatingPart4, driveRatingPart4;
        // The results are not checked, because this part only helps the user to tell the texts
        // apart. An unreadable part stays empty and the question is still asked. With parts A, B,
        // C on both sides and fourth parts X and Y, the texts become "A B X C" and "A B Y C".
        DeviceText(server, kTagMatches, m_nCacheSI, codes::kDevTextRatingPart4, projectRatingPart4);
        DeviceText(server, kTagMatches, m_nOnlineSI, codes::kDevTextRatingPart4, driveRatingPart4);
        projectText = projectRatingPart1 + u" " + projectRatingPart2 + u" " + projectRatingPart4 + u" " +
                      projectRatingPart3;
        driveText = driveRatingPart1 + u" " + driveRatingPart2 + u" " + driveRatingPart4 + u" " + driveRatingPart3;
      }
      NameRatingOptionsOfEqualTexts(projectText, driveText, {projectRating, projectOptions},
                                    {driveRating, driveOptions});
      CDriveConfigurationMismatchDlg dialog(parent, m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                            m_strModuleLocation, m_strDriveAddress, projectText, driveText, 0);
      if (StopRequested() || dialog.DoModal() == IDCANCEL) {
        m_bUserCancelled = TRUE;
        return fail(kMsgRatingCancelled);
      }
      drive.m_nProjectRatingCode = driveRating;
      drive.m_nProjectRatingOptions = driveOptions;
      m_nTakenRatingCode = driveRating;
      m_nTakenRatingOptions = driveOptions;
      m_bDriveConfigChanged = TRUE;
    }
  }

  // One re-creation covers both kinds of change. It uses the drive's own major, minor and code, so
  // an accepted revision and an accepted code arrive in the project's drive together.
  if (changeDue) {
    int major = 0, minor = 0;
    if (!driveValue(codes::kDevAttrMajorRevision, major, kMsgDriveMajorUnreadable) ||
        !driveValue(codes::kDevAttrMinorRevision, minor, kMsgDriveMinorUnreadable))
      return FALSE;
    // Language -1 keeps the device's language; a database missing in it is tried in the drive's.
    auto recreate = [&](int language, int& si) {
      HRESULT hr = S_OK;
      int code = 0;
      if (m_bRatingCodedDrive) {
        code = drive.m_nDriveRatingCode;
        hr = m_pIDriveModule->ChangeFirmwareRevisionRatingCodeLanguage(kModuleCache, 0, major, minor, code,
                                                                      drive.m_nDriveRatingOptions, language, &si);
      } else {
        code = drive.m_nDriveConfigCode;
        hr = m_pIDriveModule->ChangeFirmwareRevisionConfigCodeLanguage(kModuleCache, 0, major, minor, code, language,
                                                                      &si);
      }
      if (FAILED(hr))
        TRACE_DUMP(1, kTagRecreate, "ERROR: Call to ChangeFirmwareRevisionConfigCodeLanguage(%d): %08X Code: %d",
                   static_cast<int>(kModuleCache), static_cast<unsigned>(hr), code);
      return SUCCEEDED(hr);
    };
    int newSi = 0;
    if (!recreate(-1, newSi)) {
      int language = 0;
      if (!driveValue(codes::kDevAttrLanguage, language, kMsgDriveLanguageUnreadable)) return FALSE;
      // Cleared again so that nothing the failed first attempt may have written is taken for the
      // new instance.
      newSi = 0;
      if (!recreate(language, newSi)) return fail(kMsgProjectDriveNotRecreated);
    }
    // Re-creation yields a new instance number. The member and the record of port 0 must both take
    // it, since later reads of the project's drive go through them.
    m_nCacheSI = newSi;
    drive.m_nProjectSchemaInstance = newSi;
  }

  // Reached in the model case even when nothing differed: the comparison needs a project drive
  // with an instance, and there is none.
  if (fromModel) return fail(kMsgProjectDriveMissing);
  return TRUE;
}

// Reads the drive's status into the members that the I/O dialogs and later phases use, then
// decides whether the run may go on. A blocking state is shown to the user here, so the run is
// marked as cancelled and m_strFailureText stays empty.
BOOL CDoCorrelationDlg::VerifyDriveState() {
  m_strFailureText.Empty();
  if (m_nOnlineSI < 1) return FALSE;
  int status = 0;
  if (!DeviceValue(m_pIQXDriveSchemaManager, kTagState, m_nOnlineSI, codes::kDevAttrStatusWord, status)) return FALSE;
  m_nDriveStatus = status;
  m_bStatusBit17 = (status & codes::kStatusFaulted) != 0 ? TRUE : FALSE;
  m_bStatusBit19 = (status & codes::kStatusBit19) != 0 ? TRUE : FALSE;
  m_bStatusBit1 = (status & codes::kStatusDriveRunning) != 0 ? TRUE : FALSE;
  // Unlike its neighbours, this member does not come from the status word but from a separate
  // device flag.
  if (!DeviceFlag(m_pIQXDriveSchemaManager, kTagState, m_nOnlineSI, codes::kDevFlagNvsBlocked, m_bStatusBit18))
    return FALSE;

  // Later assignments win, so the text names the most specific obstacle. A faulted drive whose
  // download is also blocked by the flag gets the NVS text, and a running drive gets the running
  // text only if that flag is clear. For an upload only the fault stops the run; a running drive
  // may be uploaded.
  UINT stateText = 0;
  if (m_bStatusBit17) stateText = kMsgDriveFaulted;
  if (m_nMode == kModeDownload || m_nMode == kModeDownloadPort) {
    if (m_bStatusBit18) stateText = kMsgDownloadBlockedNvs;
    else if (m_bStatusBit1) stateText = kMsgDownloadBlockedRunning;
  }
  if (stateText != 0) {
    ShowDriveStateError(m_bOnlineCorrelation ? kMsgDriveStateOnline : kMsgDriveStateOffline, stateText,
                        m_nDriveStatus);
    m_bUserCancelled = TRUE;
    return FALSE;
  }
  // The results of an earlier pass are reset before port 0 is brought up to date. The order
  // matters, as a reset after the call could wipe out what it found.
  m_nPortCcvDifferences.fill(1);
  m_bCcvDifferences = FALSE;
  return UpdatePortCCVData(0);
}

// Compares three languages: the project's, the drive's and the workstation's. If drive and
// workstation agree, the project follows without a question. If they differ, the user decides
// whether the drive changes or the run goes on as it is. TRUE therefore does not mean that the
// languages are equal, only that the comparison may continue.
BOOL CDoCorrelationDlg::VerifyDriveLanguage() {
  m_strFailureText.Empty();
  IQXDriveSchemaManager* server = m_pIQXDriveSchemaManager;
  // Reads from the same source as the identity check: the model without a network port device, the
  // cache instance with one. It is a lambda because the value is read again after the project's
  // language changes.
  auto projectLanguage = [&](int& language) -> BOOL {
    if (!m_bHasNetworkPortDevice)
      return ModelValue(m_pIDriveModule, kTagLanguage, kModuleWorking, kAttrLanguageCode, language);
    return DeviceValue(server, kTagLanguage, m_nCacheSI, codes::kDevAttrLanguage, language);
  };
  int project = 0, drive = 0, locale = 0;
  if (!projectLanguage(project) || !DeviceValue(server, kTagLanguage, m_nOnlineSI, codes::kDevAttrLanguage, drive))
    return FALSE;
  if (!DriveModuleCommand(kModuleWorking, kCmdServerLocale, 0, 0, &locale)) return FALSE;
  int workstation = -1;
  // The command delivers a Windows locale, while drive and project report a language index, so the
  // locale is converted before the three can be compared.
  LcidToLanguageIndex(static_cast<LCID>(locale), workstation);

  // With drive 2, workstation 2 and project 0, the working tree is changed to language 2 and the
  // method returns TRUE further down without a dialog.
  if (drive == workstation && project != drive) {
    int si = 0;
    const HRESULT hr = m_pIDriveModule->ChangeLanguageDrive(kModuleWorking, drive, &si);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagLanguage, "ERROR: Call to ChangeLanguageDrive(%d, %d): %08X", 1, drive,
                 static_cast<unsigned>(hr));
      return FALSE;
    }
    // Stored before the language is read again, because projectLanguage may read through
    // m_nCacheSI and would otherwise ask the old instance.
    m_nCacheSI = si;
    if (!projectLanguage(project)) return FALSE;
  }
  if (drive == workstation) return TRUE;

  CString driveName, workstationName, languages;
  if (!DeviceText(server, kTagLanguage, m_nOnlineSI, codes::kDevTextLanguageName, driveName)) return FALSE;
  GetLanguageName(static_cast<LCID>(locale), workstationName);
  BOOL locked = FALSE;
  if (!DeviceFlag(server, kTagLanguage, m_nOnlineSI, codes::kDevFlagLanguageLocked, locked)) return FALSE;
  // The host's own lock counts as well; it is only asked when the drive's is clear, and an unreadable one
  // counts as clear.
  if (!locked) {
    LONG hostLocked = 0;
    if (SUCCEEDED(server->GetDeviceAttributeFlag(m_nOnlineSI, codes::kDevFlagLanguageLockedHost, &hostLocked)))
      locked = hostLocked != 0 ? TRUE : FALSE;
  }
  {
    BSTR list = SysAllocString(u"");
    LONG value = 0, status = 0;
    const HRESULT hr = server->GetGenericData(m_nOnlineSI, codes::kGenericLanguageList, &list, &value, &status);
    languages = SUCCEEDED(hr) && list != nullptr ? CString(list) : CString();
    // Freed after the copy and before the result is tested, so the failure return does not leak
    // the string.
    SysFreeString(list);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagLanguage, "ERROR: calling GetGenericData(%d): %08X SI: %d nStatus: %d",
                 static_cast<int>(codes::kGenericLanguageList), static_cast<unsigned>(hr), m_nOnlineSI,
                 static_cast<int>(status));
      return FALSE;
    }
  }
  // The change is possible only if two separate conditions hold: the drive has the workstation's
  // language in its list, and no lock is set. Both go to the dialog and are tested again after it.
  const BOOL available = CUtilities::LanguageListHas(languages, workstation);
  const BOOL canChange = locked ? FALSE : TRUE;
  CWnd* parent = CWnd::FromHandle(m_hPageWnd);

  bool changeDrive = false;
  if (!m_bOnlineCorrelation) {
    CDriveLanguageMismatchDlg dialog(parent, m_bOnlineCorrelation, m_bHasNetworkPortDevice, m_strModuleLocation,
                                     m_strDriveAddress, workstationName, driveName, canChange, available);
    // A stop before the question leaves the languages as they are and does not count as a failure
    // here, unlike in the online case below.
    if (StopRequested()) return TRUE;
    changeDrive = dialog.DoModal() == IDOK && canChange && available;
  } else {
    CDriveLanguageMismatchOnlineDlg dialog(parent, m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                           m_strModuleLocation, m_strDriveAddress, workstationName, driveName,
                                           workstationName, driveName, canChange, available, workstation == project ? TRUE : FALSE);
    // Online, Cancel ends the whole run. In the offline dialog above, anything but OK merely keeps
    // the drive's language.
    if (StopRequested() || dialog.DoModal() == IDCANCEL) {
      m_bUserCancelled = TRUE;
      return FALSE;
    }
    // Only choice 1 can lead to a change of the drive. Choices 2 and 3 store an option of 0 or 1
    // in the working tree, and the run goes on with the languages still different, as it does for
    // any other choice.
    switch (dialog.Choice()) {
      case 1:
        changeDrive = canChange && available;
        break;
      case 2:
        DriveModuleCommand(kModuleWorking, kCmdStoreOption, 0, 0);
        return TRUE;
      case 3:
        DriveModuleCommand(kModuleWorking, kCmdStoreOption, 1, 0);
        return TRUE;
      default:
        return TRUE;
    }
  }
  if (!changeDrive) return TRUE;

  // The workstation's language written into the drive, and the project's drive re-created in it.
  int onlineSi = m_nOnlineSI;
  m_pIDriveModule->ChangeLanguageDrive(kModuleOnline, workstation, &onlineSi);
  // The language change can give the drive a new instance, so the member is updated before the
  // revision is read through it.
  m_nOnlineSI = onlineSi;
  int major = 0, minor = 0;
  if (!DeviceValue(server, kTagLanguage, m_nOnlineSI, codes::kDevAttrMajorRevision, major) ||
      !DeviceValue(server, kTagLanguage, m_nOnlineSI, codes::kDevAttrMinorRevision, minor))
    return FALSE;
  int cacheSi = 0;
  // The project's drive is re-created with the online drive's revision as well as the
  // workstation's language, so that both sides describe the same firmware.
  const HRESULT hr = m_pIDriveModule->ChangeFirmwareRevisionLanguage(kModuleCache, 0, major, minor, workstation, &cacheSi);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagLanguage, "ERROR: Call to ChangeFirmwareRevisionLanguage(%d): %08X", 3,
               static_cast<unsigned>(hr));
    return FALSE;
  }
  m_nCacheSI = cacheSi;
  LoadOnlineTree();
  // The reload gave the drive's devices new instances: the communication module's port record, made before the
  // question, is made again from them, or the later phases would read an instance that is gone (and report the
  // configuration-change data as not comparable where it can be compared).
  if (m_bUsesConnectedCommModule && !VerifyCommModuleMatches()) {
    if (m_strFailureText.IsEmpty()) m_strFailureText = LoadResourceText(kMsgCommModuleMatchFailed);
    return FALSE;
  }
  // Both instances have changed, so the identity check runs again to rebuild the record of port 0.
  // Codes accepted earlier are remembered in the taken members, which spares the user a repeated
  // question about them.
  if (!VerifyDriveMatches()) {
    // The general text is used only when the check left none, as it does when there is no online
    // instance; a more exact reason is kept.
    if (m_strFailureText.IsEmpty()) m_strFailureText = LoadResourceText(kMsgDriveMatchFailed);
    return FALSE;
  }
  return TRUE;
}
