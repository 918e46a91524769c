// drivehost page and the definition step for drives off the standard road: the embedded-controller drive's page
// offline, and a product type that has no definition dialog, each said as what it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

class DriveHostPageDefinition : public host::testing::DriveHostFixture {
 protected:
  static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
  // The line of the report that begins with `start`, empty when there is none.
  static std::string Line(const std::string& out, const std::string& start) {
    const size_t at = out.find(start);
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  }
};

// A fresh embedded-controller drive, in a project of its own, shows its device offline as the drive model says
// it is (100 Module OK): its configuration, which its database describes by name only, reads like any other.
TEST_F(DriveHostPageDefinition, AFreshEmbeddedControllerDrivesPageShowsItsDeviceOffline) {
  struct Case {
    const char* add;
    const char* name;
  };
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  const Case cases[] = {{"--type 125 --name F1 --address 192.168.1.60 --no-define", "F1"},
                        {"--type 125 --code 60 --config-id 103 --name F2 --address 192.168.1.61 --no-define", "F2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run("add p.xml " + std::string(c.add), &out), 0) << out;
    ASSERT_EQ(Run("show p.xml " + std::string(c.name), &out), 0) << out;
    ASSERT_TRUE(Has(out, "model: 100 Module OK")) << out;
    EXPECT_EQ(Run("page p.xml " + std::string(c.name), &out), 0) << out;
    EXPECT_EQ(Line(out, "[ok] page: " + std::string(c.name) + ": valid offline, "),
              "[ok] page: " + std::string(c.name) + ": valid offline, ports: [0 Drive 60]")
        << out;
    EXPECT_FALSE(Has(out, "not available")) << out;
  }
}

// A product type without a definition dialog: the step says so and names the definition the module keeps, which
// is what the project holds afterwards; the module is added and nothing fails.
TEST_F(DriveHostPageDefinition, AProductTypeWithoutADefinitionDialogSaysSoAndNamesWhatTheModuleKeeps) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 113 --name M1 --address 192.168.1.31", &out), 0) << out;
  EXPECT_FALSE(Has(out, "[failed]")) << out;
  const std::string prefix = "[ok] define: M1: product type 113 has no module definition dialog, nothing was defined; "
                             "the module keeps ";
  const std::string step = Line(out, "[ok] define: M1: ");
  ASSERT_EQ(step.rfind(prefix, 0), 0u) << out;
  const std::string kept = step.substr(prefix.size());
  EXPECT_TRUE(Has(out, "[ok] add: M1 (product type 113")) << out;

  ASSERT_EQ(Run("show p.xml M1", &out), 0) << out;
  EXPECT_EQ(Line(out, "module M1: "), "module M1: UId 1, address 192.168.1.31, " + kept) << out;

  // Defining it later says the same and changes nothing.
  ASSERT_EQ(Run("define p.xml M1", &out), 0) << out;
  EXPECT_EQ(Line(out, "[ok] define: M1: "), step) << out;
  ASSERT_EQ(Run("show p.xml M1", &out), 0) << out;
  EXPECT_EQ(Line(out, "module M1: "), "module M1: UId 1, address 192.168.1.31, " + kept) << out;
}
}  // namespace

namespace {

// The drive page opened online compares the project with the drive at once: a page script's await-comparison
// step waits for that comparison's end, after which the page shows the drive in sync; a page closed while the
// comparison still reads the drive says so, never that the page shows no device; offline, the step waits as well
// for the run the page's upload command starts. One session, all pages.
TEST_F(DriveHostPageDefinition, AScriptWaitsForTheOnlineDrivePagesComparison) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareDefaultDrive());
  Write("wait.txt", "await-comparison\n");
  // Offline, the page's upload command starts the other engine's run: the step waits for it as well, and the
  // page then shows the drive, no longer busy.
  Write("upload.txt", "toolbar 59392 { press 32054 }\nawait-comparison\npage { dump }\n");
  ASSERT_EQ(RunSession("", {"online p.xml --mode 3", "page p.xml Drive1 --page drive",
                            "page p.xml Drive1 --page drive --ui wait.txt", "offline p.xml",
                            "page p.xml Drive1 --page drive --ui upload.txt"},
                       &out),
            0)
      << out;
  const size_t uploaded = out.find("window of the page:");
  ASSERT_NE(uploaded, std::string::npos) << out;
  const std::string window = out.substr(uploaded, out.find("page drive of Drive1:", uploaded) - uploaded);
  EXPECT_FALSE(Has(window, "Starting the comparison with the drive...\" style=0x50")) << window;
  EXPECT_FALSE(Has(window, "playing=")) << window;
  EXPECT_TRUE(Has(out, "[ok] page: Drive1: valid offline, ports: [0 Drive 20] [5 Ethernet Adapter]\n")) << out;
  EXPECT_TRUE(Has(out, "[ok] page: Drive1: its comparison with the drive is still running\n")) << out;
  EXPECT_FALSE(Has(out, "shows no device")) << out;
  EXPECT_TRUE(Has(out, "[ok] page: Drive1: valid online, ports: [0 Drive 20] [5 Ethernet Adapter]\n")) << out;
  // The second page's state, as its dump at the end shows it (the third page's dumps come after).
  const size_t state = out.rfind("STATIC id=7500 ", uploaded);
  ASSERT_NE(state, std::string::npos) << out;
  EXPECT_EQ(out.substr(state, out.find('\n', state) - state),
            "STATIC id=7500 \"Online: the drive matches the project\" style=0x50000001 ex=0x00000004 (345,7 248x17)")
      << out;
}

// A family-20 drive the project holds (the standard drive, type 123, and a node-addressed type 136) deletes the
// user's human interface module on its drive page, which applies a type definition: the next opening of the page
// in the same process shows the drive, as a new process does (it said the module definition had changed and asked
// for an apply the user never needed to make). One session over both drives.
TEST_F(DriveHostPageDefinition, APeripheralsDeletionLeavesTheNextPageShowingTheDrive) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareDefaultDrive());
  Write("add.txt",
        "ddb-answer UI-10 \"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0"
        "</FamilyCode><ConfigCode>19</ConfigCode></DeviceIdentity></Devices>\" 3\ntree 1039 { rclick \"0 Drive 20\" }\n"
        "menu { pick 32000 }\n");
  Write("delete.txt", "tree 1039 { rclick \"3 Human Interface Module\" }\nmenu { pick 32006 }\nmsgbox any { answer 6 }\n");
  std::vector<std::string> lines = {"add p.xml --type 7 --name Dnb --address 4",
                                    "add p.xml --type 136 --code 276 --name F --address 12 --parent Dnb"};
  for (const char* module : {"Drive1", "F"})
    for (const char* script : {" --ui add.txt", " --ui delete.txt", ""})
      lines.push_back(std::string("page p.xml ") + module + " --page drive" + script);
  ASSERT_EQ(RunSession("", lines, &out), 0) << out;
  EXPECT_FALSE(Has(out, "shows no device")) << out;
  EXPECT_FALSE(Has(out, "Apply the changes to see the drive")) << out;
  // Each drive's last opening: its drive without the deleted module.
  const size_t drive1 = out.rfind("[ok] page: Drive1: valid offline, ports: "),
               f = out.rfind("[ok] page: F: valid offline, ports: ");
  ASSERT_NE(drive1, std::string::npos) << out;
  ASSERT_NE(f, std::string::npos) << out;
  EXPECT_EQ(Line(out.substr(drive1), "[ok]"), "[ok] page: Drive1: valid offline, ports: [0 Drive 20] [5 Ethernet Adapter]");
  EXPECT_EQ(Line(out.substr(f), "[ok]"), "[ok] page: F: valid offline, ports: [0 Drive 20] [1 Node Adapter]");
}

}  // namespace
