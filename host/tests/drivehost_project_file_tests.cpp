// What the project file keeps between drivehost commands: every case runs one command after another, each in a
// process of its own, so that what a command saved is what the next one opens.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

class DriveHostProjectFileTest : public host::testing::DriveHostFixture {
 protected:
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // Runs each command and stops the case at the first that fails.
  void RunAll(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
      std::string out;
      ASSERT_EQ(Run(command, &out), 0) << command << "\n" << out;
    }
  }
};

// A module added under a bridge keeps its bridge through the commands that open and save the project again, so
// that its path from the controller still goes through the bridge.
TEST_F(DriveHostProjectFileTest, ABridgeParentSurvivesTheNextSavingCommand) {
  RunAll({"new par.xml", "add par.xml --type 12 --name Br --address 192.168.1.30",
          "add par.xml --type 7 --name Dnb --address 4 --parent Br",
          "add par.xml --type 12 --name Other --address 192.168.1.31"});
  const std::string under = "ParentUId=\"1\" Address=\"4\" Name=\"Dnb\"";
  EXPECT_NE(ReadFile("par.xml").find(under), std::string::npos) << ReadFile("par.xml");
  // A bridge with a module under it is not deleted from under it.
  const std::string before = ReadFile("par.xml");
  std::string out;
  EXPECT_EQ(Run("delete par.xml Br", &out), 2) << out;
  EXPECT_NE(out.find("[failed] delete: Br has modules under it (Dnb): delete them first"), std::string::npos) << out;
  EXPECT_EQ(ReadFile("par.xml"), before);
  ASSERT_EQ(Run("delete par.xml Dnb", &out), 0) << out;
  ASSERT_EQ(Run("delete par.xml Br", &out), 0) << out;
  EXPECT_EQ(ReadFile("par.xml").find("Name=\"Br\""), std::string::npos);
}

// On the default network: a drive added under a bridge keeps it when it is applied by a later command, and the
// path the host gives the communication layer after reopening still has the bridge's hop before the drive's.
// (The default network has no bridge at 192.168.1.30, so the layer cannot splice it; it names what it was given.)
TEST_F(DriveHostProjectFileTest, ADrivesBridgeSurvivesApplyOnTheDefaultNetwork) {
  RunAll({"register", "new p.xml", "add p.xml --type 12 --name Br --address 192.168.1.30",
          "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --parent Br --no-define",
          "apply p.xml Drive1"});
  EXPECT_NE(ReadFile("p.xml").find("ParentUId=\"1\" Address=\"192.168.1.20\" Name=\"Drive1\""), std::string::npos)
      << ReadFile("p.xml");
  std::string out;
  Run("path p.xml Drive1", &out);
  const std::string throughBridge =
      " and the module's 12 0c 31 39 32 2e 31 36 38 2e 31 2e 33 30 12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30 (address "
      "192.168.1.20)";
  EXPECT_NE(out.find(throughBridge), std::string::npos) << out;
}

// A project of a version this host could not open again is not made: a version no project of this host can
// have is a bad command line, as a version 0 is.
TEST_F(DriveHostProjectFileTest, NewRefusesAVersionThisHostCannotOpen) {
  std::string out;
  EXPECT_EQ(Run("new v.xml --version 22", &out), 1) << out;
  EXPECT_NE(out.find("[usage] new: --version 22 is newer than this host, which holds versions 1-21"), std::string::npos)
      << out;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "v.xml"));
  EXPECT_EQ(Run("new v.xml --version 21", &out), 0) << out;
}

// A session saves its adds once, when it ends, not after every add; what it added is kept also when a later line
// fails, and when a line turns to another project and back. A second process opens each file and finds the
// modules added to it, and only those.
TEST_F(DriveHostProjectFileTest, ASessionSavesItsAddsOnceWhenItEnds) {
  auto add = [](const std::string& file, const std::string& name, int address) {
    return "add " + file + " --type 142 --name " + name + " --address 192.168.1." + std::to_string(address) +
           " --no-define\n";
  };
  struct Session {
    const char* what;
    std::string script;
    int exitCode;
    size_t saves;  // the session's "[ok] save" steps
    std::vector<std::pair<std::string, std::vector<std::string>>> files;  // each file and the modules it holds
  };
  const Session sessions[] = {
      {"adds alone", "new a.xml\n" + add("a.xml", "A1", 11) + add("a.xml", "A2", 12) + add("a.xml", "A3", 13), 0, 2,
       {{"a.xml", {"A1", "A2", "A3"}}}},
      {"a later line fails",
       "new a.xml\n" + add("a.xml", "A1", 11) + add("a.xml", "A2", 12) + "delete a.xml Nowhere\n" +
           add("a.xml", "A3", 13),
       2, 2, {{"a.xml", {"A1", "A2"}}}},
      {"a refused add", "new a.xml\n" + add("a.xml", "A1", 11) + add("a.xml", "A2", 11), 2, 2, {{"a.xml", {"A1"}}}},
      {"a save line between adds", "new a.xml\n" + add("a.xml", "A1", 11) + "save a.xml\n" + add("a.xml", "A2", 12), 0,
       3, {{"a.xml", {"A1", "A2"}}}},
      {"another project and back", "new a.xml\n" + add("a.xml", "A1", 11) + "new b.xml\n" + add("b.xml", "B1", 11) +
       add("a.xml", "A2", 12), 0, 5, {{"a.xml", {"A1", "A2"}}, {"b.xml", {"B1"}}}},
  };
  for (const Session& session : sessions) {
    SCOPED_TRACE(session.what);
    std::filesystem::remove(folder_ / "a.xml");
    std::filesystem::remove(folder_ / "b.xml");
    WriteFile("s.txt", session.script);
    std::string out;
    ASSERT_EQ(Run("session s.txt", &out), session.exitCode) << out;
    size_t saves = 0;
    for (size_t at = out.find("[ok] save: "); at != std::string::npos; at = out.find("[ok] save: ", at + 1)) ++saves;
    EXPECT_EQ(saves, session.saves) << out;
    for (const auto& [file, modules] : session.files) {
      ASSERT_EQ(Run("show " + file, &out), 0) << out;
      EXPECT_NE(out.find("[ok] open: " + std::to_string(modules.size()) + " module(s)"), std::string::npos)
          << file << "\n" << out;
      for (const std::string& module : modules)
        EXPECT_NE(out.find("module " + module + ": "), std::string::npos) << file << " " << module << "\n" << out;
    }
  }
}

// Open then save writes the same bytes, for projects of every kind a user makes. A row: the project's name,
// the commands that make it, the UI scripts they use, and a text the made project holds to show it is that kind.
TEST_F(DriveHostProjectFileTest, OpenThenSaveWritesTheSameBytes) {
  struct Project {
    const char* name;
    std::vector<std::string> commands;
    std::vector<std::pair<std::string, std::string>> scripts;  // file name, text
    std::string holds;
  };
  const std::string chosenDrive =
      "<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port><VendorID>1</VendorID>"
      "<Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0</ConfigCode><MajorRev>3</MajorRev>"
      "<MinorRev>1</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>";
  const Project projects[] = {
      {"bridge.xml",
       {"new bridge.xml", "add bridge.xml --type 12 --name Br --address 192.168.1.30",
        "add bridge.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --parent Br --no-define",
        "add bridge.xml --type 7 --name Dnb --address 4 --parent Br"},
       {},
       "ParentUId=\"1\" Address=\"192.168.1.20\" Name=\"Drive1\""},
      {"multi.xml",
       {"new multi.xml", "add multi.xml --type 127 --name M1 --address 5 --no-define",
        "define multi.xml M1 --ui slot.txt"},
       {{"slot.txt", "ddb-answer UI-6 \"" + chosenDrive +
                         "\"\ndialog 103 { grid 221 { click 1 1 }; press 1 }\n"
                         "dialog 104 { type 288 \"Pump_1\"; press 1 }\nmsgbox any { answer 6 }\n"}},
       "<Module UId=\"2\" Kind=\"Child\" ParentUId=\"1\" Address=\"0\""},
      {"embedded.xml",
       {"new embedded.xml", "add embedded.xml --type 125 --name F1 --address 192.168.1.60 --no-define",
        "define embedded.xml F1 --ui links.txt"},
       {{"links.txt", "dialog 155 { grid 219 { choose 1 2 \"Configuration 103\" }; "
                      "grid 221 { choose 2 1 \"Parameter5 - 5\" }; press 1 }\nmsgbox any { answer 6 }\n"}},
       "<TypeDefinition ConfigID=\"103\""},
  };
  ASSERT_NO_FATAL_FAILURE(RunAll({"register"}));
  for (const Project& project : projects) {
    SCOPED_TRACE(project.name);
    for (const auto& [file, text] : project.scripts) WriteFile(file, text);
    ASSERT_NO_FATAL_FAILURE(RunAll(project.commands));
    const std::string made = ReadFile(project.name);
    ASSERT_NE(made.find(project.holds), std::string::npos) << made;
    for (int round = 1; round <= 2; ++round) {
      std::string out;
      ASSERT_EQ(Run(std::string("save ") + project.name, &out), 0) << out;
      EXPECT_NE(out.find("[ok] open: "), std::string::npos) << out;
      EXPECT_EQ(out.find("with uncommitted changes"), std::string::npos) << out;
      EXPECT_EQ(ReadFile(project.name), made) << "round " << round << "\n" << out;
    }
  }
}

// A file a hand edit made meaningless is refused when it is opened: exit 2, the message naming the module, the
// attribute and the value as the file has them, and the file as it was. add refuses an address already taken
// on the network the module would join.
class DriveHostRefusalTest : public DriveHostProjectFileTest {
 protected:
  void SetUp() override {
    DriveHostProjectFileTest::SetUp();
    // Drive1 (UId 1, its port 5 child 2) on the controller's network, the bridge Br (3) with Drive2 (4, child 5)
    // and the bridge Br2 (6) under it.
    ASSERT_NO_FATAL_FAILURE(Prepare("refusal", [this] {
      RunAll({"register", "new p.xml", "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define",
              "add p.xml --type 12 --name Br --address 192.168.1.30",
              "add p.xml --type 123 --code 276 --name Drive2 --address 192.168.1.21 --parent Br --no-define",
              "add p.xml --type 12 --name Br2 --address 192.168.1.22 --parent Br"});
    }));
    base_ = ReadFile("p.xml");
  }
  // The base project with the first `from` replaced by `to`, as the file `name`.
  void Edited(const std::string& name, const std::string& from, const std::string& to) {
    std::string text = base_;
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteFile(name, text);
  }
  std::string base_;
};

TEST_F(DriveHostRefusalTest, MeaninglessValuesAreRefusedAtOpenNamingModuleAttributeAndValue) {
  struct Case {
    const char* what;
    std::string from;
    std::string to;
    std::string message;
  };
  const Case cases[] = {
      {"a name twice", "Name=\"Drive2\"", "Name=\"Drive1\"",
       "module Drive1 (UId 4): Name=\"Drive1\" is the name of module UId 1 too"},
      {"not an IP address", "Address=\"192.168.1.20\"", "Address=\"not-an-ip\"",
       "module Drive1 (UId 1): Address=\"not-an-ip\" is not an IP address"},
      {"an address twice under one parent", "Address=\"192.168.1.22\"", "Address=\"192.168.1.21\"",
       "module Br2 (UId 6): Address=\"192.168.1.21\" is the address of module Drive2 (UId 4) on the same network "
       "under Br"},
      {"a newer project", "ProjectMajorVersion=\"21\"", "ProjectMajorVersion=\"99\"",
       "the project: ProjectMajorVersion=\"99\" is newer than this host, which holds versions 1-21"},
      {"a major revision", "Major=\"3\"", "Major=\"70000\"", "module Drive1 (UId 1): Major=\"70000\" is outside 0-255"},
      {"an RPI", "RPI=\"20000\"", "RPI=\"-5\"",
       "module Drive1 (UId 1): Connection 0 RPI=\"-5\" is outside 1000-750000 microseconds"},
      {"a script message", "<Immediate Service=\"16\"", "<Immediate Service=\"316\"",
       "module Drive1 (UId 1): Script 10 Immediate 1 Service=\"316\" is outside 0-255"},
      {"a UId twice", "UId=\"4\"", "UId=\"1\"", "module Drive2 (UId 1): UId=\"1\" is the UId of another module (Drive1)"},
      {"a parent that is no bridge", "ParentUId=\"3\" Address=\"192.168.1.21\"", "ParentUId=\"1\" Address=\"192.168.1.21\"",
       "module Drive2 (UId 4): ParentUId=\"1\" is module Drive1, which is not a bridge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Edited("e.xml", c.from, c.to));
    const std::string edited = ReadFile("e.xml");
    std::string out;
    EXPECT_EQ(Run("save e.xml", &out), 2) << out;
    // The refusal begins with the line of the element it is about.
    const std::string failed = "[failed] open: e.xml: line ";
    const size_t line = out.find(failed);
    ASSERT_NE(line, std::string::npos) << out;
    const size_t after = out.find(": ", line + failed.size());
    ASSERT_NE(after, std::string::npos) << out;
    const std::string message(c.message);
    EXPECT_EQ(out.compare(after + 2, message.size(), message), 0) << out;
    EXPECT_EQ(ReadFile("e.xml"), edited);
  }
  // One address on two networks is two addresses: Drive2 under Br may have Drive1's.
  ASSERT_NO_FATAL_FAILURE(Edited("e.xml", "Address=\"192.168.1.21\"", "Address=\"192.168.1.20\""));
  std::string out;
  EXPECT_EQ(Run("save e.xml", &out), 0) << out;
}

TEST_F(DriveHostRefusalTest, AddRefusesANameOrAnAddressTakenOnItsNetwork) {
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--type 12 --name Br3 --address 192.168.1.20",
       "module Br3: address \"192.168.1.20\" is the address of module Drive1 on the same network of the controller"},
      {"--type 12 --name Br3 --address 192.168.1.22 --parent Br",
       "module Br3: address \"192.168.1.22\" is the address of module Br2 on the same network under Br"},
      {"--type 12 --name Br3 --address 192.168.1.300", "module Br3: address \"192.168.1.300\" is not an IP address"},
      {"--type 12 --name Br2 --address 192.168.1.40",
       "module Br2: name \"Br2\" is the name of a module of the project already"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run("add p.xml " + c.args, &out), 2) << c.args << "\n" << out;
    EXPECT_NE(out.find("[failed] add: " + c.message), std::string::npos) << c.args << "\n" << out;
    EXPECT_EQ(ReadFile("p.xml"), base_) << c.args;
  }
  std::string out;
  EXPECT_EQ(Run("add p.xml --type 12 --name Br3 --address 192.168.1.20 --parent Br", &out), 0) << out;
}

// An attribute a user or another tool put on a property's element stays through the saves of later commands,
// the plug-in's own rewrite of the property at apply included.
TEST_F(DriveHostRefusalTest, AnAttributeOnAPropertyElementIsKeptBySaves) {
  ASSERT_NO_FATAL_FAILURE(Edited("p.xml", "<UsingNAT>", "<UsingNAT Origin=\"site survey\">"));
  std::string out;
  ASSERT_EQ(Run("apply p.xml Drive1", &out), 0) << out;
  ASSERT_EQ(Run("save p.xml", &out), 0) << out;
  EXPECT_NE(ReadFile("p.xml").find("<UsingNAT Origin=\"site survey\">0</UsingNAT>"), std::string::npos)
      << ReadFile("p.xml");
}

}  // namespace
