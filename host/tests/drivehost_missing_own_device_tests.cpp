// A stored drive module whose project lacks the drive's own device definition, though the drive database holds
// the drive: the open (which must still take such a file, the model writes that shape for a drive without a
// database) says what is missing in the project rather than asking for a database file, and an OK of the
// definition dialog, which has no device of the drive to define, is reported as what it is (nothing applied, exit
// 2), not as a Cancel, the file left as it was.
#include <string>

#include "drivehost_fixture.h"

namespace {

class DriveHostMissingOwnDevice : public host::testing::DriveHostFixture {
 protected:
  static bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
  // Cuts the first element `<name>...</name>` out of `text`; fails the case when `text` lacks it.
  static void CutElement(std::string& text, const std::string& name) {
    const size_t start = text.find("<" + name + ">");
    ASSERT_NE(start, std::string::npos) << name;
    const std::string close = "</" + name + ">";
    const size_t end = text.find(close, start);
    ASSERT_NE(end, std::string::npos) << name;
    text.erase(start, end + close.size() - start);
  }
};

TEST_F(DriveHostMissingOwnDevice, TheOpenNamesTheMissingDefinitionAndOKIsNoCancel) {
  // The drive's own definition cut out alone, or with the whole public store of the drive's module.
  for (const char* cut : {"Port0DeviceDefinition", "public"}) {
    SCOPED_TRACE(cut);
    PrepareStandardDrive();
    std::string text = ReadFile("p.xml");
    CutElement(text, cut);
    Write("p.xml", text);

    std::string out;
    ASSERT_EQ(Run("show p.xml Drive1", &out), 0) << out;
    EXPECT_TRUE(Has(out, "revision valid 1, config code valid 1")) << out;
    EXPECT_TRUE(Has(out, "Error (Drive1): Failed to create host device.  The project stores no device definition for "
                         "the drive of Drive1 - 20-123-E (its stored property Port0DeviceDefinition is missing), "
                         "though the drive database holds v3.001, config code 1."))
        << out;
    EXPECT_FALSE(Has(out, "Missing drive database file")) << out;

    Write("ok.txt", "dialog any { press 1 }\n");
    EXPECT_EQ(Run("define p.xml Drive1 --ui ok.txt", &out), 2) << out;
    EXPECT_FALSE(Has(out, "cancelled")) << out;
    EXPECT_TRUE(Has(out, "[failed] define: Drive1: OK applied nothing: the module has no drive device to define "
                         "(drive model: 116 "))
        << out;
    EXPECT_EQ(ReadFile("p.xml"), text) << "the file is left as it was";
  }
}

}  // namespace
