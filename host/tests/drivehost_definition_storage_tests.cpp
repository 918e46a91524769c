// What a module definition leaves in the project file, seen from later drivehost processes: what OK stored is
// still there after the next save, an OK that failed or a Cancel leaves the file as it was, and every choice the
// dialog offers is either stored or not offered.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "drivehost_fixture.h"

namespace {

class DriveHostDefinitionStorageTest : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_EQ(Drivehost("register"), 0) << output_;
  }

  // One drivehost command in the case's folder; its exit code, its output in output_.
  int Drivehost(const std::string& arguments) { return Run(arguments, &output_); }
  bool Said(const std::string& text) const { return output_.find(text) != std::string::npos; }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(folder_ / name) << text; }
  std::string Project() const {
    std::ifstream in(folder_ / "p.xml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The public extended properties the project stores for the child module at `address` of the project's drive.
  std::string ChildProperties(const std::string& address) const {
    const std::string project = Project();
    const std::string childOf = "Kind=\"Child\" ParentUId=\"";
    size_t child = project.find(childOf);
    while (child != std::string::npos &&
           project.compare(project.find('"', child + childOf.size()), address.size() + 12,
                           "\" Address=\"" + address + "\"") != 0)
      child = project.find(childOf, child + 1);
    if (child == std::string::npos) return "no child at " + address;
    const size_t from = project.find("<ExtendedProperties>", child);
    return project.substr(from, project.find("</ExtendedProperties>", from) - from);
  }

  std::string output_;
};

// The sixteen-datalink drives with the safety card chosen in their definition: the card goes to port 1 and the
// drive's communication adapter stays at its port (2, 5 or 13). Later processes open the project and save it
// (a save, a definition cancelled, a save again): the adapter's child keeps what the project stores for it, so
// the file stays as the definition left it and the model still has its communication port.
TEST_F(DriveHostDefinitionStorageTest, TheSafetyCardKeepsTheAdaptersStoredPropertiesThroughLaterSaves) {
  struct Case {
    const char* type;
    const char* address;
    const char* adapterPort;
  };
  // The node-addressed drive on the node bridge Dnb's network: the controller has none.
  const Case cases[] = {{"110", "11 --parent Dnb", "2"}, {"142", "192.168.1.42", "5"}, {"143", "192.168.1.43", "13"}};
  Write("card.txt",
        "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\nmsgbox any { answer 6 }\n");
  Write("cancel.txt", "dialog 9026 { press 2 }\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + c.type);
    std::filesystem::remove(folder_ / "p.xml");
    ASSERT_EQ(RunSession("",
                         {"new p.xml", "add p.xml --type 7 --name Dnb --address 1",
                          std::string("add p.xml --type ") + c.type + " --name S1 --address " + c.address +
                              " --no-define"},
                         &output_),
              0)
        << output_;
    ASSERT_EQ(Drivehost("define p.xml S1 --ui card.txt"), 0) << output_;
    ASSERT_TRUE(Said("[ok] define: S1: S_OK, dirty")) << output_;
    const std::string port = c.adapterPort;
    const std::string defined = Project();
    ASSERT_NE(ChildProperties(port).find("<Port" + port + "DeviceDefinition>"), std::string::npos)
        << ChildProperties(port);
    ASSERT_NE(ChildProperties("1").find("<Port1Type>Safety Card</Port1Type>"), std::string::npos)
        << ChildProperties("1");

    for (const char* later : {"save p.xml", "define p.xml S1 --ui cancel.txt", "save p.xml"}) {
      SCOPED_TRACE(later);
      ASSERT_EQ(Drivehost(later), 0) << output_;
      EXPECT_NE(ChildProperties(port).find("<Port" + port + "DeviceDefinition>"), std::string::npos)
          << ChildProperties(port);
      EXPECT_TRUE(Project() == defined) << "the file changed";
    }
    ASSERT_EQ(Drivehost("show p.xml S1"), 0) << output_;
    EXPECT_TRUE(Said("model: 100 Module OK")) << output_;
    EXPECT_TRUE(Said("model: port " + port + ": instance")) << output_;
    EXPECT_TRUE(Said("model: port 1: instance")) << output_;
  }
}

// The embedded-controller drive: the configurations whose static assembly runs on the module's fourth connection
// (102 and 107) apply with OK and Yes, and the module then has that connection; a later definition cancelled
// leaves the file as it was. An OK that fails (the connection refuses the module's RPI) stores nothing: the
// dialog stays open with the failure explained, and Cancel then leaves the file byte-identical.
TEST_F(DriveHostDefinitionStorageTest, AnEmbeddedControllerConfigurationAppliesOrAFailedOKStoresNothing) {
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 125 --name F1 --address 192.168.1.60 --no-define"},
                       &output_),
            0)
      << output_;
  const std::string added = Project();
  Write("cancel.txt", "dialog 155 { press 2 }\n");
  for (const char* configuration : {"102", "107"}) {
    SCOPED_TRACE(configuration);
    Write("p.xml", added);
    Write("choose.txt", std::string("dialog 155 { grid 219 { choose 1 2 \"Configuration ") + configuration +
                            "\" }; press 1 }\nmsgbox any { answer 6 }\n");
    ASSERT_EQ(Drivehost("define p.xml F1 --ui choose.txt"), 0) << output_;
    EXPECT_TRUE(Said("[ok] define: F1: S_OK, dirty")) << output_;
    ASSERT_EQ(Drivehost("show p.xml F1"), 0) << output_;
    EXPECT_TRUE(Said(std::string("model: config id ") + configuration + ",")) << output_;
    EXPECT_TRUE(Said("model: 100 Module OK")) << output_;
    EXPECT_NE(Project().find("Name=\"Assembly 3\" Index=\"3\""), std::string::npos);
    const std::string defined = Project();
    ASSERT_EQ(Drivehost("define p.xml F1 --ui cancel.txt"), 0) << output_;
    EXPECT_TRUE(Said("[ok] define: F1: cancelled")) << output_;
    EXPECT_TRUE(Project() == defined) << "a cancelled definition changed the file";
  }

  Write("p.xml", added);
  Write("failing.txt",
        "dialog 155 { grid 219 { choose 1 2 \"Configuration 102\" }; press 1; dump; press 2 }\n"
        "msgbox any { answer 6 }\n");
  ASSERT_EQ(Drivehost("--fault IConnection.put_RPI=E_INVALIDARG define p.xml F1 --ui failing.txt"), 0) << output_;
  EXPECT_TRUE(Said("operation failed")) << output_;
  EXPECT_TRUE(Said("[ok] define: F1: cancelled")) << output_;
  EXPECT_TRUE(Project() == added) << "a failed OK and a Cancel changed the file";
}

// A drive whose configuration (the rating-coded drive's 12, product code 3216) has no database: the dialog says
// that the database holds no revision of it. What the project stores for the drive's
// adapter is loaded back whole although the drive itself has no database, so the later processes that save
// (an apply, a save, a definition cancelled) leave the file byte-identical to the one add wrote: the adapter's
// script data and signature included; so do they for a standard drive beside it. A new module is stored
// without the prompt to import an older profile's configuration, so the dialog has no prompt to clear.
TEST_F(DriveHostDefinitionStorageTest, ADriveWhoseConfigurationHasNoDatabaseIsToldAndLaterSavesKeepItsFile) {
  ASSERT_EQ(RunSession("",
                       {"new p.xml", "add p.xml --type 128 --code 3216 --name N1 --address 192.168.1.70 --no-define",
                        "add p.xml --type 123 --code 276 --name D1 --address 192.168.1.71 --no-define"},
                       &output_),
            0)
      << output_;
  const std::string added = Project();
  EXPECT_NE(added.find("<PromptImport>0</PromptImport>"), std::string::npos);
  Write("look.txt", "dialog 153 { dump; press 2 }\n");
  Write("look_rating.txt", "dialog 9026 { dump; press 2 }\n");
  const std::string told =
      "STATIC id=213 \"No firmware revision of this drive is in the drive database. Create the database from the "
      "drive.\"";
  struct Later {
    const char* command;
    std::string said;
  };
  const Later later[] = {{"apply p.xml N1", "[ok] apply: N1"},
                         {"save p.xml", "[ok] save: p.xml"},
                         {"define p.xml N1 --ui look_rating.txt", told},
                         {"apply p.xml D1", "[ok] apply: D1"},
                         {"define p.xml D1 --ui look.txt", "[ok] define: D1: cancelled"}};
  for (const Later& step : later) {
    SCOPED_TRACE(step.command);
    ASSERT_EQ(Drivehost(step.command), 0) << output_;
    EXPECT_TRUE(Said(step.said)) << output_;
    EXPECT_TRUE(Project() == added) << "the file changed";
  }
}

// The network choices a drive's definition shows when the drive already takes its reference (and start command)
// from the network: OK stores only the network choice, so there is nothing another state could store, and the
// cells are shown set but not offered; so is the check box that says the settings below are the module's own.
// A script that tries to choose "as set in the drive" is refused, and a click on the standard drive's box stores
// nothing: the file stays as it was and the next opening shows the box set.
TEST_F(DriveHostDefinitionStorageTest, NetworkChoicesThatCannotChangeWhatIsStoredAreNotOffered) {
  ASSERT_EQ(RunSession("",
                       {"new p.xml", "add p.xml --type 123 --code 276 --name D1 --address 192.168.1.20 --no-define",
                        "add p.xml --type 123 --code 20 --name K1 --address 192.168.1.21 --no-define"},
                       &output_),
            0)
      << output_;
  const std::string added = Project();

  Write("standard.txt", "dialog 153 { grid 221 { click 3 3 }; dump; press 1 }\n");
  ASSERT_EQ(Drivehost("define p.xml D1 --ui standard.txt"), 0) << output_;
  EXPECT_TRUE(Said("[ok] define: D1: S_OK, not dirty")) << output_;
  EXPECT_TRUE(Said("  3: \"\" hidden read-only | ~ | ~ | \"1\" disabled read-only [x]")) << output_;
  EXPECT_TRUE(Said("BUTTON id=281 \"\" style=0x58010003")) << output_;
  EXPECT_TRUE(Said("disabled checked=1")) << output_;
  EXPECT_TRUE(Project() == added) << "the click stored something";

  Write("adapter.txt", "dialog 154 { dump; press 2 }\n");
  ASSERT_EQ(Drivehost("define p.xml K1 --ui adapter.txt"), 0) << output_;
  EXPECT_TRUE(Said("  2: \"\" hidden read-only | ~ | \"1\" disabled read-only")) << output_;
  EXPECT_TRUE(Said("  4: \"\" hidden read-only | ~ | \"1\" disabled read-only")) << output_;
  struct Case {
    const char* cell;
    const char* choice;
  };
  for (const Case& c : {Case{"2 2", "Start command as set in the drive"}, Case{"4 2", "Reference as set in the drive"}}) {
    SCOPED_TRACE(c.choice);
    Write("unset.txt", std::string("dialog 154 { grid 221 { choose ") + c.cell + " \"" + c.choice +
                           "\" }; press 1 }\nmsgbox any { answer 6 }\n");
    EXPECT_NE(Drivehost("define p.xml K1 --ui unset.txt"), 0) << output_;
    EXPECT_TRUE(Said("the grid refused it (cell (" + std::string(c.cell).replace(1, 1, ", ") + ") is disabled")) << output_;
    EXPECT_TRUE(Project() == added) << "a refused choice stored something";
  }
}

// A multi-drive module (types 127 and 136) sits at port address 5 of its parent, where its drive model keeps
// it: add refuses any other address, saying so, and a second module at that address of the same parent, and
// open refuses a file that puts two modules there; the module added at 5 is defined and stays at 5.
TEST_F(DriveHostDefinitionStorageTest, AMultiDriveModuleSitsAtAddressFiveAndSharesItWithNoOther) {
  ASSERT_EQ(Drivehost("new p.xml"), 0) << output_;
  struct Case {
    const char* add;
    const char* refusal;
  };
  const Case refused[] = {
      {"--type 127 --name M1 --address 192.168.1.22",
       "address \"192.168.1.22\" is not 5: in a project of version 20 or later a multi-drive module sits at port "
       "address 5 of its parent, where its drive model keeps it; give the address 5"},
      {"--type 136 --code 35840 --name M1 --address 21", "address \"21\" is not 5"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.add);
    EXPECT_EQ(Drivehost(std::string("add p.xml ") + c.add + " --no-define"), 2) << output_;
    EXPECT_TRUE(Said(c.refusal)) << output_;
  }
  ASSERT_EQ(Drivehost("add p.xml --type 127 --name M1 --address 5 --no-define"), 0) << output_;
  EXPECT_EQ(Drivehost("add p.xml --type 136 --code 35840 --name M2 --address 5 --no-define"), 2) << output_;
  EXPECT_TRUE(Said("address \"5\" is the address of module M1 on the same network of the controller")) << output_;

  Write("cancel.txt", "dialog 103 { press 2 }\n");
  ASSERT_EQ(Drivehost("define p.xml M1 --ui cancel.txt"), 0) << output_;
  EXPECT_TRUE(Said("[ok] define: M1: cancelled")) << output_;
  ASSERT_EQ(Drivehost("show p.xml M1"), 0) << output_;
  EXPECT_TRUE(Said("module M1: UId 1, address 5,")) << output_;

  // A file that puts a second multi-drive module at that address (a bridge's module moved there) is refused
  // when opened.
  ASSERT_EQ(Drivehost("add p.xml --type 12 --name Br --address 192.168.1.30"), 0) << output_;
  ASSERT_EQ(Drivehost("add p.xml --type 127 --name M2 --address 5 --parent Br --no-define"), 0) << output_;
  std::string project = Project();
  const std::string underBridge = "ParentUId=\"2\" Address=\"5\" Name=\"M2\"";
  const size_t moved = project.find(underBridge);
  ASSERT_NE(moved, std::string::npos) << project;
  project.replace(moved, underBridge.size(), "ParentUId=\"0\" Address=\"5\" Name=\"M2\"");
  Write("p.xml", project);
  EXPECT_EQ(Drivehost("open p.xml"), 2) << output_;
  EXPECT_TRUE(Said("is the address of module M1 (UId 1) on the same network")) << output_;
}

// A drive with a built-in network adapter (types 140, 142, 143) stores its rating code in its configuration tag
// (bytes 12 to 15) from the moment it is added: the first revision, voltage or duty choice, or an import, wrote
// it, changing a fact that was not that choice's own.
TEST_F(DriveHostDefinitionStorageTest, ABuiltInAdaptersConfigurationTagHoldsTheRatingFromTheStart) {
  Write("adds.txt", "new p.xml\nadd p.xml --type 12 --name Br --address 192.168.1.9\n"
                    "add p.xml --type 7 --name Dnb --address 4 --parent Br\n"
                    "add p.xml --type 140 --name T140 --address 5 --parent Dnb --no-define\n"
                    "add p.xml --type 142 --name T142 --address 192.168.1.42 --no-define\n"
                    "add p.xml --type 143 --name T143 --address 192.168.1.43\n");
  ASSERT_EQ(Drivehost("session adds.txt"), 0) << output_;
  const std::string project = Project();
  for (const std::string name : {"T140", "T142", "T143"}) {
    SCOPED_TRACE(name);
    const size_t module = project.find(" Name=\"" + name + "\"");
    ASSERT_NE(module, std::string::npos) << project;
    const std::string valueKey = "<ConfigTag Name=\"" + name + ":C\" Value=\"";
    const size_t value = project.find(valueKey, module);
    ASSERT_NE(value, std::string::npos) << project;
    const std::string bytes = project.substr(value + valueKey.size(), 16 * 3);
    const std::string ratingKey = "<DriveRatingCode>";
    const size_t rating = project.find(ratingKey, module);
    ASSERT_NE(rating, std::string::npos) << project;
    const int code = std::stoi(project.substr(rating + ratingKey.size()));
    ASSERT_NE(code, 0);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02X %02X %02X %02X", code & 0xFF, (code >> 8) & 0xFF,
                  (code >> 16) & 0xFF, (code >> 24) & 0xFF);
    EXPECT_EQ(bytes.substr(12 * 3, 11), expected) << bytes;
  }
}

// A drive's new revision that no database of its human interface module suits (the module's database asks
// for a host of 3.1 or later here) keeps the module, its child and what the project stores for it, on the
// rating-coded drive as on the standard one: the user is told at the next open that its database is missing,
// and deletes it or not.
TEST_F(DriveHostDefinitionStorageTest, ANewRevisionKeepsAPeripheralThatNoDatabaseSuitsUnderIt) {
  const auto adapters = folder_ / "root" / "C" / "Program Files" / "DriveDB" / "DriveDBData" / "20-adapters.xml";
  std::string data;
  {
    std::ifstream in(adapters, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), {});
  }
  Replace(data, "<Database template=\"HIM0-19\" config=\"19\" languages=\"0\" revisions=\"1.1\"",
          "<Database template=\"HIM0-19\" config=\"19\" languages=\"0\" revisions=\"1.1\" hostRevMin=\"3.1\"");
  std::ofstream(adapters, std::ios::binary) << data;
  struct Case {
    const char* what;
    const char* add;
    const char* drive;   // the drive's label in the page's device tree
    const char* dialog;  // its definition dialog
  };
  const Case cases[] = {
      {"standard drive", "--type 123 --code 276 --address 192.168.1.20", "0 Drive 20", "153"},
      {"rating-coded drive", "--type 128 --address 192.168.1.70", "0 Drive 144", "9026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder_ / "p.xml");
    ASSERT_EQ(RunSession("", {"new p.xml", std::string("add p.xml --name R --no-define ") + c.add}, &output_), 0)
        << output_;
    Write("panel.txt",
          "ddb-answer UI-10 \"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0"
          "</FamilyCode><ConfigCode>19</ConfigCode></DeviceIdentity></Devices>\" 3\n"
          "tree 1039 { rclick \"" + std::string(c.drive) + "\" }\nmenu { pick 32000 }\n");
    ASSERT_EQ(Drivehost("page p.xml R --page drive --ui panel.txt"), 0) << output_;
    ASSERT_TRUE(Said("[3 Human Interface Module]")) << output_;
    const std::string stored = ChildProperties("3");
    ASSERT_NE(stored.find("<Port3DeviceDefinition>"), std::string::npos) << stored;
    Write("older.txt", std::string("dialog ") + c.dialog +
                           " { select 202 \"index:0\"; press 1 }\n"
                           "msgbox caption=\"Module Definition\" text~\"Apply the changes\" { answer 6 }\n");
    ASSERT_EQ(Drivehost("define p.xml R --ui older.txt"), 0) << output_;
    ASSERT_TRUE(Said("[ok] define: R: S_OK, dirty")) << output_;
    ASSERT_EQ(Drivehost("show p.xml R"), 0) << output_;
    EXPECT_FALSE(Said("revision 3.1, config id")) << output_;
    EXPECT_TRUE(Said("  child 3: UId 3, address 3, key ")) << output_;
    EXPECT_TRUE(Said("Missing database file for Human Interface Module at port 3.")) << output_;
    EXPECT_EQ(ChildProperties("3"), stored);
  }
}

}  // namespace
