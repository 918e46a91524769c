// The comparison thread's check of the connected communication module: the same kind of module in the project
// and on the drive, at the drive's port (the project's module moved there when that port is free), and its
// revision recorded for the transfer.
#include <array>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "common/CorrelationPortRecords.h"
#include "common/ModbusMapping.h"
#include "comparison/ComparisonIds.h"
#include "comparison/CorrelateMsgDlg.h"
#include "comparison/DoCorrelationDlg.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

constexpr const WCHAR* kTag = u"  --CDoCorrelationDlg::VerifyConnectedCommModule 01";
constexpr const WCHAR* kDoCorrelationCommModuleTagMatches = u"  --CDoCorrelationDlg::VerifyCommModuleMatches 01";
// The multi-drive adapter whose type text does not say so itself.
constexpr int kMultiDriveFamily = 0;
// A device counts as the multi-drive adapter when its family is 0 and its configuration code is
// 140. Either number alone is not enough, because ShowMultiDrive tests both.
constexpr int kMultiDriveConfig = 140;

// The reads of the module check, traced under its tag.
correlation_records::PortDeviceReader MatchesReader(IQXDriveSchemaManager* server) {
  // Pairs the schema manager with the trace tag, so failed reads made through it are reported
  // under the tag of VerifyCommModuleMatches. VerifyConnectedCommModule has its own lambdas, which
  // trace under kTag.
  return {server, kDoCorrelationCommModuleTagMatches};
}

}  // namespace

namespace {

// A module's type text as it is shown: the multi-drive adapter's says so.
void ShowMultiDrive(int family, int config, CString& text) {
  // The search for "Multi" keeps the suffix from being added twice, and it is case-sensitive.
  // Trimming comes first so that trailing blanks in the database text do not end up before the
  // suffix. No separator is inserted here, so any space between the two has to be part of the
  // resource string.
  if (family == kMultiDriveFamily && config == kMultiDriveConfig && text.Find(u"Multi") < 0) {
    text.Trim();
    text += LoadResourceText(kMsgMultiDriveSuffix);
  }
}

}  // namespace

// Family and configuration come from the caller, who has already read them for the comparison;
// they decide about the suffix and do not select the device. On FALSE the text must not be shown.
BOOL CDoCorrelationDlg::ModuleTypeText(int si, int family, int config, CString& text) {
  if (!MatchesReader(m_pIQXDriveSchemaManager).Text(si, codes::kDevTextTypeName, text)) return FALSE;
  ShowMultiDrive(family, config, text);
  return TRUE;
}

// Compares the module types first, then the revisions, and on a revision difference moves the
// project's module to the drive's revision once the user agrees. TRUE lets the run go on. FALSE
// covers failed reads as well as a user stop, and m_bUserCancelled tells the two apart. The port
// record is filled along the way, so after FALSE it may be only partly filled.
BOOL CDoCorrelationDlg::VerifyCommModuleMatches() {
  m_strFailureText.Empty();
  if (m_nOnlineCommPortSI < 1) return FALSE;
  IQXDriveSchemaManager* server = m_pIQXDriveSchemaManager;
  // Reads from the project's tree, kModuleCache, and nothing else; the drive's port is therefore
  // read by a separate call below. A failure is traced here, so callers just return.
  auto modelValue = [&](int attribute, int data, int& value) {
    const HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleCache, attribute, data, &value);
    if (FAILED(hr))
      TRACE_DUMP(1, kDoCorrelationCommModuleTagMatches, "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 static_cast<int>(kModuleCache), attribute, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
  };
  int projectPort = -1, drivePort = -1;
  if (!modelValue(kAttrConnectedCommPort, 0, projectPort)) return FALSE;
  const HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrConnectedCommPort, 0, &drivePort);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kDoCorrelationCommModuleTagMatches, "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               static_cast<int>(kModuleOnline), static_cast<int>(kAttrConnectedCommPort), static_cast<unsigned>(hr));
    return FALSE;
  }
  // The drive's module port indexes the port records: a tree without a module (-1) or a port the drive cannot
  // have ends the phase.
  if (drivePort < 0 || drivePort >= kCorrelationPortCount) {
    TRACE_DUMP(1, kDoCorrelationCommModuleTagMatches, "ERROR: Invalid connected comm module port: %d", drivePort);
    return FALSE;
  }
  // Without a network port device there is no project-side schema instance to read, so family,
  // configuration and revision are taken from the module model at projectPort. With one, they are
  // read from the database through m_nCacheCommPortSI, which must then be at least 1.
  const BOOL fromModel = !m_bHasNetworkPortDevice;
  int projectFamily = 0, projectConfig = 0, driveFamily = 0, driveConfig = 0;
  if (fromModel) {
    if (!modelValue(kAttrFamilyCode, projectPort, projectFamily) || !modelValue(kAttrConfigCode, projectPort, projectConfig))
      return FALSE;
  } else if (m_nCacheCommPortSI < 1 ||
             !MatchesReader(server).Value(m_nCacheCommPortSI, codes::kDevAttrFamilyCode, projectFamily) ||
             !MatchesReader(server).Value(m_nCacheCommPortSI, codes::kDevAttrConfigCode, projectConfig)) {
    return FALSE;
  }
  if (!MatchesReader(server).Value(m_nOnlineCommPortSI, codes::kDevAttrFamilyCode, driveFamily) ||
      !MatchesReader(server).Value(m_nOnlineCommPortSI, codes::kDevAttrConfigCode, driveConfig))
    return FALSE;

  // One differing code is enough: family 0 on both sides with configuration 140 against 142 is
  // still a mismatch. A different type cannot be reconciled here, so the dialog offers no way to
  // continue and the run ends as cancelled.
  if (projectFamily != driveFamily || projectConfig != driveConfig) {
    CString projectText, driveText;
    if (fromModel) {
      // The model hands over a BSTR that this code has to free. The characters are copied into the
      // CString first, and SysFreeString accepts null, so the one call serves success and failure
      // alike.
      BSTR read = nullptr;
      const HRESULT textHr =
          m_pIDriveModule->GetModuleTextAttribute(kModuleCache, kTextCatalogNumber, projectPort, &read);
      projectText = SUCCEEDED(textHr) && read != nullptr ? CString(read) : CString();
      SysFreeString(read);
      if (FAILED(textHr)) return FALSE;
    } else if (!ModuleTypeText(m_nCacheCommPortSI, projectFamily, projectConfig, projectText)) {
      return FALSE;
    }
    if (!ModuleTypeText(m_nOnlineCommPortSI, driveFamily, driveConfig, driveText)) return FALSE;
    // When a stop has been requested the dialog is skipped, so the thread does not wait for an
    // answer, but the run is still marked as cancelled below.
    if (!StopRequested()) {
      CDriveTypeMismatchDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                   m_strModuleLocation, m_strDriveAddress, projectText, driveText);
      dialog.DoModal();
    }
    m_bUserCancelled = TRUE;
    return FALSE;
  }

  CorrelationPortInfo& record = m_PortInfo[drivePort];
  // The record is started under the drive's port number, not the project's. It has to happen
  // before the single-port return below, because that path also leaves with TRUE and a matched
  // record.
  correlation_records::StartMatchedPortRecord(record, drivePort, {m_nCacheCommPortSI, projectFamily, projectConfig},
                                              {m_nOnlineCommPortSI, driveFamily, driveConfig});
  // When a single port is being transferred and it is not the module's port, matching types are
  // enough. The revisions are not compared, no question is asked and the project stays unchanged.
  // m_nCommModulePort is the port that VerifyConnectedCommModule stores at its end.
  if ((m_nMode == kModeUploadPort || m_nMode == kModeDownloadPort) && m_nPort != m_nCommModulePort) return TRUE;

  int projectMajor = 0, projectMinor = 0;
  if (fromModel) {
    if (!modelValue(kAttrMajorRevision, projectPort, projectMajor) || !modelValue(kAttrMinorRevision, projectPort, projectMinor))
      return FALSE;
  } else if (!MatchesReader(server).Value(m_nCacheCommPortSI, codes::kDevAttrRevision, record.m_nProjectRevision)) {
    return FALSE;
  }
  if (!MatchesReader(server).Value(m_nOnlineCommPortSI, codes::kDevAttrRevision, record.m_nDriveRevision))
    return FALSE;
  // The numeric revisions decide; the texts are read just for display, and therefore stay unread
  // when the numbers agree.
  if (record.m_nProjectRevision != record.m_nDriveRevision) {
    // The minor number is padded to three digits: major 4 and minor 1 give "4.001", and minor 12
    // gives "4.012".
    if (fromModel) record.m_strProjectRevision.Format(u"%d.%03d", projectMajor, projectMinor);
    else if (!MatchesReader(server).Text(m_nCacheCommPortSI, codes::kDevTextRevision, record.m_strProjectRevision))
      return FALSE;
    if (!MatchesReader(server).Text(m_nOnlineCommPortSI, codes::kDevTextRevision, record.m_strDriveRevision))
      return FALSE;
    LONG autoConfig = 0;
    // The order of the conditions matters: the module is asked about auto configuration only
    // during an online correlation. When it answers 1 the user gets a message instead of a choice,
    // and the phase ends without m_bUserCancelled being set.
    if (m_bOnlineCorrelation && SUCCEEDED(m_pIDriveModule->ADCSupportedTxq(&autoConfig)) && autoConfig == 1) {
      PageMessageBox(FormatCorrelationMessage(kMsgModuleRevisionAutoConfig, record.m_strProjectRevision,
                                              record.m_strDriveRevision),
                     LoadResourceText(kMsgPortsSynchronisedCaption), MB_OK | MB_ICONINFORMATION);
      return FALSE;
    }
    CDriveRevisionMismatchDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                     m_strModuleLocation, m_strDriveAddress, record.m_strProjectRevision,
                                     record.m_strDriveRevision, 0);
    // StopRequested is tested first, so no dialog opens once a stop is pending. Either way the
    // cancel comes before any change to the project; an answer other than IDCANCEL goes on to the
    // revision change.
    if (StopRequested() || dialog.DoModal() == IDCANCEL) {
      m_bUserCancelled = TRUE;
      return FALSE;
    }
    int major = 0, minor = 0;
    if (!MatchesReader(server).Value(m_nOnlineCommPortSI, codes::kDevAttrMajorRevision, major) ||
        !MatchesReader(server).Value(m_nOnlineCommPortSI, codes::kDevAttrMinorRevision, minor))
      return FALSE;
    int newSi = 0;
    // The plain revision change is tried first. If it fails, the change is repeated with the
    // language read from the drive's module, and a second failure ends the phase. Both calls act
    // on the project's tree at the project's port.
    if (FAILED(m_pIDriveModule->ChangeFirmwareRevision(kModuleCache, projectPort, major, minor, &newSi))) {
      int language = 0;
      if (!MatchesReader(server).Value(m_nOnlineCommPortSI, codes::kDevAttrLanguage, language)) return FALSE;
      // Cleared so that nothing a failed first call may have left here can be taken for the new
      // schema instance.
      newSi = 0;
      const HRESULT changed =
          m_pIDriveModule->ChangeFirmwareRevisionLanguage(kModuleCache, projectPort, major, minor, language, &newSi);
      if (FAILED(changed)) {
        TRACE_DUMP(1, kDoCorrelationCommModuleTagMatches, "ERROR: Call to ChangeFirmwareRevisionLanguage(%d): %08X Port: %d", 3,
                   static_cast<unsigned>(changed), projectPort);
        return FALSE;
      }
    }
    // The changed module has a new schema instance, and later steps such as VerifyDriveNodeMatches
    // read the project through this member. Keeping the old number would make them work on the
    // previous revision. The record's project revision is set equal to the drive's for the same
    // reason, while its revision texts keep the values shown to the user.
    m_nCacheCommPortSI = newSi;
    record.m_nProjectRevision = record.m_nDriveRevision;
    m_bRevisionChanged = TRUE;
  }
  // A project without the network port device does not pass even when the module types match: the
  // phase ends here with a failure text. The single-port return further up is the one way such a
  // run leaves with TRUE.
  if (fromModel) {
    m_strFailureText = LoadResourceText(kMsgProjectDriveMissing);
    return FALSE;
  }
  return TRUE;
}

// Checks in a fixed order: ports, module types, address and path reads, port position, revision.
// The project is not touched before the types are known to match and the user has confirmed the
// move. A revision difference is recorded here and not corrected; VerifyCommModuleMatches is the
// method that changes the project's revision.
BOOL CDoCorrelationDlg::VerifyConnectedCommModule() {
  m_strFailureText.Empty();
  // A missing drive schema instance is tolerated when the connected communication module is in
  // use. With m_nCacheSI 0 and the flag set the check runs; with the flag clear it ends here,
  // before m_CommModuleInfo is touched.
  if ((m_nCacheSI < 1 || m_nOnlineSI < 1) && !m_bUsesConnectedCommModule) return FALSE;
  // Cleared before the first read, so a check that fails later does not show the differences or
  // the move of an earlier run.
  m_CommModuleInfo.m_nDifferences = 0;
  m_CommModuleInfo.m_nMoved = 0;
  IQXDriveSchemaManager* server = m_pIQXDriveSchemaManager;

  auto modelValue = [&](int tree, int attribute, int data, int& value) {
    const HRESULT hr = m_pIDriveModule->GetModuleAttribute(tree, attribute, data, &value);
    if (FAILED(hr))
      TRACE_DUMP(1, kTag, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree, attribute, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
  };
  // The value is written even when the call fails, so callers must test the result before using
  // it.
  auto deviceValue = [&](int si, LONG attribute, int& value) {
    LONG read = 0;
    const HRESULT hr = server->GetDeviceAttribute(si, attribute, &read);
    if (FAILED(hr))
      TRACE_DUMP(1, kTag, "ERROR: calling GetDeviceAttribute(%d): %08X SI: %d", static_cast<int>(attribute),
                 static_cast<unsigned>(hr), si);
    value = static_cast<int>(read);
    return SUCCEEDED(hr);
  };
  // A failed read or a null string gives empty text. The BSTR is freed on both paths after its
  // characters have been copied.
  auto deviceText = [&](int si, LONG attribute, CString& text) {
    BSTR read = nullptr;
    const HRESULT hr = server->GetDeviceTextAttribute(si, attribute, &read);
    text = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
    SysFreeString(read);
    if (FAILED(hr))
      TRACE_DUMP(1, kTag, "ERROR: calling GetDeviceTextAttribute(%d): %08X SI: %d", static_cast<int>(attribute),
                 static_cast<unsigned>(hr), si);
    return SUCCEEDED(hr);
  };
  // The module is asked afresh at each use, once for a moved module and once for a differing
  // revision. Offline it is not asked at all and the answer is false.
  auto autoConfigOnline = [&] {
    LONG supported = 0;
    return m_bOnlineCorrelation && SUCCEEDED(m_pIDriveModule->ADCSupportedTxq(&supported)) && supported == 1;
  };
  auto information = [&](const CString& text) {
    PageMessageBox(text, LoadResourceText(kMsgPortsSynchronisedCaption), MB_OK | MB_ICONINFORMATION);
  };

  int projectPort = -1, drivePort = -1, projectModule = 0, driveModule = 0;
  if (!modelValue(kModuleCache, kAttrConnectedCommPort, 0, projectPort) ||
      !modelValue(kModuleOnline, kAttrConnectedCommPort, 0, drivePort))
    return FALSE;
  // A tree without a module (-1) or with a port the drive cannot have is nothing this check can match.
  if (projectPort < 0 || projectPort >= kCorrelationPortCount || drivePort < 0 || drivePort >= kCorrelationPortCount) {
    TRACE_DUMP(1, kTag, "ERROR: communication module ports outside the drive's: project %d, drive %d", projectPort,
               drivePort);
    return FALSE;
  }
  // The two trees are looked up at different ports: the project's module at projectPort and the
  // drive's at drivePort. The modules can thus be compared by type before it matters whether they
  // sit at the same port.
  if (!modelValue(kModuleCache, kAttrPortSchemaInstance, projectPort, projectModule) ||
      !modelValue(kModuleOnline, kAttrPortSchemaInstance, drivePort, driveModule))
    return FALSE;
  m_CommModuleInfo.m_nProjectPort = projectPort;
  m_CommModuleInfo.m_nDrivePort = drivePort;
  m_CommModuleInfo.m_nProjectSchemaInstance = projectModule;
  m_CommModuleInfo.m_nDriveSchemaInstance = driveModule;

  int projectFamily = 0, projectConfig = 0, driveFamily = 0, driveConfig = 0;
  if (!deviceValue(projectModule, codes::kDevAttrFamilyCode, projectFamily) ||
      !deviceValue(projectModule, codes::kDevAttrConfigCode, projectConfig) ||
      !deviceValue(driveModule, codes::kDevAttrFamilyCode, driveFamily) ||
      !deviceValue(driveModule, codes::kDevAttrConfigCode, driveConfig))
    return FALSE;
  if (projectFamily != driveFamily || projectConfig != driveConfig) {
    CString projectText, driveText;
    // The same text as ModuleTypeText builds, with the suffix added afterwards; reading it through
    // deviceText keeps failures under this method's trace tag.
    if (!deviceText(projectModule, codes::kDevTextTypeName, projectText) ||
        !deviceText(driveModule, codes::kDevTextTypeName, driveText))
      return FALSE;
    ShowMultiDrive(projectFamily, projectConfig, projectText);
    ShowMultiDrive(driveFamily, driveConfig, driveText);
    if (!StopRequested()) {
      CCommModuleMismatchDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                    m_strModuleLocation, m_strDriveAddress, projectText, driveText);
      dialog.DoModal();
    }
    // Set whether or not the dialog was shown, so a type mismatch and a pending stop both end the
    // run as cancelled.
    m_bUserCancelled = TRUE;
    return FALSE;
  }

  {
    // The address and path strings are freed without being used; what counts is whether the two
    // reads succeed. A failure of either ends the check before the project can be changed.
    BSTR text = nullptr;
    HRESULT hr = m_pIDriveModule->GetModuleTextAttribute(kModuleWorking, kTextNetworkAddress, 0, &text);
    SysFreeString(text);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetModuleTextAttribute(%d, %d): %08X", static_cast<int>(kModuleWorking),
                 static_cast<int>(kTextNetworkAddress), static_cast<unsigned>(hr));
      return FALSE;
    }
    BSTR path = nullptr;
    hr = server->GetPath(driveModule, 1, &path);
    SysFreeString(path);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling GetPath(%d): %08X SI: %d", 1, static_cast<unsigned>(hr), driveModule);
      return FALSE;
    }
  }

  // Say the project has the module at port 4 and the drive has it at port 5. With auto
  // configuration online, the user is told and the check ends. Otherwise, if the project holds
  // something at port 5, the conflict is shown and the run is cancelled. If port 5 is free there,
  // the user is asked and the project's module moves from 4 to 5.
  if (projectPort != drivePort) {
    if (autoConfigOnline()) {
      information(FormatCorrelationMessage(kMsgModuleMovedWithAutoConfig, drivePort, projectPort));
      return FALSE;
    }
    // Looks in the project's tree at the drive's port; a schema instance of 0 means the port is
    // free.
    int occupant = 0;
    if (!modelValue(kModuleCache, kAttrPortSchemaInstance, drivePort, occupant)) return FALSE;
    if (occupant != 0) {
      CString occupantText;
      if (!deviceText(occupant, codes::kDevTextTypeName, occupantText)) return FALSE;
      if (!StopRequested()) {
        CConnectionPortMismatchDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                          m_strModuleLocation, m_strDriveAddress,
                                          FormatCorrelationMessage(kMsgPortNumber, projectPort),
                                          FormatCorrelationMessage(kMsgPortNumber, drivePort), occupantText);
        dialog.DoModal();
      }
      m_bUserCancelled = TRUE;
      return FALSE;
    }
    // Moving the module changes the project: only when the user says so; Cancel stops the run with nothing taken.
    if (PageMessageBox(FormatCorrelationMessage(kMsgMoveCommModule, drivePort, projectPort),
                       LoadResourceText(kMsgFailureCaption), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
      m_bUserCancelled = TRUE;
      return FALSE;
    }
    const HRESULT hr = m_pIDriveModule->ChangePeripheralPort(kModuleCache, projectModule, projectPort, drivePort);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to ChangePeripheralPort(%d): %08X PortSI: %d Old: %d New: %d",
                 static_cast<int>(kModuleCache), static_cast<unsigned>(hr), projectModule, projectPort, drivePort);
      return FALSE;
    }
    // Both marks are set after the move has succeeded, so they stand for a project that really
    // changed and not for one where the move was refused or failed.
    m_CommModuleInfo.m_nMoved = 1;
    m_bPortsChanged = TRUE;
  }

  // Read again at the drive's port because a move may have changed what the project has there.
  // m_nProjectPort and m_nProjectSchemaInstance keep the state from before the move, and these two
  // fields hold the state after it.
  int projectAtPort = 0, driveAtPort = 0;
  if (!modelValue(kModuleCache, kAttrPortSchemaInstance, drivePort, projectAtPort) ||
      !modelValue(kModuleOnline, kAttrPortSchemaInstance, drivePort, driveAtPort))
    return FALSE;
  m_CommModuleInfo.m_nProjectInstanceAtDrivePort = projectAtPort;
  m_CommModuleInfo.m_nDriveInstanceAtDrivePort = driveAtPort;
  if (!deviceValue(projectAtPort, codes::kDevAttrRevision, m_CommModuleInfo.m_nProjectRevision) ||
      !deviceValue(driveAtPort, codes::kDevAttrRevision, m_CommModuleInfo.m_nDriveRevision))
    return FALSE;
  // The revision texts and the drive's major and minor numbers are filled just when the revisions
  // differ. Use them only when kPortRevisionDiffers is set: with equal revisions they may still
  // hold values from an earlier check.
  if (m_CommModuleInfo.m_nProjectRevision != m_CommModuleInfo.m_nDriveRevision) {
    if (!deviceText(projectAtPort, codes::kDevTextRevision, m_CommModuleInfo.m_strProjectRevision) ||
        !deviceText(driveAtPort, codes::kDevTextRevision, m_CommModuleInfo.m_strDriveRevision) ||
        !deviceValue(driveAtPort, codes::kDevAttrMajorRevision, m_CommModuleInfo.m_nDriveMajorRevision) ||
        !deviceValue(driveAtPort, codes::kDevAttrMinorRevision, m_CommModuleInfo.m_nDriveMinorRevision))
      return FALSE;
    m_bPortIdentityDifferences = TRUE;
    m_CommModuleInfo.m_nDifferences |= kPortRevisionDiffers;
    // The difference is already recorded when the check ends here, but m_nCommModulePort is not
    // updated and UpdatePortCCVData is not called.
    if (autoConfigOnline()) {
      information(FormatCorrelationMessage(kMsgModuleRevisionWithAutoConfig, m_CommModuleInfo.m_strProjectRevision,
                                           m_CommModuleInfo.m_strDriveRevision));
      return FALSE;
    }
  }
  // GetEnableDifferences and ResetCommAdapter look up the adapter through this port, so this check
  // has to get this far before they can work on the port found here.
  m_nCommModulePort = drivePort;
  return UpdatePortCCVData(drivePort);
}

int CDoCorrelationDlg::GetNodeAddressParameter(int family) { return modbus_mapping::NodeAddressParameter(family); }

// With ask set, equal values end the check with nothing taken, and differing ones are shown first.
// With ask clear, the drive's values are taken without a comparison or a question, so the caller
// must already have the user's consent.
BOOL CDoCorrelationDlg::VerifyDriveNodeMatches(BOOL ask) {
  constexpr const WCHAR* kTagNodes = u"  --CDoCorrelationDlg::VerifyDriveNodeMatches 01";
  if (!m_bUsesConnectedCommModule) return FALSE;
  int productType = 0;
  HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleWorking, kAttrHostProductType, 0, &productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagNodes, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kAttrHostProductType), static_cast<unsigned>(hr));
    return FALSE;
  }
  // A base of 0 means there is no mapping for this product type. It ends the check without a
  // trace.
  const int base = modbus_mapping::MappingBaseParameter(productType);
  if (base == 0) return FALSE;
  modbus_mapping::MappingValues values;
  if (!modbus_mapping::ReadMapping(m_pIQXDriveParameter, kTagNodes, m_nCacheCommPortSI, m_nOnlineCommPortSI, base,
                                   m_PortInfo, values))
    return FALSE;
  if (ask) {
    if (!values.Differ()) return TRUE;
    CString projectNodes, driveNodes;
    modbus_mapping::NodeLists(values, projectNodes, driveNodes);
    CDriveNodeMismatchDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, m_bHasNetworkPortDevice,
                                 m_strModuleLocation, m_strDriveAddress, projectNodes, driveNodes,
                                 modbus_mapping::MappingList(values.projectMapping),
                                 modbus_mapping::MappingList(values.driveMapping));
    // Cancel or a pending stop leaves before TakeDriveValues, so the project keeps its own node
    // mapping.
    if (StopRequested() || dialog.DoModal() == IDCANCEL) {
      m_bUserCancelled = TRUE;
      return FALSE;
    }
  }
  // Just the project's instance is passed: the values come from what ReadMapping has already
  // fetched, and the drive is not addressed here.
  return modbus_mapping::TakeDriveValues(m_pIQXDriveParameter, kTagNodes, m_nCacheCommPortSI, base, m_PortInfo,
                                         values);
}
