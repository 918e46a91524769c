// drivehost compare of differences the comparison's account judges though no engine's own page or dialog names
// them with both values: a value of a built-in adapter's virtual parameter table (the drive with an embedded
// EtherNet adapter, product type 142), and the Modbus mapping of a multi-drive module's node adapter (product type
// 136); and the mask and gateway an Ethernet adapter is configured with, which each engine's address page or
// dialog names. Each engine runs in a process of its own on the saved project: the exit code is the account's, the
// difference is named with both values, and the project file is byte for byte what it was. And the drive with the
// built-in node adapter (product type 140) at node 63 of the node network bridge, whose adapter reports the node in
// use in a parameter the project does not hold: in sync right after it is added, its configuration still compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"

namespace compare_items_tests {

// The drive E1 with its built-in adapter 160/225 at port 5 (its address in parameters 7-10 and items 55-58),
// `virtualParameters` the elements of its virtual parameter table; the multi-drive module MD at node 5 of the node
// network bridge, its node adapter 0/140 at port 5 holding the module's node and `mapping` the elements of its
// Modbus mapping; the standard drive S1 with its Ethernet adapter 0/32 at port 5, configured with the module's
// address (parameters 4-7, in use items 37-48) and `maskAndGateway` the elements of its mask (8-11) and gateway
// (12-15); the drive B140 at node 63 of the node network bridge, its built-in node adapter 160/228 at port 5
// configured with the module's node (parameter 5; the node in use, parameter 6, is the simulated adapter's own) and
// `builtInNode` more elements of that adapter; the drive E3 with the built-in adapter 160/128 at port 13, configured
// with the module's address (parameters 38-41; its address source, parameter 37, 0: the configured address is no
// address the comparison checks, only a parameter).
std::string NetworkText(const std::string& virtualParameters, const std::string& mapping,
                        const std::string& maskAndGateway, const std::string& builtInNode) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceNetwork version=\"1\">\n"
      << host::testing::kPlantController << host::testing::kBridges
      << "  <Drive name=\"E1\" network=\"2\" address=\"192.168.1.21\"\n"
      << "         template=\"RAT144\" family=\"144\" config=\"8\" rev=\"3.1\" rating=\"11\" lang=\"0\" languages=\"0 4\"\n"
      << "         vendor=\"1\" deviceType=\"142\" productCode=\"2192\" serial=\"0x00E20001\" productName=\"Drive 144\"\n"
      << "         status=\"0x0\">\n"
      << "    <Attr id=\"23\" value=\"0\"/>\n    <Attr id=\"202\" value=\"5\"/>\n"
      << "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"15 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n"
      << "    <Port n=\"5\" template=\"ADP160\" family=\"160\" config=\"225\" rev=\"1.1\" lang=\"0\" languages=\"0 4\"\n"
      << "          vendor=\"1\" deviceType=\"12\" productCode=\"57760\" serial=\"0x00E20002\"\n"
      << "          productName=\"Embedded Adapter\">\n"
      << "      <Attr id=\"23\" value=\"0\"/>\n      <Param n=\"5\" value=\"1\"/>\n"
      << virtualParameters;
  const int address[] = {192, 168, 1, 21};
  for (int i = 0; i < 4; ++i) out << "      <Param n=\"" << 7 + i << "\" value=\"" << address[i] << "\"/>\n";
  for (int i = 0; i < 12; ++i)
    out << "      <Diag item=\"" << 55 + i << "\" value=\"" << (i < 4 ? address[i] : 0) << "\"/>\n";
  out << "    </Port>\n  </Drive>\n"
      << "  <Drive name=\"MD\" bridge=\"Dnb\" address=\"5\"\n"
      << "         template=\"DRV20\" family=\"20\" config=\"0\" rev=\"3.1\" lang=\"0\" languages=\"0 4\"\n"
      << "         vendor=\"1\" deviceType=\"136\" productCode=\"20\" serial=\"0x00A70001\" productName=\"Drive 20\"\n"
      << "         status=\"0x0\">\n"
      << "    <Text id=\"16\" value=\"Stopped\"/>\n    <Attr id=\"202\" value=\"5\"/>\n"
      << "    <Port n=\"5\" template=\"ADP0-139\" family=\"0\" config=\"140\" rev=\"2.2\" lang=\"0\" languages=\"0 4\"\n"
      << "          vendor=\"1\" deviceType=\"12\" productCode=\"35840\" serial=\"0x00A70006\"\n"
      << "          productName=\"Multi-drive node adapter\">\n"
      << "      <Attr id=\"23\" value=\"0\"/>\n      <Param n=\"2\" value=\"5\"/>\n      <Param n=\"3\" value=\"5\"/>\n"
      << mapping << "    </Port>\n  </Drive>\n"
      << "  <Drive name=\"S1\" network=\"2\" address=\"192.168.1.22\"\n"
      << "         template=\"DRV20\" family=\"20\" config=\"1\" rev=\"3.1\" lang=\"0\" languages=\"0 4\"\n"
      << "         vendor=\"1\" deviceType=\"123\" productCode=\"276\" serial=\"0x00A20002\" productName=\"Drive 20\"\n"
      << "         status=\"0x0\">\n"
      << "    <Text id=\"16\" value=\"Stopped\"/>\n    <Attr id=\"202\" value=\"5\"/>\n"
      << "    <Port n=\"5\" template=\"ADP0-32\" family=\"0\" config=\"32\" rev=\"2.2\" lang=\"0\" languages=\"0 4\"\n"
      << "          vendor=\"1\" deviceType=\"12\" productCode=\"8192\" serial=\"0x00A20006\"\n"
      << "          productName=\"Ethernet adapter\">\n"
      << "      <Enables configured=\"0x01\" active=\"0x01\"/>\n      <Attr id=\"23\" value=\"0\"/>\n"
      << maskAndGateway;
  const int own[] = {192, 168, 1, 22};
  for (int i = 0; i < 4; ++i) out << "      <Param n=\"" << 4 + i << "\" value=\"" << own[i] << "\"/>\n";
  for (int i = 0; i < 12; ++i)
    out << "      <Diag item=\"" << 37 + i << "\" value=\"" << (i < 4 ? own[i] : 0) << "\"/>\n";
  out << "    </Port>\n  </Drive>\n"
      << "  <Drive name=\"B140\" bridge=\"Dnb\" address=\"63\"\n"
      << "         template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" rating=\"11\" lang=\"0\" languages=\"0 4\"\n"
      << "         vendor=\"1\" deviceType=\"140\" productCode=\"1168\" serial=\"0x00E40001\" productName=\"Drive 144\"\n"
      << "         status=\"0x0\">\n"
      << "    <Text id=\"16\" value=\"Stopped\"/>\n    <Attr id=\"202\" value=\"5\"/>\n"
      << "    <Port n=\"5\" template=\"ADP160\" family=\"160\" config=\"228\" rev=\"1.1\" lang=\"0\" languages=\"0 4\"\n"
      << "          vendor=\"1\" deviceType=\"12\" productCode=\"58528\" serial=\"0x00E40002\"\n"
      << "          productName=\"Embedded Adapter\">\n"
      << "      <Attr id=\"23\" value=\"0\"/>\n      <Param n=\"5\" value=\"63\"/>\n"
      << builtInNode << "    </Port>\n  </Drive>\n"
      << "  <Drive name=\"E3\" network=\"2\" address=\"192.168.1.23\"\n"
      << "         template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" rating=\"11\" lang=\"0\" languages=\"0 4\"\n"
      << "         vendor=\"1\" deviceType=\"143\" productCode=\"1168\" serial=\"0x00E30001\" productName=\"Drive 144\"\n"
      << "         status=\"0x0\">\n"
      << "    <Attr id=\"23\" value=\"0\"/>\n    <Attr id=\"202\" value=\"13\"/>\n"
      << "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"17 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n"
      << "    <Port n=\"13\" template=\"ADP160\" family=\"160\" config=\"128\" rev=\"1.1\" lang=\"0\" languages=\"0 4\"\n"
      << "          vendor=\"1\" deviceType=\"12\" productCode=\"32928\" serial=\"0x00E30002\"\n"
      << "          productName=\"Embedded Adapter\">\n"
      << "      <Attr id=\"23\" value=\"0\"/>\n      <Param n=\"36\" value=\"0\"/><Param n=\"37\" value=\"0\"/>\n";
  const int builtIn[] = {192, 168, 1, 23};
  for (int i = 0; i < 4; ++i) out << "      <Param n=\"" << 38 + i << "\" value=\"" << builtIn[i] << "\"/>\n";
  for (int i = 0; i < 12; ++i)
    out << "      <Diag item=\"" << 49 + i << "\" value=\"" << (i < 4 ? builtIn[i] : 0) << "\"/>\n";
  out << "    </Port>\n  </Drive>\n</DeviceNetwork>\n";
  return out.str();
}

std::string Text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DriveHostCompareItems : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("compare_items", [this] {
      std::ofstream(folder_ / "projected.xml") << NetworkText("", "", "", "");
      // The drive holds 65535 in its adapter's first virtual parameter (its first output datalink, which the
      // predefined configuration does not show); the module's adapter maps its first drive to Modbus address 247;
      // the standard drive's adapter is configured with a mask and a gateway the project's has not.
      std::ofstream(folder_ / "differing.xml")
          << NetworkText("      <VirtualParam n=\"1\" value=\"65535\"/>\n", "      <Param n=\"14\" value=\"247\"/>\n",
                         "      <Param n=\"8\" value=\"255\"/><Param n=\"9\" value=\"255\"/>"
                         "<Param n=\"10\" value=\"255\"/>\n"
                         "      <Param n=\"12\" value=\"192\"/><Param n=\"13\" value=\"168\"/>"
                         "<Param n=\"14\" value=\"1\"/><Param n=\"15\" value=\"1\"/>\n",
                         "      <Param n=\"7\" value=\"5\"/>\n");
      std::ofstream(folder_ / "slot.txt") << host::testing::kMultiDriveSlotScript;
      std::string out;
      ASSERT_EQ(Run("register", &out), 0) << out;
      ASSERT_EQ(RunSession("--network projected.xml",
                           {"new p.xml",
                            "add p.xml --type 142 --code 2192 --name E1 --address 192.168.1.21 --no-define",
                            "add p.xml --type 123 --name S1 --address 192.168.1.22",
                            "add p.xml --type 7 --name Dnb --address 4",
                            "add p.xml --type 140 --name B140 --address 63 --parent Dnb",
                            "add p.xml --type 136 --code 35840 --name MD --address 5 --parent Dnb --ui slot.txt",
                            "add p.xml --type 143 --code 1168 --name E3 --address 192.168.1.23 --no-define"},
                           &out),
                0)
          << out;
    }));
  }
};

// Both engines, each in a process of its own: one verdict, the difference named with both values, the project
// unchanged.
TEST_F(DriveHostCompareItems,
       AVirtualParameterTheModbusMappingAnAdaptersMaskAndGatewayAndABuiltInNodeAdaptersParameterAreNamedByBothEngines) {
  struct Case {
    const char* module;
    std::vector<std::string> lines;
    // Named by the account alone: neither engine names the value (the built-in adapter's virtual parameter is in
    // no page or dialog of either; the mapping's page and dialog ask about it without its value).
    bool byTheAccount = false;
  };
  const Case cases[] = {
      {"E1", {"port 5: Host Parameter 1: project 0, drive 65535"}, true},
      // The built-in node adapter's configuration beside the node in use, which is no part of it.
      {"B140", {"port 5: Parameter 7: project 0, drive 5"}},
      {"MD", {"port 5: Modbus Drive 14: project 0, drive 247"}, true},
      // Both stop at the adapter's configured address, its mask and gateway named alike.
      {"S1",
       {"port 5: Subnet mask: project 0.0.0.0, drive 255.255.255.0 (in use 0.0.0.0)",
        "port 5: Gateway: project 0.0.0.0, drive 192.168.1.1 (in use 0.0.0.0)"}},
  };
  const std::string before = Text(folder_ / "p.xml");
  for (const Case& c : cases)
    for (const char* engine : {"worker", "dialogs"}) {
      SCOPED_TRACE(std::string(c.module) + " with " + engine);
      const CompareOutcome outcome = Compare("differing.xml", c.module, engine);
      EXPECT_EQ(outcome.code, 1) << outcome.out;
      EXPECT_EQ(outcome.result.find(": in sync"), std::string::npos) << outcome.out;
      EXPECT_EQ(c.byTheAccount ? outcome.accountLines : outcome.reportLines, c.lines) << outcome.out;
      EXPECT_TRUE((c.byTheAccount ? outcome.reportLines : outcome.accountLines).empty()) << outcome.out;
      EXPECT_TRUE(Text(folder_ / "p.xml") == before) << "the comparison changed the project\n" << outcome.out;
    }
}

// The built-in adapter's virtual parameter is moved by no transfer: a download that went through leaves it, and
// the run says so with the parameter it left, rather than only that differences were found.
TEST_F(DriveHostCompareItems, AVirtualParameterNoTransferMovesIsNamedAsSuch) {
  // The drive's parameter 1 differs too: the thread's detailed download writes it, and goes through.
  std::string network = Text(folder_ / "differing.xml");
  const std::string e1Port = "    <Attr id=\"202\" value=\"5\"/>\n";
  network.insert(network.find(e1Port, network.find("<Drive name=\"E1\"")), "    <Param n=\"1\" value=\"500\"/>\n");
  std::ofstream(folder_ / "parameter-too.xml") << network;
  std::ofstream(folder_ / "download.txt") << "dialog 9023 { press 7562 }\n";
  std::string out;
  EXPECT_EQ(Run("--network parameter-too.xml compare p.xml E1 --engine dialogs --download --ui download.txt", &out), 1)
      << out;
  EXPECT_NE(out.find("] compare: E1: download into the drive, port 0: parameter 1: 500 -> 0\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("] compare: E1: differences found at port 5; finished"), std::string::npos) << out;
  EXPECT_NE(out.find("; no transfer moves a virtual parameter (port 5: Host Parameter 1)\n"), std::string::npos)
      << out;
}

// The built-in adapters are configured with another address than the module's (E1's at port 5 192.168.1.99, E3's
// at port 13 192.168.1.99), at which the drive answers (its switches set the address in use): an upload takes the
// drive's value, but the project keeps its module's address there, the path to the drive. Each engine, one after
// the other in one process, of the adapter's port and of the whole drive, says that no upload takes it, that
// nothing moved (no line for port 0, whose script of stored bytes the worker's upload completes with the drive's
// defaults), and ends with differences left, where it read "finished" and exit 0 before; a download then writes
// the project's address into the drive.
TEST_F(DriveHostCompareItems, AnUploadSaysTheAdaptersConfiguredAddressIsNotTaken) {
  std::string network = NetworkText("", "", "", "");
  for (const auto& [own, drive] : {std::pair<std::string, std::string>{"<Param n=\"10\" value=\"21\"/>",
                                                                        "<Param n=\"10\" value=\"99\"/>"},
                                   {"<Param n=\"41\" value=\"23\"/>", "<Param n=\"41\" value=\"99\"/>"}})
    network.replace(network.find(own), own.size(), drive);
  std::ofstream(folder_ / "address.xml") << network;
  std::ofstream(folder_ / "dialogs.txt") << "dialog 9008 { press 7553 }\n";
  std::ofstream(folder_ / "worker.txt") << "await 9062 { press 7561 }\n";
  std::ofstream(folder_ / "download.txt") << "dialog 9023 { press 7553 }\n";
  // The same project where E3's path uses address translation: the apply copies nothing, so the upload takes the
  // drive's configured address, says so, and the next comparison reads in sync.
  std::string translated = Text(folder_ / "p.xml");
  const std::string natOff = "<UsingNAT>0</UsingNAT>";
  const size_t nat = translated.find(natOff, translated.find("Name=\"E3\""));
  ASSERT_NE(nat, std::string::npos);
  translated.replace(nat, natOff.size(), "<UsingNAT>1</UsingNAT>");
  std::ofstream(folder_ / "nat.xml", std::ios::binary) << translated;
  std::string out;
  EXPECT_EQ(RunSession("--network address.xml",
                       {"compare p.xml E1 --engine dialogs --port 5 --ui dialogs.txt",
                        "compare p.xml E1 --engine worker --ui worker.txt",
                        "compare p.xml E3 --engine dialogs --port 13 --ui dialogs.txt",
                        "compare p.xml E3 --engine worker --ui worker.txt",
                        "compare nat.xml E3 --engine dialogs --port 13 --ui dialogs.txt",
                        "compare nat.xml E3 --engine worker",
                        "compare p.xml E3 --engine dialogs --download --ui download.txt"},
                       &out),
            1)
      << out;
  const auto reason = [](const std::string& at) {
    return "; no upload takes the address the drive's communication module is configured with: the project keeps "
           "its module's address there, which its path to the drive uses (" + at + ")\n";
  };
  const std::string dialogs = "finished (state 9: went through, with what the script chose)";
  const std::string steps[] = {
      "E1: differences found at port 5; " + dialogs + reason("port 5: Parameter 10: project 21, drive 99"),
      "E1: nothing moved between the project and the drive\n",
      "E1: differences found at port 5; finished" + reason("port 5: Parameter 10: project 21, drive 99"),
      "E1: nothing moved between the project and the drive\n",
      "E3: differences found at port 13; " + dialogs + reason("port 13: Parameter 41: project 23, drive 99"),
      "E3: nothing moved between the project and the drive\n",
      "E3: differences found at port 13; finished" + reason("port 13: Parameter 41: project 23, drive 99"),
      "E3: nothing moved between the project and the drive\n",
      "E3: " + dialogs + "\n",
      "E3: upload into the project, port 13: parameter 41: 23 -> 99\n",
      "E3: in sync\n",
      "E3: " + dialogs + "\n",
      "E3: download into the drive, port 13: parameter 41: 99 -> 23\n",
  };
  // In this order, each once.
  size_t at = 0;
  for (const std::string& step : steps) {
    const size_t found = out.find("] compare: " + step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << out;
    if (found != std::string::npos) at = found;
  }
  size_t uploads = 0;
  for (size_t upload = out.find("upload into the project"); upload != std::string::npos;
       upload = out.find("upload into the project", upload + 1))
    ++uploads;
  EXPECT_EQ(uploads, 1u) << "the translated project's upload is the only one that took something\n" << out;
}

// The built-in node adapter holds the node it is in use at (63) in a parameter the project's adapter never
// holds: right after `add`, both engines read the drive in sync.
TEST_F(DriveHostCompareItems, ADriveWithTheBuiltInNodeAdapterReadsInSyncByBothEnginesRightAfterItIsAdded) {
  const std::string before = Text(folder_ / "p.xml");
  for (const char* engine : {"worker", "dialogs"}) {
    SCOPED_TRACE(engine);
    const CompareOutcome outcome = Compare("projected.xml", "B140", engine);
    EXPECT_EQ(outcome.code, 0) << outcome.out;
    EXPECT_NE(outcome.result.find("B140: in sync"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.reportLines, std::vector<std::string>{}) << outcome.out;
    EXPECT_TRUE(Text(folder_ / "p.xml") == before) << "the comparison changed the project\n" << outcome.out;
  }
}

}  // namespace compare_items_tests
