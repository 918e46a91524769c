// drivehost define: every choice the definition dialogs offer either works, with the result stored and shown
// again by the next dialog in a process of its own, or is refused with words a user knows; never the error
// state with an operation's name.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "drivehost_compare_table.h"
#include "drivehost_fixture.h"

namespace {

class DriveHostDefinitionChoices : public host::testing::DriveHostFixture {
 protected:
  static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
  // The line of the report that holds `part`, empty when there is none.
  static std::string LineWith(const std::string& out, const std::string& part) {
    const size_t at = out.find(part);
    if (at == std::string::npos) return std::string();
    const size_t start = out.rfind('\n', at);
    const size_t begin = start == std::string::npos ? 0 : start + 1;
    return out.substr(begin, out.find('\n', at) - begin);
  }
  void Script(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  std::string Project() const {
    std::ifstream in(folder_ / "p.xml", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // A project with the default controller, ready for `add`.
  void NewProject() { PrepareNewProject(); }
  // No definition dialog of the output may show the error state.
  static void ExpectNoErrorState(const std::string& out) {
    EXPECT_FALSE(Has(out, "because an operation failed")) << out;
    EXPECT_FALSE(Has(out, "()")) << out;
  }

  // A drive of family 20 as the multi-drive adapter's device chooser answers it for slot 0.
  static std::string ChosenDrive(int config, int major = 3, int minor = 1) {
    return "<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port><VendorID>1</VendorID>"
           "<Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>" +
           std::to_string(config) + "</ConfigCode><MajorRev>" + std::to_string(major) + "</MajorRev><MinorRev>" +
           std::to_string(minor) + "</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>";
  }
};

// The multi-drive adapters' other revision (1, listed beside 2 by the drive database) moves the adapter: OK asks
// a question captioned "Module Definition" and stores it, and the next dialog, in a process of its own, opens at
// it with nothing failed.
TEST_F(DriveHostDefinitionChoices, AMultiDriveAdaptersOtherRevisionIsTakenAndKept) {
  NewProject();
  std::string out;
  // A multi-drive module sits at port address 5 of its parent, which two cannot share: one after the other.
  for (const char* type : {"127", "136"}) {
    SCOPED_TRACE(type);
    const std::string name = std::string("M") + type;
    if (type == std::string("136")) { ASSERT_EQ(Run("delete p.xml M127", &out), 0) << out; }
    ASSERT_EQ(Run("add p.xml --type " + std::string(type) + " --name " + name + " --address 5 --no-define", &out), 0)
        << out;
    // The question before the change is applied is captioned by the dialog it belongs to, not "Error".
    Script("rev.txt",
           "dialog 103 { select 202 \"1\"; dump; press 1 }\n"
           "msgbox caption=\"Module Definition\" text~\"Apply the changes to the module?\" { answer 6 }\n");
    ASSERT_EQ(Run("define p.xml " + name + " --ui rev.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, dirty")) << out;
    ExpectNoErrorState(out);
    ASSERT_EQ(Run("show p.xml " + name, &out), 0) << out;
    EXPECT_TRUE(Has(LineWith(out, "module " + name + ":"), ", revision 1.1,")) << out;
    Script("look.txt", "dialog 103 { dump; press 2 }\n");
    ASSERT_EQ(Run("define p.xml " + name + " --ui look.txt", &out), 0) << out;
    EXPECT_TRUE(Has(LineWith(out, "COMBOBOX id=202 "), "COMBOBOX id=202 \"1\"")) << out;
    ExpectNoErrorState(out);
  }
}

// A slot drive's configuration chosen in its Drive Settings is taken: the drive is replaced at the other
// configuration (with the settings the drive database takes into it), the slot keeps its drive and name,
// and the next Drive Settings show the configuration chosen.
TEST_F(DriveHostDefinitionChoices, ASlotDrivesConfigurationChosenInItsSettingsIsTaken) {
  NewProject();
  std::string out;
  ASSERT_EQ(Run("add p.xml --type 127 --name M1 --address 5 --no-define", &out), 0) << out;
  Script("slot.txt", "ddb-answer UI-6 \"" + ChosenDrive(0) +
                         "\"\ndialog 103 { grid 221 { click 1 1 }; press 1 }\n"
                         "dialog 104 { type 288 \"Pump_1\"; press 1 }\nmsgbox any { answer 6 }\n");
  ASSERT_EQ(Run("define p.xml M1 --ui slot.txt", &out), 0) << out;
  Script("config.txt", "dialog 103 { grid 221 { click 1 1 }; dump; press 1 }\n"
                       "dialog 104 { select 1000 \"Extended\"; press 1 }\nmsgbox any { answer 6 }\n");
  ASSERT_EQ(Run("define p.xml M1 --ui config.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: M1: S_OK, dirty")) << out;
  ExpectNoErrorState(out);
  EXPECT_TRUE(Has(out, "  1: \"\" hidden read-only | \"Drive 20\" current read-only | \"Pump_1_DriveStatus\"")) << out;
  ASSERT_EQ(Run("show p.xml M1", &out), 0) << out;
  EXPECT_TRUE(Has(LineWith(out, "port 0: instance"), "family 20, config 1, revision 3.1, name \"Pump_1\"")) << out;
  Script("look.txt", "dialog 103 { grid 221 { click 1 1 }; press 2 }\ndialog 104 { dump; press 2 }\n");
  ASSERT_EQ(Run("define p.xml M1 --ui look.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "COMBOBOX id=1000 \"Extended\"")) << out;
  ExpectNoErrorState(out);
}

// A drive chosen for a slot at a revision the drive database lacks (2.1; it has 1.1, 2.3 and 3.1) is taken by its
// definition: its settings say so and offer the database's revisions, and the one picked is what is stored.
TEST_F(DriveHostDefinitionChoices, ASlotDriveAtARevisionTheDatabaseLacksIsOfferedTheDatabasesRevisions) {
  NewProject();
  std::string out;
  ASSERT_EQ(Run("add p.xml --type 127 --name M1 --address 5 --no-define", &out), 0) << out;
  Script("slot.txt", "ddb-answer UI-6 \"" + ChosenDrive(0, 2, 1) +
                         "\"\ndialog 103 { grid 221 { click 1 1 }; dump; press 1 }\n"
                         "dialog 104 { dump; select 1027 \"index:1\"; type 288 \"Pump_1\"; press 1 }\n"
                         "msgbox any { answer 6 }\n");
  ASSERT_EQ(Run("define p.xml M1 --ui slot.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: M1: S_OK, dirty")) << out;
  ExpectNoErrorState(out);
  EXPECT_TRUE(Has(LineWith(out, "STATIC id=213 \"The firmware revision"),
                  "\"The firmware revision of the drive is not in the drive database. Choose a revision from the "
                  "list.\""))
      << out;
  EXPECT_TRUE(Has(LineWith(out, "LISTBOX id=1027"), "items=3 sel=-1")) << out;
  ASSERT_EQ(Run("show p.xml M1", &out), 0) << out;
  EXPECT_TRUE(Has(LineWith(out, "port 0: instance"), "family 20, config 0, revision 2.3, name \"Pump_1\"")) << out;
}

// The sixteen-datalink grid of the rating-coded drive: rows 4 to 19 are the adapter's links, each a cell whose
// button opens the drive database's parameter editor (no list to choose from). A choice is refused saying what
// the cell takes; the value entered in the editor is the link's, and a later process shows it.
TEST_F(DriveHostDefinitionChoices, TheSixteenDatalinkCellsTakeTheParameterEditorsValueAndSaySo) {
  NewProject();
  std::string out;
  ASSERT_EQ(Run("add p.xml --type 128 --config-id 10 --name R1 --address 192.168.1.40 --no-define", &out), 0) << out;
  Script("choose.txt", "dialog 9026 { grid 221 { choose 4 1 \"x\" }; press 2 }\n");
  EXPECT_EQ(Run("define p.xml R1 --ui choose.txt", &out), 2) << out;
  EXPECT_TRUE(Has(out, "choose 4 1 \"x\": the grid refused it (cell (4, 1) has no list (it takes what its button "
                       "opens: click it): nothing done)"))
      << out;
  Script("link.txt", "ddb-answer UI-14 \"10\"\nddb-answer UI-14 \"20\"\n"
                     "dialog 9026 { grid 221 { click 4 1; click 19 2 }; press 1 }\nmsgbox any { answer 6 }\n");
  ASSERT_EQ(Run("define p.xml R1 --ui link.txt", &out), 0) << out;
  ExpectNoErrorState(out);
  Script("look.txt", "dialog 9026 { dump; press 2 }\n");
  ASSERT_EQ(Run("define p.xml R1 --ui look.txt", &out), 0) << out;
  EXPECT_EQ(LineWith(out, "  0: \"\" hidden disabled read-only | \"Input"),
            "  0: \"\" hidden disabled read-only | \"Input\" disabled read-only | \"Output\" disabled read-only")
      << out;
  EXPECT_TRUE(Has(out, "  4: \"\" hidden read-only | \"Parameter10\" | \"\"\n")) << out;
  EXPECT_TRUE(Has(out, "  19: \"\" hidden read-only | \"\" | \"Parameter20\"\n")) << out;
}

// A datalink set in the drive database's parameter editor to a number that is no parameter of the drive (9999 or
// 65535) would be stored and then shown as no link at all: the choice is refused with a box that names the
// number and says what to enter, the link keeps what it had, and OK then has nothing to ask (the script answers
// no question) or store.
TEST_F(DriveHostDefinitionChoices, ALinkToAParameterTheDriveLacksIsRefusedAtTheChoiceAndTheLinkKeepsItsValue) {
  NewProject();
  std::string out;
  // The node network of the node-addressed drive: the controller has none.
  ASSERT_EQ(Run("add p.xml --type 7 --name Dnb --address 1", &out), 0) << out;
  struct Case {
    const char* add;
    const char* name;
    const char* entered;
    const char* cells;  // the grid steps that open the parameter editor
    const char* kept;   // the row of the link in the dump after the refusal
  };
  const Case cases[] = {
      {"--type 128 --config-id 10 --address 192.168.1.40", "R1", "9999", "click 4 1",
       "  4: \"\" hidden read-only | \"Parameter140\" current | \"\"\n"},
      {"--type 142 --config-id 10 --address 192.168.1.41", "R2", "65535", "click 19 2",
       "  19: \"\" hidden read-only | \"\" | \"Parameter20\" current\n"},
      {"--type 140 --config-id 10 --address 12 --parent Dnb", "R3", "9999", "click 4 1",
       "  4: \"\" hidden read-only | \"Parameter140\" current | \"\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(std::string("add p.xml ") + c.add + " --name " + c.name + " --no-define", &out), 0) << out;
    // A link the drive has, stored first, so that what the refusal keeps is something.
    Script("link.txt", "ddb-answer UI-14 \"140\"\nddb-answer UI-14 \"20\"\n"
                       "dialog 9026 { grid 221 { click 4 1; click 19 2 }; press 1 }\nmsgbox any { answer 6 }\n");
    ASSERT_EQ(Run("define p.xml " + std::string(c.name) + " --ui link.txt", &out), 0) << out;
    const std::string before = Project();
    Script("bad.txt", std::string("ddb-answer UI-14 \"") + c.entered + "\"\ndialog 9026 { grid 221 { " + c.cells +
                          " }; dump; press 1 }\nmsgbox caption=\"Datalinks\" text=\"" + c.entered +
                          " is not the number of a parameter of this drive (the drive database does not list it), so "
                          "no datalink can carry it. The datalink keeps what it had. Enter the number of a parameter "
                          "the drive has, or 0 for no parameter.\" { answer 1 }\n");
    ASSERT_EQ(Run("define p.xml " + std::string(c.name) + " --ui bad.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, c.kept)) << out;
    EXPECT_TRUE(Has(out, "[ok] define: " + std::string(c.name) + ": S_OK, not dirty")) << out;
    ExpectNoErrorState(out);
    EXPECT_TRUE(Project() == before) << "nothing stored";
  }
}

// The data grids head their two data columns by what they carry: the drive's inputs and outputs, in the standard
// drive's datalink grid and in the multi-drive adapter's slot grid alike.
TEST_F(DriveHostDefinitionChoices, TheDataGridsHeadTheirDataColumnsInputAndOutput) {
  NewProject();
  std::string out;
  ASSERT_EQ(Run("add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define", &out), 0) << out;
  ASSERT_EQ(Run("add p.xml --type 127 --name M1 --address 5 --no-define", &out), 0) << out;
  Script("look.txt", "dialog any { dump; press 2 }\n");
  struct Case {
    const char* module;
    const char* header;
  };
  for (const Case& c : {Case{"D1", "\"Datalink\" disabled read-only | "}, Case{"M1", "\"Drive\" disabled read-only | "}}) {
    SCOPED_TRACE(c.module);
    ASSERT_EQ(Run(std::string("define p.xml ") + c.module + " --ui look.txt", &out), 0) << out;
    EXPECT_EQ(LineWith(out, "  0: \"\" hidden disabled read-only | " + std::string(c.header)),
              "  0: \"\" hidden disabled read-only | " + std::string(c.header) +
                  "\"Input\" disabled read-only | \"Output\" disabled read-only")
        << out;
  }
}

// The configuration choice of the standard drive ("Base" and "Extended", both in the drive database): the drive
// takes the other configuration with the settings the two share (the choice was always refused, the database
// taking no settings into another configuration), OK stores it, and the next opening shows it chosen.
TEST_F(DriveHostDefinitionChoices, AConfigurationChoiceOfTheStandardDriveIsMadeAndStored) {
  NewProject();
  std::string out;
  struct Case {
    const char* add;
    const char* name;
    const char* chosen;
    const char* stored;  // the drive's configuration code after OK
    int template_id;
  };
  const Case cases[] = {{"--type 123", "D1", "Base", "config 0,", 153},
                        {"--type 123 --code 20", "D2", "Extended", "config 1,", 154}};
  int address = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(std::string("add p.xml ") + c.add + " --name " + c.name + " --address 192.168.1." +
                      std::to_string(address++) + " --no-define",
                  &out),
              0)
        << out;
    const std::string id = std::to_string(c.template_id);
    Script("config.txt", "dialog " + id + " { select 1000 \"" + c.chosen + "\"; press 1 }\n" +
                             "msgbox caption=\"Module Definition\" text~\"The configuration or rating code changes\" "
                             "{ answer 6 }\n");
    ASSERT_EQ(Run(std::string("define p.xml ") + c.name + " --ui config.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, std::string("[ok] define: ") + c.name + ": S_OK, dirty")) << out;
    ExpectNoErrorState(out);
    ASSERT_EQ(Run(std::string("show p.xml ") + c.name, &out), 0) << out;
    EXPECT_TRUE(Has(LineWith(out, "port 0: instance"), std::string("family 20, ") + c.stored)) << out;
    Script("look.txt", "dialog " + id + " { dump; press 2 }\n");
    ASSERT_EQ(Run(std::string("define p.xml ") + c.name + " --ui look.txt", &out), 0) << out;
    EXPECT_TRUE(Has(LineWith(out, "COMBOBOX id=1000 "), std::string("COMBOBOX id=1000 \"") + c.chosen + "\"")) << out;
    ExpectNoErrorState(out);
  }
}

// A single drive of a multi-drive adapter's type (127 and 136, product code 20) is offered the drive's own
// revisions, and its definition changes the drive's: the dialog opens showing the stored revision, another
// revision chosen is the drive's and the module's, and the next dialog, in a process of its own, shows it.
TEST_F(DriveHostDefinitionChoices, ASingleDriveOfAMultiDriveTypeIsOfferedAndChangesItsOwnRevision) {
  NewProject();
  std::string out;
  // The node network of the node-addressed drive (136): the controller has none.
  ASSERT_EQ(Run("add p.xml --type 7 --name Dnb --address 1", &out), 0) << out;
  for (const char* type : {"127", "136"}) {
    SCOPED_TRACE(type);
    const std::string name = std::string("D") + type;
    ASSERT_EQ(Run("add p.xml --type " + std::string(type) + " --code 20 --name " + name + " --address " +
                      (type == std::string("127") ? "192.168.1.70" : "17 --parent Dnb") + " --no-define",
                  &out),
              0)
        << out;
    Script("look.txt", "dialog 154 { dump; press 2 }\n");
    ASSERT_EQ(Run("define p.xml " + name + " --ui look.txt", &out), 0) << out;
    EXPECT_TRUE(Has(LineWith(out, "COMBOBOX id=202 "), "COMBOBOX id=202 \"3\" ")) << out;
    EXPECT_TRUE(Has(LineWith(out, "COMBOBOX id=271 "), "COMBOBOX id=271 \"1\" ")) << out;
    EXPECT_TRUE(Has(LineWith(out, "STATIC id=213 "), " hidden")) << out;
    ExpectNoErrorState(out);
    Script("choose.txt", "dialog 154 { select 202 \"2\"; press 1 }\nmsgbox any { answer 6 }\n");
    ASSERT_EQ(Run("define p.xml " + name + " --ui choose.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, dirty")) << out;
    ExpectNoErrorState(out);
    ASSERT_EQ(Run("show p.xml " + name, &out), 0) << out;
    EXPECT_TRUE(Has(LineWith(out, "module " + name + ":"), ", revision 2.3,")) << out;
    EXPECT_TRUE(Has(LineWith(out, "port 0: instance"), "family 20, config 0, revision 2.3,")) << out;
    ASSERT_EQ(Run("define p.xml " + name + " --ui look.txt", &out), 0) << out;
    EXPECT_TRUE(Has(LineWith(out, "COMBOBOX id=202 "), "COMBOBOX id=202 \"2\" ")) << out;
    EXPECT_TRUE(Has(LineWith(out, "COMBOBOX id=271 "), "COMBOBOX id=271 \"3\" ")) << out;
    EXPECT_TRUE(Has(LineWith(out, "STATIC id=213 "), " hidden")) << out;
  }
}

// The rating-coded drive synchronised with the default network's drive, a drive of another family: the
// synchronisation says that the family differs (not that the communication module does), and the module keeps its
// definition. (The partial synchronisation is not offered for a new module.)
TEST_F(DriveHostDefinitionChoices, SyncAgainstADriveOfAnotherFamilySaysTheFamilyDiffers) {
  NewProject();
  std::string out;
  ASSERT_EQ(Run("add p.xml --type 128 --name R1 --address 192.168.1.40 --no-define", &out), 0) << out;
  ASSERT_EQ(Run("show p.xml R1", &out), 0) << out;
  const std::string before = LineWith(out, "port 0: instance");
  for (const char* button : {"293"}) {
    SCOPED_TRACE(button);
    Script("sync.txt", std::string("ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30\"\n"
                                   "dialog 9026 { press 277; press 2 }\n"
                                   "dialog 210 { press ") +
                           button +
                           " }\n"
                           "msgbox text=\"The drive on the network is of another family than the module.\" "
                           "{ answer 1 }\n");
    ASSERT_EQ(Run("define p.xml R1 --ui sync.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] define: R1: cancelled")) << out;
    ASSERT_EQ(Run("show p.xml R1", &out), 0) << out;
    EXPECT_EQ(LineWith(out, "port 0: instance"), before) << out;
  }
}

// A module whose product type has no definition dialog (113) and whose drive database is missing: the output
// window asks for the database and does not send the user to a Module Definition dialog the type does not have.
TEST_F(DriveHostDefinitionChoices, TheOutputWindowSendsNoOneToADefinitionDialogTheTypeLacks) {
  NewProject();
  std::string out;
  ASSERT_EQ(Run("add p.xml --type 113 --name T1 --address 192.168.1.31", &out), 0) << out;
  ASSERT_EQ(Run("define p.xml T1", &out), 0) << out;
  const std::string line = LineWith(out, "Error (T1): Failed to create host device.");
  EXPECT_EQ(line,
            "Error (T1): Failed to create host device.  Missing drive database file for T1 - 20-113-E, port 0, "
            "v14.001, config code 3.  Please create the missing drive database.")
      << out;
  EXPECT_FALSE(Has(out, "Module Definition dialog")) << out;
}

// The rating-coded drive of the comparison network, which holds a safety option card at port 1, synchronised (Full
// Match) into a rating-coded module of the plain format: refused before anything changes, naming the card's port,
// as the drive file import refuses that card (the synchronisation took the card into a format without it, and the
// module's own export was then refused by the import); the module keeps its definition.
TEST_F(DriveHostDefinitionChoices, SyncToDriveTakesASafetyCardOnlyIntoTheFormatThatHoldsIt) {
  NewProject();
  namespace table = host::testing::comparetable;
  std::ofstream(folder_ / "net.xml") << table::NetworkText(table::Variant::AsProjected);
  std::string out;
  ASSERT_EQ(Run("--network net.xml add p.xml --type 128 --name R1 --address 192.168.1.50 --no-define", &out), 0)
      << out;
  const std::string before = ReadFile("p.xml");
  Script("sync.txt", "ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 35 30\"\n"
                     "dialog 9026 { press 277; press 2 }\ndialog 210 { press 293 }\n"
                     "msgbox text=\"The drive's safety option card (port 1) has no place in the module's format, "
                     "which holds no safety option card. Nothing was synchronised: first choose the format with the "
                     "safety option card here and OK it, then synchronise again.\" { answer 1 }\n");
  ASSERT_EQ(Run("--network net.xml define p.xml R1 --ui sync.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: R1: cancelled")) << out;
  EXPECT_EQ(ReadFile("p.xml"), before);
}

}  // namespace
