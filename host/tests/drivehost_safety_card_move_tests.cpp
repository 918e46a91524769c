// drivehost define of a rating drive (type 142) with its integrated safety card, each step a process of its own:
// the card moved to another port in its properties dialog is the same card, whose child module follows it with
// the keying the user chose for it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

class DriveHostSafetyCardMoveTest : public host::testing::DriveHostFixture {
 protected:
  // The drive's child modules as "UId@Address keying", in the file's order.
  std::vector<std::string> Children(const std::string& file) {
    const std::string text = ReadFile(file);
    const std::regex child(
        "<Module UId=\"([0-9]+)\" Kind=\"Child\"[^>]* Address=\"([0-9]+)\"[^>]* KeyingID=\"([0-9]+)\"");
    std::vector<std::string> children;
    for (std::sregex_iterator it(text.begin(), text.end(), child), end; it != end; ++it)
      children.push_back((*it)[1].str() + "@" + (*it)[2].str() + " keying " + (*it)[3].str());
    return children;
  }
};

TEST_F(DriveHostSafetyCardMoveTest, AMovedCardKeepsItsChildModuleAndKeying) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  struct Case {
    const char* keying;       // the choice in the card's dialog
    const char* keyingIndex;  // its index there
    const char* keyingId;     // what the card's child stores
    bool changed;             // not the card's default choice: the drive asks to apply the change
  };
  const Case cases[] = {{"Exact Match", "index:0", "0", true}, {"Compatible Module", "index:1", "1", false}};
  Write("card.txt",
        "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\nmsgbox any { answer 6 }\n");
  // The card moved from port 1 to port 3 (the third port offered).
  Write("move.txt", "dialog 9026 { press 305; press 1 }\ndialog 294 { select 271 \"index:2\"; press 1 }\n"
                    "msgbox any { answer 6 }\n");
  Write("look.txt", "dialog 9026 { press 305; press 2 }\ndialog 294 { dump; press 2 }\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keying);
    Write("add.txt", "new p.xml --force\nadd p.xml --type 142 --name S1 --address 192.168.1.42 --no-define\n");
    ASSERT_EQ(Run("session add.txt", &out), 0) << out;
    ASSERT_EQ(Run("define p.xml S1 --ui card.txt", &out), 0) << out;
    Write("keying.txt", std::string("dialog 9026 { press 305; press 1 }\ndialog 294 { select 316 \"") + c.keyingIndex +
                            "\"; press 1 }\n" + (c.changed ? "msgbox any { answer 6 }\n" : ""));
    ASSERT_EQ(Run("define p.xml S1 --ui keying.txt", &out), 0) << out;
    // The comm module's child at port 5 and the card's at port 1.
    const std::vector<std::string> before = Children("p.xml");
    ASSERT_EQ(before.size(), 2u) << ReadFile("p.xml");
    ASSERT_EQ(before[1], std::string("3@1 keying ") + c.keyingId) << ReadFile("p.xml");

    ASSERT_EQ(Run("define p.xml S1 --ui move.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, "[ok] define: S1: S_OK, dirty")) << out;
    // The same child (its UId) at the card's new port, with the keying the user chose; nothing left at port 1.
    EXPECT_EQ(Children("p.xml"), (std::vector<std::string>{before[0], std::string("3@3 keying ") + c.keyingId}))
        << ReadFile("p.xml");

    ASSERT_EQ(Run("define p.xml S1 --ui look.txt", &out), 0) << out;
    EXPECT_TRUE(Has(out, "COMBOBOX id=271 \"3 - Safety card\"")) << out;
    EXPECT_TRUE(Has(out, std::string("COMBOBOX id=316 \"") + c.keying + "\"")) << out;
  }
}

}  // namespace
