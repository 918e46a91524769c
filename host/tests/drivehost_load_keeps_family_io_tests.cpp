// The I/O stage of a comparison on the drive families beside the standard drive, with a device whose stored data
// could not be loaded (the host could not give its script): the drive with its safety card and the rating-coded
// drive (their datalinks the drive's, their enables the Ethernet adapter's) and the drive with an embedded EtherNet
// adapter (its datalinks the adapter's). That device holds its defaults in place of what the project stores, so
// neither engine's I/O download writes them into the drive; the user is told which port was left, and the project
// keeps what it stores. Each run by drivehost in a process of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drivehost_family_drives.h"
#include "drivehost_fixture.h"
#include "drivehost_project_facts.h"

namespace load_keeps_family_io_tests {
namespace {

using namespace host::testing::family_drives;  // NOLINT: the drives and devices of the networks

// The drives online, each with one datalink carrying parameter `link` (the safety-card and rating-coded drives'
// first input datalink, parameter 300; the embedded adapter's input datalink 1, its virtual parameter 17). Not
// `addressed`, the Ethernet adapters hold no address, as an adapter holding its defaults does, so that a
// comparison with such an adapter passes its network address check and reaches the I/O stage.
std::string Network(int link, bool addressed) {
  const std::string driveLink = "<Param n=\"300\" value=\"" + std::to_string(link) + "\"/>";
  return NetworkOf(
      SafetyCardDrive(SafetyCard(1) + Adapter9(2, addressed) + HumanInterfaceModule(3, "0x00F21133"), 2, 0,
                      driveLink) +
      RatingCodedDrive(HumanInterfaceModule(1) + Adapter43(6, addressed), 6, 0, driveLink) +
      EmbeddedEthernetDrive("      <VirtualParam n=\"17\" value=\"" + std::to_string(link) + "\"/>\n", addressed));
}

class DriveHostLoadKeepsFamilyIo : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("load_keeps_family_io", [this] { PrepareProjects(); }));
  }

  // Each family's module alone in a project, at a configuration whose datalinks are the user's own, defined by a
  // full synchronisation with its drive holding datalinks with parameter 5 (stored.xml).
  void PrepareProjects() {
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    Write("stored.xml", Network(5, true));
    Write("card.txt", kCardDefinitionScript);
    for (const Family* family : {&kSafetyCard, &kRatingCoded, &kEmbeddedEthernet})
      Write(std::string("sync_") + family->module + ".txt", FullSyncScript(*family));
    ASSERT_EQ(RunSession("--network stored.xml",
                         {"new saf.xml",
                          "add saf.xml --type 128 --config-id 16777332 --name Saf --address 192.168.1.50 --no-define",
                          "new rc.xml", "add rc.xml --type 152 --config-id 10 --name Rc --address 192.168.1.51 --no-define",
                          "new e1.xml",
                          "add e1.xml --type 142 --code 2192 --config-id 10 --name E1 --address 192.168.1.21 --no-define"},
                         &out),
              0)
        << out;
    ASSERT_EQ(Run("--network stored.xml define saf.xml Saf --ui card.txt", &out), 0) << out;
    ASSERT_EQ(RunSession("--network stored.xml",
                         {"define saf.xml Saf --ui sync_Saf.txt", "define rc.xml Rc --ui sync_Rc.txt",
                          "define e1.xml E1 --ui sync_E1.txt"},
                         &out),
              0)
        << out;
  }
};

// Loaded, each family's worker I/O download writes the project's datalink into the drive, which holds 7 there
// (the rows below rest on this: their stage would write).
TEST_F(DriveHostLoadKeepsFamilyIo, TheIoDownloadWritesTheProjectsDatalinksOfEachFamily) {
  Write("drive.xml", Network(7, true));
  Write("continue.txt", "await 9065 { press 7561 }\n");
  struct Row {
    const Family* family;
    const char* written;
  };
  const Row rows[] = {{&kSafetyCard, "download into the drive, port 0: parameter 300: 7 -> 5"},
                      {&kRatingCoded, "download into the drive, port 0: parameter 300: 7 -> 5"},
                      {&kEmbeddedEthernet, "download into the drive, port 5: virtual parameter 17: 7 -> 5"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.family->module);
    std::string out;
    Run(std::string("--network drive.xml compare ") + row.family->file + " " + row.family->module +
            " --ui continue.txt",
        &out);
    EXPECT_TRUE(Has(out, row.written)) << out;
  }
}

// The drive's own stored data not loaded (port 0), or its Ethernet adapter's (the adapter holding no address
// online, as its defaults do), each engine shows the links differ and its I/O download writes nothing into that
// drive's port, but names the port in a box; a later download of the ports' differences leaves it too. The project
// file is the same after the run as before it.
TEST_F(DriveHostLoadKeepsFamilyIo, TheIoDownloadNeverWritesTheDefaultsOfADeviceWhoseStoredDataWasNotLoaded) {
  Write("drive.xml", Network(7, true));
  Write("bare.xml", Network(7, false));
  constexpr char kWorker[] = "await 9065 { press 7561 }\n%box%";
  constexpr char kDialogs[] = "dialog 9026 { press 7552; press 7572 }\n%box%";
  struct Row {
    const Family* family;
    const char* device;   // the fault's target: "module <name>" (the drive's script 10) or "child <port>" (20)
    const char* port;     // the device's port
    const char* network;  // drive.xml, or bare.xml where an adapter holds its defaults
    const char* options;  // after "compare <file> <module>"
    std::string script;   // "%box%" where the box naming the port left comes
  };
  const Row rows[] = {
      {&kSafetyCard, "module Saf", "0", "drive.xml", "", kWorker},
      {&kSafetyCard, "module Saf", "0", "drive.xml", "--engine dialogs --port 0", kDialogs},
      {&kSafetyCard, "child 2", "2", "bare.xml", "", kWorker},
      {&kSafetyCard, "child 2", "2", "bare.xml", "--engine dialogs --port 0", kDialogs},
      {&kRatingCoded, "module Rc", "0", "drive.xml", "", std::string(kWorker) + "await 9062 { press 7605 }\n%box%"},
      {&kRatingCoded, "module Rc", "0", "drive.xml", "--engine dialogs --port 0",
       std::string(kDialogs) + "dialog 9008 { press 7565 }\n"},
      // The ports' differences download that follows writes the drive's own datalink at port 0, which is loaded.
      {&kRatingCoded, "child 6", "6", "bare.xml", "", std::string(kWorker) + "await 9062 { press 7605 }\n"},
      {&kRatingCoded, "child 6", "6", "bare.xml", "--engine dialogs --port 0",
       std::string(kDialogs) + "dialog 9008 { press 7565 }\n"},
      {&kEmbeddedEthernet, "child 5", "5", "bare.xml", "", kWorker},
      {&kEmbeddedEthernet, "child 5", "5", "bare.xml", "--engine dialogs --port 0", kDialogs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.family->module) + ", " + row.device + ", " +
                 (*row.options != 0 ? row.options : "worker"));
    Write("choice.txt", WithPortLeftBoxes(row.script, row.port));
    const std::string start = ReadFile(row.family->file);
    const std::string script10or20 = std::string(row.device).rfind("module", 0) == 0 ? "10" : "20";
    std::string out;
    Run("--fault 'IConfigScript.GetScript[" + script10or20 + "]@" + row.device + "=E_FAIL:\"x\"' --network " +
            row.network + " compare " + row.family->file + " " + row.family->module + " " + row.options +
            " --ui choice.txt",
        &out);
    EXPECT_TRUE(Has(out, "differences found")) << out;
    EXPECT_FALSE(Has(out, std::string("download into the drive, port ") + row.port)) << out;
    EXPECT_FALSE(Has(out, "[failed]")) << out;  // each step of the script was reached, each box among them
    const std::string after = ReadFile(row.family->file);
    EXPECT_EQ(host::testing::ChangedFacts(host::testing::StoredFacts(start), host::testing::StoredFacts(after)),
              std::set<std::string>());
    EXPECT_EQ(host::testing::WithoutSignatures(after), host::testing::WithoutSignatures(start)) << out;
    Write(row.family->file, start);
  }
}

}  // namespace
}  // namespace load_keeps_family_io_tests
