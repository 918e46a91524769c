// The comparison thread's port checks: the device the project holds at each port against the device the drive
// holds there, recorded as port difference bits, the configuration-change data of every port, and the family
// codes of the ports of a drive reached through a connected communication module.
#include "PVComponents/TraceLog.h"
#include "comparison/DoCorrelationDlg.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

constexpr const WCHAR* kTagPort = u"  --CDoCorrelationDlg::VerifyPortDevice 01";

}  // namespace

BOOL CDoCorrelationDlg::VerifyPortDevice(int port) {
  if (port < 0 || port >= kCorrelationPortCount) {
    TRACE_DUMP(1, kTagPort, "ERROR: port %d outside the drive's ports", port);
    return FALSE;
  }
  CorrelationPortInfo& record = m_PortInfo[port];
  // A fresh record: nothing of an earlier pass stays beside the new numbers, texts included.
  const int present = record.m_nDevicePresent;
  record = CorrelationPortInfo{};
  record.m_nPort = port;
  record.m_nDevicePresent = present;

  int project = 0, drive = 0;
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
  if (project == 0 && drive == 0) return TRUE;

  IQXDriveSchemaManager* server = m_pIQXDriveSchemaManager;
  auto value = [&](int si, LONG attribute, int& out) {
    LONG read = 0;
    const HRESULT hr = server->GetDeviceAttribute(si, attribute, &read);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagPort, "ERROR: calling GetDeviceAttribute(%d): %08X SI: %d Port: %d", static_cast<int>(attribute),
                 static_cast<unsigned>(hr), si, port);
      return false;
    }
    out = static_cast<int>(read);
    return true;
  };
  auto text = [&](int si, LONG attribute, CString& out) {
    BSTR read = nullptr;
    const HRESULT hr = server->GetDeviceTextAttribute(si, attribute, &read);
    const bool ok = SUCCEEDED(hr);
    if (ok) out = read != nullptr ? CString(read) : CString();
    else TRACE_DUMP(1, kTagPort, "ERROR: calling GetDeviceTextAttribute(%d): %08X SI: %d Port: %d",
                    static_cast<int>(attribute), static_cast<unsigned>(hr), si, port);
    SysFreeString(read);
    return ok;
  };
  auto definition = [&](int si, CString& out) {
    BSTR read = nullptr;
    const HRESULT hr = server->GetDeviceDefinition(si, &read);
    const bool ok = SUCCEEDED(hr);
    if (ok) out = read != nullptr ? CString(read) : CString();
    else TRACE_DUMP(1, kTagPort, "ERROR: calling GetDeviceDefinition(): %08X SI: %d Port: %d", static_cast<unsigned>(hr),
                    si, port);
    SysFreeString(read);
    return ok;
  };

  if (project == 0) {
    if (!text(drive, codes::kDevTextTypeName, record.m_strDriveDeviceName) ||
        !definition(drive, record.m_strDriveDeviceDefinition) ||
        !value(drive, codes::kDevAttrFamilyCode, record.m_nDriveFamilyCode) ||
        !value(drive, codes::kDevAttrConfigCode, record.m_nDriveConfigCode))
      return FALSE;
    record.m_nPortDifferences = kPortOnlyInDrive;
    m_bPortsChanged = TRUE;
    return TRUE;
  }
  if (drive == 0) {
    if (!text(project, codes::kDevTextTypeName, record.m_strProjectDeviceName) ||
        !value(project, codes::kDevAttrFamilyCode, record.m_nProjectFamilyCode) ||
        !value(project, codes::kDevAttrConfigCode, record.m_nProjectConfigCode))
      return FALSE;
    record.m_nPortDifferences = kPortOnlyInProject;
    m_bPortsChanged = TRUE;
    return TRUE;
  }

  if (!value(project, codes::kDevAttrFamilyCode, record.m_nProjectFamilyCode) ||
      !value(drive, codes::kDevAttrFamilyCode, record.m_nDriveFamilyCode) ||
      !value(project, codes::kDevAttrConfigCode, record.m_nProjectConfigCode) ||
      !value(drive, codes::kDevAttrConfigCode, record.m_nDriveConfigCode))
    return FALSE;
  LONG ratingCoded = 0;
  const HRESULT hr = server->GetDeviceAttributeFlag(drive, codes::kDevFlagRatingCoded, &ratingCoded);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagPort, "ERROR: calling GetDeviceAttributeFlag(%d): %08X SI: %d Port: %d",
               static_cast<int>(codes::kDevFlagRatingCoded), static_cast<unsigned>(hr), drive, port);
    return FALSE;
  }
  if (ratingCoded == 1 && (!value(project, codes::kDevAttrRatingCode, record.m_nProjectRatingCode) ||
                           !value(drive, codes::kDevAttrRatingCode, record.m_nDriveRatingCode) ||
                           !value(project, codes::kDevAttrRatingOptions, record.m_nProjectRatingOptions) ||
                           !value(drive, codes::kDevAttrRatingOptions, record.m_nDriveRatingOptions)))
    return FALSE;

  if (record.m_nProjectFamilyCode != record.m_nDriveFamilyCode ||
      record.m_nProjectConfigCode != record.m_nDriveConfigCode ||
      record.m_nProjectRatingCode != record.m_nDriveRatingCode ||
      record.m_nProjectRatingOptions != record.m_nDriveRatingOptions) {
    if (!text(project, codes::kDevTextTypeName, record.m_strProjectDeviceName) ||
        !text(drive, codes::kDevTextTypeName, record.m_strDriveDeviceName) ||
        !definition(drive, record.m_strDriveDeviceDefinition))
      return FALSE;
    record.m_nPortDifferences = kPortCodesDiffer;
    m_bPortsChanged = TRUE;
    m_bPortDeviceDifferences = TRUE;
    return TRUE;
  }

  if (!value(project, codes::kDevAttrRevision, record.m_nProjectRevision) ||
      !value(drive, codes::kDevAttrRevision, record.m_nDriveRevision))
    return FALSE;
  if (record.m_nProjectRevision == record.m_nDriveRevision) return TRUE;
  if (!text(project, codes::kDevTextRevision, record.m_strProjectRevision) ||
      !text(drive, codes::kDevTextRevision, record.m_strDriveRevision) ||
      !value(drive, codes::kDevAttrMajorRevision, record.m_nDriveMajorRevision) ||
      !value(drive, codes::kDevAttrMinorRevision, record.m_nDriveMinorRevision))
    return FALSE;
  record.m_nPortDifferences = kPortRevisionDiffers;
  m_bPortIdentityDifferences = TRUE;
  return TRUE;
}

BOOL CDoCorrelationDlg::VerifyPortDevices(BOOL update) {
  // Without a connected communication module port 0 is the drive itself, matched on its own.
  for (int port = m_bUsesConnectedCommModule ? 0 : 1; port < kCorrelationPortCount; ++port) {
    CorrelationPortInfo& record = m_PortInfo[port];
    if (port == m_nCommModulePort && port != m_nPort) {
      if (update) record.m_nDevicePresent = 1;
      continue;
    }
    if (!VerifyPortDevice(port)) return FALSE;
    if (update) record.m_nDevicePresent = record.m_nProjectSchemaInstance >= 1 ? 1 : 0;
  }
  return TRUE;
}

BOOL CDoCorrelationDlg::UpdateAllPortsCCVData() {
  for (int port = m_bUsesConnectedCommModule ? 0 : 1; port < kCorrelationPortCount; ++port) {
    if (port == m_nCommModulePort && !m_bUsesConnectedCommModule) continue;
    if (!UpdatePortCCVData(port)) return FALSE;
  }
  return TRUE;
}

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
