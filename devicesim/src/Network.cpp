// The registry of devices: adding, removing, naming and finding them, and unchecked access.
#include <algorithm>

#include "LoaderValues.h"
#include "NetworkImpl.h"
#include "devicesim/CipCodec.h"
#include "devicesim/PathKey.h"
#include "kpl/base/utf.h"
#include "kpl/sys/clock.h"

namespace devicesim {

// Milliseconds since the system started, not wall time. OnlineStatus compares
// communicationLostUntil with this clock, so deadlines must be set from it too.
uint64_t NowTick() { return GetTickCount64(); }

const char* StatusName(Status status) {
  switch (status) {
    case Status::Ok: return "ok";
    case Status::NotFound: return "no device at that path";
    case Status::Unreachable: return "device unreachable";
    case Status::CommunicationLost: return "communication lost";
    case Status::NoValue: return "no such value on the device";
    case Status::CipError: return "CIP error";
    case Status::InvalidArgument: return "invalid argument";
  }
  return "unknown status";
}

// Tries the path as a host's own name first, and only then as a host path with a port. Port 0 in
// the result means the host itself; otherwise device is the port device and host its drive. It
// takes no lock: the caller must hold it for as long as it uses the returned pointers.
Network::Impl::Found Network::Impl::Find(std::string_view path) const {
  const auto it = index.find(CanonicalPathKey(path));
  if (it != index.end()) return Found{it->second, it->second, 0};
  const auto portPath = SplitPortDevicePath(path);
  if (!portPath) return {};
  const auto host = index.find(CanonicalPathKey(portPath->hostPath));
  if (host == index.end()) return {};
  const auto port = host->second->ports.find(portPath->port);
  if (port == host->second->ports.end()) return {};
  return Found{port->second.get(), host->second, portPath->port};
}

std::string Network::Impl::PrimaryPathOf(const Found& found) {
  return found.port == 0 ? found.host->path : PortDevicePath(found.host->path, found.port);
}

const ControllerNetwork* Network::Impl::NetworkAt(int port) const {
  for (const auto& network : networks) {
    // SetController refuses two networks with the same port, so the first match is the only one.
    if (network.port == port) return &network;
  }
  return nullptr;
}

Status Network::Impl::OnlineStatus(const Found& found) {
  // The host's state decides for its port devices too; a port device's own reachability is not
  // consulted.
  switch (found.host->ReachabilityAt(NowTick())) {
    case Reachability::Online: return Status::Ok;
    case Reachability::Unreachable: return Status::Unreachable;
    case Reachability::CommunicationLost: return Status::CommunicationLost;
  }
  return Status::Unreachable;
}

// Adds all the paths or none: every key is checked before the first one is put in the index, so a
// refusal leaves nothing to undo. The index keeps a bare pointer, so the host must stay at its
// address until UnindexHost.
Status Network::Impl::IndexPaths(Device& host, const std::vector<std::string>& paths) {
  std::vector<std::string> keys;
  for (const auto& path : paths) {
    std::string key = CanonicalPathKey(path);
    // Find looks in the index first, so a key that reads as a port path would hide the port device
    // behind it.
    if (key.empty() || SplitPortDevicePath(key)) return Status::InvalidArgument;
    // Two spellings of one path within the same call count once; a key already in the index is
    // refused, even when it belongs to this same host.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    if (index.count(key) != 0) return Status::InvalidArgument;
    keys.push_back(std::move(key));
  }
  for (auto& key : keys) index.emplace(std::move(key), &host);
  return Status::Ok;
}

// Removes by pointer, so the primary path and all aliases go together. It has to run before the
// host is freed, or Find would return a dangling pointer.
void Network::Impl::UnindexHost(const Device* host) {
  std::erase_if(index, [host](const auto& entry) { return entry.second == host; });
}

// With a copy the listeners can be called after the lock is released. A listener that used the
// Network while its own thread held the mutex would deadlock.
std::vector<ChangeListener> Network::Impl::ListenersCopy() const {
  std::vector<ChangeListener> copy;
  for (const auto& [id, listener] : listeners) copy.push_back(listener);
  return copy;
}

// Every listener gets one change before any gets the next, so all of them see the same order.
void DeliverChanges(const std::vector<ChangeListener>& listeners, const std::vector<Change>& changes) {
  for (const auto& change : changes) {
    for (const auto& listener : listeners) listener(change);
  }
}

Network::Network() : impl_(std::make_unique<Impl>()) {}
Network::~Network() = default;

namespace {

// Port devices are named by their drive's path; they carry no paths or ports of their own.
bool ValidPorts(const Device& host) {
  for (const auto& [port, device] : host.ports) {
    // Port 0 is barred because Found uses it for the host itself. The null test must come before
    // the identity attributes are applied, which dereferences each port device.
    if (port < 1 || port > 14 || !device || !device->ports.empty() || !device->path.empty() ||
        !device->aliases.empty()) {
      return false;
    }
  }
  return true;
}

void ApplyIdentityAttributesEverywhere(Device& host) {
  host.ApplyIdentityAttributes(false);
  for (auto& [port, device] : host.ports) device->ApplyIdentityAttributes(false);
}

}  // namespace

// Installs the controller or replaces the present one. The values are checked before the lock is
// taken, and the old controller is freed only once the new paths are in the index, so a refusal
// leaves the network as it was. Other hosts stay, and their paths are not rebuilt for the new
// driver and route.
Status Network::SetController(Controller controller) {
  Device& device = controller.device;
  device.kind = DeviceKind::Controller;
  // Without a path of its own, the controller is named by its driver and route; if the route is
  // empty too, the next check refuses it.
  if (device.path.empty() && !controller.route.empty()) device.path = CipPathText(controller.driver, controller.route);
  if (device.path.empty() || controller.driver.empty() || !ValidPorts(device)) return Status::InvalidArgument;
  for (size_t i = 0; i < controller.networks.size(); ++i) {
    const auto& network = controller.networks[i];
    if (PortSegmentText(network.port, network.kind, network.address).empty()) {
      return Status::InvalidArgument;
    }
    for (size_t j = 0; j < i; ++j) {
      if (controller.networks[j].port == network.port) return Status::InvalidArgument;
    }
  }
  ApplyIdentityAttributesEverywhere(device);
  std::lock_guard<std::mutex> guard(impl_->lock);
  Impl& m = *impl_;
  // Moved to the heap before indexing, since the index stores this address and the hosts list
  // later takes over the pointer without moving the device.
  auto owned = std::make_unique<Device>(std::move(device));
  Device* old = m.controller;
  // The old paths must leave the index first, or a new controller with the same path would be
  // refused as a duplicate.
  if (old != nullptr) m.UnindexHost(old);
  std::vector<std::string> paths{owned->path};
  paths.insert(paths.end(), owned->aliases.begin(), owned->aliases.end());
  if (const Status status = m.IndexPaths(*owned, paths); status != Status::Ok) {
    // The failed IndexPaths added nothing, so the old controller's paths are free and can go back
    // in.
    if (old != nullptr) {
      std::vector<std::string> oldPaths{old->path};
      oldPaths.insert(oldPaths.end(), old->aliases.begin(), old->aliases.end());
      m.IndexPaths(*old, oldPaths);
    }
    return status;
  }
  if (old != nullptr) std::erase_if(m.hosts, [old](const auto& host) { return host.get() == old; });
  m.controller = owned.get();
  m.driver = controller.driver;
  m.route = controller.route;
  m.networks = std::move(controller.networks);
  // The controller goes to the front, so DevicePaths lists it first and PathOfName prefers it when
  // names are equal.
  m.hosts.insert(m.hosts.begin(), std::move(owned));
  m.attachments.Forget(false);
  return Status::Ok;
}

std::optional<ControllerInfo> Network::ControllerDetails() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Impl& m = *impl_;
  if (m.controller == nullptr) return std::nullopt;
  return ControllerInfo{m.controller->name, m.driver, m.route, DirectCommPathText(m.driver, m.route), m.networks};
}

// Adds a host in one of three ways: behind a bridge, on one of the controller's networks, or by
// its path alone. The bridge or the controller must already be there, because the address is
// checked against it. Controllers are refused; they come in through SetController.
Status Network::AddDevice(Device device) {
  if (device.kind == DeviceKind::Controller || !ValidPorts(device)) return Status::InvalidArgument;
  ApplyIdentityAttributesEverywhere(device);
  std::lock_guard<std::mutex> guard(impl_->lock);
  Impl& m = *impl_;
  // A device behind a bridge may not name a controller network as well, and its address must be
  // free on the bridge's network. No path is made for it here, so it must bring its own.
  if (!device.bridge.empty()) {
    const NetworkLink* link = m.BridgeLink(device.bridge);
    if (device.networkPort != 0 || link == nullptr ||
        PortSegmentText(link->port, LinkKind::Node, device.linkAddress).empty() ||
        m.AddressTaken(link->network, device.linkAddress)) {
      return Status::InvalidArgument;
    }
  } else if (device.networkPort != 0) {
    const ControllerNetwork* network = m.controller != nullptr ? m.NetworkAt(device.networkPort) : nullptr;
    const std::string hop =
        network != nullptr ? PortSegmentText(device.networkPort, network->kind, device.linkAddress) : std::string();
    if (hop.empty()) return Status::InvalidArgument;
    const std::string direct = CipPathText(m.driver, hop);
    // The device is reachable by the hop alone and by the controller's route followed by the hop.
    // With an empty route both texts are the same.
    const std::string throughController = CipPathText(m.driver, m.route.empty() ? hop : m.route + " " + hop);
    if (device.path.empty()) device.path = direct;
    // When direct has just become the primary path it is added as an alias too; IndexPaths counts
    // the repeated key once.
    for (const auto& path : {direct, throughController}) {
      if (std::find(device.aliases.begin(), device.aliases.end(), path) == device.aliases.end()) {
        device.aliases.push_back(path);
      }
    }
  }
  if (device.path.empty()) return Status::InvalidArgument;
  auto owned = std::make_unique<Device>(std::move(device));
  std::vector<std::string> paths{owned->path};
  paths.insert(paths.end(), owned->aliases.begin(), owned->aliases.end());
  if (const Status status = m.IndexPaths(*owned, paths); status != Status::Ok) return status;
  m.hosts.push_back(std::move(owned));
  // Must follow the push_back, because it is handed the host from its final place in the list.
  m.attachments.HostAppended(m, *m.hosts.back());
  return Status::Ok;
}

Status Network::RemoveDevice(std::string_view path) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  Impl& m = *impl_;
  const Impl::Found found = m.Find(path);
  if (!found) return Status::NotFound;
  // A port device has no index entries, so taking it out of its drive is enough.
  if (found.port != 0) {
    found.host->ports.erase(found.port);
    return Status::Ok;
  }
  m.UnindexHost(found.host);
  // Reads the host's kind, so it has to come before the erase below, which frees the host.
  m.attachments.Forget(found.host->kind == DeviceKind::Node);
  // The driver, route and networks belong to the controller and go with it. Hosts added on its
  // networks remain under their paths, but ControllerToDeviceRoute has no answer for them until
  // the port exists again.
  if (found.host == m.controller) {
    m.controller = nullptr;
    m.driver.clear();
    m.route.clear();
    m.networks.clear();
  }
  std::erase_if(m.hosts, [&](const auto& host) { return host.get() == found.host; });
  return Status::Ok;
}

Status Network::AddAlias(std::string_view path, std::string_view alias) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  Impl& m = *impl_;
  const Impl::Found found = m.Find(path);
  if (!found) return Status::NotFound;
  if (found.port != 0) return Status::InvalidArgument;
  const Status status = m.IndexPaths(*found.host, {std::string(alias)});
  // Recorded on the host only after the index took it. SetController needs this list to restore a
  // controller's paths after a refused replacement.
  if (status == Status::Ok) found.host->aliases.emplace_back(alias);
  return status;
}

std::optional<std::string> Network::PrimaryPath(std::string_view path) const {
  {
    // The inner block releases the mutex before the routed lookup below, which would otherwise
    // lock it a second time on the same thread.
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (const Impl::Found found = impl_->Find(path)) return Impl::PrimaryPathOf(found);
  }
  // A spliced path no device is named by (a route through bridges): the device the route leads to, as the
  // communication server reaches it. FollowRoute takes the lock itself.
  if (const auto port = SplitPortDevicePath(path)) {
    const std::optional<std::string> host = RoutedPath(port->hostPath);
    if (!host) return std::nullopt;
    std::lock_guard<std::mutex> guard(impl_->lock);
    // The lock was free between the two lookups, so the host or port may be gone by now; that
    // gives nullopt.
    const Impl::Found found = impl_->Find(PortDevicePath(*host, port->port));
    return found ? std::optional<std::string>(Impl::PrimaryPathOf(found)) : std::nullopt;
  }
  return RoutedPath(path);
}

// Resolves a path by its meaning instead of its text: the part before the first "!" is the driver,
// the part after it the route as hexadecimal bytes. After the prefix, "drv!01 00" gives driver drv
// and one hop, port 1 to address 0. It must be called without the lock held.
std::optional<std::string> Network::RoutedPath(std::string_view path) const {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!path.empty() && blank(path.front())) path.remove_prefix(1);
  while (!path.empty() && blank(path.back())) path.remove_suffix(1);
  std::string_view rest;
  if (path.starts_with(kCipPathPrefix)) rest = path.substr(kCipPathPrefix.size());
  else if (path.starts_with(kShortCipPathPrefix)) rest = path.substr(kShortCipPathPrefix.size());
  else return std::nullopt;
  const size_t bang = rest.find('!');
  // A path without "!" has no route to follow, and one that starts with it has no driver.
  if (bang == std::string_view::npos || bang == 0) return std::nullopt;
  Bytes route;
  if (!ParseBytes(rest.substr(bang + 1), kMaxRouteBytes, route)) return std::nullopt;
  const std::optional<std::vector<RouteHop>> hops = DecodeRoute(route);
  if (!hops) return std::nullopt;
  const RouteEnd end = FollowRoute(rest.substr(0, bang), *hops);
  if (end.outcome != RouteOutcome::Reached) return std::nullopt;
  return end.path;
}

std::optional<std::string> Network::PrimaryPath(std::u16string_view path) const {
  // The converted text is a temporary that lasts until the inner call has returned; the result is
  // a string of its own.
  return PrimaryPath(std::string_view(kpl::Utf8FromUtf16(path)));
}

std::optional<std::string> Network::PathOfName(std::string_view name) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  for (const auto& host : impl_->hosts) {
    // Compares exactly, case included, and takes the first host in list order. Port devices are
    // not searched.
    if (host->name == name) return host->path;
  }
  return std::nullopt;
}

std::vector<std::string> Network::DevicePaths() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  std::vector<std::string> paths;
  for (const auto& host : impl_->hosts) paths.push_back(host->path);
  return paths;
}

std::optional<std::string> Network::ControllerToDeviceRoute(std::string_view path) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Impl& m = *impl_;
  const Impl::Found found = m.Find(path);
  // Only a host placed on a controller network has such a route; a port device, or one added by
  // path or behind a bridge, gives nullopt.
  if (!found || found.port != 0 || found.host->networkPort == 0) return std::nullopt;
  const ControllerNetwork* network = m.NetworkAt(found.host->networkPort);
  if (network == nullptr) return std::nullopt;
  return PortSegmentText(found.host->networkPort, network->kind, found.host->linkAddress);
}

// The function runs with the lock held, so it must not call back into this Network nor keep the
// reference. Reachability is not checked: a lost device can still be inspected.
Status Network::Inspect(std::string_view path, const std::function<void(const Device&)>& read) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Impl::Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  read(*found.device);
  return Status::Ok;
}

// Has the same rules as Inspect. The index is not updated, so a changed path or alias list would
// no longer match what Find knows; use AddAlias for a new name.
Status Network::Modify(std::string_view path, const std::function<void(Device&)>& write) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Impl::Found found = impl_->Find(path);
  if (!found) return Status::NotFound;
  write(*found.device);
  return Status::Ok;
}

int Network::AddListener(ChangeListener listener) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  // Ids count up and are not given out again after a removal, so an old id cannot remove a newer
  // listener.
  const int id = impl_->nextListener++;
  impl_->listeners.emplace(id, std::move(listener));
  return id;
}

void Network::RemoveListener(int id) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->listeners.erase(id);
}

}  // namespace devicesim
