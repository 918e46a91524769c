// The state behind Network and the helpers its operations share. Everything here runs under `lock`,
// except DeliverChanges.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "NetworkAttachments.h"
#include "devicesim/Network.h"

namespace devicesim {

struct Network::Impl {
  mutable std::mutex lock;
  std::vector<std::unique_ptr<Device>> hosts;  // the controller, the drives and the nodes, in the order added
  Device* controller = nullptr;
  std::string driver;
  std::string route;
  std::vector<ControllerNetwork> networks;
  std::map<std::string, std::string> driverNetworks;  // workstation driver -> network name
  std::map<std::string, Device*> index;  // canonical path key -> drive or controller
  std::map<int, ChangeListener> listeners;
  int nextListener = 1;
  // Made from the hosts when first asked, kept while hosts are appended (each is told to it), forgotten at any
  // other change of the hosts or the controller.
  mutable AttachmentTable attachments;

  // A device found by path: the device itself, the drive or controller it is (or sits on), and its port.
  struct Found {
    Device* device = nullptr;
    Device* host = nullptr;
    int port = 0;
    explicit operator bool() const { return device != nullptr; }
  };
  Found Find(std::string_view path) const;
  static std::string PrimaryPathOf(const Found& found);
  const ControllerNetwork* NetworkAt(int port) const;
  // The bridge node's link to the node network the drives under it join; nullptr when it has none.
  const NetworkLink* BridgeLink(std::string_view bridge) const;
  // Whether a device is attached to the named network at that link address.
  bool AddressTaken(std::string_view network, std::string_view address) const;
  // Ok when the device's drive answers data requests now, else why not.
  static Status OnlineStatus(const Found& found);
  // Under the lock: `act`(device) for the device at `path` when it answers now; else NotFound or why not.
  template <class Act>
  Status WhenOnline(std::string_view path, Act&& act) const {
    std::lock_guard<std::mutex> guard(lock);
    const Found found = Find(path);
    if (!found) return Status::NotFound;
    const Status status = OnlineStatus(found);
    return status == Status::Ok ? act(*found.device) : status;
  }
  // Adds the device's path keys to the index; InvalidArgument (nothing added) when one is taken.
  Status IndexPaths(Device& host, const std::vector<std::string>& paths);
  void UnindexHost(const Device* host);
  // The listeners to tell, copied so that they run outside the lock.
  std::vector<ChangeListener> ListenersCopy() const;
};

// The answer of an object whose bytes the node keeps (ObjectStore.cpp); nullopt for any other request.
std::optional<CipAnswer> AnswerObjectBytes(Device& device, const CipRequest& request);

// Calls each listener with each change (outside the lock).
void DeliverChanges(const std::vector<ChangeListener>& listeners, const std::vector<Change>& changes);

// Current time of the platform clock (GetTickCount64).
uint64_t NowTick();

}  // namespace devicesim
