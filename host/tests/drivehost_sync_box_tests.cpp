// drivehost's module definition of the default network's drive synchronised with the drive through the sync
// to drive button: after the synchronisation the dialog says so in an OK box, which the script sees and answers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "drivehost_fixture.h"

namespace {

class DriveHostSyncBoxTest : public host::testing::DriveHostFixture {};

TEST_F(DriveHostSyncBoxTest, AFullSyncEndsWithAnOkBoxThatSaysTheDefinitionWasSynchronised) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20 --no-define", &out), 0) << out;
  // The path browser answers Drive1's path; the full synchronisation is chosen; the box after it, an OK box
  // (style 0, OK alone) with the text and caption of its own, is answered OK; the dialog's OK is then confirmed.
  // A step the run does not reach fails the define.
  std::ofstream(folder_ / "sync.txt")
      << "ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30\"\n"
         "dialog 153 { press 277; press 1 }\n"
         "dialog 210 { press 293 }\n"
         "msgbox text=\"The module definition was synchronised with the drive.\" caption=\"Drive Definition\" "
         "style= 0 { answer 1 }\n"
         "msgbox text~\"The definition was read from the drive.\" { answer 6 }\n";
  EXPECT_EQ(Run("define p.xml Drive1 --ui sync.txt", &out), 0) << out;
  EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
  EXPECT_NE(out.find("[ok] define: Drive1: S_OK, dirty"), std::string::npos) << out;
  // The box was registered with the host's dialog manager while it was open, and is no longer.
  EXPECT_EQ(out.find("left registered"), std::string::npos) << out;
}

// A module with no drive at its address, synchronised with the path browser left to pick the module's own drive:
// Full and Partial Match (where offered) read the drive at the module's address and say that it could not be read,
// as they do when the browser is given that path, and the module stays as it was.
TEST_F(DriveHostSyncBoxTest, ASyncWithNoDriveAtTheModulesAddressSaysTheDriveCouldNotBeRead) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  struct Case {
    const char* add;
    int dialog;
    int button;  // 293 Full Match, 296 Partial Match
  };
  const Case cases[] = {{"--type 123 --name E1 --address 192.168.1.77", 153, 293},
                        {"--type 123 --name E1 --address 192.168.1.77", 153, 296},
                        {"--type 128 --name E2 --address 192.168.1.78", 9026, 293}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.add) + " " + std::to_string(c.button));
    const std::string add = c.add;
    const size_t at = add.find("--name ") + 7;
    const std::string name = add.substr(at, add.find(' ', at) - at);
    if (Run("show p.xml " + name, &out) != 0) { ASSERT_EQ(Run("add p.xml " + add + " --no-define", &out), 0) << out; }
    std::ifstream before(folder_ / "p.xml", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    std::ofstream(folder_ / "sync.txt") << "dialog " << c.dialog << " { press 277; press 2 }\ndialog 210 { press "
                                        << c.button
                                        << " }\nmsgbox text=\"The drive on the network could not be read.\" "
                                           "{ answer 1 }\n";
    EXPECT_EQ(Run("define p.xml " + name + " --ui sync.txt", &out), 0) << out;
    EXPECT_NE(out.find("[ok] define: " + name + ": cancelled"), std::string::npos) << out;
    std::ifstream after(folder_ / "p.xml", std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()) == stored);
  }
}

}  // namespace
