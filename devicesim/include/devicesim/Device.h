// One simulated device: a drive (host, port 0), a peripheral on one of its ports 1-14, or a controller.
//
// A device holds what the drive reports about itself online. What all devices of one kind share (parameter
// tables, names, limits, defaults) is the drive database's: the device holds only its own values, so a
// parameter the device holds no value for reads "no value" and its reader takes the database default.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace devicesim {

using Bytes = std::vector<uint8_t>;

// Node: a device of the CIP network that is neither drive nor controller (a bridge, an adapter, a rack).
enum class DeviceKind { Drive, Peripheral, Controller, Node };

// Who the device is: its CIP identity, and the codes the drive database finds its database by.
struct Identity {
  uint16_t vendorId = 1;
  uint16_t deviceType = 0;    // CIP device (product) type, e.g. 123
  uint16_t productCode = 0;   // family + 256 x config for a drive without a connected comm module
  uint8_t majorRevision = 1;
  uint8_t minorRevision = 1;
  uint32_t serialNumber = 0;
  std::string productName;    // the Identity object's product name, UTF-8 (at most 32 characters of Windows-1252)
  std::string templateId;     // the drive database's template ("DRV20"); empty for controllers
  int family = 0;
  int config = 0;
  int language = 0;           // language index: 0 English, 1 French, 2 Spanish, 3 Italian, 4 German, ...
  int rating = 0;
  int customCode = 0;
  // The rating options the device reports with its rating; without them, those its database gives the rating.
  std::optional<int> ratingOptions;
};

// Reachability of a drive and everything on its ports.
enum class Reachability {
  Online,
  Unreachable,        // nothing answers
  CommunicationLost,  // until a time on the platform clock: the status word reports it, data does not answer
};

// Status word bit the drive reports while its communication is lost (or not yet back after a reset).
inline constexpr uint32_t kStatusCommunicationLost = 0x10000;

// One CIP attribute: class, instance, attribute.
struct CipAddress {
  uint16_t classId = 0;
  uint32_t instance = 0;
  uint16_t attribute = 0;
  auto operator<=>(const CipAddress&) const = default;
};

// The two attribute maps of a device: channel 1, and the second channel that the virtual requests address.
enum class CipChannel { First = 1, Second = 2 };

// A reply scripted for a get that carries request data: a CIP general status (0 = success) and the data.
struct CipReply {
  uint8_t generalStatus = 0;
  Bytes data;
};

// The drive's datalink enables: bit 0x01 command/reference, 0x02 A, 0x04 B, 0x08 C, 0x10 D. The configured
// mask is what the adapter was set to; the active mask is what it runs with (taken over by an adapter reset).
// An adapter leaves the factory with command and reference on and no datalink, as its database's default.
struct DatalinkEnables {
  static constexpr uint8_t kCommandAndReference = 0x01;
  uint8_t configured = kCommandAndReference;
  uint8_t active = kCommandAndReference;
};

// The static assembly of a drive with an embedded controller: the number of the active assembly (0 = none)
// and, per assembly number, its output and input link lists (the parameter numbers the links carry, 0 = not
// set).
inline constexpr size_t kStaticAssemblyLinks = 21;
struct StaticAssemblyLinks {
  std::array<int32_t, kStaticAssemblyLinks> outputs{};
  std::array<int32_t, kStaticAssemblyLinks> inputs{};
  bool operator==(const StaticAssemblyLinks&) const = default;
};
struct StaticAssembly {
  int active = 0;
  std::map<int, StaticAssemblyLinks> links;
};

struct CipMap {
  std::map<CipAddress, Bytes> attributes;
  // Keyed by the attribute and the request data of the get.
  std::map<std::pair<CipAddress, Bytes>, CipReply> scriptedReplies;
};

// A port by which a node is attached to a named network of the CIP network, with its link address there (IP
// address text on Ethernet networks, node number or slot on node links) and, on Ethernet, a host name that
// names the same link address.
struct NetworkLink {
  int port = 0;
  std::string network;
  bool ethernet = true;
  std::string address;
  std::string hostName;
};

// What a device's Message Router answers for one service to one class and instance, whatever the attribute:
// a scripted general status, or a limit on the reply's data bytes.
struct CipServiceKey {
  uint16_t classId = 0;
  uint32_t instance = 0;
  uint8_t service = 0;
  auto operator<=>(const CipServiceKey&) const = default;
};

// One entry of the drive's process display: two values and a text.
struct ProcessDisplayValue {
  int32_t a = 0;
  int32_t b = 0;
  std::u16string text;
  bool operator==(const ProcessDisplayValue&) const = default;
};

struct Device {
  DeviceKind kind = DeviceKind::Drive;
  std::string name;                  // e.g. "Drive1" (may be empty)
  std::string path;                  // primary path text, as written
  std::vector<std::string> aliases;  // further path texts, as written
  Identity identity;

  // Where a drive or controller sits: the controller port (its network) and its link address there (IP
  // address text on ENET networks, node number on NODE networks). Port 0 = not on a controller network.
  int networkPort = 0;
  std::string linkAddress;
  std::string hostName;  // a host name naming the same link address on an Ethernet network ("" none)
  // A drive under a node network bridge: the bridge node's name. The drive sits by its port 2 on the bridge's
  // node network (Network::BridgeNodeNetwork) at `linkAddress`, a node number; "" for any other device.
  std::string bridge;

  std::map<int, int32_t> parameters;         // normal parameter table: number -> value
  std::map<int, int32_t> virtualParameters;  // virtual parameter table (dual-channel devices)
  std::map<int, int32_t> diagnosticItems;    // diagnostic item -> value (an adapter's active addresses, ...)
  // Datalink lists: list id (10-13, 20-23 on drives, 50/51 on adapters) -> the datalink parameters that
  // hold the list's values, in order.
  std::map<int, std::vector<int>> datalinkLists;
  DatalinkEnables enables;
  StaticAssembly staticAssembly;

  uint32_t statusWord = 0;                  // device attribute 107 as stored (see EffectiveStatusWord)
  std::map<int, int32_t> attributes;        // further device attributes (202, 503, 23-25, ...)
  // How often its configuration was changed online (a parameter, datalink, enable or static-assembly value
  // written that differs from the one held) since the device was made: each configuration-change value it
  // reports has moved on as far from the value its database gives, when it holds none of its own.
  uint32_t configurationChanges = 0;
  // The highest value each configuration-change attribute has held, as the signed number the device reports: a
  // change moves the value past it, so that the device never reports again a value it reported with another
  // configuration, nor one below it (a value given back below zero included).
  std::map<int, int32_t> configurationChangeHighest;
  std::set<int> lackedAttributes;           // device attributes it does not report, whatever its database holds
  std::map<int, bool> flags;                // device flags (3, 17, 25, 2013, 2023, 2026, ...)
  std::map<int, std::u16string> texts;      // device texts (16 status text, 24 language name, ...)
  std::vector<int> languages;               // language indexes available, ascending
  std::u16string feedbackText;              // what the drive reports beside its status word
  std::map<int, int32_t> linkSources;       // parameter links: sink parameter -> source parameter
  std::map<int, ProcessDisplayValue> processDisplay;  // process display entries by number

  CipMap cip[2];  // [0] channel 1, [1] channel 2
  std::map<CipServiceKey, uint8_t> serviceStatuses;  // scripted general statuses
  // The data of controller objects read and written byte by byte (user templates by offset, user memory by
  // address), by class and instance.
  std::map<std::pair<uint16_t, uint32_t>, Bytes> objectBytes;
  std::map<CipServiceKey, size_t> replyLimits;       // most reply data bytes a service answers

  // Nodes: the ports by which the node sits on named networks (drives and controllers get theirs from the
  // controller's networks), and whether a hop to its own link address is refused (1/0x0318) rather than
  // reaching the node itself.
  std::vector<NetworkLink> links;
  bool refusesSelfHop = false;

  // Devices on the ports 1-14 of a drive (peripherals, adapters, the comm module).
  std::map<int, std::unique_ptr<Device>> ports;

  // Reachability as set; a loss of communication ends at `communicationLostUntil` (GetTickCount64 ms).
  Reachability reachability = Reachability::Online;
  uint64_t communicationLostUntil = 0;

  Device() = default;
  Device(const Device& other);
  Device& operator=(const Device& other);
  Device(Device&&) noexcept = default;
  Device& operator=(Device&&) noexcept = default;

  CipMap& Cip(CipChannel channel) { return cip[channel == CipChannel::Second ? 1 : 0]; }
  const CipMap& Cip(CipChannel channel) const { return cip[channel == CipChannel::Second ? 1 : 0]; }

  // Reachability at tick `now`: a loss of communication whose time has passed reads Online.
  Reachability ReachabilityAt(uint64_t now) const;
  // The status word as the drive reports it at `now`: with kStatusCommunicationLost while communication is lost.
  uint32_t EffectiveStatusWord(uint64_t now) const;

  // Fills the Identity object (class 1, instance 1, attributes 1-7) of channel 1 from `identity`, keeping
  // attributes already present unless `replace`.
  void ApplyIdentityAttributes(bool replace);
  // One change of its configuration made online: each configuration-change value the device holds (attributes
  // 23 to 25) moves on past the highest it has held (the largest value, once held, stays), and
  // `configurationChanges` counts it.
  void NoteConfigurationChange();
  // A configuration-change value given to the device (a download's): held from now on, remembered as held.
  void SetConfigurationChangeValue(int attribute, int32_t value);
  // The language list as the drive database writes it: ",c1,c2,...,cn," ("" when empty).
  std::u16string LanguageListText() const;
};

// The Identity object's class and instance.
inline constexpr uint16_t kIdentityClass = 1;
inline constexpr uint32_t kIdentityInstance = 1;
// The configuration-change values a device reports: the first channel's while it is not enabled (23) and while
// it is (24), the second channel's (25).
inline constexpr int kConfigurationChangeAttributes[] = {23, 24, 25};
// The device text that names the language the device speaks, in its own words ("Deutsch").
inline constexpr int kLanguageNameText = 24;

}  // namespace devicesim
