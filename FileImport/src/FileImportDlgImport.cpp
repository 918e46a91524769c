// Import of the drive file import dialog. Everything the import needs is read and checked first (PlanImport);
// only then does it change the file's tree and the model (ApplyImport). A failed check leaves both as they were
// and the dialog open. Each change made is recorded with how it is taken back: a failure after the first change
// puts the project back (FileImportRollback.cpp).
#include "FileImport/FileImportDlg.h"
#include "FileImport/FileImportTicks.h"
#include "FileImportPlan.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drivedb_codes;

namespace {

constexpr LONG kImportPlanDetachedMark = 1045;

CString ImportStepTag(const char* method, int step) {
  CString tag;
  tag.Format(u"  --CFileImportDlg::%s %02d", CString(method).GetString(), step);
  return tag;
}

CString ImportStepText(const WCHAR* format, int a, int b = 0) {
  CString text;
  text.Format(format, a, b);
  return text;
}

}  // namespace

BOOL CFileImportDlg::ReadConfigObject(int si, CString& text, const WCHAR* tag) {
  CComBSTR data;
  LONG value = 0, status = 0;
  const HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(si, kGenericConfigData, &data, &value, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, u"ERROR: Call to GetGenericData(%d): %08X SI: %d", static_cast<int>(kGenericConfigData),
               static_cast<unsigned>(hr), si);
    return FALSE;
  }
  text = data.m_str != nullptr ? data.m_str : u"";
  if (text.IsEmpty()) {
    TRACE_DUMP(1, tag, u"ERROR: Invalid Config Object SI: %d", si);
    return FALSE;
  }
  return TRUE;
}

void CFileImportDlg::OnImport() {
  ImportPlan plan;
  if (!PlanImport(plan)) return;  // nothing changed: the dialog stays
  if (!SafetyCardsFit(plan)) return;
  if (!plan.hostTaken && plan.takenPorts.empty()) {
    // Nothing ticked (identical devices hold nothing to take) takes nothing over: the project's devices stay as
    // they are, as after Cancel.
    TRACE_DUMP(3, ImportStepTag("OnImport", 1).GetString(), u"Nothing ticked: nothing imported");
    EndDialog(IDCANCEL);
    return;
  }
  ApplyImport(plan);
}

BOOL CFileImportDlg::PlanImport(ImportPlan& plan) {
  constexpr char kMethod[] = "PlanImport";
  if (m_pIDriveModule == nullptr || m_pIQXDriveSchemaManager == nullptr) return FALSE;
  int commPort = 0;
  HRESULT hr = m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort,
                                                   0, &commPort);
  if (FAILED(hr)) {
    TRACE_DUMP(1, ImportStepTag(kMethod, 1).GetString(), u"ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, static_cast<unsigned>(hr));
    return FALSE;
  }
  plan.hostTaken = IsDriveTaken();
  const bool hasCommModule = HasCommModuleAt(commPort);
  if (!hasCommModule && !m_bIsProductCode125 && commPort != 0)
    TRACE_DUMP(3, ImportStepTag(kMethod, 2).GetString(), u"No comm module to place: port %d, import port %d",
               commPort, m_nImportCommPort);
  plan.commPort = hasCommModule ? commPort : 0;
  plan.replaced = hasCommModule && m_bCommPortReplaced;
  plan.importCommPort = hasCommModule ? m_nImportCommPort : 0;
  if (hasCommModule) {
    plan.projectCommSi = m_anSchemaInstance[0][static_cast<size_t>(commPort)];
    CComBSTR definition;
    hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(plan.projectCommSi, &definition);
    if (FAILED(hr)) {
      TRACE_DUMP(1, ImportStepTag(kMethod, 3).GetString(), u"ERROR: Call to GetDeviceDefinition: %08X SI: %d",
                 static_cast<unsigned>(hr), plan.projectCommSi);
      return FALSE;
    }
    plan.commDefinition = definition.m_str != nullptr ? definition.m_str : u"";
    const CommModulePlace place = PlaceCommModule(commPort, plan.hostTaken);
    if (place.importCommPort == 0) {
      TRACE_DUMP(1, ImportStepTag(kMethod, 4).GetString(), u"ERROR: no legal port left for the comm module of port %d",
                 commPort);
      return RefuseImport(m_resources.commModuleNoPort, commPort);
    }
    if (place.importCommPort != commPort && IsCommModuleFixed(commPort)) {
      TRACE_DUMP(1, ImportStepTag(kMethod, 8).GetString(), u"Refused: the comm module of port %d cannot move to %d",
                 commPort, place.importCommPort);
      return RefuseImport(m_resources.commModuleFixed, commPort);
    }
    plan.importCommPort = place.importCommPort;
    plan.replaced = place.replaced;
    plan.discardedFileCommPort = place.discardedFileCommPort;
  }
  // The import keeps the addresses of the module whose configuration it takes, which a module whose stored data
  // could not be read does not know: the import would store others.
  const bool commModuleNotLoaded = hasCommModule && (m_nPortsNotLoaded & (1 << commPort)) != 0;
  if (commModuleNotLoaded &&
      (plan.hostTaken || (plan.importCommPort == commPort && IsPortTicked(plan.importCommPort)))) {
    TRACE_DUMP(1, ImportStepTag(kMethod, 10).GetString(), u"Refused: the comm module of port %d holds defaults",
               commPort);
    return RefuseImport(m_resources.commModuleNotLoaded, commPort);
  }
  if (plan.hostTaken) {
    if (plan.replaced && !ReadConfigObject(plan.projectCommSi, plan.projectConfigObject, ImportStepTag(kMethod, 5)))
      return FALSE;
    // The project's whole tree as it is, so that a failure later can make it again.
    return ReadProjectDrive(plan);
  }
  for (int port = 1; port < kFileImportPorts; ++port) {
    if (!IsPortTicked(port)) continue;
    // An identical device of the same revision holds nothing to take: taking it would only rewrite the project's
    // bytes and make the host module's child of the port anew. One of another revision is taken like a ticked
    // port, as the whole drive's import takes it.
    if (IsPortIdentical(port) && !IsFileImportRevisionDifference(m_anDifferences[static_cast<size_t>(port)])) {
      plan.identicalPorts.push_back(port);
      continue;
    }
    plan.takenPorts.push_back(port);
    plan.fileInstances.push_back(m_anSchemaInstance[1][static_cast<size_t>(port)]);
    // The project's device the port loses is read as it is, so that a failure later can make it again.
    if (port != plan.commPort && HasDevice(0, port)) {
      FileImportReplacedDevice device;
      if (!ReadReplacedDevice(port, device)) return FALSE;
      plan.replacedDevices.push_back(device);
    }
    if (!hasCommModule || port != plan.importCommPort) continue;
    const int fileSi = m_anSchemaInstance[1][static_cast<size_t>(port)];
    // Attributes 10 to 12 of both modules: the revision change needs the file's, and an unreadable module of either
    // side stops the import before it changes anything.
    LONG projectRevision = 0, fileRevision = 0, major = 0, minor = 0, projectMajor = 0, projectMinor = 0;
    for (const auto& [si, attribute, into] :
         {std::tuple{plan.projectCommSi, kDevAttrRevision, &projectRevision},
          {plan.projectCommSi, kDevAttrMajorRevision, &projectMajor},
          {plan.projectCommSi, kDevAttrMinorRevision, &projectMinor}, {fileSi, kDevAttrRevision, &fileRevision},
          {fileSi, kDevAttrMajorRevision, &major}, {fileSi, kDevAttrMinorRevision, &minor}}) {
      hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(si, attribute, into);
      if (FAILED(hr)) {
        TRACE_DUMP(1, ImportStepTag(kMethod, 6).GetString(), u"ERROR: Call to GetDeviceAttribute(%d): %08X SI: %d",
                   static_cast<int>(attribute), static_cast<unsigned>(hr), si);
        return FALSE;
      }
    }
    plan.revisionChange = projectRevision != fileRevision;
    plan.major = major;
    plan.minor = minor;
    plan.projectMajor = projectMajor;
    plan.projectMinor = projectMinor;
    if (!ReadConfigObject(fileSi, plan.fileConfigObject, ImportStepTag(kMethod, 7))) return FALSE;
    // The module's own configuration, which the file's replaces: what a failure later puts back (unread, a failure
    // names it as not put back).
    if (!ReadConfigObject(plan.projectCommSi, plan.projectConfigObject, ImportStepTag(kMethod, 9)))
      plan.projectConfigObject.Empty();
  }
  return TRUE;
}

bool CFileImportDlg::IsAtWorkingPort(int port, int si) {
  int held = 0;
  return SUCCEEDED(m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking,
                                                       drive_module::kAttrPortSchemaInstance, port, &held)) &&
         held == si;
}

BOOL CFileImportDlg::RefuseImport(UINT textId, int port) {
  // Each refusal's text names the port once or twice ("untick port %d").
  CString text, caption;
  text.Format(LoadResourceText(textId).GetString(), port, port);
  GetWindowText(caption);
  MessageBox(text, caption, MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}

bool CFileImportDlg::HasCommModuleAt(int commPort) const {
  // A port outside 1 to 14 (or an empty one) means no communication module, as for the embedded-controller drive.
  return !m_bIsProductCode125 && IsFileImportPeripheralPort(commPort) && HasDevice(0, commPort) &&
         IsFileImportPeripheralPort(m_nImportCommPort);
}

CFileImportDlg::CommModulePlace CFileImportDlg::PlaceCommModule(int commPort, bool hostTaken) {
  CommModulePlace place;
  place.importCommPort = m_nImportCommPort;
  place.replaced = m_bCommPortReplaced != FALSE;
  // The file's module of the project's kind, ticked, is taken: the project's module goes to its port.
  if (IsPortTicked(place.importCommPort)) return place;
  // Otherwise the project's module takes a place the user left unticked: its own port, unless the file's device
  // ticked there takes it (a file without the module's kind no longer moves it to a free port for nothing).
  place.replaced = true;
  if (HasDevice(1, place.importCommPort)) place.discardedFileCommPort = place.importCommPort;
  if (!IsPortTicked(commPort)) {
    place.importCommPort = commPort;
    return place;
  }
  // The file's device ticked at the module's port takes that port: the module moves to a legal port that the
  // import leaves free, never onto a device of the project the import keeps (the whole drive keeps none).
  place.importCommPort = 0;
  CString legal;
  if (GetLegalPorts(commPort, &legal))
    for (int port : LegalPortNumbers(legal))
      if (IsFileImportPeripheralPort(port) && !IsPortTicked(port) && (hostTaken || !HasDevice(0, port))) {
        place.importCommPort = port;
        break;
      }
  return place;
}

bool CFileImportDlg::IsCommModuleFixed(int commPort) {
  // A module built into the drive (the built-in devices' family) has its port; a multi-drive module's ports
  // around its adapter are its drives' slots.
  CComBSTR definition;
  DriveIdentityRecord identity{};
  if (SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceDefinition(m_anSchemaInstance[0][static_cast<size_t>(commPort)],
                                                              &definition)) &&
      ParseDriveIdentity(CString(definition.m_str != nullptr ? definition.m_str : u""), &identity) &&
      identity.nFamilyCode == device_codes::kBuiltInDeviceFamily)
    return true;
  LONG multiDrive = 0;
  return SUCCEEDED(m_pIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWhole,
                                                           drive_module::kFlagUsesConnectedCommModule, 0, 0,
                                                           &multiDrive)) &&
         multiDrive != 0;
}

void CFileImportDlg::ShowHint() {
  CString hint = m_strHint;
  int commPort = 0;
  CommModulePlace place;
  if (SUCCEEDED(m_pIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort,
                                                    0, &commPort)) &&
      HasCommModuleAt(commPort)) {
    place = PlaceCommModule(commPort, IsDriveTaken());
    if (place.importCommPort != 0 && place.importCommPort != commPort && !IsCommModuleFixed(commPort)) {
      CString move;
      move.Format(LoadResourceText(m_resources.commModuleMoves).GetString(), commPort, place.importCommPort);
      hint += u" " + move;
    }
  } else {
    commPort = 0;
  }
  // The whole drive is the file's: the project's devices at the ports it does not bring go with the old drive.
  if (IsDriveTaken()) {
    CString ports;
    for (int port = 1; port < kFileImportPorts; ++port) {
      if (port == commPort || !HasDevice(0, port) || (HasDevice(1, port) && IsPortTicked(port))) continue;
      CString number;
      number.Format(u"%d", port);
      ports += (ports.IsEmpty() ? u"" : u", ") + number;
    }
    if (!ports.IsEmpty()) {
      CString gone;
      gone.Format(LoadResourceText(m_resources.wholeDriveDrops).GetString(), ports.GetString());
      hint += u" " + gone;
    }
    const CString added = WholeDriveAdditions(place);
    if (!added.IsEmpty()) {
      CString adds;
      adds.Format(LoadResourceText(m_resources.wholeDriveAdds).GetString(), added.GetString());
      hint += u" " + adds;
    }
  }
  SetItemText(kFileImportInformation, hint);
}

CString CFileImportDlg::WholeDriveAdditions(const CommModulePlace& place) {
  // The whole drive brings the file's devices it keeps (ApplyWholeDrive's rule): where the project holds none, they
  // come beside what the project has, the file's own communication adapter beside the project's module among them.
  // (A project's module made anew on a host that takes no file peripherals brings none of the file's.)
  if (place.replaced && m_bFileHostFlag2026) return CString();
  CString added;
  for (int port = 1; port < kFileImportPorts; ++port) {
    // (the port the project's module takes is the module's move, which the hint says apart)
    if (!HasDevice(1, port) || HasDevice(0, port) || !IsPortTicked(port) || port == place.importCommPort) continue;
    const CString text = Tree(1).GetItemText(PortItem(1, port));
    const int space = text.Find(u' ');
    CString device;
    if (space > 0)
      device.Format(u"%d (%s)", port, text.Mid(space + 1).GetString());
    else
      device.Format(u"%d", port);
    added += (added.IsEmpty() ? u"" : u", ") + device;
  }
  return added;
}

bool CFileImportDlg::IsDriveTaken() {
  // The drive itself is taken when ticked, or when identical but for its revision (which the import takes, as it
  // takes a peripheral's); identical of the same revision it holds nothing to take, and the ports ticked are
  // taken one by one, the project's other devices staying.
  const HTREEITEM item = PortItem(1, 0);
  if (item == nullptr) return false;
  const int state = StateOf(1, item);
  return state == kImportStateTicked ||
         (state == kImportStateIdentical && IsFileImportRevisionDifference(m_anDifferences[0]));
}

bool CFileImportDlg::IsSafetyCardAt(int tree, int port) {
  if (!HasDevice(tree, port)) return false;
  CComBSTR definition;
  DriveIdentityRecord identity{};
  return SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceDefinition(
             m_anSchemaInstance[static_cast<size_t>(tree)][static_cast<size_t>(port)], &definition)) &&
         ParseDriveIdentity(CString(definition.m_str != nullptr ? definition.m_str : u""), &identity) &&
         device_codes::IsSafetyCard(identity.nFamilyCode, identity.nConfigCode);
}

BOOL CFileImportDlg::SafetyCardsFit(const ImportPlan& plan) {
  constexpr char kMethod[] = "SafetyCardsFit";
  // The ports whose file devices the import brings: the whole drive brings every port it keeps, one by one only
  // the ports taken.
  std::vector<int> brought;
  if (plan.hostTaken) {
    for (int port = 1; port < kFileImportPorts; ++port)
      if (HasDevice(1, port) && IsPortTicked(port) && !(plan.replaced && port == plan.importCommPort))
        brought.push_back(port);
  } else {
    brought = plan.takenPorts;
  }
  LONG configId = -1;
  bool configRead = false;
  auto format = [&] {
    if (!configRead) {
      int value = -1;
      if (FAILED(m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdGetConfigId, -1, -1,
                                            &value)))
        TRACE_DUMP(1, ImportStepTag(kMethod, 1).GetString(), u"ERROR: Call to DoCommand(%d, %d)",
                   drive_module::kModuleWorking, drive_module::kCmdGetConfigId);
      else
        configId = value;
      configRead = true;
    }
    return configId;
  };
  bool cardBrought = false;
  for (int port : brought) {
    if (!IsSafetyCardAt(1, port)) continue;
    cardBrought = true;
    // Only the format with the card holds it as a device; any other would keep the card, and its safety key,
    // beside a definition that shows none, and the next OK of the definition would take the key away again.
    if (format() == device_codes::kFormatLinksAndCard) continue;
    TRACE_DUMP(1, ImportStepTag(kMethod, 2).GetString(), u"Refused: a safety option card at port %d, format %d", port,
               static_cast<int>(configId));
    return RefuseImport(m_resources.safetyCardWithoutPlace, port);
  }
  // The format with the card must hold one: an import that takes the project's card away (the whole drive
  // rebuilds the ports from the file, one by one the ports taken are replaced) without bringing one would leave a
  // definition that its OK refuses, with the card's keying and revision lost.
  if (cardBrought || (!plan.hostTaken && plan.takenPorts.empty())) return TRUE;
  for (int port : plan.identicalPorts)
    if (IsSafetyCardAt(0, port)) return TRUE;
  for (int port = 1; port < kFileImportPorts; ++port) {
    const bool goes = plan.hostTaken || std::find(plan.takenPorts.begin(), plan.takenPorts.end(), port) !=
                                            plan.takenPorts.end();
    if (!goes || port == plan.commPort || !IsSafetyCardAt(0, port) ||
        format() != device_codes::kFormatLinksAndCard)
      continue;
    TRACE_DUMP(1, ImportStepTag(kMethod, 3).GetString(), u"Refused: the project's safety option card at port %d "
               u"would go, format %d", port, static_cast<int>(configId));
    return RefuseImport(m_resources.safetyCardNotKept, port);
  }
  return TRUE;
}

BOOL CFileImportDlg::ApplyImport(const ImportPlan& plan) {
  constexpr char kMethod[] = "ApplyImport";
  ImportSteps done;
  m_bCommPortReplaced = plan.replaced ? TRUE : FALSE;
  m_nImportCommPort = plan.importCommPort;
  if (plan.discardedFileCommPort != 0 && !plan.hostTaken) {
    if (!DeletePeripheralInTree(1, plan.discardedFileCommPort)) {
      AbortAfterChanges(done, ImportStepText(u"deleting the file's device at port %d", plan.discardedFileCommPort));
      return FALSE;
    }
    done.push_back(ImportStepText(u"the file's device at port %d deleted", plan.discardedFileCommPort));
  }
  if (!(plan.hostTaken ? ApplyWholeDrive(plan, done) : ApplyPeripherals(plan, done))) return FALSE;
  // An adapter left with the file's address would move the module to the address of the drive the file came
  // from: the import is not done.
  CString addressFailure;
  if (!KeepProjectAddresses(addressFailure)) {
    TRACE_DUMP(1, ImportStepTag(kMethod, 2).GetString(), u"ERROR: %s", addressFailure.GetString());
    AbortAfterChanges(done, u"keeping the project's address settings in the communication module");
    return FALSE;
  }
  LONG modified = 0;
  HRESULT hr = m_pIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagModified, 0, 0,
                                                       &modified);
  if (FAILED(hr)) {
    AbortAfterChanges(done, u"reading whether the module changed");
    return FALSE;
  }
  if (!GiveTakenCommModuleConfiguration(plan)) {
    AbortAfterChanges(done, u"giving the communication module the file's configuration");
    return FALSE;
  }
  int ignored = 0;
  hr =
      m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdUpdateEnglishModelDef, 0, 0, &ignored);
  if (FAILED(hr)) {
    AbortAfterChanges(done, u"updating the module's English definition");
    return FALSE;
  }
  TRACE_DUMP(3, ImportStepTag(kMethod, 1).GetString(), u"Imported: %d steps", static_cast<int>(done.size()));
  EndDialog(IDOK);
  return TRUE;
}

// The project's communication module that took the file's configuration (with the project's addresses kept) was
// written in the drive database alone: its whole configuration is given to the module too, so that a module whose
// stored data of that device was not loaded saves the imported values rather than keep what it stored before.
BOOL CFileImportDlg::GiveTakenCommModuleConfiguration(const ImportPlan& plan) {
  const int port = plan.importCommPort;
  if (plan.hostTaken || plan.commPort == 0 ||
      std::find(plan.takenPorts.begin(), plan.takenPorts.end(), port) == plan.takenPorts.end())
    return TRUE;
  CComBSTR configuration;
  if (FAILED(m_pIDriveModule->GetPortTextAttribute(drive_module::kModuleWorking, port,
                                                   drive_module::kPortTextConfigObject, &configuration)))
    return FALSE;
  return SUCCEEDED(m_pIDriveModule->SetPortTextAttribute(drive_module::kModuleWorking, port,
                                                         drive_module::kPortTextConfigObject, configuration))
             ? TRUE
             : FALSE;
}

BOOL CFileImportDlg::ApplyWholeDrive(const ImportPlan& plan, ImportSteps& done) {
  // Everything before the working tree is loaded changes the file's tree alone, which the project never holds.
  const int fileHost = m_anSchemaInstance[1][0];
  if (plan.replaced) {
    if (m_bFileHostFlag2026)
      for (int port = 1; port < kFileImportPorts; ++port) {
        if (!HasDevice(1, port)) continue;
        if (!DeletePeripheralInTree(1, port)) {
          AbortAfterChanges(done, ImportStepText(u"deleting the file's device at port %d", port));
          return FALSE;
        }
        done.push_back(ImportStepText(u"the file's device at port %d deleted", port));
      }
    LONG created = 0, value = 0;
    HRESULT hr = InLongCOMOperation(m_pLongCOMOperation, [&] {
      return m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(
          kKeyFormDefinition, CComBSTR(plan.commDefinition.GetString()), CComBSTR(u""), 0, m_anSchemaInstance[0][0],
          &created, &value);
    });
    if (FAILED(hr) || created == 0) {
      TRACE_DUMP(1, ImportStepTag("ApplyWholeDrive", 1).GetString(), u"ERROR: CreateSchemaInstanceV2: %08X",
                 static_cast<unsigned>(hr));
      AbortAfterChanges(done, u"making the project's communication module for the file's drive");
      return FALSE;
    }
    done.push_back(ImportStepText(u"comm module instance %d created", created));
    // The port may already be free; only the attachment below must succeed.
    if (HasDevice(1, plan.importCommPort)) DeletePeripheralInTree(1, plan.importCommPort);
    LONG ignored = 0;
    hr = m_pIQXDriveSchemaManager->AddAdapterPort(fileHost, plan.importCommPort, created, &ignored);
    if (FAILED(hr)) {
      AbortAfterChanges(done, ImportStepText(u"placing the project's communication module at port %d of the file's drive",
                                             plan.importCommPort));
      return FALSE;
    }
    m_anSchemaInstance[1][static_cast<size_t>(plan.importCommPort)] = created;
    done.push_back(ImportStepText(u"comm module attached at port %d", plan.importCommPort));
    LONG status = 0;
    hr = m_pIQXDriveSchemaManager->SetGenericData(created, kGenericSetConfigData,
                                                  CComBSTR(plan.projectConfigObject.GetString()),
                                                  plan.projectConfigObject.GetLength(), &status);
    if (FAILED(hr) || status == kConfigDataRefused) {
      AbortAfterChanges(done, u"writing the project's communication module configuration");
      return FALSE;
    }
    done.push_back(CString(u"comm module configuration written"));
  }
  for (int port = 1; port < kFileImportPorts; ++port) {
    if (!HasDevice(1, port) || port == plan.importCommPort || IsPortTicked(port)) continue;
    if (!DeletePeripheralInTree(1, port)) {
      AbortAfterChanges(done, ImportStepText(u"deleting the file's device at port %d", port));
      return FALSE;
    }
    done.push_back(ImportStepText(u"the file's device at port %d deleted", port));
  }
  // Each project device's child module stays until the file's device at its port has its own, or until the load
  // is through: a failure before then puts the device back into the child it had.
  for (int port : plan.childPorts) HoldChildModule(port, drive_module::kHoldChildGivesWay);
  const HRESULT hr = m_pIDriveModule->LoadObjectTree(drive_module::kLoadOfflineTree, fileHost, plan.importCommPort);
  // A load that failed part of the way may hold part of the file's tree: the project's is made again either way.
  done.push_back({u"the module's devices taken from the file's drive", true,
                  [this, &plan](CString& stays) { return RestoreProjectDrive(plan, stays); }});
  if (FAILED(hr)) {
    AbortAfterChanges(done, u"taking the file's drive into the module");
    return FALSE;
  }
  // The project's devices the file's drive brings none for go with their child modules.
  for (int port : plan.childPorts)
    if (HoldChildModule(port, drive_module::kHoldChildReleased) < 0) {
      AbortAfterChanges(done, ImportStepText(u"removing the child module of the project's device at port %d", port));
      return FALSE;
    }
  return TRUE;
}

BOOL CFileImportDlg::ApplyPeripherals(const ImportPlan& plan, ImportSteps& done) {
  // Only the ports taken lose the project's device; every other device stays where it is. The communication
  // module's own port is left to the move or the configuration below.
  // Each replaced device's child module stays in the project until the file's device has its own there: a failure
  // before then puts the device back into the child it had (FileImportRollback.cpp); after it, into a new one, which
  // the box names.
  for (const FileImportReplacedDevice& device : plan.replacedDevices) {
    const int port = device.port;
    HoldChildModule(port, drive_module::kHoldChildHeld);
    if (!DeletePeripheralInTree(0, port)) {
      HoldChildModule(port, drive_module::kHoldChildReleased);
      AbortAfterChanges(done, ImportStepText(u"removing the project's device at port %d", port));
      return FALSE;
    }
    done.push_back({ImportStepText(u"the project's device at port %d removed", port), true,
                    [this, &device](CString& stays) { return RestoreReplacedDevice(device, stays); }});
  }
  if (plan.commPort != 0 && plan.importCommPort != plan.commPort) {
    // The module's child takes the port's address: a child held there goes first.
    if (plan.Replaces(plan.importCommPort) &&
        HoldChildModule(plan.importCommPort, drive_module::kHoldChildReleased) < 0) {
      AbortAfterChanges(done, ImportStepText(u"removing the child module of the project's device at port %d",
                                             plan.importCommPort));
      return FALSE;
    }
    const HRESULT hr = m_pIDriveModule->ChangePeripheralPort(drive_module::kModuleWorking, plan.projectCommSi,
                                                             plan.commPort, plan.importCommPort);
    // A move that failed after the module took its new port (its data not all saved) is moved back with the rest.
    if (SUCCEEDED(hr) || IsAtWorkingPort(plan.importCommPort, plan.projectCommSi)) {
      m_anSchemaInstance[0][static_cast<size_t>(plan.importCommPort)] = plan.projectCommSi;
      m_anSchemaInstance[0][static_cast<size_t>(plan.commPort)] = 0;
      done.push_back({ImportStepText(u"the project's communication module moved from port %d to %d", plan.commPort,
                                     plan.importCommPort),
                      true, [this, from = plan.importCommPort, to = plan.commPort](CString&) {
                        const int si = m_anSchemaInstance[0][static_cast<size_t>(from)];
                        if (FAILED(m_pIDriveModule->ChangePeripheralPort(drive_module::kModuleWorking, si, from, to)))
                          return false;
                        m_anSchemaInstance[0][static_cast<size_t>(to)] = si;
                        m_anSchemaInstance[0][static_cast<size_t>(from)] = 0;
                        return true;
                      }});
    }
    if (FAILED(hr)) {
      AbortAfterChanges(done, ImportStepText(u"moving the project's communication module from port %d to %d",
                                             plan.commPort, plan.importCommPort));
      return FALSE;
    }
  }
  // The communication module's own configuration, written back into whatever instance its port holds then.
  auto writeProjectConfig = [this, &plan](int port) {
    LONG status = 0;
    return !plan.projectConfigObject.IsEmpty() &&
           SUCCEEDED(m_pIQXDriveSchemaManager->SetGenericData(
               m_anSchemaInstance[0][static_cast<size_t>(port)], kGenericSetConfigData,
               CComBSTR(plan.projectConfigObject.GetString()), plan.projectConfigObject.GetLength(), &status)) &&
           status != kConfigDataRefused;
  };
  const int fileHost = m_anSchemaInstance[1][0];
  for (size_t i = 0; i < plan.takenPorts.size(); ++i) {
    const int port = plan.takenPorts[i];
    const int fileSi = plan.fileInstances[i];
    if (plan.commPort != 0 && port == plan.importCommPort) {
      int projectSi = m_anSchemaInstance[0][static_cast<size_t>(port)];
      if (plan.revisionChange) {
        int changed = 0;
        const HRESULT hr = m_pIDriveModule->ChangeFirmwareRevision(drive_module::kModuleWorking, port, plan.major,
                                                                   plan.minor, &changed);
        if (FAILED(hr) || changed == 0) {
          AbortAfterChanges(done, ImportStepText(u"changing the communication module at port %d to revision %d", port,
                                                 plan.major));
          return FALSE;
        }
        projectSi = changed;
        m_anSchemaInstance[0][static_cast<size_t>(port)] = changed;
        done.push_back({ImportStepText(u"the communication module at port %d changed to revision %d", port, plan.major),
                        true, [this, port, &plan, writeProjectConfig](CString&) {
                          int back = 0;
                          if (FAILED(m_pIDriveModule->ChangeFirmwareRevision(drive_module::kModuleWorking, port,
                                                                             plan.projectMajor, plan.projectMinor,
                                                                             &back)) ||
                              back == 0)
                            return false;
                          m_anSchemaInstance[0][static_cast<size_t>(port)] = back;
                          return writeProjectConfig(port);
                        }});
      }
      LONG status = 0;
      const HRESULT hr = m_pIQXDriveSchemaManager->SetGenericData(projectSi, kGenericSetConfigData,
                                                                  CComBSTR(plan.fileConfigObject.GetString()),
                                                                  plan.fileConfigObject.GetLength(), &status);
      if (FAILED(hr) || status == kConfigDataRefused) {
        AbortAfterChanges(done, ImportStepText(u"writing the file's configuration into the communication module at "
                                               u"port %d",
                                               port));
        return FALSE;
      }
      done.push_back({ImportStepText(u"the communication module's configuration at port %d written", port), true,
                      [port, writeProjectConfig](CString&) { return writeProjectConfig(port); }});
      continue;
    }
    HRESULT hr = m_pIQXDriveSchemaManager->RemoveAdapterPort(fileHost, port);
    if (FAILED(hr)) {
      AbortAfterChanges(done, ImportStepText(u"taking the file's device at port %d from the file", port));
      return FALSE;
    }
    m_anSchemaInstance[1][static_cast<size_t>(port)] = 0;
    done.push_back(ImportStepText(u"the file's device at port %d detached", port));
    LONG status = 0;
    hr = m_pIQXDriveSchemaManager->SetGenericData(fileSi, kImportPlanDetachedMark, CComBSTR(u""), 0, &status);
    if (FAILED(hr)) {
      AbortAfterChanges(done, ImportStepText(u"taking the file's device at port %d from the file", port));
      return FALSE;
    }
    // A child held at the port goes only once the file's device has its own.
    if (plan.Replaces(port)) HoldChildModule(port, drive_module::kHoldChildGivesWay);
    hr = m_pIDriveModule->AddPeripheral(drive_module::kModuleWorking, port, fileSi);
    // An addition that failed after the port took the device (its data not all saved) leaves it there: it is
    // taken away again with the rest, so that the project's device can come back to its port.
    if (SUCCEEDED(hr) || IsAtWorkingPort(port, fileSi)) {
      m_anSchemaInstance[0][static_cast<size_t>(port)] = fileSi;
      done.push_back({ImportStepText(u"the file's device added at port %d", port), true, [this, port](CString&) {
                        if (FAILED(m_pIDriveModule->DeletePeripheral(drive_module::kModuleWorking, port)))
                          return false;
                        m_anSchemaInstance[0][static_cast<size_t>(port)] = 0;
                        return true;
                      }});
    }
    if (FAILED(hr)) {
      AbortAfterChanges(done, ImportStepText(u"adding the file's device at port %d", port));
      return FALSE;
    }
  }
  return TRUE;
}
