// The drive menu's "Upload All" and "Download All" (the module's transfers of every port) on the drive families
// beside the standard drive: the drive with its safety card, the rating-coded drive, the embedded-controller drive
// and the multi-drive module, each with parameter 1 of its drive differing and, where it has one, its human
// interface module's parameter 3. The detailed upload or download offers every port; the ports the user leaves ticked are
// transferred and no other port changes, in the project (read by its meaning) or in the drive (compared again in
// the same process, which holds the simulated drive the download wrote).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drivehost_family_drives.h"
#include "drivehost_fixture.h"
#include "drivehost_project_facts.h"

namespace family_transfer_tests {
namespace {

using namespace host::testing::family_drives;  // NOLINT: the drives and devices of the rows

// Each family's drive online, its own values and those of its devices as `differing` says.
std::string Drives(bool differing) {
  const int one = differing ? 500 : 0, three = differing ? 65535 : 0;
  return SafetyCardDrive(SafetyCard(1) + Adapter9(2) + HumanInterfaceModule(3, "0x00F21133", three), 2, one) +
         RatingCodedDrive(HumanInterfaceModule(1, "0x00F21121", three) + Adapter43(6), 6, one) +
         EmbeddedControllerDrive(one);
}

// The multi-drive module MD at node 5 of the node network bridge, its slot drives at ports 0 and 1; its drive's
// parameter 1 at `parameterOne` (not 0: changed, its configuration-change value moved on).
const Family kMultiDrive = {"MD", "md.xml", "103", "31 39 32 2e 31 36 38 2e 31 2e 31 30 01 04 02 05"};
std::string MultiDriveNetwork(int parameterOne) {
  std::string network = host::testing::MultiDriveSystemNetwork(
      host::testing::MultiDriveSlotDrive(1, 0, "0x00A70002"), parameterOne);
  if (parameterOne != 0) {
    const std::string one = "<Param n=\"1\" value=\"" + std::to_string(parameterOne) + "\"/>";
    network.replace(network.find(one), one.size(), one + "<Attr id=\"24\" value=\"25\"/>");
  }
  return network;
}

class DriveHostFamilyTransfer : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("family_transfer", [this] { PrepareProjects(); }));
  }

  // Each family's module alone in a project, defined by a full synchronisation with its drive, which holds what the
  // project then holds.
  void PrepareProjects() {
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    Write("projected.xml", NetworkOf(Drives(false)));
    Write("differing.xml", NetworkOf(Drives(true)));
    Write("md_projected.xml", MultiDriveNetwork(0));
    Write("md_differing.xml", MultiDriveNetwork(500));
    Write("slot.txt", host::testing::kMultiDriveSlotScript);
    Write("card.txt", kCardDefinitionScript);
    // The multi-drive module's Sync to Drive asks no question: it synchronises in full.
    for (const Family* family : {&kSafetyCard, &kRatingCoded, &kEmbeddedController, &kMultiDrive})
      Write(std::string("sync_") + family->module + ".txt",
            std::string("ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c ") + family->pathBytes + "\"\ndialog " +
                family->template_ + " { press 277; press 1 }\n" +
                (family == &kMultiDrive ? "" : "dialog 210 { press 293 }\n") +
                "msgbox any { answer 1 }\nmsgbox any { answer 6 }\n");
    ASSERT_EQ(RunSession("--network projected.xml",
                         kFamilyProjectsAdded,
                         &out),
              0)
        << out;
    ASSERT_EQ(Run("--network projected.xml define saf.xml Saf --ui card.txt", &out), 0) << out;
    ASSERT_EQ(RunSession("--network projected.xml",
                         {"define saf.xml Saf --ui sync_Saf.txt", "define rc.xml Rc --ui sync_Rc.txt",
                          "define f1.xml F1 --ui sync_F1.txt"},
                         &out),
              0)
        << out;
    ASSERT_EQ(RunSession("--network md_projected.xml",
                         {"new md.xml", "add md.xml --type 7 --name Dnb --address 4",
                          "add md.xml --type 136 --code 35840 --name MD --address 5 --parent Dnb --ui slot.txt",
                          "define md.xml MD --ui sync_MD.txt"},
                         &out),
              0)
        << out;
  }

  // The ports a run's lines say it transferred ("upload into the project, port 3: ...").
  static std::set<int> TransferredPorts(const std::string& out, const std::string& module, bool download) {
    std::set<int> ports;
    const std::string line = "] compare: " + module + ": " + (download ? "download into the drive, port " :
                                                                          "upload into the project, port ");
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
      ports.insert(std::stoi(out.substr(at + line.size())));
    return ports;
  }
  // The ports a comparison's result names ("differences found at port 0, 3; ..."), none where it found the drive
  // in sync; -1 for a result that names no port.
  static std::set<int> DifferingPorts(const std::string& result) {
    std::set<int> ports;
    if (result.find(": in sync") != std::string::npos) return ports;
    const std::string found = "differences found at port ";
    const size_t at = result.find(found);
    if (at == std::string::npos) return {-1};
    std::istringstream list(result.substr(at + found.size(), result.find(';', at) - at - found.size()));
    for (std::string port; std::getline(list, port, ',');) ports.insert(std::stoi(port));
    return ports;
  }
  // A project file's modules by port (the drive's 0), each its own text up to the next module: its stored
  // properties and its scripts.
  static std::map<int, std::string> ModuleTexts(const std::string& project) {
    std::map<int, std::string> modules;
    for (size_t at = project.find("<Module "); at != std::string::npos;) {
      const size_t next = project.find("<Module ", at + 1);
      const std::string module = project.substr(at, next == std::string::npos ? std::string::npos : next - at);
      const size_t address = module.find(" Address=\"");
      modules[module.find("Kind=\"Child\"") == std::string::npos ? 0 : std::atoi(module.c_str() + address + 10)] = module;
      at = next;
    }
    return modules;
  }
};

struct Row {
  const Family* family;
  bool download;
  std::vector<const char*> unticked;  // the items of the ports the user unticks
  std::set<int> chosen;               // the differing ports left ticked
  std::set<int> left;                 // the differing ports left unticked
};

TEST_F(DriveHostFamilyTransfer, TheDriveMenusAllTransfersMoveThePortsLeftTickedAndNoOther) {
  const Row rows[] = {
      {&kSafetyCard, false, {}, {0, 3}, {}},
      {&kSafetyCard, false, {"3 Human Interface Module"}, {0}, {3}},
      {&kSafetyCard, true, {}, {0, 3}, {}},
      {&kSafetyCard, true, {"0 Drive 144"}, {3}, {0}},
      {&kRatingCoded, false, {"0 Drive 144"}, {1}, {0}},
      {&kRatingCoded, true, {"1 Human Interface Module"}, {0}, {1}},
      {&kRatingCoded, true, {}, {0, 1}, {}},
      {&kEmbeddedController, false, {}, {0}, {}},
      {&kEmbeddedController, true, {}, {0}, {}},
      {&kMultiDrive, false, {}, {0}, {}},
      {&kMultiDrive, true, {}, {0}, {}},
  };
  for (const Row& row : rows) {
    const Family& family = *row.family;
    std::string what = std::string(family.module) + (row.download ? " download" : " upload");
    for (const char* item : row.unticked) what += std::string(", ") + item + " unticked";
    SCOPED_TRACE(what);
    const std::string project = ReadFile(family.file);
    // The detailed upload ticks its ports in the drive's tree, the detailed download in the project's.
    std::string script = row.download ? "dialog 9023 { " : "dialog 9008 { ";
    for (const char* item : row.unticked)
      script += std::string("tree ") + (row.download ? "7566" : "7567") + " { state-click \"" + item + "\" }; ";
    // A port left unticked still differs: the dialog stays open after the transfer, and Close ends it.
    script += std::string(row.download ? "press 7562" : "press 7553") + (row.unticked.empty() ? " }\n" : "; press 7565 }\n");
    Write("choice.txt", script);
    const std::string transfer = std::string("compare ") + family.file + " " + family.module +
                                 " --engine dialogs --port 0 --all --ui choice.txt" + (row.download ? " --download" : "");
    // The transfer, the project saved, then a comparison in the same process: of the drive the download wrote.
    std::string out;
    RunSession(std::string("--network ") + (&family == &kMultiDrive ? "md_differing.xml" : "differing.xml"),
               {transfer, std::string("save ") + family.file, std::string("compare ") + family.file + " " + family.module},
               &out);
    EXPECT_EQ(TransferredPorts(out, family.module, row.download), row.chosen) << out;
    // The second comparison's result: the differences left are those of the ports left unticked.
    const std::string result = "[ok] compare: " + std::string(family.module) + ": ";
    const size_t last = out.rfind(result);
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_EQ(DifferingPorts(out.substr(last, out.find('\n', last) - last)), row.left) << out;
    // The project changed at the ports uploaded alone, byte for byte, and a download changed no port it left.
    const std::map<int, std::string> before = ModuleTexts(project), after = ModuleTexts(ReadFile(family.file));
    std::set<int> changedPorts;
    for (const auto& [port, module] : before)
      if (after.count(port) == 0 || after.at(port) != module) changedPorts.insert(port);
    if (row.download) {
      for (const int port : changedPorts) EXPECT_EQ(row.chosen.count(port), 1u) << "port " << port << " changed";
    } else {
      EXPECT_EQ(changedPorts, row.chosen);
    }
    Write(family.file, project);
  }
}

}  // namespace
}  // namespace family_transfer_tests
