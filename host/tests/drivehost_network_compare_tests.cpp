// drivehost compare on a network of several drives, as a user builds one from the default network's format: a
// standard drive with a datalink enabled, a rating-coded drive with its adapter at port 2, a drive with an
// embedded controller and a standard drive behind an Ethernet bridge. Each drive is compared with both engines,
// each in a process of its own: in sync where the network matches the project, one named line with both values
// where one parameter differs, the drive's path named where the drive is absent; the engines agree on each.
// The modules sit at other places than the network's first drive, so a comparison that finds any drive but the
// module's own shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"

namespace {

// The network's states, one network file each.
enum class Drives { AsProjected, ParameterOneAt500, Absent };

// The bytes of a text as a path text writes them: hexadecimal pairs separated by blanks.
std::string HexOf(const std::string& text) {
  std::string hex;
  char byte[4];
  for (const char c : text) {
    std::snprintf(byte, sizeof byte, "%s%02x", hex.empty() ? "" : " ", static_cast<unsigned char>(c));
    hex += byte;
  }
  return hex;
}

// The TCP/IP object's interface configuration bytes of a drive at 192.168.1.<last>.
std::string TcpIpBytes(int last) {
  char text[64];
  std::snprintf(text, sizeof text, "%02x 01 a8 c0 00 ff ff ff 01 01 a8 c0", last);
  return text;
}

// The standard drive (family 20) at 192.168.1.<last> with its Ethernet adapter at port 5, whose configured and
// active datalink enables are `enables`.
std::string StandardDrive(const std::string& name, int last, int parameterOne, const char* enables, int serial) {
  std::ostringstream out;
  out << "  <Drive name=\"" << name << "\" network=\"2\" address=\"192.168.1." << last << "\"\n"
      << "         template=\"DRV20\" family=\"20\" config=\"1\" rev=\"3.1\" lang=\"0\" languages=\"0 4\"\n"
      << "         vendor=\"1\" deviceType=\"123\" productCode=\"276\" serial=\"0x00A2000" << serial
      << "\" productName=\"Drive 20\" status=\"0x0\">\n"
      << "    <Text id=\"16\" value=\"Stopped\"/>\n    <Text id=\"24\" value=\"English\"/>\n"
      << "    <Attr id=\"202\" value=\"5\"/>\n"
      << "    <Param n=\"1\" value=\"" << parameterOne << "\"/>\n";
  const char* lists[] = {"10\" params=\"300,301", "11\" params=\"302,303", "12\" params=\"304,305",
                         "13\" params=\"306,307", "20\" params=\"310,311", "21\" params=\"312,313",
                         "22\" params=\"314,315", "23\" params=\"316,317"};
  for (const char* list : lists) out << "    <Datalink list=\"" << list << "\"/>\n";
  out << "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"" << TcpIpBytes(last) << "\"/>\n"
      << "    <Port n=\"5\" template=\"ADP0-32\" family=\"0\" config=\"32\" rev=\"2.2\" lang=\"0\" languages=\"0 4\"\n"
      << "          vendor=\"1\" deviceType=\"12\" productCode=\"8192\" serial=\"0x00A2010" << serial
      << "\" productName=\"Ethernet adapter\">\n"
      << "      <Enables configured=\"" << enables << "\" active=\"" << enables << "\"/>\n"
      << "      <Attr id=\"23\" value=\"0\"/>\n";
  const int address[] = {192, 168, 1, last};
  for (int i = 0; i < 4; ++i) out << "      <Param n=\"" << 4 + i << "\" value=\"" << address[i] << "\"/>\n";
  for (int i = 0; i < 12; ++i) out << "      <Diag item=\"" << 37 + i << "\" value=\"" << (i < 4 ? address[i] : 0) << "\"/>\n";
  out << "    </Port>\n  </Drive>\n";
  return out.str();
}

// The rating-coded drive (family 144, frame A, rating 11) at 192.168.1.50 with its Ethernet adapter 0/9 at
// port 2: the adapter's configured address and the address in use are the drive's.
std::string RatingCodedDrive(int parameterOne) {
  std::ostringstream out;
  out << "  <Drive name=\"R1\" network=\"2\" address=\"192.168.1.50\"\n"
      << "         template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" lang=\"0\" languages=\"0 4\" rating=\"11\"\n"
      << "         vendor=\"1\" deviceType=\"128\" productCode=\"1168\" serial=\"0x00C20001\" productName=\"Drive 144\"\n"
      << "         status=\"0x0\">\n"
      << "    <Attr id=\"23\" value=\"0\"/>\n    <Attr id=\"202\" value=\"2\"/>\n"
      << "    <Param n=\"1\" value=\"" << parameterOne << "\"/>\n"
      << "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"" << TcpIpBytes(50) << "\"/>\n"
      << "    <Port n=\"2\" template=\"ADP0-9\" family=\"0\" config=\"9\" rev=\"2.2\" lang=\"0\" languages=\"0 4\"\n"
      << "          vendor=\"1\" deviceType=\"12\" productCode=\"2304\" serial=\"0x00C20002\"\n"
      << "          productName=\"Ethernet adapter 9\">\n"
      << "      <Attr id=\"23\" value=\"0\"/>\n";
  const int address[] = {192, 168, 1, 50};
  for (const int first : {3, 15})
    for (int i = 0; i < 4; ++i) out << "      <Param n=\"" << first + i << "\" value=\"" << address[i] << "\"/>\n";
  out << "    </Port>\n  </Drive>\n";
  return out.str();
}

// The drive with the embedded controller (family 60) at 192.168.1.60, its speed control assembly active.
std::string EmbeddedControllerDrive(int parameterOne) {
  std::ostringstream out;
  out << "  <Drive name=\"F1\" network=\"2\" address=\"192.168.1.60\"\n"
      << "         template=\"FNK60\" family=\"60\" config=\"0\" rev=\"2.1\" lang=\"0\" languages=\"0\"\n"
      << "         vendor=\"1\" deviceType=\"125\" productCode=\"60\" serial=\"0x00D20001\" productName=\"Drive 60\"\n"
      << "         status=\"0x0\">\n"
      << "    <Param n=\"1\" value=\"" << parameterOne << "\"/>\n"
      << "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"" << TcpIpBytes(60) << "\"/>\n"
      << "    <StaticAssembly active=\"16\"/>\n  </Drive>\n";
  return out.str();
}

// The node-addressed rating-coded drive (family 144, frame A, rating 11) at node 5 of the node network bridge's
// network, with the node adapter 0/3 at port 2, which reports that node number.
std::string NodeBridgeDrive(int parameterOne) {
  std::ostringstream out;
  out << "  <Drive name=\"Node5\" bridge=\"Dnb\" address=\"5\"\n"
      << "         template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" lang=\"0\" languages=\"0 4\" rating=\"11\"\n"
      << "         vendor=\"1\" deviceType=\"110\" productCode=\"1168\" serial=\"0x00E20001\" productName=\"Drive 144\"\n"
      << "         status=\"0x0\">\n"
      << "    <Attr id=\"202\" value=\"2\"/>\n"
      << "    <Param n=\"1\" value=\"" << parameterOne << "\"/>\n"
      << "    <Port n=\"2\" template=\"ADP0-3\" family=\"0\" config=\"3\" rev=\"2.2\" lang=\"0\" languages=\"0\"\n"
      << "          vendor=\"1\" deviceType=\"12\" productCode=\"768\" serial=\"0x00E20002\"\n"
      << "          productName=\"Node adapter\">\n"
      << "      <Param n=\"2\" value=\"5\"/>\n"
      << "    </Port>\n  </Drive>\n";
  return out.str();
}

std::string NetworkText(Drives drives) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceNetwork version=\"1\">\n";
  // The Ethernet bridge reaches Far1, the node network bridge Node5.
  text += host::testing::kPlantController;
  text += host::testing::kBridges;
  if (drives != Drives::Absent) {
    const int parameterOne = drives == Drives::ParameterOneAt500 ? 500 : 0;
    text += StandardDrive("DriveDL", 21, parameterOne, "0x03", 2);
    text += RatingCodedDrive(parameterOne);
    text += EmbeddedControllerDrive(parameterOne);
    text += StandardDrive("Far1", 40, parameterOne, "0x01", 4);
    text += NodeBridgeDrive(parameterOne);
  }
  return text + "</DeviceNetwork>\n";
}

// A module of the project, the drive's address, and the line its parameter 1 at 500 gives.
struct Drive {
  const char* name;
  const char* address;
  const char* differenceLine;
};
const Drive kDrives[] = {
    {"DriveDL", "192.168.1.21", "port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz"},
    {"R1", "192.168.1.50", "port 0: Output Frequency: project 0.00 Hz, drive 5.00 Hz"},
    {"F1", "192.168.1.60", "port 0: Parameter 1: project 0, drive 500"},
    {"Far1", "192.168.1.40", "port 0: Output Frequency: project 0.0 Hz, drive 50.0 Hz"},
};
const char* const kEngines[] = {"worker", "dialogs"};

class DriveHostNetworkCompare : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("network_compare", [this] { PrepareProject(); }));
  }

  // The network files, the datalink script and the project of the suite, made once for it.
  void PrepareProject() {
    for (const Drives drives : {Drives::AsProjected, Drives::ParameterOneAt500, Drives::Absent})
      std::ofstream(folder_ / NetworkFile(drives)) << NetworkText(drives);
    std::ofstream(folder_ / "datalink.txt") << "dialog 153 { grid 219 { choose 1 2 \"Configuration 10\" }; "
                                                "grid 221 { click 4 1 }; press 1 }\nmsgbox any { answer 6 }\n";
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    // The network has no drive named Drive1: new takes its controller alone.
    const std::string network = "--network " + NetworkFile(Drives::AsProjected) + " ";
    ASSERT_EQ(RunSession(network,
                         {"new p.xml", "add p.xml --type 12 --name Br --address 192.168.1.30",
                          "add p.xml --type 123 --name DriveDL --address 192.168.1.21 --ui datalink.txt",
                          "add p.xml --type 128 --name R1 --address 192.168.1.50",
                          "add p.xml --type 125 --name F1 --address 192.168.1.60",
                          "add p.xml --type 123 --name Far1 --address 192.168.1.40 --parent Br"},
                         &out),
              0)
        << out;
  }

  static std::string NetworkFile(Drives drives) {
    switch (drives) {
      case Drives::AsProjected: return "projected.xml";
      case Drives::ParameterOneAt500: return "parameter.xml";
      case Drives::Absent: return "absent.xml";
    }
    return "";
  }

  // compare of the module with the engine, on the network, in a process of its own.
  CompareOutcome Compare(Drives drives, const std::string& module, const std::string& engine) {
    return DriveHostFixture::Compare(NetworkFile(drives), module, engine);
  }
};

TEST_F(DriveHostNetworkCompare, EveryDriveMatchingItsModuleIsInSyncWithBothEngines) {
  for (const Drive& drive : kDrives) {
    for (const char* engine : kEngines) {
      SCOPED_TRACE(std::string(drive.name) + " with " + engine);
      const CompareOutcome outcome = Compare(Drives::AsProjected, drive.name, engine);
      EXPECT_EQ(outcome.code, 0) << outcome.out;
      EXPECT_NE(outcome.out.find(std::string("[ok] compare: ") + drive.name + ": in sync\n"), std::string::npos)
          << outcome.out;
      EXPECT_TRUE(outcome.reportLines.empty()) << outcome.out;
    }
  }
}

TEST_F(DriveHostNetworkCompare, OneParameterDifferingIsOneNamedLineWithBothValuesFromBothEngines) {
  for (const Drive& drive : kDrives) {
    std::vector<std::string> linesOfEngines[2];
    for (int engine = 0; engine < 2; ++engine) {
      SCOPED_TRACE(std::string(drive.name) + " with " + kEngines[engine]);
      const CompareOutcome outcome = Compare(Drives::ParameterOneAt500, drive.name, kEngines[engine]);
      EXPECT_EQ(outcome.code, 1) << outcome.out;
      EXPECT_EQ(outcome.reportLines, std::vector<std::string>{drive.differenceLine}) << outcome.out;
      linesOfEngines[engine] = outcome.reportLines;
    }
    EXPECT_EQ(linesOfEngines[0], linesOfEngines[1]) << drive.name << ": the engines disagree";
  }
}

// Both engines and `path` give one reason for an absent drive, naming the path it was looked for at.
TEST_F(DriveHostNetworkCompare, AnAbsentDriveIsNamedByItsPathWithBothEngines) {
  // What follows "<command>: <module>: " on the failed step's line.
  auto reasonOf = [](const std::string& out, const std::string& command, const std::string& module) {
    const std::string said = "[failed] " + command + ": " + module + ": ";
    const size_t at = out.find(said);
    if (at == std::string::npos) return std::string();
    return out.substr(at + said.size(), out.find('\n', at) - at - said.size());
  };
  for (const Drive& drive : kDrives) {
    // Behind the bridge, which answers, the path is spliced and printed; the comparison finds no drive at its end.
    const bool throughBridge = std::string(drive.name) == "Far1";
    std::string out;
    EXPECT_EQ(Run("--network " + NetworkFile(Drives::Absent) + " path p.xml " + drive.name, &out), throughBridge ? 0 : 2)
        << out;
    std::string reason;
    if (throughBridge) {
      const std::string printed = "[ok] path: " + std::string(drive.name) + ": ";
      const size_t at = out.find(printed);
      ASSERT_NE(at, std::string::npos) << out;
      reason = "no drive answered at the drive's path " +
               out.substr(at + printed.size(), out.find('\n', at) - at - printed.size()) + " (";
    } else {
      reason = reasonOf(out, "path", drive.name);
      EXPECT_EQ(reason.rfind("no drive answered at the drive's path, made of the controller's !TCP-1!!", 0), 0) << out;
      EXPECT_NE(reason.find("(address " + std::string(drive.address) + ")"), std::string::npos) << reason;
    }
    // The path ends at the drive's own address.
    EXPECT_NE(reason.find(HexOf(drive.address)), std::string::npos) << reason;
    for (int engine = 0; engine < 2; ++engine) {
      SCOPED_TRACE(std::string(drive.name) + " with " + kEngines[engine]);
      const CompareOutcome outcome = Compare(Drives::Absent, drive.name, kEngines[engine]);
      EXPECT_EQ(outcome.code, 2) << outcome.out;
      const std::string compared = reasonOf(outcome.out, "compare", drive.name);
      if (throughBridge) { EXPECT_EQ(compared.rfind(reason, 0), 0) << outcome.out; }
      else EXPECT_EQ(compared, reason) << outcome.out;
      EXPECT_TRUE(outcome.reportLines.empty()) << outcome.out;
    }
  }
}

// The comparison thread asks the path browser for the drive (the module keeps no path yet): it gets the module's
// own, through the bridge, never the network's first drive (DriveDL); the drive with the embedded controller,
// not the first drive either, reads in sync.
TEST_F(DriveHostNetworkCompare, TheDialogsEngineComparesTheModulesOwnDriveNotTheNetworksFirst) {
  const CompareOutcome far = Compare(Drives::ParameterOneAt500, "Far1", "dialogs");
  EXPECT_EQ(far.code, 1) << far.out;
  EXPECT_NE(far.out.find("STATIC id=7571 \"TCP-1\\\\A\\\\192.168.1.30\\\\A\\\\192.168.1.40\""), std::string::npos)
      << far.out;
  EXPECT_EQ(far.out.find("192.168.1.21"), std::string::npos) << far.out;
  const CompareOutcome embedded = Compare(Drives::AsProjected, "F1", "dialogs");
  EXPECT_EQ(embedded.code, 0) << embedded.out;
  EXPECT_NE(embedded.out.find("[ok] compare: F1: in sync\n"), std::string::npos) << embedded.out;
  // A compare script's own answer to the browser comes first: closed without a path, nothing is compared.
  std::ofstream(folder_ / "closed.txt") << "ddb-answer UI-1 closed\n";
  std::string out;
  EXPECT_EQ(Run("--network " + NetworkFile(Drives::AsProjected) + " compare p.xml F1 --engine dialogs --ui closed.txt",
                &out),
            2)
      << out;
  EXPECT_NE(out.find("[failed] compare: F1: the comparison stopped (state 8: stopped)"), std::string::npos) << out;
}

// The drive behind the bridge has the path its bridge gives it, and online finds every module where a
// comparison finds it: the bridge, the drives and their adapters run; without the drives only the bridge does.
TEST_F(DriveHostNetworkCompare, OnlineFindsEachModuleByThePathItsComparisonUses) {
  std::string out;
  ASSERT_EQ(Run("--network " + NetworkFile(Drives::AsProjected) + " path p.xml Far1", &out), 0) << out;
  EXPECT_NE(out.find("[ok] path: Far1: !!!CIPPATH!!!TCP-1!12 0c " + HexOf("192.168.1.30") + " 12 0c " +
                     HexOf("192.168.1.40") + "\n"),
            std::string::npos)
      << out;
  ASSERT_EQ(Run("--network " + NetworkFile(Drives::AsProjected) + " online p.xml", &out), 0) << out;
  EXPECT_NE(out.find("module statuses: Br=3 DriveDL=3 5=3 R1=3 2=3 F1=3 Far1=3 5=3; for this process only"), std::string::npos) << out;
  ASSERT_EQ(Run("--network " + NetworkFile(Drives::Absent) + " online p.xml", &out), 0) << out;
  EXPECT_NE(out.find("module statuses: Br=3 DriveDL=7 5=7 R1=7 2=7 F1=7 Far1=7 5=7; for this process only"), std::string::npos) << out;
}

// A node-addressed drive under a node network bridge gets the path its bridge gives it: the bridge in the
// controller's chassis (the controller has no node network), then the drive's node on the bridge's network.
// There the network's drive answers: online finds it and its adapter, and both engines compare it like any
// other drive (in sync, one named line for parameter 1 at 500, the path named where the network lacks it).
TEST_F(DriveHostNetworkCompare, ADriveUnderANodeNetworkBridgeIsComparedAtThePathItsBridgeGivesIt) {
  const std::string network = "--network " + NetworkFile(Drives::AsProjected) + " ";
  std::string out;
  ASSERT_EQ(RunSession("--network " + NetworkFile(Drives::AsProjected),
                       {"add p.xml --type 7 --name Dnb --address 4", "add p.xml --type 110 --name Node5 --address 5 --parent Dnb"},
                       &out),
            0)
      << out;
  const std::string throughBridge = "!!!CIPPATH!!!TCP-1!12 0c " + HexOf("192.168.1.10") + " 01 04 02 05";
  ASSERT_EQ(Run(network + "path p.xml Node5", &out), 0) << out;
  EXPECT_NE(out.find("[ok] path: Node5: " + throughBridge + "\n"), std::string::npos) << out;
  ASSERT_EQ(Run(network + "online p.xml", &out), 0) << out;
  EXPECT_NE(out.find(" Dnb=3 Node5=3 2=3; for this process only"), std::string::npos) << out;
  std::vector<std::string> linesOfEngines[2];
  for (int engine = 0; engine < 2; ++engine) {
    SCOPED_TRACE(kEngines[engine]);
    CompareOutcome outcome = Compare(Drives::AsProjected, "Node5", kEngines[engine]);
    EXPECT_EQ(outcome.code, 0) << outcome.out;
    EXPECT_NE(outcome.out.find("[ok] compare: Node5: in sync\n"), std::string::npos) << outcome.out;
    EXPECT_TRUE(outcome.reportLines.empty()) << outcome.out;
    outcome = Compare(Drives::ParameterOneAt500, "Node5", kEngines[engine]);
    EXPECT_EQ(outcome.code, 1) << outcome.out;
    EXPECT_EQ(outcome.reportLines,
              std::vector<std::string>{"port 0: Output Frequency: project 0.00 Hz, drive 5.00 Hz"})
        << outcome.out;
    linesOfEngines[engine] = outcome.reportLines;
    outcome = Compare(Drives::Absent, "Node5", kEngines[engine]);
    EXPECT_EQ(outcome.code, 2) << outcome.out;
    const std::string absent = "[failed] compare: Node5: no drive answered at the drive's path " + throughBridge;
    EXPECT_NE(outcome.out.find(absent + " ("), std::string::npos) << outcome.out;
  }
  EXPECT_EQ(linesOfEngines[0], linesOfEngines[1]) << "the engines disagree";
}

// In a session, a module added there is new in the project until it is applied and the project reopened: the
// drive page says so at once, and the compare ends with that text instead of waiting for its time-out.
TEST_F(DriveHostNetworkCompare, ACompareOfAModuleNewInTheSessionSaysAtOnceWhyItCannotStart) {
  std::ofstream(folder_ / "session.txt") << "delete p.xml Far1\n"
                                            "add p.xml --type 123 --name Near --address 192.168.1.40\n"
                                            "compare p.xml Near --timeout 100\n";
  std::string out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("--network " + NetworkFile(Drives::AsProjected) + " session session.txt", &out), 2) << out;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << out;
  EXPECT_NE(out.find("[failed] compare: Near: the comparison cannot start; the drive page says \"This module is new in "
                     "the project. Go offline and apply the module to compare it with the drive.\""),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("[time-out]"), std::string::npos) << out;
}

}  // namespace
