// A drive page's import that fails part of the way, on the drives of two families and at each kind of step: the
// project is put back byte for byte, or the box names each device made again in a new child module, and the
// project then imports as it did before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_project_facts.h"

namespace {

using host::testing::ChangedFacts;
using host::testing::StoredFacts;

class DriveHostImportPutBack : public host::testing::DriveHostFixture {
 protected:
  // What the project stores but the ids the host gives its modules.
  // The project but the next id the host will give (NextUId="..."), which no module holds.
  static std::string ButNextUId(std::string project) {
    const size_t at = project.find(" NextUId=\"");
    if (at != std::string::npos) project.erase(at, project.find('"', at + 11) + 1 - at);
    return project;
  }
  static std::map<std::string, std::string> FactsButIds(const std::string& project) {
    std::map<std::string, std::string> facts = StoredFacts(project);
    for (auto it = facts.begin(); it != facts.end();)
      it = it->first.size() > 4 && it->first.compare(it->first.size() - 4, 4, "|UId") == 0 ? facts.erase(it) : ++it;
    return facts;
  }
};

// Each row fails one host call of an import into the prepared project: the standard drive Drive1 (its adapter at
// port 5, human interface modules at ports 1 and 2) takes the file's adapters at ports 1 and 2, or moves its adapter
// to port 4; the rating-coded drive D144 (its adapter at port 2, a human interface module at port 1) takes the
// file's adapter at port 1, where its own adapter moves, and a human interface module at port 3; the safety-card
// drive S takes the file's card at port 1 and human interface module at port 3. The whole drive is taken from a
// file of the standard drive and of the rating-coded one, and into the multi-drive module M1's slot drive Pump_1
// (whose child module is the drive's own): there the load goes on past a port whose child the host refused, the
// import failing after it, and the project's tree is made again. The first change
// that can fail, one in the middle, the last. The box names the step that failed and each device whose child
// module had given way to the file's; the project stores what it did before, but the ids of those children, and a
// project put back byte for byte has its own. The import without the fault then stores from the project put back
// what it stores from the project as it was.
TEST_F(DriveHostImportPutBack, AFailedImportLeavesTheProjectAsItWas) {
  const std::string him = "ddb-answer UI-10 \"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language>"
                          "<FamilyCode>0</FamilyCode><ConfigCode>19</ConfigCode></DeviceIdentity></Devices>\" ";
  Prepare("import_put_back", [&] {
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20",
                              "add p.xml --type 128 --code 1168 --name D144 --address 192.168.1.40"},
                         &out),
              0)
        << out;
    Write("drive1.txt", him + "1\ntree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n" + him +
                            "2\ntree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n");
    Write("d144.txt", him + "1\ntree 1039 { rclick \"0 Drive 144\" }\nmenu { pick 32000 }\n");
    ASSERT_EQ(RunSession("",
                         {"page p.xml Drive1 --page drive --ui drive1.txt",
                          "page p.xml D144 --page drive --ui d144.txt"},
                         &out),
              0)
        << out;
    ASSERT_TRUE(Has(out, "ports: [0 Drive 20] [1 Human Interface Module] [2 Human Interface Module] "
                         "[5 Ethernet Adapter]"))
        << out;
    ASSERT_TRUE(Has(out, "ports: [0 Drive 144] [1 Human Interface Module] [2 Ethernet Adapter 9]")) << out;
    std::filesystem::create_directories(folder_ / "root" / "C" / "Projects");
    Write("root/C/Projects/adapters.drv",
          "<DriveFile version=\"1\"><Device brand=\"1\" language=\"0\" family=\"20\" config=\"1\" rev=\"3.1\"/>"
          "<Port n=\"1\" brand=\"1\" language=\"0\" family=\"0\" config=\"9\" rev=\"2.2\"/>"
          "<Port n=\"2\" brand=\"1\" language=\"0\" family=\"0\" config=\"9\" rev=\"2.2\"/>"
          "<Port n=\"5\" brand=\"1\" language=\"0\" family=\"0\" config=\"32\" rev=\"2.2\"/></DriveFile>");
    Write("root/C/Projects/rated.drv",
          "<DriveFile version=\"1\"><Device brand=\"1\" language=\"0\" family=\"144\" config=\"4\" rev=\"3.1\" "
          "rating=\"11\"/><Port n=\"1\" brand=\"1\" language=\"0\" family=\"0\" config=\"9\" rev=\"2.2\"/>"
          "<Port n=\"3\" brand=\"1\" language=\"0\" family=\"0\" config=\"19\" rev=\"1.1\"/></DriveFile>");
    // The safety-card drive S: its card at port 1 (its definition in a process of its own), its adapter at port 2,
    // a human interface module at port 3; its export with the card's and the module's configurations changed.
    ASSERT_EQ(Run("add p.xml --type 128 --config-id 16777332 --name S --address 192.168.1.50 --no-define", &out), 0)
        << out;
    Write("card.txt", "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\nmsgbox any { answer 6 }\n");
    ASSERT_EQ(Run("define p.xml S --ui card.txt", &out), 0) << out;
    Write("s.txt", him + "3\ntree 1039 { rclick \"0 Drive 144\" }\nmenu { pick 32000 }\n"
                         "tree 1039 { rclick \"0 Drive 144\" }\nmenu { pick 32033 }\n"
                         "file-save { choose \"C:\\Projects\\S.dno\" }\n");
    ASSERT_EQ(Run("page p.xml S --page drive --ui s.txt", &out), 0) << out;
    ASSERT_TRUE(Has(out, "ports: [0 Drive 144] [1 Safety Card] [2 Ethernet Adapter 9] [3 Human Interface Module]"))
        << out;
    std::string exported = ReadFile("root/C/Projects/S.dno");
    for (const char* port : {"<Port n=\"1\"", "<Port n=\"3\""}) {
      const size_t at = exported.find("container=\"", exported.find(port));
      ASSERT_NE(at, std::string::npos) << exported;
      char& digit = exported[at + 11 + 60];  // a byte of the configuration's body
      digit = digit == '1' ? '2' : '1';
    }
    Write("root/C/Projects/S2.dno", exported);
    // The whole drive's files: the standard drive and the rating-coded one, each with a parameter of its own, an
    // adapter at port 1 and a human interface module at port 3.
    Write("root/C/Projects/whole.drv",
          "<DriveFile version=\"1\"><Device brand=\"1\" language=\"0\" family=\"20\" config=\"1\" rev=\"3.1\">"
          "<Param n=\"1\" value=\"500\"/></Device>"
          "<Port n=\"1\" brand=\"1\" language=\"0\" family=\"0\" config=\"9\" rev=\"2.2\"/>"
          "<Port n=\"3\" brand=\"1\" language=\"0\" family=\"0\" config=\"19\" rev=\"1.1\"/>"
          "<Port n=\"5\" brand=\"1\" language=\"0\" family=\"0\" config=\"32\" rev=\"2.2\"/></DriveFile>");
    Write("root/C/Projects/rated-whole.drv",
          "<DriveFile version=\"1\"><Device brand=\"1\" language=\"0\" family=\"144\" config=\"4\" rev=\"3.1\" "
          "rating=\"11\"><Param n=\"1\" value=\"600\"/></Device>"
          "<Port n=\"1\" brand=\"1\" language=\"0\" family=\"0\" config=\"9\" rev=\"2.2\"/>"
          "<Port n=\"3\" brand=\"1\" language=\"0\" family=\"0\" config=\"19\" rev=\"1.1\"/></DriveFile>");
    // The multi-drive module M1, its slot drive named by the user.
    ASSERT_EQ(Run("add p.xml --type 127 --name M1 --address 5 --no-define", &out), 0) << out;
    Write("slot.txt",
          "ddb-answer UI-6 \"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port><VendorID>1"
          "</VendorID><Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0</ConfigCode><MajorRev>3"
          "</MajorRev><MinorRev>1</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>\"\n"
          "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { type 288 \"Pump_1\"; press 1 }\n"
          "msgbox any { answer 6 }\n");
    ASSERT_EQ(Run("define p.xml M1 --ui slot.txt", &out), 0) << out;
    std::filesystem::copy_file(folder_ / "p.xml", folder_ / "prepared.xml");
  });
  const std::string before = ReadFile("prepared.xml");
  ASSERT_FALSE(before.empty());

  struct Import {
    const char* module;
    const char* drive;  // the drive's item in the page's tree
    const char* file;
    std::vector<const char*> ticks;
    bool wholeDrive = false;  // the host's count of the ids it gave moves with the children the load made
  };
  const Import adapters{"Drive1", "0 Drive 20", "C:\\Projects\\adapters.drv",
                        {"1 Ethernet Adapter 9", "2 Ethernet Adapter 9"}};
  const Import moved{"Drive1", "0 Drive 20",
                     "C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F3-drive20-moved.drv",
                     {"4 Ethernet Adapter"}};
  const Import rated{"D144", "0 Drive 144", "C:\\Projects\\rated.drv",
                     {"1 Ethernet Adapter 9", "3 Human Interface Module"}};
  const Import card{"S", "0 Drive 144", "C:\\Projects\\S2.dno", {"1 Safety Card", "3 Human Interface Module"}};
  // The whole drive ticked: each of the file's devices with it (the multi-drive module's adapter unticked, which
  // keeps its port).
  const Import whole{"Drive1", "0 Drive 20", "C:\\Projects\\whole.drv", {"Drive file"}, true};
  const Import ratedWhole{"D144", "0 Drive 144", "C:\\Projects\\rated-whole.drv", {"Drive file"}, true};
  const Import slot{"M1", "0 Drive 20", "C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F1-drive20.drv",
                    {"Drive file", "5 Ethernet Adapter"}, true};
  struct Row {
    const Import* import;
    const char* fault;
    const char* step;                 // the step the box names
    std::vector<int> newChildren;     // the ports whose devices the box names as made again in a new child, last first
  };
  const Row rows[] = {
      // The file's first device gets no child: both devices taken away come back in the children they left.
      {&adapters, "ICompositeModule.CreateChildModule", "adding the file's device at port 1", {}},
      // The second gets none: the first had given its port's child way.
      {&adapters, "ICompositeModule.CreateChildModule#2", "adding the file's device at port 2", {1}},
      // The last device's data not all saved, after it took its port (it stayed there).
      {&adapters, "IExtendedProperties.put_Property[Port2Type]", "adding the file's device at port 2", {2, 1}},
      // The adapter's move to port 4 not saved, after it took the port (it stayed there).
      {&moved, "IExtendedProperties.put_Property[CommModulePort]",
       "moving the project's communication module from port 5 to 4", {}},
      // The child of port 1 cannot go for the adapter that moves there: it stays, held for its device.
      {&rated, "ICompositeModule.RemoveChildModule", "removing the child module of the project's device at port 1", {}},
      // The adapter's child cannot take port 1's address.
      {&rated, "IPort.put_Address", "moving the project's communication module from port 2 to 1", {1}},
      // The last device gets no child.
      {&rated, "ICompositeModule.CreateChildModule", "adding the file's device at port 3", {1}},
      // The file's card gets no child: the card and the module come back in theirs, what the card stores as it was.
      {&card, "ICompositeModule.CreateChildModule", "adding the file's device at port 1", {}},
      // The module's child gets no keying.
      {&card, "IModule.put_KeyingID", "adding the file's device at port 3", {1}},
      // The module's configuration not signed, after it took its port.
      {&card, "IConfigScript.CreateSignature", "adding the file's device at port 3", {3, 1}},
      // The whole drive: the file's first device gets no child, its port left empty by the load.
      {&whole, "ICompositeModule.CreateChildModule", "taking the file's drive into the module", {}},
      // The last gets no keying: the first had its child already, in place of the project's.
      {&whole, "IModule.put_KeyingID", "taking the file's drive into the module", {1}},
      // The child of the project's device that the file's drive brings none for cannot go.
      {&whole, "ICompositeModule.RemoveChildModule#2",
       "removing the child module of the project's device at port 2", {1}},
      // The rating-coded drive's own child is refused: the drive's port stays empty.
      {&ratedWhole, "ICompositeModule.CreateChildModule", "taking the file's drive into the module", {}},
      {&ratedWhole, "ICompositeModule.CreateChildModule#2", "taking the file's drive into the module", {1}},
      {&ratedWhole, "ICompositeModule.RemoveChildModule#2",
       "removing the child module of the project's device at port 2", {1}},
      // The slot drive's child: the project's cannot go, the file's cannot be made, or be added.
      {&slot, "ICompositeModule.RemoveChildModule", "taking the file's drive into the module", {}},
      {&slot, "ICompositeModule.CreateChildModule", "taking the file's drive into the module", {}},
      {&slot, "ICompositeModule.AddChildModule", "taking the file's drive into the module", {0}},
  };
  auto script = [](const Import& import, const std::string& box) {
    std::string dialog = "dialog 9025 { ";
    for (const char* tick : import.ticks) dialog += std::string("tree 7574 { state-click \"") + tick + "\" }; ";
    return std::string("tree 1039 { rclick \"") + import.drive + "\" }\nmenu { pick 32036 }\nfile-open { choose \"" +
           import.file + "\" }\n" + dialog + "press 7573 }\n" + box;
  };
  // What the import stores without a fault, from the project as prepared: once per import.
  std::map<const Import*, std::map<std::string, std::string>> imported;
  auto importWithoutFault = [&](const Import& import) {
    std::string out;
    Write("ui.txt", script(import, ""));
    EXPECT_EQ(Run(std::string("page p.xml ") + import.module + " --page drive --ui ui.txt", &out), 0) << out;
    return FactsButIds(ReadFile("p.xml"));
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.import->module) + ": " + row.fault);
    Write("p.xml", before);
    std::string box = "The import failed while " + std::string(row.step);
    if (row.newChildren.empty()) {
      box += ". The project was put back as it was before the import.";
    } else {
      box += ", and the project could not be put back completely. What stays changed: ";
      for (size_t i = 0; i < row.newChildren.size(); ++i)
        box += (i == 0 ? "" : "; ") + std::string("the child module of the project's ") +
               (row.newChildren[i] == 0 ? "drive" : "device") + " at port " + std::to_string(row.newChildren[i]) +
               ", made again as a new one";
      box += ". Check the module's devices before you save the project.";
    }
    Write("ui.txt", script(*row.import, "msgbox text=\"" + box + "\" { answer 1 }\n"));
    std::string out;
    if (Run(std::string("--fault '") + row.fault + "=E_FAIL:\"refused\"' page p.xml " + row.import->module +
                " --page drive --ui ui.txt",
            &out) != 0) {
      ADD_FAILURE() << out;
      continue;
    }
    const std::string after = ReadFile("p.xml");
    if (row.newChildren.empty()) {
      if (row.import->wholeDrive)
        EXPECT_TRUE(ButNextUId(after) == ButNextUId(before)) << "the project changed:\n" << after;
      else
        EXPECT_TRUE(after == before) << "the project changed:\n" << after;
      continue;
    }
    std::set<std::string> ids;
    for (int port : row.newChildren) ids.insert(std::string(row.import->module) + "/" + std::to_string(port) + "|UId");
    for (const std::string& change : ChangedFacts(StoredFacts(before), StoredFacts(after)))
      EXPECT_TRUE(ids.count(change.substr(0, change.find(':')))) << "changed: " << change;
    // The project put back imports as the project did.
    const std::map<std::string, std::string> fromPutBack = importWithoutFault(*row.import);
    if (!imported.count(row.import)) {
      Write("p.xml", before);
      imported[row.import] = importWithoutFault(*row.import);
    }
    EXPECT_EQ(fromPutBack, imported[row.import]);
  }
}

}  // namespace
