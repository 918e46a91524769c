// drivehost's less-used commands keep what the user has, each command in a process of its own: an older
// project is converted when a command that may save it opens it (a step says so), never when that would lose a
// multi-drive module's address; delete takes only a module its name names alone, never a drive's adapter or
// card; every change of a session is saved when the session closes; numbers are read as written; the small
// texts say what was done and what a command takes; network files that cannot stand are refused naming the
// element.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "drivehost_fixture.h"

namespace {

class DriveHostLessUsedCommands : public host::testing::DriveHostFixture {
 protected:
  static std::string WithoutSignatures(std::string text) {
    for (size_t at = text.find("<Signature "); at != std::string::npos; at = text.find("<Signature ", at))
      text.erase(at, text.find("/>", at) + 2 - at);
    return text;
  }
  void Register() {
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
  }
  // A version 19 project as an older host wrote it: the bridge B1 at 192.168.1.9, the Ethernet multi-drive
  // modules M1 at 192.168.1.50 on the controller's network and M2 at 192.168.1.51 (under B1 unless
  // `bothOnTheController`). This host makes no such project (it puts a multi-drive module at port address 5 from
  // version 20 on), so the file is written from one of version 21, made in one session the first time and kept.
  void MakeVersion19MultiDriveProject(const std::string& file, bool bothOnTheController) {
    if (version21_.empty()) {
      std::string out;
      ASSERT_EQ(RunSession("", {"new " + file + " --force", "add " + file + " --type 12 --name B1 --address 192.168.1.9",
                                "add " + file + " --type 127 --name M1 --address 5 --no-define",
                                "add " + file + " --type 127 --name M2 --address 5 --parent B1 --no-define"},
                           &out),
                0)
          << out;
      version21_ = ReadFile(file);
    }
    std::string text = version21_;
    Replace(text, "ProjectMajorVersion=\"21\"", "ProjectMajorVersion=\"19\"");
    Replace(text, "ParentUId=\"0\" Address=\"5\" Name=\"M1\"", "ParentUId=\"0\" Address=\"192.168.1.50\" Name=\"M1\"");
    Replace(text, "ParentUId=\"1\" Address=\"5\" Name=\"M2\"",
            std::string("ParentUId=\"") + (bothOnTheController ? "0" : "1") + "\" Address=\"192.168.1.51\" Name=\"M2\"");
    Write(file, text);
  }

  std::string version21_;  // the version 21 file MakeVersion19MultiDriveProject starts from
};

// Any command that may save an older project converts it to version 21 and says so in a step naming both
// versions; show prints the version the file holds.
TEST_F(DriveHostLessUsedCommands, AnOlderProjectIsConvertedWithAStepNamingBothVersions) {
  ASSERT_NO_FATAL_FAILURE(Register());
  struct Row {
    int version;
    const char* command;
  };
  const Row rows[] = {{18, "save v.xml"},
                      {19, "add v.xml --type 12 --name B1 --address 192.168.1.9"},
                      {20, "session s.txt"}};
  Write("s.txt", "add v.xml --type 12 --name B2 --address 192.168.1.8\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const std::string version = std::to_string(row.version);
    std::string out;
    ASSERT_EQ(Run("new v.xml --force --version " + version, &out), 0) << out;
    ASSERT_TRUE(Has(ReadFile("v.xml"), "ProjectMajorVersion=\"" + version + "\"")) << ReadFile("v.xml");
    ASSERT_EQ(Run("show v.xml", &out), 0) << out;
    EXPECT_TRUE(Has(out, "project: version " + version + ", controller Plant1")) << out;
    EXPECT_FALSE(Has(out, "convert")) << out;
    // Asked for, open converts too, and saves nothing.
    ASSERT_EQ(Run("open v.xml --convert", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] convert: v.xml: version " + version + " converted to version 21")) << out;
    EXPECT_TRUE(Has(ReadFile("v.xml"), "ProjectMajorVersion=\"" + version + "\"")) << ReadFile("v.xml");
    ASSERT_EQ(Run(row.command, &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] convert: v.xml: version " + version + " converted to version 21")) << out;
    EXPECT_TRUE(Has(ReadFile("v.xml"), "ProjectMajorVersion=\"21\"")) << ReadFile("v.xml");
    ASSERT_EQ(Run("show v.xml", &out), 0) << out;
    EXPECT_TRUE(Has(out, "project: version 21, controller Plant1")) << out;
  }
}

// Version 20 put a multi-drive module at port address 5 of its parent: converting a version 19 file would take
// the IP addresses of its multi-drive modules (and two of them under one parent would make a file open refuses).
// Every saving command refuses to, naming them, and leaves the file as it was, which reading commands show as it
// is, and the preview of open --convert fails the same way; a session that deletes them converts the rest.
TEST_F(DriveHostLessUsedCommands, ConvertingNeverWritesAwayAMultiDriveModulesAddress) {
  ASSERT_NO_FATAL_FAILURE(Register());
  for (const bool bothOnTheController : {true, false}) {
    SCOPED_TRACE(bothOnTheController ? "both on the controller's network" : "one under the bridge");
    ASSERT_NO_FATAL_FAILURE(MakeVersion19MultiDriveProject("q.xml", bothOnTheController));
    const std::string before = ReadFile("q.xml");
    std::string out;
    ASSERT_EQ(Run("show q.xml", &out), 0) << out;
    EXPECT_TRUE(Has(out, "project: version 19,")) << out;
    EXPECT_TRUE(Has(out, "module M1: UId 2, address 192.168.1.50, product type 127")) << out;
    EXPECT_TRUE(Has(out, "module M2: UId 3, address 192.168.1.51, product type 127")) << out;
    // The path is looked for at the address the file holds.
    EXPECT_EQ(Run("path q.xml M1", &out), 2) << out;
    EXPECT_TRUE(Has(out, "(address 192.168.1.50)")) << out;
    EXPECT_FALSE(Has(out, "no IP address")) << out;
    Write("a.txt", "apply q.xml B1\n");
    // open --convert, which saves nothing, says what a save would do.
    for (const char* command : {"save q.xml", "apply q.xml B1", "add q.xml --type 12 --name B2 --address 192.168.1.8",
                                "session a.txt", "open q.xml --convert"}) {
      SCOPED_TRACE(command);
      EXPECT_EQ(Run(command, &out), 2) << out;
      EXPECT_TRUE(Has(out, "[ok] convert: q.xml: version 19 converted to version 21")) << out;
      EXPECT_TRUE(Has(out, "saving converts this project of version 19 to version 21, where a multi-drive module sits "
                           "at port address 5 of its parent: M1 (address 192.168.1.50), M2 (address 192.168.1.51) "
                           "would lose the address the file holds"))
          << out;
      EXPECT_EQ(ReadFile("q.xml"), before);
    }
    Write("s.txt", "delete q.xml M1\ndelete q.xml M2\nsave q.xml\n");
    ASSERT_EQ(Run("session s.txt", &out), 0) << out;
    ASSERT_EQ(Run("open q.xml", &out), 0) << out;
    ASSERT_EQ(Run("show q.xml", &out), 0) << out;
    EXPECT_TRUE(Has(out, "project: version 21,")) << out;
    EXPECT_TRUE(Has(out, "module B1: UId 1, address 192.168.1.9")) << out;
    EXPECT_FALSE(Has(out, "module M")) << out;
  }
}

// In a session as in a process of its own, a line that changes a project `new` made at an older version
// converts it first: the same add gives the same result, and a refusal names the version it is about.
TEST_F(DriveHostLessUsedCommands, ASessionConvertsAnOlderProjectAsACommandOfItsOwnDoes) {
  ASSERT_NO_FATAL_FAILURE(Register());
  struct Row {
    const char* address;
    int code;
    const char* said;
  };
  const Row rows[] = {
      {"5", 0, "[ok] add: M1 (product type 127"},
      {"192.168.1.50", 2, "address \"192.168.1.50\" is not 5: in a project of version 20 or later a multi-drive"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    const std::string add = std::string("add p.xml --type 127 --name M1 --address ") + row.address + " --no-define";
    std::string separate, session;
    ASSERT_EQ(Run("new p.xml --force --version 19", &separate), 0) << separate;
    EXPECT_EQ(Run(add, &separate), row.code) << separate;
    const std::string separateFile = ReadFile("p.xml");
    Write("s.txt", "new p.xml --force --version 19\n" + add + "\n");
    EXPECT_EQ(Run("session s.txt", &session), row.code) << session;
    for (const std::string* out : {&separate, &session}) {
      EXPECT_TRUE(Has(*out, "[ok] convert: p.xml: version 19 converted to version 21")) << *out;
      EXPECT_TRUE(Has(*out, row.said)) << *out;
    }
    // Each save signs the configuration anew: the rest is the same.
    EXPECT_EQ(WithoutSignatures(ReadFile("p.xml")), WithoutSignatures(separateFile));
  }
}

// delete takes a module only when its name names it alone, never a drive's adapter or card (its definition
// keeps them with the drive's configuration), and names what it removed and where it sat; the other commands
// refuse a shared name too.
TEST_F(DriveHostLessUsedCommands, DeleteTakesOnlyAModuleItsNameNamesAlone) {
  ASSERT_NO_FATAL_FAILURE(Register());
  std::string out;
  ASSERT_EQ(RunSession("", {"new d.xml", "add d.xml --type 123 --name Drive1 --address 192.168.1.20",
                            "add d.xml --type 123 --name Drive2 --address 192.168.1.21", "add d.xml --type 7 --name Dnb --address 4",
                            "add d.xml --type 110 --name N1 --address 5 --parent Dnb --no-define"},
                       &out),
            0)
      << out;
  ASSERT_EQ(Run("show d.xml", &out), 0) << out;
  ASSERT_TRUE(Has(out, "module Drive2: UId 3")) << out;
  ASSERT_TRUE(Has(out, "  child 5: UId 4, address 5")) << out;
  struct Row {
    const char* command;
    int code;
    const char* said;
  };
  const Row rows[] = {
      {"delete d.xml 5", 2,
       "[failed] module: d.xml: 5 names 2 modules (the child module at port 5 of Drive1; the child module at port 5 "
       "of Drive2): name a module that is the only one so named"},
      {"apply d.xml 5", 2, "[failed] module: d.xml: 5 names 2 modules"},
      {"delete d.xml N1", 0, "[ok] delete: drive module N1 (product type 110) under Dnb\n"},
      {"delete d.xml Drive2", 0, "[ok] delete: drive module Drive2 (product type 123) on the controller's network\n"},
      {"delete d.xml 5", 2,
       "[failed] delete: 5 is the child module at port 5 of Drive1: delete does not remove a drive's adapter or card; "
       "change the drive's ports in its module definition (drivehost define d.xml Drive1)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const std::string before = ReadFile("d.xml");
    EXPECT_EQ(Run(row.command, &out), row.code) << out;
    EXPECT_TRUE(Has(out, row.said)) << out;
    if (row.code != 0) { EXPECT_EQ(ReadFile("d.xml"), before); }
  }
  ASSERT_EQ(Run("show d.xml", &out), 0) << out;
  EXPECT_TRUE(Has(out, "module Drive1: UId 1")) << out;
  EXPECT_TRUE(Has(out, "  child 5: UId 2, address 5")) << out;
  EXPECT_FALSE(Has(out, "N1")) << out;
  EXPECT_FALSE(Has(out, "Drive2")) << out;
}

// Every change a session's lines make is saved when the session closes (also after a failed line), whether or
// not a line added a module; a new process finds it.
TEST_F(DriveHostLessUsedCommands, EveryChangeOfASessionIsSavedWhenItCloses) {
  ASSERT_NO_FATAL_FAILURE(Register());
  struct Row {
    const char* lines;
    int code;
    const char* gone;   // a module the change took out
    const char* there;  // a module the change kept or added
  };
  const Row rows[] = {
      {"delete p.xml B1\n", 0, "B1", "B2"},
      {"delete p.xml B1\ndelete p.xml Nobody\n", 2, "B1", "B2"},
      {"delete p.xml B1\nadd p.xml --type 12 --name B3 --address 192.168.1.7\n", 0, "B1", "B3"},
      {"delete p.xml B1\nshow p.xml\n", 0, "B1", "B2"},
  };
  // Each row starts from the same project, made once.
  std::string out;
  ASSERT_EQ(RunSession("", {"new p.xml --force", "add p.xml --type 12 --name B1 --address 192.168.1.9",
                            "add p.xml --type 12 --name B2 --address 192.168.1.8"},
                       &out),
            0)
      << out;
  const std::string start = ReadFile("p.xml");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines);
    Write("p.xml", start);
    Write("s.txt", row.lines);
    EXPECT_EQ(Run("session s.txt", &out), row.code) << out;
    EXPECT_TRUE(Has(out, "[ok] save: p.xml\n")) << out;
    ASSERT_EQ(Run("show p.xml", &out), 0) << out;
    EXPECT_FALSE(Has(out, std::string("module ") + row.gone + ":")) << out;
    EXPECT_TRUE(Has(out, std::string("module ") + row.there + ":")) << out;
  }
}

// Numbers are read as they are written, in decimal; one outside its range or not decimal is refused naming the
// range.
TEST_F(DriveHostLessUsedCommands, NumbersAreReadAsDecimalAndRefusedOutsideTheirRange) {
  ASSERT_NO_FATAL_FAILURE(Register());
  std::string out;
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define"}, &out),
            0)
      << out;
  struct Row {
    const char* command;
    int code;
    const char* said;
    const char* version;  // the version v.xml holds afterwards, or null
  };
  const char* const versionRange = "--version takes a project file version, 1 to 21, written in decimal";
  const char* const eventRange =
      "event arguments are numbers, each -2147483648 to 2147483647, written in decimal, or a bit mask 0x0 to 0xFFFFFFFF";
  const Row rows[] = {
      {"new v.xml --force --version 021", 0, "[ok] new: project v.xml, version 21,", "21"},
      {"new v.xml --force --version 010", 0, "[ok] new: project v.xml, version 10,", "10"},
      {"new v.xml --force --version 08", 0, "[ok] new: project v.xml, version 8,", "8"},
      {"new v.xml --force --version 0x15", 1, versionRange, "8"},
      {"new v.xml --force --version 99999999999", 1, versionRange, "8"},
      {"new v.xml --force --version 0", 1, versionRange, "8"},
      // Above this host's versions is out of the option's range as 0 is: the same mistake, the same exit code.
      {"new v.xml --force --version 22", 1, "--version 22 is newer than this host, which holds versions 1-21", "8"},
      {"event p.xml D1 status 010", 0, "[ok] event: status 10\n", nullptr},
      {"event p.xml D1 status 99999999999", 1, eventRange, nullptr},
      {"event p.xml D1 status 0x123456789", 1, eventRange, nullptr},
      {"event p.xml D1 status 0x10", 0, "[ok] event: status 16\n", nullptr},
      {"online p.xml --mode 07", 1, "--mode takes an online mode, 1 to 6, written in decimal", nullptr},
      {"online p.xml --mode 06", 0, "[ok] online", nullptr},
      {"add p.xml --type 0x7B --name D2 --address 192.168.1.21", 1, "--type takes a product type, 0 to 65535", nullptr},
      {"add p.xml --type 123 --code 99999 --name D2 --address 192.168.1.21", 1, "--code takes a product code, 0 to 65535",
       nullptr},
      {"compare p.xml D1 --engine dialogs --port 0x2", 1, "--port takes a port, 0 to 14, written in decimal", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(Run(row.command, &out), row.code) << out;
    EXPECT_TRUE(Has(out, row.said)) << out;
    if (row.version != nullptr)
      EXPECT_TRUE(Has(ReadFile("v.xml"), std::string("ProjectMajorVersion=\"") + row.version + "\""))
          << ReadFile("v.xml");
  }
}

// The small texts: what a command takes and what it did.
TEST_F(DriveHostLessUsedCommands, TheSmallTextsSayWhatACommandTakesAndWhatItDid) {
  ASSERT_NO_FATAL_FAILURE(Register());
  std::string out;
  ASSERT_EQ(RunSession("",
                       {"new p.xml", "add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define",
                        "add p.xml --type 12 --name B1 --address 192.168.1.9"},
                       &out),
            0)
      << out;
  std::filesystem::copy_file(folder_ / "p.xml", folder_ / "c.xml");
  Write("t.xml", "some notes, no project\n");
  const std::string events = "pre-init, post-init, acquire, type-definition-changed, pre-apply, post-apply, validate, "
                             "new-connection, component, data-changed, reverted, flush, definition-changed, deleted, "
                             "tessar-state, child, module-event, input-tag-init, output-tag-init, status";
  struct Row {
    std::string command;
    int code;
    std::string said;
  };
  const Row rows[] = {
      {"event p.xml D1 bogus", 1, "unknown event bogus (the events: " + events + ")"},
      {"event --help", 0, "NAME, the event: " + events + "\n"},
      {"--help", 0, "      NAME: " + events + "\n"},
      {"new n.xml --controller 'A B'", 1,
       "the controller name \"A B\" is not a controller name (at most 40 letters, digits and underscores, not "
       "starting with a digit)"},
      {"new n.xml --controller ''", 1,
       "--controller takes a name (at most 40 letters, digits and underscores, not starting with a digit), not an "
       "empty one"},
      {"new c.xml --force", 0, "[ok] new: replaces c.xml (a project of 2 module(s): D1, B1)\n"},
      {"new p.xml", 2, "p.xml exists (a project of 2 module(s): D1, B1): new does not replace it; give --force"},
      {"new t.xml", 2, "t.xml exists (no project file: "},
      {"page p.xml B1", 2,
       "[failed] page: B1 is not a drive module: it is bridge module B1 (product type 12) on the controller's network, "
       "and page works on a drive module"},
      {"diag p.xml B1", 2, "[failed] diag: B1 is not a drive module: it is bridge module B1"},
      {"page p.xml D1 --page portconfig --refresh", 0, ": opened, activated, refreshed, closed\n"},
      {"page p.xml D1 --page portconfig", 0, ": opened, activated, closed\n"},
      {"open p.xml --convert", 0, "[ok] convert: p.xml holds version 21: nothing to convert\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(Run(row.command, &out), row.code) << out;
    EXPECT_TRUE(Has(out, row.said)) << out;
  }
  EXPECT_EQ(ReadFile("t.xml"), "some notes, no project\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "n.xml"));
}

// A network file whose drive or node sits at another device's address, or whose device the drive database has
// no template for, is refused where it is read, naming the element, before the command runs.
TEST_F(DriveHostLessUsedCommands, ANetworkThatCannotStandIsRefusedNamingItsElement) {
  ASSERT_NO_FATAL_FAILURE(Register());
  std::string out;
  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  const std::string network = DefaultNetworkText();
  const std::string bridge = "  <Node name=\"Br\"><Link port=\"2\" network=\"port2\" address=\"192.168.1.20\"/></Node>\n";
  struct Row {
    const char* name;
    std::string from, to;
    const char* said;
  };
  const Row rows[] = {
      {"a bridge at the drive's address", "</DeviceNetwork>", bridge + "</DeviceNetwork>",
       "<Node name=\"Br\"> > <Link port=\"2\">: attribute address=\"192.168.1.20\" is the address of Drive1 on the "
       "network port2"},
      {"the drive at the bridge's address", "  <Drive name=\"Drive1\"", bridge + "  <Drive name=\"Drive1\"",
       "<Drive name=\"Drive1\">: attribute address=\"192.168.1.20\" is the address of Br on the network port2"},
      {"the drive at the controller's address", "address=\"192.168.1.20\"\n", "address=\"192.168.1.10\"\n",
       "<Drive name=\"Drive1\">: attribute address=\"192.168.1.10\" is the address of Plant1 on the network port2"},
      {"a port device of an unknown template", "template=\"ADP0-32\"", "template=\"ADP0-99\"",
       "<Drive name=\"Drive1\"> <Port n=\"5\">: template \"ADP0-99\" is not a template of the drive database"},
      {"a drive of an unknown template", "template=\"DRV20\"", "template=\"DRV99\"",
       "<Drive name=\"Drive1\">: template \"DRV99\" is not a template of the drive database"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = network;
    Replace(text, row.from, row.to);
    Write("n.xml", text);
    for (const char* command : {"show p.xml", "path p.xml Drive1"}) {
      EXPECT_EQ(Run(std::string("--network n.xml ") + command, &out), 2) << out;
      EXPECT_TRUE(Has(out, "[failed] network: ")) << out;
      EXPECT_TRUE(Has(out, row.said)) << out;
    }
  }
}

}  // namespace

namespace {

// A session script written on Windows (lines ending in a carriage return) reads as one written here, and a word
// that begins with '#' begins a comment, at the start of a line or after a command. The path of a drive the
// session added is the communication layer's (its drive model holds the module as new in the project until the
// project is opened again, as the comparison's page does): the same path a later process gives, with the model.
TEST_F(DriveHostLessUsedCommands, ASessionReadsWindowsLinesAndCommentsAndGivesThePathOfADriveItAdded) {
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  Write("s.txt", "# the drive of the default network\r\n"
                 "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define  # not defined\r\n"
                 "path p.xml Drive1\r\n"
                 "save p.xml\r\n"
                 "path p.xml Drive1 # after its save\r\n");
  const std::string path = "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";
  const std::string layers = "[ok] path: Drive1: " + path +
                             " (the communication layer's: the drive model gives a module added in this session no "
                             "path until the project is opened again, saved, by a later command)\n";
  std::string out;
  EXPECT_EQ(Run("session s.txt", &out), 0) << out;
  const size_t first = out.find(layers);
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(layers, first + 1), std::string::npos) << out;
  EXPECT_TRUE(Has(ReadFile("p.xml"), "Name=\"Drive1\"")) << ReadFile("p.xml");
  EXPECT_EQ(Run("path p.xml Drive1", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] path: Drive1: " + path + "\n")) << out;
}

// The answers a line's UI script queued for the drive database server's own dialogs, and no dialog took, go with
// that line: a later line's dialog gets its own script's answers or the default (here the drive browser picks the
// module's own drive, and the definition synchronises with it), never the earlier line's ("closed").
TEST_F(DriveHostLessUsedCommands, ALinesDriveDatabaseAnswersDoNotAnswerALaterLine) {
  ASSERT_NO_FATAL_FAILURE(PrepareDefaultDrive());
  Write("closed.txt", "ddb-answer UI-1 closed\n");
  Write("sync.txt", "dialog 153 { press 277; press 2 }\n"
                    "dialog 210 { press 293 }\n"
                    "msgbox text=\"The module definition was synchronised with the drive.\" { answer 1 }\n");
  Write("s.txt", "page p.xml Drive1 --ui closed.txt\ndefine p.xml Drive1 --ui sync.txt\n");
  const std::string before = ReadFile("p.xml");
  std::string out;
  EXPECT_EQ(Run("session s.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: Drive1: cancelled\n")) << out;
  EXPECT_FALSE(Has(out, "No drive was chosen")) << out;
  EXPECT_EQ(ReadFile("p.xml"), before);  // the definition cancelled, nothing changed
}

}  // namespace
