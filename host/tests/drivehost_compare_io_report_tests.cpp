// The I/O configuration differences dialogs of the dialogs engine report what they show: drivehost compare
// --engine dialogs prints one "compare report:" line per differing row of the embedded-EtherNet drive's and the
// embedded controller's dialog, with the port, the row's name and both values, and the worker engine comes to
// the same verdict with a line per row of its I/O differences page. The network is the default one with those
// two drives added; each run is a process of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "drivehost_family_drives.h"
#include "drivehost_fixture.h"

namespace {

using host::testing::family_drives::EmbeddedEthernetDrive;

// The drive with the embedded controller (family 60) at 192.168.1.60, its speed control assembly (16) active
// with the links `links` gives.
std::string EmbeddedControllerDrive(const std::string& links) {
  return "  <Drive name=\"F1\" network=\"2\" address=\"192.168.1.60\"\n"
         "         template=\"FNK60\" family=\"60\" config=\"0\" rev=\"2.1\" lang=\"0\" languages=\"0\"\n"
         "         vendor=\"1\" deviceType=\"125\" productCode=\"60\" serial=\"0x00D20001\" productName=\"Drive 60\"\n"
         "         status=\"0x0\">\n"
         "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"3c 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n"
         "    <StaticAssembly active=\"16\">" +
         links + "</StaticAssembly>\n  </Drive>\n";
}

class DriveHostCompareIoReport : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    Network("projected.xml", "", "");
    // The drive's input datalink 1 carries parameter 5 and its output datalink 2 parameter 7; its controller's
    // output link 7 carries parameter 500 and input link 8 parameter 7, past the predefined members (six each).
    Network("differing.xml", "      <VirtualParam n=\"17\" value=\"5\"/><VirtualParam n=\"2\" value=\"7\"/>\n",
            "<Links number=\"16\" out=\"0,0,0,0,0,0,500\" in=\"0,0,0,0,0,0,0,7\"/>");
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    // Configuration 10: datalinks of the user's own, which a comparison compares.
    ASSERT_EQ(RunSession("--network projected.xml",
                         {"new p.xml",
                          "add p.xml --type 142 --code 2192 --config-id 10 --name E1 --address 192.168.1.21 --no-define",
                          "add p.xml --type 125 --name F1 --address 192.168.1.60 --no-define"},
                         &out),
              0)
        << out;
  }

  void Network(const std::string& file, const std::string& datalinks, const std::string& links) {
    std::string text = DefaultNetworkText();
    Replace(text, "</DeviceNetwork>",
            EmbeddedEthernetDrive(datalinks) + EmbeddedControllerDrive(links) + "</DeviceNetwork>");
    std::ofstream(folder_ / file) << text;
  }

};

TEST_F(DriveHostCompareIoReport, EachDifferingRowOfTheIoDialogIsALineAndTheWorkerAgrees) {
  struct Case {
    const char* module;
    const char* dialog;  // the template of its I/O configuration differences dialog
    std::vector<std::string> lines;
    std::vector<std::string> workerLines;  // of the worker's I/O differences page, named by the datalink parameter
  };
  const Case cases[] = {
      {"E1",
       "dialog 9026 \"I/O Configuration Differences\"",
       {"port 5: Input Datalinks 1: project Undefined_1, drive Parameter5 - 5",
        "port 5: Output Datalinks 2: project Undefined_2, drive Parameter7 - 7"},
       {"port 5: Host Parameter 17: project 0, drive 5", "port 5: Host Parameter 2: project 0, drive 7"}},
      {"F1",
       "dialog 9027 \"I/O Configuration Differences\"",
       {"port 0: Input Datalinks 8: project UndefinedReal[01], drive LogicStatus - 7",
        "port 0: Output Datalinks 7: project UndefinedReal[00], drive Parameter500 - 500"},
       {"port 0: Parameter 506: project Disabled, drive Parameter 500",
        "port 0: Parameter 537: project Disabled, drive LogicStatus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const CompareOutcome dialogs = Compare("differing.xml", c.module, "dialogs");
    EXPECT_EQ(dialogs.code, 1) << dialogs.out;
    EXPECT_NE(dialogs.result.find("differences found, " + std::string(c.dialog)), std::string::npos) << dialogs.out;
    EXPECT_EQ(dialogs.reportLines, c.lines) << dialogs.out;
    const CompareOutcome worker = Compare("differing.xml", c.module, "worker");
    EXPECT_EQ(worker.code, 1) << worker.out;
    EXPECT_NE(worker.result.find("differences found"), std::string::npos) << worker.out;
    EXPECT_EQ(worker.reportLines, c.workerLines) << worker.out;
  }
  // Where the drive holds the project's datalinks, both engines find it in sync and report nothing (the drive with
  // the embedded controller is found so on the network of several drives).
  for (const char* engine : {"dialogs", "worker"}) {
    const CompareOutcome same = Compare("projected.xml", "E1", engine);
    EXPECT_EQ(same.code, 0) << engine << "\n" << same.out;
    EXPECT_NE(same.result.find("compare: E1: in sync"), std::string::npos) << engine << "\n" << same.out;
    EXPECT_TRUE(same.reportLines.empty()) << engine << "\n" << same.out;
  }
}

}  // namespace
