// drivehost compare through the comparison thread (`--engine dialogs`) where the only differences are port devices
// the transfer asked for cannot carry: a peripheral on the drive that the project lacks (a download cannot take it
// from the drive) or one in the project that the drive lacks (a download cannot give it to the drive; the upload of
// one port leaves the other ports' devices). Such a run is no drive in sync: its own line names the devices that
// stay and what the transfer does about them, and the project is left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drivehost_compare_table.h"

namespace host::testing::comparetable {
namespace {

TEST_F(DriveHostCompareTable, ATransferThatCannotCarryTheDifferingDevicesNamesThemAndNeverCallsTheDriveInSync) {
  // The standard drive's project holding the human interface module at port 3, made by taking it from a drive that
  // has it.
  const std::string drivePeripheral = FileOf(Variant::Peripheral);
  std::ofstream(folder_ / "take.txt") << "dialog 9008 { press 7553 }\n";
  std::filesystem::copy_file(folder_ / "Std.xml", folder_ / "Std-him.xml");
  std::string out;
  ASSERT_EQ(Run("--network " + drivePeripheral + " compare Std-him.xml Std --engine dialogs --ui take.txt", &out), 0)
      << out;
  ASSERT_FALSE(ChildModuleText(Text(folder_ / "Std-him.xml"), "Std", "3").empty()) << out;

  const std::string onDrive = "Drive:; Port 3: Human Interface Module";
  const std::string inProject = "Project:; Port 3: Human Interface Module";
  const std::string downloadKeeps = "A download writes the project's values alone: it cannot give the drive a device";
  const std::string portUploadKeeps = "The upload of one port takes that port's values alone";
  struct Case {
    const char* module;
    const char* source;   // the project file the case starts from
    std::string network;
    const char* options;  // after --engine dialogs
    std::string side;     // the side of the box's list that holds the device
    std::string reason;   // what the run says about the devices that stay
  };
  const Case cases[] = {
      // A peripheral on the drive alone: each family whose download runs without the devices question (the
      // standard drive, behind the Ethernet bridge too, and the multi-drive module), the whole drive, port 0's menu
      // and the adapter's port; the safety-card drive, which refuses the drive's devices, by the download of one port.
      {"Std", "Std.xml", drivePeripheral, "--download", onDrive, downloadKeeps},
      {"Far", "Far.xml", drivePeripheral, "--download", onDrive, downloadKeeps},
      {"MD", "MD.xml", drivePeripheral, "--download", onDrive, downloadKeeps},
      {"Std", "Std.xml", drivePeripheral, "--download --port 0", onDrive, downloadKeeps},
      {"Std", "Std.xml", drivePeripheral, "--download --port 0 --all", onDrive, downloadKeeps},
      {"MD", "MD.xml", drivePeripheral, "--download --port 5", onDrive, downloadKeeps},
      {"Saf", "Saf.xml", drivePeripheral, "--download --port 0", onDrive, downloadKeeps},
      // A peripheral in the project alone: the transfer of one port, the peripheral's own port among them (no device
      // of the drive pairs with it).
      {"Std", "Std-him.xml", FileOf(Variant::AsProjected), "--port 0", inProject, portUploadKeeps},
      {"Std", "Std-him.xml", FileOf(Variant::AsProjected), "--port 5", inProject, portUploadKeeps},
      {"Std", "Std-him.xml", FileOf(Variant::AsProjected), "--download --port 5", inProject, downloadKeeps},
      {"Std", "Std-him.xml", FileOf(Variant::AsProjected), "--port 3", "",
       "The drive has no device matching the project's device at this port; nothing can be uploaded."},
      {"Std", "Std-him.xml", FileOf(Variant::AsProjected), "--download --port 3", "",
       "The drive has no device matching the project's device at this port; nothing can be downloaded."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " from " + c.source + " " + c.options);
    const std::string file = std::string(c.module) + "-case.xml";
    std::filesystem::copy_file(folder_ / c.source, folder_ / file, std::filesystem::copy_options::overwrite_existing);
    const std::string before = Text(folder_ / file);
    EXPECT_EQ(Run("--network " + c.network + " compare " + file + " " + c.module + " --engine dialogs " + c.options,
                  &out),
              1)
        << out;
    const std::vector<std::string> steps = ResultSteps(out, c.module);
    ASSERT_EQ(steps.size(), 1u) << out;
    const std::string& result = steps.front();
    EXPECT_EQ(result.find(kInSyncOverruled), std::string::npos) << "called the drive in sync\n" << out;
    EXPECT_EQ(result.rfind("differences found at port 3; ", 0), 0u) << out;
    EXPECT_NE(result.find(c.side), std::string::npos) << out;
    EXPECT_NE(result.find(c.reason), std::string::npos) << out;
    EXPECT_NE(result.find("(state 8: stopped)"), std::string::npos) << out;
    EXPECT_TRUE(Text(folder_ / file) == before) << "the run changed the project\n" << out;
  }
}

// Where something else differs too, the detailed download goes on: its dialog says from its start that the
// devices that differ stay as the drive holds them, and the run writes parameter 1 alone.
TEST_F(DriveHostCompareTable, TheDetailedDownloadSaysTheDevicesThatDifferStay) {
  std::ofstream(folder_ / "both.xml") << NetworkText(Variants({Variant::Peripheral, Variant::ParameterOne}));
  std::ofstream(folder_ / "download.txt") << "dialog 9023 { dump; press 7562 }\n";
  for (const char* module : {"Std", "Far", "MD"}) {
    SCOPED_TRACE(module);
    const std::string file = std::string(module) + "-case.xml";
    std::filesystem::copy_file(folder_ / (std::string(module) + ".xml"), folder_ / file,
                               std::filesystem::copy_options::overwrite_existing);
    std::string out;
    EXPECT_EQ(Run("--network both.xml compare " + file + " " + module + " --engine dialogs --download --ui download.txt",
                  &out),
              1)
        << out;
    const std::string text = DumpedControl(out, 9023, "STATIC id=7501 ");
    EXPECT_NE(text.find("the devices at port 3 stay on the drive as it holds them"), std::string::npos) << out;
    EXPECT_NE(text.find("Tick the project's ports to download into the drive."), std::string::npos) << out;
    const std::vector<std::string> steps = ResultSteps(out, module);
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [](const std::string& step) { return step.rfind("download into the drive, port ", 0) == 0; }),
              1)
        << out;
    EXPECT_NE(std::find(steps.begin(), steps.end(), "download into the drive, port 0: parameter 1: 500 -> 0"),
              steps.end())
        << out;
    EXPECT_NE(out.find(std::string(kAccountLine) + "port 3: Device: project no device, drive " + kPeripheral),
              std::string::npos)
        << out;
  }
}

}  // namespace
}  // namespace host::testing::comparetable
