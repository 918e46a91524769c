// The simulated network: one controller, the drives on its networks and the devices on their ports, found
// by path text (PathKey.h).
//
// Threads: a network has one lock. Every call takes it for its duration, so the user-interface thread may
// script changes while comparison threads and a notifier thread read. Inspect and Modify run their function
// under that lock: the function must not call back into the network (the lock is not re-entrant) and must
// not keep references to the device past its return. Change listeners are called after the lock is
// released, on the thread that made the change, in the order of the changes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicesim/Device.h"
#include "devicesim/Route.h"

namespace devicesim {

enum class Status {
  Ok,
  NotFound,           // no device at that path
  Unreachable,        // the device (or the drive it sits on) does not answer
  CommunicationLost,  // the drive's communication is lost for now
  NoValue,            // the device holds no such value (a parameter or datalink list it does not report)
  CipError,           // a CIP request failed: see the general status
  InvalidArgument,    // a request the device refuses (a port outside 1-14, a path already taken, too many bytes)
};
const char* StatusName(Status status);

// CIP general statuses the devices answer.
inline constexpr uint8_t kCipPathDestinationUnknown = 0x05;
inline constexpr uint8_t kCipAttributeNotSupported = 0x14;
inline constexpr uint8_t kCipTooMuchData = 0x15;
// The most bytes a CIP set stores.
inline constexpr size_t kMaxCipSetBytes = 128;

// A network of the controller: the controller port, its kind and the controller's own address on it.
// The network's name (empty: "port<n>") is what drivers and nodes attach to; an Ethernet network may give
// the controller a host name there too.
struct ControllerNetwork {
  int port = 0;
  LinkKind kind = LinkKind::Enet;
  std::string address;
  std::string name;
  std::string hostName;
};

// The controller: its device (identity, CIP objects), the driver and route from the workstation to it, and
// its networks. Its path is CipPathText(driver, route) unless the device names one.
struct Controller {
  Device device;
  std::string driver = "TCP-1";
  std::string route;
  std::vector<ControllerNetwork> networks;
};

// A controller as the host reads it.
struct ControllerInfo {
  std::string name;
  std::string driver;
  std::string route;
  std::string directCommPath;  // "!<driver>!!<route>"
  std::vector<ControllerNetwork> networks;
};

// One hop of a route: the port the hop leaves by and the link address there: an IP address text or a host
// name on Ethernet networks, a node number or slot (decimal text) on node links. The first hop addresses a
// node on the driver's network (its port is the workstation's own and is not looked at).
struct RouteHop {
  int port = 0;
  std::string address;
  bool ethernet = false;
};

// Where a route ends. A route that cannot be followed stops at the last node reached, which answers general
// status 1 with the extended status.
enum class RouteOutcome {
  Reached,
  Empty,         // no hop at all: reaches nothing
  Refused,       // a hop to the node's own address where the node refuses that: 0x0318
  NoSuchPort,    // the node has no such port: 0x0311
  NobodyThere,   // nobody at that link address (or an unknown driver network): 0x0312
  Unreachable,   // the node at that address does not answer: 0x0204
};
struct RouteEnd {
  RouteOutcome outcome = RouteOutcome::Empty;
  uint16_t extendedStatus = 0;
  std::string path;    // the node reached (Reached)
  int entryPort = 0;   // the port it was entered by
};
inline constexpr uint16_t kExtLinkAddressToSelf = 0x0318;
inline constexpr uint16_t kExtNoSuchPort = 0x0311;
inline constexpr uint16_t kExtLinkAddressNotAvailable = 0x0312;
inline constexpr uint16_t kExtUnconnectedTimeout = 0x0204;

// A request to a node's Message Router, its path already decoded into class, instance and attribute.
struct CipRequest {
  uint8_t service = 0;
  uint16_t classId = 0;
  uint32_t instance = 0;
  bool hasAttribute = false;
  uint16_t attribute = 0;
  Bytes data;
};
struct CipAnswer {
  uint8_t generalStatus = 0;
  std::vector<uint16_t> extendedStatus;
  Bytes data;
};

// CIP codes of the Message Router's answers.
namespace cip_code {
inline constexpr uint8_t kGetAttributesAll = 0x01;
inline constexpr uint8_t kGetAttributeList = 0x03;
inline constexpr uint8_t kGetAttributeSingle = 0x0E;
inline constexpr uint8_t kSetAttributeSingle = 0x10;
inline constexpr uint8_t kConnectionFailure = 0x01;
inline constexpr uint8_t kPathSegmentError = 0x04;
inline constexpr uint8_t kPartialTransfer = 0x06;
inline constexpr uint8_t kServiceNotSupported = 0x08;
inline constexpr uint8_t kAttributeListError = 0x0A;
inline constexpr uint8_t kReplyDataTooLarge = 0x11;
inline constexpr uint8_t kNotEnoughData = 0x13;
inline constexpr uint16_t kPortClass = 0xF4;
inline constexpr uint16_t kTcpIpClass = 0xF5;
inline constexpr uint16_t kEntryPortAttribute = 8;
}  // namespace cip_code

// What a script changed on a device, for the drive database's notifier.
enum class ChangeKind {
  Parameter,         // id = parameter number, value = new value
  VirtualParameter,  // id = parameter number, value = new value
  DatalinkEnables,   // value = configured | active << 8
  StatusWord,        // value = new status word
  Flag,              // id = flag, value = 0/1
  Text,              // id = text id
  Languages,
  CipAttribute,      // id = channel (1/2)
  Reachability,      // value = the Reachability
  Replaced,          // the identity changed (new revision, language, ...): online trees are no longer valid
  LinkSource,        // id = sink parameter, value = source parameter
  ProcessDisplay,    // id = entry
  FeedbackText,      // the text reported beside the status word
  Attribute,         // id = device attribute, value = new value
};
struct Change {
  std::string path;  // primary path of the device ("<drive path>#<port>" for port devices)
  ChangeKind kind = ChangeKind::Parameter;
  int id = 0;
  int64_t value = 0;
};
using ChangeListener = std::function<void(const Change&)>;

// Whether a scripted change is reported to the listeners.
enum class Notify { Yes, No };

class Network {
 public:
  Network();
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // ---- the registry ---------------------------------------------------------------------------------------
  // Sets the controller (replacing one set before; drives added earlier keep the paths they got). Invalid-
  // Argument when it has no path, a path is taken, or a network's port or address is not valid.
  Status SetController(Controller controller);
  std::optional<ControllerInfo> ControllerDetails() const;
  // Adds a drive and the devices on its ports. A drive with a network port gets two further paths: the
  // direct path from the driver (CipPathText(driver, hop)) and the controller route followed by the hop;
  // without its own path the first becomes its primary path. A drive under a bridge joins the bridge's node
  // network at its node number. InvalidArgument when it has no path, a path is taken, a port is outside 1-14,
  // its network port is not one of the controller's, or, under a bridge, it also names a network port, the
  // bridge has no node network, its address is no node number 0-255 or someone is at that address already.
  Status AddDevice(Device device);
  // Removes a drive (with its port devices) or the controller. A port device is removed from its drive.
  Status RemoveDevice(std::string_view path);
  Status AddAlias(std::string_view path, std::string_view alias);
  // The primary path of the device at `path` ("<primary>#<port>" for port devices); nullopt when none. A
  // spliced path ("!!!CIPPATH!!!<driver>!<route bytes>") that names no device leads to the device its route
  // reaches hop by hop (through bridges), as the communication server reaches it.
  std::optional<std::string> PrimaryPath(std::string_view path) const;
  std::optional<std::string> PrimaryPath(std::u16string_view path) const;
  // The path of the drive or controller with that name (exact), nullopt when none.
  std::optional<std::string> PathOfName(std::string_view name) const;
  // Primary paths of the controller and the drives, in the order they were added.
  std::vector<std::string> DevicePaths() const;
  // The route from the controller to the drive at `path` (the host's DirectCommPathExtension); nullopt when
  // the drive is not on a controller network.
  std::optional<std::string> ControllerToDeviceRoute(std::string_view path) const;

  // ---- unchecked access (any reachability) ---------------------------------------------------------------
  Status Inspect(std::string_view path, const std::function<void(const Device&)>& read) const;
  // Identity changes made here do not refresh the Identity object's attributes (ScriptIdentity does); paths
  // and aliases change only through AddAlias.
  Status Modify(std::string_view path, const std::function<void(Device&)>& write);

  // ---- online operations: fail with Unreachable / CommunicationLost as the drive's reachability says ------
  // Ok, Unreachable, CommunicationLost or NotFound.
  Status Reach(std::string_view path) const;
  Status ReadIdentity(std::string_view path, Identity& identity) const;
  // The status word answers while communication is lost (with kStatusCommunicationLost set).
  Status ReadStatusWord(std::string_view path, uint32_t& statusWord) const;
  Status ReadParameter(std::string_view path, int number, int32_t& value) const;
  Status WriteParameter(std::string_view path, int number, int32_t value);
  Status ReadVirtualParameter(std::string_view path, int number, int32_t& value) const;
  // NoValue for an item the device does not report.
  Status ReadDiagnosticItem(std::string_view path, int item, int32_t& value) const;
  Status WriteVirtualParameter(std::string_view path, int number, int32_t value);
  // A further device attribute (the configuration-change values 23-25, ...); NoValue when the device holds
  // none of its own.
  Status ReadAttribute(std::string_view path, int attribute, int32_t& value) const;
  Status WriteAttribute(std::string_view path, int attribute, int32_t value);
  // The values of the list's datalink parameters (0 for one the device holds no value for); NoValue for a
  // list the device does not have.
  Status ReadDatalinkList(std::string_view path, int list, std::vector<int32_t>& values) const;
  // Writes the first values into the list's parameters (extra values are ignored, missing ones left alone).
  Status WriteDatalinkList(std::string_view path, int list, std::span<const int32_t> values);
  Status ReadEnables(std::string_view path, DatalinkEnables& enables) const;
  Status ReadStaticAssembly(std::string_view path, StaticAssembly& assembly) const;
  Status WriteActiveStaticAssembly(std::string_view path, int number);
  // The links of assembly `number`: outputs when `outputs`, else inputs; entries beyond 21 are dropped,
  // missing ones become 0.
  Status WriteStaticAssemblyLinks(std::string_view path, int number, bool outputs, std::span<const int32_t> links);
  Status WriteConfiguredEnables(std::string_view path, uint8_t configured);
  // The language the device speaks from now on: InvalidArgument for one it does not offer. The name it gave its
  // former language (text 24) goes with it; its configuration-change values stay (no configuration value moved).
  Status WriteLanguage(std::string_view path, int language);
  // A get: with request data, the reply scripted for (attribute, request data) if any; otherwise the stored
  // bytes. CipError with general status 0x14 (the instance has other attributes) or 0x05 (it has none) for
  // an attribute the device lacks, or the scripted reply's non-zero status.
  Status CipGet(std::string_view path, CipChannel channel, const CipAddress& address, std::span<const uint8_t> request,
                CipReply& reply) const;
  // A set: stores the bytes in an attribute the device has. CipError with 0x14 / 0x05 for one it lacks, 0x15
  // for more than kMaxCipSetBytes bytes.
  Status CipSet(std::string_view path, CipChannel channel, const CipAddress& address, std::span<const uint8_t> data,
                uint8_t& generalStatus);
  // Every attribute of one instance, ascending (for the services that answer all attributes); none when the
  // device lacks the instance.
  Status CipInstanceAttributes(std::string_view path, CipChannel channel, uint16_t classId, uint32_t instance,
                               std::vector<std::pair<uint16_t, Bytes>>& attributes) const;

  // ---- scripting (tests, and the device side of scripted scenarios) --------------------------------------
  // Each answers NotFound for an unknown path and Ok otherwise, whatever the reachability; with Notify::Yes
  // the change goes to the listeners.
  Status ScriptParameter(std::string_view path, int number, int32_t value, Notify notify = Notify::Yes);
  Status ScriptVirtualParameter(std::string_view path, int number, int32_t value, Notify notify = Notify::Yes);
  Status ScriptEnables(std::string_view path, DatalinkEnables enables, Notify notify = Notify::Yes);
  Status ScriptStatusWord(std::string_view path, uint32_t statusWord, Notify notify = Notify::Yes);
  Status ScriptFlag(std::string_view path, int flag, bool value, Notify notify = Notify::Yes);
  Status ScriptAttribute(std::string_view path, int attribute, int32_t value, Notify notify = Notify::Yes);
  Status ScriptText(std::string_view path, int text, std::u16string value, Notify notify = Notify::Yes);
  Status ScriptLanguages(std::string_view path, std::vector<int> languages, Notify notify = Notify::Yes);
  // A parameter link of the device: `sink` takes its value from `source` (0 removes the link).
  Status ScriptLinkSource(std::string_view path, int sink, int source, Notify notify = Notify::Yes);
  // One entry of the device's process display.
  Status ScriptProcessDisplay(std::string_view path, int entry, ProcessDisplayValue value,
                              Notify notify = Notify::Yes);
  // The feedback text the drive reports beside its status word.
  Status ScriptFeedbackText(std::string_view path, std::u16string text, Notify notify = Notify::Yes);
  // Stores (or creates) an attribute.
  Status ScriptCipAttribute(std::string_view path, CipChannel channel, const CipAddress& address, Bytes data,
                            Notify notify = Notify::Yes);
  // The reply to a get of `address` that carries exactly `request` as its data.
  Status ScriptCipReply(std::string_view path, CipChannel channel, const CipAddress& address, Bytes request,
                        CipReply reply);
  // Replaces the device's identity (new revision, language, ...) and its Identity object; reported as
  // Replaced.
  Status ScriptIdentity(std::string_view path, const Identity& identity, Notify notify = Notify::Yes);
  // Reachability of the drive (a port device's path names its drive).
  Status MakeUnreachable(std::string_view path, Notify notify = Notify::Yes);
  Status MakeReachable(std::string_view path, Notify notify = Notify::Yes);
  // Communication is lost until `tick` (GetTickCount64 milliseconds) / for `ms` from now.
  Status LoseCommunicationUntil(std::string_view path, uint64_t tick, Notify notify = Notify::Yes);
  Status LoseCommunicationFor(std::string_view path, uint64_t ms, Notify notify = Notify::Yes);

  // ---- the CIP network: routes hop by hop, and each node's Message Router -------------------------------
  // Adds a node (DeviceKind::Node, with a name, its links and a path of its own). InvalidArgument when a
  // link has no network or a port outside 1-14, or the path is taken.
  Status AddNode(Device node);
  // The node network a drive under the node of that name joins: the network of the node's NODE link on port 2,
  // the port by which a bridge reaches the modules under it; nullopt when there is no node of that name or it
  // has no such link.
  std::optional<std::string> BridgeNodeNetwork(std::string_view bridge) const;
  // The network on the controller's port `port` by name ("port<n>" when the file names none); nullopt when
  // the controller has no network there.
  std::optional<std::string> ControllerNetworkName(int port) const;
  // The name of the device attached to the network `network` at the link address `address` (an IP address or
  // host name on Ethernet, a node number on a node network), as a hop there would reach it; nullopt when none.
  std::optional<std::string> DeviceAt(std::string_view network, std::string_view address) const;
  // The network a driver of the workstation is attached to. The controller's driver is attached, unless set
  // here, to the controller network that its route's first hop addresses.
  void SetDriverNetwork(std::string_view driver, std::string_view network);
  // Where a route from the driver leads (see RouteHop); the hops in the order of the route.
  RouteEnd FollowRoute(std::string_view driver, std::span<const RouteHop> hops) const;
  // The Message Router of the node at `path`, entered by `entryPort`, answering one request.
  CipAnswer Execute(std::string_view path, int entryPort, const CipRequest& request);
  // A general status the node answers to a service of a class and instance (0 removes it), and the most data
  // bytes it answers there (Get_Attributes_All above it 0x11; Get_Attribute_List 0x06 with the entries that
  // fit).
  Status ScriptServiceStatus(std::string_view path, const CipServiceKey& key, uint8_t generalStatus);
  Status ScriptReplyLimit(std::string_view path, const CipServiceKey& key, size_t bytes);
  // The bytes of an object whose data the node reads and writes (classes 108 by byte offset and 114 by address,
  // 4 bytes an element): the object read (0x4C) and write (0x4D; 0x4B for 114) services answer from them. A
  // snapshot (class 178) is read whole by 0x4C without request data.
  Status ScriptObjectBytes(std::string_view path, uint16_t classId, uint32_t instance, Bytes bytes);
  std::optional<Bytes> ObjectBytes(std::string_view path, uint16_t classId, uint32_t instance);

  // Listeners of scripted changes; the id removes one again.
  int AddListener(ChangeListener listener);
  void RemoveListener(int id);

  struct Impl;  // the state behind the network (src/NetworkImpl.h)

 private:
  // The device a spliced path's route reaches; nullopt for another text or a route that reaches nothing.
  std::optional<std::string> RoutedPath(std::string_view path) const;
  // The longest route a spliced path may carry.
  static constexpr size_t kMaxRouteBytes = 512;

  std::unique_ptr<Impl> impl_;
};

}  // namespace devicesim
