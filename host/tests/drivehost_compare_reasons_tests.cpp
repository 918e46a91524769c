// drivehost compare of a drive whose devices do not all answer what the drive model reads: with either engine
// the run stops (exit 2) and says which device lacks which value, as the network was made to lack it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

class DriveHostCompareReasons : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    ASSERT_EQ(Run("new p.xml", &out), 0) << out;
    ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out), 0) << out;
  }
  // The default network with `from` replaced by `to`, as the case's network file.
  std::string Network(const std::string& from, const std::string& to) {
    std::ifstream in(std::string(KPL_BIN_DIR) + "/DefaultNetwork.xml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    std::ofstream(folder_ / "network.xml") << text;
    return (folder_ / "network.xml").string();
  }
  // The report's line of the compare step.
  static std::string CompareLine(const std::string& out) {
    const size_t at = out.find("] compare: Drive1: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  }
};

// The adapter at port 5 is the only device of the default network that reports its configuration-change value
// itself (the drive's comes from its database): without it, or enabled without the enabled value, the drive
// model cannot read the drive, and the reason names the adapter's port and the attribute it lacks.
TEST_F(DriveHostCompareReasons, ADeviceWithoutItsConfigurationChangeValueIsNamedWithWhatItLacks) {
  struct Case {
    const char* name;
    const char* replacement;  // of the adapter's value (attribute 23)
    int attribute;            // the one the reason must name
  };
  const Case cases[] = {{"no value", "", 23},
                        {"enabled without the enabled value", "<Flag id=\"120\" value=\"1\"/>", 24}};
  for (const Case& c : cases) {
    const std::string network = Network("<Attr id=\"23\" value=\"0\"/>", c.replacement);
    for (const char* engine : {"worker", "dialogs"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + engine + " engine");
      std::string out;
      EXPECT_EQ(Run("--network '" + network + "' compare p.xml Drive1 --engine " + engine, &out), 2) << out;
      const std::string line = CompareLine(out);
      EXPECT_EQ(line.rfind("] compare: Drive1: The drive answered at the drive path, but its ", 0), 0u) << out;
      EXPECT_NE(line.find(" at port 5 does not report its configuration-change value (device attribute " +
                          std::to_string(c.attribute) + ")"),
                std::string::npos)
          << out;
      EXPECT_NE(line.find("Nothing was compared."), std::string::npos) << out;
      EXPECT_EQ(out.find("Close the properties and open them again"), std::string::npos) << out;
    }
  }
  // With the value the same run goes through.
  std::string out;
  EXPECT_EQ(Run("--network '" + Network("<Attr id=\"23\" value=\"0\"/>", "<Attr id=\"23\" value=\"0\"/>") +
                    "' compare p.xml Drive1",
                &out),
            0)
      << out;
}

}  // namespace
