// drivehost online and offline: the controller's mode and the module statuses that follow from it. Online, a
// module whose address the simulated network holds a drive at, and reaches, is running, any other is not
// present; offline, every module is offline.
#include <optional>

#include "DefaultNetwork.h"
#include "DriveHost.h"
#include "devicesim/NetworkLoader.h"

namespace host::drivehost {

bool DriveHost::SetControllerMode(LONG mode) {
  const bool online = mode >= 1 && mode <= 6;
  const std::unique_ptr<devicesim::Network> network = online ? MakeHostNetwork(m_networkFile, nullptr) : nullptr;
  m_project->controller.mode = mode;
  std::string changed;
  for (Module* module : m_project->AllModules()) {
    const std::string name = Utf8(module->working.name);
    LONG status = kStatusOffline;
    if (online) {
      const std::optional<std::string> path =
          network != nullptr ? PathOfDriveAddress(*network, Utf8(module->working.address)) : std::nullopt;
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
