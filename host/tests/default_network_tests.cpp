// What drivehost takes from the simulated default network: the controller as the project stores it, and the
// drive, which the host's catalogue must offer as the preset of its product type.
#include <gtest/gtest.h>

#include "DefaultNetwork.h"
#include "kpl/kpltest.h"

namespace {

using host::drivehost::DefaultNetwork;

// Reads the default network anew for each test, between starting and ending COM on the test's
// thread. A failed read stops the test in SetUp, so the test bodies can use network_ without
// checking it.
class DefaultNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asks for S_OK exactly: COM answers S_FALSE when the thread is already initialized, so an
    // unbalanced earlier call would show here.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    std::string error;
    ASSERT_TRUE(host::drivehost::ReadDefaultNetwork(network_, &error)) << error;
  }
  void TearDown() override { CoUninitialize(); }
  DefaultNetwork network_;
};

TEST_F(DefaultNetworkTest, ControllerKeepsTheNetworksNameDirectCommPathAndNetworks) {
  host::ControllerState state;
  state.networks.push_back({7, u"NODE"});  // whatever was there before goes
  host::drivehost::ApplyController(network_.controller, state);
  EXPECT_EQ(state.name, u"Plant1");
  // Puts the split driver and path together again, so the check holds for whatever path the
  // network has.
  EXPECT_EQ(host::Utf8(u"!" + state.commDriver + u"!!" + state.commPath), network_.controller.directCommPath);
  // Must stop the test on failure, as the loop indexes both lists; it also catches an old entry
  // that was kept.
  ASSERT_EQ(state.networks.size(), network_.controller.networks.size());
  for (size_t i = 0; i < state.networks.size(); ++i) {
    EXPECT_EQ(state.networks[i].port, network_.controller.networks[i].port);
    EXPECT_EQ(state.networks[i].kind,
              network_.controller.networks[i].kind == devicesim::LinkKind::Enet ? u"ENET" : u"NODE");
  }
}

TEST_F(DefaultNetworkTest, CataloguePresetIsTheNetworksDrive) {
  EXPECT_EQ(network_.drive.name, "Drive1");
  EXPECT_EQ(network_.drive.address, "192.168.1.20");
  // An empty text means that the preset matches.
  EXPECT_EQ(host::drivehost::PresetMismatch(network_.drive, host::Catalogue::Builtin()), "");
  const host::ModuleType* preset = host::Catalogue::Builtin().Find(network_.drive.identity.deviceType);
  ASSERT_NE(preset, nullptr);
  // Family and config of the drive database are the product code's low and second byte.
  EXPECT_EQ(preset->defaultProductCode & 0xFF, network_.drive.identity.family);
  // For example, product code 276 is 256 + 20: family 20, config 1.
  EXPECT_EQ((preset->defaultProductCode >> 8) & 0xFF, network_.drive.identity.config);
}

// Each case changes one identity field and looks for its fragment, so the message may hold more
// around it.
TEST_F(DefaultNetworkTest, DriveThePresetDoesNotMatchIsNamedWithEveryDifference) {
  struct Case {
    void (*change)(devicesim::Identity&);
    const char* expected;
  };
  const Case cases[] = {
      {[](devicesim::Identity& i) { i.productCode = 20; }, "product code 276 (the drive has 20)"},
      {[](devicesim::Identity& i) { i.majorRevision = 2; }, "major revision 3 (the drive has 2)"},
      {[](devicesim::Identity& i) { i.minorRevision = 3; }, "minor revision 1 (the drive has 3)"},
      {[](devicesim::Identity& i) { i.deviceType = 110; }, "not IP-addressed"},
      {[](devicesim::Identity& i) { i.deviceType = 12; }, "the catalogue has no drive of product type 12"},
      {[](devicesim::Identity& i) { i.deviceType = 999; }, "the catalogue has no drive of product type 999"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps one change from leaking into the next.
    host::drivehost::NetworkDrive drive = network_.drive;
    c.change(drive.identity);
    const std::string mismatch = host::drivehost::PresetMismatch(drive, host::Catalogue::Builtin());
    EXPECT_NE(mismatch.find(c.expected), std::string::npos) << mismatch;
  }
}

}  // namespace
