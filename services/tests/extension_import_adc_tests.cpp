// The automatic device configuration settings an import file gives a drive's peripheral, through the host's
// import road with the drive module object: the drive database server's data as installed, its standard drive
// allowing ADC or not.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;

class ImportAdcTest : public ExtensionInHostTest {
 protected:
  // The server's data files as one file, the standard drive's ADC flag (122) set to `driveAllowsAdc`.
  static std::string InstalledData(bool driveAllowsAdc) {
    std::string inner;
    for (const char* name : {"10-drives.xml", "20-adapters.xml", "30-list-limits.xml", "40-peripheral-interfaces.xml"}) {
      std::ifstream in(kpl::test::sourcePath((std::string("drivedb/data/") + name).c_str()));
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string open = "<DriveDBStandIn version=\"1\">";
      const size_t from = text.find(open);
      const size_t to = text.rfind("</DriveDBStandIn>");
      EXPECT_TRUE(from != std::string::npos && to != std::string::npos) << name;
      if (from == std::string::npos || to == std::string::npos) return "";
      inner += text.substr(from + open.size(), to - from - open.size());
    }
    const std::string allowed = "<Flag id=\"122\"/>";
    const size_t drive = inner.find("<Template id=\"DRV20\"");
    const size_t flag = inner.find(allowed, drive);
    EXPECT_LT(flag, inner.find("</Template>", drive));
    if (!driveAllowsAdc) inner.replace(flag, allowed.size(), "<Flag id=\"122\" value=\"0\"/>");
    return "<DriveDBStandIn version=\"1\">" + inner + "</DriveDBStandIn>";
  }
  // The drive's adapter, its child at port 5.
  host::Module* Adapter() const {
    for (host::Module* child : drive_->Children())
      if (child->working.address == u"5") return child;
    return nullptr;
  }
};

// The adapter's settings the import file gives: kept where the drive can do ADC; where it cannot, switched off
// and named among the module's warnings, as the open names what a capability change switches off. The drive's
// own settings, which the file does not name, stay as they were.
TEST_F(ImportAdcTest, ThePeripheralSettingsOfAnImportFile) {
  struct Case {
    const char* what;
    bool driveAllowsAdc;
    host::AdcSettings given;
    host::AdcSettings kept;
    std::string warning;
  } cases[] = {
      {"the drive can do ADC", true, {true, true, true}, {true, true, true}, ""},
      {"the drive can do ADC, the file's mode off", true, {false, true, false}, {true, true, false}, ""},
      {"the drive cannot do ADC", false, {true, true, true}, {false, false, false},
       "Port 5: \"Enable Automatic Device Configuration\", \"Fail Drive Connection on Peripheral Error\" switched off: "
       "this drive cannot do automatic device configuration."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control().Reset();
    std::string error;
    ASSERT_TRUE(control().LoadData(InstalledData(c.driveAllowsAdc), &error)) << error;
    project_->Close();
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &extension_test::CreateObservedExtension;
    ASSERT_NE(AddDrive(), nullptr);
    host::Module* adapter = Adapter();
    ASSERT_NE(adapter, nullptr);
    const host::AdcSettings driveBefore = drive_->working.adc;
    ASSERT_EQ(adapter->working.adc.mode, c.driveAllowsAdc);
    drive_->pendingImport = host::PendingImport{};
    drive_->pendingImport->childAdc[adapter->uid()] = c.given;
    drive_->Commit();
    project_->importFile = true;  // saved as an import file, which alone may hold what is pending
    ASSERT_NE(Reopen(true), nullptr);
    ASSERT_NE(Adapter(), nullptr);
    EXPECT_EQ(Adapter()->working.adc, c.kept);
    EXPECT_EQ(drive_->working.adc, driveBefore);
    EXPECT_FALSE(drive_->pendingImport.has_value());
    std::string output;
    for (const std::u16string& line : project_->output) output += extension_test::Utf8(line) + "\n";
    if (c.warning.empty())
      EXPECT_EQ(output.find("switched off"), std::string::npos) << output;
    else
      EXPECT_NE(output.find(c.warning), std::string::npos) << output;
  }
}

}  // namespace
