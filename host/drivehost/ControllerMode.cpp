// drivehost online and offline: the controller's mode and the module statuses that follow from it. Online, a
// module runs when a device answers at the path the communication layer splices for it (the route its
// parents give it, bridges included: the path a comparison reaches its drive by); a drive's child module
// (addressed by its port) runs when the drive does and that port of it holds a device; any other is not
// present. Offline, every module is offline. A comparison going online sets the statuses of the compared module
// and its children alone: its drive page reads theirs and no others, and each status costs a splice; going
// offline again it looks at the others only when one of them is not offline, so that a comparison beside
// thousands of modules costs what it costs beside a few. The mode lives as long as the process: `online` in a
// process of its own says so.
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "DefaultNetwork.h"
#include "DriveHost.h"
#include "devicesim/NetworkLoader.h"
#include "devicesim/PathKey.h"

namespace host::drivehost {

bool DriveHost::CompareModule(const CompareOptions& options) {
  Module* const before = m_comparedModule;
  m_comparedModule = m_project ? m_project->FindByName(Utf16(options.module)) : nullptr;
  const bool compared = Compare(options);
  m_comparedModule = before;
  return compared;
}

void DriveHost::SetModuleStatus(Module& module, LONG status) {
  module.status = status;
  if (status == kStatusOffline) m_modulesNotOffline.erase(&module);
  else m_modulesNotOffline.try_emplace(&module, &module);
}

std::vector<Module*> DriveHost::ModulesOfModeChange(bool online) const {
  if (m_comparedModule == nullptr) return m_project->AllModules();
  std::vector<Module*> compared = {m_comparedModule};
  for (Module* child : m_comparedModule->Children())
    if (child->kind() == ModuleKind::Child && child->parent() == m_comparedModule) compared.push_back(child);
  if (online) return compared;
  // Offline, no module stays running: when only the compared ones may be (the controller was offline before the
  // comparison went online), they are all there is to set; else every module is.
  for (const auto& [module, held] : m_modulesNotOffline)
    if (std::find(compared.begin(), compared.end(), module) == compared.end()) return m_project->AllModules();
  return compared;
}

bool DriveHost::SetControllerMode(LONG mode) {
  const bool online = mode >= 1 && mode <= 6;
  const std::shared_ptr<const devicesim::Network> network = online ? KeptHostNetwork(m_networkFile, nullptr) : nullptr;
  // Without a layer that splices, no module's status could be told: that fails the step, as it fails path and
  // compare, rather than calling every module not present.
  std::string noLayer;
  HMODULE layer = online ? CommunicationLayer(&noLayer) : nullptr;
  if (online && layer != nullptr && GetProcAddress(layer, "SplicePaths") == nullptr) {
    layer = nullptr;
    noLayer = "the communication layer (Brenlow) has no SplicePaths";
  }
  if (online && layer == nullptr) {
    m_report.Failed("online", "controller mode " + std::to_string(mode) + " not set, no module status told: " + noLayer,
                    E_FAIL);
    return false;
  }
  std::map<const Module*, std::string> paths;  // each module's spliced path, "" for none
  const auto pathOf = [&](const Module& module) -> const std::string& {
    auto [at, added] = paths.try_emplace(&module);
    if (added) {
      std::string reason;
      at->second = SpliceDirectly(module, &reason);
    }
    return at->second;
  };
  m_project->controller.mode = mode;
  std::string changed;
  for (Module* module : ModulesOfModeChange(online)) {
    const std::string name = Utf8(module->working.name);
    LONG status = kStatusOffline;
    if (online) {
      std::string path;
      if (module->kind() != ModuleKind::Child || module->parent() == nullptr) {
        path = pathOf(*module);
      } else if (const std::string& drive = pathOf(*module->parent()); !drive.empty()) {
        const std::string address = Utf8(module->working.address);
        int port = 0;
        const auto [end, error] = std::from_chars(address.data(), address.data() + address.size(), port);
        // Port 0 is the device at the drive's own path: in a multi-drive module, the drive that hosts the
        // adapter the module stands for, whose child module sits at port 0.
        if (error == std::errc() && end == address.data() + address.size())
          path = port == 0 ? drive : devicesim::PortDevicePath(drive, port);
      }
      status = network != nullptr && DeviceAnswersAt(*network, path) ? kStatusRunning : kStatusNotPresent;
    }
    if (status == module->status) continue;
    SetModuleStatus(*module, status);
    changed += " " + name + "=" + std::to_string(status);
  }
  // Every module of the project is offline now.
  if (!online) m_modulesNotOffline.clear();
  // The controller's mode is the live controller's, not the project's: a process of its own keeps it for nobody.
  // Said, so that the step does not pass for a mode the next process would find.
  const std::string lasting =
      online && m_readOnly ? "; for this process only: the project keeps no controller mode, so a later process "
                             "opens it offline (give online and the commands that need it in one session)"
                           : "";
  m_report.Step(online ? "online" : "offline", "controller mode " + std::to_string(mode) +
                                                   (changed.empty() ? "; no module status changed"
                                                                    : "; module statuses:" + changed) +
                                                   lasting);
  return true;
}

}  // namespace host::drivehost
