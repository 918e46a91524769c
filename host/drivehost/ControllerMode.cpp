// drivehost online and offline: the controller's mode and the module statuses that follow from it. Online, a
// module whose address the simulated network holds a drive at, and reaches, is running, any other is not
// present; a drive's child module (addressed by its port) is running when the drive is found and that port of
// it holds a device; offline, every module is offline.
#include <charconv>
#include <optional>

#include "DefaultNetwork.h"
#include "DriveHost.h"
#include "devicesim/NetworkLoader.h"
#include "devicesim/PathKey.h"

namespace host::drivehost {

namespace {

// The simulated device a module stands for: a drive by its address, a drive's child by its port on that drive.
std::optional<std::string> PathOfModule(const devicesim::Network& network, const Module& module) {
  if (module.kind() != ModuleKind::Child || module.parent() == nullptr)
    return PathOfDriveAddress(network, Utf8(module.working.address));
  const std::optional<std::string> drive = PathOfDriveAddress(network, Utf8(module.parent()->working.address));
  const std::string address = Utf8(module.working.address);
  int port = 0;
  const auto [end, error] = std::from_chars(address.data(), address.data() + address.size(), port);
  if (!drive || error != std::errc() || end != address.data() + address.size()) return std::nullopt;
  return devicesim::PortDevicePath(*drive, port);
}

}  // namespace

bool DriveHost::SetControllerMode(LONG mode) {
  const bool online = mode >= 1 && mode <= 6;
  const std::unique_ptr<devicesim::Network> network = online ? MakeHostNetwork(m_networkFile, nullptr) : nullptr;
  m_project->controller.mode = mode;
  std::string changed;
  for (Module* module : m_project->AllModules()) {
    const std::string name = Utf8(module->working.name);
    LONG status = kStatusOffline;
    if (online) {
      const std::optional<std::string> path = network != nullptr ? PathOfModule(*network, *module) : std::nullopt;
      status = path && network->Reach(*path) == devicesim::Status::Ok ? kStatusRunning : kStatusNotPresent;
    }
    if (status == module->status) continue;
    module->status = status;
    changed += " " + name + "=" + std::to_string(status);
  }
  m_report.Step(online ? "online" : "offline", "controller mode " + std::to_string(mode) +
                                                   (changed.empty() ? "; no module status changed"
                                                                    : "; module statuses:" + changed));
  return true;
}

}  // namespace host::drivehost
