// Every dialog the definition and the drive page open answers a script, and each command that opens one does
// what its caption says (or says why not): what it changed is read back by a later drivehost process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

constexpr char kReachDriveFiles[] = "C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\";
// The device list the drive database server's new-device chooser answers with: the human interface module.
constexpr char kHumanInterfaceList[] =
    "<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0</FamilyCode>"
    "<ConfigCode>19</ConfigCode></DeviceIdentity></Devices>";

class DriveHostDialogReachTest : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("dialog_reach", [this] {
      ASSERT_EQ(Run("register", &out_), 0) << out_;
      // q.xml holds a rating-coded drive, whose definition dialog imports from a drive file of its own.
      ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 123 --code 276 --name D1 --address 192.168.1.20 "
                                             "--no-define",
                                "new q.xml", "add q.xml --type 128 --name R1 --address 192.168.1.40 --no-define"},
                           &out_),
                0)
          << out_;
    }));
  }
  int WithScript(const std::string& command, const std::string& script) {
    std::ofstream(folder_ / "ui.txt") << script;
    return Run(command + " --ui ui.txt", &out_);
  }
  bool Said(const std::string& text) const { return out_.find(text) != std::string::npos; }

  std::string out_;
};

// The definition's Import dialog: its file tree's ports are ticked by a tree step inside the dialog step, and
// Import then takes the ticked port: what the file holds for that port is the module's in a new process, and the
// host is told that the definition changed the module. The import is committed when Import is pressed, so a
// Cancel of the definition afterwards keeps it, and the host is told so too. A row per kind of definition dialog:
// the standard drive's (an adapter the file holds at port 4) and the rating-coded drive's (the file's rating).
TEST_F(DriveHostDialogReachTest, TheDefinitionsImportTakesThePortsTheScriptTicks) {
  struct Case {
    const char* project;
    const char* module;
    const char* dialog;
    const char* file;
    const char* port;
    const char* ticked;  // the file tree's line of the port once ticked
    std::vector<std::string> shown;  // what `show --props` says of the module afterwards
  };
  const Case cases[] = {
      {"p.xml", "D1", "153", "F3-drive20-moved.drv", "4 Ethernet Adapter", "[1 \"4 Ethernet Adapter\" img=3 state=1]",
       // (the drive is the file's already: the project's adapter moves to port 4, as itself, with the file's
       // configuration)
       {"property CommModulePort = bstr:\"4\"", "child 4: UId 2, address 4, key 1/123/8192 2.2 Ethernet Adapter"}},
      {"q.xml", "R1", "9026", "F2-drive144.drv", "0 Drive 144", "[1 \"0 Drive 144\" img=2 state=1]",
       {"property DriveRatingCode = bstr:\"12\"",
        "property Port0DeviceDefinition = bstr:\"00020000009000000004000100000000FFFF00000103    "
        "00010001000000000000000C00000000\""}},
  };
  for (const Case& c : cases) {
    const std::filesystem::path project = folder_ / c.project, prepared = folder_ / "prepared.xml";
    std::filesystem::copy_file(project, prepared, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(Run(std::string("show ") + c.project + " " + c.module + " --props", &out_), 0) << out_;
    for (const std::string& text : c.shown) ASSERT_FALSE(Said(text)) << "before the import: " << text;
    for (const char* end : {"1", "2"}) {
      SCOPED_TRACE(std::string(c.module) + ", the definition ended with button " + end);
      std::filesystem::copy_file(prepared, project, std::filesystem::copy_options::overwrite_existing);
      ASSERT_EQ(WithScript(std::string("define ") + c.project + " " + c.module,
                           std::string("dialog ") + c.dialog + " { press 303; press " + end + " }\n" +
                               "file-open { choose \"" + kReachDriveFiles + c.file + "\" }\n" +
                               "dialog 9025 { tree 7574 { state-click \"" + c.port + "\" }; dump; press 7573 }\n"),
                0)
          << out_;
      EXPECT_TRUE(Said(c.ticked)) << "the port is not ticked\n" << out_;
      EXPECT_TRUE(Said(std::string("[ok] define: ") + c.module + ": S_OK, dirty")) << "the import changed the module\n"
                                                                                   << out_;
      ASSERT_EQ(Run(std::string("show ") + c.project + " " + c.module + " --props", &out_), 0) << out_;
      for (const std::string& text : c.shown) EXPECT_TRUE(Said(text)) << text << "\n" << out_;
    }
  }
}

// The drive page's peripheral commands, each answered by the script: Add Peripheral takes the device the
// server's chooser answers (ddb-answer UI-10) at the port given; Replace and Move say how the user does either
// instead, and change nothing; Peripheral Properties moves the device to the port its dialog answers
// (ddb-answer properties move); Device Properties of the drive, cancelled, changes nothing.
TEST_F(DriveHostDialogReachTest, ThePagesPeripheralCommandsAreAnsweredAndDoWhatTheySay) {
  const std::string script =
      std::string("ddb-answer UI-10 \"") + kHumanInterfaceList + "\" 3\n"
      "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n"
      "tree 1039 { rclick \"3 Human Interface Module\" }\nmenu { pick 32002 }\n"
      "msgbox caption=\"Replace Peripheral\" text~\"delete it (Delete Peripheral), then add the new one\" { answer 1 }\n"
      "tree 1039 { rclick \"3 Human Interface Module\" }\nmenu { pick 32003 }\n"
      "msgbox caption=\"Move Peripheral\" text~\"open its properties (Peripheral Properties)\" { answer 1 }\n"
      "ddb-answer properties move 4\n"
      "tree 1039 { rclick \"3 Human Interface Module\" }\nmenu { pick 32048 }\n"
      "ddb-answer properties cancel\n"
      "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32028 }\n";
  ASSERT_EQ(WithScript("page p.xml D1 --page drive", script), 0) << out_;
  EXPECT_TRUE(Said("[ok] page: D1: valid offline, ports: [0 Drive 20] [4 Human Interface Module] [5 Ethernet Adapter]"))
      << out_;
  ASSERT_EQ(Run("show p.xml D1", &out_), 0) << out_;
  EXPECT_TRUE(Said("address 4, key 1/123/4864 1.1 Human Interface Module")) << out_;
  EXPECT_FALSE(Said("child 3:")) << out_;
  EXPECT_TRUE(Said("model: port 4: instance")) << out_;
  EXPECT_FALSE(Said("model: port 3: instance")) << out_;
  EXPECT_TRUE(Said("model: port 0: instance 1001, brand 1, language 0, family 20, config 1, revision 3.1")) << out_;
}

// A move the properties dialog is answered with is carried out only to a free port of the device's host: to a
// port another device holds, to the port the device is at, or of the drive itself, nothing moves and the page
// step fails naming why (a user could not have chosen it), as a port out of range is refused at the parse.
TEST_F(DriveHostDialogReachTest, APropertiesMoveGoesToAFreePortOrIsRefusedNamingWhatStandsThere) {
  struct Case {
    const char* label;
    const char* opened;   // the tree item whose properties the script opens
    const char* command;  // its menu command
    int to;
    const char* refusal;  // none: the move is made
    int at;               // the port the device tree shows the module at in the end
  };
  const Case cases[] = {
      {"free port", "3 Human Interface Module", "32048", 4, nullptr, 4},
      {"port another device holds", "3 Human Interface Module", "32048", 5,
       "[failed] page: UI script ddb-answer properties move 5: port 5 holds Ethernet Adapter (instance ", 3},
      {"its own port", "3 Human Interface Module", "32048", 3,
       "[failed] page: UI script ddb-answer properties move 3: the device is at port 3 already; nothing moved", 3},
      {"the drive itself", "0 Drive 20", "32028", 4,
       "[failed] page: UI script ddb-answer properties move 4: the dialog is of the drive itself, which sits at no "
       "port; nothing moved",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::copy_file(folder_ / "p.xml", folder_ / "move.xml", std::filesystem::copy_options::overwrite_existing);
    const std::string script = std::string("ddb-answer UI-10 \"") + kHumanInterfaceList + "\" 3\n"
                               "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32000 }\n"
                               "ddb-answer properties move " + std::to_string(c.to) + "\n"
                               "tree 1039 { rclick \"" + c.opened + "\" }\nmenu { pick " + c.command + " }\n";
    const int result = WithScript("page move.xml D1 --page drive", script);
    if (c.refusal == nullptr) {
      EXPECT_EQ(result, 0) << out_;
      EXPECT_TRUE(Said("[ok] page: D1: valid offline, ports: [0 Drive 20] [4 Human Interface Module] "
                       "[5 Ethernet Adapter]"))
          << out_;
    } else {
      EXPECT_EQ(result, 2) << out_;
      EXPECT_TRUE(Said(c.refusal)) << out_;
    }
    for (int port : {3, 4, 5})
      EXPECT_EQ(Said("\"" + std::to_string(port) + " Human Interface Module\" image=hmi"), port == c.at) << out_;
    EXPECT_TRUE(Said("\"5 Ethernet Adapter\" image=comm port")) << out_;
  }
}

// What a script cannot answer is refused at its parse, naming what it takes.
TEST_F(DriveHostDialogReachTest, AnAnswerTheServersDialogsDoNotTakeIsRefused) {
  const std::string before = [&] {
    std::ifstream in(folder_ / "p.xml", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  struct Case {
    const char* line;
    const char* refusal;
  };
  const Case cases[] = {
      {"ddb-answer UI-10 \"x\" 99", "UI-10: expected \"<device list>\" or \"\", and a port 0-15 or none"},
      {"ddb-answer properties move", "properties: expected ok, cancel, fail, move <port> or keying <choice>"},
      {"ddb-answer properties move 15", "properties move 15: a device moves to a port 1-14"},
      {"ddb-answer properties move 0", "properties move 0: a device moves to a port 1-14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(WithScript("page p.xml D1 --page drive", std::string(c.line) + "\n"), 2) << out_;
    EXPECT_TRUE(Said(c.refusal)) << out_;
    std::ifstream in(folder_ / "p.xml", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), before);
  }
}

}  // namespace
