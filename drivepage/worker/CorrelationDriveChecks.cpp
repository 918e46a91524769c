// The worker's checks of the drive itself: whether the drive online is the project's (type, firmware revision,
// configuration or rating code), whether its state lets the comparison go on, and whose language wins.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "common/DriveTypeRule.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationWorker.h"
#include "worker/CorrelationWorkerIds.h"

namespace {

namespace codes = drivedb_codes;
namespace model = drive_module;

constexpr const WCHAR* kTagDriveMatches = u"  --CCorrelationWorker::VerifyDriveMatches 01";
constexpr const WCHAR* kTagDriveState = u"  --CCorrelationWorker::VerifyDriveState 01";
constexpr const WCHAR* kTagDriveLanguage = u"  --CCorrelationWorker::VerifyDriveLanguage 01";

// The language question's choices.
constexpr int kLanguageWriteWorkstation = 1;
constexpr int kLanguageKeepOption0 = 2;
constexpr int kLanguageKeepOption1 = 3;

}  // namespace

// Reads one number of a schema instance through a reader made for this call. The tag names the
// calling check, so trace entries can be told apart although the checks share this method.
BOOL CCorrelationWorker::ServerDeviceValue(const WCHAR* tag, int schemaInstance, LONG attribute, int& value) {
  return correlation_records::PortDeviceReader(m_pIQXDriveSchemaManager, tag).Value(schemaInstance, attribute, value);
}

// The server's flag arrives as a LONG and any value other than zero becomes TRUE. If the read
// fails, value keeps what the caller had in it.
BOOL CCorrelationWorker::ServerDeviceFlag(const WCHAR* tag, int schemaInstance, LONG flag, BOOL& value) {
  LONG read = 0;
  if (!correlation_records::PortDeviceReader(m_pIQXDriveSchemaManager, tag).Flag(schemaInstance, flag, read))
    return FALSE;
  value = read != 0 ? TRUE : FALSE;
  return TRUE;
}

// On failure the text is emptied, so no partly filled text is left behind. VerifyDriveMatches
// relies on this where it joins the fourth rating part without testing the result.
BOOL CCorrelationWorker::ServerDeviceText(const WCHAR* tag, int schemaInstance, LONG attribute, CString& text) {
  if (correlation_records::PortDeviceReader(m_pIQXDriveSchemaManager, tag).Text(schemaInstance, attribute, text))
    return TRUE;
  text.Empty();
  return FALSE;
}

// Returns TRUE whatever the lookup gives, so callers learn nothing from the result.
BOOL CCorrelationWorker::GetLanguageName(LCID locale, CString& name) {
  name = LoadResourceText(CUtilities::LanguageNameMessage(locale));
  return TRUE;
}

// Compares the drive with the project from the coarsest trait to the finest: type, firmware
// revision, then either the configuration code or the rating code with its options. The first
// difference sets a reason and ends the check. What is read on the way is kept in the port record
// of port 0.
BOOL CCorrelationWorker::VerifyDriveMatches() {
  // Gives the run its reason and returns FALSE, so a failing step can set the reason and leave in
  // one statement.
  const auto stop = [this](UINT reason) {
    m_pStatus->SetStateFromResource(reason, kCorrelationStoppedWithReason);
    return FALSE;
  };
  const int project = m_nProjectHostSI, drive = m_nOnlineHostSI;
  // A missing drive returns FALSE without a reason, while a missing project drive sets one. A
  // caller that needs a reason in the first case has to set it itself, as VerifyDriveLanguage
  // does.
  if (drive < 1) return FALSE;
  if (project < 1) return stop(kMsgNoProjectDrive);
  const auto value = [&](int si, LONG attribute, int& read, UINT reason) {
    return ServerDeviceValue(kTagDriveMatches, si, attribute, read) ? TRUE : stop(reason);
  };
  const auto text = [&](int si, LONG attribute, CString& read, UINT reason) {
    return ServerDeviceText(kTagDriveMatches, si, attribute, read) ? TRUE : stop(reason);
  };
  int projectFamily = 0, driveFamily = 0, projectConfig = 0, driveConfig = 0;
  // The chain ends at the first value that cannot be read, so the reason shown belongs to that
  // value and is not replaced by a later one.
  if (!value(project, codes::kDevAttrFamilyCode, projectFamily, kMsgProjectFamilyUnreadable) ||
      !value(drive, codes::kDevAttrFamilyCode, driveFamily, kMsgDriveFamilyUnreadable) ||
      !value(project, codes::kDevAttrConfigCode, projectConfig, kMsgProjectConfigUnreadable) ||
      !value(drive, codes::kDevAttrConfigCode, driveConfig, kMsgDriveConfigUnreadable))
    return FALSE;
  if (correlation_records::IsOtherDriveType(projectFamily, projectConfig, driveFamily, driveConfig)) {
    CString projectType, driveType;
    if (!text(project, codes::kDevTextTypeName, projectType, kMsgProjectTypeTextUnreadable) ||
        !text(drive, codes::kDevTextTypeName, driveType, kMsgDriveTypeTextUnreadable))
      return FALSE;
    return stop(kMsgDriveOfAnotherType);
  }

  CorrelationPortInfo& record = m_PortInfo[0];
  // The record is cleared first because this check can run twice, the second time from
  // VerifyDriveLanguage. Nothing from the earlier pass may remain in it.
  record = CorrelationPortInfo{};
  correlation_records::StartMatchedPortRecord(record, 0, {project, projectFamily, projectConfig},
                                              {drive, driveFamily, driveConfig});

  if (!value(project, codes::kDevAttrRevision, record.m_nProjectRevision, kMsgProjectRevisionUnreadable) ||
      !value(drive, codes::kDevAttrRevision, record.m_nDriveRevision, kMsgDriveRevisionUnreadable))
    return FALSE;
  // The numbers decide, and the texts are only read to be shown in the message.
  if (record.m_nProjectRevision != record.m_nDriveRevision) {
    if (!text(project, codes::kDevTextRevision, record.m_strProjectRevision, kMsgProjectRevisionUnreadable) ||
        !text(drive, codes::kDevTextRevision, record.m_strDriveRevision, kMsgDriveRevisionUnreadable))
      return FALSE;
    m_pStatus->SetState(FormatCorrelationMessage(kMsgDriveRevisionDiffers, record.m_strProjectRevision,
                                                 record.m_strDriveRevision),
                        kCorrelationStoppedWithReason);
    return FALSE;
  }

  // A drive without a rating code is judged by its configuration code alone and leaves the method
  // inside this block. The rating comparison below is for the other drives.
  if (!m_bRatingCoded) {
    int moduleConfig = 0;
    const HRESULT hr = GetModuleAttribute(model::kModuleWorking, model::kAttrConfigCode, 0, &moduleConfig);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagDriveMatches, "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 static_cast<int>(model::kModuleWorking), static_cast<int>(model::kAttrConfigCode),
                 static_cast<unsigned>(hr));
      return stop(kMsgProjectConfigUnreadable);
    }
    // The project's code now comes from the working module and not from the server value used for
    // the type test above.
    record.m_nProjectConfigCode = moduleConfig;
    if (!value(drive, codes::kDevAttrConfigCode, record.m_nDriveConfigCode, kMsgDriveConfigUnreadable)) return FALSE;
    if (record.m_nProjectConfigCode == record.m_nDriveConfigCode) return TRUE;
    CString projectText, driveText;
    if (!text(project, codes::kDevTextConfig, projectText, kMsgProjectConfigTextUnreadable) ||
        !text(drive, codes::kDevTextConfig, driveText, kMsgDriveConfigTextUnreadable))
      return FALSE;
    m_pStatus->SetState(FormatCorrelationMessage(kMsgDriveConfigurationDiffers, projectText, driveText),
                        kCorrelationStoppedWithReason);
    return FALSE;
  }

  // The counterpart of the value lambda for attributes of the working module; it also traces the
  // failed call before it sets the reason.
  const auto moduleValue = [&](int attribute, int& read, UINT reason) {
    const HRESULT hr = GetModuleAttribute(model::kModuleWorking, attribute, 0, &read);
    if (SUCCEEDED(hr)) return TRUE;
    TRACE_DUMP(1, kTagDriveMatches, "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               static_cast<int>(model::kModuleWorking), attribute, static_cast<unsigned>(hr));
    return stop(reason);
  };
  if (!moduleValue(model::kAttrRatingCode, record.m_nProjectRatingCode, kMsgProjectRatingUnreadable) ||
      !moduleValue(model::kAttrRatingOptions, record.m_nProjectRatingOptions, kMsgProjectRatingOptionsUnreadable) ||
      !value(drive, codes::kDevAttrRatingCode, record.m_nDriveRatingCode, kMsgDriveRatingUnreadable) ||
      !value(drive, codes::kDevAttrRatingOptions, record.m_nDriveRatingOptions, kMsgDriveRatingOptionsUnreadable))
    return FALSE;
  // Code and options must both agree. Equal codes with different options still count as another
  // configuration.
  if (record.m_nProjectRatingCode == record.m_nDriveRatingCode &&
      record.m_nProjectRatingOptions == record.m_nDriveRatingOptions)
    return TRUE;
  CString projectRatingPart1, projectRatingPart3, projectRatingPart2;
  CString driveRatingPart1, driveRatingPart3, driveRatingPart2;
  if (!text(project, codes::kDevTextRatingPart1, projectRatingPart1, kMsgProjectRatingText1Unreadable) ||
      !text(project, codes::kDevTextRatingPart3, projectRatingPart3, kMsgProjectRatingText3Unreadable) ||
      !text(drive, codes::kDevTextRatingPart1, driveRatingPart1, kMsgDriveRatingText1Unreadable) ||
      !text(drive, codes::kDevTextRatingPart3, driveRatingPart3, kMsgRatingTextUnreadable) ||
      !text(drive, codes::kDevTextRatingPart2, driveRatingPart2, kMsgRatingTextUnreadable) ||
      !text(project, codes::kDevTextRatingPart2, projectRatingPart2, kMsgRatingTextUnreadable))
    return FALSE;
  // The parts are joined in the order 1, 2, 3, although they are read in another order above.
  // Parts "A", "B" and "C" give "A B C".
  CString projectRating = projectRatingPart1 + u" " + projectRatingPart2 + u" " + projectRatingPart3;
  CString driveRating = driveRatingPart1 + u" " + driveRatingPart2 + u" " + driveRatingPart3;
  if (projectRating == driveRating) {
    // The three parts do not tell the two ratings apart: the fourth joins them (unreadable, it stays empty).
    CString projectRatingPart4, driveRatingPart4;
    ServerDeviceText(kTagDriveMatches, project, codes::kDevTextRatingPart4, projectRatingPart4);
    ServerDeviceText(kTagDriveMatches, drive, codes::kDevTextRatingPart4, driveRatingPart4);
    // The fourth part goes between the second and the third, so "A B C" with a fourth part "D"
    // becomes "A B D C". Both sides are rebuilt in the same way, which keeps them comparable.
    projectRating = projectRatingPart1 + u" " + projectRatingPart2 + u" " + projectRatingPart4 + u" " +
                    projectRatingPart3;
    driveRating = driveRatingPart1 + u" " + driveRatingPart2 + u" " + driveRatingPart4 + u" " + driveRatingPart3;
  }
  // The two texts can still be equal here although the codes or options differ. They are therefore
  // handed over together with those numbers before the message is built.
  NameRatingOptionsOfEqualTexts(projectRating, driveRating,
                                {record.m_nProjectRatingCode, record.m_nProjectRatingOptions},
                                {record.m_nDriveRatingCode, record.m_nDriveRatingOptions});
  m_pStatus->SetState(FormatCorrelationMessage(kMsgDriveConfigurationDiffers, projectRating, driveRating),
                      kCorrelationStoppedWithReason);
  return FALSE;
}

// Reads the drive's status and keeps it in members for later steps. A fault is the only state that
// stops the run here. A status or flag that cannot be read returns FALSE without a reason.
BOOL CCorrelationWorker::VerifyDriveState() {
  if (m_nOnlineHostSI < 1) return FALSE;
  int status = 0;
  if (!ServerDeviceValue(kTagDriveState, m_nOnlineHostSI, codes::kDevAttrStatusWord, status)) return FALSE;
  m_nDriveStatus = status;
  m_bDriveFaulted = (status & codes::kStatusFaulted) != 0 ? TRUE : FALSE;
  m_bDriveRunning = (status & codes::kStatusDriveRunning) != 0 ? TRUE : FALSE;
  // This is read before the fault is acted on, so the member is up to date even when the method
  // then stops the run.
  if (!ServerDeviceFlag(kTagDriveState, m_nOnlineHostSI, codes::kDevFlagNvsBlocked, m_bDriveNvsBlocked)) return FALSE;
  if (m_bDriveFaulted) {
    m_pStatus->SetStateFromResource(kMsgDriveRefusesLoad, kCorrelationStoppedWithReason);
    return FALSE;
  }
  // A running or NVS-blocked drive can still be compared; only a later write to it must wait.
  return TRUE;
}

// Settles which language is used if the drive's differs from the workstation's. The project is
// switched silently where the drive already matches the workstation; otherwise a question decides.
// Writing the language to the drive can change its instance, so the online tree is loaded and
// checked again after that choice.
BOOL CCorrelationWorker::VerifyDriveLanguage() {
  int projectLanguage = 0, driveLanguage = 0, locale = 0;
  if (!ServerDeviceValue(kTagDriveLanguage, m_nProjectHostSI, codes::kDevAttrLanguage, projectLanguage) ||
      !ServerDeviceValue(kTagDriveLanguage, m_nOnlineHostSI, codes::kDevAttrLanguage, driveLanguage))
    return FALSE;
  HRESULT hr = DoCommand(model::kModuleWorking, model::kCmdServerLocale, 0, 0, &locale);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDriveLanguage, "ERROR: calling DoCommand(%d): %08X SI: %d",
               static_cast<int>(model::kCmdServerLocale), static_cast<unsigned>(hr), m_nOnlineHostSI);
    return FALSE;
  }
  // It starts at -1 so that no language counts as the workstation's before the locale has been
  // translated.
  int workstation = -1;
  LcidToLanguageIndex(static_cast<LCID>(locale), workstation);

  // With drive 3, workstation 3 and project 0, the project is changed to 3 and the method returns
  // below without a question. With all three at 3, this block is skipped.
  if (driveLanguage == workstation && projectLanguage != driveLanguage) {
    // The drive already speaks the workstation's language: the project follows without a question.
    int projectSI = 0;
    hr = ChangeLanguageDrive(model::kModuleWorking, driveLanguage, &projectSI);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagDriveLanguage, "ERROR: calling ChangeLanguageDrive(%d): %08X SI: %d", driveLanguage,
                 static_cast<unsigned>(hr), m_nProjectHostSI);
      return FALSE;
    }
    // The change hands back the project's instance, which must replace the old one before the
    // language is read again and before later checks use it.
    m_nProjectHostSI = projectSI;
    if (!ServerDeviceValue(kTagDriveLanguage, m_nProjectHostSI, codes::kDevAttrLanguage, projectLanguage)) return FALSE;
  }
  // Only the drive and the workstation count here. If they differ, the question follows even when
  // the project has the drive's language.
  if (driveLanguage == workstation) return TRUE;

  auto question = std::make_shared<LanguageMismatchRequest>();
  GetLanguageName(static_cast<LCID>(locale), question->strWorkstationLanguage);
  if (!ServerDeviceText(kTagDriveLanguage, m_nOnlineHostSI, codes::kDevTextLanguageName, question->strDriveLanguage))
    return FALSE;
  BOOL locked = FALSE;
  if (!ServerDeviceFlag(kTagDriveLanguage, m_nOnlineHostSI, codes::kDevFlagLanguageLocked, locked)) return FALSE;
  if (!locked) {
    // The host's own lock counts as well; unreadable, it counts as clear.
    LONG hostLocked = 0;
    if (SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(m_nOnlineHostSI, codes::kDevFlagLanguageLockedHost,
                                                                   &hostLocked)))
      locked = hostLocked != 0 ? TRUE : FALSE;
  }
  BSTR list = SysAllocString(u"");
  LONG ignoredValue = 0, status = 0;
  hr = m_pIQXDriveSchemaManager->GetGenericData(m_nOnlineHostSI, codes::kGenericLanguageList, &list, &ignoredValue,
                                                &status);
  // The text is copied and the string freed before the result is tested, so the failure path below
  // has nothing left to release.
  const CString languages = list != nullptr ? CString(list) : CString();
  SysFreeString(list);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDriveLanguage, "ERROR: calling GetGenericData(%d): %08X SI: %d nStatus: %d",
               static_cast<int>(codes::kGenericLanguageList), static_cast<unsigned>(hr), m_nOnlineHostSI,
               static_cast<int>(status));
    return FALSE;
  }
  // Changing the drive takes both of these: no lock, and the workstation's language in the drive's
  // list. They are offered to the question separately and tested again when the answer arrives.
  const BOOL canChange = locked ? FALSE : TRUE;
  const BOOL available = CUtilities::LanguageListHas(languages, workstation);
  question->nOption1 = canChange;
  question->nOption2 = available;
  question->nOption3 = workstation == projectLanguage ? 1 : 0;

  if (!AskQuestion(question) || m_pStatus->IsStopped()) return FALSE;
  // A cancelled question cancels the run, which is kept apart from a stop with a reason.
  if (question->bCancelled != 0) {
    m_pStatus->Cancel();
    return FALSE;
  }
  switch (question->nChoice) {
    case kLanguageWriteWorkstation: {
      // If the drive is locked or lacks the language, this choice changes nothing and the run goes
      // on with the drive as it is.
      if (!canChange || !available) return TRUE;
      int onlineSI = m_nOnlineHostSI;
      // The model writes the language into the drive; a failure shows in the checks that follow.
      if (SUCCEEDED(ChangeLanguageDrive(model::kModuleOnline, workstation, &onlineSI))) m_nOnlineHostSI = onlineSI;
      // The tree is loaded again whether or not the change succeeded, so the port checks below
      // work on what the drive holds now.
      LoadOnlineTree();
      for (int port = 0; port < kCorrelationPortCount; ++port)
        if (!VerifyPortDevice(port) || m_pStatus->IsStopped()) return FALSE;
      if (!VerifyDriveMatches()) {
        // VerifyDriveMatches usually sets a reason of its own. This general one is for the case in
        // which it returned FALSE without one, such as a missing drive instance.
        m_pStatus->SetStateIfRunning(kMsgDriveMatchFailed, kCorrelationStoppedWithReason);
        return FALSE;
      }
      return TRUE;
    }
    case kLanguageKeepOption0:
    case kLanguageKeepOption1: {
      int ignored = 0;
      // Choice 2 stores option 0 and choice 3 stores option 1. The drive keeps its language either
      // way, so no reload or new check follows.
      DoCommand(model::kModuleWorking, model::kCmdStoreOption, question->nChoice == kLanguageKeepOption0 ? 0 : 1, 0,
                &ignored);
      return TRUE;
    }
    default:
      return TRUE;
  }
}
