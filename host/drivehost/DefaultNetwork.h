// What drivehost takes from the simulated default network: the controller (its name, the driver and route
// that make its DirectCommPath, its networks) and the drive on its network (name, identity, address).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Catalogue.h"
#include "Project.h"
#include "devicesim/Network.h"

namespace host::drivehost {

struct NetworkDrive {
  std::string name;
  devicesim::Identity identity;
  std::string address;  // its link address on the controller network
};

struct DefaultNetwork {
  devicesim::ControllerInfo controller;
  NetworkDrive drive;
};

// The text of the network file given (--network) as this process first read it: later changes to the file, by
// another process or anyone, do not reach the process. False with *error saying why when it cannot be read
// (larger than devicesim::kMaxNetworkFileSize included).
bool HostNetworkText(const std::string& networkFile, std::u16string& text, std::string* error);

// The simulated network of the host: the network file given (--network), else the built-in default network;
// null with *error saying why when it cannot be read.
std::unique_ptr<devicesim::Network> MakeHostNetwork(const std::string& networkFile, std::string* error);

// The same network read once per process and network file and kept, for those who only look at it (which device
// answers where, the controller): a look costs what the device looked at costs, not a reading of the whole file.
// Null with *error saying why when it cannot be read.
std::shared_ptr<const devicesim::Network> KeptHostNetwork(const std::string& networkFile, std::string* error);
// Whether a device answers at `path` (found as devicesim's PrimaryPath finds it: by its name, else by the route
// of a spliced path).
bool DeviceAnswersAt(const devicesim::Network& network, const std::string& path);

// Reads the controller of the host's network; false with *error saying why when it cannot be had.
bool ReadNetworkController(devicesim::ControllerInfo& controller, std::string* error, const std::string& networkFile);

// Reads the controller and Drive1 of the host's network (what the main road adds); false with *error saying why when they cannot be had.
bool ReadDefaultNetwork(DefaultNetwork& network, std::string* error, const std::string& networkFile = {});

// Fills the controller of a new project: name, DirectCommPath (driver and route) and networks.
void ApplyController(const devicesim::ControllerInfo& controller, ControllerState& state);

// Where the catalogue's preset for the drive's product type differs from the drive's identity (product code,
// default revision, addressing); empty when they agree.
std::string PresetMismatch(const NetworkDrive& drive, const Catalogue& catalogue);

}  // namespace host::drivehost
