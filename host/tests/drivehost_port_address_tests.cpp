// A port address read one way wherever it stands: a drive's child module written at "05" is at port 5, so one
// beside the child at "5" is two children at one port, which open refuses naming both (no command could delete
// the extra one); alone it is kept as port 5. A multi-drive module's port address "05" is 5, as other addresses
// take leading zeros. A child port that is no port of the drive is refused at open.
#include <string>

#include "drivehost_fixture.h"

namespace {

class DriveHostPortAddressTest : public host::testing::DriveHostFixture {};

TEST_F(DriveHostPortAddressTest, AChildWrittenWithALeadingZeroIsAtThePortWithout) {
  PrepareStandardDrive();
  const std::string prepared = ReadFile("p.xml");
  const std::string child = "Address=\"5\" Name=\"5\"";
  const size_t childAt = prepared.find(child);
  ASSERT_NE(childAt, std::string::npos) << prepared;

  // A second child at "05" (its name following its port: 5 too, the UIds and the address given tell them apart).
  const size_t begin = prepared.rfind("<Module ", childAt);
  const size_t end = prepared.find("</Module>", childAt) + 9;
  std::string second = prepared.substr(begin, end - begin);
  Replace(second, "UId=\"2\"", "UId=\"7\"");
  Replace(second, child, "Address=\"05\" Name=\"05\"");
  std::string two = prepared;
  two.insert(end, second);
  Replace(two, "NextUId=\"3\"", "NextUId=\"8\"");
  Write("p.xml", two);
  std::string out;
  for (const char* command : {"save p.xml", "show p.xml", "page p.xml Drive1"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command, &out), 2) << out;
    EXPECT_TRUE(Has(out, "[failed] open: p.xml: line 9: child module 5 (UId 7) of Drive1: Address=\"05\" (5) is the address "
                         "of module 5 (UId 2) on the same network under Drive1"))
        << out;
    EXPECT_EQ(ReadFile("p.xml"), two);
  }

  // Alone, the child is at port 5: shown once, saved as the host writes it, and a second save writes the same.
  std::string alone = prepared;
  Replace(alone, child, "Address=\"05\" Name=\"05\"");
  Write("p.xml", alone);
  ASSERT_EQ(Run("save p.xml", &out), 0) << out;
  EXPECT_EQ(ReadFile("p.xml"), prepared);
  ASSERT_EQ(Run("show p.xml", &out), 0) << out;
  EXPECT_EQ(out.find("05"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "  model: config id 1, comm module port 5\n")) << out;
}

// A child's port that is no port of the drive would be read by the drive model as some other port (a word as
// port 0): open refuses it, naming the child and what is wrong, and leaves the file as it was.
TEST_F(DriveHostPortAddressTest, AChildPortThatIsNoPortOfTheDriveIsRefusedAtOpen) {
  PrepareStandardDrive();
  const std::string prepared = ReadFile("p.xml");
  const std::string child = "Address=\"5\" Name=\"5\"";
  ASSERT_NE(prepared.find(child), std::string::npos) << prepared;
  const char* const forms[] = {"x", "", "5x", "x5", "-1", "+5", " 5", "5 ", "15", "015", "99999999999", "0x5", "5.0"};
  std::string out;
  for (const char* form : forms) {
    SCOPED_TRACE(std::string("Address=\"") + form + "\"");
    std::string edited = prepared;
    Replace(edited, child, std::string("Address=\"") + form + "\" Name=\"5\"");
    Write("p.xml", edited);
    for (const char* command : {"open p.xml", "show p.xml"}) {
      SCOPED_TRACE(command);
      EXPECT_EQ(Run(command, &out), 2) << out;
      EXPECT_TRUE(Has(out, ": child module 5 (UId 2) of Drive1: Address=\"" + std::string(form) +
                               "\" is not a port 0-14 of the drive"))
          << out;
      EXPECT_TRUE(Has(out, "[failed] open: p.xml: line ")) << out;
      EXPECT_EQ(ReadFile("p.xml"), edited);
    }
  }
  // The ports at either end, written with leading zeros or without, are kept as the host writes them.
  for (const char* form : {"1", "01", "14", "0014", "00"}) {
    SCOPED_TRACE(form);
    std::string edited = prepared;
    Replace(edited, child, std::string("Address=\"") + form + "\" Name=\"5\"");
    Write("p.xml", edited);
    ASSERT_EQ(Run("show p.xml", &out), 0) << out;
  }
}

TEST_F(DriveHostPortAddressTest, AMultiDriveModuleAtPortAddressZeroFiveIsAtFive) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  ASSERT_EQ(Run("add p.xml --type 127 --name M1 --address 05 --no-define", &out), 0) << out;
  const std::string added = ReadFile("p.xml");
  EXPECT_TRUE(Has(added, "Name=\"M1\"")) << added;
  EXPECT_FALSE(Has(added, "Address=\"05\"")) << added;

  std::string zero = added;
  Replace(zero, "Address=\"5\" Name=\"M1\"", "Address=\"05\" Name=\"M1\"");
  Write("p.xml", zero);
  ASSERT_EQ(Run("save p.xml", &out), 0) << out;
  EXPECT_EQ(ReadFile("p.xml"), added);
}

}  // namespace
