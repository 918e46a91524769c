// Parts of the network files and scripts that several drivehost compare tests build their own networks and
// projects from.
#pragma once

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

// The script of `add --type 136 --code 35840`: the drive of family 20 chosen for slot 0 (port 0) of the
// multi-drive module, named in its settings.
inline constexpr char kMultiDriveSlotScript[] =
    "ddb-answer UI-6 \"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>0</Port>"
    "<VendorID>1</VendorID><Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0</ConfigCode>"
    "<MajorRev>3</MajorRev><MinorRev>1</MinorRev></ReplacementPort></PrimaryAction></DisplacedPort>\"\n"
    "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { type 288 \"Pump_1\"; press 1 }\n"
    "msgbox any { answer 6 }\n";

}  // namespace host::testing
