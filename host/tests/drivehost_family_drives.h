// The drives of the families beside the standard drive and the multi-drive module, as a network file gives them
// online: the drive with its safety card (type 128, family 144, its Ethernet adapter 0/9), the rating-coded drive
// (type 152, its Ethernet adapter 0/43), the embedded-controller drive (type 125, family 60) and the drive with an
// embedded EtherNet adapter (type 142), with the devices their ports hold; and each family's module as the tests'
// projects hold it.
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
// The four bytes of an address as parameters (or in-use items) numbered from `first`.
inline std::string AddressItems(const char* element, const char* key, int first, const int (&bytes)[4]) {
  std::string items;
  for (int i = 0; i < 4; ++i)
    items += std::string("<") + element + " " + key + "=\"" + std::to_string(first + i) + "\" value=\"" +
             std::to_string(bytes[i]) + "\"/>";
  return items;
}
inline constexpr int kNoAddress[4] = {0, 0, 0, 0};

// The Ethernet adapter 0/9 with the safety-card drive's address, configured and in use; not `addressed`, with
// none configured or in use (an adapter that holds its defaults there).
inline std::string Adapter9(int port, bool addressed = true) {
  const int address[4] = {192, 168, 1, 50};
  const int (&bytes)[4] = addressed ? address : kNoAddress;
  return "    <Port n=\"" + std::to_string(port) +
         "\" template=\"ADP0-9\" family=\"0\" config=\"9\" rev=\"2.2\" lang=\"0\" languages=\"0\"\n"
         "          vendor=\"1\" deviceType=\"12\" productCode=\"2304\" serial=\"0x00F21120\" productName=\"Ethernet "
         "adapter 9\">\n      <Attr id=\"23\" value=\"0\"/>\n      <Enables configured=\"0x01\" active=\"0x01\"/>\n"
         "      " + AddressItems("Param", "n", 3, bytes) + "\n      " + AddressItems("Param", "n", 15, bytes) +
         "\n    </Port>\n";
}
// The Ethernet adapter 0/43 with the rating-coded drive's address, configured and in use (no mask, no gateway);
// not `addressed`, with none.
inline std::string Adapter43(int port, bool addressed = true) {
  const int address[4] = {192, 168, 1, 51};
  const int (&bytes)[4] = addressed ? address : kNoAddress;
  return "    <Port n=\"" + std::to_string(port) +
         "\" template=\"ADP0-43\" family=\"0\" config=\"43\" rev=\"2.2\" lang=\"0\" languages=\"0 4\"\n"
         "          vendor=\"1\" deviceType=\"12\" productCode=\"11008\" serial=\"0x00A20006\" productName=\"Ethernet "
         "adapter 43\">\n      " + AddressItems("Param", "n", 4, bytes) + "\n      " +
         AddressItems("Diag", "item", 37, bytes) + "\n"
         "      <Diag item=\"41\" value=\"0\"/><Diag item=\"42\" value=\"0\"/><Diag item=\"43\" value=\"0\"/>"
         "<Diag item=\"44\" value=\"0\"/>\n      <Diag item=\"45\" value=\"0\"/><Diag item=\"46\" value=\"0\"/>"
         "<Diag item=\"47\" value=\"0\"/><Diag item=\"48\" value=\"0\"/>\n    </Port>\n";
}

// The drives online, each with `ports` (its devices, in port order), its adapter at `adapterPort`, its parameter 1
// at `parameterOne` (not 0: changed, the configuration-change value moved on) and `own` (more of its own values).
inline std::string ParameterOne(int value) {
  return "<Param n=\"1\" value=\"" + std::to_string(value) + "\"/>" + (value != 0 ? "<Attr id=\"23\" value=\"25\"/>" : "");
}
inline std::string SafetyCardDrive(const std::string& ports, int adapterPort, int parameterOne = 0,
                                   const std::string& own = "") {
  return "  <Drive name=\"Saf\" network=\"2\" address=\"192.168.1.50\"\n"
         "         template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" lang=\"0\" languages=\"0 4\" rating=\"11\"\n"
         "         vendor=\"1\" deviceType=\"128\" productCode=\"1168\" productName=\"Drive 144\" serial=\"0x00F21000\"\n"
         "         status=\"0x0\">\n    <Text id=\"16\" value=\"Stopped\"/>\n    <Text id=\"24\" value=\"English\"/>\n"
         "    " + ParameterOne(parameterOne) + own + "\n    <Attr id=\"202\" value=\"" + std::to_string(adapterPort) + "\"/>\n"
         "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"32 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n" +
         ports + "  </Drive>\n";
}
inline std::string RatingCodedDrive(const std::string& ports, int adapterPort, int parameterOne = 0,
                                    const std::string& own = "") {
  return "  <Drive name=\"Rc\" network=\"2\" address=\"192.168.1.51\" template=\"RAT144\" family=\"144\"\n"
         "         config=\"4\" rev=\"3.1\" rating=\"11\" lang=\"0\" languages=\"0 4\" vendor=\"1\" deviceType=\"152\"\n"
         "         productCode=\"1168\" serial=\"0x00A20002\" productName=\"Drive 144\" status=\"0x0\">\n"
         "    " + ParameterOne(parameterOne) + own + "\n    <Attr id=\"202\" value=\"" + std::to_string(adapterPort) + "\"/>\n"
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

// The drive with an embedded EtherNet adapter (product type 142: the rating-coded family 144, configuration 8)
// at 192.168.1.21; its built-in adapter 160/225 at port 5 holds the drive's address (parameters 7-10, in use
// items 55-58, assigned statically: parameter 5) and its datalinks in virtual parameters 1-16 (outputs) and 17-32
// (inputs): `datalinks` sets some. Not `addressed`, the adapter holds no address and no assignment (its defaults).
inline std::string EmbeddedEthernetDrive(const std::string& datalinks, bool addressed = true) {
  const int address[4] = {192, 168, 1, 21};
  const int (&bytes)[4] = addressed ? address : kNoAddress;
  return "  <Drive name=\"E1\" network=\"2\" address=\"192.168.1.21\"\n"
         "         template=\"RAT144\" family=\"144\" config=\"8\" rev=\"3.1\" rating=\"11\"\n"
         "         lang=\"0\" languages=\"0 4\" vendor=\"1\" deviceType=\"142\" productCode=\"2192\"\n"
         "         serial=\"0x00E20001\" productName=\"Drive 144\"\n"
         "         status=\"0x0\">\n"
         "    <Attr id=\"23\" value=\"0\"/>\n    <Attr id=\"202\" value=\"5\"/>\n"
         "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"15 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n"
         "    <Port n=\"5\" template=\"ADP160\" family=\"160\" config=\"225\" rev=\"1.1\"\n"
         "          lang=\"0\" languages=\"0 4\"\n"
         "          vendor=\"1\" deviceType=\"12\" productCode=\"57760\" serial=\"0x00E20002\"\n"
         "          productName=\"Embedded Adapter\">\n"
         "      <Attr id=\"23\" value=\"0\"/>\n      <Param n=\"5\" value=\"" + std::string(addressed ? "1" : "0") +
         "\"/>\n" + datalinks + "      " + AddressItems("Param", "n", 7, bytes) + "\n      " +
         AddressItems("Diag", "item", 55, bytes) + "\n      " + AddressItems("Diag", "item", 59, kNoAddress) +
         AddressItems("Diag", "item", 63, kNoAddress) + "\n    </Port>\n  </Drive>\n";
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
inline const Family kEmbeddedEthernet = {"E1", "e1.xml", "9026", "31 39 32 2e 31 36 38 2e 31 2e 32 31"};

// A full synchronisation in the module's definition dialog, `press` pressed in it first (a move of a device: the
// press that opens its dialog) and `dialog` (that dialog's steps), then OK and Yes to apply.
inline std::string FullSyncScript(const Family& family, const std::string& press = "", const std::string& dialog = "") {
  return std::string("ddb-answer UI-1 \"!!!CIPPATH!!!TCP-1!12 0c ") + family.pathBytes + "\"\n" + "dialog " +
         family.template_ + " { " + press + "press 277; press 1 }\n" + dialog + "dialog 210 { press 293 }\n" +
         "msgbox text=\"The module definition was synchronised with the drive.\" { answer 1 }\n"
         "msgbox any { answer 6 }\n";
}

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
