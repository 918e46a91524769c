/*
 * Turns a network file, or the built-in network when no file is named, into a simulated network,
 * and draws from it what a project needs: its controller and its default drive. Text flows one
 * way: it is read and checked once, parsed into a network, and then looked at through a shared
 * read-only copy. Two process-wide caches keyed by file name, each behind its own mutex, hold the
 * text and the parsed network. The remaining functions copy a controller into project state and
 * compare a drive's identity with the catalogue.
 */
#include "DefaultNetwork.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "ComBase.h"
#include "FileText.h"
#include "devicesim/NetworkLoader.h"
#include "kpl/base/utf.h"

namespace host::drivehost {

// Each call builds a new network that the caller owns, even though the text of a named file comes
// from the cache.
std::unique_ptr<devicesim::Network> MakeHostNetwork(const std::string& networkFile, std::string* error) {
  if (networkFile.empty()) {
    std::unique_ptr<devicesim::Network> network = devicesim::MakeDefaultNetwork();
    if (network == nullptr && error != nullptr) *error = "the default network cannot be read";
    return network;
  }
  std::u16string text;
  std::string why;
  // HostNetworkText has already written its own message to error, so nothing is added here.
  if (!HostNetworkText(networkFile, text, error)) return nullptr;
  std::unique_ptr<devicesim::Network> network = devicesim::LoadNetworkText(text, why);
  if (network == nullptr && error != nullptr) *error = "network " + networkFile + ": " + why;
  return network;
}

// The lock stays held while the network loads, so two threads asking for the same file do not both
// parse it. HostNetworkText takes its own lock inside this one; code there must not call back
// here. The empty name is a key too, that of the built-in network.
std::shared_ptr<const devicesim::Network> KeptHostNetwork(const std::string& networkFile, std::string* error) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const devicesim::Network>> kept;
  std::lock_guard<std::mutex> hold(lock);
  if (const auto found = kept.find(networkFile); found != kept.end()) return found->second;
  std::shared_ptr<const devicesim::Network> network = MakeHostNetwork(networkFile, error);
  // Failures are not kept, so a later call tries again.
  if (network != nullptr) kept.emplace(networkFile, network);
  return network;
}

bool HostNetworkText(const std::string& networkFile, std::u16string& text, std::string* error) {
  // Read once per process and kept: every later use in this process sees the same network.
  static std::mutex lock;
  // The key is the name as given: two spellings of one path are read and kept separately.
  static std::map<std::string, std::u16string> read;
  std::lock_guard<std::mutex> hold(lock);
  if (const auto found = read.find(networkFile); found != read.end()) {
    text = found->second;
    return true;
  }
  // A network file is outside input of a bounded size, the loader's; the loader refuses what is malformed.
  std::error_code code;
  // When the size cannot be had, code is set and the check is skipped; the read below has the same
  // limit and gives the reason.
  const uintmax_t size = std::filesystem::file_size(networkFile, code);
  if (!code && size > devicesim::kMaxNetworkFileSize) {
    if (error != nullptr)
      *error = "network " + networkFile + ": " + std::to_string(size) + " bytes, more than the " +
               std::to_string(devicesim::kMaxNetworkFileSize >> 20) + " MiB a network file may hold";
    return false;
  }
  std::string bytes, why;
  if (!ReadFileText(networkFile, devicesim::kMaxNetworkFileSize, bytes, &why)) {
    if (error != nullptr) *error = "network " + networkFile + ": " + why;
    return false;
  }
  // Names and texts of the network reach the project and the devices' answers as they are: bytes that are no
  // UTF-8 would become other characters there.
  if (!kpl::Utf16FromUtf8Strict(bytes, text)) {
    if (error != nullptr)
      *error = "network " + networkFile + ": is not UTF-8 text (it holds bytes that are no UTF-8 character); nothing "
                                          "was loaded: save it as UTF-8";
    return false;
  }
  // Reached only when the size, read and UTF-8 checks have passed, so a cached entry needs no
  // second check.
  read.emplace(networkFile, text);
  return true;
}

namespace {

// The controller of the host's network, and its drive "Drive1" when `withDrive`.
bool ReadNetwork(DefaultNetwork& network, bool withDrive, std::string* error, const std::string& networkFile) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  std::string why;
  const std::shared_ptr<const devicesim::Network> simulated = KeptHostNetwork(networkFile, &why);
  if (simulated == nullptr) return fail(why);
  std::optional<devicesim::ControllerInfo> controller = simulated->ControllerDetails();
  if (!controller) return fail("the network has no controller");
  // Stored before the drive is looked for: a call that then fails on the drive leaves the
  // controller filled in, so callers must go by the return value.
  network.controller = std::move(*controller);
  if (!withDrive) return true;
  const std::optional<std::string> path = simulated->PathOfName(devicesim::kDefaultDriveName);
  if (!path) return fail(std::string("the network has no drive ") + devicesim::kDefaultDriveName);
  // Stays false unless Inspect runs the callback on a device whose network port is not 0.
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

}  // namespace

bool DeviceAnswersAt(const devicesim::Network& network, const std::string& path) {
  const std::optional<std::string> device = network.PrimaryPath(path);
  return device && network.Reach(*device) == devicesim::Status::Ok;
}

bool ReadNetworkController(devicesim::ControllerInfo& controller, std::string* error, const std::string& networkFile) {
  DefaultNetwork network;
  if (!ReadNetwork(network, false, error, networkFile)) return false;
  controller = std::move(network.controller);
  return true;
}

bool ReadDefaultNetwork(DefaultNetwork& network, std::string* error, const std::string& networkFile) {
  return ReadNetwork(network, true, error, networkFile);
}

void ApplyController(const devicesim::ControllerInfo& controller, ControllerState& state) {
  state.name = Utf16(controller.name);
  state.commDriver = Utf16(controller.driver);
  state.commPath = Utf16(controller.route);
  // Emptied first, so applying a second controller replaces the networks instead of adding to
  // them.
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
  // Adds one entry for each differing pair: a major revision preset of 11 against a device's 12
  // gives "major revision 11 (the drive has 12)". Entries are joined by commas.
  auto differ = [&](const std::string& what, long preset, long device) {
    if (preset == device) return;
    differences += (differences.empty() ? "" : ", ") + what + " " + std::to_string(preset) + " (the drive has " +
                   std::to_string(device) + ")";
  };
  differ("product code", type->defaultProductCode, identity.productCode);
  differ("major revision", type->revisions.defaultMajor, identity.majorRevision);
  differ("minor revision", type->revisions.defaultMinor, identity.minorRevision);
  differ("vendor", type->vendorId, identity.vendorId);
  // Looks at the catalogue type alone; the drive's own address is not consulted.
  if (type->address != AddressKind::Enet) differences += std::string(differences.empty() ? "" : ", ") + "not IP-addressed";
  return differences.empty() ? std::string() : "the catalogue's preset of product type " +
                                                   std::to_string(identity.deviceType) + " has " + differences;
}

}  // namespace host::drivehost
