/*
 * Two snapshots, one taken before a comparison run and one after, are turned into report lines
 * saying which values moved between project and drive. A snapshot reads the project's stored
 * configuration by port, then copies what the simulated drive and its port devices hold. The line
 * builder compares the two snapshots side by side, after matching project modules that changed
 * port, and the reporting method writes the result to the host's report. Nothing here writes to
 * the project or the drive, so a caller must take the first snapshot before the run starts.
 */
#include "CompareTransfers.h"

#include "DriveHost.h"
#include "StoredConfiguration.h"
#include "services/DriveModuleCodes.h"

#include <cstdlib>

#include "devicesim/Network.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/base/utf.h"

namespace host::drivehost {
namespace {

// Puts a device's state into the same shape as the project's stored values, so that one comparison
// serves both sides.
CarriedValues HeldValues(const devicesim::Device& device) {
  CarriedValues values;
  values.carried = true;
  values.enables = device.enables.configured;
  values.activeAssembly = device.staticAssembly.active;
  for (const auto& [number, links] : device.staticAssembly.links) {
    // Outputs come first, then inputs, in one list: outputs {1, 2} and inputs {3} become {1, 2,
    // 3}. A link's position therefore tells its direction and must not change.
    std::vector<int32_t>& both = values.assemblyLinks[number];
    both.assign(links.outputs.begin(), links.outputs.end());
    both.insert(both.end(), links.inputs.begin(), links.inputs.end());
  }
  values.parameters.insert(device.parameters.begin(), device.parameters.end());
  values.virtualParameters.insert(device.virtualParameters.begin(), device.virtualParameters.end());
  return values;
}

// Walks the ports of `after` only, so a port that exists just in `before` gives no line. The order
// of the lines is the ascending port order of the map.
void AddLines(const char* direction, const std::map<int, CarriedValues>& before,
              const std::map<int, CarriedValues>& after, const std::map<int, int>& languagesBefore,
              const std::map<int, int>& languagesAfter, ParameterDefaults& defaults, std::vector<std::string>& lines) {
  for (const auto& [port, values] : after) {
    const auto was = before.find(port);
    // Defaults are looked up for the port in hand, as the same parameter number can belong to a
    // different device at another port.
    const auto defaultOf = [&defaults, at = port](bool isVirtual, int32_t number) {
      return defaults.Of(at, isVirtual, number);
    };
    const auto signedOf = [&defaults, at = port](bool isVirtual, int32_t number) {
      return defaults.Signed(at, isVirtual, number);
    };
    // A port absent before is compared with an empty set of values, not skipped, so what a newly
    // present device carries can still be listed.
    std::vector<std::string> changes =
        ChangedValues(was != before.end() ? was->second : CarriedValues{}, values, defaultOf, signedOf);
    const auto spoke = languagesBefore.find(port);
    const auto speaks = languagesAfter.find(port);
    // A language counts as changed only when both snapshots know it; the project side passes empty
    // maps and so never gets this entry.
    if (spoke != languagesBefore.end() && speaks != languagesAfter.end() && spoke->second != speaks->second)
      changes.push_back("language: " + std::to_string(spoke->second) + " -> " + std::to_string(speaks->second));
    if (changes.empty()) continue;
    std::string line = std::string(direction) + ", port " + std::to_string(port) + ": ";
    for (size_t i = 0; i < changes.size(); ++i) line += (i == 0 ? "" : "; ") + changes[i];
    lines.push_back(line);
  }
}

// A layer without the values it carries (its configuration objects and immediate messages) and its record of the
// drive's configuration-change values.
host::ModuleLayer WithoutValues(const host::ModuleLayer& layer) {
  // Works on a copy, since the layer passed in is the live project's.
  host::ModuleLayer device = layer;
  const auto valueProperty = [](const std::u16string& name) {
    // These are matched as endings of the property name. "CCVInfo" needs its own entry because a
    // name ending so does not end in "CCV".
    for (const std::u16string end : {u"ConfigObject", u"CCV", u"CCVInfo"})
      if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) return true;
    return false;
  };
  for (host::PropertyStore* store : {&device.publicProperties, &device.privateProperties})
    std::erase_if(*store, [&](const auto& property) { return valueProperty(property.first); });
  device.script = {};
  return device;
}

}  // namespace

// The pointers returned point into `module` and its children, so they hold only as long as those
// do. `modules`, when given, receives the UId for each port placed here.
std::map<int, const host::ModuleLayer*> ProjectLayersByPort(const host::Module& module, std::map<int, LONG>* modules) {
  std::map<int, const host::ModuleLayer*> layers;
  int modulePort = 0;
  if (const CComPtr<IDriveModule> model = DriveModelOf(module)) {
    LONG throughCommModule = 0;
    int commPort = -1;
    // Both queries must succeed, the flag must be set and the port must lie in 1 to 14; otherwise
    // the module's own layer stays at port 0.
    if (SUCCEEDED(model->GetModuleAttributeFlag(drive_module::kModuleWorking,
                                                drive_module::kFlagUsesConnectedCommModule, 0, 0, &throughCommModule)) &&
        throughCommModule != 0 &&
        SUCCEEDED(model->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0,
                                            &commPort)) &&
        commPort >= 1 && commPort <= 14)
      modulePort = commPort;
  }
  // Placed before the children, so that a child whose address names the same port cannot replace
  // the module's own layer.
  layers[modulePort] = &module.working;
  if (modules != nullptr) (*modules)[modulePort] = module.uid();
  for (const host::Module* child : module.Children()) {
    char* end = nullptr;
    const std::string address = kpl::Utf8FromUtf16(child->working.address);
    const long port = std::strtol(address.c_str(), &end, 10);
    // The whole address must be a number from 0 to 14: "5" is port 5, while "5a", "15" and an
    // empty address are passed over. Of two children at one port, the first keeps it.
    if (!address.empty() && end != nullptr && *end == 0 && port >= 0 && port <= 14 && layers.count(port) == 0) {
      layers[static_cast<int>(port)] = &child->working;
      if (modules != nullptr) (*modules)[static_cast<int>(port)] = child->uid();
    }
  }
  return layers;
}

// The project's part is filled first and is returned even when there is no server, no path or no
// drive at the path; the drive's maps are then empty.
TransferSnapshot TakeTransferSnapshot(const host::Module& module, const std::string& drivePath) {
  TransferSnapshot snapshot;
  for (const auto& [port, layer] : ProjectLayersByPort(module, &snapshot.projectModules)) {
    snapshot.project[port] = ReadStoredConfiguration(*layer, port);
    snapshot.projectDevices[port] = WithoutValues(*layer);
  }
  const drivedb::test::ControlHandle server;
  if (!server || drivePath.empty()) return snapshot;
  const devicesim::Network& network = server->SimulatedNetwork();
  const std::optional<std::string> primary = network.PrimaryPath(drivePath);
  if (!primary) return snapshot;
  // The callback only copies values out of the devices, so nothing in the snapshot refers to the
  // network once the inspection ends.
  network.Inspect(*primary, [&](const devicesim::Device& drive) {
    snapshot.drive[0] = HeldValues(drive);
    snapshot.driveLanguages[0] = drive.identity.language;
    snapshot.driveActiveEnables[0] = drive.enables.active;
    // A port entry may hold no device; such a port is left out of the drive's maps.
    for (const auto& [port, device] : drive.ports)
      if (device) {
        snapshot.drive[port] = HeldValues(*device);
        snapshot.driveLanguages[port] = device->identity.language;
        snapshot.driveActiveEnables[port] = device->enables.active;
      }
  });
  return snapshot;
}

namespace {

// The project's values before the run by the port each host module stands for after it: a module at a port held by
// another module before carries what it carried at the port it left (the communication module a run moved to the
// drive's port), or none where it is new; every other port what it carried there.
std::map<int, CarriedValues> ProjectValuesFollowingModules(const TransferSnapshot& before,
                                                           const TransferSnapshot& after) {
  // For example, module 7 at port 0 before and port 5 after: port 5's old values are dropped and
  // replaced by those module 7 carried at port 0.
  std::map<int, CarriedValues> values = before.project;
  for (const auto& [port, uid] : after.projectModules) {
    const auto held = before.projectModules.find(port);
    if (held != before.projectModules.end() && held->second == uid) continue;
    values.erase(port);
    // Reads from `before`, not from the map being changed, so two modules that swapped ports each
    // still find their own earlier values.
    for (const auto& [left, leftUid] : before.projectModules)
      if (leftUid == uid && before.project.count(left) != 0) values[port] = before.project.at(left);
  }
  return values;
}

}  // namespace

std::vector<std::string> MovedValueLines(const TransferSnapshot& before, const TransferSnapshot& after,
                                         ParameterDefaults& defaults) {
  // The opening words of each line are also what ReportMovedValues tests to tell a download or a
  // reset, so the two must change together.
  std::vector<std::string> lines;
  AddLines("upload into the project", ProjectValuesFollowingModules(before, after), after.project, {}, {}, defaults,
           lines);
  AddLines("download into the drive", before.drive, after.drive, before.driveLanguages, after.driveLanguages,
           defaults, lines);
  // Configured enables are compared with the other values above; these are the ones in effect, and
  // a port present in only one snapshot is passed over.
  for (const auto& [port, active] : after.driveActiveEnables) {
    const auto was = before.driveActiveEnables.find(port);
    if (was != before.driveActiveEnables.end() && was->second != active)
      lines.push_back("adapter reset, port " + std::to_string(port) + ": DL Enables Active: " + HexValue(was->second) +
                      " -> " + HexValue(active));
  }
  return lines;
}

// Writes one step per moved value line, then at most one note on the simulated drive: a download's
// note takes the place of a reset's.
void DriveHost::ReportMovedValues(const host::Module& drive, const TransferSnapshot& before,
                                  const TransferSnapshot& after, bool scripted) {
  const std::string module = kpl::Utf8FromUtf16(drive.working.name);
  ParameterDefaults defaults(DriveModelOf(drive));
  const std::vector<std::string> lines = MovedValueLines(before, after, defaults);
  bool download = false, reset = false;
  for (const std::string& line : lines) {
    m_report.Step("compare", module + ": " + line);
    // `rfind` from position 0 tests only the start of the line, so the word appearing later in a
    // line does not count.
    download = download || line.rfind("download", 0) == 0;
    reset = reset || line.rfind("adapter reset", 0) == 0;
  }
  // The drive is simulated in this process: what was written into it does not reach the network file.
  if (download)
    m_report.Step("compare", module + ": the download changed only the simulated drive of this process, not the "
                                      "network file");
  else if (reset)
    m_report.Step("compare", module + ": the adapter's reset changed only the simulated drive of this process, not "
                                      "the network file");
  // A run that took a device, a revision or a rating code into the project names it in a line of its own.
  if (lines.empty() && scripted && before.projectDevices == after.projectDevices)
    m_report.Step("compare", module + ": nothing moved between the project and the drive");
}

}  // namespace host::drivehost
