// The controller is attached by its networks (an unnamed one is "port<n>") and, unless it has a network on port
// 1, sits in slot 0 of its own backplane there; a drive on a controller network is attached to it by its port 2,
// and so is a drive under a bridge to the bridge's node network; nodes by their links.
#include "NetworkAttachments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "NetworkImpl.h"

namespace devicesim {
namespace {

// A drive's port on the controller's network or on its bridge's node network, and the port by which a bridge
// reaches the node network of the drives under it.
constexpr int kDriveNetworkPort = 2;
constexpr int kBridgeNodeNetworkPort = 2;
constexpr int kBackplanePort = 1;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::optional<int> NodeNumber(std::string_view text) {
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::string NetworkName(const ControllerNetwork& network) {
  return network.name.empty() ? "port" + std::to_string(network.port) : network.name;
}

bool AttachmentTable::Addresses(const RouteHop& hop, const Attachment& attachment) {
  if (attachment.ethernet) {
    return hop.address == attachment.address ||
           (!attachment.hostName.empty() && Lower(hop.address) == Lower(attachment.hostName));
  }
  const auto number = NodeNumber(hop.address);
  return number && number == NodeNumber(attachment.address);
}

void AttachmentTable::Forget(bool nodeRemoved) {
  stale_ = true;
  nodeRemoved_ = nodeRemoved_ || nodeRemoved;
}

void AttachmentTable::Enter(const Attachment& attachment) {
  const size_t index = all_.size();
  all_.push_back(attachment);
  const Attachment& entered = all_.back();
  ByAddress& network = byNetwork_[entered.network];
  if (entered.ethernet) {
    network.exact.emplace(entered.address, index);
    if (!entered.hostName.empty()) network.hostNames.emplace(Lower(entered.hostName), index);
  } else if (const auto number = NodeNumber(entered.address)) {
    network.numbers.emplace(*number, index);
  }
  byNode_[entered.node].push_back(index);
}

void AttachmentTable::AttachmentsOf(const Network::Impl& m, const Device& host) {
  if (host.kind == DeviceKind::Node) {
    for (const auto& link : host.links) Enter({&host, link.port, link.network, link.ethernet, link.address, link.hostName});
  } else if (&host != m.controller && host.networkPort != 0) {
    const ControllerNetwork* network = m.NetworkAt(host.networkPort);
    if (network == nullptr) return;
    Enter({&host, kDriveNetworkPort, NetworkName(*network), network->kind == LinkKind::Enet, host.linkAddress,
           host.hostName});
  } else if (!host.bridge.empty()) {
    // A bridge removed since leaves its drives on no network.
    const NetworkLink* link = m.BridgeLink(host.bridge);
    if (link == nullptr) return;
    Enter({&host, kDriveNetworkPort, link->network, false, host.linkAddress, {}});
  }
}

void AttachmentTable::MakeIfStale(const Network::Impl& m) {
  if (!stale_) return;
  all_.clear();
  byNetwork_.clear();
  byNode_.clear();
  nodesByName_.clear();
  stale_ = false;
  for (const auto& host : m.hosts)
    if (host->kind == DeviceKind::Node) nodesByName_.emplace(host->name, host.get());
  if (m.controller != nullptr) {
    bool hasBackplane = false;
    for (const auto& network : m.networks) {
      Enter({m.controller, network.port, NetworkName(network), network.kind == LinkKind::Enet, network.address,
             network.hostName});
      hasBackplane = hasBackplane || network.port == kBackplanePort;
    }
    if (!hasBackplane) Enter({m.controller, kBackplanePort, "backplane", false, "0", {}});
  }
  for (const auto& host : m.hosts) AttachmentsOf(m, *host);
}

void AttachmentTable::HostAppended(const Network::Impl& m, const Device& host) {
  if (stale_) return;
  if (host.kind == DeviceKind::Node) {
    if (nodeRemoved_) {
      stale_ = true;
      return;
    }
    nodesByName_.emplace(host.name, &host);
  }
  AttachmentsOf(m, host);
}

const Attachment* AttachmentTable::Find(const Network::Impl& m, std::string_view network, const RouteHop& hop) {
  MakeIfStale(m);
  const auto found = byNetwork_.find(std::string(network));
  if (found == byNetwork_.end()) return nullptr;
  const ByAddress& addresses = found->second;
  // The first attachment in the table's order that the address names, whichever way it names it.
  size_t first = all_.size();
  const auto consider = [&first](const auto& index, const auto& key) {
    const auto at = index.find(key);
    if (at != index.end()) first = std::min(first, at->second);
  };
  consider(addresses.exact, hop.address);
  if (!addresses.hostNames.empty()) consider(addresses.hostNames, Lower(hop.address));
  if (const auto number = NodeNumber(hop.address)) consider(addresses.numbers, *number);
  return first < all_.size() ? &all_[first] : nullptr;
}

const Attachment* AttachmentTable::PortOf(const Network::Impl& m, const Device* node, int port) {
  MakeIfStale(m);
  const auto found = byNode_.find(node);
  if (found == byNode_.end()) return nullptr;
  for (auto index = found->second.rbegin(); index != found->second.rend(); ++index)
    if (all_[*index].port == port) return &all_[*index];
  return nullptr;
}

const Device* AttachmentTable::NodeNamed(const Network::Impl& m, std::string_view name) {
  MakeIfStale(m);
  const auto found = nodesByName_.find(std::string(name));
  return found != nodesByName_.end() ? found->second : nullptr;
}

const NetworkLink* Network::Impl::BridgeLink(std::string_view bridge) const {
  const Device* node = attachments.NodeNamed(*this, bridge);
  if (node == nullptr) return nullptr;
  for (const auto& link : node->links) {
    if (link.port == kBridgeNodeNetworkPort && !link.ethernet) return &link;
  }
  return nullptr;
}

bool Network::Impl::AddressTaken(std::string_view network, std::string_view address) const {
  return attachments.Find(*this, network, RouteHop{0, std::string(address), false}) != nullptr;
}

}  // namespace devicesim
