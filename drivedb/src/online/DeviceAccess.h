// What the server's online side shares about the simulated devices: their answers as HRESULTs, the database
// codes of a device, and a copy of a device's state taken under the network's lock.
#pragma once
#include <optional>
#include <string>

#include "core/Catalogue.h"
#include "devicesim/Network.h"

namespace drivedb {

// Ok -> S_OK; a device that is missing, unreachable or without communication -> DDB_E_COMM; a CIP error ->
// DDB_E_CIP; a value or request the device refuses -> E_INVALIDARG.
HRESULT DeviceResult(devicesim::Status status);

// The codes the catalogue finds the device's database by (the vendor is the brand).
DeviceCodes CodesOfDevice(const devicesim::Identity& identity);

// The device at `path` as it is now, when it answers data requests (`answer` says why not otherwise).
std::optional<devicesim::Device> ReachableDevice(const devicesim::Network& network, const std::string& path,
                                                 HRESULT* answer);

}  // namespace drivedb
