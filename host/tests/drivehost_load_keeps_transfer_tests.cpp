// A download from a project whose device's stored data could not be loaded (its script 20 the host could not
// give): that device's instance holds defaults, not what the project stores of it, so neither engine writes it
// into the drive; the drive keeps its own values there, the user is told which port was left, and the project
// keeps what it stores. Each run by drivehost in a process of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drivehost_stored_device_fixture.h"

namespace {

using host::testing::kAdapterScript20Fault;
using host::testing::kDriveScriptFault;
using host::testing::kPeripheralScript20Fault;
using host::testing::WithoutSignatures;

class DriveHostLoadKeepsTransfer : public host::testing::DriveHostStoredDevices {
 protected:
// Drive1 as the project defines it (datalink A with parameter 5), the human interface module at port 3 holding
// `peripheralParameter3` as its parameter 3.
  static std::string NetworkWith(const char* peripheralParameter3) {
  std::string network = DefaultNetworkText();
  const std::string peripheral =
      std::string("    <Port n=\"3\" template=\"HIM0-19\" family=\"0\" config=\"19\" rev=\"1.1\" lang=\"0\" "
                  "languages=\"0\"\n"
                  "          vendor=\"1\" deviceType=\"12\" productCode=\"4864\" serial=\"0x00F21103\" "
                  "productName=\"HIM\">\n"
                  "      <Attr id=\"23\" value=\"0\"/><Param n=\"3\" value=\"") +
      peripheralParameter3 + "\"/>\n    </Port>\n    <Port n=\"5\" template=\"ADP0-32\"";
  Replace(network, "    <Port n=\"5\" template=\"ADP0-32\"", peripheral);
  Replace(
      network, "<Param n=\"1\" value=\"0\"/>",
      "<Param n=\"1\" value=\"0\"/><Param n=\"310\" value=\"5\"/>");
  Replace(network, "<Enables configured=\"0x01\" active=\"0x01\"/>",
                                           "<Enables configured=\"0x03\" active=\"0x03\"/>");
  return network;
}
};

// The project stores 9 as the peripheral's parameter 3 (taken from the drive by an upload); the drive holds 4
// there. With the peripheral's stored data not loaded, each engine, whole drive or the peripheral's port alone,
// leaves port 3 of the drive as it is (the comparison's account still finds 4 there) and names it in a box; the
// project keeps storing 9. Loaded, the same download writes the project's 9 into port 3, with no box.
TEST_F(DriveHostLoadKeepsTransfer, ADownloadNeverWritesTheDefaultsOfADeviceWhoseStoredDataWasNotLoaded) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  Write("stored.xml", NetworkWith("9"));
  Write("drive.xml", NetworkWith("4"));
  if (HasFatalFailure()) return;
  Write("upload.txt", "await 9062 { press 7561 }\n");
  std::string out;
  ASSERT_EQ(Run("--network stored.xml compare p.xml Drive1 --ui upload.txt", &out), 0) << out;
  ASSERT_TRUE(Has(out, "upload into the project, port 3: its configuration taken whole; parameter 3: none -> 9"))
      << out;
  const std::string start = ReadFile("p.xml");
  ASSERT_EQ(host::testing::StoredFacts(start).count("Drive1/3|script 20 parameter 3"), 1u) << start;

  struct Choice {
    const char* what;
    const char* options;  // after "compare p.xml Drive1"
    const char* script;
  };
  const Choice choices[] = {
      {"worker, download", "", "await 9062 { press 7605 }\n"},
      {"dialogs, download", "--engine dialogs --download", "dialog 9023 { press 7562 }\n"},
      {"dialogs, download of port 3", "--engine dialogs --download --port 3", "dialog 9023 { press 7562 }\n"},
  };
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.what);
    Write("choice.txt", choice.script);
    const std::string command =
        std::string("--network drive.xml compare p.xml Drive1 ") + choice.options + " --ui choice.txt";
    Write("p.xml", start);
    Run(command, &out);
    EXPECT_TRUE(Has(out, "download into the drive, port 3: parameter 3: 4 -> 9")) << out;
    EXPECT_FALSE(Has(out, "[failed]")) << out;  // no box

    Write("p.xml", start);
    Write("choice.txt", WithPortLeftBoxes(std::string(choice.script) + "%box%", "3"));
    Run(kPeripheralScript20Fault + command, &out);
    EXPECT_FALSE(Has(out, "download into the drive, port 3")) << out;
    EXPECT_FALSE(Has(out, "[failed]")) << out;  // the box's step of the script was reached
    EXPECT_TRUE(Has(out, "compare account (not named by the comparison): port 3: Parameter 3: project 9, drive 4"))
        << out;
    const std::string after = ReadFile("p.xml");
    EXPECT_EQ(DriveFactsChanged(start, after), std::set<std::string>());
    EXPECT_EQ(DriveStored(WithoutSignatures(after)), DriveStored(WithoutSignatures(start))) << out;
  }
}

// The drive's own stored data not loaded, its instance holds no datalink where the project and the drive hold
// datalink A with parameter 5: each engine shows the links differ, and its I/O download writes nothing into the
// drive (parameter 310 stays 5 there) but names port 0 in a box; the worker then goes on to the ports'
// differences, whose download leaves port 0 as well. The adapter's stored data not loaded instead, no engine writes
// into port 5. The project keeps what it stores.
TEST_F(DriveHostLoadKeepsTransfer, TheIoDownloadNeverWritesTheDefaultLinksOfADriveWhoseStoredDataWasNotLoaded) {
  PrepareDriveWithDatalinkAndPeripheral();
  if (HasFatalFailure()) return;
  Write("drive.xml", NetworkWith("4"));
  const std::string start = ReadFile("p.xml");
  if (HasFatalFailure()) return;
  struct Choice {
    const char* what;
    const char* fault;    // whose stored data is not loaded
    const char* port;     // its port
    const char* options;  // after "compare p.xml Drive1"
    std::string script;   // "%box%" where the box naming the port left comes
    const char* passed;   // what the run shows once its I/O stage passed, or ""
  };
  const Choice choices[] = {
      {"dialogs", kDriveScriptFault, "0", "--engine dialogs --port 0",
       "dialog 9026 { press 7552; press 7572 }\n%box%dialog 9008 { press 7565 }\n", "dialog 9008"},
      {"worker", kDriveScriptFault, "0", "", "await 9065 { press 7561 }\n%box%await 9062 { press 7605 }\n%box%",
       "await 9062"},
      // The adapter holding its defaults differs from the drive's in its address first: each engine's address
      // question ends the run there, before the I/O stage, and nothing is written.
      {"dialogs", kAdapterScript20Fault, "5", "--engine dialogs --port 0", "dialog 9042 { press 2 }\n", ""},
      {"worker", kAdapterScript20Fault, "5", "", "await 9066 { press 7607 }\n", ""},
  };
  for (const Choice& choice : choices) {
    SCOPED_TRACE(std::string(choice.what) + ", port " + choice.port);
    Write("p.xml", start);
    Write("choice.txt", WithPortLeftBoxes(choice.script, choice.port));
    std::string out;
    Run(std::string(choice.fault) + "--network drive.xml compare p.xml Drive1 " + choice.options +
            " --ui choice.txt",
        &out);
    if (*choice.passed != 0) EXPECT_TRUE(Has(out, choice.passed)) << out;
    EXPECT_FALSE(Has(out, std::string("download into the drive, port ") + choice.port)) << out;
    EXPECT_FALSE(Has(out, "[failed]")) << out;  // each box's step of the script was reached
    const std::string after = ReadFile("p.xml");
    EXPECT_EQ(DriveFactsChanged(start, after), std::set<std::string>());
    EXPECT_EQ(DriveStored(WithoutSignatures(after)), DriveStored(WithoutSignatures(start))) << out;
  }
}

}  // namespace
