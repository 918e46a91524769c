// drivehost as a user runs it: its sections, its exit codes, sessions and the call log, each case in a file
// root and registry of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

class DriveHostTest : public host::testing::DriveHostFixture {};

TEST_F(DriveHostTest, TheMainRoadRunsAsFarAsThePlugInsExist) {
  std::string out;
  EXPECT_EQ(Run("", &out), 0) << out;
  for (const char* expected : {"== Steps", "[ok] register: host classes",
                               "[ok] register: device pictures in C:\\Program Files\\Drives\\Images", "[ok] add: Drive1",
                               "[ok] reopen: the committed layer reads back unchanged", "== Output window",
                               "[ok] page: portconfig of Drive1", "[ok] diag: safety diagnostics panel of Drive1",
                               "== Dialogs", "== Module", "module Drive1", "== Result", "success (exit 0)"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected;
  // With every plug-in built the road takes every step, the online comparison included: the drive of the
  // default network reads in sync with the project made from its preset.
  EXPECT_EQ(out.find("[n/a]"), std::string::npos) << out;
  EXPECT_NE(out.find("[ok] compare: Drive1: in sync\n"), std::string::npos) << out;
  // The road reaches the drive model with its database server: the model added by the post-initialisation is
  // stored, read back and opened again, and answers without an error.
  for (const char* expected :
       {"[ok] register: drive database server in C:\\Program Files\\DriveDB",
        "[ok] model: Drive1: available, 100 Module OK; revision valid 1, config code valid 1",
        "[ok] apply: every module (validate, pre-apply, post-apply)", "  drive model: available\n",
        "  model: 100 Module OK;", "  model: config id 1, comm module port 5\n",
        "  model: predefined tags DriveLogic, FreqCommand, DriveStatus, OutputFrequency\n",
        "  model: port 0: instance 1001, brand 1, language 0, family 20, config 1, revision 3.1, name \"\", definition "
        "\"00020000001400000001000100000000FFFF00000103", "  model: port 5: instance 1002,",
        "  property Port0DeviceDefinition = bstr:\"00020000001400000001000100000000FFFF00000103",
        "  property CommModulePort = bstr:\"5\"", "  script 10 (2 message(s))", "  child 5: UId 2, address 5",
        "    tag Drive1:I : QX:Drive_123x1:I:0\n"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("Could not find drive database server"), std::string::npos) << out;
  EXPECT_EQ(out.find("not yet available"), std::string::npos) << out;
  // The path the communication layer splices through the devices: the drive reached directly.
  EXPECT_NE(out.find("[ok] path: Drive1: !!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30\n"), std::string::npos) << out;
  // The drive page opens, valid offline, with the device tree dumped with each item's image role and state image;
  // offline nothing is marked.
  for (const char* expected : {"[ok] page: Drive1: drive page opened offline, activated, closed",
                               "page drive of Drive1:", "template=101", "[ok] page: Drive1: valid offline, ports: [0 ",
                               "device tree of Drive1:",
                               "\"Drive1\" image=module state=0", "\"0 Drive 20\" image=host state=0",
                               "\"Parameters\" image=parameters state=0"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find(" mismatch\n"), std::string::npos) << out;
}

TEST_F(DriveHostTest, ThePortConfigurationPageAndTheSafetyPanelOpenOnTheDefaultDrive) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("Default.xml"));
  ASSERT_EQ(Run("add Default.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out), 0) << out;
  // The drive model of a process of its own finds the database server that register installed: the page shows
  // the drive's address settings, and the panel no data.
  ASSERT_EQ(Run("page Default.xml Drive1 --page portconfig --refresh", &out), 0) << out;
  for (const char* expected : {"[ok] page: portconfig of Drive1: opened, activated, refreshed, closed", "== Dialogs",
                               "page portconfig of Drive1:", "template=9004",
                               "\"Module Address used by controller:    192.168.1.20\""})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("Could not find drive database server"), std::string::npos) << out;
  ASSERT_EQ(Run("diag Default.xml Drive1", &out), 0) << out;
  for (const char* expected : {"[ok] diag: safety diagnostics panel of Drive1: shown and closed",
                               "dialog 101 \"Safety Module Diagnostics Info\":", "\"Config Id : 1, S3 Port : -1\"",
                               "STATIC id=7589 \"n/a\""})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  ASSERT_EQ(Run("page Default.xml Drive1", &out), 0) << out;
  EXPECT_NE(out.find("page: Drive1: "), std::string::npos) << out;
  EXPECT_EQ(out.find("Tarnwick not built"), std::string::npos) << out;

  // UI scripts: the page's step acts only on controls a user could reach; the panel's dialog step answers it.
  std::ofstream(folder_ / "dhcp.txt") << "page { click 7580 }\n";
  EXPECT_EQ(Run("page Default.xml Drive1 --page portconfig --ui dhcp.txt", &out), 2) << out;
  EXPECT_NE(out.find("click 7580: the control cannot be reached"), std::string::npos) << out;
  std::ofstream(folder_ / "unknown.txt") << "page { press 7571 }\n";
  EXPECT_EQ(Run("page Default.xml Drive1 --page portconfig --ui unknown.txt", &out), 2) << out;
  // A known action with a wrong argument names the argument, never the action as unknown.
  std::ofstream(folder_ / "ip.txt") << "page { ip 8506 4 1 }\npage { ip 8506 1 256 }\npage { ip 8506 1 }\n";
  EXPECT_EQ(Run("page Default.xml Drive1 --page portconfig --ui ip.txt", &out), 2) << out;
  for (const char* expected : {"line 1: page: ip 8506: field 4 is not one of the address's fields 0-3",
                               "line 2: page: ip 8506: value 256 is not 0-255 (or -1 to empty the field)",
                               "line 3: page: ip 8506: needs a field (0-3) and a value (0-255, or -1 to empty it)"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("unknown page action"), std::string::npos) << out;
  // The tool bar step needs a window that holds the tool bar: the port configuration page has none.
  std::ofstream(folder_ / "toolbar.txt") << "toolbar 59392 { press 32111 }\n";
  EXPECT_EQ(Run("page Default.xml Drive1 --page portconfig --ui toolbar.txt", &out), 2) << out;
  EXPECT_NE(out.find("toolbar: no window holds tool bar 59392"), std::string::npos) << out;
  std::ofstream(folder_ / "tree.txt") << "tree 1039 { select \"0 Drive 20\" }\n";
  EXPECT_EQ(Run("page Default.xml Drive1 --page portconfig --ui tree.txt", &out), 2) << out;
  EXPECT_NE(out.find("tree: no window holds tree 1039"), std::string::npos) << out;
  std::ofstream(folder_ / "close.txt") << "dialog 101 { cancel }\n";
  EXPECT_EQ(Run("diag Default.xml Drive1 --ui close.txt", &out), 0) << out;
  std::ofstream(folder_ / "other.txt") << "dialog 555 { cancel }\n";
  EXPECT_EQ(Run("diag Default.xml Drive1 --ui other.txt", &out), 2) << out;
}

// A wizard launched from the drive's pop-up menu runs with the drive database server's own boxes and questions
// switched off (1041 and 1043 at 1), which are restored afterwards; opening the page loads the wizard browser.
TEST_F(DriveHostTest, TheDrivePageLaunchesAWizardFromTheDevicesMenu) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("Default.xml"));
  ASSERT_EQ(Run("add Default.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out), 0) << out;
  std::ofstream(folder_ / "wizard.txt") << "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 45031 }\n"
                                           "dialog 9024 { press 1 }\n";
  ASSERT_EQ(Run("page Default.xml Drive1 --page drive --ui wizard.txt", &out), 0) << out;
  const char* const expected[] = {"drive database wizard calls:\n  Load\n  SetLocale ",
                                  "  SetGenericData 1041 = 1\n  SetGenericData 1043 = 1\n"
                                  "  LaunchWizardHWND Drive20.Wizard01 with 1041 = 1, 1043 = 1\n"
                                  "  SetGenericData 1041 = 0\n  SetGenericData 1043 = 0\n"};
  for (const char* text : expected) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  // Cancelled in the confirmation: no setting is touched.
  std::ofstream(folder_ / "cancel.txt") << "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 45031 }\n"
                                           "dialog 9024 { press 2 }\n";
  ASSERT_EQ(Run("page Default.xml Drive1 --page drive --ui cancel.txt", &out), 0) << out;
  EXPECT_EQ(out.find("SetGenericData 104"), std::string::npos) << out;
  EXPECT_EQ(out.find("LaunchWizardHWND"), std::string::npos) << out;
}

// A drive file imported from the drive's pop-up menu: the file's adapter at port 4 ticked, Import replaces the
// drive's devices; the page's tree shows them, and the stored definition holds them after the page closes.
TEST_F(DriveHostTest, TheDrivePageImportsADriveFile) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("Default.xml"));
  ASSERT_EQ(Run("add Default.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out), 0) << out;
  std::ofstream(folder_ / "import.txt")
      << "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\n"
         "file-open { choose \"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F3-drive20-moved.drv\" }\n"
         "dialog 9025 { tree 7574 { state-click \"4 Ethernet Adapter\" }; press 7573 }\n";
  ASSERT_EQ(Run("page Default.xml Drive1 --page drive --ui import.txt", &out), 0) << out;
  for (const char* expected : {"device tree of Drive1:", "\"4 Ethernet Adapter\" image=comm port", "[ok] save: Default.xml"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("\"5 Ethernet Adapter\""), std::string::npos) << out;
  EXPECT_EQ(out.find("Human Interface Module\" image"), std::string::npos) << "an unticked port is not taken\n" << out;
  ASSERT_EQ(Run("show Default.xml --props", &out), 0) << out;
  for (const char* expected : {"property CommModulePort = bstr:\"4\"", "property Port4DeviceDefinition = bstr:\"0002"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("Port5DeviceDefinition"), std::string::npos) << out;
  // An unknown tree action is refused with the actions the step knows.
  std::ofstream(folder_ / "bad.txt") << "tree 1039 { tick \"0 Drive 20\" }\n";
  EXPECT_EQ(Run("page Default.xml Drive1 --page drive --ui bad.txt", &out), 2) << out;
  EXPECT_NE(out.find("(select, rclick, dblclick, state-click with a label)"), std::string::npos) << out;
}

// A double click on the drive's parameters opens the parameter list: the host's window is disabled under the
// page's notice until the tool reports its update, then the page is usable again.
TEST_F(DriveHostTest, TheParameterListHoldsThePageUntilTheToolReports) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("Default.xml"));
  ASSERT_EQ(Run("add Default.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out), 0) << out;
  std::ofstream(folder_ / "tool.txt") << "tree 1039 { dblclick \"Parameters\" }\npage { dump }\n"
                                         "ddb-event update\npage { dump }\n";
  ASSERT_EQ(Run("page Default.xml Drive1 --page drive --ui tool.txt", &out), 0) << out;
  // Each dump runs from its heading to the next heading; its first line is the host's window.
  const std::string notice = "A drive tool is open. Close it to go on here.";
  const size_t before = out.find("window of the page:");
  const size_t after = out.find("window of the page:", before + 1);
  ASSERT_NE(after, std::string::npos) << out;
  const std::string first = out.substr(before, after - before);
  const std::string second = out.substr(after, out.find("\npage drive of Drive1:", after) - after);
  const auto hostLine = [](const std::string& dump) {
    const size_t start = dump.find('\n') + 1;
    return dump.substr(start, dump.find('\n', start) - start);
  };
  EXPECT_NE(hostLine(first).find("Module Properties"), std::string::npos) << first;
  EXPECT_NE(hostLine(first).find("disabled"), std::string::npos) << first;
  EXPECT_NE(first.find(notice), std::string::npos) << first;
  EXPECT_EQ(hostLine(second).find("disabled"), std::string::npos) << second;
  EXPECT_EQ(second.find(notice), std::string::npos) << second;
}

// The drive's menu exports its parameters into the format the chosen file's extension names.
TEST_F(DriveHostTest, TheDrivesMenuExportsItsParametersAsCsv) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("Default.xml"));
  ASSERT_EQ(Run("add Default.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out), 0) << out;
  std::filesystem::create_directories(folder_ / "root" / "C" / "Projects");
  std::ofstream(folder_ / "export.txt") << "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32033 }\n"
                                           "file-save { choose \"C:\\Projects\\Drive1.csv\" }\n";
  ASSERT_EQ(Run("page Default.xml Drive1 --page drive --ui export.txt", &out), 0) << out;
  std::ifstream exported(folder_ / "root" / "C" / "Projects" / "Drive1.csv");
  std::string first, second;
  std::getline(exported, first);
  std::getline(exported, second);
  EXPECT_EQ(first, "CSV") << out;
  EXPECT_EQ(std::count(second.begin(), second.end(), ','), 2) << second;
}

// path prints what the stored module's model answers for its direct communication path; an import validates
// every drive and writes the host's line for a drive whose revision has no database, and a warning naming the
// automatic device configuration settings it switched off on a drive that cannot do it (Drive2, type 128, its
// file edited to hold them on, as a drive that can do it would have them).
TEST_F(DriveHostTest, ThePathOfAStoredDriveAndTheValidationOfAnImport) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("p.xml"));
  ASSERT_EQ(RunSession("", {"add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define",
                            "add p.xml --type 128 --name Drive2 --address 192.168.1.21 --no-define"},
                       &out),
            0)
      << out;
  EXPECT_EQ(Run("path p.xml Drive1", &out), 0) << out;
  EXPECT_NE(out.find("[ok] path: Drive1: !!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30\n"), std::string::npos) << out;
  struct Case {
    const char* args;
    int code;
    const char* text;
  };
  for (const Case& c : {Case{"path p.xml Nobody", 2, "no module Nobody"}, Case{"path p.xml", 1, "path FILE MODULE"},
                        Case{"path p.xml Drive1 more", 1, "path FILE MODULE"},
                        Case{"--refuse Drive1:IModule path p.xml Drive1", 2, "[failed] path: Drive1: "}}) {
    EXPECT_EQ(Run(c.args, &out), c.code) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
  }

  // The drive's revision 9.1 (host module and device definition key), for which the server has no database.
  std::string text;
  {
    std::ifstream in(folder_ / "p.xml");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  Replace(text, "ProductCode=\"276\" Major=\"3\"", "ProductCode=\"276\" Major=\"9\"");
  // The type definition's revision is the module's: a file giving another is refused.
  Replace(text, "MajorRevision=\"3\"", "MajorRevision=\"9\"");
  Replace(text, "FFFF00000103", "FFFF00000109");
  std::ofstream(folder_ / "old.xml") << text;
  ASSERT_EQ(Run("open old.xml --import", &out), 0) << out;
  // The whole message, with the address of the database updates from the plug-in's language resources.
  EXPECT_NE(out.find("== Output window\nError (Drive1): Host revision 9.001 was not found. Please create a database or "
                     "download one from web updates. (https://www.example.com/drive-database-updates/)\n"),
            std::string::npos)
      << out;
  text = ReadFile("p.xml");
  const size_t drive2 = text.find("Name=\"Drive2\"");
  ASSERT_NE(drive2, std::string::npos) << text;
  std::string tail = text.substr(drive2);
  for (int port = 0; port < 2; ++port)
    Replace(tail, "<ADC Mode=\"0\" Enabled=\"0\" ShutdownParentOnFault=\"0\"/>",
            "<ADC Mode=\"1\" Enabled=\"1\" ShutdownParentOnFault=\"1\"/>");
  Write("p.xml", text.substr(0, drive2) + tail);
  ASSERT_EQ(Run("open p.xml --import", &out), 0) << out;
  EXPECT_EQ(out.find("Error (Drive1)"), std::string::npos) << out;
  EXPECT_EQ(out.find("Warning (Drive1)"), std::string::npos) << out;
  // The drive itself has no parent to shut down: only its enable is named.
  EXPECT_NE(out.find("== Output window\nWarning (Drive2): Port 0: \"Enable Automatic Device Configuration\" switched "
                     "off: this drive cannot do automatic device configuration.\nPort 2: \"Enable Automatic Device "
                     "Configuration\", \"Fail Drive Connection on Peripheral Error\" switched off: this drive cannot do "
                     "automatic device configuration.\n== Dialogs"),
            std::string::npos)
      << out;
}

// The drive with the embedded controller (family 60) gets its layout's data types and member names; a drive with
// a built-in adapter holds its rating (11) in byte 12 of its configuration tag from the start, where the host's
// default holds 0.
TEST_F(DriveHostTest, EmbeddedControllerLayoutsAndTheBuiltInAdaptersConfigurationTag) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("p.xml"));
  ASSERT_EQ(Run("add p.xml --type 125 --code 60 --config-id 100 --name Fnk --address 192.168.1.30 --no-define", &out),
            0)
      << out;
  ASSERT_EQ(Run("show p.xml Fnk --types", &out), 0) << out;
  EXPECT_NE(out.find("model: predefined members input LogicStatus, FilteredSpdFdbk, MotorTorqueRef, OutputCurrent, "
                     "MCStatus, LocalIOStatus; output LogicCommand, SpeedRef1, TorqueRef1, SpdTorqModeSel, "
                     "TorqueStep, SpdRegDroop"),
            std::string::npos)
      << out;
  // The six leading input members and the one after them stay; 15 of the model's members follow.
  EXPECT_NE(out.find("<Member Name=\"LocalIOStatus\" DataType=\"DINT\"/><Member Name=\"HostWord1\" "
                     "DataType=\"DINT\"/><Member Name=\"UndefinedReal00\""),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("HostWord2"), std::string::npos) << out;

  ASSERT_EQ(Run("add p.xml --type 142 --code 2192 --name Drive2 --address 192.168.1.21 --no-define", &out), 0) << out;
  ASSERT_EQ(Run("show p.xml Drive2 --tags", &out), 0) << out;
  // The tag keeps the host's bytes but the drive's rating code (bytes 12 to 15), written as the drive is added (the
  // first choice of a revision, voltage or duty wrote it, a fact not its own).
  EXPECT_NE(out.find("tag Drive2:C = 01 01 02 03 04 05 06 07 08 09 0a 0b 0b 00 00 00 "), std::string::npos) << out;
}

TEST_F(DriveHostTest, TheModuleDefinitionRunsThroughTheFamilyDialogOfTheModule) {
  std::string out;
  ASSERT_EQ(Run("", &out), 0) << out;
  // The road's drive opens the standard drive's dialog and accepts its defaults: nothing changes.
  for (const char* expected : {"[ok] register: Quenmoor", "[ok] define: Drive1: S_OK, not dirty"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("family definition dialog not built"), std::string::npos) << out;
  EXPECT_EQ(out.find("module definition not available (definition dialog plug-in not built)"), std::string::npos);

  ASSERT_EQ(Run("new Default.xml", &out), 0) << out;
  ASSERT_EQ(Run("add Default.xml --type 136 --code 35840 --name Drive2 --address 5 --no-define", &out), 0) << out;
  EXPECT_EQ(out.find("define:"), std::string::npos) << out;
  ASSERT_EQ(Run("define Default.xml Drive2", &out), 0) << out;
  // Every product type has its family dialog: the multi-drive adapter's opens and, unscripted, is cancelled.
  for (const char* expected : {"dialog 103 ", "[ok] define: Drive2: cancelled", "[ok] apply: Drive2"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  // A failure of the entry fails the step: the host's module refuses the interface the dialog needs.
  EXPECT_EQ(Run("--refuse Drive2:IModule define Default.xml Drive2", &out), 2) << out;
  EXPECT_NE(out.find("[failed] define: Drive2: DoModuleDefinition"), std::string::npos) << out;
  EXPECT_EQ(Run("define Default.xml Nobody", &out), 2) << out;
}

TEST_F(DriveHostTest, TheSyncButtonAsksAndReportsAPathBrowserTheScriptCancelled) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("p.xml"));
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define", &out), 0) << out;
  std::string before;
  ASSERT_EQ(Run("show p.xml Drive1", &before), 0) << before;
  std::ofstream(folder_ / "s.txt") << "ddb-answer UI-1 cancel\n"
                                      "dialog 153 { press 277; press 2 }\n"
                                      "dialog 210 { dump; press 293 }\n"
                                      "msgbox text~\"No valid drive was chosen\" caption~\"Drive Definition\" { answer 1 }\n";
  ASSERT_EQ(Run("define p.xml Drive1 --ui s.txt", &out), 0) << out;
  for (const char* expected : {"template=210", "BUTTON id=297 \"Take the datalinks from the drive\"",
                               "[ok] define: Drive1: cancelled"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  std::string after;
  ASSERT_EQ(Run("show p.xml Drive1", &after), 0) << after;
  EXPECT_EQ(after, before);

  // Answer forms the step does not know fail the step with the reason.
  struct Case {
    const char* line;
    const char* reason;
  };
  for (const Case& c : {Case{"ddb-answer UI-1 maybe", "expected \"<path>\", closed, cancel or fail"},
                        Case{"ddb-answer UI-4 \"0x1g\"", "UI-4: expected \"<reply flags>\" or fail"},
                        Case{"ddb-answer UI-4 \"99999999999\"", "UI-4: expected \"<reply flags>\" or fail"},
                        Case{"ddb-answer UI-9 \"x\"", "kind UI-9 has no scripted answers"},
                        Case{"ddb-answer UI-14 \"12x\"", "UI-14: expected \"<value>\", a whole number"},
                        Case{"ddb-answer UI-14 \"99999999999\"", "UI-14: expected \"<value>\", a whole number"},
                        Case{"ddb-answer UI-14 12", "UI-14: expected \"<value>\", a whole number"},
                        Case{"ddb-answer UI-8 \"2\"", "UI-8: expected \"1\" (accept) or \"0\" (refuse)"},
                        Case{"ddb-answer UI-8 yes", "UI-8: expected \"1\" (accept) or \"0\" (refuse)"},
                        Case{"ddb-answer UI-1", "expected a kind and an answer"}}) {
    SCOPED_TRACE(c.line);
    std::ofstream(folder_ / "bad.txt") << c.line << "\ndialog 153 { press 2 }\n";
    EXPECT_EQ(Run("define p.xml Drive1 --ui bad.txt", &out), 2) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
  }
}

// The sync to drive button of the standard drive's dialog synchronises the module with Drive1 of the default
// network: the definition comes back dirty, its confirmation says it was read from the drive, and the module
// holds the drive's identity. A failed upload of the drive's values is reported and changes nothing.
TEST_F(DriveHostTest, TheSyncButtonSynchronisesTheModuleWithTheDrive) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("p.xml"));
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define", &out), 0) << out;
  const std::string browse = "ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30\"\n"
                             "dialog 153 { press 277; press 1 }\n"
                             "dialog 210 { press 293 }\n";
  std::ofstream(folder_ / "failed.txt") << "ddb-answer UI-4 \"2\"\n" + browse +
                                               "msgbox text~\"The drive on the network could not be read.\" { answer 1 }\n";
  ASSERT_EQ(Run("define p.xml Drive1 --ui failed.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] define: Drive1: S_OK, not dirty"), std::string::npos) << out;

  std::ofstream(folder_ / "fullsync.txt") << browse + "msgbox text~\"synchronised with the drive\" { answer 1 }\n"
                                                       "msgbox text~\"The definition was read from the drive.\" { answer 6 }\n";
  ASSERT_EQ(Run("define p.xml Drive1 --ui fullsync.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] define: Drive1: S_OK, dirty"), std::string::npos) << out;
  ASSERT_EQ(Run("show p.xml Drive1", &out), 0) << out;
  for (const char* expected : {"module Drive1: UId 1, address 192.168.1.20, product type 123, code 276, revision 3.1",
                               "model: config id 1, comm module port 5",
                               "model: port 5: instance "})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  const size_t port5 = out.find("model: port 5: instance ");
  ASSERT_NE(port5, std::string::npos);
  EXPECT_NE(out.find(", brand 1, language 0, family 0, config 32, revision 2.2", port5), std::string::npos) << out;
}

TEST_F(DriveHostTest, AScriptedStandardDriveDefinitionChangesTheConfigurationAndTheDatalinks) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("p.xml"));
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define", &out), 0) << out;
  std::string before;
  ASSERT_EQ(Run("show p.xml Drive1 --types", &before), 0) << before;
  EXPECT_EQ(before.find("Undefined_A1"), std::string::npos) << "datalink A starts disabled\n" << before;
  // Configuration 10 in the field grid; datalink A enabled, its first input word parameter 2; the
  // confirmation answered Yes. The datalink lists live in the drive database server's instances, so the
  // types are shown in the same process.
  std::ofstream(folder_ / "std.txt") << "dialog 153 { grid 219 { choose 1 2 \"Configuration 10\" }; "
                                        "grid 221 { click 4 1; choose 4 2 \"Parameter2 - 2\" }; press 1 }\n"
                                        "msgbox any { answer 6 }\n";
  std::ofstream(folder_ / "s.txt") << "define p.xml Drive1 --ui std.txt\nshow p.xml Drive1 --types\nsave p.xml\n";
  ASSERT_EQ(Run("session s.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] define: Drive1: S_OK, dirty"), std::string::npos) << out;
  EXPECT_NE(out.find("revision 3.1, config id 10"), std::string::npos) << out;
  const size_t input = out.find(":I:0\"><Members>");
  ASSERT_NE(input, std::string::npos) << out;
  const std::string inputType = out.substr(input, out.find("</DataType>", input) - input);
  EXPECT_NE(inputType.find("<Member Name=\"Parameter2\" DataType=\"DINT\" Radix=\"Decimal\"/>"), std::string::npos)
      << inputType;
  // The enabled datalink's output words join the output type.
  EXPECT_NE(out.find("<Member Name=\"Undefined_A1\" DataType=\"DINT\" Radix=\"Decimal\"/>"), std::string::npos) << out;
  // The stored configuration id outlives the process.
  ASSERT_EQ(Run("show p.xml Drive1", &out), 0) << out;
  EXPECT_NE(out.find("revision 3.1, config id 10"), std::string::npos) << out;
}

// The embedded-controller drive, added by its product type alone: configuration 103 chosen in the field grid
// and parameter 5 linked to the first REAL input word; the id and the link are kept in the project.
TEST_F(DriveHostTest, AScriptedEmbeddedControllerDefinitionKeepsItsConfigurationAndLink) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("f.xml"));
  ASSERT_EQ(Run("add f.xml --type 125 --name F1 --address 192.168.1.60 --no-define", &out), 0) << out;
  std::ofstream(folder_ / "f.txt") << "dialog 155 { grid 219 { choose 1 2 \"Configuration 103\" }; "
                                      "grid 221 { choose 2 1 \"Parameter5 - 5\" }; press 1 }\n"
                                      "msgbox any { answer 6 }\n";
  ASSERT_EQ(Run("define f.xml F1 --ui f.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] define: F1: S_OK, dirty"), std::string::npos) << out;
  ASSERT_EQ(Run("show f.xml F1", &out), 0) << out;
  EXPECT_NE(out.find("product type 125, code 60, revision 2.1, config id 103"), std::string::npos) << out;
  std::ofstream(folder_ / "look.txt") << "dialog 155 { dump; press 2 }\n";
  ASSERT_EQ(Run("define f.xml F1 --ui look.txt", &out), 0) << out;
  EXPECT_NE(out.find("  2: \"\" hidden read-only | \"Parameter5 - 5\" | \"UndefinedReal00\""), std::string::npos)
      << out;
  EXPECT_NE(out.find("[ok] define: F1: cancelled"), std::string::npos) << out;
}

TEST_F(DriveHostTest, AMultiDriveAdapterTakesADriveChosenForItsFirstSlot) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  EXPECT_NE(out.find("[ok] register: module-type files in C:\\Program Files\\Drives\\Vesk"), std::string::npos) << out;
  ASSERT_EQ(Run("new m.xml", &out), 0) << out;
  ASSERT_EQ(Run("add m.xml --type 127 --name M1 --address 5 --no-define", &out), 0) << out;
  const std::string chosen =
      "<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port><VendorID>1</VendorID>"
      "<Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0</ConfigCode><MajorRev>3</MajorRev>"
      "<MinorRev>1</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>";
  // The chooser cancelled: nothing is added.
  std::ofstream(folder_ / "none.txt") << "ddb-answer UI-6 \"\"\ndialog 103 { grid 221 { click 1 1 }; press 2 }\n";
  ASSERT_EQ(Run("define m.xml M1 --ui none.txt", &out), 0) << out;
  ASSERT_EQ(Run("show m.xml M1", &out), 0) << out;
  EXPECT_EQ(out.find("port 0:"), std::string::npos) << out;
  // A drive of family 20 chosen and named in its settings.
  std::ofstream(folder_ / "m.txt") << "ddb-answer UI-6 \"" << chosen << "\"\n"
                                   << "dialog 103 { grid 221 { click 1 1 }; dump; press 1 }\n"
                                      "dialog 104 { type 288 \"Pump_1\"; press 1 }\n"
                                      "msgbox any { answer 6 }\n";
  ASSERT_EQ(Run("define m.xml M1 --ui m.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] define: M1: S_OK, dirty"), std::string::npos) << out;
  // The new drive's slot: its type, name and members, and both network choices set to the network and not
  // offered (the drive takes both from there already: no other entry could store anything).
  for (const char* row : {"  1: \"\" hidden read-only | \"Drive 20\" current read-only | \"Pump_1_DriveStatus\"",
                          "  2: \"\" hidden read-only | \"Pump_1\" read-only covers 4,1 | ~ | \"1\" disabled read-only\n",
                          "  4: \"\" hidden read-only | ~ | ~ | \"1\" disabled read-only\n"})
    EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
  ASSERT_EQ(Run("show m.xml M1", &out), 0) << out;
  EXPECT_NE(out.find("port 0: instance"), std::string::npos) << out;
  EXPECT_NE(out.find("family 20, config 0, revision 3.1, name \"Pump_1\""), std::string::npos) << out;
  // Its settings cancelled right after the choice: the drive goes again, and OK finds nothing to ask about or
  // store.
  std::ofstream(folder_ / "back.txt") << "ddb-answer UI-6 \"" << chosen << "\"\n"
                                      << "dialog 103 { grid 221 { click 5 1 }; press 1 }\n"
                                         "dialog 104 { press 2 }\n";
  const std::string withOneDrive = ReadFile("m.xml");
  ASSERT_EQ(Run("define m.xml M1 --ui back.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] define: M1: S_OK, not dirty"), std::string::npos) << out;
  EXPECT_TRUE(ReadFile("m.xml") == withOneDrive);
  ASSERT_EQ(Run("show m.xml M1", &out), 0) << out;
  EXPECT_EQ(out.find("port 1:"), std::string::npos) << out;
  EXPECT_NE(out.find("name \"Pump_1\""), std::string::npos) << out;
  // A scripted answer the step does not take fails the step with the reason.
  std::ofstream(folder_ / "bad.txt") << "ddb-answer UI-7 maybe\ndialog 103 { press 2 }\n";
  EXPECT_EQ(Run("define m.xml M1 --ui bad.txt", &out), 2) << out;
  EXPECT_NE(out.find("UI-7: expected \"1\" (agree) or \"0\" (refuse)"), std::string::npos) << out;
}

// Register writes every registration in one batch at its end: when that write fails, nothing was registered
// and register says so (a folder standing where the registry's file goes makes only that write fail).
TEST_F(DriveHostTest, ARegistrationWhoseRegistryCannotBeWrittenFails) {
  const std::filesystem::path blocker = folder_ / "registry" / "registry.kplreg" / "in-the-way";
  std::filesystem::create_directories(blocker);
  std::string out;
  EXPECT_EQ(Run("register", &out), 2) << out;
  EXPECT_NE(out.find("[failed] register: the registry could not be written"), std::string::npos) << out;
  // With the file and the reason, and the repair.
  EXPECT_NE(out.find("the registry could not be written: cannot replace the registry " +
                     (folder_ / "registry").string() + "/registry.kplreg with its temporary file "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(": Is a directory; nothing was registered"), std::string::npos) << out;
  std::filesystem::remove_all(blocker.parent_path());
  ASSERT_EQ(Run("register", &out), 0) << out;
  EXPECT_EQ(out.find("[failed]"), std::string::npos) << out;
}

TEST_F(DriveHostTest, TheModuleDefinitionRunsThroughTheProbeFamilyDialog) {
  std::string out;
  // Only a plain title of a built library is taken.
  EXPECT_EQ(Run("register --with ../elsewhere", &out), 2) << out;
  EXPECT_NE(out.find("[failed] register: --with takes the file title of a built test library"), std::string::npos)
      << out;
  EXPECT_EQ(Run("register --with NotBuiltAnywhere", &out), 2) << out;
  EXPECT_NE(out.find("[failed] register: NotBuiltAnywhere: not built"), std::string::npos) << out;
  ASSERT_EQ(Run("register --with QuenmoorProbe", &out), 0) << out;
  const size_t plugIn = out.find("[ok] register: Quenmoor\n"), probe = out.find("[ok] register: QuenmoorProbe\n");
  ASSERT_NE(plugIn, std::string::npos) << out;
  ASSERT_NE(probe, std::string::npos) << out;
  EXPECT_LT(plugIn, probe) << "the probe registers after the deliverables, so that its class replaces Quenmoor's";

  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define", &out), 0) << out;
  // The drive model answers its commands: the dialog opens with the drive's settings; OK changes nothing.
  std::ofstream(folder_ / "look.txt") << "dialog 9900 { dump; press 1 }\n";
  ASSERT_EQ(Run("define p.xml Drive1 --ui look.txt", &out), 0) << out;
  for (const char* expected :
       {"#32770 \"Probe drive\"", "template=9900", "STATIC id=1031 \"Use the settings below for this module.\"",
        "COMBOBOX id=1000 \"Extended\"", "grid 219:\n  0: ", "grid 221:\n  0: ", "[ok] define: Drive1: S_OK, not dirty",
        "[ok] apply: Drive1"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("an operation failed"), std::string::npos) << out;
  EXPECT_EQ(out.find("msgbox"), std::string::npos) << out;
  std::ofstream(folder_ / "cancel.txt") << "dialog 9900 { press 2 }\n";
  ASSERT_EQ(Run("define p.xml Drive1 --ui cancel.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] define: Drive1: cancelled"), std::string::npos) << out;
  ASSERT_EQ(Run("show p.xml Drive1", &out), 0) << out;
  EXPECT_NE(out.find("revision 3.1, config id 1"), std::string::npos) << out;
}

// The rating-coded drive behind adapter 0/28 opens the classic-datalink rating dialog: a new voltage and a
// datalink enabled are confirmed with both changes and kept; the drives of the sixteen-datalink dialog open
// theirs.
TEST_F(DriveHostTest, TheRatingCodedDriveIsDefinedThroughItsRatingDialog) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("p.xml"));
  ASSERT_EQ(RunSession("", {"add p.xml --type 7 --name Dnb --address 1",
                            "add p.xml --type 120 --config-id 10 --name R1 --address 5 --parent Dnb --no-define"},
                       &out),
            0)
      << out;
  std::ofstream(folder_ / "r.txt") << "dialog 9026 { select 1000 \"index:1\"; grid 221 { click 6 1 }; press 1 }\n"
                                      "msgbox text~\"The configuration or rating code changes.\" "
                                      "text~\"The data the module exchanges with the controller changes.\" "
                                      "{ answer 6 }\n";
  ASSERT_EQ(Run("define p.xml R1 --ui r.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] define: R1: S_OK, dirty"), std::string::npos) << out;
  std::ofstream(folder_ / "look.txt") << "dialog 9026 { dump; press 2 }\n";
  ASSERT_EQ(Run("define p.xml R1 --ui look.txt", &out), 0) << out;
  for (const char* expected : {"COMBOBOX id=1000 \"480V  1.8 (ND)\"", "STATIC id=285 \"Rating: 480V 1.8A ND\"",
                               "[ok] define: R1: cancelled"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  std::ofstream(folder_ / "look16.txt") << "dialog 9026 { dump; press 2 }\n";
  const char* others[][2] = {{"110", "12 --parent Dnb"}, {"128", "192.168.1.40"}, {"140", "13 --parent Dnb"},
                             {"142", "192.168.1.41"}, {"143", "192.168.1.42"}};
  for (const auto& [type, address] : others) {
    SCOPED_TRACE(type);
    const std::string name = std::string("T") + type;
    ASSERT_EQ(Run("add p.xml --type " + std::string(type) + " --name " + name + " --address " + address +
                      " --no-define",
                  &out),
              0)
        << out;
    // The sixteen-datalink dialog opens for each (its safety card button hidden outside the safety formats).
    ASSERT_EQ(Run("define p.xml " + name + " --ui look16.txt", &out), 0) << out;
    for (const char* expected : {"template=9026", "BUTTON id=305 ", "[ok] define: "})
      EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    EXPECT_NE(out.find("[ok] define: " + name + ": cancelled"), std::string::npos) << out;
  }
}

TEST_F(DriveHostTest, ExitCodesTellUsageFromFailedSteps) {
  struct Case {
    const char* args;
    int code;
  };
  const Case cases[] = {
      {"bogus", 1},
      {"add p.xml --type 142", 1},
      {"--fault 'IModule.get_UserName=WHAT' show p.xml", 1},
      {"--answer 'IModule.get_UserName=S_OK:\"open' show p.xml", 1},
      {"--answer IModule.get_UserName show p.xml", 1},
      {"open missing.xml", 2},
      {"new p.xml --controller 9lives", 1},  // a name no controller can have
      {"--answer 'ISafety.get_ControllerIsSafetyLocked=S_OK:TRUE' new p.xml", 0},
      {"add p.xml --type 142 --name 1bad --address 10.0.0.1 --no-define", 1},
      {"add p.xml --type 142 --name Drive1 --address 10.0.0.300 --no-define", 2},
      {"add p.xml --type 142 --name Drive1 --address 10.0.0.1 --no-define", 0},
      {"show p.xml Drive1 --props --scripts --tags --instance-xml", 0},
      {"show p.xml Missing", 2},
      {"new p.xml", 2},
      {"new p.xml --bogus", 1},
      {"run extra", 1},
      {"event p.xml Drive1 post-init", 0},
      {"event p.xml Drive1 component 0x200010", 0},
      {"event p.xml Drive1 nonsense", 1},
      {"event p.xml Missing post-init", 2},
      {"page p.xml", 1},
      {"page p.xml Drive1 --page other", 1},
      {"diag p.xml", 1},
      {"page p.xml Missing --page portconfig", 2},
      {"delete p.xml Drive1", 0},
      {"new q.xml --network other.xml", 1},
      {"session .", 2},
      {"--help", 0},
      {"--version", 0},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), c.code) << c.args << "\n" << out;
  }
}

// A register killed inside its copies leaves temporary files as large as a library beside what it installs: the
// next register removes those of ended processes, and leaves an installed file that is already the built one.
TEST_F(DriveHostTest, RegisterClearsWhatAKilledInstallLeftAndKeepsIdenticalLibraries) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  const std::filesystem::path drives = folder_ / "root" / "C" / "Program Files" / "Drives";
  const std::filesystem::path server = folder_ / "root" / "C" / "Windows" / "System32" / "ostrand32.dll";
  ASSERT_TRUE(std::filesystem::exists(drives / "Tarnwick.dll"));
  ASSERT_TRUE(std::filesystem::exists(server));
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string deadSuffix = ".saving." + std::to_string(ended) + ".0";
  const std::vector<std::filesystem::path> debris = {drives / ("Tarnwick.dll" + deadSuffix),
                                                     drives / ("Yardle.dll" + deadSuffix),
                                                     server.string() + deadSuffix};
  for (const auto& file : debris) std::ofstream(file) << "half a library";
  struct stat before {};
  ASSERT_EQ(stat(server.c_str(), &before), 0);

  ASSERT_EQ(Run("register", &out), 0) << out;
  for (const auto& file : debris) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  struct stat after {};
  ASSERT_EQ(stat(server.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(DriveHostTest, ASessionRunsItsLinesInOneProcessAndStopsAtAFailure) {
  std::ofstream(folder_ / "good.txt") << "# a session\n"
                                          "new s.xml\n"
                                          "add s.xml --type 7 --name Dnb --address 1\n"
                                          "add s.xml --type 110 --name Node1 --address 12 --parent Dnb --no-define\n"
                                          "fault IModule.get_UserName=E_FAIL\n"
                                          "fault IModule.get_ProductType@Node1#2=E_FAIL  # '#' in a word is the word's\n"
                                          "answer \"IModuleSafety.GetSafetyEnabled=S_FALSE:TRUE\"\n"
                                          "state mode=3\n"
                                          "event s.xml Node1 data-changed\n"
                                          "save s.xml\n"
                                          "show s.xml --calls\n";
  std::string out;
  EXPECT_EQ(Run("--call-log calls.jsonl session good.txt", &out), 0) << out;
  EXPECT_NE(out.find("mode 3"), std::string::npos) << out;
  std::ifstream log(folder_ / "calls.jsonl");
  std::string first;
  ASSERT_TRUE(std::getline(log, first));
  EXPECT_EQ(first.rfind("{\"seq\":1,", 0), 0u) << first;
  std::ofstream(folder_ / "bad.txt") << "new t.xml\nadd t.xml --type 142 --name X --address nowhere --no-define\nsave t.xml\n";
  EXPECT_EQ(Run("session bad.txt", &out), 2) << out;
  EXPECT_NE(out.find("line 2 failed"), std::string::npos) << out;
  std::ofstream(folder_ / "bad-answer.txt") << "new u.xml\nanswer IModule.get_UserName\n";
  EXPECT_NE(Run("session bad-answer.txt", &out), 0) << out;
  EXPECT_NE(out.find("a rule names its result"), std::string::npos) << out;
}

// online and offline set the controller's mode; a module at the address of a drive the simulated network holds
// runs, and so does the drive's adapter child (named and addressed by its port 5); another is not present;
// offline every module is offline again, and a page opened then opens offline. A comparison going online sets
// the statuses of its module and that module's children alone (the others' would cost a splice each, and its
// page reads none of them); going offline again it leaves no module running, whatever set a status.
TEST_F(DriveHostTest, OnlineAndOfflineSetTheModeAndTheModuleStatuses) {
  std::ofstream(folder_ / "modes.txt") << "new m.xml\n"
                                           "add m.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20\n"
                                           "add m.xml --type 142 --name Elsewhere --address 192.168.1.13 --no-define\n"
                                           "online m.xml --mode 3\n"
                                           "online m.xml --mode 3\n"
                                           "offline m.xml\n";
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  ASSERT_EQ(Run("session modes.txt", &out), 0) << out;
  for (const char* expected : {"[ok] online: controller mode 3; module statuses: Drive1=3 5=3 Elsewhere=7",
                               "[ok] online: controller mode 3; no module status changed",
                               "[ok] offline: controller mode 0; module statuses: Drive1=0 5=0 Elsewhere=0"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("for this process only"), std::string::npos) << "a session's mode holds for its later lines";
  ASSERT_EQ(Run("compare m.xml Drive1", &out), 0) << out;
  for (const char* expected : {"[ok] online: controller mode 3; module statuses: Drive1=3 5=3\n",
                               "[ok] offline: controller mode 0; module statuses: Drive1=0 5=0\n"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  // A comparison in a session the controller is online in goes offline first (the page would show the run it had
  // going online then, and start none), then online for its module alone.
  std::ofstream(folder_ / "online-compare.txt") << "online m.xml --mode 3\ncompare m.xml Drive1\n";
  ASSERT_EQ(Run("session online-compare.txt", &out), 0) << out;
  const size_t comparing = out.find("[ok] offline: controller mode 0; module statuses: Drive1=0 5=0 Elsewhere=0 5=0\n"
                                    "[ok] online: controller mode 3; module statuses: Drive1=3 5=3\n"
                                    "[ok] offline: controller mode 0; module statuses: Drive1=0 5=0\n"
                                    "[ok] compare: Drive1: in sync\n");
  EXPECT_NE(comparing, std::string::npos) << out;
  // A status an event set while the controller was offline is no exception.
  std::ofstream(folder_ / "event-compare.txt") << "event m.xml Elsewhere status 3\ncompare m.xml Drive1\n";
  ASSERT_EQ(Run("session event-compare.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] offline: controller mode 0; module statuses: Drive1=0 5=0 Elsewhere=0\n"), std::string::npos)
      << out;
  // In a process of its own the mode ends with the process: the step says so (a session's does not).
  ASSERT_EQ(Run("online m.xml --mode 3", &out), 0) << out;
  EXPECT_NE(out.find("[ok] online: controller mode 3; module statuses: Drive1=3 5=3 Elsewhere=7 5=7; for this process "
                     "only: the project keeps no controller mode, so a later process opens it offline (give online "
                     "and the commands that need it in one session)\n"),
            std::string::npos)
      << out;
  for (const char* args : {"online m.xml --mode 0", "online m.xml --mode 7", "online m.xml --mode x", "offline m.xml x"}) {
    EXPECT_EQ(Run(args, &out), 1) << args << "\n" << out;
  }
}

TEST_F(DriveHostTest, ShowMasksTheSafetyPassword) {
  ASSERT_EQ(Run("new p.xml"), 0);
  // A stored project whose password script carries data.
  std::string text;
  {
    std::ifstream in(folder_ / "p.xml");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(Run("add p.xml --type 142 --name Drive1 --address 10.0.0.1 --no-define"), 0);
  {
    std::ifstream in(folder_ / "p.xml");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string marker = "<ExtendedProperties><public/><private/></ExtendedProperties>";
  const size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + marker.size(),
              "<ConfigScript><Script Id=\"50\" Kind=\"8\"><Immediate Service=\"16\" Path=\"2001\" "
              "Data=\"7365637265743132\"/></Script></ConfigScript>");
  std::ofstream(folder_ / "p.xml", std::ios::trunc) << text;
  std::string out;
  ASSERT_EQ(Run("show p.xml --scripts", &out), 0) << out;
  EXPECT_NE(out.find("script 50"), std::string::npos);
  EXPECT_NE(out.find("****"), std::string::npos);
  EXPECT_EQ(out.find("73 65 63"), std::string::npos) << out;
}

}  // namespace

namespace {

// The records of a call log (one JSON object a line) whose interface and method are those given.
std::vector<std::string> Records(const std::filesystem::path& log, const std::string& iface, const std::string& method) {
  std::ifstream in(log);
  std::vector<std::string> found;
  const std::string key = "\"interface\":\"" + iface + "\",\"method\":\"" + method + "\"";
  for (std::string line; std::getline(in, line);)
    if (line.find(key) != std::string::npos) found.push_back(line);
  return found;
}

size_t WithArgs(const std::vector<std::string>& records, const std::string& args) {
  size_t count = 0;
  for (const std::string& record : records)
    if (record.find("\"args\":\"" + args) != std::string::npos && record.find("\"hr\":\"S_OK\"") != std::string::npos)
      ++count;
  return count;
}

// The tool bar's device properties with the dialog's default answer (OK, nothing changed): the host is asked
// for its values before and after the dialog, and nothing is committed: no composite commit, no apply, and the
// type definition is not applied again.
TEST_F(DriveHostTest, TheDevicePropertiesLeftUnchangedCommitNothing) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("Default.xml"));
  ASSERT_EQ(Run("add Default.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out), 0) << out;
  std::ofstream(folder_ / "properties.txt") << "tree 1039 { select \"0 Drive 20\" }\ntoolbar 0xE800 { press 32053 }\n";
  ASSERT_EQ(Run("--call-log calls.jsonl page Default.xml Drive1 --page drive --ui properties.txt", &out), 0) << out;
  const std::filesystem::path log = folder_ / "calls.jsonl";
  EXPECT_GE(Records(log, "IModuleConnectionOptions", "get_UnicastUnavailable").size(), 2u) << out;
  EXPECT_TRUE(Records(log, "ICompositeModuleCommit", "ImmediateCommit").empty());
  EXPECT_TRUE(Records(log, "IProfileServices", "Apply").empty());
  EXPECT_TRUE(Records(log, "IModuleDefinitionApply", "ApplyTypeDefinition").empty());
}

// The sixteen-datalink drive under the link-and-card format: the card button adds the safety card, its dialog
// is accepted as offered, and the confirmation lists the added card; the card is stored as a peripheral of the
// drive and OK passes its key to the host (masked in the call log): card 1.1 in port 1 with an exact-match
// keying, so the major byte is 0x80 | 1.
TEST_F(DriveHostTest, TheSafetyCardIsAddedThroughTheSixteenLinkDialog) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("p.xml"));
  ASSERT_EQ(Run("add p.xml --type 142 --config-id 16777332 --name S1 --address 192.168.1.40 --no-define", &out), 0)
      << out;
  std::ofstream(folder_ / "s.txt") << "dialog 9026 { press 305; press 1 }\n"
                                      "dialog 294 { press 1 }\n"
                                      "msgbox text~\"- A safety card is added.\" { answer 6 }\n";
  ASSERT_EQ(Run("--call-log calls.jsonl define p.xml S1 --ui s.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] define: S1: S_OK, dirty"), std::string::npos) << out;
  ASSERT_EQ(Run("show p.xml S1", &out), 0) << out;
  EXPECT_NE(out.find("model: port 1: instance"), std::string::npos) << out;
  EXPECT_NE(out.find("family 160, config 66, revision 1.1"), std::string::npos) << out;
  EXPECT_NE(out.find("child 1: UId"), std::string::npos) << out;
  const std::filesystem::path log = folder_ / "calls.jsonl";
  const auto keys = Records(log, "ISafetyDrivesKPLOnly", "SetSafetyKey");
  // Once from the drive model as the card is committed, once from the dialog's OK; never shown in the log.
  EXPECT_EQ(WithArgs(keys, "****"), 2u);
  std::ifstream in(folder_ / "p.xml");
  const std::string project((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(project.find("<SafetyKey Values=\"1 46 1 129 1 31 1\"/>"), std::string::npos);
}

// The services plug-in on the main road: attached to the drive (aggregated, and plainly), its sinks advised
// and all of them unadvised again by the time each project closes, so that the close checks pass with it
// loaded; the drive's model is reported as not there rather than pretended.
TEST_F(DriveHostTest, TheServicesPlugInIsAttachedToTheDriveAndLeavesNothingAdvised) {
  for (const char* form : {"", "--plain-extension "}) {
    SCOPED_TRACE(*form ? "plain" : "aggregated");
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    EXPECT_NE(out.find("[ok] register: Olbrecht"), std::string::npos) << out;
    ASSERT_EQ(Run(std::string(form) + "--call-log calls.jsonl run", &out), 0) << out;
    EXPECT_EQ(out.find("[leak]"), std::string::npos) << out;
    EXPECT_NE(out.find("  drive model: available"), std::string::npos) << out;
    EXPECT_NE(out.find("[ok] path: Drive1: !!!CIPPATH!!!TCP-1!"), std::string::npos) << out;
    const std::filesystem::path log = folder_ / "calls.jsonl";
    // Added, then reopened: two attaches, each with the module and composite sinks and one connection sink.
    EXPECT_EQ(WithArgs(Records(log, "IClassFactory", "CreateInstance"), *form ? "plain" : "aggregated"), 2u);
    EXPECT_EQ(WithArgs(Records(log, "IExtensionComponent3", "AttachModuleWithDefinitions"), ""), 2u);
    EXPECT_EQ(Records(log, "IExtensionComponent2", "AttachModule").size(), 0u);
    EXPECT_EQ(WithArgs(Records(log, "IExtensionComponent4", "GetExtensionOption"), ""), 2u);
    EXPECT_EQ(WithArgs(Records(log, "IExtensionComponent5", "put_LocaleID"), "1033"), 2u);
    const auto advises = Records(log, "IConnectionPoint", "Advise");
    const auto unadvises = Records(log, "IConnectionPoint", "Unadvise");
    for (const char* events : {"DPSModuleExtensionEvents", "DPSCompositeModuleEvents", "DPSConnectionExtensionEvents"}) {
      EXPECT_EQ(WithArgs(advises, events), 2u) << events;
      EXPECT_EQ(WithArgs(unadvises, events), 2u) << events;
    }
  }
}

// The close checks are real: a sink the extension could not unadvise is reported and fails the run.
TEST_F(DriveHostTest, SinkLeftAdvisedByTheServicesPlugInFailsTheRunAsALeak) {
  std::string out;
  EXPECT_EQ(Run("--fault 'IConnectionPoint.Unadvise[DPSCompositeModuleEvents]=E_FAIL' run", &out), 4) << out;
  EXPECT_NE(out.find("[leak] Drive1: 1 sink(s) still advised after its extension was released"), std::string::npos)
      << out;
}

TEST_F(DriveHostTest, TheMainRoadUsesTheControllerAndTheDriveOfTheDefaultNetwork) {
  std::string out;
  ASSERT_EQ(Run("run", &out), 0) << out;
  EXPECT_NE(out.find("controller Plant1, mode 0, path !TCP-1!!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("module Drive1: UId 1, address 192.168.1.20, product type 123, code 276, revision 3.1"),
            std::string::npos)
      << out;
  std::ifstream in(folder_ / "root" / "C" / "Projects" / "Default.xml");
  const std::string project((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(project.find("<Network Port=\"2\" Kind=\"ENET\""), std::string::npos) << project;
  // A new project gets the same controller, under another name when one is given.
  ASSERT_EQ(Run("new n.xml --controller Line2", &out), 0) << out;
  ASSERT_EQ(Run("show n.xml", &out), 0) << out;
  EXPECT_NE(out.find("controller Line2, mode 0, path !TCP-1!!12 0c 31 39"), std::string::npos) << out;
}

// The host stood in for has no console: the report alone is on standard output, what the plug-ins write there
// (the communication layer's trace among it) goes to standard error, or to the file KPL_LOG_FILE names.
TEST_F(DriveHostTest, TheReportAloneIsOnStandardOutputAndTheLayersTraceGoesAside) {
  const auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const char* const trace = "Wrapper Manager";  // the layer's lines at each start and stop
  for (const bool logFile : {false, true}) {
    SCOPED_TRACE(logFile ? "with KPL_LOG_FILE" : "without KPL_LOG_FILE");
    const std::filesystem::path out = folder_ / "out.txt", err = folder_ / "err.txt", log = folder_ / "log.txt";
    const std::string command = "cd '" + folder_.string() + "' && KPL_ROOT='" + (folder_ / "root").string() +
                                "' KPL_REGISTRY_DIR='" + (folder_ / "registry").string() + "' " +
                                (logFile ? "KPL_LOG_FILE='" + log.string() + "'" : "env -u KPL_LOG_FILE") + " '" +
                                KPL_BIN_DIR + "/drivehost' run >'" + out.string() + "' 2>'" + err.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << read(out);
    const std::string report = read(out), aside = read(logFile ? log : err);
    EXPECT_EQ(report.rfind("== Steps", 0), 0u) << report;
    EXPECT_NE(report.find("success (exit 0)"), std::string::npos) << report;
    EXPECT_EQ(report.find(trace), std::string::npos) << report;
    EXPECT_NE(aside.find(trace), std::string::npos) << aside;
    if (logFile) { EXPECT_EQ(read(err).find(trace), std::string::npos) << read(err); }
  }
}

// The module catalogue is read from beside the program: a copy of drivehost without a usable one refuses to
// build modules and says why.
TEST_F(DriveHostTest, WithoutAUsableModuleCatalogueCommandsFailWithTheReason) {
  const std::filesystem::path copy = folder_ / "bin" / "drivehost";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(std::string(KPL_BIN_DIR) + "/drivehost", copy);
  std::string out;
  EXPECT_EQ(Run("new p.xml", &out, copy.string()), 2) << out;
  EXPECT_NE(out.find("moduletypes.xml: cannot be read"), std::string::npos) << out;
  std::ofstream(folder_ / "bin" / "moduletypes.xml") << "<ModuleTypes FormatVersion=\"1\"><ModuleType/>";
  EXPECT_EQ(Run("new p.xml", &out, copy.string()), 2) << out;
  EXPECT_NE(out.find("not well-formed"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "p.xml")) << "nothing was created";
}

// A register killed while copying leaves a cut library; the next register notices by size and content (a
// cut copy is newer than the built one) and puts a whole one in place.
TEST_F(DriveHostTest, RegisterRepairsAnInstalledLibraryCutShort) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  const std::filesystem::path built = std::filesystem::path(KPL_BIN_DIR) / "Olbrecht.dll";
  const std::filesystem::path installed = folder_ / "root" / "C" / "Program Files" / "Drives" / "Olbrecht.dll";
  const auto size = std::filesystem::file_size(built);
  // Read in one piece: the library is tens of megabytes, too much to take a character at a time.
  auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string content(std::filesystem::file_size(path), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    return in ? content : std::string();
  };
  for (const std::uintmax_t cut : {std::uintmax_t{0}, std::uintmax_t{100000}, size - 1}) {
    std::filesystem::resize_file(installed, std::min(cut, size));
    EXPECT_EQ(Run("register", &out), 0) << cut << "\n" << out;
    EXPECT_TRUE(bytes(installed) == bytes(built)) << cut;
  }
  // Same size, other content: replaced as well.
  {
    std::fstream file(installed, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size / 2));
    file.put('\x5A');
  }
  EXPECT_EQ(Run("register", &out), 0) << out;
  EXPECT_TRUE(bytes(installed) == bytes(built));
}

// File-system errors are failed steps that name the path and the reason, not a crash.
TEST_F(DriveHostTest, FileSystemErrorsFailTheStepWithThePathAndReason) {
  std::filesystem::create_directories(folder_ / "folder.xml");
  struct Case {
    const char* args;
    const char* reason;
  } cases[] = {{"open folder.xml", "folder.xml: is a folder"},
               {"show folder.xml", "folder.xml: is a folder"},
               {"new folder.xml", "folder.xml: is a folder"}};
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), 2) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << c.args << "\n" << out;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "folder.xml"));
  // A module catalogue that is a folder.
  const std::filesystem::path copy = folder_ / "bin" / "drivehost";
  std::filesystem::create_directories(folder_ / "bin" / "moduletypes.xml");
  std::filesystem::copy_file(std::string(KPL_BIN_DIR) + "/drivehost", copy);
  std::string out;
  EXPECT_EQ(Run("new p.xml", &out, copy.string()), 2) << out;
  EXPECT_NE(out.find("moduletypes.xml: is a folder"), std::string::npos) << out;
}

// A root where a file stands in the way of the install folders: register and the main road fail with the
// path, and the main road's own registry folder goes with it.
TEST_F(DriveHostTest, AnUnwritableRootFailsTheRoadAndLeavesNoTemporaryFolder) {
  std::filesystem::create_directories(folder_ / "root" / "C");
  std::ofstream(folder_ / "root" / "C" / "Program Files") << "a file, not a folder";
  std::filesystem::create_directories(folder_ / "tmp");
  std::string out;
  EXPECT_EQ(Run("register", &out), 2) << out;
  EXPECT_NE(out.find("Program Files"), std::string::npos) << out;
  environment_ = "TMPDIR='" + (folder_ / "tmp").string() + "' env -u KPL_REGISTRY_DIR";
  EXPECT_EQ(Run("run", &out), 2) << out;
  EXPECT_NE(out.find("[failed] register"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "tmp")) << "the road's registry folder is removed";
}

// A registry store that was refused is told: a warning step, the result line and the log file.
TEST_F(DriveHostTest, ARefusedRegistryStoreIsReported) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject("p.xml"));
  ASSERT_EQ(Run("add p.xml --type 142 --name Drive1 --address 10.0.0.1 --no-define", &out), 0) << out;
  const std::filesystem::path store = folder_ / "registry" / "registry.kplreg";
  {
    std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(store) / 2));
    file.put('\x5A');
  }
  environment_ = "KPL_LOG_FILE='" + (folder_ / "log.txt").string() + "'";
  Run("show p.xml", &out);
  EXPECT_NE(out.find("[warn] registry: load: "), std::string::npos) << out;
  EXPECT_NE(out.find("with 1 warning(s) above"), std::string::npos) << out;
  std::ifstream log(folder_ / "log.txt");
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("registry load: "), std::string::npos) << logged;
}

// ---- compare: the drive page's comparison with the drive online

class DriveHostCompareTest : public DriveHostTest {
 protected:
  void SetUp() override {
    DriveHostTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(PrepareDefaultDrive());
  }
  // The built default network with one change, as a network file of the case.
  std::string NetworkWith(const std::string& from, const std::string& to) {
    std::ifstream in(std::string(KPL_BIN_DIR) + "/DefaultNetwork.xml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    const std::filesystem::path file = folder_ / "network.xml";
    std::ofstream(file) << text;
    return file.string();
  }
};

TEST_F(DriveHostCompareTest, TheDefaultDriveIsInSyncWithEitherEngine) {
  std::string out;
  EXPECT_EQ(Run("compare p.xml Drive1", &out), 0) << out;
  for (const char* expected : {"[ok] online: controller mode 3; module statuses: Drive1=3", "[ok] compare: Drive1: in sync\n",
                               "[ok] offline: controller mode 0", "[ok] apply: Drive1", "[ok] save: p.xml",
                               "page drive of Drive1 after the comparison:", "success (exit 0)"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("question"), std::string::npos) << out;
  EXPECT_EQ(out.find("not the network file"), std::string::npos) << "the built-in script transfers nothing\n" << out;
  EXPECT_EQ(Run("compare p.xml Drive1 --engine dialogs", &out), 0) << out;
  EXPECT_NE(out.find("[ok] compare: Drive1: in sync\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Drive1: comparison state 9,"), std::string::npos) << out;
}

TEST_F(DriveHostCompareTest, AnOutOfSyncDriveIsReportedAndTheBuiltInScriptWritesNothing) {
  std::string out;
  const std::string network = std::string(DRIVEHOST_EXAMPLES_DIR) + "/drive1-out-of-sync.xml";
  EXPECT_EQ(Run("--network '" + network + "' run", &out), 0) << out;
  for (const char* expected :
       {"[ok] compare: Drive1: question kind 1 (differences found at port 0)\n",
        "[ok] compare: Drive1: differences found at port 0; stopped by the script, nothing written\n",
        "question page (kind 1):", "compare report: port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz\n",
        "success (exit 0)"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  // The same project compared again still differs: nothing was taken into it.
  const std::string project = (folder_ / "root" / "C" / "Projects" / "Default.xml").string();
  EXPECT_EQ(Run("--network '" + network + "' compare '" + project + "' Drive1", &out), 1) << out;
  EXPECT_NE(out.find("differences found at port 0; stopped by the script, nothing written"), std::string::npos)
      << out;
}

TEST_F(DriveHostCompareTest, AScriptTakesTheDrivesValuesIntoTheProject) {
  std::string out;
  const std::string network =
      NetworkWith("<Param n=\"1\" value=\"0\"/>", "<Param n=\"1\" value=\"500\"/><Attr id=\"24\" value=\"25\"/>");
  std::ofstream(folder_ / "upload.txt") << "await 9062 { dump; press 7561 }\n";
  EXPECT_EQ(Run("--network '" + network + "' compare p.xml Drive1 --ui upload.txt", &out), 0) << out;
  EXPECT_NE(out.find("[ok] compare: Drive1: question kind 1 (differences found)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[ok] compare: Drive1: finished\n"), std::string::npos) << out;
  // The report says what moved, and which way: an upload writes nothing into the drive.
  EXPECT_NE(out.find("[ok] compare: Drive1: upload into the project, port 0: "), std::string::npos) << out;
  EXPECT_EQ(out.find("download into the drive"), std::string::npos) << out;
  EXPECT_EQ(out.find("not the network file"), std::string::npos) << out;
  // Taken in, the project reads in sync with the drive.
  EXPECT_EQ(Run("--network '" + network + "' compare p.xml Drive1", &out), 0) << out;
  EXPECT_NE(out.find("[ok] compare: Drive1: in sync\n"), std::string::npos) << out;
}

// The drive page opened online asks its differences question on a page of its comparison's container, nested where
// a page step cannot reach it: a page script answers it with an await step, as a compare script does, and the
// choice goes through. An upload takes the drive's value into the project (a later process finds the drive in
// sync); a download writes the project's into the drive (in sync within the session, while a later process, whose
// drive starts from the network file again, still finds it differing).
TEST_F(DriveHostCompareTest, APageScriptAnswersTheOnlinePagesDifferencesQuestion) {
  const std::string network =
      NetworkWith("<Param n=\"1\" value=\"0\"/>", "<Param n=\"1\" value=\"500\"/><Attr id=\"24\" value=\"25\"/>");
  struct Case {
    const char* choice;
    int button;
    bool takenIntoTheProject;
  };
  for (const Case& c : {Case{"upload", 7561, true}, Case{"download", 7605, false}}) {
    SCOPED_TRACE(c.choice);
    const std::string file = std::string(c.choice) + ".xml";
    std::filesystem::copy_file(folder_ / "p.xml", folder_ / file, std::filesystem::copy_options::overwrite_existing);
    Write("answer.txt", "await-comparison\nawait 9062 { press " + std::to_string(c.button) + " }\nawait-comparison\n");
    std::string out;
    ASSERT_EQ(RunSession("--network " + network, {"online " + file + " --mode 3",
                                                 "page " + file + " Drive1 --page drive --ui answer.txt",
                                                 "compare " + file + " Drive1"},
                         &out),
              0)
        << out;
    EXPECT_NE(out.find("await 9062: press\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[ok] compare: Drive1: in sync\n"), std::string::npos) << out;
    EXPECT_EQ(Run("--network " + network + " compare " + file + " Drive1", &out), c.takenIntoTheProject ? 0 : 1) << out;
  }
}

TEST_F(DriveHostCompareTest, NoEndIsATimeOutAndAnUnreachableDriveFailsWithItsReason) {
  std::string out;
  std::ofstream(folder_ / "never.txt") << "elapse 2000\nawait 9999 { dump }\n";  // the time-out run out first
  EXPECT_EQ(Run("compare p.xml Drive1 --ui never.txt --timeout 2", &out), 3) << out;
  EXPECT_NE(out.find("[time-out] compare: Drive1: the UI script waited for a window that never came"),
            std::string::npos)
      << out;
  // A script that answers no question: the time-out names the question page it left unanswered, and how a script
  // answers it; the project stays as it was. The script waits for the page however long the worker takes, then
  // runs the time-out out.
  const std::string differing = NetworkWith("<Param n=\"1\" value=\"0\"/>", "<Param n=\"1\" value=\"500\"/>");
  std::ofstream(folder_ / "silent.txt") << "await 9062 { dump }\nelapse 600000\n";
  const std::string before = ReadFile("p.xml");
  EXPECT_EQ(Run("--network '" + differing + "' compare p.xml Drive1 --ui silent.txt --timeout 600", &out), 3) << out;
  EXPECT_NE(out.find("[time-out] compare: Drive1: the comparison did not end within 600 s; the question page 9062 "
                     "(differences found) was left unanswered: a UI script answers it with an await step (await 9062 "
                     "{ press <button id> }), or cancels the run (await 9049 { click 7561 })"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFile("p.xml"), before);
  const std::string unreachable =
      NetworkWith("<Drive name=\"Drive1\" network=\"2\"", "<Drive name=\"Drive1\" reachability=\"unreachable\" network=\"2\"");
  EXPECT_EQ(Run("--network '" + unreachable + "' online p.xml", &out), 0) << out;
  EXPECT_NE(out.find("[ok] online: controller mode 1; module statuses: Drive1=7"), std::string::npos) << out;
  // The communication server has the same network: the comparison says at once that no drive answers at the
  // module's path, and names the two paths the splice was given, as `path` does.
  const std::string reason = "Drive1: no drive answered at the drive's path, made of the controller's !TCP-1!!12 0c 31 "
                             "39 32 2e 31 36 38 2e 31 2e 31 30 01 00 and the module's 12 0c 31 39 32 2e 31 36 38 2e 31 "
                             "2e 32 30 (address 192.168.1.20): connect the drive there, or correct the module's address";
  EXPECT_EQ(Run("--network '" + unreachable + "' compare p.xml Drive1", &out), 2) << out;
  EXPECT_NE(out.find("[failed] compare: " + reason), std::string::npos) << out;
  EXPECT_EQ(Run("--network '" + unreachable + "' path p.xml Drive1", &out), 2) << out;
  EXPECT_NE(out.find("[failed] path: " + reason), std::string::npos) << out;
}

TEST_F(DriveHostCompareTest, BadArgumentsAreUsageErrorsAndABadNetworkFileAFailedStep) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"compare p.xml Drive1 --engine other", "--engine takes worker or dialogs"},
      {"compare p.xml Drive1 --port 3", "with --engine dialogs"},
      {"compare p.xml Drive1 --engine dialogs --port 15", "--port takes a port, 0 to 14"},
      {"compare p.xml Drive1 --timeout 0", "--timeout takes seconds"},
      {"compare p.xml", "compare FILE MODULE"},
  };
  std::ofstream(folder_ / "broken.xml") << "<DeviceNetwork version='1'><Drive";
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), 1) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
  std::string out;
  // A network file that cannot be read or used is a step that failed, said alone: the command line was right.
  for (const char* file : {"missing.xml", "broken.xml"}) {
    EXPECT_EQ(Run(std::string("--network ") + file + " new q.xml", &out), 2) << file << "\n" << out;
    EXPECT_NE(out.find(std::string("[failed] network: network ") + file + ": "), std::string::npos) << out;
    EXPECT_EQ(out.find("usage:"), std::string::npos) << out;
  }
}

}  // namespace
