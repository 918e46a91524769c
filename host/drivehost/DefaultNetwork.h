// What drivehost takes from the simulated default network: the controller (its name, the driver and route
// that make its DirectCommPath, its networks) and the drive on its network (name, identity, address).
#pragma once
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

// Reads the built-in default network; false with *error saying why when it cannot be had.
bool ReadDefaultNetwork(DefaultNetwork& network, std::string* error);

// Fills the controller of a new project: name, DirectCommPath (driver and route) and networks.
void ApplyController(const devicesim::ControllerInfo& controller, ControllerState& state);

// Where the catalogue's preset for the drive's product type differs from the drive's identity (product code,
// default revision, addressing); empty when they agree.
std::string PresetMismatch(const NetworkDrive& drive, const Catalogue& catalogue);

}  // namespace host::drivehost
