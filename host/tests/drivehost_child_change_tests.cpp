// A child-module change that the host reports to a drive of the port layout resets the drive's model. The
// drive's peripherals live in the host's child modules; the reset must leave them there, so that what a save
// writes and a later command reads back still holds the communication module at port 5 with its properties
// and scripts.
#include <fstream>
#include <sstream>
#include <string>

#include "drivehost_fixture.h"

namespace {

class ChildChangeTest : public host::testing::DriveHostFixture {
 protected:
  // The lines that `show --props --scripts` prints for child 5, without the signatures (each save signs anew).
  static std::string ChildFive(const std::string& shown) {
    std::istringstream lines(shown);
    std::string line, child;
    bool inside = false;
    while (std::getline(lines, line)) {
      if (line.rfind("  child ", 0) == 0) inside = line.rfind("  child 5:", 0) == 0;
      else if (line.rfind("    ", 0) != 0) inside = false;
      if (inside && line.find("signature") == std::string::npos) child += line + "\n";
    }
    return child;
  }
};

TEST_F(ChildChangeTest, TheDrivesPeripheralsOutliveAChildChangeASaveAndAReopen) {
  PrepareStandardDrive();
  std::string before;
  ASSERT_EQ(Run("show p.xml Drive1 --props --scripts", &before), 0) << before;
  const std::string childBefore = ChildFive(before);
  for (const char* expected : {"  child 5: ", "Ethernet Adapter", "    property Port5DeviceDefinition = ",
                               "    property Port5Type = bstr:\"Ethernet Adapter\"", "    script 61 "})
    ASSERT_NE(childBefore.find(expected), std::string::npos) << expected << "\n" << before;
  ASSERT_NE(before.find("  model: config id 1, comm module port 5\n"), std::string::npos) << before;

  // The host's events for a child module added and for one removed both reset the model.
  for (const char* mask : {"0x200020", "0x200010"}) {
    SCOPED_TRACE(mask);
    std::ofstream(folder_ / "s.txt") << "open p.xml\nevent p.xml Drive1 component " << mask
                                     << "\nshow p.xml Drive1\nsave p.xml\n";
    std::string session;
    ASSERT_EQ(Run("session s.txt", &session), 0) << session;
    // The reset model has its peripheral and reads the comm module's port that the module stores.
    for (const char* expected : {"[ok] event: component to 1 sink(s)", "  model: config id 1, comm module port 5\n",
                                 "  model: port 5: instance ", "  model: 100 Module OK;"})
      EXPECT_NE(session.find(expected), std::string::npos) << expected << "\n" << session;

    std::string after;
    ASSERT_EQ(Run("show p.xml Drive1 --props --scripts", &after), 0) << after;
    EXPECT_NE(after.find("  model: config id 1, comm module port 5\n"), std::string::npos) << after;
    EXPECT_NE(after.find("  property CommModulePort = bstr:\"5\"\n"), std::string::npos) << after;
    EXPECT_NE(after.find("  model: port 5: instance "), std::string::npos) << after;
    EXPECT_EQ(ChildFive(after), childBefore) << after;
  }
}

// A drive's child module is a port of the drive's configuration: delete refuses it, pointing to the drive's
// definition, and the child, the drive and its model's port 5 stay as they were.
TEST_F(ChildChangeTest, DeleteLeavesADrivesChildToItsDefinition) {
  PrepareStandardDrive();
  std::string before;
  ASSERT_EQ(Run("show p.xml Drive1 --props --scripts", &before), 0) << before;
  std::ofstream(folder_ / "d.txt") << "open p.xml\ndelete p.xml 5\nsave p.xml\n";
  std::string out;
  ASSERT_EQ(Run("session d.txt", &out), 2) << out;
  EXPECT_NE(out.find("[failed] delete: 5 is the child module at port 5 of Drive1: delete does not remove a drive's "
                     "adapter or card"),
            std::string::npos)
      << out;
  ASSERT_EQ(Run("show p.xml Drive1 --props --scripts", &out), 0) << out;
  EXPECT_EQ(ChildFive(out), ChildFive(before)) << out;
  for (const char* expected : {"  model: 100 Module OK;", "  model: port 0: instance ", "  model: port 5: instance ",
                               "  property Port0DeviceDefinition = "})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

}  // namespace
