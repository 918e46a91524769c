// drivehost's commands when something is wrong: a failed command leaves the project file as it was, whichever
// the command; files that cannot be used are refused naming them; a script line that is no command is quoted cut
// short; COMMAND --help says what the command takes and how it can end; differences found are no usage error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TextScan.h"
#include "drivehost_fixture.h"
#include "kpl/test/ui_script.h"

namespace {

class DriveHostCommandRefusal : public host::testing::DriveHostFixture {
 protected:
  // A project with the drive D1 at 192.168.1.20, its definition not run.
  void MakeProject() {
    std::string out;
    ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
    ASSERT_EQ(Run("add p.xml --type 123 --name D1 --address 192.168.1.20 --no-define", &out), 0) << out;
    ASSERT_TRUE(Has(out, "[ok] save: p.xml\n")) << out;
  }
};

// A UI script that fails makes the command fail, and then nothing is saved: add keeps no module, define, page and
// a session's failing add leave the file as it was.
TEST_F(DriveHostCommandRefusal, ACommandWhoseScriptFailsSavesNothing) {
  ASSERT_NO_FATAL_FAILURE(MakeProject());
  // The definition dialog opens, the script waits for another: its step is never reached.
  Write("bad.txt", "dialog 999 { press 1 }\n");
  // The page's change is committed before the script fails on a dialog that never opens.
  Write("page.txt", "page { check 7571 1 }\ndialog 999 { press 1 }\n");
  const char* const commands[] = {
      "add p.xml --type 123 --name D2 --address 192.168.1.21 --ui bad.txt",
      "define p.xml D1 --ui bad.txt",
      "page p.xml D1 --page portconfig --ui page.txt",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const std::string before = ReadFile("p.xml");
    std::string out;
    EXPECT_EQ(Run(command, &out), 2) << out;
    EXPECT_FALSE(Has(out, "[ok] save")) << out;
    EXPECT_EQ(ReadFile("p.xml"), before);
  }
  std::string out;
  ASSERT_EQ(Run("show p.xml", &out), 0) << out;
  EXPECT_FALSE(Has(out, "module D2")) << out;

  // In a session the failed add leaves no module behind either; the add before it is saved as the session ends.
  Write("s.txt", "open p.xml\nadd p.xml --type 123 --name D3 --address 192.168.1.23 --no-define\n"
                 "add p.xml --type 123 --name D4 --address 192.168.1.24 --ui bad.txt\n");
  EXPECT_EQ(Run("session s.txt", &out), 2) << out;
  EXPECT_TRUE(Has(out, "[failed] add: D4: not added, a step of its addition failed")) << out;
  EXPECT_TRUE(Has(out, "[ok] save: p.xml")) << out;
  ASSERT_EQ(Run("show p.xml", &out), 0) << out;
  EXPECT_TRUE(Has(out, "module D3")) << out;
  EXPECT_FALSE(Has(out, "module D4")) << out;
}

// add refuses what open would refuse and what leads nowhere: a configuration id or a product code the type does
// not have, a --from-file that cannot be read; each refusal names the value (and what the type has), and the file
// stays as it was.
TEST_F(DriveHostCommandRefusal, AddRefusesAConfigurationIdAProductCodeAndAFileItCannotUse) {
  ASSERT_NO_FATAL_FAILURE(MakeProject());
  std::filesystem::create_directories(folder_ / "root" / "C" / "Drives" / "folder.drv");
  std::ofstream(folder_ / "root" / "C" / "Drives" / "d.drv") << "<drive/>\n";
  struct Case {
    const char* options;
    const char* refusal;  // empty: added
  };
  const Case cases[] = {
      {"--config-id 12345",
       "[failed] add: module D2: configuration id 12345 is not a configuration id of product type 123 (it has 1, 2, "
       "3, 4, 10, 11, 12, 13, 14, 15, 20, 16777332, 16777333)"},
      {"--code 12345", "[failed] add: module D2: product code 12345 is not a product code of product type 123 (it has "
                       "276, 20)"},
      {"--code 1168", "[failed] add: module D2: product code 1168 is not a product code of product type 123"},
      {"--from-file nosuch.drv", "[failed] add: D2: --from-file nosuch.drv does not exist"},
      {"--from-file 'C:\\Drives\\folder.drv'", "[failed] add: D2: --from-file C:\\Drives\\folder.drv is not a file"},
      {"--from-file 'C:\\Drives\\d.drv' --config-id 16777332", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string before = ReadFile("p.xml");
    std::string out;
    const std::string add = "add p.xml --type 123 --name D2 --address 192.168.1.21 --no-define " + std::string(c.options);
    if (c.refusal[0] == '\0') {
      EXPECT_EQ(Run(add, &out), 0) << out;
      continue;
    }
    EXPECT_EQ(Run(add, &out), 2) << out;
    EXPECT_TRUE(Has(out, c.refusal)) << out;
    EXPECT_EQ(ReadFile("p.xml"), before);
  }
}

// add refuses an address the network the module joins cannot take, naming what it takes: a node network (the
// controller's, or a node bridge's) takes node numbers 1-99 of node-addressed modules, an Ethernet network (the
// controller's, when it has no node network, or an Ethernet bridge's) IP addresses of IP-addressed ones; a node
// bridge in a slot (of the controller's chassis, or under an Ethernet bridge) and a multi-drive module at its port
// address keep their own rules. Each refusal leaves the file as it was.
TEST_F(DriveHostCommandRefusal, AddRefusesAnAddressTheNetworkItJoinsCannotTake) {
  ASSERT_NO_FATAL_FAILURE(MakeProject());
  std::string out;
  Write("bridges.txt", "add p.xml --type 12 --name Br --address 192.168.1.9\n"
                       "add p.xml --type 7 --name Dnb --address 4 --parent Br\n");
  ASSERT_EQ(Run("session bridges.txt", &out), 0) << out;
  const std::string nodeRange = "the node network under Dnb takes node numbers 1-99";
  struct Case {
    const char* options;
    std::string refusal;  // empty: added
  };
  const Case cases[] = {
      {"--type 120 --address 254 --parent Dnb", "address \"254\" is not a node number 1-99: " + nodeRange},
      // Node 0, and what is no node number at all, are told with the node network's range, not a slot's.
      {"--type 110 --address 0 --parent Dnb", "address \"0\" is not a node number 1-99: " + nodeRange},
      {"--type 140 --address 1000 --parent Dnb", "address \"1000\" is not a node number 1-99: " + nodeRange},
      {"--type 7 --address N4 --parent Dnb", "address \"N4\" is not a node number 1-99: " + nodeRange},
      {"--type 136 --code 20 --address 100 --parent Dnb", "address \"100\" is not a node number 1-99: " + nodeRange},
      // The controller has an Ethernet network alone: a node-addressed drive there could never be reached.
      {"--type 110 --address 8", "address \"8\" is not on the Ethernet network of the controller, which takes IP "
                                 "addresses, and product type 110 is reached by a node number: add it under a node "
                                 "network bridge (the controller has no node network)"},
      {"--type 129 --address 98", "address \"98\" is not on the Ethernet network of the controller"},
      {"--type 7 --address 100 --parent Dnb", "address \"100\" is not a node number 1-99: " + nodeRange},
      {"--type 123 --address 192.168.1.30 --parent Dnb",
       "address \"192.168.1.30\" is not on the node network under Dnb, which takes node numbers 1-99, and product "
       "type 123 is reached by an IP address"},
      {"--type 12 --address 192.168.1.31 --parent Dnb", "address \"192.168.1.31\" is not on the node network under Dnb"},
      {"--type 140 --address 12 --parent Br",
       "address \"12\" is not on the Ethernet network under Br, which takes IP addresses, and product type 140 is "
       "reached by a node number"},
      {"--type 140 --address 99 --parent Dnb", ""},
      {"--type 129 --address 98 --parent Dnb", ""},
      // A node bridge there sits in the controller's chassis, at the slot its address gives.
      {"--type 7 --address 9", ""},
      {"--type 7 --address 120 --parent Br", ""},
      {"--type 127 --address 5 --parent Dnb", ""},
  };
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string before = ReadFile("p.xml");
    const std::string add = "add p.xml --no-define --name M" + std::to_string(++added) + " " + c.options;
    if (c.refusal.empty()) {
      EXPECT_EQ(Run(add, &out), 0) << out;
      continue;
    }
    EXPECT_EQ(Run(add, &out), 2) << out;
    EXPECT_TRUE(Has(out, "[failed] add: module M" + std::to_string(added) + ": " + c.refusal)) << out;
    EXPECT_EQ(ReadFile("p.xml"), before);
  }
}

// What the host keeps once or reads by meaning, given otherwise, and a command line it cannot take are refused
// before anything runs, naming what is wrong, with the exit code the README's rule gives (1 for a value an option
// can never take, 2 for what the project or a file refuses), and the project file stays byte for byte as it was.
TEST_F(DriveHostCommandRefusal, RefusalsComeBeforeAnythingChangesWithOneExitCodeRule) {
  ASSERT_NO_FATAL_FAILURE(MakeProject());
  const std::string project = ReadFile("p.xml");
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = project;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string aModule = "<Module UId=\"9\" Kind=\"Generic\" ParentUId=\"0\" Address=\"192.168.1.40\" Name=\"Br\"/>";
  const std::string add = "add p.xml --type 12 --name B1 --address 192.168.1.9";
  struct Case {
    const char* what;
    std::string file;  // p.xml's text before the command (empty: as made)
    std::string args;
    int code;
    std::string refusal;
  };
  const Case cases[] = {
      {"a second Modules list", edited("</Modules>", "</Modules><Modules>" + aModule + "</Modules>"), add, 2,
       "/Modules 2: Modules is given twice in Controller"},
      {"a choice of a key the type lacks", edited("Key=\"Safety\"", "Key=\"Colour\""), add, 2,
       "module D1 (UId 1): TypeDefinition Choice Key=\"Colour\" is not a field of product type 123"},
      {"a number beyond the host's", edited("ProductType=\"123\"", "ProductType=\"4294967296\""), add, 2,
       "module D1 (UId 1): ProductType=\"4294967296\" is outside 0-65535"},
      {"an address with leading zeros taken", "", "add p.xml --type 12 --name B1 --address 192.168.001.020", 2,
       "address \"192.168.001.020\" (192.168.1.20) is the address of module D1 on the same network"},
      {"an address part of four digits taken", "", "add p.xml --type 12 --name B1 --address 192.168.1.0020", 2,
       "address \"192.168.1.0020\" (192.168.1.20) is the address of module D1 on the same network"},
      {"a slot no chassis has", "", "add p.xml --type 7 --name B1 --address 255", 2,
       "address \"255\" is not a slot 1-254 (or, on a node network, a node number 1-99)"},
      {"a call log into a folder not there", "", "--call-log nosuch/calls.json " + add, 2,
       "nosuch/calls.json: cannot be written: its folder nosuch does not exist; the command did not run"},
      {"an empty network file name", "", "--network '' " + add, 1, "[usage] --network takes a file name, not an empty one"},
      {"an empty call log name", "", "--call-log '' " + add, 1, "[usage] --call-log takes a file name, not an empty one"},
      {"an empty UI script name", "", add + " --ui ''", 1, "[usage] add: --ui takes a file name, not an empty one"},
      {"a global option twice", "", "--plain-extension --plain-extension " + add, 1,
       "[usage] --plain-extension is given twice"},
      {"a command's option twice", "", add + " --no-define --no-define", 1, "[usage] add: --no-define is given twice"},
      {"a name no module can have", "", "add p.xml --type 12 --name 1B --address 192.168.1.9", 1,
       "[usage] add: module 1B: name \"1B\" is not a module name"},
      // A refusal, fault or answer that could never match anything would leave the run without the failure the
      // user asked for, and say nothing.
      {"a refusal for a module the project lacks", "", "--refuse D9:IModule " + add, 2,
       "[failed] refuse: --refuse D9:IModule: p.xml holds no module whose name holds \"D9\" (its modules: D1, 5), "
       "and no add of the command or its session names one: it would refuse nothing; refused before the command "
       "changed anything"},
      {"a refusal of an interface --refuse does not take", "", "--refuse D1:IModul " + add, 1,
       "[usage] --refuse D1:IModul: \"IModul\" is not an interface --refuse takes (IModule, IModule2, "},
      {"a fault of an interface no host object has", "", "--fault IModul.get_UserName=E_FAIL " + add, 1,
       "[usage] --fault IModul.get_UserName=E_FAIL: IModul is no interface a host object is called through ("},
      {"a fault of a method its interface lacks", "", "--fault IModule.get_Name=E_FAIL " + add, 1,
       "[usage] --fault IModule.get_Name=E_FAIL: IModule has no method get_Name (GetEditableTypeDefinition, "},
      {"an answer of a method its interface lacks", "", "--answer IModule3.get_IsNew=S_OK:TRUE " + add, 1,
       "[usage] --answer IModule3.get_IsNew=S_OK:TRUE: IModule3 has no method get_IsNew ("},
  };
  std::string out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = c.file.empty() ? project : c.file;
    Write("p.xml", before);
    EXPECT_EQ(Run(c.args, &out), c.code) << out;
    EXPECT_TRUE(Has(out, c.refusal)) << out;
    EXPECT_FALSE(Has(out, "[ok] save")) << out;
    EXPECT_EQ(ReadFile("p.xml"), before);
  }
  // A refusal may name the module the command or a later line of its session adds.
  Write("p.xml", project);
  EXPECT_EQ(Run("--refuse B1:IModuleConnectionOptions " + add, &out), 0) << out;
  Write("s.txt", "show p.xml\nrefuse B2:IModuleConnectionOptions\nadd p.xml --type 12 --name B2 --address 192.168.1.10\n");
  EXPECT_EQ(Run("session s.txt", &out), 0) << out;
  EXPECT_TRUE(Has(ReadFile("p.xml"), "Name=\"B2\"")) << ReadFile("p.xml");
  // A refuse line given while a project is open fails at once, naming its line.
  const std::string withB2 = ReadFile("p.xml");
  Write("s.txt", "show p.xml\nrefuse B9:IModuleConnectionOptions\nadd p.xml --type 12 --name B3 --address 192.168.1.11\n");
  EXPECT_EQ(Run("session s.txt", &out), 2) << out;
  EXPECT_TRUE(Has(out, "[failed] refuse: --refuse B9:IModuleConnectionOptions: p.xml holds no module whose name "
                       "holds \"B9\"")) << out;
  EXPECT_TRUE(Has(out, "[failed] session: s.txt: line 2 failed")) << out;
  EXPECT_EQ(ReadFile("p.xml"), withB2);
  // A session line with bad arguments fails the session as a failing line does (exit 2), saying that the lines
  // before it ran and their change is saved.
  Write("p.xml", project);
  Write("s.txt", add + " --no-define\nadd p.xml --type 12 --name B2 --address 192.168.1.10 --parent\n");
  EXPECT_EQ(Run("session s.txt", &out), 2) << out;
  EXPECT_TRUE(Has(out, "[failed] session: s.txt: line 2 has bad arguments (above); the lines after it did not run, "
                       "and what the lines before it changed is saved")) << out;
  EXPECT_TRUE(Has(ReadFile("p.xml"), "Name=\"B1\"")) << ReadFile("p.xml");
  // A script a Windows editor wrote (a byte-order mark, CR LF line ends) runs. A NUL in a line, which would cut
  // a name short, a quote left open and an empty word where a module is named fail the session at that line,
  // before the line runs.
  Write("p.xml", project);
  Write("s.txt", "\xEF\xBB\xBF" + add + " --no-define\r\n");
  EXPECT_EQ(Run("session s.txt", &out), 0) << out;
  const std::string withB1 = ReadFile("p.xml");
  Write("q.xml", withB1);
  const std::pair<std::string, std::string> lines[] = {
      {std::string("delete q.xml\0p.xml B1\n", 22), "[failed] session: s.txt: line 1: a NUL character, which no name or word holds"},
      {"delete p.xml \"B1\n", "[failed] session: s.txt: line 1: a quote without its closing quote"},
      {"delete p.xml \"\"\n", "[usage] delete: an empty name (\"\") names no module"},
  };
  for (const auto& [line, refusal] : lines) {
    Write("s.txt", line);
    EXPECT_EQ(Run("session s.txt", &out), 2) << out;
    EXPECT_TRUE(Has(out, refusal)) << out;
    EXPECT_EQ(ReadFile("p.xml"), withB1);
    EXPECT_EQ(ReadFile("q.xml"), withB1);
  }
}

// A UI script a Windows editor wrote begins with a byte-order mark, which is no part of its first line.
TEST(DriveHostUiScript, AByteOrderMarkIsNoPartOfTheFirstLine) {
  std::string error;
  const auto plain = kpl::test::parseUiScript("msgbox any { answer 6 }\n", &error);
  ASSERT_TRUE(plain.has_value()) << error;
  const auto marked = kpl::test::parseUiScript("\xEF\xBB\xBFmsgbox any { answer 6 }\r\n", &error);
  ASSERT_TRUE(marked.has_value()) << error;
  EXPECT_EQ(marked->steps.size(), plain->steps.size());
}

// What cannot be read names its file, and a script line that is no command is shown by its line number and its
// first word cut short, never whole.
TEST_F(DriveHostCommandRefusal, RefusedFilesAreNamedAndAForeignScriptIsNotEchoed) {
  ASSERT_NO_FATAL_FAILURE(MakeProject());
  Write("m.xml", "<?xml version=\"1.0\"?>\n<Brantel5000Content");
  std::string out;
  EXPECT_EQ(Run("open m.xml", &out), 2) << out;
  EXPECT_TRUE(Has(out, "[failed] open: m.xml: not well-formed XML at line 2, column 20 in Brantel5000Content: "
                       "unterminated start tag"))
      << out;

  Write("passwd", "root:x:0:0:root:/root:/bin/bash secret\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n");
  Write("s.txt", "open p.xml\n\n# a comment\nfrobnicate p.xml D1\n");
  struct Case {
    const char* script;
    const char* refusal;
  };
  const Case cases[] = {
      {"passwd", "[failed] session: passwd: line 1: \"root:x:0:0:root:...\" is not a command"},
      {"s.txt", "[failed] session: s.txt: line 4: \"frobnicate\" is not a command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Run(std::string("session ") + c.script, &out), 2) << out;
    EXPECT_TRUE(Has(out, c.refusal)) << out;
    EXPECT_FALSE(Has(out, "/bin/bash")) << out;
    EXPECT_FALSE(Has(out, "secret")) << out;
    EXPECT_FALSE(Has(out, "usage:")) << out;
  }
}

// COMMAND --help gives each option of the command's synopsis with its default (or that it is required) and the
// exit codes the command can give.
TEST_F(DriveHostCommandRefusal, EachCommandsHelpGivesItsOptionsDefaultsAndExitCodes) {
  const char* const commands[] = {"register", "new",     "open", "add",  "define", "save",   "apply",
                                  "revert",   "delete",  "event", "page", "diag",   "path",   "online",
                                  "offline",  "compare", "show", "session", "run"};
  // The option named on a line of the option list: the line is indented by two spaces, and the option stands
  // on it before a space, a comma or the line's end.
  const auto listed = [](const std::string& line, const std::string& option) {
    if (line.rfind("  ", 0) != 0) return false;
    for (size_t at = line.find(option, 2); at != std::string::npos; at = line.find(option, at + 1)) {
      const size_t after = at + option.size();
      if (after == line.size() || line[after] == ' ' || line[after] == ',') return true;
    }
    return false;
  };
  for (const std::string command : commands) {
    SCOPED_TRACE(command);
    std::string out;
    ASSERT_EQ(Run(command + " --help", &out), 0) << out;
    const size_t optionsAt = out.find("\noptions:");
    const size_t exitAt = out.find("\nexit codes: 0 success, 1 usage");
    ASSERT_NE(optionsAt, std::string::npos) << out;
    ASSERT_NE(exitAt, std::string::npos) << out;
    ASSERT_LT(optionsAt, exitAt) << out;
    const std::string synopsis = out.substr(0, optionsAt);
    const std::string options = out.substr(optionsAt, exitAt - optionsAt);
    // Each option of the synopsis on a line of its own that says its default or that it is required.
    size_t count = 0;
    for (const std::string& option : text_scan::LongOptions(synopsis)) {
      ++count;
      bool described = false;
      std::istringstream lines(options);
      for (std::string line; std::getline(lines, line);)
        if (listed(line, option) && (Has(line, "(default: ") || Has(line, "(required)"))) described = true;
      EXPECT_TRUE(described) << option << "\n" << out;
    }
    if (count == 0) {
      EXPECT_TRUE(Has(options, "options: none")) << out;
    }
    EXPECT_TRUE(Has(out.substr(exitAt), "2 ")) << out;
  }
  std::string out;
  ASSERT_EQ(Run("compare --help", &out), 0) << out;
  EXPECT_TRUE(Has(out, "1 also differences found and left")) << out;
  EXPECT_TRUE(Has(out, "3 time-out")) << out;
  EXPECT_TRUE(Has(out, "--timeout S          seconds to wait for the end, 1 to 3600 (default: 120)")) << out;
}

// Differences found end compare with exit 1 as cmp does; that is no usage error, so no usage is printed.
TEST_F(DriveHostCommandRefusal, DifferencesFoundPrintNoUsage) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out), 0) << out;
  const std::string network = std::string(DRIVEHOST_EXAMPLES_DIR) + "/drive1-out-of-sync.xml";
  EXPECT_EQ(Run("--network '" + network + "' compare p.xml Drive1", &out), 1) << out;
  EXPECT_TRUE(Has(out, "differences found (exit 1)")) << out;
  EXPECT_FALSE(Has(out, "usage:")) << out;
  EXPECT_FALSE(Has(out, "[usage]")) << out;
}

}  // namespace
