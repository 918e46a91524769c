// The rules the comparison's transfers share.
#include "comparison/TransferRules.h"

#include <algorithm>
#include <iterator>

#include "kpl/afx.h"
#include "services/DeviceCodes.h"

namespace transfer_rules {

namespace {

// Families whose devices never upload their configuration object.
constexpr LONG kFamiliesWithoutConfigUpload[] = {57, 58, 73, 74, 103, 104, 105, 106, 111, 115};

}  // namespace

// With no application object to ask, the answer is to allow, the same as for an absent entry. A
// stored number other than 1 denies, so 2 counts as no.
BOOL AllowConfigObjects(const WCHAR* entry) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return TRUE;
  return app->GetProfileInt(kProfileSection, entry, 1) == 1 ? TRUE : FALSE;
}

LONG UploadRequestFlags(LONG family, BOOL allowProfile, BOOL extraRequest) {
  // The table outranks the profile: family 57 is asked without its configuration object even when
  // `allowProfile` is TRUE, while family 60, which is not listed, follows `allowProfile`.
  const bool neverWithConfig = std::find(std::begin(kFamiliesWithoutConfigUpload),
                                         std::end(kFamiliesWithoutConfigUpload),
                                         family) != std::end(kFamiliesWithoutConfigUpload);
  LONG flags = !neverWithConfig && allowProfile ? drivedb_codes::kRequestWithConfigObject
                                                : drivedb_codes::kRequestWithoutConfigObject;
  // The extra bit is added to either choice, so it never changes whether a configuration object is
  // asked for.
  if (extraRequest) flags |= drivedb_codes::kRequestExtra;
  return flags;
}

LONG DownloadRequestFlags(BOOL allowProfile, BOOL channelsAllow, BOOL extraRequest) {
  LONG flags = allowProfile && channelsAllow ? drivedb_codes::kRequestWithConfigObject
                                             : drivedb_codes::kRequestWithoutConfigObject;
  if (extraRequest) flags |= drivedb_codes::kRequestExtra;
  return flags;
}

BOOL ReadChannelAllows(const std::function<HRESULT(LONG* value, LONG* status)>& read, bool askAgainWhenBusy,
                       BOOL& allows) {
  LONG value = 0, status = 0;
  HRESULT hr = read(&value, &status);
  if (SUCCEEDED(hr) && status == drivedb_codes::kGenericStatusBusy && askAgainWhenBusy) {
    // The value is cleared with the status so that bits from the busy answer cannot be tested
    // below if the second read fills nothing in. A second busy answer is not retried; its value is
    // judged as it stands.
    value = status = 0;
    hr = read(&value, &status);
  }
  // `allows` is set on each path, FALSE after a failed read. The return value tells the two
  // refusals apart: TRUE with `allows` FALSE means the channel answered no, FALSE means there was
  // no answer.
  allows = SUCCEEDED(hr) && (value & drivedb_codes::kChannelConfigObjectAllowed) != 0 ? TRUE : FALSE;
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

BOOL CopyHelpData(IQXDriveSchemaManager* server, LONG flagSi, LONG from, LONG to) {
  LONG helpData = 0;
  if (FAILED(server->GetDeviceAttributeFlag(flagSi, drivedb_codes::kDevFlagHelpData, &helpData))) return FALSE;
  // A flag other than 1 means there is nothing to copy, which counts as success; only a failed
  // call gives FALSE.
  if (helpData != 1) return TRUE;
  LONG size = 0;
  BSTR data = nullptr;
  HRESULT hr = server->GetDeviceHLPData(from, &size, &data);
  if (SUCCEEDED(hr)) hr = server->SetDeviceFNKHLPData(to, size, data);
  // One release serves both outcomes: `data` starts as null, which SysFreeString accepts, so a
  // failed read that left it alone needs no branch of its own.
  SysFreeString(data);
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

BOOL IsDetailedCandidate(int portDifferences, int ccvDifferences, BOOL download) {
  // Only the lowest bit of `ccvDifferences` makes a port count as different. With no port
  // difference, a value of 2 ends here and a value of 3 goes on.
  if (portDifferences == 0 && (ccvDifferences & 0x1) == 0) return FALSE;
  if ((portDifferences & kPortOnlyInProject) != 0) return FALSE;
  // These two differences rule a port out for a download only; an upload still offers it.
  if (download && (portDifferences & (kPortOnlyInDrive | kPortCodesDiffer)) != 0) return FALSE;
  return TRUE;
}

int PairedOnlinePort(const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports, int port) {
  if (port < 0 || port >= kCorrelationPortCount) return -1;
  if (port == 0) return 0;
  const CorrelationPortInfo& project = ports[static_cast<size_t>(port)];
  if (project.m_nProjectFamilyCode == project.m_nDriveFamilyCode &&
      project.m_nProjectConfigCode == project.m_nDriveConfigCode)
    return port;
  // The search runs downwards so that the highest match wins. If the project's device at port 3
  // has codes 40/2, the drive has 40/1 there and 40/2 at ports 5 and 9, the answer is 9. Port 0 is
  // left out because it pairs only with itself.
  for (int candidate = kCorrelationPortCount - 1; candidate >= 1; --candidate) {
    const CorrelationPortInfo& drive = ports[static_cast<size_t>(candidate)];
    if (drive.m_nDriveSchemaInstance == 0) continue;
    if (drive.m_nDriveFamilyCode == project.m_nProjectFamilyCode &&
        drive.m_nDriveConfigCode == project.m_nProjectConfigCode)
      return candidate;
  }
  return -1;
}

int PortTheUploadCannotKeep(const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports,
                            bool cardPortKeepsNothing) {
  if (!cardPortKeepsNothing) return -1;
  // A record's codes outlive its device (they are read only where one is): the instance says whether it is there.
  auto firstCard = [&](int CorrelationPortInfo::*instance, int CorrelationPortInfo::*family,
                       int CorrelationPortInfo::*config) {
    // The lowest port wins on either side. The member pointers let one scan read the project's
    // half or the drive's half of the same records.
    for (int port = 0; port < kCorrelationPortCount; ++port) {
      const CorrelationPortInfo& record = ports[static_cast<size_t>(port)];
      if (record.*instance != 0 && device_codes::IsSafetyCard(record.*family, record.*config))
        return port;
    }
    return -1;
  };
  const int projectCard = firstCard(&CorrelationPortInfo::m_nProjectSchemaInstance,
                                    &CorrelationPortInfo::m_nProjectFamilyCode,
                                    &CorrelationPortInfo::m_nProjectConfigCode);
  // The project's card takes precedence: with the project's card at port 4 and the drive's at port
  // 2 the answer is 4, and 2 only if the project has none.
  if (projectCard >= 0) return projectCard;
  return firstCard(&CorrelationPortInfo::m_nDriveSchemaInstance, &CorrelationPortInfo::m_nDriveFamilyCode,
                   &CorrelationPortInfo::m_nDriveConfigCode);
}

}  // namespace transfer_rules
