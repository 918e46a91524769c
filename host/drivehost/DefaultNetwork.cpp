#include "DefaultNetwork.h"

#include "ComBase.h"
#include "FileText.h"
#include "devicesim/NetworkLoader.h"

namespace host::drivehost {

std::unique_ptr<devicesim::Network> MakeHostNetwork(const std::string& networkFile, std::string* error) {
  if (networkFile.empty()) {
    std::unique_ptr<devicesim::Network> network = devicesim::MakeDefaultNetwork();
    if (network == nullptr && error != nullptr) *error = "the default network cannot be read";
    return network;
  }
  // A network file is outside input of a bounded size; the loader refuses what is malformed.
  constexpr size_t kMaxNetworkFileSize = size_t{16} << 20;
  std::string text, why;
  std::unique_ptr<devicesim::Network> network;
  if (ReadFileText(networkFile, kMaxNetworkFileSize, text, &why))
    network = devicesim::LoadNetworkText(Utf16(text), why);
  if (network == nullptr && error != nullptr) *error = "network " + networkFile + ": " + why;
  return network;
}

bool ReadDefaultNetwork(DefaultNetwork& network, std::string* error, const std::string& networkFile) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  std::string why;
  const std::unique_ptr<devicesim::Network> simulated = MakeHostNetwork(networkFile, &why);
  if (simulated == nullptr) return fail(why);
  std::optional<devicesim::ControllerInfo> controller = simulated->ControllerDetails();
  if (!controller) return fail("the network has no controller");
  network.controller = *controller;
  const std::optional<std::string> path = simulated->PathOfName(devicesim::kDefaultDriveName);
  if (!path) return fail(std::string("the network has no drive ") + devicesim::kDefaultDriveName);
  bool onNetwork = false;
  simulated->Inspect(*path, [&](const devicesim::Device& device) {
    network.drive.name = device.name;
    network.drive.identity = device.identity;
    network.drive.address = device.linkAddress;
    onNetwork = device.networkPort != 0;
  });
  if (!onNetwork) return fail(network.drive.name + " is not on a network of the controller");
  return true;
}

void ApplyController(const devicesim::ControllerInfo& controller, ControllerState& state) {
  state.name = Utf16(controller.name);
  state.commDriver = Utf16(controller.driver);
  state.commPath = Utf16(controller.route);
  state.networks.clear();
  for (const devicesim::ControllerNetwork& network : controller.networks)
    state.networks.push_back({network.port, network.kind == devicesim::LinkKind::Enet ? u"ENET" : u"NODE"});
}

std::string PresetMismatch(const NetworkDrive& drive, const Catalogue& catalogue) {
  const devicesim::Identity& identity = drive.identity;
  const ModuleType* type = catalogue.Find(identity.deviceType);
  if (type == nullptr || !type->drive)
    return "the catalogue has no drive of product type " + std::to_string(identity.deviceType);
  std::string differences;
  auto differ = [&](const std::string& what, long preset, long device) {
    if (preset == device) return;
    differences += (differences.empty() ? "" : ", ") + what + " " + std::to_string(preset) + " (the drive has " +
                   std::to_string(device) + ")";
  };
  differ("product code", type->defaultProductCode, identity.productCode);
  differ("major revision", type->defaultMajor, identity.majorRevision);
  differ("minor revision", type->defaultMinor, identity.minorRevision);
  differ("vendor", type->vendorId, identity.vendorId);
  if (type->address != AddressKind::Enet) differences += std::string(differences.empty() ? "" : ", ") + "not IP-addressed";
  return differences.empty() ? std::string() : "the catalogue's preset of product type " +
                                                   std::to_string(identity.deviceType) + " has " + differences;
}

}  // namespace host::drivehost
