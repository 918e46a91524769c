// The comparison thread's port checks: the device the project holds at each port against the device the drive
// holds there, recorded as port difference bits, the configuration-change data of every port, and the family
// codes of the ports of a drive reached through a connected communication module.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "common/CorrelationPortRecords.h"
#include "comparison/ComparisonIds.h"
#include "comparison/DoCorrelationDlg.h"
#include "comparison/TransferRules.h"
#include "drivedb/DriveDbCodes.h"
#include "drivedb/DriveDbPorts.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

constexpr const WCHAR* kTagPort = u"  --CDoCorrelationDlg::VerifyPortDevice 01";
constexpr const WCHAR* kTagMessage = u"  --CDoCorrelationDlg::ShowPortDifferencesMessage 01";
// Type texts are lined up in a column this wide; a longer one is kept whole.
constexpr int kTypeColumn = 16;

}  // namespace

// Fills the port's record from both trees. FALSE means a port out of range or a failed read; a
// difference found still returns TRUE and is reported through the record's difference bits and the
// run's flags, which this method raises but does not lower. A schema instance of 0 stands for no
// device: project 0 and drive 57 gives kPortOnlyInDrive, while 12 against 57 goes on to compare
// the codes.
BOOL CDoCorrelationDlg::VerifyPortDevice(int port) {
  // The port indexes m_PortInfo directly below, so the range has to be checked before the record
  // is touched.
  if (port < 0 || port >= kCorrelationPortCount) {
    TRACE_DUMP(1, kTagPort, "ERROR: port %d outside the drive's ports", port);
    return FALSE;
  }
  CorrelationPortInfo& record = m_PortInfo[port];
  // A fresh record: nothing of an earlier pass stays beside the new numbers, texts included.
  const int present = record.m_nDevicePresent;
  record = CorrelationPortInfo{};
  record.m_nPort = port;
  // Presence survives the reset because VerifyPortDevices(FALSE), the second reading after the
  // project's ports were matched, does not write it again.
  record.m_nDevicePresent = present;

  int project = 0, drive = 0;
  // Both instances go into locals first, so a failed read of either tree leaves no half-filled
  // pair in the record.
  for (const auto& [tree, si] : {std::pair<int, int*>{kModuleCache, &project}, {kModuleOnline, &drive}}) {
    const HRESULT hr = m_pIDriveModule->GetModuleAttribute(tree, kAttrPortSchemaInstance, port, si);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagPort, "ERROR: Call to GetModuleAttribute(%d, %d): %08X Port: %d", tree,
                 static_cast<int>(kAttrPortSchemaInstance), static_cast<unsigned>(hr), port);
      return FALSE;
    }
  }
  record.m_nProjectSchemaInstance = project;
  record.m_nDriveSchemaInstance = drive;
  // A port empty on both sides is in sync: no bits and no flags.
  if (project == 0 && drive == 0) return TRUE;

  const correlation_records::PortDeviceReader reader(m_pIQXDriveSchemaManager, kTagPort, port);

  if (project == 0) {
    // The drive's definition is kept because ResolvePortDifferences builds the project's new
    // device from it on an upload.
    if (!reader.Text(drive, codes::kDevTextTypeName, record.m_strDriveDeviceName) ||
        !reader.Definition(drive, record.m_strDriveDeviceDefinition) ||
        !reader.Value(drive, codes::kDevAttrFamilyCode, record.m_nDriveFamilyCode) ||
        !reader.Value(drive, codes::kDevAttrConfigCode, record.m_nDriveConfigCode))
      return FALSE;
    record.m_nPortDifferences = kPortOnlyInDrive;
    m_bPortsChanged = TRUE;
    return TRUE;
  }
  if (drive == 0) {
    // No definition is read here: an upload removes this device from the project, and nothing is
    // built from it.
    if (!reader.Text(project, codes::kDevTextTypeName, record.m_strProjectDeviceName) ||
        !reader.Value(project, codes::kDevAttrFamilyCode, record.m_nProjectFamilyCode) ||
        !reader.Value(project, codes::kDevAttrConfigCode, record.m_nProjectConfigCode))
      return FALSE;
    record.m_nPortDifferences = kPortOnlyInProject;
    m_bPortsChanged = TRUE;
    return TRUE;
  }

  if (!reader.Value(project, codes::kDevAttrFamilyCode, record.m_nProjectFamilyCode) ||
      !reader.Value(drive, codes::kDevAttrFamilyCode, record.m_nDriveFamilyCode) ||
      !reader.Value(project, codes::kDevAttrConfigCode, record.m_nProjectConfigCode) ||
      !reader.Value(drive, codes::kDevAttrConfigCode, record.m_nDriveConfigCode))
    return FALSE;
  // Whether ratings count is asked of the drive's device alone. Unless the flag is 1, the four
  // rating fields stay as the fresh record left them.
  LONG ratingCoded = 0;
  if (!reader.Flag(drive, codes::kDevFlagRatingCoded, ratingCoded)) return FALSE;
  if (ratingCoded == 1 && (!reader.Value(project, codes::kDevAttrRatingCode, record.m_nProjectRatingCode) ||
                           !reader.Value(drive, codes::kDevAttrRatingCode, record.m_nDriveRatingCode) ||
                           !reader.Value(project, codes::kDevAttrRatingOptions, record.m_nProjectRatingOptions) ||
                           !reader.Value(drive, codes::kDevAttrRatingOptions, record.m_nDriveRatingOptions)))
    return FALSE;

  // Differing codes end the comparison before the revisions are read, so this method does not set
  // kPortCodesDiffer and kPortRevisionDiffers together. The definition is needed again, as an
  // upload replaces such a device as a whole.
  if (correlation_records::PortDevicesDiffer(record)) {
    if (!reader.Text(project, codes::kDevTextTypeName, record.m_strProjectDeviceName) ||
        !reader.Text(drive, codes::kDevTextTypeName, record.m_strDriveDeviceName) ||
        !reader.Definition(drive, record.m_strDriveDeviceDefinition))
      return FALSE;
    record.m_nPortDifferences = kPortCodesDiffer;
    m_bPortsChanged = TRUE;
    m_bPortDeviceDifferences = TRUE;
    return TRUE;
  }

  if (!reader.Value(project, codes::kDevAttrRevision, record.m_nProjectRevision) ||
      !reader.Value(drive, codes::kDevAttrRevision, record.m_nDriveRevision))
    return FALSE;
  if (record.m_nProjectRevision == record.m_nDriveRevision) return TRUE;
  // The major and minor numbers are what ResolvePortDifferences later hands to
  // ChangeFirmwareRevision; the two texts are the readable form of the same difference.
  if (!reader.Text(project, codes::kDevTextRevision, record.m_strProjectRevision) ||
      !reader.Text(drive, codes::kDevTextRevision, record.m_strDriveRevision) ||
      !reader.Value(drive, codes::kDevAttrMajorRevision, record.m_nDriveMajorRevision) ||
      !reader.Value(drive, codes::kDevAttrMinorRevision, record.m_nDriveMinorRevision))
    return FALSE;
  // m_bPortsChanged is left alone here: Process offers to match the project's ports on that flag,
  // and a revision difference by itself does not raise it.
  record.m_nPortDifferences = kPortRevisionDiffers;
  m_bPortIdentityDifferences = TRUE;
  return TRUE;
}

// Reads the ports in rising order and stops at the first failure, leaving the later records
// unread. With update TRUE it also settles which ports count as present; with FALSE it refreshes
// the differences and keeps the earlier presence.
BOOL CDoCorrelationDlg::VerifyPortDevices(BOOL update) {
  // Without a connected communication module port 0 is the drive itself, matched on its own: the project always
  // has it, so that a download offers it ticked as the upload does.
  if (update && !m_bUsesConnectedCommModule) m_PortInfo[0].m_nDevicePresent = 1;
  for (int port = m_bUsesConnectedCommModule ? 0 : 1; port < kCorrelationPortCount; ++port) {
    CorrelationPortInfo& record = m_PortInfo[port];
    // The communication module's own port is not compared unless it is the port selected for the
    // run. Its record is not refreshed, so its presence is set here directly.
    if (port == m_nCommModulePort && port != m_nPort) {
      if (update) record.m_nDevicePresent = 1;
      continue;
    }
    if (!VerifyPortDevice(port)) return FALSE;
    // Presence follows the project's side: a device found in the drive alone gets 0, although its
    // difference bit is set.
    if (update) record.m_nDevicePresent = record.m_nProjectSchemaInstance >= 1 ? 1 : 0;
  }
  return TRUE;
}

// Covers the same range as VerifyPortDevices, but the communication module's port is left out here
// whenever the drive is reached without a connected module, even if it is the selected port.
BOOL CDoCorrelationDlg::UpdateAllPortsCCVData() {
  for (int port = m_bUsesConnectedCommModule ? 0 : 1; port < kCorrelationPortCount; ++port) {
    if (port == m_nCommModulePort && !m_bUsesConnectedCommModule) continue;
    if (!UpdatePortCCVData(port)) return FALSE;
  }
  return TRUE;
}

// Process calls this when change values are the sole difference left. For each such port it
// uploads the drive's values and compares them with the project's, clearing the port's bits when
// they are equal. On failure it returns FALSE before m_bCcvDifferences is rewritten, though ports
// already settled keep their cleared bits.
BOOL CDoCorrelationDlg::SettleChangeValueDifferences() {
  constexpr const WCHAR* kTag = u"  --CDoCorrelationDlg::SettleChangeValueDifferences 01";
  // Only the bit of a known value that moved: a port whose value could not be read or is not supported is left
  // as it was.
  constexpr int kChangeValueMoved = 0x1;
  CComPtr<IQXDriveCompare> compare;
  HRESULT hr = compare.CoCreateInstance(CLSID_QXDriveCompare);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: creating the compare object: %08X", static_cast<unsigned>(hr));
    return FALSE;
  }
  // Windows keeps window handles within 32 significant bits, so narrowing to LONG loses nothing
  // that identifies the window.
  const LONG owner = static_cast<LONG>(reinterpret_cast<intptr_t>(m_hPageWnd));
  BOOL left = FALSE;
  for (int port = 0; port < kCorrelationPortCount; ++port) {
    // Held by reference, so that clearing it at the end of the pass changes the stored bits of the
    // port.
    int& bits = m_nPortCcvDifferences[static_cast<size_t>(port)];
    if (bits == 0) continue;
    const CorrelationPortInfo& record = m_PortInfo[static_cast<size_t>(port)];
    // Port 0 is the drive itself. VerifyPortDevices starts at port 1 without a connected
    // communication module, so port 0 takes its instances from the run and not from its record.
    const int project = port == 0 ? m_nCacheSI : record.m_nProjectSchemaInstance;
    const int drive = port == 0 ? m_nOnlineSI : record.m_nDriveSchemaInstance;
    // The test is for equality, not for a set bit: 0x1 goes on to be settled, while 0x3 carries a
    // second reason and stays a difference. Both instances must exist, and the devices themselves
    // must match, before their values can be compared.
    if (bits != kChangeValueMoved || project <= 0 || drive <= 0 || record.m_nPortDifferences != 0) {
      left = TRUE;
      continue;
    }
    const LONG flags = transfer_rules::UploadRequestFlags(
        record.m_nDriveFamilyCode, transfer_rules::AllowConfigObjects(transfer_rules::kAllowUploadEntry), FALSE);
    LONG reply = 0;
    BSTR replyText = nullptr;
    hr = InLongCOMOperation(this, [&] {
      return m_pIQXDriveSchemaManager->ClientControlledUpload(drive, flags, codes::kTransferThread, owner, &reply,
                                                              &replyText);
    });
    // Freed before the result is looked at, so the error return does not leak it; SysFreeString
    // accepts null.
    SysFreeString(replyText);
    // A successful call is not enough: the reply must also say that the transfer completed, or the
    // comparison would run on values that were not fully uploaded.
    if (FAILED(hr) || !transfer_rules::TransferCompleted(reply)) {
      TRACE_DUMP(1, kTag, "ERROR: ClientControlledUpload(%d) of port %d: %08X reply %08X", drive, port,
                 static_cast<unsigned>(hr), static_cast<unsigned>(reply));
      return FALSE;
    }
    // Starts as different, so a call that succeeds without writing an answer does not pass for
    // equal values.
    LONG differs = 1;
    hr = InLongCOMOperation(this, [&] {
      return compare->CompareDevices(drive, project, 1, 1, owner, codes::kCompareOptions, 0, &differs);
    });
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: CompareDevices(%d, %d): %08X", drive, project, static_cast<unsigned>(hr));
      return FALSE;
    }
    if (differs != 0) {
      left = TRUE;
      continue;
    }
    // Equal values: in sync. The project keeps its own record of the drive's change value, as the worker leaves
    // it: no choice of the user's changes the project (the next comparison settles the two by their values again).
    bits = 0;
  }
  // The flag is rebuilt from what remains. With ports 2 and 5 both at 0x1, equal values at 2 and
  // different ones at 5 clear port 2 alone, and the flag stays TRUE.
  m_bCcvDifferences = left;
  return TRUE;
}

// TRUE means the comparison was made, not that the families agree; the verdict is in
// m_bDatalinkDifferences. FALSE means this kind of drive is not compared here. It reads family
// codes from the records, so VerifyPortDevices has to run first.
BOOL CDoCorrelationDlg::ComparePortFamilies() {
  if (m_bProductCode125 || !m_bUsesConnectedCommModule) return FALSE;
  for (const CorrelationPortInfo& record : m_PortInfo) {
    if (record.m_nProjectFamilyCode != record.m_nDriveFamilyCode) {
      m_bDatalinkDifferences = TRUE;
      return TRUE;
    }
  }
  m_bDatalinkDifferences = FALSE;
  return TRUE;
}

// Builds one list for the drive and one for the project and shows them in a single box. A device
// text that cannot be read returns FALSE before the box appears, except for the fourth-part rating
// texts. A reason of 0 adds no closing line.
BOOL CDoCorrelationDlg::ShowPortDifferencesMessage(UINT reason) {
  IQXDriveSchemaManager* server = m_pIQXDriveSchemaManager;
  auto text = [&](int si, LONG attribute, CString& out) {
    BSTR read = nullptr;
    const HRESULT hr = server->GetDeviceTextAttribute(si, attribute, &read);
    const bool ok = SUCCEEDED(hr);
    // A successful read that yields no string counts as an empty text, not as a failure.
    out = ok && read != nullptr ? CString(read) : CString();
    if (!ok)
      TRACE_DUMP(1, kTagMessage, "ERROR: calling GetDeviceTextAttribute(%d): %08X SI: %d", static_cast<int>(attribute),
                 static_cast<unsigned>(hr), si);
    SysFreeString(read);
    return ok;
  };
  // Instance 0 gives a column of 16 blanks without asking the server. A five-letter type gets 11
  // spaces after it, so the text that follows lines up.
  auto typeText = [&](int si, CString& out) {
    out.Empty();
    if (si != 0 && !text(si, codes::kDevTextTypeName, out)) return false;
    while (out.GetLength() < kTypeColumn) out += u' ';
    return true;
  };
  auto ratingText = [&](int si, CString& out) {
    CString first, second, third;
    if (!text(si, codes::kDevTextRatingPart1, first) || !text(si, codes::kDevTextRatingPart2, second) ||
        !text(si, codes::kDevTextRatingPart3, third))
      return false;
    out = first + u" " + second + u" " + third;
    return true;
  };

  // One line per port on each side.
  CString driveList, projectList;
  // Both lists grow together, which keeps a port on the same row on either side.
  auto append = [&](const CString& driveLine, const CString& projectLine) {
    driveList += driveLine + u"\n";
    projectList += projectLine + u"\n";
  };
  for (const CorrelationPortInfo& record : m_PortInfo) {
    if (record.m_nPortDifferences == 0) continue;
    const int port = record.m_nPort;
    const int drive = record.m_nDriveSchemaInstance;
    const int project = record.m_nProjectSchemaInstance;
    CString driveType, projectType;
    if (!typeText(drive, driveType) || !typeText(project, projectType)) return FALSE;
    // The branches are tried in order and a port gets at most one row: a missing device comes
    // before a revision difference, then configuration, then rating. With an instance of 0 there
    // would be no device to ask for the later texts.
    if (drive == 0 || project == 0) {
      const CString missing = LoadResourceText(kMsgNoDeviceAtPort);
      // The "no device" text goes to the empty side; the other side gets the bare tab.
      const CString driveMarker = CString(u"\t") + (drive == 0 ? missing : CString());
      const CString projectMarker = CString(u"\t") + (project == 0 ? missing : CString());
      append(FormatCorrelationMessage(kMsgPortStatusLine, port, driveType, driveMarker),
             FormatCorrelationMessage(kMsgPortStatusLine, port, projectType, projectMarker));
    } else if (record.m_nProjectRevision != record.m_nDriveRevision) {
      CString driveRevision, projectRevision;
      if (!text(drive, codes::kDevTextRevision, driveRevision) || !text(project, codes::kDevTextRevision, projectRevision))
        return FALSE;
      append(FormatCorrelationMessage(kMsgPortRevisionLine, port, driveType, driveRevision),
             FormatCorrelationMessage(kMsgPortRevisionLine, port, projectType, projectRevision));
    } else if (record.m_nProjectConfigCode != record.m_nDriveConfigCode) {
      CString driveConfig, projectConfig;
      if (!text(drive, codes::kDevTextConfig, driveConfig) || !text(project, codes::kDevTextConfig, projectConfig))
        return FALSE;
      append(FormatCorrelationMessage(kMsgPortConfigLine, port, driveConfig),
             FormatCorrelationMessage(kMsgPortConfigLine, port, projectConfig));
    } else if (record.m_nProjectRatingCode != record.m_nDriveRatingCode ||
               record.m_nProjectRatingOptions != record.m_nDriveRatingOptions) {
      CString driveRating, projectRating;
      if (!ratingText(drive, driveRating) || !ratingText(project, projectRating)) return FALSE;
      if (driveRating == projectRating) {
        // The same words on both sides: the fourth part tells them apart (an unreadable one stays empty).
        auto withFourth = [&](int si, CString& out) {
          CString first, second, third, fourth;
          text(si, codes::kDevTextRatingPart1, first);
          text(si, codes::kDevTextRatingPart2, second);
          text(si, codes::kDevTextRatingPart4, fourth);
          text(si, codes::kDevTextRatingPart3, third);
          out = first + u" " + second + u" " + fourth + u" " + third;
        };
        withFourth(project, projectRating);
        withFourth(drive, driveRating);
      }
      NameRatingOptionsOfEqualTexts(projectRating, driveRating,
                                    {record.m_nProjectRatingCode, record.m_nProjectRatingOptions},
                                    {record.m_nDriveRatingCode, record.m_nDriveRatingOptions});
      append(FormatCorrelationMessage(kMsgPortRatingLine, port, driveType, driveRating),
             FormatCorrelationMessage(kMsgPortRatingLine, port, projectType, projectRating));
    }
  }
  // The lists come from device texts: they are arguments of the message, never its format.
  CString message = FormatCorrelationMessage(kMsgPortDifferences, driveList, projectList);
  if (reason != 0) message += u"\n" + LoadResourceText(reason);
  PageMessageBox(message, LoadResourceText(kMsgPortsSynchronisedCaption), MB_OK | MB_ICONINFORMATION);
  return TRUE;
}

// Deletes from the project's cache tree the devices that the drive does not have. Port 0, the
// drive itself, is excluded by the range test. Ports deleted before a failure stay deleted.
BOOL CDoCorrelationDlg::RemoveProjectOnlyPeripherals() {
  // The port whose values the project cannot hold (its safety card's, under a format that keeps none of them) is
  // left to what the module's format says, as both uploads leave it.
  const int refused = UploadRefusedPort();
  for (CorrelationPortInfo& record : m_PortInfo) {
    const int port = record.m_nPort;
    if (port < 1 || port >= kCorrelationPortCount || port == refused ||
        (record.m_nPortDifferences & kPortOnlyInProject) == 0)
      continue;
    const HRESULT hr = m_pIDriveModule->DeletePeripheral(kModuleCache, port);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDoCorrelationDlg::RemoveProjectOnlyPeripherals 01",
                 "ERROR: Call to DeletePeripheral(%d): %08X Port: %d", static_cast<int>(kModuleCache),
                 static_cast<unsigned>(hr), port);
      return FALSE;
    }
    // The port no longer differs: the record says so, and a later step of the run does not act on it again.
    record.m_nPortDifferences = 0;
    record.m_nProjectSchemaInstance = 0;
    record.m_nDevicePresent = 0;
    m_bDriveConfigChanged = TRUE;
  }
  return TRUE;
}

// Carries out what VerifyPortDevice recorded, in the project's cache tree. Adding, replacing and
// removing devices happens on an upload alone, whereas revisions are aligned in both directions.
// It stops at the first failure and does not undo earlier ports.
BOOL CDoCorrelationDlg::ResolvePortDifferences() {
  constexpr const WCHAR* kTag = u"  --CDoCorrelationDlg::ResolvePortDifferences 01";
  const bool upload = m_nDirection == 0;
  // A new device of the cache tree, made from the drive device's definition and added at its port.
  auto addFromDrive = [&](const CorrelationPortInfo& record) {
    // These strings belong to this lambda and are released right after the call, before its result
    // is checked, so both outcomes free them.
    BSTR definition = record.m_strDriveDeviceDefinition.AllocSysString();
    BSTR reserved = SysAllocString(u"");
    LONG si = 0, unused = 0;
    const HRESULT hr = InLongCOMOperation(this, [&] {
      return m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(1, definition, reserved, 0,
                                                              m_PortInfo[0].m_nDriveSchemaInstance, &si, &unused);
    });
    SysFreeString(definition);
    SysFreeString(reserved);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling CreateSchemaInstanceV2(%d): %08X OnlineSI: %d Port: %d", 1,
                 static_cast<unsigned>(hr), m_PortInfo[0].m_nDriveSchemaInstance, record.m_nPort);
      TRACE_DUMP(1, kTag, "DeviceDef: [%s]", record.m_strDriveDeviceDefinition.GetString());
      return false;
    }
    // Creating the instance does not yet place it: the cache tree holds the device at its port
    // once AddPeripheral succeeds.
    const HRESULT added = m_pIDriveModule->AddPeripheral(kModuleCache, record.m_nPort, static_cast<int>(si));
    if (FAILED(added)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to AddPeripheral(%d): %08X Port: %d PortSI: %d", static_cast<int>(kModuleCache),
                 static_cast<unsigned>(added), record.m_nPort, static_cast<int>(si));
      return false;
    }
    m_bPeripheralsAdded = TRUE;
    return true;
  };

  // Project-only devices go first, and their bits are cleared, so the loop below finds nothing to
  // do for them.
  if (upload && !RemoveProjectOnlyPeripherals()) return FALSE;
  for (const CorrelationPortInfo& record : m_PortInfo) {
    const int port = record.m_nPort;
    if ((record.m_nPortDifferences & kPortOnlyInDrive) != 0 && upload) {
      if (!addFromDrive(record)) return FALSE;
    }
    if ((record.m_nPortDifferences & kPortCodesDiffer) != 0 && upload) {
      // The old device is taken out before the new one goes in at the same port.
      const HRESULT hr = m_pIDriveModule->DeletePeripheral(kModuleCache, port);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTag, "ERROR: Call to DeletePeripheral(%d): %08X Port: %d", static_cast<int>(kModuleCache),
                   static_cast<unsigned>(hr), port);
        return FALSE;
      }
      if (!addFromDrive(record)) return FALSE;
      m_bDriveConfigChanged = TRUE;
    }
    // There is no direction test here: a drive device at 4.2 moves the project's device to major
    // 4, minor 2 on a download too.
    if ((record.m_nPortDifferences & kPortRevisionDiffers) != 0) {
      int ignored = 0;
      const int major = record.m_nDriveMajorRevision;
      const int minor = record.m_nDriveMinorRevision;
      // A refusal here is not yet an error. The drive's language is read and the change is tried
      // again with it; failure of that read or of the second try ends the run.
      if (FAILED(m_pIDriveModule->ChangeFirmwareRevision(kModuleCache, port, major, minor, &ignored))) {
        LONG language = -1;
        const HRESULT read = m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nOnlineSI, codes::kDevAttrLanguage, &language);
        if (FAILED(read)) {
          TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceAttribute(%d, %d): %08X", m_nOnlineSI,
                     static_cast<int>(codes::kDevAttrLanguage), static_cast<unsigned>(read));
          return FALSE;
        }
        const HRESULT hr = m_pIDriveModule->ChangeFirmwareRevisionLanguage(kModuleCache, port, major, minor,
                                                                           static_cast<int>(language), &ignored);
        if (FAILED(hr)) {
          TRACE_DUMP(1, kTag, "ERROR: Call to ChangeFirmwareRevision(): %08X MajorRev: %d MinorRev: %d Port: %d",
                     static_cast<unsigned>(hr), major, minor, port);
          return FALSE;
        }
      }
      // Reached after either form of the change succeeded, so the flag stands for a revision that
      // really moved.
      m_bPeripheralRevisionChanged = TRUE;
    }
  }
  return TRUE;
}
