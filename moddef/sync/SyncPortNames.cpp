// The project's port names kept through a synchronisation that rebuilt the module's cache from the drive online.
#include "sync/SyncPortNames.h"

#include <string>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "kpl/com/bstr.h"
#include "services/DriveModuleCodes.h"
#include "services/SlotNames.h"
#include "sync/SyncToDriveTrace.h"

namespace sync_port_names {
namespace {

constexpr int kPorts = kPortCount;
constexpr int kFirstDevicePort = 1;  // the drive itself never moves

// One port as the dialog showed it before the rebuild (the project's device and its texts) and as the rebuilt
// cache holds it. A cache instance of 0 is no device; a family or configuration below 0, one that cannot be read.
struct PortSides {
  bool projectDevice = false;
  int cache = 0;
  int projectFamily = -1, projectConfig = -1;
  int onlineFamily = -1, onlineConfig = -1;
  std::u16string projectName, projectDescription;
  std::u16string cacheName, cacheDescription;
};

// A text a module tree gives the device at a port, empty where it gives none.
bool ReadPortText(IDriveModule& module, int tree, int port, int kind, std::u16string* text) {
  BSTR read = nullptr;
  const HRESULT hr = module.GetPortTextAttribute(tree, port, kind, &read);
  *text = read != nullptr ? std::u16string(read) : std::u16string();
  SysFreeString(read);
  return SUCCEEDED(hr);
}

HRESULT ReadPortSides(IDriveModule& module, const ShownPortTexts& shown, int port,
                      const std::function<int(int)>& familyOf, const std::function<int(int)>& configOf,
                      PortSides* sides) {
  const HRESULT hr =
      module.GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, port, &sides->cache);
  if (FAILED(hr)) return hr;
  using drive_module::kModuleCache, drive_module::kPortTextDescription, drive_module::kPortTextName;
  if (!ReadPortText(module, kModuleCache, port, kPortTextName, &sides->cacheName) ||
      !ReadPortText(module, kModuleCache, port, kPortTextDescription, &sides->cacheDescription))
    return E_FAIL;
  sides->projectName = shown.names[port];
  sides->projectDescription = shown.descriptions[port];
  sides->projectDevice = shown.devices[port];
  sides->projectFamily = shown.families[port];
  sides->projectConfig = shown.configs[port];
  if (sides->cache > 0) {
    sides->onlineFamily = familyOf(sides->cache);
    sides->onlineConfig = configOf(sides->cache);
  }
  return S_OK;
}

// Whether the project's device at a port stays there: the device online there is of its family (a peripheral:
// and of its configuration, as peripherals of every kind share a family), or, a slot drive of another family
// online, the user typed the slot's name. The cache gave a slot drive, and only one, its family's default name,
// which stands in for the old family's default only; a name the user typed stays the slot's whatever its drive.
bool StaysAtItsPort(const PortSides& sides) {
  if (!sides.projectDevice || sides.cache <= 0 || sides.projectFamily < 0) return false;
  const bool slotDrive = !sides.cacheName.empty();
  if (sides.projectFamily == sides.onlineFamily)
    return slotDrive || sides.projectConfig < 0 || sides.onlineConfig < 0 ||
           sides.projectConfig == sides.onlineConfig;
  return sides.onlineFamily >= 0 && slotDrive && !sides.projectName.empty() &&
         !slot_names::IsDefault(sides.projectFamily, sides.projectName);
}

// For each port, the port whose project device is online there, -1 for none. A project device that stays at no
// port of its own pairs with a device online of its family and configuration that no project device stays with.
// Only a pair each side of which has no other candidate is taken: two devices of one kind that both moved cannot
// be told apart, and a name or description given to the wrong one misleads more than the cache's default.
std::vector<int> MovedDevices(const PortSides ports[], const bool stays[]) {
  auto moving = [&](int port) {
    return ports[port].projectDevice && !stays[port] && ports[port].projectFamily >= 0 && ports[port].projectConfig >= 0;
  };
  auto unclaimed = [&](int port) {
    return ports[port].cache > 0 && !stays[port] && ports[port].onlineFamily >= 0 && ports[port].onlineConfig >= 0;
  };
  auto sameKind = [&](int from, int to) {
    return moving(from) && unclaimed(to) && ports[from].projectFamily == ports[to].onlineFamily &&
           ports[from].projectConfig == ports[to].onlineConfig;
  };
  int candidatesFrom[kPorts] = {}, candidatesTo[kPorts] = {};
  for (int from = kFirstDevicePort; from < kPorts; ++from)
    for (int to = kFirstDevicePort; to < kPorts; ++to)
      if (sameKind(from, to)) {
        ++candidatesFrom[from];
        ++candidatesTo[to];
      }
  std::vector<int> movedFrom(kPorts, -1);
  for (int from = kFirstDevicePort; from < kPorts; ++from)
    for (int to = kFirstDevicePort; to < kPorts; ++to)
      if (sameKind(from, to) && candidatesFrom[from] == 1 && candidatesTo[to] == 1) movedFrom[to] = from;
  return movedFrom;
}

// The description a port keeps: the project's where the project's device stays there, the project's of the device
// online there that moved, none where no device is online or the device online is known to be of another kind
// than the project's there (the rebuilt cache describes no device, and the project's text describes another).
// What cannot be told apart keeps the cache's.
std::u16string KeptDescription(const PortSides ports[], const bool stays[], const std::vector<int>& movedFrom,
                               int port) {
  const PortSides& sides = ports[port];
  if (stays[port]) return sides.projectDescription;
  if (movedFrom[port] >= 0) return ports[movedFrom[port]].projectDescription;
  if (sides.cache <= 0) return std::u16string();
  if (sides.projectDevice && sides.projectFamily >= 0 && sides.onlineFamily >= 0) return std::u16string();
  return sides.cacheDescription;
}

// Whether two names of one length differ at most in their last letter, as the default names of one family do.
bool SharePrefix(const std::u16string& a, const std::u16string& b) {
  return !a.empty() && a.size() == b.size() && a.compare(0, a.size() - 1, b, 0, b.size() - 1) == 0;
}

}  // namespace

bool ReadShownPortTexts(IDriveModule& module, const std::function<int(int)>& familyOf,
                        const std::function<int(int)>& configOf, ShownPortTexts* shown) {
  for (int port = 0; port < kPorts; ++port) {
    int instance = 0;
    if (FAILED(module.GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, port,
                                         &instance)) ||
        !ReadPortText(module, drive_module::kModuleCache, port, drive_module::kPortTextName, &shown->names[port]) ||
        !ReadPortText(module, drive_module::kModuleCache, port, drive_module::kPortTextDescription,
                      &shown->descriptions[port]))
      return false;
    shown->devices[port] = instance > 0;
    shown->families[port] = instance > 0 ? familyOf(instance) : -1;
    shown->configs[port] = instance > 0 ? configOf(instance) : -1;
    // A device moved in this opening is still the project's device of the port it left.
    int origin = port;
    if (instance > 0 && port >= kFirstDevicePort &&
        FAILED(module.GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrCachePortOrigin, port, &origin)))
      return false;
    shown->origins[port] = origin >= kFirstDevicePort && origin < kPorts ? origin : port;
  }
  return true;
}

bool KeepProjectPortNames(IDriveModule& module, const ShownPortTexts& shown, const std::function<int(int)>& familyOf,
                          const std::function<int(int)>& configOf, const WCHAR* method) {
  PortSides ports[kPorts];
  for (int port = 0; port < kPorts; ++port) {
    const HRESULT hr = ReadPortSides(module, shown, port, familyOf, configOf, &ports[port]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(method, 20), "ERROR: the instances and texts at port %d: %08X", port,
                 sync_trace::Hex(hr));
      return false;
    }
  }
  bool stays[kPorts] = {};
  for (int port = 0; port < kPorts; ++port) stays[port] = StaysAtItsPort(ports[port]);
  const std::vector<int> movedFrom = MovedDevices(ports, stays);

  std::u16string names[kPorts];
  bool kept[kPorts] = {};
  std::vector<std::u16string> freed;
  for (int port = 0; port < kPorts; ++port) {
    names[port] = ports[port].cacheName;
    const int from = stays[port] ? port : movedFrom[port];
    if (from < 0) continue;
    const std::u16string& projectName = ports[from].projectName;
    if (projectName.empty() || projectName == names[port]) continue;
    if (!names[port].empty()) freed.push_back(names[port]);
    names[port] = projectName;
    kept[port] = true;
  }
  for (int port = 0; port < kPorts; ++port) {
    if (!kept[port]) continue;
    for (auto name = freed.begin(); name != freed.end();)
      name = *name == names[port] ? freed.erase(name) : name + 1;
  }
  bool renamed[kPorts] = {};
  for (int port = 0; port < kPorts; ++port) {
    if (kept[port] || names[port].empty() || freed.empty()) continue;
    bool taken = false;
    for (int other = 0; other < kPorts; ++other) taken |= kept[other] && names[other] == names[port];
    if (!taken) continue;
    // A freed default name of the port's own family first.
    auto name = freed.begin();
    while (name != freed.end() && !SharePrefix(*name, names[port])) ++name;
    if (name == freed.end()) name = freed.begin();
    names[port] = *name;
    freed.erase(name);
    renamed[port] = true;
  }

  auto write = [&](int port, int kind, const std::u16string& text) {
    CComBSTR value(text.c_str());
    const HRESULT hr = module.SetPortTextAttribute(drive_module::kModuleCache, port, kind, value);
    if (SUCCEEDED(hr)) return true;
    TRACE_DUMP(1, sync_trace::Tag(method, 21), "ERROR: Call to SetPortTextAttribute(%d, %d): %08X", port, kind,
               sync_trace::Hex(hr));
    return false;
  };
  for (int port = 0; port < kPorts; ++port) {
    if ((kept[port] || renamed[port]) && !write(port, drive_module::kPortTextName, names[port])) return false;
    const std::u16string description = KeptDescription(ports, stays, movedFrom, port);
    if (description != ports[port].cacheDescription && !write(port, drive_module::kPortTextDescription, description))
      return false;
  }
  // The rebuilt cache holds every device as new: one that stays is the project's device it was shown as, and its
  // child module follows it rather than a new one taking its place with the keying and settings at their defaults.
  for (int port = kFirstDevicePort; port < kPorts; ++port) {
    const int from = stays[port] ? port : movedFrom[port];
    if (from < kFirstDevicePort || shown.origins[from] == port) continue;
    int ignored = 0;
    const HRESULT hr = module.DoCommand(drive_module::kModuleCache, drive_module::kCmdRecordCachePortOrigin, port,
                                        shown.origins[from], &ignored);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(method, 24), "ERROR: the device at port %d, the project's of port %d: %08X",
                 port, shown.origins[from], sync_trace::Hex(hr));
      return false;
    }
  }
  return true;
}

}  // namespace sync_port_names
