// Parts of the network files and scripts that several drivehost tests build their own networks and projects from.
#pragma once

#include <string>

namespace host::testing {

// The controller Plant1 at 192.168.1.10, with its Port and TCP/IP objects.
inline constexpr char kPlantController[] =
    "  <Controller name=\"Plant1\" driver=\"TCP-1\" route=\"12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00\"\n"
    "              vendor=\"1\" deviceType=\"14\" productCode=\"100\" rev=\"31.11\" serial=\"0x0010A001\"\n"
    "              productName=\"Plant1 controller\">\n"
    "    <Network port=\"2\" kind=\"ENET\" address=\"192.168.1.10\"/>\n"
    "    <Cip class=\"0xF4\" instance=\"2\" attribute=\"1\" bytes=\"04 00\"/>\n"
    "    <Cip class=\"0xF4\" instance=\"2\" attribute=\"2\" bytes=\"02 00\"/>\n"
    "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\"\n"
    "         bytes=\"0a 01 a8 c0 00 ff ff ff 01 01 a8 c0 00 00 00 00 00 00 00 00 00 00\"/>\n"
    "  </Controller>\n";

// The Ethernet bridge Br at 192.168.1.30 on the controller's network, and the node network bridge Dnb in slot 4 of
// the controller's chassis, whose node network Line4 it reaches by its port 2.
inline constexpr char kBridges[] =
    "  <Node name=\"Br\" vendor=\"1\" deviceType=\"12\" productCode=\"166\" rev=\"1.1\" serial=\"0x00B00030\"\n"
    "        productName=\"Ethernet bridge\">\n"
    "    <Link port=\"2\" network=\"port2\" kind=\"ENET\" address=\"192.168.1.30\"/>\n"
    "  </Node>\n"
    "  <Node name=\"Dnb\" vendor=\"1\" deviceType=\"7\" productCode=\"7\" rev=\"1.1\" serial=\"0x00B00004\"\n"
    "        productName=\"Node network bridge\">\n"
    "    <Link port=\"1\" network=\"backplane\" kind=\"NODE\" address=\"4\"/>\n"
    "    <Link port=\"2\" network=\"Line4\" kind=\"NODE\" address=\"1\"/>\n"
    "  </Node>\n";

// A drive of family 20 added to a slot (its first grid row, 4 rows a slot) under a name.
inline std::string SlotDriveScript(int slot, int config, const std::string& name) {
  return "ddb-answer UI-6 \"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>" +
         std::to_string(slot) +
         "</Port><VendorID>1</VendorID><Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>" +
         std::to_string(config) +
         "</ConfigCode><MajorRev>3</MajorRev><MinorRev>1</MinorRev></ReplacementPort></PrimaryAction>"
         "</DisplacedPort>\"\n"
         "dialog 103 { grid 221 { click " + std::to_string(4 * slot + 1) + " 1 }; press 1 }\n"
         "dialog 104 { type 288 \"" + name + "\"; press 1 }\nmsgbox any { answer 6 }\n";
}

// The script of `add --type 136 --code 35840`: the drive of family 20 chosen for slot 0 (port 0) of the
// multi-drive module, named in its settings.
inline constexpr char kMultiDriveSlotScript[] =
    "ddb-answer UI-6 \"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port>"
    "<VendorID>1</VendorID><Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0</ConfigCode>"
    "<MajorRev>3</MajorRev><MinorRev>1</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>\"\n"
    "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { type 288 \"Pump_1\"; press 1 }\n"
    "msgbox any { answer 6 }\n";

// The standard drive H1 at 192.168.1.21 (family 20, configuration 1, as the default network's Drive1), its
// Ethernet adapter at port 5 configured with the drive's address (in use: no mask, no gateway), and a human interface module (family 0,
// configuration 19) at port 1.
inline constexpr char kDriveWithHumanInterfaceModule[] =
    "  <Drive name=\"H1\" network=\"2\" address=\"192.168.1.21\" template=\"DRV20\" family=\"20\" config=\"1\"\n"
    "         rev=\"3.1\" lang=\"0\" languages=\"0 4\" vendor=\"1\" deviceType=\"123\" productCode=\"276\"\n"
    "         serial=\"0x00A20021\" productName=\"Drive 20\" status=\"0x0\">\n"
    "    <Text id=\"24\" value=\"English\"/>\n"
    "    <Attr id=\"202\" value=\"5\"/>\n"
    "    <Param n=\"1\" value=\"0\"/>\n"
    "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"15 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n"
    "    <Port n=\"1\" template=\"HIM0-19\" family=\"0\" config=\"19\" rev=\"1.1\" lang=\"0\" languages=\"0\"\n"
    "          vendor=\"1\" deviceType=\"12\" productCode=\"4864\" serial=\"0x00F21121\" productName=\"HIM\">\n"
    "      <Attr id=\"23\" value=\"0\"/><Param n=\"3\" value=\"0\"/>\n"
    "    </Port>\n"
    "    <Port n=\"5\" template=\"ADP0-32\" family=\"0\" config=\"32\" rev=\"2.2\" lang=\"0\" languages=\"0 4\"\n"
    "          vendor=\"1\" deviceType=\"12\" productCode=\"8192\" serial=\"0x00A20025\" productName=\"Ethernet adapter\">\n"
    "      <Enables configured=\"0x01\" active=\"0x01\"/>\n"
    "      <Attr id=\"23\" value=\"0\"/>\n"
    "      <Param n=\"4\" value=\"192\"/><Param n=\"5\" value=\"168\"/><Param n=\"6\" value=\"1\"/>"
    "<Param n=\"7\" value=\"21\"/>\n"
    "      <Diag item=\"37\" value=\"192\"/><Diag item=\"38\" value=\"168\"/><Diag item=\"39\" value=\"1\"/>"
    "<Diag item=\"40\" value=\"21\"/>\n"
    "      <Diag item=\"41\" value=\"0\"/><Diag item=\"42\" value=\"0\"/><Diag item=\"43\" value=\"0\"/>"
    "<Diag item=\"44\" value=\"0\"/>\n"
    "      <Diag item=\"45\" value=\"0\"/><Diag item=\"46\" value=\"0\"/><Diag item=\"47\" value=\"0\"/>"
    "<Diag item=\"48\" value=\"0\"/>\n"
    "    </Port>\n"
    "  </Drive>\n";

// A drive of family 20 at `port` of the multi-drive system in configuration `config`, one its adapter takes.
inline std::string MultiDriveSlotDrive(int port, int config, const char* serial) {
  return "    <Port n=\"" + std::to_string(port) + "\" kind=\"drive\" template=\"DRV20\" family=\"20\" config=\"" +
         std::to_string(config) + "\" rev=\"3.1\" lang=\"0\"\n          languages=\"0 4\" vendor=\"1\" deviceType=\"136\" " +
         "productCode=\"" + std::to_string(20 + 256 * config) + "\" serial=\"" + serial + "\" productName=\"Drive 20\"/>\n";
}

// The controller, the node network bridge in slot 4 of its chassis, and the multi-drive system MD at node 5 of the
// bridge's network: its drive of family 20 at port 0 with parameter 1 at `parameterOne`, `slotDrives` (drives at
// its other ports, as `MultiDriveSlotDrive` writes them) and the multi-drive node adapter at port 5, which holds
// the node number the project gives the module, configured and in use.
inline std::string MultiDriveSystemNetwork(const std::string& slotDrives, int parameterOne = 0) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceNetwork version=\"1\">\n") +
         "  <Controller name=\"Plant1\" driver=\"TCP-1\" route=\"12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00\"\n"
         "              vendor=\"1\" deviceType=\"14\" productCode=\"100\" rev=\"31.11\" serial=\"0x0010A001\"\n"
         "              productName=\"Plant1 controller\">\n"
         "    <Network port=\"2\" kind=\"ENET\" address=\"192.168.1.10\"/>\n  </Controller>\n"
         "  <Node name=\"Dnb\" vendor=\"1\" deviceType=\"7\" productCode=\"7\" rev=\"1.1\" serial=\"0x00B00004\"\n"
         "        productName=\"Node network bridge\">\n"
         "    <Link port=\"1\" network=\"backplane\" kind=\"NODE\" address=\"4\"/>\n"
         "    <Link port=\"2\" network=\"Line4\" kind=\"NODE\" address=\"1\"/>\n  </Node>\n"
         "  <Drive name=\"MD\" bridge=\"Dnb\" address=\"5\"\n"
         "         template=\"DRV20\" family=\"20\" config=\"0\" rev=\"3.1\" lang=\"0\" languages=\"0 4\"\n"
         "         vendor=\"1\" deviceType=\"136\" productCode=\"20\" serial=\"0x00A70001\" productName=\"Drive 20\"\n"
         "         status=\"0x0\">\n"
         "    <Text id=\"16\" value=\"Stopped\"/>\n    <Attr id=\"202\" value=\"5\"/>\n"
         "    <Param n=\"1\" value=\"" + std::to_string(parameterOne) + "\"/>\n" + slotDrives +
         "    <Port n=\"5\" template=\"ADP0-139\" family=\"0\" config=\"140\" rev=\"2.2\" lang=\"0\"\n"
         "          languages=\"0 4\" vendor=\"1\" deviceType=\"12\" productCode=\"35840\" serial=\"0x00A70006\"\n"
         "          productName=\"Multi-drive node adapter\">\n"
         "      <Attr id=\"23\" value=\"0\"/>\n      <Param n=\"2\" value=\"5\"/>\n      <Param n=\"3\" value=\"5\"/>\n"
         "    </Port>\n  </Drive>\n</DeviceNetwork>\n";
}

}  // namespace host::testing
