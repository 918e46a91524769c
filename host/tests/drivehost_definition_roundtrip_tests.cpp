// drivehost define, each step in a process of its own and each followed by a byte comparison of the project:
// every choice a definition dialog offers is stored by OK, shown by the next dialog, kept byte for byte by an OK
// with nothing touched (which asks nothing) and by Cancel, and the host is told "dirty" exactly when the file
// changed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "drivehost_fixture.h"

namespace {

struct ChoiceRow {
  const char* name;    // the module's name, one module per row
  const char* type;    // the `add` arguments before the name
  bool node;           // a node number as its address, else an IP address
  int dialog;          // the definition dialog's template
  const char* before;  // script lines before the dialog step (answers of the drive database server's dialogs)
  const char* choice;  // the dialog's steps before OK
  bool asks;           // OK asks whether to apply the drive's changes
  const char* shown;   // what the next dialog shows of the choice
};

// Duty, voltage, revision, keying, datalinks, the network reference and the safety card, on every dialog family
// that offers them: the eight rating-coded types, the standard drive, the adapter's single drive, the embedded
// controller drive and the multi-drive adapters.
const ChoiceRow kRows[] = {
    {"Duty110", "--type 110", true, 9026, "", "select 1002 \"index:1\"", true, "COMBOBOX id=1002 \"Heavy Duty\""},
    {"Duty120", "--type 120", true, 9026, "", "select 1002 \"index:1\"", true, "COMBOBOX id=1002 \"Heavy Duty\""},
    {"Duty128", "--type 128", false, 9026, "", "select 1002 \"index:1\"", true, "COMBOBOX id=1002 \"Heavy Duty\""},
    {"Duty129", "--type 129", true, 9026, "", "select 1002 \"index:1\"", true, "COMBOBOX id=1002 \"Heavy Duty\""},
    {"Duty140", "--type 140", true, 9026, "", "select 1002 \"index:2\"", true, "COMBOBOX id=1002 \"Light Duty\""},
    {"Duty142", "--type 142", false, 9026, "", "select 1002 \"index:1\"", true, "COMBOBOX id=1002 \"Heavy Duty\""},
    {"Duty143", "--type 143", false, 9026, "", "select 1002 \"index:2\"", true, "COMBOBOX id=1002 \"Light Duty\""},
    {"Duty152", "--type 152", false, 9026, "", "select 1002 \"index:1\"", true, "STATIC id=285 \"Rating: 400V 1.5A HD\""},
    {"Volt128", "--type 128", false, 9026, "", "select 1000 \"index:1\"", true, "COMBOBOX id=1000 \"480V  1.8 (ND)\""},
    {"Volt152", "--type 152", false, 9026, "", "select 1000 \"index:1\"", true, "COMBOBOX id=1000 \"480V  1.8 (ND)\""},
    {"Rev110", "--type 110", true, 9026, "", "select 202 \"index:0\"", true, "COMBOBOX id=202 \"2\""},
    {"Rev152", "--type 152", false, 9026, "", "select 202 \"index:0\"", true, "COMBOBOX id=202 \"2\""},
    {"Rev123", "--type 123", false, 153, "", "select 202 \"index:0\"", true, "COMBOBOX id=202 \"1\""},
    {"Rev125", "--type 125", false, 155, "", "select 202 \"index:0\"", true, "COMBOBOX id=202 \"1\""},
    {"Rev127", "--type 127", false, 103, "", "select 202 \"1\"", true, "COMBOBOX id=202 \"1\""},
    {"Key128", "--type 128", false, 9026, "", "select 201 \"index:0\"", false, "COMBOBOX id=201 \"Exact Match\""},
    {"Key123", "--type 123", false, 153, "", "select 201 \"index:0\"", false, "COMBOBOX id=201 \"Exact Match\""},
    {"Key154", "--type 123 --code 20", false, 154, "", "select 201 \"index:2\"", false,
     "COMBOBOX id=201 \"Disable Keying\""},
    {"Key125", "--type 125", false, 155, "", "select 201 \"index:0\"", false, "COMBOBOX id=201 \"Exact Match\""},
    {"Link128", "--type 128", false, 9026, "ddb-answer UI-14 \"140\"\n", "grid 221 { click 4 1 }", true,
     "  4: \"\" hidden read-only | \"Parameter140\" | \"\"\n"},
    {"Link142", "--type 142", false, 9026, "ddb-answer UI-14 \"20\"\n", "grid 221 { click 19 2 }", true,
     "  19: \"\" hidden read-only | \"\" | \"Parameter20\"\n"},
    {"Link120", "--type 120", true, 9026, "", "grid 221 { click 6 1 }", true,
     "  6: \"\" hidden read-only | \"1\" [x] covers 7,1 | \"Undefined_B1\" | \"Undefined_B1\"\n"},
    {"Link123", "--type 123 --config-id 10", false, 153, "", "grid 221 { click 4 1; choose 4 2 \"Parameter5 - 5\" }", true,
     "  4: \"\" hidden read-only | \"1\" [x] covers 5,1 | \"Parameter5 - 5\" | \"Undefined_A1\"\n"},
    {"Card110", "--type 110", true, 9026, "", "grid 219 { choose 2 2 \"Integrated safety\" }", true,
     "  2: \"\" hidden | \"Safety:\" disabled read-only | \"Integrated safety\"\n"},
};

class DriveHostDefinitionRoundTrip : public host::testing::DriveHostFixture,
                                     public ::testing::WithParamInterface<ChoiceRow> {
 protected:
  std::string Project() const {
    std::ifstream in(folder_ / "p.xml", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Script(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
};

TEST_P(DriveHostDefinitionRoundTrip, TheChoiceIsStoredShownAgainKeptByAnUntouchedOKAndTheHostToldOfEachChange) {
  const ChoiceRow& row = GetParam();
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  // A multi-drive module sits at port address 5 of its parent.
  const std::string address = std::string(row.type) == "--type 127" ? "5" : row.node ? "11" : "192.168.1.40";
  const std::string name = row.name, dialog = "dialog " + std::to_string(row.dialog);
  Script("add.txt", "new p.xml\nadd p.xml " + std::string(row.type) + " --name " + name + " --address " + address +
                        " --no-define\n");
  ASSERT_EQ(Run("session add.txt", &out), 0) << out;
  const std::string added = Project();

  Script("choose.txt", std::string(row.before) + dialog + " { " + row.choice + "; press 1 }\n" +
                           (row.asks ? "msgbox any { answer 6 }\n" : ""));
  ASSERT_EQ(Run("define p.xml " + name + " --ui choose.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, dirty")) << out;
  const std::string chosen = Project();
  EXPECT_NE(chosen, added) << "OK stores the choice";

  // No msgbox step: a question would fail the script.
  Script("look.txt", dialog + " { dump; press 1 }\n");
  ASSERT_EQ(Run("define p.xml " + name + " --ui look.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, row.shown)) << out;
  EXPECT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, not dirty")) << out;
  EXPECT_FALSE(Has(out, "because an operation failed")) << out;
  EXPECT_TRUE(Project() == chosen) << "OK with nothing touched changes no byte";

  Script("cancel.txt", dialog + " { press 2 }\n");
  ASSERT_EQ(Run("define p.xml " + name + " --ui cancel.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: " + name + ": cancelled")) << out;
  EXPECT_TRUE(Project() == chosen) << "Cancel changes no byte";
}

// A module that refuses what OK applies (its keying, here): the dialog stays open saying what the module said
// failed and what the user can do, not an operation's name; Cancel then leaves the file as it was.
TEST_F(DriveHostDefinitionRoundTrip, AnOKTheModuleRefusesSaysWhatFailedAndStoresNothing) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Script("add.txt", "new p.xml\nadd p.xml --type 123 --name K1 --address 192.168.1.40 --no-define\n");
  ASSERT_EQ(Run("session add.txt", &out), 0) << out;
  const std::string added = Project();
  Script("key.txt", "dialog 153 { select 201 \"index:0\"; press 1; dump; press 2 }\n");
  ASSERT_EQ(Run("--fault 'IModule.put_KeyingID=E_FAIL:\"The keying cannot be changed now.\"' define p.xml K1 --ui "
                "key.txt",
                &out),
            0)
      << out;
  EXPECT_TRUE(Has(out, "STATIC id=260 \"The module definition cannot be edited because an operation failed:\\n\\nThe "
                       "keying cannot be changed now.\\nChange or undo the choice and press OK again, or press Cancel "
                       "to leave the module as it was.\""))
      << out;
  EXPECT_FALSE(Has(out, "::OnOK()")) << out;
  EXPECT_TRUE(Has(out, "[ok] define: K1: cancelled")) << out;
  EXPECT_TRUE(Project() == added);
}

INSTANTIATE_TEST_SUITE_P(EveryDialogsChoices, DriveHostDefinitionRoundTrip, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ChoiceRow>& info) { return std::string(info.param.name); });

}  // namespace
