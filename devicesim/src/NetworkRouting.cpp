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

bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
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

std::optional<std::string> Network::ControllerNetworkName(int port) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const ControllerNetwork* network = impl_->controller != nullptr ? impl_->NetworkAt(port) : nullptr;
  return network != nullptr ? std::optional<std::string>(NetworkName(*network)) : std::nullopt;
}

std::optional<std::string> Network::DeviceAt(std::string_view network, std::string_view address) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Attachment* found = impl_->attachments.Find(*impl_, network, RouteHop{0, std::string(address), false});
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
  const Attachment* at = m.attachments.Find(m, DriverNetwork(m, driver), hops.front());
  if (at == nullptr) return Stop(RouteOutcome::NobodyThere, kExtLinkAddressNotAvailable);
  for (size_t i = 0;; ++i) {
    if (at->node->ReachabilityAt(NowTick()) != Reachability::Online) {
      return Stop(RouteOutcome::Unreachable, kExtUnconnectedTimeout);
    }
    if (i + 1 == hops.size()) return RouteEnd{RouteOutcome::Reached, 0, at->node->path, at->port};
    const RouteHop& hop = hops[i + 1];
    const Attachment* out = m.attachments.PortOf(m, at->node, hop.port);
    if (out == nullptr) return Stop(RouteOutcome::NoSuchPort, kExtNoSuchPort);
    const Attachment* next = m.attachments.Find(m, out->network, hop);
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
  impl_->attachments.HostAppended(*impl_, *impl_->hosts.back());
  return Status::Ok;
}

}  // namespace devicesim
