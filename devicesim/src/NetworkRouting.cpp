// Routes through the CIP network, hop by hop. The network is the set of attachments: every node's ports on
// named networks. The controller is attached by its networks (an unnamed one is "port<n>") and, unless it has
// a network on port 1, sits in slot 0 of its own backplane there; a drive on a controller network is attached
// to it by its port 2, and so is a drive under a bridge to the bridge's node network; nodes by their links.
#include <algorithm>
#include <charconv>
#include <cctype>

#include "NetworkImpl.h"

namespace devicesim {
namespace {

// A drive's port on the controller's network or on its bridge's node network, and the port by which a bridge
// reaches the node network of the drives under it.
constexpr int kDriveNetworkPort = 2;
constexpr int kBridgeNodeNetworkPort = 2;
constexpr int kBackplanePort = 1;

struct Attachment {
  const Device* node = nullptr;
  int port = 0;
  std::string network;
  bool ethernet = true;
  std::string address;
  std::string hostName;
};

std::string NetworkName(const ControllerNetwork& network) {
  return network.name.empty() ? "port" + std::to_string(network.port) : network.name;
}

std::vector<Attachment> Attachments(const Network::Impl& m) {
  std::vector<Attachment> all;
  if (m.controller != nullptr) {
    bool hasBackplane = false;
    for (const auto& network : m.networks) {
      all.push_back({m.controller, network.port, NetworkName(network), network.kind == LinkKind::Enet,
                     network.address, network.hostName});
      hasBackplane = hasBackplane || network.port == kBackplanePort;
    }
    if (!hasBackplane) all.push_back({m.controller, kBackplanePort, "backplane", false, "0", {}});
  }
  for (const auto& host : m.hosts) {
    if (host->kind == DeviceKind::Node) {
      for (const auto& link : host->links) {
        all.push_back({host.get(), link.port, link.network, link.ethernet, link.address, link.hostName});
      }
    } else if (host.get() != m.controller && host->networkPort != 0) {
      const ControllerNetwork* network = m.NetworkAt(host->networkPort);
      if (network == nullptr) continue;
      all.push_back({host.get(), kDriveNetworkPort, NetworkName(*network), network->kind == LinkKind::Enet,
                     host->linkAddress, host->hostName});
    } else if (!host->bridge.empty()) {
      // A bridge removed since leaves its drives on no network.
      const NetworkLink* link = m.BridgeLink(host->bridge);
      if (link == nullptr) continue;
      all.push_back({host.get(), kDriveNetworkPort, link->network, false, host->linkAddress, {}});
    }
  }
  return all;
}

bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::optional<int> NodeNumber(std::string_view text) {
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Whether the hop's link address names the attachment: an IP text exactly or a host name in any letter case on
// Ethernet, the same number on node links.
bool Addresses(const RouteHop& hop, const Attachment& attachment) {
  if (attachment.ethernet) {
    return hop.address == attachment.address ||
           (!attachment.hostName.empty() && SameText(hop.address, attachment.hostName));
  }
  const auto number = NodeNumber(hop.address);
  return number && number == NodeNumber(attachment.address);
}

const Attachment* Find(const std::vector<Attachment>& all, std::string_view network, const RouteHop& hop) {
  for (const auto& attachment : all) {
    if (attachment.network == network && Addresses(hop, attachment)) return &attachment;
  }
  return nullptr;
}

bool IsAttached(const Network::Impl& m, std::string_view network, const RouteHop& hop) {
  return Find(Attachments(m), network, hop) != nullptr;
}

RouteEnd Stop(RouteOutcome outcome, uint16_t extendedStatus) { return RouteEnd{outcome, extendedStatus, {}, 0}; }

// The network of a driver: as set, or for the controller's driver the controller network its route starts on.
std::string DriverNetwork(const Network::Impl& m, std::string_view driver) {
  const auto set = m.driverNetworks.find(std::string(driver));
  if (set != m.driverNetworks.end()) return set->second;
  if (m.controller == nullptr || !SameText(driver, m.driver)) return {};
  for (const auto& network : m.networks) {
    if (m.route.starts_with(PortSegmentText(network.port, network.kind, network.address))) {
      return NetworkName(network);
    }
  }
  return {};
}

}  // namespace

const NetworkLink* Network::Impl::BridgeLink(std::string_view bridge) const {
  for (const auto& host : hosts) {
    if (host->kind != DeviceKind::Node || host->name != bridge) continue;
    for (const auto& link : host->links) {
      if (link.port == kBridgeNodeNetworkPort && !link.ethernet) return &link;
    }
    return nullptr;
  }
  return nullptr;
}

bool Network::Impl::AddressTaken(std::string_view network, std::string_view address) const {
  return IsAttached(*this, network, RouteHop{0, std::string(address), false});
}

std::optional<std::string> Network::ControllerNetworkName(int port) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const ControllerNetwork* network = impl_->controller != nullptr ? impl_->NetworkAt(port) : nullptr;
  return network != nullptr ? std::optional<std::string>(NetworkName(*network)) : std::nullopt;
}

std::optional<std::string> Network::DeviceAt(std::string_view network, std::string_view address) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const std::vector<Attachment> all = Attachments(*impl_);
  const Attachment* found = Find(all, network, RouteHop{0, std::string(address), false});
  return found != nullptr ? std::optional<std::string>(found->node->name) : std::nullopt;
}

std::optional<std::string> Network::BridgeNodeNetwork(std::string_view bridge) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const NetworkLink* link = impl_->BridgeLink(bridge);
  return link != nullptr ? std::optional<std::string>(link->network) : std::nullopt;
}

RouteEnd Network::FollowRoute(std::string_view driver, std::span<const RouteHop> hops) const {
  if (hops.empty()) return Stop(RouteOutcome::Empty, 0);
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Impl& m = *impl_;
  const std::vector<Attachment> all = Attachments(m);
  const Attachment* at = Find(all, DriverNetwork(m, driver), hops.front());
  if (at == nullptr) return Stop(RouteOutcome::NobodyThere, kExtLinkAddressNotAvailable);
  for (size_t i = 0;; ++i) {
    if (at->node->ReachabilityAt(NowTick()) != Reachability::Online) {
      return Stop(RouteOutcome::Unreachable, kExtUnconnectedTimeout);
    }
    if (i + 1 == hops.size()) return RouteEnd{RouteOutcome::Reached, 0, at->node->path, at->port};
    const RouteHop& hop = hops[i + 1];
    const Attachment* out = nullptr;
    for (const auto& attachment : all) {
      if (attachment.node == at->node && attachment.port == hop.port) out = &attachment;
    }
    if (out == nullptr) return Stop(RouteOutcome::NoSuchPort, kExtNoSuchPort);
    const Attachment* next = Find(all, out->network, hop);
    if (next == nullptr) return Stop(RouteOutcome::NobodyThere, kExtLinkAddressNotAvailable);
    if (next->node == at->node && at->node->refusesSelfHop) {
      return Stop(RouteOutcome::Refused, kExtLinkAddressToSelf);
    }
    at = next;
  }
}

void Network::SetDriverNetwork(std::string_view driver, std::string_view network) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->driverNetworks[std::string(driver)] = std::string(network);
}

Status Network::AddNode(Device node) {
  if (node.kind != DeviceKind::Node || node.path.empty() || !node.ports.empty()) return Status::InvalidArgument;
  for (const auto& link : node.links) {
    if (link.port < 1 || link.port > 14 || link.network.empty() || link.address.empty()) {
      return Status::InvalidArgument;
    }
  }
  node.ApplyIdentityAttributes(false);
  std::lock_guard<std::mutex> guard(impl_->lock);
  auto owned = std::make_unique<Device>(std::move(node));
  std::vector<std::string> paths{owned->path};
  paths.insert(paths.end(), owned->aliases.begin(), owned->aliases.end());
  if (const Status status = impl_->IndexPaths(*owned, paths); status != Status::Ok) return status;
  impl_->hosts.push_back(std::move(owned));
  return Status::Ok;
}

}  // namespace devicesim
