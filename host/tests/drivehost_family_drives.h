// The drives of the families beside the standard drive and the multi-drive module, as a network file gives them
// online: the drive with its safety card (type 128, family 144, its Ethernet adapter 0/9), the rating-coded drive
// (type 152, its Ethernet adapter 0/43) and the embedded-controller drive (type 125, family 60), with the devices
// their ports hold; and each family's module as the tests' projects hold it.
#pragma once

#include <string>
#include <vector>

#include "drivehost_network_parts.h"

namespace host::testing::family_drives {

// A device at a port of a drive online.
inline std::string SafetyCard(int port) {
  return "    <Port n=\"" + std::to_string(port) +
         "\" template=\"SAF160-66\" family=\"160\" config=\"66\" rev=\"1.1\" lang=\"0\" languages=\"0\"\n"
         "          vendor=\"1\" deviceType=\"12\" productCode=\"16544\" serial=\"0x00F21110\" productName=\"Safety "
         "Card\">\n      <Attr id=\"23\" value=\"0\"/>\n    </Port>\n";
}
// A human interface module; its parameter 3 at `parameterThree` (not 0: changed, its configuration-change value
// moved on).
inline std::string HumanInterfaceModule(int port, const std::string& serial = "0x00F21121", int parameterThree = 0) {
  return "    <Port n=\"" + std::to_string(port) +
         "\" template=\"HIM0-19\" family=\"0\" config=\"19\" rev=\"1.1\" lang=\"0\" languages=\"0\"\n"
         "          vendor=\"1\" deviceType=\"12\" productCode=\"4864\" serial=\"" + serial +
         "\" productName=\"HIM\">\n      <Attr id=\"23\" value=\"" + (parameterThree != 0 ? "1" : "0") +
         "\"/><Param n=\"3\" value=\"" + std::to_string(parameterThree) + "\"/>\n    </Port>\n";
}
inline std::string Converter(int port) {
  return "    <Port n=\"" + std::to_string(port) +
         "\" template=\"CONV255-1\" family=\"255\" config=\"1\" rev=\"1.1\" lang=\"0\" languages=\"0\"\n"
         "          vendor=\"1\" deviceType=\"12\" productCode=\"65281\" serial=\"0x00F21131\" productName=\"Converter\">\n"
         "      <Attr id=\"23\" value=\"0\"/>\n    </Port>\n";
}
// The Ethernet adapter 0/9 with the safety-card drive's address, configured and in use.
inline std::string Adapter9(int port) {
  return "    <Port n=\"" + std::to_string(port) +
         "\" template=\"ADP0-9\" family=\"0\" config=\"9\" rev=\"2.2\" lang=\"0\" languages=\"0\"\n"
         "          vendor=\"1\" deviceType=\"12\" productCode=\"2304\" serial=\"0x00F21120\" productName=\"Ethernet "
         "adapter 9\">\n      <Attr id=\"23\" value=\"0\"/>\n      <Enables configured=\"0x01\" active=\"0x01\"/>\n"
         "      <Param n=\"3\" value=\"192\"/><Param n=\"4\" value=\"168\"/><Param n=\"5\" value=\"1\"/>"
         "<Param n=\"6\" value=\"50\"/>\n      <Param n=\"15\" value=\"192\"/><Param n=\"16\" value=\"168\"/>"
         "<Param n=\"17\" value=\"1\"/><Param n=\"18\" value=\"50\"/>\n    </Port>\n";
}
// The Ethernet adapter 0/43 with the rating-coded drive's address, configured and in use (no mask, no gateway).
inline std::string Adapter43(int port) {
  return "    <Port n=\"" + std::to_string(port) +
         "\" template=\"ADP0-43\" family=\"0\" config=\"43\" rev=\"2.2\" lang=\"0\" languages=\"0 4\"\n"
         "          vendor=\"1\" deviceType=\"12\" productCode=\"11008\" serial=\"0x00A20006\" productName=\"Ethernet "
         "adapter 43\">\n      <Param n=\"4\" value=\"192\"/><Param n=\"5\" value=\"168\"/><Param n=\"6\" value=\"1\"/>"
         "<Param n=\"7\" value=\"51\"/>\n      <Diag item=\"37\" value=\"192\"/><Diag item=\"38\" value=\"168\"/>"
         "<Diag item=\"39\" value=\"1\"/><Diag item=\"40\" value=\"51\"/>\n"
         "      <Diag item=\"41\" value=\"0\"/><Diag item=\"42\" value=\"0\"/><Diag item=\"43\" value=\"0\"/>"
         "<Diag item=\"44\" value=\"0\"/>\n      <Diag item=\"45\" value=\"0\"/><Diag item=\"46\" value=\"0\"/>"
         "<Diag item=\"47\" value=\"0\"/><Diag item=\"48\" value=\"0\"/>\n    </Port>\n";
}

// The drives online, each with `ports` (its devices, in port order), its adapter at `adapterPort` and its parameter
// 1 at `parameterOne` (not 0: changed, the configuration-change value moved on).
inline std::string ParameterOne(int value) {
  return "<Param n=\"1\" value=\"" + std::to_string(value) + "\"/>" + (value != 0 ? "<Attr id=\"23\" value=\"25\"/>" : "");
}
inline std::string SafetyCardDrive(const std::string& ports, int adapterPort, int parameterOne = 0) {
  return "  <Drive name=\"Saf\" network=\"2\" address=\"192.168.1.50\"\n"
         "         template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" lang=\"0\" languages=\"0 4\" rating=\"11\"\n"
         "         vendor=\"1\" deviceType=\"128\" productCode=\"1168\" productName=\"Drive 144\" serial=\"0x00F21000\"\n"
         "         status=\"0x0\">\n    <Text id=\"16\" value=\"Stopped\"/>\n    <Text id=\"24\" value=\"English\"/>\n"
         "    " + ParameterOne(parameterOne) + "\n    <Attr id=\"202\" value=\"" + std::to_string(adapterPort) + "\"/>\n"
         "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"32 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n" +
         ports + "  </Drive>\n";
}
inline std::string RatingCodedDrive(const std::string& ports, int adapterPort, int parameterOne = 0) {
  return "  <Drive name=\"Rc\" network=\"2\" address=\"192.168.1.51\" template=\"RAT144\" family=\"144\"\n"
         "         config=\"4\" rev=\"3.1\" rating=\"11\" lang=\"0\" languages=\"0 4\" vendor=\"1\" deviceType=\"152\"\n"
         "         productCode=\"1168\" serial=\"0x00A20002\" productName=\"Drive 144\" status=\"0x0\">\n"
         "    " + ParameterOne(parameterOne) + "\n    <Attr id=\"202\" value=\"" + std::to_string(adapterPort) + "\"/>\n"
         "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"33 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n" +
         ports + "  </Drive>\n";
}
inline std::string EmbeddedControllerDrive(int parameterOne = 0) {
  return "  <Drive name=\"F1\" network=\"2\" address=\"192.168.1.60\"\n"
         "         template=\"FNK60\" family=\"60\" config=\"0\" rev=\"2.1\" lang=\"0\" languages=\"0\"\n"
         "         vendor=\"1\" deviceType=\"125\" productCode=\"60\" serial=\"0x00D20001\" productName=\"Drive 60\"\n"
         "         status=\"0x0\">\n    <Param n=\"1\" value=\"" + std::to_string(parameterOne) + "\"/>\n"
         "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"3c 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n"
         "    <StaticAssembly active=\"16\"/>\n  </Drive>\n";
}

inline std::string NetworkOf(const std::string& drive) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceNetwork version=\"1\">\n") +
         host::testing::kPlantController + drive + "</DeviceNetwork>\n";
}

// The module of each family: its project file and its drive's address, as the path browser's answer spells it.
struct Family {
  const char* module;
  const char* file;
  const char* template_;  // its definition dialog
  const char* pathBytes;  // its address, one byte of text each
};
inline const Family kSafetyCard = {"Saf", "saf.xml", "9026", "31 39 32 2e 31 36 38 2e 31 2e 35 30"};
inline const Family kRatingCoded = {"Rc", "rc.xml", "9026", "31 39 32 2e 31 36 38 2e 31 2e 35 31"};
inline const Family kEmbeddedController = {"F1", "f1.xml", "155", "31 39 32 2e 31 36 38 2e 31 2e 36 30"};

// The session lines that make each family's project, its module added without a definition; the safety-card
// drive's definition (kCardDefinitionScript, which takes the card) follows in a process of its own, as a user
// defines a module added before.
inline const std::vector<std::string> kFamilyProjectsAdded = {
    "new saf.xml", "add saf.xml --type 128 --config-id 16777332 --name Saf --address 192.168.1.50 --no-define",
    "new rc.xml",  "add rc.xml --type 152 --name Rc --address 192.168.1.51 --no-define",
    "new f1.xml",  "add f1.xml --type 125 --name F1 --address 192.168.1.60 --no-define"};
inline constexpr char kCardDefinitionScript[] =
    "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\nmsgbox any { answer 6 }\n";

}  // namespace host::testing::family_drives
