// drivehost's module definition synchronised with the drive through the sync to drive button, each step a process
// of its own: what the host is told and what the project file holds afterwards, and what the user reads when the
// button cannot reach a drive.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"
#include "drivehost_project_facts.h"

namespace {

// Sync to Drive through the path browser to the drive H1 at 192.168.1.21, the question answered with `button`
// (293: full, 296: partial), the box that says the definition was synchronised OK and, where the module changed,
// the OK question Yes.
std::string SyncH1Script(const char* button, bool asks) {
  return std::string("ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 31\"\n"
                     "dialog 153 { press 277; press 1 }\ndialog 210 { press ") +
         button + " }\nmsgbox any { answer 1 }\n" + (asks ? "msgbox any { answer 6 }\n" : "");
}

class DriveHostSyncOutcomeTest : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
  }
  // The default network with `drive` added.
  static std::string NetworkWith(const std::string& drive) {
    std::string network = DefaultNetworkText();
    const std::string end = "</DeviceNetwork>";
    network.replace(network.find(end), end.size(), drive + end);
    return network;
  }
  // him.xml: the default network with `drive` added; p.xml: the module H1 defined by a first full synchronisation
  // with it, which takes its peripherals over.
  void SyncH1From(const std::string& drive) {
    Write("him.xml", NetworkWith(drive));
    Write("full.txt", SyncH1Script("293", true));
    std::string out;
    ASSERT_EQ(RunSession("--network him.xml",
                         {"new p.xml", "add p.xml --type 123 --code 276 --name H1 --address 192.168.1.21 --no-define",
                          "define p.xml H1 --ui full.txt"},
                         &out),
              0)
        << out;
  }
};

// The path browser answers the default network's drive; the question is answered with a partial match (296),
// the datalinks taken from the drive or kept (box 297 unticked); the box that says the definition was
// synchronised is answered OK and, when a byte is to change, the OK question Yes. A step the run does not reach
// fails the define, so a row without the question also checks that none was asked.
std::string PartialMatchScript(bool keepDatalinks, bool asks) {
  std::string script =
      "ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30\"\n"
      "dialog 153 { press 277; press 1 }\n";
  script += keepDatalinks ? "dialog 210 { check 297 0; press 296 }\n" : "dialog 210 { press 296 }\n";
  script += "msgbox text=\"The module definition was synchronised with the drive.\" { answer 1 }\n";
  if (asks) script += "msgbox text~\"The definition was read from the drive.\" { answer 6 }\n";
  return script;
}

// A partial match brings the revision and code in line with the drive: the host is told "dirty" exactly when
// that changed a byte of the project, and a match that found the module like the drive asks nothing at OK.
TEST_F(DriveHostSyncOutcomeTest, APartialMatchIsDirtyExactlyWhenItChangedAByte) {
  std::string out;
  ASSERT_EQ(RunSession("", {"new p.xml", "add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 "
                                         "--no-define"},
                       &out),
            0)
      << out;
  struct Case {
    const char* name;
    const char* before;  // a define script run first, "" for none
    bool keepDatalinks;
    bool changes;
  };
  const Case cases[] = {
      {"the module as the drive", "", false, false},
      {"the module as the drive, its datalinks kept", "", true, false},
      {"the module at revision 2.3, the drive at 3.1", "dialog 153 { select 202 \"2\"; press 1 }\nmsgbox any { answer 6 }\n",
       false, true},
      // The row before brought the module to the drive's revision: a second match finds nothing.
      {"the module synchronised before", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.before != '\0') {
      Write("before.txt", c.before);
      ASSERT_EQ(Run("define p.xml Drive1 --ui before.txt", &out), 0) << out;
      ASSERT_NE(ReadFile("p.xml").find("Major=\"2\" Minor=\"3\""), std::string::npos);
    }
    const std::string stored = ReadFile("p.xml");
    Write("sync.txt", PartialMatchScript(c.keepDatalinks, c.changes));
    ASSERT_EQ(Run("define p.xml Drive1 --ui sync.txt", &out), 0) << out;
    EXPECT_NE(out.find(std::string("[ok] define: Drive1: ") + (c.changes ? "S_OK, dirty" : "S_OK, not dirty")),
              std::string::npos)
        << out;
    const std::string now = ReadFile("p.xml");
    EXPECT_EQ(now != stored, c.changes);
    if (c.changes) {
      EXPECT_NE(now.find("Major=\"3\" Minor=\"1\""), std::string::npos);
    }
  }
}

// A multi-drive module at its port address (Ethernet type 127, node type 136) has no path the drive browser
// finds a drive by: Sync to Drive says that nothing was synchronised and what to do, and no byte changes.
TEST_F(DriveHostSyncOutcomeTest, ASyncTheBrowserFindsNoDriveForSaysNothingWasSynchronised) {
  std::string out;
  for (const char* type : {"127", "136"}) {
    SCOPED_TRACE(type);
    const std::string file = std::string("p") + type + ".xml";
    ASSERT_EQ(RunSession("", {"new " + file, "add " + file + " --type " + type + " --name M --address 5 --no-define"}, &out),
              0)
        << out;
    const std::string stored = ReadFile(file);
    Write("sync.txt",
          "dialog 103 { press 277; press 2 }\n"
          "msgbox text=\"No drive was chosen in the drive browser, so nothing was synchronised. Press Sync to Drive "
          "again and choose the module's drive on the network.\" caption=\"Drive Definition\" { answer 1 }\n");
    ASSERT_EQ(Run("define " + file + " M --ui sync.txt", &out), 0) << out;
    EXPECT_NE(out.find("[ok] define: M: cancelled"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(file), stored);
  }
}

// A drive's peripheral named and described in the project (outside a multi-drive module its file alone gives port
// texts): the human interface module at port 1 keeps its name and description through a full synchronisation,
// which builds the module's tree afresh from the drive, as through a partial one.
TEST_F(DriveHostSyncOutcomeTest, APeripheralKeepsItsNameAndDescriptionThroughEitherSynchronisation) {
  // The module as the drive holds it, its peripheral taken over by a first full synchronisation.
  SyncH1From(host::testing::kDriveWithHumanInterfaceModule);
  if (HasFatalFailure()) return;
  std::string out;
  std::string project = ReadFile("p.xml");
  const std::string type = "<Port1Type>Human Interface Module</Port1Type>";
  ASSERT_NE(project.find(type), std::string::npos) << project;
  const std::string texts = "<Port1Description>panel door</Port1Description><Port1Name>Door</Port1Name>";
  project.insert(project.find(type), texts);
  struct Case {
    const char* name;
    const char* button;
    bool asks;  // the module changed: OK asks whether to apply
  };
  for (const Case& c : {Case{"full", "293", true}, Case{"partial", "296", false}}) {
    SCOPED_TRACE(c.name);
    Write("p.xml", project);
    Write("sync.txt", SyncH1Script(c.button, c.asks));
    ASSERT_EQ(Run("--network him.xml define p.xml H1 --ui sync.txt", &out), 0) << out;
    EXPECT_NE(out.find("[ok] define: H1: S_OK"), std::string::npos) << out;
    const std::string now = ReadFile("p.xml");
    EXPECT_NE(now.find("<Port1Name>Door</Port1Name>"), std::string::npos) << now;
    EXPECT_NE(now.find("<Port1Description>panel door</Port1Description>"), std::string::npos) << now;
  }
}

// The project names and describes the drive H1's human interface module at port 1 ("Door", "panel door") and its
// Ethernet adapter at port 5 ("Net", "plant network"); a full synchronisation with the drive holding its devices
// elsewhere, then the saved project reopened in a process of its own. A device online at another port takes its
// texts there; one that cannot be told from another of its kind takes none; a device of another kind at the
// project's port (another family, or a peripheral of another configuration) takes neither the name nor the
// description of the device the project had there.
TEST_F(DriveHostSyncOutcomeTest, ADeviceOnlineAtAnotherPortTakesItsNameAndDescriptionThroughAFullSynchronisation) {
  const std::string drive = host::testing::kDriveWithHumanInterfaceModule;
  const std::string himStart = "    <Port n=\"1\" template=\"HIM0-19\"";
  const size_t himAt = drive.find(himStart);
  ASSERT_NE(himAt, std::string::npos);
  const std::string him = drive.substr(himAt, drive.find("    </Port>\n", himAt) + 12 - himAt);
  // The human interface module's text at `port` with the serial number `serial`.
  auto himAtPort = [&him](int port, const std::string& serial) {
    std::string moved = him;
    Replace(moved, "<Port n=\"1\"", "<Port n=\"" + std::to_string(port) + "\"");
    Replace(moved, "0x00F21121", serial);
    return moved;
  };
  SyncH1From(drive);
  if (HasFatalFailure()) return;
  std::string out;
  std::string project = ReadFile("p.xml");
  Replace(project, "<Port1Type>",
          "<Port1Description>panel door</Port1Description><Port1Name>Door</Port1Name><Port1Type>");
  Replace(project, "<Port5Type>",
          "<Port5Description>plant network</Port5Description><Port5Name>Net</Port5Name><Port5Type>");

  using Texts = std::map<int, std::pair<std::string, std::string>>;  // port -> name, description
  struct Case {
    const char* what;
    std::string drive;  // the drive H1 online
    Texts texts;        // every port with a device after the synchronisation
  };
  std::string adapterAtFour = drive;
  Replace(adapterAtFour, "<Port n=\"5\" template=\"ADP0-32\"", "<Port n=\"4\" template=\"ADP0-32\"");
  Replace(adapterAtFour, "<Attr id=\"202\" value=\"5\"/>", "<Attr id=\"202\" value=\"4\"/>");
  std::string converter = drive;
  Replace(converter, "template=\"HIM0-19\" family=\"0\" config=\"19\"",
          "template=\"CONV255-1\" family=\"255\" config=\"1\"");
  std::string adapterAtOne = drive;
  Replace(adapterAtOne, "template=\"HIM0-19\" family=\"0\" config=\"19\"",
          "template=\"ADP0-32\" family=\"0\" config=\"32\"");
  std::string himAtTwo = drive, himsAtTwoAndThree = drive, himsAtOneAndTwo = drive;
  Replace(himAtTwo, him, himAtPort(2, "0x00F21122"));
  Replace(himsAtTwoAndThree, him, himAtPort(2, "0x00F21122") + himAtPort(3, "0x00F21123"));
  Replace(himsAtOneAndTwo, him, him + himAtPort(2, "0x00F21122"));
  const Case cases[] = {
      {"the devices at the project's ports", drive,
       {{0, {"", "(none)"}}, {1, {"Door", "panel door"}}, {5, {"Net", "plant network"}}}},
      {"the human interface module at port 2", himAtTwo,
       {{0, {"", "(none)"}}, {2, {"Door", "panel door"}}, {5, {"Net", "plant network"}}}},
      {"the Ethernet adapter the module reaches the drive by at port 4", adapterAtFour,
       {{0, {"", "(none)"}}, {1, {"Door", "panel door"}}, {4, {"Net", "plant network"}}}},
      {"a converter at port 1", converter, {{0, {"", "(none)"}}, {1, {"", "(none)"}}, {5, {"Net", "plant network"}}}},
      {"a second Ethernet adapter at port 1", adapterAtOne,
       {{0, {"", "(none)"}}, {1, {"", "(none)"}}, {5, {"Net", "plant network"}}}},
      {"a second human interface module at port 2", himsAtOneAndTwo,
       {{0, {"", "(none)"}}, {1, {"Door", "panel door"}}, {2, {"", "(none)"}}, {5, {"Net", "plant network"}}}},
      {"human interface modules at ports 2 and 3", himsAtTwoAndThree,
       {{0, {"", "(none)"}}, {2, {"", "(none)"}}, {3, {"", "(none)"}}, {5, {"Net", "plant network"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("online.xml", NetworkWith(c.drive));
    Write("p.xml", project);
    ASSERT_EQ(Run("--network online.xml define p.xml H1 --ui full.txt", &out), 0) << out;
    EXPECT_NE(out.find("[ok] define: H1: S_OK"), std::string::npos) << out;
    ASSERT_EQ(Run("show p.xml H1", &out), 0) << out;
    const std::map<int, std::string> names = host::testing::ShownPortNames(out);
    // The drive stores its own port's texts, a child module those of the port it stands for.
    const std::map<std::string, std::string> saved = host::testing::StoredFacts(ReadFile("p.xml"));
    Texts texts;
    for (const auto& [port, name] : names) {
      const std::string module = port == 0 ? "H1" : "H1/" + std::to_string(port);
      const auto description = saved.find(module + "|Port" + std::to_string(port) + "Description");
      texts[port] = {name, description == saved.end() ? "(none)" : description->second};
    }
    EXPECT_EQ(texts, c.texts) << out;
  }
}

}  // namespace
