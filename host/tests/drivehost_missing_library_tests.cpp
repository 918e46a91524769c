// A library that register installed and the registry still names, deleted afterwards: every command but
// register stops at once, naming the file and the repair, and register puts it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "drivehost_fixture.h"

namespace {

class DriveHostMissingLibraryTest : public host::testing::DriveHostFixture {};

TEST_F(DriveHostMissingLibraryTest, AMissingLibraryIsNamedAtOnceWithTheRepair) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  ASSERT_EQ(Run("add p.xml --type 123 --name Drive1 --address 192.168.1.20 --no-define", &out), 0) << out;
  struct Case {
    const char* folder;  // below C:\Program Files
    const char* library;
    const char* args;    // a command that loads the library
  };
  const Case cases[] = {
      {"Drives", "Olbrecht.dll", "show p.xml Drive1"},
      {"Host", "host.dll", "add p.xml --type 110 --name Node1 --address 12 --no-define"},
      {"DriveDB", "DriveDB.dll", "compare p.xml Drive1 --timeout 20"},
  };
  const std::string before = [&] {
    Run("show p.xml", &out);
    return out;
  }();
  for (const Case& c : cases) {
    const std::filesystem::path file = folder_ / "root" / "C" / "Program Files" / c.folder / c.library;
    ASSERT_TRUE(std::filesystem::remove(file)) << file;
    EXPECT_EQ(Run(c.args, &out), 2) << c.library << "\n" << out;
    EXPECT_NE(out.find("[failed] libraries: C:\\Program Files\\" + std::string(c.folder) + "\\" + c.library +
                       " is missing, though its classes are registered; nothing was run: run drivehost register to "
                       "install it again"),
              std::string::npos)
        << c.library << "\n" << out;
    EXPECT_EQ(out.find("time-out"), std::string::npos) << c.library << "\n" << out;
    EXPECT_EQ(out.find("not yet available"), std::string::npos) << c.library << "\n" << out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    ASSERT_EQ(Run("show p.xml", &out), 0) << c.library << "\n" << out;
    EXPECT_EQ(out, before) << c.library;
  }
}

}  // namespace
