// The drive page's drive file import into a drive whose device's stored data could not be loaded (a script the
// host could not give): that device's instance holds defaults, so nothing the import compares, keeps or puts back
// of it may be read from there. Each import is run on the same project twice, the device loaded and not, in
// drivehost processes of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "drivehost_stored_device_fixture.h"

namespace {

using DriveHostLoadKeepsImport = host::testing::DriveHostStoredDevices;
using host::testing::kAdapterScript20Fault;
using host::testing::kEveryScript20Fault;
using host::testing::kPeripheralScript20Fault;
using host::testing::WithoutSignatures;

// Each import of a drive file into Drive1 (its adapter at port 5 with datalink A enabled in its script 20, a human
// interface module at port 3 with a script 20 of its own), with the device's script 20 that the host could not
// give: the project it saves is byte for byte (but signatures) the one the same import saves from the project
// loaded whole. A failed import puts the project back as it was before, the device's script among it, and so does
// the dialog cancelled. The module definition's Import opens the same dialog on the same project, then OK.
TEST_F(DriveHostLoadKeepsImport, AnImportIntoADeviceWhoseStoredDataWasNotLoadedDoesWhatItDoesLoaded) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  std::string start = ReadFile("p.xml");
  GiveThePeripheralAScript20(start);
  // The adapter's subnet mask 255.255.255.0 and gateway 192.168.1.1 (parameters 8 to 15), which an import keeps.
  Replace(start,
          "Data=\"515843503a0000005056030000000500000004000000c000000005000000a80000000600000001000000070000001400000029"
          "000000010000000000000000000000\"",
          "Data=\"515843507a0000005056030000000d00000004000000c000000005000000a8000000060000000100000007000000140000000800"
          "0000ff00000009000000ff0000000a000000ff0000000b000000000000000c000000c00000000d000000a80000000e000000010000"
          "000f0000000100000029000000010000000000000000000000\"");
  if (HasFatalFailure()) return;
  // The file's adapter in place of the human interface module at port 3.
  std::filesystem::create_directories(folder_ / "root" / "C" / "Projects");
  Write("root/C/Projects/port3.drv",
        "<DriveFile version=\"1\"><Device brand=\"1\" language=\"0\" family=\"20\" config=\"1\" rev=\"3.1\"/>"
        "<Port n=\"3\" brand=\"1\" language=\"0\" family=\"0\" config=\"9\" rev=\"2.2\"/>"
        "<Port n=\"5\" brand=\"1\" language=\"0\" family=\"0\" config=\"32\" rev=\"2.2\"/></DriveFile>");
  const std::string driveFiles = "C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\";
  auto ticked = [](const std::string& file, const std::string& tick) {
    return "file-open { choose \"" + file + "\" }\ndialog 9025 { tree 7574 { state-click \"" + tick +
           "\" }; press 7573 }\n";
  };
  auto import = [&](const std::string& file, const std::string& tick) {
    return "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\n" + ticked(file, tick);
  };
  const std::string page = "page p.xml Drive1 --page drive --ui import.txt";
  const std::string definition = "define p.xml Drive1 --ui import.txt";
  auto defined = [&](const std::string& file, const std::string& tick) {
    return "dialog 153 { press 303; press 1 }\n" + ticked(file, tick);
  };
  struct Case {
    const char* name;
    const char* fault;  // the device's script 20 not given
    std::string ui;
    const char* failure;  // a host call that fails the import part of the way, or ""
    bool leavesProject;   // the import changes nothing (it fails, or is cancelled)
    std::string command;  // the drive page's or the module definition's, with the script import.txt
  };
  const Case cases[] = {
      {"the adapter at its own port", kAdapterScript20Fault, import(driveFiles + "F1-drive20.drv", "5 Ethernet Adapter"),
       "", false, page},
      {"the whole drive", kAdapterScript20Fault, import(driveFiles + "F1-drive20.drv", "Drive file"), "", false, page},
      // The device read again as the dialog opened is saved as the project stores it, though nothing was imported.
      {"the dialog cancelled", kAdapterScript20Fault,
       "tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\nfile-open { choose \"" + driveFiles +
           "F1-drive20.drv\" }\ndialog 9025 { press 7565 }\n",
       "", true, page},
      {"a peripheral replaced, the import failing after", kPeripheralScript20Fault,
       import("C:\\Projects\\port3.drv", "3 Ethernet Adapter 9") + "msgbox any { answer 1 }\n",
       "--fault 'ICompositeModule.CreateChildModule=E_FAIL:\"refused\"' ", true, page},
      // Read again as the dialog opens, the script still cannot be had: the device put back into its child
      // module leaves what that stores.
      {"a peripheral never loaded replaced, the import failing after", kEveryScript20Fault,
       import("C:\\Projects\\port3.drv", "3 Ethernet Adapter 9") + "msgbox any { answer 1 }\n",
       "--fault 'ICompositeModule.CreateChildModule=E_FAIL:\"refused\"' ", true, page},
      {"the module definition's of the adapter at its own port", kAdapterScript20Fault,
       defined(driveFiles + "F1-drive20.drv", "5 Ethernet Adapter"), "", false, definition},
      {"the module definition's of the whole drive", kAdapterScript20Fault,
       defined(driveFiles + "F1-drive20.drv", "Drive file"), "", false, definition},
      {"the module definition's of a peripheral, failing after", kPeripheralScript20Fault,
       defined("C:\\Projects\\port3.drv", "3 Ethernet Adapter 9") + "msgbox any { answer 1 }\n",
       "--fault 'ICompositeModule.CreateChildModule=E_FAIL:\"refused\"' ", true, definition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("import.txt", c.ui);
    const std::string command = std::string(c.failure) + c.command;
    std::string out;
    Write("p.xml", start);
    ASSERT_EQ(Run(command, &out), 0) << out;
    const std::string loaded = WithoutSignatures(ReadFile("p.xml"));
    if (c.leavesProject) ASSERT_EQ(loaded, WithoutSignatures(start)) << out;
    else ASSERT_NE(DriveStored(loaded), DriveStored(WithoutSignatures(start))) << out;

    Write("p.xml", start);
    ASSERT_EQ(Run(c.fault + command, &out), 0) << out;
    const std::string marked = WithoutSignatures(ReadFile("p.xml"));
    EXPECT_EQ(DriveFactsChanged(loaded, marked), std::set<std::string>());
    EXPECT_EQ(marked, loaded) << out;
  }
}

// The adapter's script 20 that the host never gives, not even as the import's dialog opens: an import that would
// give the adapter the file's configuration with the addresses the project stores is refused, naming the adapter,
// for those addresses are unknown; the project stays as it was.
TEST_F(DriveHostLoadKeepsImport, AnImportThatKeepsTheAddressesOfAnAdapterNeverLoadedIsRefused) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  const std::string start = ReadFile("p.xml");
  const std::string box =
      "msgbox text=\"The settings the project stores for its communication module (port 5) could not be read, so the "
      "import cannot keep its addresses. Nothing was imported: untick port 5 and the drive, or import again once the "
      "project's module can be read.\" { answer 1 }\n";
  for (const char* tick : {"5 Ethernet Adapter", "Drive file"}) {
    SCOPED_TRACE(tick);
    Write("import.txt", std::string("tree 1039 { rclick \"0 Drive 20\" }\nmenu { pick 32036 }\nfile-open { choose "
                                    "\"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\F1-drive20.drv\" }\n"
                                    "dialog 9025 { tree 7574 { state-click \"") +
                            tick + "\" }; press 7573; press 7565 }\n" + box);
    Write("p.xml", start);
    std::string out;
    ASSERT_EQ(Run(std::string(kEveryScript20Fault) + "page p.xml Drive1 --page drive --ui import.txt", &out), 0)
        << out;
    EXPECT_EQ(ReadFile("p.xml"), start);
  }
}

}  // namespace
