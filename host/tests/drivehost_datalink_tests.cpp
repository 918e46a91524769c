// What a user sets in a drive's definition outlives the process that set it: each case defines a module in one
// drivehost command and looks at it again in later ones (apply, save, define), each run in a file root and
// registry of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "drivehost_fixture.h"
#include "drivehost_project_facts.h"

namespace {

class DriveHostDatalinkTest : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_EQ(Drivehost("register"), 0) << output_;
  }

  // One drivehost command in the case's folder; its exit code, its output in output_.
  int Drivehost(const std::string& arguments) { return Run(arguments, &output_); }
  std::string Contents(const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(folder_ / name) << text; }
  std::string Project() const { return Contents(folder_ / "p.xml"); }

  // The definition of the connection's input type named in the project file.
  std::string InputType() const {
    const std::string project = Project();
    const size_t name = project.find("InputType=\"");
    if (name == std::string::npos) return "";
    const size_t from = name + 11;
    const std::string type = project.substr(from, project.find('"', from) - from);
    const size_t definition = project.find("<DataType Name=\"" + type + "\">");
    if (definition == std::string::npos) return type + ": not defined";
    return project.substr(definition, project.find("</DataType>", definition) - definition);
  }

  std::string ConnectionSizesDisagreeing() const { return host::testing::ConnectionSizesDisagreeing(Project()); }

  // p.xml with the sixteen-datalink drive S1 under the link-and-card format, its safety card added through the
  // card button and accepted as offered.
  void AddSixteenLinkDriveWithItsCard() {
    ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 142 --config-id 16777332 --name S1 --address 192.168.1.40 "
                                           "--no-define"},
                         &output_),
              0)
        << output_;
    Write("card.txt",
          "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\n"
          "msgbox text~\"- A safety card is added.\" { answer 6 }\n");
    ASSERT_EQ(Drivehost("define p.xml S1 --ui card.txt"), 0) << output_;
  }

  // The dialog's grid as a second definition, cancelled, shows it.
  std::string DefinitionShown(const std::string& module, int dialog) {
    Write("look.txt", "dialog " + std::to_string(dialog) + " { dump; press 2 }\n");
    EXPECT_EQ(Drivehost("define p.xml " + module + " --ui look.txt"), 0) << output_;
    EXPECT_NE(output_.find("[ok] define: " + module + ": cancelled"), std::string::npos) << output_;
    return output_;
  }

  // A new project with the standard drive of the default network, added with `addition` and defined in one
  // process: datalink A ticked and parameter 5 chosen for its first input word (after the `fieldChoice` steps);
  // then apply, which opens the project in another process and saves it again.
  void DefineDatalinkAThenApply(const std::string& name, const std::string& addition,
                                const std::string& fieldChoice) {
    std::filesystem::remove(folder_ / "p.xml");
    ASSERT_EQ(RunSession("",
                         {"new p.xml", "add p.xml --type 123 " + addition + " --name " + name +
                                           " --address 192.168.1.20 --no-define"},
                         &output_),
              0)
        << output_;
    Write("datalink.txt", "dialog 153 { " + fieldChoice +
                              "grid 221 { click 4 1; choose 4 2 \"Parameter5 - 5\" }; press 1 }\n"
                              "msgbox any { answer 6 }\n");
    ASSERT_EQ(Drivehost("define p.xml " + name + " --ui datalink.txt"), 0) << output_;
    EXPECT_NE(output_.find("[ok] define: " + name + ": S_OK, dirty"), std::string::npos) << output_;
    defined_ = InputType();
    EXPECT_NE(defined_.find("<Member Name=\"Parameter5\" DataType=\"DINT\" Radix=\"Decimal\"/>"),
              std::string::npos)
        << defined_;
    EXPECT_EQ(ConnectionSizesDisagreeing(), "");
    ASSERT_EQ(Drivehost("apply p.xml " + name), 0) << output_;
    EXPECT_NE(output_.find("[ok] save: p.xml"), std::string::npos) << output_;
  }

  std::string output_;
  std::string defined_;  // the input type the last definition made
};

// The standard drive of the default network: datalink A ticked and parameter 5 chosen for its first input word,
// in a project of its own; apply opens the project in another process and saves it again, and a later
// definition shows the datalink as it was chosen. The drive is added with configuration 10, or with its default
// configuration and 10 chosen in the same definition.
TEST_F(DriveHostDatalinkTest, DatalinksChosenInTheStandardDriveDefinitionSurviveApplyAndReopen) {
  struct Case {
    const char* name;
    const char* addition;
    const char* fieldChoice;
  };
  const Case cases[] = {
      {"D10", "--config-id 10", ""},
      {"Drive1", "--code 276", "grid 219 { choose 1 2 \"Configuration 10\" }; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DefineDatalinkAThenApply(c.name, c.addition, c.fieldChoice);
    if (HasFatalFailure()) return;
    EXPECT_EQ(InputType(), defined_) << "the data type the definition made is the one saved again";
    EXPECT_EQ(ConnectionSizesDisagreeing(), "") << "the sizes are saved again with their types";

    const std::string shown = DefinitionShown(c.name, 153);
    EXPECT_NE(shown.find("  4: \"\" hidden read-only | \"1\" [x] covers 5,1 | \"Parameter5 - 5\" | \"Undefined_A1\"\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("  6: \"\" hidden read-only | \"0\" [ ] covers 7,1 |"), std::string::npos) << shown;
  }
}

// The classic-datalink rating dialog's enables are the adapter's: datalink B ticked is still ticked after apply
// has opened and saved the project in another process. At a configuration whose data types follow the datalinks,
// the connection carries B's words from the OK on, in the process that defined them.
TEST_F(DriveHostDatalinkTest, TheClassicRatingDialogsDatalinkEnableSurvivesApply) {
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 7 --name Dnb --address 1",
                            "add p.xml --type 120 --config-id 10 --name R1 --address 5 --parent Dnb --no-define"},
                       &output_),
            0)
      << output_;
  const std::string before = DefinitionShown("R1", 9026);
  ASSERT_NE(before.find("  6: \"\" hidden read-only | \"0\" [ ] covers 7,1 |"), std::string::npos) << before;
  EXPECT_EQ(InputType().find("Undefined_B1"), std::string::npos) << InputType();
  Write("enable.txt", "dialog 9026 { grid 221 { click 6 1 }; press 1 }\nmsgbox any { answer 6 }\n");
  ASSERT_EQ(Drivehost("define p.xml R1 --ui enable.txt"), 0) << output_;
  const std::string defined = InputType();
  for (const char* word : {"<Member Name=\"Undefined_B1\" DataType=\"DINT\"", "<Member Name=\"Undefined_B2\" DataType=\"DINT\""})
    EXPECT_NE(defined.find(word), std::string::npos) << word << "\n" << defined;
  EXPECT_EQ(ConnectionSizesDisagreeing(), "");
  ASSERT_EQ(Drivehost("apply p.xml R1"), 0) << output_;
  EXPECT_EQ(InputType(), defined);
  EXPECT_EQ(ConnectionSizesDisagreeing(), "");
  const std::string shown = DefinitionShown("R1", 9026);
  EXPECT_NE(shown.find("  6: \"\" hidden read-only | \"1\" [x] covers 7,1 | \"Undefined_B1\" | \"Undefined_B1\"\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("  4: \"\" hidden read-only | \"0\" [ ] covers 5,1 |"), std::string::npos) << shown;
}

// A project with a standard drive whose datalink is set is written back byte for byte by a process that only
// opens and saves it, and again by the next one.
TEST_F(DriveHostDatalinkTest, OpenThenSaveWritesTheSameBytesForADriveWithDatalinks) {
  DefineDatalinkAThenApply("D10", "--config-id 10", "");
  if (HasFatalFailure()) return;
  const std::string applied = Project();
  ASSERT_NE(applied.find("Member Name=\"Parameter5\""), std::string::npos) << applied;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Drivehost("save p.xml"), 0) << output_;
    EXPECT_EQ(Project(), applied);
  }
}

// The sixteen-datalink drive under the link-and-card format, its card added with an exact-match keying (key
// major byte 0x80 | 1): a later definition that only changes the module's own keying, or is accepted as it
// opens, leaves the card's keyed bit as the module has it; a compatible keying chosen in the card's dialog, whose
// OK commits the card again, clears it.
TEST_F(DriveHostDatalinkTest, ALaterOKKeepsTheSafetyCardsKeying) {
  ASSERT_NO_FATAL_FAILURE(AddSixteenLinkDriveWithItsCard());
  const std::string keyed = "<SafetyKey Values=\"1 46 1 129 1 31 1\"/>",
                    compatible = "<SafetyKey Values=\"1 46 1 1 1 31 1\"/>";
  ASSERT_NE(Project().find(keyed), std::string::npos) << Project();

  const std::string moduleKeying = "dialog 9026 { select 201 \"index:2\"; press 1 }\n";
  struct Case {
    const char* what;
    std::string script;
    const std::string& key;
  };
  const Case cases[] = {
      {"the module's keying changed", moduleKeying, keyed},
      {"accepted as it opens", "dialog 9026 { press 1 }\n", keyed},
      {"a compatible keying chosen for the card",
       "dialog 9026 { press 305; press 1 }\ndialog 294 { select 316 \"index:0\"; press 1 }\nmsgbox any { answer 6 }\n",
       compatible},
  };
  const std::string withCard = Project();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("p.xml", withCard);
    Write("later.txt", c.script);
    ASSERT_EQ(Drivehost("define p.xml S1 --ui later.txt"), 0) << output_;
    EXPECT_NE(output_.find("[ok] define: S1: S_OK"), std::string::npos) << output_;
    EXPECT_NE(Project().find(c.key), std::string::npos) << Project();
    EXPECT_EQ(ConnectionSizesDisagreeing(), "");
  }
}

// The card's keying chosen in its dialog outlives the process: opening the module again reads its adapter, which
// re-creates the safety card's instance for that revision, and the card's child module must come through it as
// the project stored it (the same child, its keying kept) whatever later commands run.
TEST_F(DriveHostDatalinkTest, TheSafetyCardsKeyingOutlivesAReopen) {
  ASSERT_NO_FATAL_FAILURE(AddSixteenLinkDriveWithItsCard());
  Write("compatible.txt",
        "dialog 9026 { press 305; press 1 }\ndialog 294 { select 316 \"index:0\"; press 1 }\nmsgbox any { answer 6 }\n");
  ASSERT_EQ(Drivehost("define p.xml S1 --ui compatible.txt"), 0) << output_;
  const std::string compatibleKey = "<SafetyKey Values=\"1 46 1 1 1 31 1\"/>";
  ASSERT_NE(Project().find(compatibleKey), std::string::npos) << Project();
  // The card's child as stored: its UId and keying.
  auto cardChild = [this]() {
    const std::string project = Project();
    const size_t card = project.find("Address=\"1\" Name=\"1\"");
    if (card == std::string::npos) return std::string("no card child");
    const size_t start = project.rfind("<Module ", card);
    const size_t uid = project.find("UId=", start), keying = project.find("KeyingID=", card);
    return project.substr(uid, project.find(' ', uid) - uid) + " " +
           project.substr(keying, project.find(' ', keying) - keying);
  };
  const std::string stored = cardChild();
  ASSERT_NE(stored.find("KeyingID=\"0\""), std::string::npos) << stored;

  Write("accept.txt", "dialog 9026 { press 1 }\n");
  for (const char* later : {"save p.xml", "define p.xml S1 --ui accept.txt", "apply p.xml S1"}) {
    SCOPED_TRACE(later);
    ASSERT_EQ(Drivehost(later), 0) << output_;
    EXPECT_EQ(cardChild(), stored);
    EXPECT_NE(Project().find(compatibleKey), std::string::npos) << Project();
  }
}

}  // namespace
