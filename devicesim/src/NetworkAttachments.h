// The network's attachments (every node's ports on named networks, in the order of the hosts) with what finds
// one: by network and link address, by node and port, and the bridge nodes by name. A loader adds thousands of
// devices, each looked for at its address before it is added, and a route follows each hop: made once and kept
// while devices are added, they cost what the network's size costs, once. Everything here runs under the
// network's lock.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "devicesim/Network.h"

namespace devicesim {

struct Attachment {
  const Device* node = nullptr;
  int port = 0;
  std::string network;
  bool ethernet = true;
  std::string address;
  std::string hostName;
};

// A controller network's name: as the file names it, else "port<n>".
std::string NetworkName(const ControllerNetwork& network);

class AttachmentTable {
 public:
  // Whether the hop's link address names the attachment: an IP text exactly or a host name in any letter case
  // on Ethernet, the same number on node links.
  static bool Addresses(const RouteHop& hop, const Attachment& attachment);

  // The first attachment to `network` that the hop's address names, or null.
  const Attachment* Find(const Network::Impl& m, std::string_view network, const RouteHop& hop);
  // The last attachment of `node` by `port`, or null.
  const Attachment* PortOf(const Network::Impl& m, const Device* node, int port);
  // The first node of that name (the one a drive under a bridge of that name joins), or null.
  const Device* NodeNamed(const Network::Impl& m, std::string_view name);

  // `host` was appended to the network's hosts.
  void HostAppended(const Network::Impl& m, const Device& host);
  // Anything else changed: the controller, or a host went.
  void Forget(bool nodeRemoved);

 private:
  struct ByAddress {
    std::unordered_map<std::string, size_t> exact;      // Ethernet: the IP text
    std::unordered_map<std::string, size_t> hostNames;  // Ethernet: the host name in lower case
    std::unordered_map<int, size_t> numbers;            // node links: the node number
  };
  void MakeIfStale(const Network::Impl& m);
  void Enter(const Attachment& attachment);
  void AttachmentsOf(const Network::Impl& m, const Device& host);

  bool stale_ = true;
  // A node removed may have left drives under its name on no network, which a node of that name added later
  // would take up again: the table is then made anew at each added node.
  bool nodeRemoved_ = false;
  std::vector<Attachment> all_;
  std::unordered_map<std::string, ByAddress> byNetwork_;
  std::unordered_map<const Device*, std::vector<size_t>> byNode_;
  std::unordered_map<std::string, const Device*> nodesByName_;
};

}  // namespace devicesim
