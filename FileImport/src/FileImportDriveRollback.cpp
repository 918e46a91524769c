// Putting the project back after a whole drive's import that failed part of the way. Taking the file's drive
// replaces the module's whole tree, and the server deletes the project's own as the model takes the file's: the
// project's drive and communication module are read before the first change and made again as a tree of their
// own, which the model takes back; each other device is then made again at its port as a peripheral's put-back
// makes it (FileImportRollback.cpp), in the child module it left where the project still holds that child.
#include "FileImport/FileImportDlg.h"
#include "FileImportPlan.h"

#include <vector>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drivedb_codes;

namespace {

constexpr char16_t kReadDriveTag[] = u"  --CFileImportDlg::ReadProjectDrive 01";
constexpr char16_t kRestoreDriveTag[] = u"  --CFileImportDlg::RestoreProjectDrive 01";

}  // namespace

BOOL CFileImportDlg::ReadProjectDrive(ImportPlan& plan) {
  if (!ReadReplacedDevice(0, plan.projectDrive)) return FALSE;
  if (plan.projectDrive.configObject.IsEmpty() &&
      !ReadConfigObject(m_anSchemaInstance[0][0], plan.projectDrive.configObject, kReadDriveTag))
    return FALSE;
  if (plan.commPort != 0) {
    if (!ReadReplacedDevice(plan.commPort, plan.projectCommModule)) return FALSE;
    if (plan.projectCommModule.configObject.IsEmpty() &&
        !ReadConfigObject(plan.projectCommSi, plan.projectCommModule.configObject, kReadDriveTag))
      return FALSE;
  }
  // A multi-drive module's slot drive has a child module of its own, its communication module none; any other
  // module's drive has none, its communication module one like every other device.
  LONG multiDrive = 0;
  const bool slotDrive = SUCCEEDED(m_pIDriveModule->GetModuleAttributeFlag(
                             drive_module::kModuleWhole, drive_module::kFlagUsesConnectedCommModule, 0, 0,
                             &multiDrive)) &&
                         multiDrive != 0;
  if (slotDrive) plan.childPorts.push_back(0);
  if (!slotDrive && plan.commPort != 0) plan.childPorts.push_back(plan.commPort);
  for (int port = 1; port < kFileImportPorts; ++port) {
    if (port == plan.commPort || !HasDevice(0, port)) continue;
    FileImportReplacedDevice device;
    if (!ReadReplacedDevice(port, device)) return FALSE;
    plan.replacedDevices.push_back(device);
    plan.childPorts.push_back(port);
  }
  return TRUE;
}

bool CFileImportDlg::RestoreProjectDrive(const ImportPlan& plan, CString& stays) {
  // A project's device whose child the file's device of another definition took the place of has lost it: that
  // port lets the file's child go with the file's device. Every other port's child stays for the device put back.
  auto projectDefinition = [&plan](int port) {
    if (port == 0) return plan.projectDrive.definition;
    if (port == plan.commPort) return plan.projectCommModule.definition;
    for (const FileImportReplacedDevice& device : plan.replacedDevices)
      if (device.port == port) return device.definition;
    return CString();
  };
  std::vector<int> childLost;  // the drive's or the communication module's port whose child the file's took over
  for (int port : plan.childPorts) {
    const int fileSi = m_anSchemaInstance[1][static_cast<size_t>(port)];
    CComBSTR fileDefinition;
    const bool sameDevice = fileSi != 0 && IsAtWorkingPort(port, fileSi) &&
                            SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceDefinition(fileSi, &fileDefinition)) &&
                            CString(fileDefinition.m_str != nullptr ? fileDefinition.m_str : u"") ==
                                projectDefinition(port);
    const bool kept = HoldChildModule(port, drive_module::kHoldChildHeld) != drive_module::kHoldChildReleased;
    if (!kept && !sameDevice) HoldChildModule(port, drive_module::kHoldChildReleased);
    if (!kept && !sameDevice && (port == 0 || port == plan.commPort)) childLost.push_back(port);
  }
  auto letChildrenGo = [this, &plan] {
    for (int port : plan.childPorts) HoldChildModule(port, drive_module::kHoldChildReleased);
    return false;
  };
  auto make = [this](const FileImportReplacedDevice& device, LONG host, LONG* si) {
    LONG value = 0;
    HRESULT hr = InLongCOMOperation(m_pLongCOMOperation, [&] {
      return m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(kKeyFormDefinition,
                                                              CComBSTR(device.definition.GetString()), CComBSTR(u""),
                                                              0, host, si, &value);
    });
    if (FAILED(hr) || *si == 0) {
      TRACE_DUMP(1, kRestoreDriveTag, u"ERROR: CreateSchemaInstanceV2 of port %d: %08X", device.port,
                 static_cast<unsigned>(hr));
      return false;
    }
    LONG status = 0;
    hr = m_pIQXDriveSchemaManager->SetGenericData(*si, kGenericSetConfigData,
                                                  CComBSTR(device.configObject.GetString()),
                                                  device.configObject.GetLength(), &status);
    if (FAILED(hr) || status == kConfigDataRefused) {
      TRACE_DUMP(1, kRestoreDriveTag, u"ERROR: the configuration of port %d refused: %08X", device.port,
                 static_cast<unsigned>(hr));
      return false;
    }
    return true;
  };
  const int commPort = plan.commPort;
  LONG host = 0, comm = 0, ignored = 0;
  if (!make(plan.projectDrive, 0, &host) ||
      (commPort != 0 &&
       (!make(plan.projectCommModule, host, &comm) ||
        FAILED(m_pIQXDriveSchemaManager->AddAdapterPort(host, commPort, comm, &ignored)))) ||
      FAILED(m_pIDriveModule->LoadObjectTree(drive_module::kLoadOfflineTree, host, commPort))) {
    TRACE_DUMP(1, kRestoreDriveTag, u"ERROR: the project's drive not made again");
    return letChildrenGo();
  }
  for (int& si : m_anSchemaInstance[0]) si = 0;
  m_anSchemaInstance[0][0] = host;
  if (commPort != 0) m_anSchemaInstance[0][static_cast<size_t>(commPort)] = comm;
  CString left;
  auto add = [&left](const CString& what) { left += (left.IsEmpty() ? u"" : u"; ") + what; };
  if (!RestorePortSettings(plan.projectDrive)) add(u"the settings of the project's drive at port 0, made again");
  if (commPort != 0 && !RestorePortSettings(plan.projectCommModule)) {
    CString what;
    what.Format(u"the settings of the project's communication module at port %d, made again", commPort);
    add(what);
  }
  for (int port : childLost) {
    // Their settings are back, but the host gave the child module a new id.
    CString what;
    what.Format(port == 0 ? u"the child module of the project's drive at port %d, made again as a new one"
                          : u"the child module of the project's communication module at port %d, made again as a new "
                            u"one",
                port);
    add(what);
  }
  for (const FileImportReplacedDevice& device : plan.replacedDevices) {
    CString one;
    one.Format(u"the project's device at port %d removed", device.port);
    if (!RestoreReplacedDevice(device, one)) add(one);
  }
  if (left.IsEmpty()) return true;
  stays = left;
  return false;
}
