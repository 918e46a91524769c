// The network at work: finding devices, their values online, CIP attributes, reachability on the platform
// clock, scripted changes and their listeners, and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

#include "devicesim/Network.h"
#include "devicesim/PathKey.h"
#include "kpl/base/utf.h"
#include "kpl/kpltest.h"

namespace devicesim {
namespace {

// The hex after the driver name is a CIP route in port segments. 12 stands for port 2 with the
// 0x10 bit set, which says that a length and a text address follow. 04 is that length, and 31 2e
// 32 33 spell "1.23", the link address MakeDrive gives the drive. Changing either one without the
// other breaks nearly every test here.
constexpr char kDrive[] = "!!!CIPPATH!!!TCP-1!12 04 31 2e 32 33";
// The "#5" suffix picks the device on port 5 of the drive named before it, which is where
// MakeDrive puts the adapter.
constexpr char kAdapter[] = "!!!CIPPATH!!!TCP-1!12 04 31 2e 32 33#5";

Controller MakeController() {
  Controller controller;
  controller.device.name = "C";
  controller.route = "01 00";
  controller.networks = {{2, LinkKind::Enet, "1.2.3.1", "", ""}, {3, LinkKind::Node, "0", "", ""}};
  return controller;
}

// The drive sets no path of its own. Its primary path follows from networkPort and linkAddress, so
// kDrive names it only while it stays on port 2 at 1.23. Tests that place it elsewhere set a path
// themselves.
Device MakeDrive() {
  Device drive;
  drive.name = "D";
  drive.networkPort = 2;
  drive.linkAddress = "1.23";
  // The numbers are chosen so that byte order shows when they are read as attributes: 276 is
  // 0x0114 and the serial number has four different bytes.
  drive.identity = Identity{1, 123, 276, 3, 1, 0x01020304, "Drive 20", "DRV20", 20, 1, 0, 0, 0, std::nullopt};
  drive.parameters = {{1, 500}, {300, 7}, {301, 8}};
  // List 10 is backed by parameters 300 and 301, which hold 7 and 8. List 11 is backed by 302 and
  // 303, which hold nothing at first, so the two lists cover both the valued and the unvalued
  // case.
  drive.datalinkLists = {{10, {300, 301}}, {11, {302, 303}}};
  auto adapter = std::make_unique<Device>();
  adapter->kind = DeviceKind::Peripheral;
  adapter->identity.templateId = "ADP0-32";
  // Configured enables come first, active ones second. They differ on purpose, so that a read that
  // mixes them up shows.
  adapter->enables = {0x03, 0x01};
  adapter->parameters = {{2, 1}};
  drive.ports.emplace(5, std::move(adapter));
  return drive;
}

// Each test starts from one controller and one drive with an adapter, and gathers in "changes"
// what the network reports to its listeners. Tests drive the public calls of the network and then
// compare both the values read back and this record.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A manual clock moves only when a test advances it, so timed losses of communication end at
    // an exact tick and not by the speed of the machine.
    kpl::test::Clock::useManual(1'000'000);
    // The controller goes in before the drive, because the drive's networkPort must name one of
    // the controller's networks; a port that is none of them is refused.
    ASSERT_EQ(network.SetController(MakeController()), Status::Ok);
    ASSERT_EQ(network.AddDevice(MakeDrive()), Status::Ok);
    // The listener is added last, so the record holds nothing of the setup and a test can compare
    // it from its first entry.
    network.AddListener([this](const Change& change) { changes.push_back(change); });
  }
  // The clock setting is not part of the fixture object, so it has to be put back here or later
  // tests would run on a stopped clock.
  void TearDown() override { kpl::test::Clock::useReal(); }

  Network network;
  std::vector<Change> changes;
};

// Different spellings must lead to one primary path, which is the form the network hands out.
// Letter case, surrounding spaces, two or three leading exclamation marks and a route that starts
// with the controller's own 01 00 make no difference; an unknown address, an empty port or an
// empty path gives no value.
TEST_F(NetworkTest, FindsDevicesByEveryFormOfTheirPaths) {
  const struct {
    std::string path;
    std::optional<std::string> primary;
  } cases[] = {
      {kDrive, kDrive},
      {"  !!cippath!!!tcp-1!12 04 31 2E 32 33 ", kDrive},
      {"!!!CIPPATH!!!TCP-1!01 00 12 04 31 2e 32 33", kDrive},  // through the controller
      {kAdapter, kAdapter},
      {"!!CIPPATH!!!TCP-1!01 00 12 04 31 2e 32 33#5", kAdapter},
      {"!!!CIPPATH!!!TCP-1!01 00", "!!!CIPPATH!!!TCP-1!01 00"},  // the controller
      {std::string(kDrive) + "#4", std::nullopt},              // no device on port 4
      {"!!!CIPPATH!!!TCP-1!12 04 31 2e 32 34", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(network.PrimaryPath(c.path), c.primary) << c.path;
  // The UTF-16 overload has to fold paths in the same way as the UTF-8 one.
  EXPECT_EQ(network.PrimaryPath(std::u16string(u"!!CIPPATH!!!TCP-1!12 04 31 2e 32 33#5")), kAdapter);
  EXPECT_EQ(network.PathOfName("D"), kDrive);
  EXPECT_EQ(network.PathOfName("C"), "!!!CIPPATH!!!TCP-1!01 00");
  EXPECT_EQ(network.PathOfName("X"), std::nullopt);
  // This is the part of the route from the controller on, without driver name or controller slot.
  // A port device has no such route of its own, so the adapter gives no value.
  EXPECT_EQ(network.ControllerToDeviceRoute(kDrive), "12 04 31 2e 32 33");
  EXPECT_EQ(network.ControllerToDeviceRoute(kAdapter), std::nullopt);

  ASSERT_EQ(network.AddAlias(kDrive, "sim:std"), Status::Ok);
  // An alias stands for the drive's whole path, so a port suffix may follow it, and its letter
  // case does not count.
  EXPECT_EQ(network.PrimaryPath("SIM:STD#5"), kAdapter);
  // An alias is compared by its folded form. This spelling has two leading marks where the primary
  // path has three, and it still clashes with the controller's path.
  EXPECT_EQ(network.AddAlias(kDrive, "!!CIPPATH!!!TCP-1!01 00"), Status::InvalidArgument);  // the controller's
  EXPECT_EQ(network.AddAlias(kAdapter, "sim:adapter"), Status::InvalidArgument);  // named by the drive's path
  EXPECT_EQ(network.AddAlias("sim:none", "sim:x"), Status::NotFound);
}

// A spliced path that names no device (a route through a bridge) finds the device its route reaches, as the
// communication server's requests reach it; a route that ends elsewhere, or a malformed one, finds none.
TEST_F(NetworkTest, FindsADeviceByTheRouteOfASplicedPathThroughABridge) {
  Device bridge;
  bridge.kind = DeviceKind::Node;
  bridge.name = "Br";
  bridge.path = "!!!NODE!!!Br";
  // The link puts the bridge on the same network "port2" as the drive, at 1.30. That is why a
  // route may enter the bridge on port 2 and leave through port 2 again to reach 1.23.
  bridge.links = {{2, "port2", true, "1.30", ""}};
  ASSERT_EQ(network.AddNode(std::move(bridge)), Status::Ok);
  // A driver reaches nothing by route until it is tied to a network. TCP-2 in the table below is
  // never tied to one, so the same hops find no device through it.
  network.SetDriverNetwork("TCP-1", "port2");
  // The first segment, 12 04 31 2e 33 30, goes to 1.30 and the second, 12 04 31 2e 32 33, to 1.23.
  // No device is registered under this text, so it can only be resolved by following the hops.
  const std::string throughBridge = "!!!CIPPATH!!!TCP-1!12 04 31 2e 33 30 12 04 31 2e 32 33";
  const struct {
    std::string path;
    std::optional<std::string> primary;
  } cases[] = {
      {throughBridge, kDrive},
      {" !!CIPPATH!!!TCP-1!12 04 31 2E 33 30 12 04 31 2E 32 33 ", kDrive},
      {throughBridge + "#5", kAdapter},
      {throughBridge + "#4", std::nullopt},                                  // no device on port 4
      {"!!!CIPPATH!!!TCP-1!12 04 31 2e 33 30", "!!!NODE!!!Br"},              // the bridge itself
      {"!!!CIPPATH!!!TCP-1!12 04 31 2e 33 30 12 04 31 2e 32 34", std::nullopt},  // nobody at 1.24
      {"!!!CIPPATH!!!TCP-1!12 04 31 2e 33 30 03 04", std::nullopt},          // the bridge has no port 3
      {"!!!CIPPATH!!!TCP-1!12 04 31 2e 33", std::nullopt},                   // a segment cut short
      {"!!!CIPPATH!!!TCP-1!12 0", std::nullopt},                             // a lone digit
      {"!!!CIPPATH!!!TCP-1!zz", std::nullopt},
      {"!!!CIPPATH!!!!12 04 31 2e 33 30", std::nullopt},                     // no driver
      {"!!!CIPPATH!!!TCP-2!12 04 31 2e 33 30", std::nullopt},                // a driver on no network
  };
  for (const auto& c : cases) EXPECT_EQ(network.PrimaryPath(c.path), c.primary) << c.path;
  EXPECT_EQ(network.PrimaryPath(kpl::Utf16FromUtf8(throughBridge)), kDrive);
  // The spliced path is first turned into the primary path, and that one is then checked for
  // reachability.
  EXPECT_EQ(network.Reach(*network.PrimaryPath(throughBridge)), Status::Ok);
}

// A drive under a node network bridge sits on the bridge's node network (its link on port 2) at its node number:
// the spliced path's last hops, the bridge's port 2 and the node number, reach it and its adapter, and nothing
// else does; the bridge's reachability and presence decide whether the route gets there.
TEST_F(NetworkTest, ADriveUnderANodeNetworkBridgeIsReachedThroughTheBridgesNodeNetwork) {
  Device bridge;
  bridge.kind = DeviceKind::Node;
  bridge.name = "Dnb";
  bridge.path = "!!!NODE!!!Dnb";
  // The bridge is in backplane slot 4 and is node 1 on "Line4". The network on its port 2 is the
  // one its drives join, which is what BridgeNodeNetwork reports.
  bridge.links = {{1, "backplane", false, "4", ""}, {2, "Line4", false, "1", ""}};
  ASSERT_EQ(network.AddNode(std::move(bridge)), Status::Ok);
  network.SetDriverNetwork("TCP-1", "port2");
  Device drive = MakeDrive();
  drive.name = "Node5";
  // A drive under a bridge is on none of the controller's networks, so there is no route from the
  // controller to derive a path from and it brings its own.
  drive.path = "sim:node5";
  // Port 0 means no controller network. Leaving the 2 from MakeDrive would claim two places at
  // once, and the drive would be refused.
  drive.networkPort = 0;
  drive.bridge = "Dnb";
  drive.linkAddress = "5";
  ASSERT_EQ(network.AddDevice(std::move(drive)), Status::Ok);
  EXPECT_EQ(network.BridgeNodeNetwork("Dnb"), "Line4");

  const std::string toBridge = "!!!CIPPATH!!!TCP-1!12 07 31 2e 32 2e 33 2e 31 00 01 04";
  const struct {
    std::string path;
    std::optional<std::string> primary;
  } cases[] = {
      {toBridge + " 02 05", "sim:node5"},
      {toBridge + " 02 05#5", "sim:node5#5"},
      {toBridge, "!!!NODE!!!Dnb"},
      {toBridge + " 02 06", std::nullopt},  // nobody at node 6
      {toBridge + " 03 05", std::nullopt},  // the bridge has no port 3
      {toBridge + " 02 01", "!!!NODE!!!Dnb"},  // the bridge's own node number
      {"!!!CIPPATH!!!TCP-1!12 07 31 2e 32 2e 33 2e 31 00 01 05 02 05", std::nullopt},  // no bridge in slot 5
  };
  for (const auto& c : cases) EXPECT_EQ(network.PrimaryPath(c.path), c.primary) << c.path;
  // These are the same three hops as toBridge with 02 05 appended, in already parsed form. The
  // first one carries port 0, since it starts at the driver and leaves no device's port.
  const std::vector<RouteHop> hops{{0, "1.2.3.1", true}, {1, "4", false}, {2, "5", false}};
  RouteEnd end = network.FollowRoute("TCP-1", hops);
  EXPECT_EQ(end.outcome, RouteOutcome::Reached);
  EXPECT_EQ(end.path, "sim:node5");
  // The drive is entered on port 2 although its networkPort is 0, so the entry port does not come
  // from that field.
  EXPECT_EQ(end.entryPort, 2);

  // Only the bridge is made unreachable. The drive behind it is still online, yet the route must
  // stop on the way and report a timeout, not arrive at the drive.
  ASSERT_EQ(network.MakeUnreachable("!!!NODE!!!Dnb", Notify::No), Status::Ok);
  end = network.FollowRoute("TCP-1", hops);
  EXPECT_EQ(end.outcome, RouteOutcome::Unreachable);
  EXPECT_EQ(end.extendedStatus, kExtUnconnectedTimeout);
  ASSERT_EQ(network.MakeReachable("!!!NODE!!!Dnb", Notify::No), Status::Ok);
  // Taking the bridge away removes the way to node 5 but not the drive itself, which stays
  // registered under its own path.
  ASSERT_EQ(network.RemoveDevice("!!!NODE!!!Dnb"), Status::Ok);
  EXPECT_EQ(network.PrimaryPath(toBridge + " 02 05"), std::nullopt);
  EXPECT_EQ(network.PrimaryPath("sim:node5"), "sim:node5");  // still named by its own path
}

// A hop's address names the first device attached to the network there, whichever way it names it (an IP text,
// a host name in any letter case, a node number however written), as devices are added and removed: a drive
// under a bridge that went joins the bridge's network again when a bridge of that name comes back.
TEST_F(NetworkTest, DeviceAtAnswersTheFirstDeviceTheAddressNamesAsTheNetworkChanges) {
  Device bridge;
  bridge.kind = DeviceKind::Node;
  bridge.name = "Br";
  bridge.path = "!!!NODE!!!Br";
  // The second link is written as node "02", and the host name mixes upper and lower case, so the
  // table below can ask for both in other spellings.
  bridge.links = {{2, "port2", true, "1.30", "Bridge.Plant"}, {3, "Line3", false, "02", ""}};
  ASSERT_EQ(network.AddNode(std::move(bridge)), Status::Ok);
  // The parameter named "network" hides the fixture's network inside this lambda; here it is just
  // the name of the line on the bridge's port 2. The bridge's name stays "Dnb" while the line
  // changes, which the last step of the test depends on.
  const auto nodeBridge = [](const std::string& network) {
    Device node;
    node.kind = DeviceKind::Node;
    node.name = "Dnb";
    node.path = "!!!NODE!!!Dnb";
    node.links = {{2, network, false, "1", ""}};
    return node;
  };
  ASSERT_EQ(network.AddNode(nodeBridge("Line4")), Status::Ok);
  Device underBridge = MakeDrive();
  underBridge.name = "Node5";
  underBridge.path = "sim:node5";
  underBridge.networkPort = 0;
  underBridge.bridge = "Dnb";
  underBridge.linkAddress = "5";
  ASSERT_EQ(network.AddDevice(std::move(underBridge)), Status::Ok);
  // A drive named by a host name that is another drive's IP text, added before that drive: it comes first.
  for (const auto& [name, address, hostName] : {std::tuple{"ByName", "1.40", "1.50"}, std::tuple{"ByAddress", "1.50", ""}}) {
    Device drive = MakeDrive();
    drive.name = name;
    drive.path = std::string("sim:") + name;
    drive.linkAddress = address;
    // ByName sits at 1.40 but has the host name "1.50", and ByAddress really sits at 1.50. Both
    // are accepted, so address 1.50 names two devices and the order in which they were added
    // decides.
    drive.hostName = hostName;
    drive.ports.clear();
    ASSERT_EQ(network.AddDevice(std::move(drive)), Status::Ok) << name;
  }
  using Answer = std::optional<std::string>;
  // Each case is a network name, an address and the name of the device expected there. The "when"
  // text goes into the failure message, since the same addresses are asked again after each change
  // of the network.
  const auto check = [&](const char* when, std::vector<std::tuple<const char*, const char*, Answer>> cases) {
    for (const auto& [on, address, device] : cases)
      EXPECT_EQ(network.DeviceAt(on, address), device) << when << ": " << on << " " << address;
  };
  check("built", {{"port2", "1.23", "D"},
                  {"port2", "1.2.3.1", "C"},
                  {"port2", "1.30", "Br"},
                  {"port2", "BRIDGE.plant", "Br"},
                  {"port2", "1.50", "ByName"},
                  {"port2", "1.40", "ByName"},
                  {"port2", "1.99", std::nullopt},
                  {"port3", "0", "C"},
                  {"backplane", "0", "C"},
                  {"backplane", "00", "C"},
                  {"Line3", "2", "Br"},
                  {"Line3", "002", "Br"},
                  {"Line3", "x", std::nullopt},
                  {"Line4", "05", "Node5"},
                  {"Line4", "1", "Dnb"},
                  {"Nowhere", "1.23", std::nullopt}});
  // Removing the first match must bring the second one forward: 1.50 now leads to ByAddress, while
  // 1.40, which named only the removed drive, leads nowhere.
  ASSERT_EQ(network.RemoveDevice("sim:ByName"), Status::Ok);
  check("the first drive at 1.50 removed", {{"port2", "1.50", "ByAddress"}, {"port2", "1.40", std::nullopt}});
  // Line4 was there only through the bridge, so both the bridge's node 1 and the drive's node 5
  // disappear from it.
  ASSERT_EQ(network.RemoveDevice("!!!NODE!!!Dnb"), Status::Ok);
  check("the bridge removed", {{"Line4", "5", std::nullopt}, {"Line4", "1", std::nullopt}});
  // The drive remembers its bridge by name. When a "Dnb" returns with its port 2 on Line9, the
  // drive is node 5 there without being added again, and Line4 stays empty.
  ASSERT_EQ(network.AddNode(nodeBridge("Line9")), Status::Ok);
  check("a bridge of that name added again", {{"Line9", "5", "Node5"}, {"Line4", "5", std::nullopt}});
  network.SetDriverNetwork("TCP-1", "port2");
  // The hops go to the controller, then through its port 2 to the bridge by host name, then
  // through the bridge's port 3 to node 2. That node is the bridge itself ("02" on Line3), so the
  // route ends where it already was.
  EXPECT_EQ(network.FollowRoute("TCP-1", std::vector<RouteHop>{{0, "1.2.3.1", true}, {2, "bridge.PLANT", true},
                                                               {3, "2", false}})
                .path,
            "!!!NODE!!!Br");
}

// A drive placed under a bridge is refused where the place does not exist or is taken.
TEST_F(NetworkTest, ADriveIsRefusedUnderSomethingThatIsNoNodeNetworkBridgeOrAtATakenNode) {
  Device nodeBridge;
  nodeBridge.kind = DeviceKind::Node;
  nodeBridge.name = "Dnb";
  nodeBridge.path = "!!!NODE!!!Dnb";
  nodeBridge.links = {{1, "backplane", false, "4", ""}, {2, "Line4", false, "1", ""}};
  ASSERT_EQ(network.AddNode(std::move(nodeBridge)), Status::Ok);
  Device ethernetBridge;
  ethernetBridge.kind = DeviceKind::Node;
  ethernetBridge.name = "Br";
  ethernetBridge.path = "!!!NODE!!!Br";
  ethernetBridge.links = {{2, "port2", true, "1.30", ""}, {3, "Line3", false, "2", ""}};
  ASSERT_EQ(network.AddNode(std::move(ethernetBridge)), Status::Ok);
  Device first = MakeDrive();
  first.name = "Node5";
  first.path = "sim:node5";
  first.networkPort = 0;
  first.bridge = "Dnb";
  first.linkAddress = "5";
  // The drive is passed as a copy, not moved, because each case below starts from it.
  ASSERT_EQ(network.AddDevice(first), Status::Ok);

  const struct {
    const char* why;
    std::string bridge;
    std::string address;
    int networkPort;
  } cases[] = {
      {"no device of that name", "Nobody", "6", 0},
      {"a bridge whose port 2 is Ethernet", "Br", "6", 0},
      {"a drive, not a node", "D", "6", 0},
      {"a node number above 255", "Dnb", "256", 0},
      {"no node number", "Dnb", "x", 0},
      {"another drive's node number", "Dnb", "5", 0},
      {"the bridge's own node number", "Dnb", "1", 0},
      {"also on a controller network", "Dnb", "6", 2},
  };
  for (const auto& c : cases) {
    Device drive = first;
    // A path of its own keeps a clash with the first drive's path from being the reason for the
    // refusal, so only the place can be.
    drive.path = "sim:other";
    drive.bridge = c.bridge;
    drive.linkAddress = c.address;
    drive.networkPort = c.networkPort;
    EXPECT_EQ(network.AddDevice(std::move(drive)), Status::InvalidArgument) << c.why;
    // A refused drive must leave nothing behind. The same path is used for each case, so a path
    // that stuck would also spoil the cases after it.
    EXPECT_EQ(network.PrimaryPath("sim:other"), std::nullopt) << c.why;
  }
  EXPECT_EQ(network.BridgeNodeNetwork("Br"), std::nullopt);
  EXPECT_EQ(network.BridgeNodeNetwork("D"), std::nullopt);
}

// Registration is all or nothing: a device or controller that is refused claims no path and
// replaces nothing. Devices are passed by copy here, so one object can be corrected step by step
// and offered again.
TEST_F(NetworkTest, RegistryRefusesTakenPathsAndBadPorts) {
  Device twin = MakeDrive();
  EXPECT_EQ(network.AddDevice(twin), Status::InvalidArgument);  // same address, same paths
  // The new address alone gives the twin another derived path, ending in 32 34 for 1.24. Its name
  // is still "D", which does not stop it from being added.
  twin.linkAddress = "1.24";
  twin.aliases = {"SIM:A", "sim:a "};  // one key twice within a device is fine
  EXPECT_EQ(network.AddDevice(twin), Status::Ok);

  Device bad;
  bad.path = "sim:bad";
  bad.ports.emplace(15, std::make_unique<Device>());
  EXPECT_EQ(network.AddDevice(bad), Status::InvalidArgument);
  bad.ports.clear();
  bad.networkPort = 4;  // not a controller network
  bad.linkAddress = "5";
  EXPECT_EQ(network.AddDevice(bad), Status::InvalidArgument);
  bad.networkPort = 3;  // NODE network: a node number
  // The path "sim:bad" was offered twice before and refused both times; that it is accepted now
  // shows it was not kept. The address "5" is a valid node number on port 3.
  EXPECT_EQ(network.AddDevice(bad), Status::Ok);
  // Port 3 with node 5 is written 03 05, without length or text. The route leads to the device,
  // but the answer is its own path, which comes before the derived one.
  EXPECT_EQ(network.PrimaryPath("!!!CIPPATH!!!TCP-1!03 05"), "sim:bad");
  // With neither a path nor a place on a network, nothing could name this device.
  Device unnamed;
  EXPECT_EQ(network.AddDevice(unnamed), Status::InvalidArgument);

  Controller other = MakeController();
  other.route = "01 01";
  // A node number has to fit one byte, so 255 is the largest and 256 is refused.
  other.networks[1].address = "256";  // not a node number
  EXPECT_EQ(network.SetController(other), Status::InvalidArgument);
  other.networks[1].address = "1";
  // The address is valid again, so the clash with the twin's alias is now the only fault. The new
  // controller must be checked as a whole before the old one is given up, as the next check shows.
  other.device.aliases = {"sim:a"};  // a drive's path
  EXPECT_EQ(network.SetController(other), Status::InvalidArgument);
  EXPECT_EQ(network.PrimaryPath("!!!CIPPATH!!!TCP-1!01 00"), "!!!CIPPATH!!!TCP-1!01 00");  // the old one stays

  // Removing by a port path takes only the port device off; the drive that carries it stays.
  EXPECT_EQ(network.RemoveDevice(kAdapter), Status::Ok);
  EXPECT_EQ(network.PrimaryPath(kAdapter), std::nullopt);
  EXPECT_EQ(network.PrimaryPath(kDrive), kDrive);
  // Removal accepts the longer form through the controller as well, and it ends the drive under
  // its primary path too.
  EXPECT_EQ(network.RemoveDevice("!!!CIPPATH!!!TCP-1!01 00 12 04 31 2e 32 33"), Status::Ok);
  EXPECT_EQ(network.PrimaryPath(kDrive), std::nullopt);
  EXPECT_EQ(network.RemoveDevice(kDrive), Status::NotFound);
  // Removing the controller clears its details but not the drives, and the twin keeps the path it
  // got while the controller was there.
  EXPECT_EQ(network.RemoveDevice("!!!CIPPATH!!!TCP-1!01 00"), Status::Ok);
  EXPECT_FALSE(network.ControllerDetails().has_value());
  EXPECT_EQ(network.PrimaryPath("sim:a"), "!!!CIPPATH!!!TCP-1!12 04 31 2e 32 34");  // drives stay
}

// Attributes 1 to 7 of class 1, instance 1 are built from the Identity when they are read. Numbers
// go low byte first: product code 276 is 0x0114 and reads 14 01, and 0x01020304 reads 04 03 02 01.
// The name is preceded by its length, 8 for "Drive 20".
TEST_F(NetworkTest, IdentityObjectFollowsTheIdentity) {
  CipReply reply;
  const struct {
    uint16_t attribute;
    Bytes bytes;
  } cases[] = {
      {1, {1, 0}}, {2, {123, 0}}, {3, {0x14, 0x01}}, {4, {3, 1}}, {5, {0, 0}}, {6, {4, 3, 2, 1}},
      {7, {8, 'D', 'r', 'i', 'v', 'e', ' ', '2', '0'}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(network.CipGet(kDrive, CipChannel::First, {1, 1, c.attribute}, {}, reply), Status::Ok) << c.attribute;
    EXPECT_EQ(reply.data, c.bytes) << c.attribute;
  }
  // Scripting replaces the identity as a whole, so the test starts from the old one and changes
  // two fields. Attribute 4 must then read 4, 1: the new major revision with the minor revision
  // kept.
  Identity replaced = MakeDrive().identity;
  replaced.majorRevision = 4;
  replaced.language = 4;
  ASSERT_EQ(network.ScriptIdentity(kDrive, replaced), Status::Ok);
  ASSERT_EQ(network.CipGet(kDrive, CipChannel::First, {1, 1, 4}, {}, reply), Status::Ok);
  EXPECT_EQ(reply.data, (Bytes{4, 1}));
  Identity read;
  ASSERT_EQ(network.ReadIdentity(kDrive, read), Status::Ok);
  EXPECT_EQ(read.language, 4);
  // The whole identity is reported as a single change, and the reads before and after it add none.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ChangeKind::Replaced);
  EXPECT_EQ(changes[0].path, kDrive);
}

TEST_F(NetworkTest, ParametersAndDatalinks) {
  int32_t value = 0;
  EXPECT_EQ(network.ReadParameter(kDrive, 1, value), Status::Ok);
  EXPECT_EQ(value, 500);
  // A parameter without a value gives NoValue, not 0. A write creates it, and the next read finds
  // it.
  EXPECT_EQ(network.ReadParameter(kDrive, 2, value), Status::NoValue);
  EXPECT_EQ(network.WriteParameter(kDrive, 2, -3), Status::Ok);
  EXPECT_EQ(network.ReadParameter(kDrive, 2, value), Status::Ok);
  EXPECT_EQ(value, -3);
  EXPECT_EQ(network.ReadParameter(kAdapter, 2, value), Status::Ok);  // the adapter's own table
  EXPECT_EQ(value, 1);
  // Virtual parameters have a table of their own: number 1 has no value there although parameter 1
  // holds 500.
  EXPECT_EQ(network.ReadVirtualParameter(kDrive, 1, value), Status::NoValue);
  EXPECT_EQ(network.WriteVirtualParameter(kDrive, 1, 11), Status::Ok);
  EXPECT_EQ(network.ReadVirtualParameter(kDrive, 1, value), Status::Ok);
  EXPECT_EQ(value, 11);
  EXPECT_EQ(network.ReadParameter("sim:none", 1, value), Status::NotFound);
  // The further attributes (the adapter's configuration-change value): held only once written.
  EXPECT_EQ(network.ReadAttribute(kAdapter, 24, value), Status::NoValue);
  EXPECT_EQ(network.WriteAttribute(kAdapter, 24, 6), Status::Ok);
  EXPECT_EQ(network.ReadAttribute(kAdapter, 24, value), Status::Ok);
  EXPECT_EQ(value, 6);
  EXPECT_EQ(network.ReadAttribute(kDrive, 24, value), Status::NoValue);  // the drive's own are apart
  EXPECT_EQ(network.WriteAttribute("sim:none", 24, 6), Status::NotFound);

  std::vector<int32_t> values;
  ASSERT_EQ(network.ReadDatalinkList(kDrive, 10, values), Status::Ok);
  EXPECT_EQ(values, (std::vector<int32_t>{7, 8}));
  ASSERT_EQ(network.ReadDatalinkList(kDrive, 11, values), Status::Ok);
  EXPECT_EQ(values, (std::vector<int32_t>{0, 0}));  // parameters without values read 0
  EXPECT_EQ(network.ReadDatalinkList(kDrive, 12, values), Status::NoValue);
  // A write fills the list from its start. Extra values are dropped without an error, so three
  // values sent to the two-entry list 11 leave 1 and 2.
  const int32_t three[] = {1, 2, 3};
  ASSERT_EQ(network.WriteDatalinkList(kDrive, 11, three), Status::Ok);  // the third is beyond the list
  ASSERT_EQ(network.ReadDatalinkList(kDrive, 11, values), Status::Ok);
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(network.ReadParameter(kDrive, 303, value), Status::Ok);  // the list lives in its parameters
  EXPECT_EQ(value, 2);
  // A short write changes only the entries it has values for. List 10 held 7 and 8 and becomes 9
  // and 8.
  const int32_t one[] = {9};
  ASSERT_EQ(network.WriteDatalinkList(kDrive, 10, one), Status::Ok);
  ASSERT_EQ(network.ReadDatalinkList(kDrive, 10, values), Status::Ok);
  EXPECT_EQ(values, (std::vector<int32_t>{9, 8}));
  EXPECT_EQ(network.WriteDatalinkList(kDrive, 12, one), Status::NoValue);

  DatalinkEnables enables;
  ASSERT_EQ(network.ReadEnables(kAdapter, enables), Status::Ok);
  EXPECT_EQ(enables.configured, 0x03);
  EXPECT_EQ(enables.active, 0x01);
  // Only the configured half is written, so the two halves must read differently afterwards: 0x1F
  // configured, still 0x01 active.
  ASSERT_EQ(network.WriteConfiguredEnables(kAdapter, 0x1F), Status::Ok);
  ASSERT_EQ(network.ReadEnables(kAdapter, enables), Status::Ok);
  EXPECT_EQ(enables.configured, 0x1F);
  EXPECT_EQ(enables.active, 0x01);  // only an adapter reset takes the configured enables over
  EXPECT_TRUE(changes.empty());     // online writes are not scripted changes
}

TEST_F(NetworkTest, CipAttributesAndScriptedReplies) {
  const CipAddress speed{0x93, 1, 9};
  uint8_t generalStatus = 0xFF;
  CipReply reply;
  // Two failures are told apart. An instance that holds nothing answers that the path destination
  // is unknown, while a known instance without the attribute, such as attribute 99 of the
  // identity, answers that the attribute is not supported.
  EXPECT_EQ(network.CipGet(kDrive, CipChannel::First, speed, {}, reply), Status::CipError);
  EXPECT_EQ(reply.generalStatus, kCipPathDestinationUnknown);
  EXPECT_EQ(network.CipGet(kDrive, CipChannel::First, {1, 1, 99}, {}, reply), Status::CipError);
  EXPECT_EQ(reply.generalStatus, kCipAttributeNotSupported);
  // An online write does not create an attribute. It has to be scripted first, and after that the
  // same write succeeds.
  EXPECT_EQ(network.CipSet(kDrive, CipChannel::First, speed, Bytes{1}, generalStatus), Status::CipError);
  EXPECT_EQ(generalStatus, kCipPathDestinationUnknown);

  ASSERT_EQ(network.ScriptCipAttribute(kDrive, CipChannel::First, speed, {1, 2}, Notify::No), Status::Ok);
  // The stored value has 2 bytes and the new one 128, so a write may change the length. 128 bytes
  // is the most that is taken; 129 are refused and the old value stays whole.
  ASSERT_EQ(network.CipSet(kDrive, CipChannel::First, speed, Bytes(128, 7), generalStatus), Status::Ok);
  EXPECT_EQ(generalStatus, 0);
  ASSERT_EQ(network.CipGet(kDrive, CipChannel::First, speed, {}, reply), Status::Ok);
  EXPECT_EQ(reply.data, Bytes(128, 7));
  EXPECT_EQ(network.CipSet(kDrive, CipChannel::First, speed, Bytes(129, 1), generalStatus), Status::CipError);
  EXPECT_EQ(generalStatus, kCipTooMuchData);
  ASSERT_EQ(network.CipGet(kDrive, CipChannel::First, speed, {}, reply), Status::Ok);
  EXPECT_EQ(reply.data, Bytes(128, 7));  // unchanged
  // The second channel is a map of its own.
  EXPECT_EQ(network.CipGet(kDrive, CipChannel::Second, speed, {}, reply), Status::CipError);

  // A scripted reply is matched by the request data. Data 5 gets its own answer, data 6 a general
  // status that turns the call into CipError, and data 7, which has no script, falls through to
  // the stored 128 bytes.
  ASSERT_EQ(network.ScriptCipReply(kDrive, CipChannel::First, speed, {5}, CipReply{0, {0xAA}}), Status::Ok);
  ASSERT_EQ(network.ScriptCipReply(kDrive, CipChannel::First, speed, {6}, CipReply{0x1E, {}}), Status::Ok);
  const uint8_t five[] = {5};
  const uint8_t six[] = {6};
  const uint8_t seven[] = {7};
  ASSERT_EQ(network.CipGet(kDrive, CipChannel::First, speed, five, reply), Status::Ok);
  EXPECT_EQ(reply.data, (Bytes{0xAA}));
  EXPECT_EQ(network.CipGet(kDrive, CipChannel::First, speed, six, reply), Status::CipError);
  EXPECT_EQ(reply.generalStatus, 0x1E);
  ASSERT_EQ(network.CipGet(kDrive, CipChannel::First, speed, seven, reply), Status::Ok);  // no script: stored
  EXPECT_EQ(reply.data, Bytes(128, 7));

  std::vector<std::pair<uint16_t, Bytes>> attributes;
  // The list includes the seven attributes built from the identity, in ascending order.
  ASSERT_EQ(network.CipInstanceAttributes(kDrive, CipChannel::First, 1, 1, attributes), Status::Ok);
  ASSERT_EQ(attributes.size(), 7u);
  EXPECT_EQ(attributes.front().first, 1);
  EXPECT_EQ(attributes.back().first, 7);
  // An instance with no attributes gives Ok and an empty list, unlike CipGet, and the entries from
  // the call before must be cleared.
  ASSERT_EQ(network.CipInstanceAttributes(kDrive, CipChannel::First, 1, 2, attributes), Status::Ok);
  EXPECT_TRUE(attributes.empty());
}

TEST_F(NetworkTest, ReachabilityOnThePlatformClock) {
  int32_t value = 0;
  uint32_t status = 0;
  ASSERT_EQ(network.ScriptStatusWord(kDrive, 0x2), Status::Ok);
  // The adapter shares the drive's connection, so the state is kept for the drive and the loop
  // below finds both paths unreachable.
  ASSERT_EQ(network.MakeUnreachable(kAdapter), Status::Ok);  // a port device's path names its drive
  CipReply reply;
  for (const char* path : {kDrive, kAdapter}) {
    EXPECT_EQ(network.Reach(path), Status::Unreachable);
    EXPECT_EQ(network.ReadParameter(path, 1, value), Status::Unreachable);
    EXPECT_EQ(network.ReadStatusWord(path, status), Status::Unreachable);
    EXPECT_EQ(network.CipGet(path, CipChannel::First, {1, 1, 1}, {}, reply), Status::Unreachable);
  }
  // Scripting and unchecked access work whatever the reachability.
  EXPECT_EQ(network.ScriptParameter(kDrive, 1, 600, Notify::No), Status::Ok);
  EXPECT_EQ(network.Inspect(kDrive, [](const Device& d) { EXPECT_EQ(d.parameters.at(1), 600); }), Status::Ok);

  // The timed loss takes the place of the unreachable state and is not laid over it: when the time
  // is up the drive is online, not unreachable again.
  ASSERT_EQ(network.LoseCommunicationFor(kDrive, 20000), Status::Ok);
  EXPECT_EQ(network.Reach(kDrive), Status::CommunicationLost);
  EXPECT_EQ(network.ReadParameter(kAdapter, 2, value), Status::CommunicationLost);
  // While unreachable, even the status word could not be read. In a communication loss it still
  // can, with the loss flag added to the scripted 0x2; the flag is not stored, so 0x2 is back once
  // the loss ends.
  ASSERT_EQ(network.ReadStatusWord(kDrive, status), Status::Ok);  // the status word tells
  EXPECT_EQ(status, 0x2u | kStatusCommunicationLost);
  // The loss covers 20000 ticks from the call. After 19999 it still holds, and the one tick more
  // that reaches 20000 ends it.
  kpl::test::Clock::advance(19999);
  EXPECT_EQ(network.Reach(kDrive), Status::CommunicationLost);
  kpl::test::Clock::advance(1);
  EXPECT_EQ(network.Reach(kDrive), Status::Ok);
  ASSERT_EQ(network.ReadStatusWord(kDrive, status), Status::Ok);
  EXPECT_EQ(status, 0x2u);
  EXPECT_EQ(network.ReadParameter(kDrive, 1, value), Status::Ok);

  // This form takes the tick at which the loss ends rather than a duration. The clock is not
  // advanced afterwards, so only MakeReachable can end it.
  ASSERT_EQ(network.LoseCommunicationUntil(kDrive, GetTickCount64() + 5), Status::Ok);
  ASSERT_EQ(network.MakeReachable(kDrive), Status::Ok);  // ends the loss at once
  EXPECT_EQ(network.Reach(kDrive), Status::Ok);

  // There are five entries because the loss that ran out by itself reports nothing; only calls do.
  // The value of a reachability change is the new state, not the duration, and the path is the
  // drive's even where the adapter's path was given.
  const std::vector<std::pair<ChangeKind, int64_t>> expected = {
      {ChangeKind::StatusWord, 2},
      {ChangeKind::Reachability, static_cast<int64_t>(Reachability::Unreachable)},
      {ChangeKind::Reachability, static_cast<int64_t>(Reachability::CommunicationLost)},
      {ChangeKind::Reachability, static_cast<int64_t>(Reachability::CommunicationLost)},
      {ChangeKind::Reachability, static_cast<int64_t>(Reachability::Online)},
  };
  // The sizes are asserted first, since the loop indexes both lists with the length of the
  // expected one.
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(changes[i].kind, expected[i].first) << i;
    EXPECT_EQ(changes[i].value, expected[i].second) << i;
    EXPECT_EQ(changes[i].path, kDrive) << i;
  }
}

TEST_F(NetworkTest, ScriptedChangesReachTheListeners) {
  ASSERT_EQ(network.ScriptParameter(kAdapter, 2, 9), Status::Ok);
  ASSERT_EQ(network.ScriptVirtualParameter(kDrive, 4, 5), Status::Ok);
  // The two enables travel in one number, with the active ones in the high byte: 0x03 active and
  // 0x1F configured give 0x031F.
  ASSERT_EQ(network.ScriptEnables(kAdapter, {0x1F, 0x03}), Status::Ok);
  ASSERT_EQ(network.ScriptFlag(kDrive, 2023, true), Status::Ok);
  ASSERT_EQ(network.ScriptText(kDrive, 16, u"Running"), Status::Ok);
  // The repeated 4 is dropped and the rest put in order, so the list text becomes ",0,4,", with a
  // comma at both ends.
  ASSERT_EQ(network.ScriptLanguages(kDrive, {4, 0, 4}), Status::Ok);
  // For a CIP attribute the id tells the channel, so the second channel is reported as 2.
  ASSERT_EQ(network.ScriptCipAttribute(kDrive, CipChannel::Second, {1, 1, 1}, {9}), Status::Ok);
  ASSERT_EQ(network.ScriptLinkSource(kDrive, 140, 12), Status::Ok);
  ASSERT_EQ(network.ScriptLinkSource(kDrive, 141, 13), Status::Ok);
  // Source 0 takes the link out of the table instead of storing a 0. Listeners still hear of it,
  // with value 0.
  ASSERT_EQ(network.ScriptLinkSource(kDrive, 141, 0), Status::Ok);  // unlinked again
  ASSERT_EQ(network.ScriptProcessDisplay(kDrive, 3, {7, 8, u"Speed"}), Status::Ok);
  ASSERT_EQ(network.ScriptFeedbackText(kDrive, u"12.3"), Status::Ok);
  ASSERT_EQ(network.ScriptAttribute(kAdapter, 24, 6), Status::Ok);
  // With Notify::No a value is stored but no listener is called. The three silent changes are
  // therefore missing from the expected list, yet their values are checked at the end of the test.
  ASSERT_EQ(network.ScriptParameter(kDrive, 1, 1, Notify::No), Status::Ok);
  ASSERT_EQ(network.ScriptAttribute(kAdapter, 23, 2, Notify::No), Status::Ok);
  ASSERT_EQ(network.ScriptFeedbackText(kDrive, u"12.4", Notify::No), Status::Ok);
  // A script for an unknown path fails and reports nothing, so these calls also add no entries to
  // the record.
  EXPECT_EQ(network.ScriptParameter("sim:none", 1, 1), Status::NotFound);
  EXPECT_EQ(network.ScriptLinkSource("sim:none", 1, 1), Status::NotFound);
  EXPECT_EQ(network.ScriptProcessDisplay("sim:none", 1, {}), Status::NotFound);
  EXPECT_EQ(network.ScriptFeedbackText("sim:none", u""), Status::NotFound);
  EXPECT_EQ(network.ScriptAttribute("sim:none", 24, 1), Status::NotFound);

  // The entries are in the order of the calls. Where a change cannot be told in one number, such
  // as a text or a display, the value is 0 and a listener has to read the device to learn it.
  const struct {
    const char* path;
    ChangeKind kind;
    int id;
    int64_t value;
  } expected[] = {
      {kAdapter, ChangeKind::Parameter, 2, 9},
      {kDrive, ChangeKind::VirtualParameter, 4, 5},
      {kAdapter, ChangeKind::DatalinkEnables, 0, 0x031F},
      {kDrive, ChangeKind::Flag, 2023, 1},
      {kDrive, ChangeKind::Text, 16, 0},
      {kDrive, ChangeKind::Languages, 0, 0},
      {kDrive, ChangeKind::CipAttribute, 2, 0},
      {kDrive, ChangeKind::LinkSource, 140, 12},
      {kDrive, ChangeKind::LinkSource, 141, 13},
      {kDrive, ChangeKind::LinkSource, 141, 0},
      {kDrive, ChangeKind::ProcessDisplay, 3, 0},
      {kDrive, ChangeKind::FeedbackText, 0, 0},
      {kAdapter, ChangeKind::Attribute, 24, 6},
  };
  ASSERT_EQ(changes.size(), std::size(expected));
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].path, expected[i].path) << i;
    EXPECT_EQ(changes[i].kind, expected[i].kind) << i;
    EXPECT_EQ(changes[i].id, expected[i].id) << i;
    EXPECT_EQ(changes[i].value, expected[i].value) << i;
  }
  network.Inspect(kAdapter, [](const Device& d) { EXPECT_EQ(d.attributes, (std::map<int, int32_t>{{23, 2}, {24, 6}})); });
  network.Inspect(kDrive, [](const Device& d) {
    EXPECT_EQ(d.LanguageListText(), u",0,4,");
    EXPECT_EQ(d.texts.at(16), u"Running");
    EXPECT_TRUE(d.flags.at(2023));
    // A copy of the device (what the drive database reads online) keeps the links, display and feedback.
    const Device copy(d);
    EXPECT_EQ(copy.linkSources, (std::map<int, int32_t>{{140, 12}}));
    EXPECT_EQ(copy.processDisplay.at(3), (ProcessDisplayValue{7, 8, u"Speed"}));
    EXPECT_EQ(copy.feedbackText, u"12.4");
  });
}

// Every change of a device's configuration made online moves each configuration-change value it holds on and is
// counted for the values it reports from its database; a write of the value it holds is no change, nor is a
// scripted change (the device side of a test), nor a change of another device of the drive.
TEST_F(NetworkTest, AnOnlineChangeOfTheConfigurationMovesTheConfigurationChangeValuesOn) {
  // Both languages have to be offered beforehand, or the WriteLanguage case below would be refused
  // instead of showing that a language is no change of the configuration.
  ASSERT_EQ(network.ScriptLanguages(kDrive, {0, 4}, Notify::No), Status::Ok);
  // Two values are held from the start, 40 and -1, to show that a change moves both and that a
  // negative value counts up like the other. Writing them is not itself counted.
  ASSERT_EQ(network.WriteAttribute(kDrive, 24, 40), Status::Ok);
  ASSERT_EQ(network.WriteAttribute(kDrive, 23, -1), Status::Ok);
  const int32_t links[] = {530, 531};
  const int32_t sameList[] = {7, 8};
  const int32_t otherList[] = {7, 9};
  struct Case {
    const char* what;
    std::function<Status()> write;
    uint32_t moved;  // how far the values moved on
  };
  // The cases build on one another and must keep their order: the second write of 501 and the
  // repeated links are no change only because the case before them stored the same. Over the whole
  // table the values move by 6, from 40 to 46 and from -1 to 5.
  const Case cases[] = {
      {"a parameter's value", [&] { return network.WriteParameter(kDrive, 1, 501); }, 1},
      {"the value it holds", [&] { return network.WriteParameter(kDrive, 1, 501); }, 0},
      {"a parameter it held none of", [&] { return network.WriteParameter(kDrive, 2, 0); }, 1},
      {"a virtual parameter", [&] { return network.WriteVirtualParameter(kDrive, 1, 3); }, 1},
      {"a datalink list as it is", [&] { return network.WriteDatalinkList(kDrive, 10, sameList); }, 0},
      {"a datalink word", [&] { return network.WriteDatalinkList(kDrive, 10, otherList); }, 1},
      {"the active static assembly", [&] { return network.WriteActiveStaticAssembly(kDrive, 17); }, 1},
      {"static assembly links", [&] { return network.WriteStaticAssemblyLinks(kDrive, 17, true, links); }, 1},
      {"the same links", [&] { return network.WriteStaticAssemblyLinks(kDrive, 17, true, links); }, 0},
      {"the adapter's enables", [&] { return network.WriteConfiguredEnables(kAdapter, 0x01); }, 0},
      {"a language it offers", [&] { return network.WriteLanguage(kDrive, 4); }, 0},
      {"a scripted parameter", [&] { return network.ScriptParameter(kDrive, 1, 502); }, 0},
      {"the value itself", [&] { return network.WriteAttribute(kDrive, 25, 1); }, 0},
  };
  // These follow what the device should hold, so each case is checked against the sum of the cases
  // before it and a stray step shows at the case that made it.
  int32_t enabled = 40, disabled = -1;
  uint32_t counted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.write(), Status::Ok);
    enabled += static_cast<int32_t>(c.moved);
    disabled += static_cast<int32_t>(c.moved);
    counted += c.moved;
    int32_t value = 0;
    ASSERT_EQ(network.ReadAttribute(kDrive, 24, value), Status::Ok);
    EXPECT_EQ(value, enabled);
    ASSERT_EQ(network.ReadAttribute(kDrive, 23, value), Status::Ok);
    EXPECT_EQ(value, disabled);
    network.Inspect(kDrive, [&](const Device& device) { EXPECT_EQ(device.configurationChanges, counted); });
  }
  // A value given back (a download's) that the device held before is passed by the next change.
  ASSERT_EQ(network.WriteAttribute(kDrive, 24, 40), Status::Ok);
  // The highest value reported so far was 46. Although 40 was just written back, the next change
  // gives 47 and not 41, so a value already seen with another configuration does not come up
  // again.
  ASSERT_EQ(network.WriteParameter(kDrive, 1, 600), Status::Ok);
  int32_t value = 0;
  ASSERT_EQ(network.ReadAttribute(kDrive, 24, value), Status::Ok);
  EXPECT_EQ(value, enabled + 1);
  // The adapter's own configuration moved its own count only.
  network.Inspect(kAdapter, [](const Device& device) { EXPECT_EQ(device.configurationChanges, 1u); });
  // The device is copied out by assignment, so that the count and the highest values are also
  // checked on this way of copying and not only through the copy constructor.
  const Device copy = [&] {
    Device found;
    network.Inspect(kDrive, [&](const Device& device) { found = device; });
    return found;
  }();
  EXPECT_EQ(copy.configurationChanges, counted + 1);
  EXPECT_EQ(copy.configurationChangeHighest.at(24), enabled + 1);
}

// Values given back (a download's) below the highest the device reported, below zero among them, are passed by
// the next change as the signed numbers the device reports; at the largest value the count stays there.
TEST_F(NetworkTest, AConfigurationChangeValueGivenBackIsPassedByTheNextChange) {
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  // This sets the start for the table: 40 is written and one change moves it to 41, the highest
  // value reported when the first case begins.
  ASSERT_EQ(network.WriteAttribute(kDrive, 24, 40), Status::Ok);
  ASSERT_EQ(network.WriteParameter(kDrive, 1, 501), Status::Ok);
  struct Case {
    const char* what;
    int32_t givenBack;
    int32_t next;  // the value the next change reports
  };
  // The next value is one above the larger of the highest reported and the one given back. So -1
  // gives 42, the smallest value 43, and 41 gives 44, while 50 is above 44 and gives 51. One above
  // the largest value would overflow, so the count stays there, even when -1 is given back
  // afterwards.
  const Case cases[] = {
      {"-1", -1, 42},
      {"the smallest value", std::numeric_limits<int32_t>::min(), 43},
      {"a value reported before", 41, 44},
      {"a value above the highest", 50, 51},
      {"the largest value", kLargest, kLargest},
      {"-1 after the largest", -1, kLargest},
  };
  // Each case writes a number not used before, because a write of the value already held is no
  // change and would leave the count where it is.
  int32_t parameter = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(network.WriteAttribute(kDrive, 24, c.givenBack), Status::Ok);
    int32_t value = 0;
    ASSERT_EQ(network.ReadAttribute(kDrive, 24, value), Status::Ok);
    EXPECT_EQ(value, c.givenBack) << "held as given";
    ASSERT_EQ(network.WriteParameter(kDrive, 1, ++parameter), Status::Ok);
    ASSERT_EQ(network.ReadAttribute(kDrive, 24, value), Status::Ok);
    EXPECT_EQ(value, c.next);
  }
}

// A language written online is the one the device speaks from then on, on the drive or on a port device alone, and
// no change of its configuration; one it does not offer, or a write to a drive that does not answer, changes
// nothing.
TEST_F(NetworkTest, ALanguageWrittenIsTheOneTheDeviceSpeaksFromThenOn) {
  ASSERT_EQ(network.ScriptLanguages(kDrive, {0, 4}, Notify::No), Status::Ok);
  ASSERT_EQ(network.ScriptLanguages(kAdapter, {0, 4}, Notify::No), Status::Ok);
  ASSERT_EQ(network.ScriptText(kDrive, kLanguageNameText, u"English", Notify::No), Status::Ok);
  // EXPECT is used here because gtest's ASSERT macros return without a value and so cannot stand
  // in a lambda that returns one.
  const auto language = [&](const std::string& path) {
    Identity identity;
    EXPECT_EQ(network.ReadIdentity(path, identity), Status::Ok);
    return identity.language;
  };
  EXPECT_EQ(network.WriteLanguage(kDrive, 1), Status::InvalidArgument);  // French is not offered
  EXPECT_EQ(network.WriteLanguage("sim:none", 4), Status::NotFound);
  // The language is offered, so being unreachable is the only reason for this refusal.
  // Reachability is changed silently, since the test ends by checking that no change was reported.
  ASSERT_EQ(network.MakeUnreachable(kDrive, Notify::No), Status::Ok);
  EXPECT_EQ(network.WriteLanguage(kDrive, 4), Status::Unreachable);
  ASSERT_EQ(network.MakeReachable(kDrive, Notify::No), Status::Ok);
  network.Inspect(kDrive, [](const Device& d) {
    EXPECT_EQ(d.identity.language, 0);
    EXPECT_EQ(d.texts.at(kLanguageNameText), u"English");
  });

  // The stored language name belongs to the old language. It is dropped with the write, or the
  // device would go on calling itself English while speaking language 4.
  ASSERT_EQ(network.WriteLanguage(kDrive, 4), Status::Ok);
  EXPECT_EQ(language(kDrive), 4);
  EXPECT_EQ(language(kAdapter), 0);  // the adapter keeps its own
  network.Inspect(kDrive, [](const Device& d) {
    EXPECT_EQ(d.texts.count(kLanguageNameText), 0u) << "the name of the language it spoke went with it";
    EXPECT_EQ(d.configurationChanges, 0u);
  });
  ASSERT_EQ(network.WriteLanguage(kAdapter, 4), Status::Ok);
  EXPECT_EQ(language(kAdapter), 4);
  EXPECT_TRUE(changes.empty());  // online writes are not scripted changes
}

// A Device holds its port devices through unique_ptr, which cannot be copied as it is, so copying
// needs code that clones them. A field that such code leaves out is lost without a word from the
// compiler; a new member of Device should get a check here as well.
TEST(DeviceCopy, KeepsEverythingTheDeviceHolds) {
  Device device = MakeDrive();
  device.hostName = "drive-1";
  device.diagnosticItems = {{38, 168}};
  device.serviceStatuses[{1, 1, 0x0E}] = 0x08;
  device.replyLimits[{1, 1, 0x01}] = 20;
  device.links = {NetworkLink{2, "lan", true, "1.2.3.4", "drive-1"}};
  device.refusesSelfHop = true;
  const Device copy(device);
  EXPECT_EQ(copy.hostName, "drive-1");
  EXPECT_EQ(copy.diagnosticItems, device.diagnosticItems);
  EXPECT_EQ(copy.serviceStatuses, device.serviceStatuses);
  EXPECT_EQ(copy.replyLimits, device.replyLimits);
  ASSERT_EQ(copy.links.size(), 1u);
  EXPECT_EQ(copy.links[0].hostName, "drive-1");
  EXPECT_TRUE(copy.refusesSelfHop);
  // The port device must be there in the copy with its own contents, here the configured enables
  // 0x03 from MakeDrive.
  ASSERT_EQ(copy.ports.count(5), 1u);
  EXPECT_EQ(copy.ports.at(5)->enables.configured, 0x03);
}

TEST_F(NetworkTest, ListenerMayReadTheNetworkAndBeRemoved) {
  int32_t seen = 0;
  const int id = network.AddListener([&](const Change& change) {
    // Called outside the lock: reading back does not dead-lock.
    EXPECT_EQ(network.ReadParameter(change.path, change.id, seen), Status::Ok);
  });
  // The listener runs before this call returns, so the value it read back can be checked on the
  // next line.
  ASSERT_EQ(network.ScriptParameter(kDrive, 1, 42), Status::Ok);
  EXPECT_EQ(seen, 42);
  // The listener refers to the local "seen", so it is removed before that variable goes out of
  // scope. The second change then leaves "seen" at 42, while the fixture's own listener has
  // recorded both.
  network.RemoveListener(id);
  ASSERT_EQ(network.ScriptParameter(kDrive, 1, 43), Status::Ok);
  EXPECT_EQ(seen, 42);
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(NetworkTest, ReadersAndAWriterOnSeveralThreads) {
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // The fixture's values differ; make them equal before any reader looks.
  network.Modify(kDrive, [](Device& d) { d.parameters[300] = d.parameters[301] = -1; });
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        // The writer keeps parameters 300 and 301 equal; a reader must never see them differ.
        network.Inspect(kDrive, [&](const Device& d) {
          if (d.parameters.at(300) != d.parameters.at(301)) ++torn;
        });
        // The same rule is checked through a second way of reading: list 10 is made of parameters
        // 300 and 301, so one call must return two equal words.
        std::vector<int32_t> values;
        if (network.ReadDatalinkList(kDrive, 10, values) == Status::Ok && values[0] != values[1]) ++torn;
      }
    });
  }
  for (int32_t v = 0; v < 2000; ++v) {
    // Both values are set within one Modify call. Two separate writes would let a reader in
    // between them and show unequal values.
    network.Modify(kDrive, [v](Device& d) {
      d.parameters[300] = v;
      d.parameters[301] = v;
    });
    // A second kind of write is mixed in while the readers run. It is silent, so the record does
    // not grow by 2000 entries.
    network.ScriptStatusWord(kDrive, static_cast<uint32_t>(v), Notify::No);
  }
  // The flag has to be set before the joins, as the readers loop until they see it.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
}


TEST_F(NetworkTest, ObjectBytesAnswerTheObjectReadsAndWrites) {
  ASSERT_EQ(network.ScriptObjectBytes(kDrive, 108, 1, {1, 2, 3, 4, 5}), Status::Ok);
  // An empty store is not the same as none: memory instance 1 exists and can be written, while
  // instance 2, never scripted, is refused further down.
  ASSERT_EQ(network.ScriptObjectBytes(kDrive, 114, 1, {}), Status::Ok);
  ASSERT_EQ(network.ScriptObjectBytes(kDrive, 178, 1, {6, 5, 4}), Status::Ok);
  struct Case {
    const char* what;
    uint16_t classId;
    uint8_t service;
    Bytes data;
    uint8_t status;
    Bytes reply;
  };
  // Request data starts with a 4-byte offset and a 2-byte count, both low byte first: 1, 0, 0, 0,
  // 3, 0 reads three bytes from offset 1 and gives 2, 3, 4. The cases run in order on the same
  // objects, so the reads of the original five bytes must come before the write that grows them.
  const Case cases[] = {
      {"a read from an offset", 108, 0x4C, {1, 0, 0, 0, 3, 0}, 0, {2, 3, 4}},
      {"a read past the end answers what there is", 108, 0x4C, {3, 0, 0, 0, 9, 0}, 0, {4, 5}},
      {"a read beyond the object answers nothing", 108, 0x4C, {9, 0, 0, 0, 1, 0}, 0, {}},
      {"a write grows the object", 108, 0x4D, {4, 0, 0, 0, 2, 0, 9, 9}, 0, {}},
      {"memory is written by address, 4 bytes an element", 114, 0x4B, {4, 0, 0, 0, 1, 0, 7, 7, 7, 7}, 0, {}},
      {"a request cut short", 108, 0x4C, {1, 0, 0}, cip_code::kNotEnoughData, {}},
      {"a write without all its data", 114, 0x4B, {0, 0, 0, 0, 2, 0, 1, 2, 3, 4}, cip_code::kNotEnoughData, {}},
      {"a write past what a controller holds", 108, 0x4D, {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 1},
       cip_code::kReplyDataTooLarge, {}},
      {"a snapshot is read whole", 178, 0x4C, {}, 0, {6, 5, 4}},
      {"a snapshot read takes no data", 178, 0x4C, {0, 0}, 0x15, {}},
  };
  for (const Case& c : cases) {
    const CipAnswer answer = network.Execute(kDrive, 0, CipRequest{c.service, c.classId, 1, false, 0, c.data});
    EXPECT_EQ(answer.generalStatus, c.status) << c.what;
    EXPECT_EQ(answer.data, c.reply) << c.what;
  }
  // The write of two bytes at offset 4 replaced the fifth byte and added a sixth. The refused
  // requests in the table left no trace.
  EXPECT_EQ(network.ObjectBytes(kDrive, 108, 1), (Bytes{1, 2, 3, 4, 9, 9}));
  // Writing one 4-byte element at address 4 of an empty store makes it 8 bytes long, and the gap
  // in front is filled with zeros.
  EXPECT_EQ(network.ObjectBytes(kDrive, 114, 1), (Bytes{0, 0, 0, 0, 7, 7, 7, 7}));
  EXPECT_EQ(network.ObjectBytes(kDrive, 114, 2), std::nullopt);
  // The snapshot is read with the same service as the other object but refuses a write, and its
  // bytes are read back afterwards to show they did not change.
  EXPECT_NE(network.Execute(kDrive, 0, CipRequest{0x4D, 178, 1, false, 0, {0, 0, 0, 0, 1, 0, 1}}).generalStatus, 0)
      << "a snapshot is not written";
  EXPECT_EQ(network.ObjectBytes(kDrive, 178, 1), (Bytes{6, 5, 4}));
  EXPECT_EQ(network.Execute(kDrive, 0, CipRequest{0x4C, 114, 2, false, 0, {0, 0, 0, 0, 1, 0}}).generalStatus,
            kCipPathDestinationUnknown)
      << "an object without bytes is no store";
}

}  // namespace
}  // namespace devicesim
