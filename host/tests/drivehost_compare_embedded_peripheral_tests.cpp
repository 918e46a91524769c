// drivehost compare and the drive with an embedded controller (type 125), whose project holds no peripherals, with a
// human interface module at port 3 on the drive: the thread's detailed upload 9008 never offers that port, and its
// detailed download 9023 cannot remove the device. What each dialog says must be what it offers: it names the
// device that stays and why, and advises ticking ports only where a port stands ticked and its transfer button can
// be pressed.
#include <gtest/gtest.h>

#include <string>

#include "drivehost_compare_table.h"

namespace host::testing::comparetable {
namespace {

TEST_F(DriveHostCompareTable, TheEmbeddedControllersTransferDialogsSayTheDrivesDeviceStays) {
  struct Case {
    const char* what;
    std::set<Variant> kinds;
    bool download;
    bool offered;  // a port stands ticked for the transfer: parameter 1 differs at port 0
  };
  const Case cases[] = {
      {"the upload, the device alone", {Variant::Peripheral}, false, false},
      {"the download, the device alone", {Variant::Peripheral}, true, false},
      {"the upload, parameter 1 as well", {Variant::Peripheral, Variant::ParameterOne}, false, true},
      {"the download, parameter 1 as well", {Variant::Peripheral, Variant::ParameterOne}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int dialog = c.download ? 9023 : 9008;
    std::ofstream(folder_ / "device.xml") << NetworkText(Variants(c.kinds), "F1");
    std::ofstream(folder_ / "look.txt") << "dialog " << dialog << " { dump }\n";
    std::filesystem::copy_file(folder_ / "F1.xml", folder_ / "F1-device.xml",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string before = Text(folder_ / "F1-device.xml");
    std::string out;
    EXPECT_EQ(Run(std::string("--network device.xml compare F1-device.xml F1 --engine dialogs --ui look.txt") +
                      (c.download ? " --download" : ""),
                  &out),
              1)
        << out;
    const std::string text = DumpedControl(out, dialog, "STATIC id=7501 ");
    const std::string button = DumpedControl(out, dialog, c.download ? "BUTTON id=7562 " : "BUTTON id=7553 ");
    ASSERT_FALSE(text.empty()) << out;
    ASSERT_FALSE(button.empty()) << out;
    // The device that stays, named with why.
    EXPECT_NE(text.find(c.download ? "A download cannot remove the drive's device at port 3"
                                   : "The project cannot take the drive's device at port 3"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("holds no peripherals"), std::string::npos) << text;
    // Ticks are advised only where a ticked port's transfer can be pressed.
    EXPECT_EQ(text.find("Tick the") != std::string::npos, c.offered) << text;
    EXPECT_EQ(button.find(" disabled") == std::string::npos, c.offered) << button;
    EXPECT_EQ(text.find("Nothing else differs.") != std::string::npos, !c.offered) << text;
    // The built-in answer (Cancel) moves nothing, and the device stays named.
    EXPECT_TRUE(Text(folder_ / "F1-device.xml") == before) << out;
    EXPECT_NE(out.find(std::string(kAccountLine) + "port 3: Device: project no device, drive " + kPeripheral),
              std::string::npos)
        << out;
  }
}

}  // namespace
}  // namespace host::testing::comparetable
