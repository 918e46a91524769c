// drivehost online and compare of a multi-drive module, whose drive system (a drive of family 20 hosting the
// multi-drive node adapter 0/140 at its port 5) sits at node 5 of a node network bridge's network: the module's
// port address 5 is that node there. Each compare runs in a process of its own with both engines: in sync where
// the network matches the project, one named line per difference where it does not. A multi-drive module of an
// Ethernet type holds the same port address 5, which is no IP address: it gets no path at all.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"

namespace {

// The network's states, one network file each.
enum class DriveSystem { AsProjected, ParameterOneAt500, ExtraDriveAtPortOne };

// The network of each state: the drive system with parameter 1 as the state has it and, in one, a drive at port 1.
std::string MultiDriveNetworkText(DriveSystem state) {
  return host::testing::MultiDriveSystemNetwork(
      state == DriveSystem::ExtraDriveAtPortOne ? host::testing::MultiDriveSlotDrive(1, 0, "0x00A70002") : "",
      state == DriveSystem::ParameterOneAt500 ? 500 : 0);
}

const char* const kMultiDriveEngines[] = {"worker", "dialogs"};
const char kMultiDriveThroughBridge[] =
    "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 04 02 05";

class DriveHostMultiDriveCompare : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("multidrive_compare", [this] { PrepareProject(); }));
  }

  // The network files, the slot script and the project of the suite, made once for it.
  void PrepareProject() {
    for (const DriveSystem state :
         {DriveSystem::AsProjected, DriveSystem::ParameterOneAt500, DriveSystem::ExtraDriveAtPortOne})
      std::ofstream(folder_ / NetworkFile(state)) << MultiDriveNetworkText(state);
    std::ofstream(folder_ / "slot.txt") << host::testing::kMultiDriveSlotScript;
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    const std::string network = "--network " + NetworkFile(DriveSystem::AsProjected) + " ";
    ASSERT_EQ(RunSession(network,
                         {"new p.xml", "add p.xml --type 7 --name Dnb --address 4",
                          "add p.xml --type 136 --code 35840 --name MD --address 5 --parent Dnb --ui slot.txt"},
                         &out),
              0)
        << out;
  }

  static std::string NetworkFile(DriveSystem state) {
    switch (state) {
      case DriveSystem::AsProjected: return "projected.xml";
      case DriveSystem::ParameterOneAt500: return "parameter.xml";
      case DriveSystem::ExtraDriveAtPortOne: return "extra.xml";
    }
    return "";
  }

  CompareOutcome Compare(DriveSystem state, const std::string& engine) {
    return DriveHostFixture::Compare(NetworkFile(state), "MD", engine);
  }
};

// The module's path ends at node 5 of the bridge's network, where its drive system answers: online finds the
// bridge, the module and the child module of its drive at port 0 (the drive system's own device), and both
// engines find the drive system as the project holds it, or name the one parameter that differs.
TEST_F(DriveHostMultiDriveCompare, AMultiDriveModuleIsFoundAtItsNodeAndComparedByBothEngines) {
  const std::string network = "--network " + NetworkFile(DriveSystem::AsProjected) + " ";
  std::string out;
  ASSERT_EQ(Run(network + "path p.xml MD", &out), 0) << out;
  EXPECT_NE(out.find(std::string("[ok] path: MD: ") + kMultiDriveThroughBridge + "\n"), std::string::npos) << out;
  ASSERT_EQ(Run(network + "online p.xml", &out), 0) << out;
  EXPECT_NE(out.find("module statuses: Dnb=3 MD=3 0=3; for this process only"), std::string::npos) << out;
  std::vector<std::string> linesOfEngines[2];
  for (int engine = 0; engine < 2; ++engine) {
    SCOPED_TRACE(kMultiDriveEngines[engine]);
    CompareOutcome outcome = Compare(DriveSystem::AsProjected, kMultiDriveEngines[engine]);
    EXPECT_EQ(outcome.code, 0) << outcome.out;
    EXPECT_NE(outcome.out.find("[ok] compare: MD: in sync\n"), std::string::npos) << outcome.out;
    EXPECT_TRUE(outcome.reportLines.empty()) << outcome.out;
    outcome = Compare(DriveSystem::ParameterOneAt500, kMultiDriveEngines[engine]);
    EXPECT_EQ(outcome.code, 1) << outcome.out;
    EXPECT_EQ(outcome.reportLines,
              std::vector<std::string>{"port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz"})
        << outcome.out;
    linesOfEngines[engine] = outcome.reportLines;
  }
  EXPECT_EQ(linesOfEngines[0], linesOfEngines[1]) << "the engines disagree";
}

// A drive online at port 1, where the project holds none: the comparison thread's multi-drive I/O differences
// dialog shows it, and its one differing row is one named line with both sides.
TEST_F(DriveHostMultiDriveCompare, TheMultiDriveDialogsDifferingPortIsOneNamedLine) {
  const CompareOutcome outcome = Compare(DriveSystem::ExtraDriveAtPortOne, "dialogs");
  EXPECT_EQ(outcome.code, 1) << outcome.out;
  EXPECT_NE(outcome.out.find("dialog 9026 \"I/O Configuration Differences\""), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.reportLines,
            std::vector<std::string>{"port 1: Device: project no device, drive Drive 20"})
      << outcome.out;
}

// A multi-drive module of an Ethernet type in a project of version 20 or later holds port address 5, no IP
// address: sent as the one-character link address "5" it named node 53 of its bridge's network. It gets no path,
// saying why, and a compare fails at once with that reason instead of comparing some other device.
TEST_F(DriveHostMultiDriveCompare, AnEthernetMultiDriveModuleAtPortAddressFiveGetsNoPath) {
  const std::string network = "--network " + NetworkFile(DriveSystem::AsProjected) + " ";
  std::string out;
  // A second node network bridge: node 5 of the first one's network is MD's.
  ASSERT_EQ(RunSession("--network " + NetworkFile(DriveSystem::AsProjected),
                       {"add p.xml --type 7 --name Dnb2 --address 3",
                        "add p.xml --type 127 --code 34048 --name ME --address 5 --parent Dnb2 --no-define"},
                       &out),
            0)
      << out;
  const std::string reason = "the address 5 of ME is no IP address, and an Ethernet network reaches a module by its IP "
                             "address";
  EXPECT_EQ(Run(network + "path p.xml ME", &out), 2) << out;
  EXPECT_NE(out.find("[failed] path: ME: the module's network gives no controller-to-module path: " + reason),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find(" 02 35"), std::string::npos) << out;
  EXPECT_EQ(Run(network + "compare p.xml ME --engine dialogs", &out), 2) << out;
  EXPECT_NE(out.find("[failed] compare: ME: the project gives the module no path from the controller"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(reason), std::string::npos) << out;
}

}  // namespace
