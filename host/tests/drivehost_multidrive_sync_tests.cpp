// drivehost's synchronisation of a multi-drive module with its drive system online ("Sync to Drive" in the
// definition dialog). The project names its slot drives Pump_1 (slot 0) and Fan_1 (slot 1) and describes them; the
// synchronisation builds the module's tree afresh from the drive system, and a slot whose drive the drive system
// holds again keeps the name and description the user gave it; a slot without a drive online is emptied.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"

namespace {

// What the drive system online holds besides its own drive at port 0 and the node adapter at port 5.
enum class Online {
  SameDrives,            // the drive of slot 1 as the project holds it
  OtherConfigAtPortOne,  // a drive of the same family in another configuration at port 1
  NothingAtPortOne,
  ThirdDriveAtPortTwo,   // the drive of slot 1 and one more at port 2, where the project holds none
};

// The drive system online in each state, its drives besides the one at port 0.
std::string MultiDriveNetworkText(Online online) {
  using host::testing::MultiDriveSlotDrive;
  std::string slotDrives;
  if (online == Online::SameDrives || online == Online::ThirdDriveAtPortTwo)
    slotDrives += MultiDriveSlotDrive(1, 0, "0x00A70002");
  if (online == Online::OtherConfigAtPortOne) slotDrives += MultiDriveSlotDrive(1, 1, "0x00A70003");
  if (online == Online::ThirdDriveAtPortTwo) slotDrives += MultiDriveSlotDrive(2, 0, "0x00A70004");
  return host::testing::MultiDriveSystemNetwork(slotDrives);
}

std::string NetworkFile(Online online) {
  switch (online) {
    case Online::SameDrives: return "same.xml";
    case Online::OtherConfigAtPortOne: return "config1.xml";
    case Online::NothingAtPortOne: return "projected.xml";
    case Online::ThirdDriveAtPortTwo: return "third.xml";
  }
  return "";
}

// The slot script with a description, as the user gives a drive both in the slot dialog.
std::string SlotScript(int slot, const std::string& cell, const std::string& name, const std::string& description) {
  return "ddb-answer UI-6 \"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>" +
         std::to_string(slot) +
         "</Port><VendorID>1</VendorID><Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0</ConfigCode>"
         "<MajorRev>3</MajorRev><MinorRev>1</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>\"\n"
         "dialog 103 { grid 221 { click " + cell + " }; press 1 }\n"
         "dialog 104 { type 288 \"" + name + "\"; type 289 \"" + description + "\"; press 1 }\n"
         "msgbox any { answer 6 }\n";
}

// "Sync to Drive" in the definition dialog, through the bridge to node 5, then OK and the save.
const char kSyncScript[] =
    "ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 04 02 05\"\n"
    "dialog 103 { press 277; press 1 }\n"
    "msgbox any { answer 1 }\n"
    "msgbox any { answer 6 }\n";

// The text of element `tag` in a saved project, or "(none)".
std::string ElementText(const std::string& file, const std::string& tag) {
  const std::string open = "<" + tag + ">";
  const size_t at = file.find(open);
  if (at == std::string::npos) return "(none)";
  const size_t end = file.find('<', at + open.size());
  return file.substr(at + open.size(), end - at - open.size());
}

class DriveHostMultiDriveSync : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("multidrive_sync", [this] { PrepareProject(); }));
  }

  // The module with Pump_1 at slot 0 and Fan_1 at slot 1, made once for the suite.
  void PrepareProject() {
    for (const Online online :
         {Online::SameDrives, Online::OtherConfigAtPortOne, Online::NothingAtPortOne, Online::ThirdDriveAtPortTwo})
      std::ofstream(folder_ / NetworkFile(online)) << MultiDriveNetworkText(online);
    std::ofstream(folder_ / "slot.txt") << SlotScript(0, "1 1", "Pump_1", "supply pump");
    std::ofstream(folder_ / "slot1.txt") << SlotScript(1, "5 1", "Fan_1", "exhaust fan");
    std::ofstream(folder_ / "sync.txt") << kSyncScript;
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    ASSERT_EQ(RunSession("--network " + NetworkFile(Online::NothingAtPortOne),
                         {"new p.xml", "add p.xml --type 7 --name Dnb --address 4",
                          "add p.xml --type 136 --code 35840 --name MD --address 5 --parent Dnb --ui slot.txt",
                          "define p.xml MD --ui slot1.txt"},
                         &out),
              0)
        << out;
    const std::string project = ReadFile("p.xml");
    ASSERT_EQ(ElementText(project, "Port0Name"), "Pump_1") << project;
    ASSERT_EQ(ElementText(project, "Port1Name"), "Fan_1") << project;
  }
};

// Each state of the drive system online: the names and descriptions of slots 0 to 2 after the synchronisation.
// Slot 0 holds the same drive online in every row and keeps its texts. A slot whose drive online is of the same
// family keeps its name, typed or default, and its description; a slot without a drive online is emptied; a drive
// online where the project holds none takes a default name no other slot holds, even where the project gives
// another slot a name the rebuilt tree first gave that drive.
TEST_F(DriveHostMultiDriveSync, SlotsHoldingADriveOfTheSameFamilyOnlineKeepTheirNamesAndDescriptions) {
  struct Row {
    Online online;
    const char* projectName1;  // slot 1's name in the project
    const char* name1;
    const char* description1;
    const char* name2;
  };
  const Row rows[] = {
      {Online::SameDrives, "Fan_1", "Fan_1", "exhaust fan", "(none)"},
      {Online::OtherConfigAtPortOne, "Fan_1", "Fan_1", "exhaust fan", "(none)"},
      {Online::NothingAtPortOne, "Fan_1", "(none)", "(none)", "(none)"},
      {Online::ThirdDriveAtPortTwo, "Fan_1", "Fan_1", "exhaust fan", "VK4_C"},
      {Online::ThirdDriveAtPortTwo, "VK4_C", "VK4_C", "exhaust fan", "VK4_A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NetworkFile(row.online) + " " + row.projectName1);
    std::string project = ReadFile("p.xml");
    const std::string fan = "<Port1Name>Fan_1</Port1Name>";
    ASSERT_NE(project.find(fan), std::string::npos) << project;
    project.replace(project.find(fan), fan.size(), std::string("<Port1Name>") + row.projectName1 + "</Port1Name>");
    Write("q.xml", project);
    std::string out;
    ASSERT_EQ(Run("--network " + NetworkFile(row.online) + " define q.xml MD --ui sync.txt", &out), 0) << out;
    EXPECT_NE(out.find("[ok] define: MD: S_OK, dirty"), std::string::npos) << out;
    project = ReadFile("q.xml");
    EXPECT_EQ(ElementText(project, "Port0Name"), "Pump_1") << project;
    EXPECT_EQ(ElementText(project, "Port0Description"), "supply pump") << project;
    EXPECT_EQ(ElementText(project, "Port1Name"), row.name1) << project;
    EXPECT_EQ(ElementText(project, "Port1Description"), row.description1) << project;
    EXPECT_EQ(ElementText(project, "Port2Name"), row.name2) << project;
    EXPECT_EQ(ElementText(project, "Port2Description"), "(none)") << project;
  }
}

// Slot 1's name and description edited in the definition dialog (the name replaced, "outdoor " typed before the
// description), then "Sync to Drive" in the same opening and OK: each state of the drive system online that keeps
// slot 1's texts keeps what the user typed, not the texts saved before the dialog opened, in the saved file and
// in the module a later command reads from it.
TEST_F(DriveHostMultiDriveSync, NamesAndDescriptionsTypedBeforeTheSynchronisationAreTheOnesKept) {
  const std::string edited =
      "ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 04 02 05\"\n"
      "dialog 103 { grid 221 { click 5 1 }; press 277; press 1 }\n"
      "dialog 104 { type 288 \"Fan_2\"; type 289 \"outdoor \"; press 1 }\n"
      "msgbox any { answer 1 }\n"
      "msgbox any { answer 6 }\n";
  Write("edit_sync.txt", edited);
  for (const Online online : {Online::SameDrives, Online::OtherConfigAtPortOne, Online::ThirdDriveAtPortTwo}) {
    SCOPED_TRACE(NetworkFile(online));
    Write("q.xml", ReadFile("p.xml"));
    std::string out;
    ASSERT_EQ(Run("--network " + NetworkFile(online) + " define q.xml MD --ui edit_sync.txt", &out), 0) << out;
    EXPECT_NE(out.find("[ok] define: MD: S_OK, dirty"), std::string::npos) << out;
    const std::string project = ReadFile("q.xml");
    EXPECT_EQ(ElementText(project, "Port0Name"), "Pump_1") << project;
    EXPECT_EQ(ElementText(project, "Port0Description"), "supply pump") << project;
    EXPECT_EQ(ElementText(project, "Port1Name"), "Fan_2") << project;
    EXPECT_EQ(ElementText(project, "Port1Description"), "outdoor exhaust fan") << project;
    ASSERT_EQ(Run("show q.xml MD", &out), 0) << out;
    EXPECT_NE(out.find("name \"Fan_2\""), std::string::npos) << out;
    EXPECT_EQ(out.find("Fan_1"), std::string::npos) << out;
  }
}

}  // namespace
