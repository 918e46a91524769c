/*
 * Translates device statuses into HRESULTs and identities into catalogue codes, and hands out
 * device copies that stay readable after the network call has returned.
 */
#include "online/DeviceAccess.h"

#include "drivedb/DriveDbIds.h"

namespace drivedb {

HRESULT DeviceResult(devicesim::Status status) {
  switch (status) {
    case devicesim::Status::Ok: return S_OK;
    case devicesim::Status::CipError: return DDB_E_CIP;
    case devicesim::Status::NoValue:
    case devicesim::Status::InvalidArgument: return E_INVALIDARG;
    case devicesim::Status::NotFound:
    case devicesim::Status::Unreachable:
    case devicesim::Status::CommunicationLost: break;
  }
  // Reached by the three cases that break and by any status value not listed above.
  return DDB_E_COMM;
}

DeviceCodes CodesOfDevice(const devicesim::Identity& identity) {
  return DeviceCodes{identity.vendorId, identity.language,      identity.family,       identity.config,
                     identity.customCode, identity.majorRevision, identity.minorRevision};
}

std::optional<devicesim::Device> ReachableDevice(const devicesim::Network& network, const std::string& path,
                                                 HRESULT* answer) {
  *answer = DeviceResult(network.Reach(path));
  // Past this check Inspect's status replaces the one from Reach, so the caller gets the result of
  // the last call made.
  if (FAILED(*answer)) return std::nullopt;
  std::optional<devicesim::Device> copy;
  *answer = DeviceResult(network.Inspect(path, [&](const devicesim::Device& device) { copy = device; }));
  return copy;
}

}  // namespace drivedb
