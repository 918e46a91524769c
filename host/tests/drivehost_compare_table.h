// The networks and projects of the drivehost comparison table and its generated cases: drives of each family (a
// rating-coded drive with a safety card, a standard drive, a standard drive behind the Ethernet bridge, the embedded
// controller, node-addressed drives under the node network bridge behind the adapters 0/3 and 0/28, a multi-drive
// module), the kinds of difference a network file gives them, the lines each kind names, the seeded generator of
// cases, and the fixture that makes a project of each drive module alone.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"

namespace host::testing::comparetable {

// One kind of difference per network file.
enum class Variant {
  AsProjected,
  ParameterOne,
  AdapterAtPort4,
  Peripheral,
  CardAbsent,
  CardRevision,
  Absent,
  AssemblyActive17,    // the embedded controller's active static assembly: 17 on the drive, 16 in the project
  AssemblyLinks,       // its assembly 16's first links carry parameters on the drive
  AddressConfigured,   // the adapter's configured address (an IP address, a node) other than the project's
  AddressInUse,        // the configured address as the project's, another in use
  OtherDrive,          // the drive itself of another configuration than the project's
  AssignmentOther,     // the adapter's address assignment other than the project's (BOOTP where it is static)
  CardMinorRevision,   // the safety card at another minor revision (1.2 where the project's is 1.1)
  Language,            // the drive speaks German (4), the project English
  RatingCode,          // a rating-coded drive of rating 12 where the project's is 11
  SlotDrive,           // a multi-drive module's slot drive at port 1 on the drive only
  DriveRevision,       // the drive's own firmware at an older revision than the project's 3.1
  EnablesOther,        // the adapter's datalink enables: datalink A enabled as well on the drive
  ActiveEnablesOther,  // the adapter's datalink A active on the drive, though configured as the project's
  ModbusMapping,       // the multi-drive module's adapter maps its first drive to Modbus address 247
};
inline constexpr Variant kVariants[] = {Variant::AsProjected,      Variant::ParameterOne,     Variant::AdapterAtPort4,
                                 Variant::Peripheral,       Variant::CardAbsent,       Variant::CardRevision,
                                 Variant::Absent,           Variant::AssemblyActive17, Variant::AssemblyLinks,
                                 Variant::AddressConfigured, Variant::AddressInUse, Variant::OtherDrive,
                                 Variant::AssignmentOther, Variant::CardMinorRevision, Variant::Language,
                                 Variant::RatingCode};

// The kinds of difference a network holds: one for a table row, one to three for a generated case.
struct Variants {
  std::set<Variant> kinds;
  Variants(Variant one) : kinds{one} {}  // NOLINT: a row's one kind reads as its variant
  explicit Variants(std::set<Variant> some) : kinds(std::move(some)) {}
  bool has(Variant variant) const { return kinds.count(variant) != 0; }
};

// A device at a port of a drive.
struct PortDevice {
  int port;
  const char* templateId;
  int family, config;
  const char* revision;
  int productCode;
  const char* name;
  std::string data;  // its device data elements
};

// An Ethernet adapter's addresses: 192.168.1.<last> configured in the four parameters from `first` (and from
// `second`, 0 for none) and in use in the twelve diagnostic items from `inUse` (0 for none), no mask or gateway; the
// variant moves the configured address (to .99) or the one in use (to .98).
inline std::string IpAddressData(const Variants& variant, int first, int second, int inUse, int last) {
  std::ostringstream out;
  const int configured[] = {192, 168, 1, variant.has(Variant::AddressConfigured) ? 99 : last};
  const int used[] = {192, 168, 1, variant.has(Variant::AddressInUse) ? 98 : last};
  for (const int start : {first, second})
    for (int i = 0; start != 0 && i < 4; ++i)
      out << "      <Param n=\"" << start + i << "\" value=\"" << configured[i] << "\"/>\n";
  for (int i = 0; inUse != 0 && i < 12; ++i)
    out << "      <Diag item=\"" << inUse + i << "\" value=\"" << (i < 4 ? used[i] : 0) << "\"/>\n";
  return out.str();
}

// Saf's adapter with command and status on, as its project's adapter holds it.
inline std::string AdapterOfSaf(const Variants& variant) {
  return std::string("      <Enables configured=\"") + (variant.has(Variant::EnablesOther) ? "0x03" : "0x01") +
         "\" active=\"" + (variant.has(Variant::EnablesOther) || variant.has(Variant::ActiveEnablesOther) ? "0x03" : "0x01") +
         "\"/>\n" +
         IpAddressData(variant, 3, 15, 0, 50);
}
inline std::string AdapterOfStd(const Variants& variant) {
  return (variant.has(Variant::AssignmentOther) ? "      <Param n=\"3\" value=\"1\"/>\n" : "") +
         IpAddressData(variant, 4, 0, 37, 21);
}
// Far's adapter takes its address from a BOOTP server (parameter 3), as the project's does.
inline std::string AdapterOfFar(const Variants& variant) {
  return std::string("      <Param n=\"3\" value=\"") + (variant.has(Variant::AssignmentOther) ? "0" : "1") + "\"/>\n" +
         IpAddressData(variant, 4, 0, 37, 40);
}
// The node adapter 0/3 reports its node alone; the node adapter 0/28 its configured node (parameter 3) and the
// node in use (parameter 4).
inline std::string AdapterOfN8(const Variants&) { return "      <Param n=\"2\" value=\"8\"/>\n"; }
// The multi-drive node adapter 0/140 holds the module's node, configured and in use.
inline std::string AdapterOfMD(const Variants& variant) {
  return std::string("      <Param n=\"2\" value=\"5\"/>\n      <Param n=\"3\" value=\"5\"/>\n") +
         (variant.has(Variant::ModbusMapping) ? "      <Param n=\"14\" value=\"247\"/>\n" : "");
}
inline std::string AdapterOfNode6(const Variants& variant) {
  return std::string("      <Param n=\"3\" value=\"") + (variant.has(Variant::AddressConfigured) ? "7" : "6") +
         "\"/><Param n=\"4\" value=\"" + (variant.has(Variant::AddressConfigured) || variant.has(Variant::AddressInUse) ? "7" : "6") +
         "\"/>\n";
}

// The older firmware revision the drive database holds for a drive's type (in English): 2.3 for the family-20
// drives, 2.1 for the others.
inline const char* OlderRevision(const std::string& module) {
  return module == "Std" || module == "Far" || module == "MD" ? "2.3" : "2.1";
}

// A drive: its placement and identity attributes, its communication adapter, and what the variant makes of it.
struct DriveShape {
  const char* module;       // the project's module and the network's drive
  const char* placement;    // network="2" address="..." or bridge="Dnb" address="5"
  const char* identity;     // template to productCode
  int last;                 // its address's last byte, for its TCP/IP object (0: not on Ethernet)
  PortDevice adapter;       // at the port its attribute 202 names (port 0: none, the embedded controller)
  std::string (*adapterData)(const Variants&);
  bool safetyCard;          // a safety card 1.1 at port 1 as the project defines it
  const char* otherIdentity = nullptr;  // its identity on the network of another drive, when it has one
};

inline std::string DriveText(const DriveShape& shape, const Variants& variant, int serial) {
  std::ostringstream out;
  std::vector<PortDevice> ports;
  PortDevice adapter = shape.adapter;
  if (variant.has(Variant::AdapterAtPort4) && adapter.port != 0) adapter.port = 4;
  if (adapter.port != 0) {
    adapter.data = shape.adapterData(variant);
    ports.push_back(adapter);
  }
  if (shape.safetyCard && !variant.has(Variant::CardAbsent))
    ports.push_back({1, "SAF160-66", 160, 66, variant.has(Variant::CardRevision) ? "2.1" : variant.has(Variant::CardMinorRevision) ? "1.2" : "1.1", 16544, "Safety Card",
                     ""});
  if (variant.has(Variant::Peripheral))
    ports.push_back({3, "HIM0-19", 0, 19, "1.1", 4864, "Human Interface", ""});
  std::sort(ports.begin(), ports.end(), [](const PortDevice& a, const PortDevice& b) { return a.port < b.port; });
  std::string identity =
      variant.has(Variant::OtherDrive) && shape.otherIdentity != nullptr ? shape.otherIdentity : shape.identity;
  if (variant.has(Variant::Language)) identity.replace(identity.find("lang=\"0\""), 8, "lang=\"4\"");
  if (variant.has(Variant::DriveRevision) && identity.find("rev=\"3.1\"") != std::string::npos)
    identity.replace(identity.find("rev=\"3.1\""), 9, std::string("rev=\"") + OlderRevision(shape.module) + "\"");
  if (variant.has(Variant::RatingCode) && identity.find("rating=\"11\"") != std::string::npos)
    identity.replace(identity.find("rating=\"11\""), 11, "rating=\"12\"");
  out << "  <Drive name=\"" << shape.module << "\" " << shape.placement << "\n         " << identity
      << " serial=\"0x00F2" << serial << "000\" status=\"0x0\">\n"
      << "    <Text id=\"16\" value=\"Stopped\"/>\n    <Text id=\"24\" value=\""
      << (variant.has(Variant::Language) ? "Deutsch" : "English") << "\"/>\n"
      << "    <Param n=\"1\" value=\"" << (variant.has(Variant::ParameterOne) ? 500 : 0) << "\"/>\n";
  if (adapter.port != 0) out << "    <Attr id=\"202\" value=\"" << adapter.port << "\"/>\n";
  else
    out << "    <StaticAssembly active=\"" << (variant.has(Variant::AssemblyActive17) ? 17 : 16) << "\">"
        << (variant.has(Variant::AssemblyLinks) ? "<Links number=\"16\" out=\"500,501\" in=\"530\"/>" : "")
        << "</StaticAssembly>\n";
  // The embedded controller, which has no adapter, holds its configured address in its TCP/IP object alone.
  const bool ownAddressMoved = variant.has(Variant::AddressConfigured) && shape.adapter.port == 0;
  if (shape.last != 0)
    out << "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"" << std::hex
        << (ownAddressMoved ? 99 : shape.last) << std::dec
        << " 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n";
  // A multi-drive module's slot drive, which its own port record tells as a drive (ports before its adapter's).
  if (variant.has(Variant::SlotDrive) && std::string(shape.module) == "MD")
    out << "    <Port n=\"1\" kind=\"drive\" template=\"DRV20\" family=\"20\" config=\"0\" rev=\"3.1\" lang=\"0\"\n"
        << "          languages=\"0 4\" vendor=\"1\" deviceType=\"136\" productCode=\"20\" serial=\"0x00F2" << serial
        << "190\"\n          productName=\"Drive 20\"/>\n";
  int n = 0;
  for (const PortDevice& port : ports)
    out << "    <Port n=\"" << port.port << "\" template=\"" << port.templateId << "\" family=\"" << port.family
        << "\" config=\"" << port.config << "\" rev=\"" << port.revision
        << "\" lang=\"0\" languages=\"0\"\n          vendor=\"1\" deviceType=\"12\" productCode=\"" << port.productCode
        << "\" serial=\"0x00F2" << serial << "1" << ++n << "0\" productName=\"" << port.name << "\">\n"
        << "      <Attr id=\"23\" value=\"0\"/>\n"
        << port.data << "    </Port>\n";
  out << "  </Drive>\n";
  return out.str();
}

inline const DriveShape kShapes[] = {
    {"Saf", "network=\"2\" address=\"192.168.1.50\"",
     "template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" lang=\"0\" languages=\"0 4\" rating=\"11\"\n"
     "         vendor=\"1\" deviceType=\"128\" productCode=\"1168\" productName=\"Drive 144\"",
     50, {2, "ADP0-9", 0, 9, "2.2", 2304, "Ethernet adapter 9", ""}, AdapterOfSaf, true},
    {"Std", "network=\"2\" address=\"192.168.1.21\"",
     "template=\"DRV20\" family=\"20\" config=\"1\" rev=\"3.1\" lang=\"0\" languages=\"0 4\"\n"
     "         vendor=\"1\" deviceType=\"123\" productCode=\"276\" productName=\"Drive 20\"",
     21, {5, "ADP0-32", 0, 32, "2.2", 8192, "Ethernet adapter", ""}, AdapterOfStd, false},
    {"Far", "network=\"2\" address=\"192.168.1.40\"",
     "template=\"DRV20\" family=\"20\" config=\"1\" rev=\"3.1\" lang=\"0\" languages=\"0 4\"\n"
     "         vendor=\"1\" deviceType=\"123\" productCode=\"276\" productName=\"Drive 20\"",
     40, {5, "ADP0-32", 0, 32, "2.2", 8192, "Ethernet adapter", ""}, AdapterOfFar, false},
    {"F1", "network=\"2\" address=\"192.168.1.60\"",
     "template=\"FNK60\" family=\"60\" config=\"0\" rev=\"2.1\" lang=\"0\" languages=\"0\"\n"
     "         vendor=\"1\" deviceType=\"125\" productCode=\"60\" productName=\"Drive 60\"",
     60, {0, "", 0, 0, "", 0, "", ""}, nullptr, false},
    {"N8", "bridge=\"Dnb\" address=\"8\"",
     "template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" lang=\"0\" languages=\"0 4\" rating=\"11\"\n"
     "         vendor=\"1\" deviceType=\"110\" productCode=\"1168\" productName=\"Drive 144\"",
     0, {2, "ADP0-3", 0, 3, "2.2", 768, "Node adapter", ""}, AdapterOfN8, false},
    {"Node6", "bridge=\"Dnb\" address=\"6\"",
     "template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" lang=\"0\" languages=\"0 4\" rating=\"11\"\n"
     "         vendor=\"1\" deviceType=\"120\" productCode=\"1168\" productName=\"Drive 144\"",
     0, {6, "ADP0-26", 0, 28, "2.2", 7168, "Node adapter 28", ""}, AdapterOfNode6, false},
    {"MD", "bridge=\"Dnb\" address=\"5\"",
     "template=\"DRV20\" family=\"20\" config=\"0\" rev=\"3.1\" lang=\"0\" languages=\"0 4\"\n"
     "         vendor=\"1\" deviceType=\"136\" productCode=\"20\" productName=\"Drive 20\"",
     0, {5, "ADP0-139", 0, 140, "2.2", 35840, "Multi-drive node adapter", ""}, AdapterOfMD, false,
     "template=\"DRV20\" family=\"20\" config=\"1\" rev=\"3.1\" lang=\"0\" languages=\"0 4\"\n"
     "         vendor=\"1\" deviceType=\"136\" productCode=\"276\" productName=\"Drive 20\""},
};

// The network with every drive of the table: each with `variant`, or only the drive `module` (the others as the
// project holds them).
inline std::string NetworkText(const Variants& variant, const std::string& module = std::string()) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceNetwork version=\"1\">\n";
  text += host::testing::kPlantController;
  text += host::testing::kBridges;
  int serial = 1;
  if (!variant.has(Variant::Absent))
    for (const DriveShape& shape : kShapes)
      text += DriveText(shape, module.empty() || module == shape.module ? variant : Variants(Variant::AsProjected),
                        serial++);
  return text + "</DeviceNetwork>\n";
}

// The seeds a generated test runs: its fixed ones, or those KPL_COMPARE_CASES names, "N" for 1 to N, "A-B" for A
// to B (so that several processes can share a long run) or "A,B,..." for those.
inline std::vector<unsigned> GeneratedSeeds(std::vector<unsigned> fixed) {
  const char* setting = std::getenv("KPL_COMPARE_CASES");
  if (setting == nullptr) return fixed;
  // A list "A,B,C": those seeds (the failing seeds of a long run, run again).
  if (std::strchr(setting, ',') != nullptr) {
    std::vector<unsigned> seeds;
    for (const char* at = setting; *at != 0;) {
      char* end = nullptr;
      const unsigned long seed = std::strtoul(at, &end, 10);
      EXPECT_TRUE(end != at && seed >= 1 && (*end == ',' || *end == 0))
          << "KPL_COMPARE_CASES=" << setting << ": N, A-B or A,B,... expected";
      if (end == at || seed < 1 || (*end != ',' && *end != 0)) return {};
      seeds.push_back(static_cast<unsigned>(seed));
      at = *end == ',' ? end + 1 : end;
    }
    return seeds;
  }
  char* end = nullptr;
  unsigned long first = 1, last = std::strtoul(setting, &end, 10);
  if (end != nullptr && *end == '-') {
    first = last;
    last = std::strtoul(end + 1, &end, 10);
  }
  EXPECT_TRUE(end != nullptr && *end == 0 && end != setting && first >= 1 && first <= last)
      << "KPL_COMPARE_CASES=" << setting << ": N or A-B expected";
  std::vector<unsigned> seeds;
  for (unsigned long seed = first; seed <= last && end != nullptr && *end == 0; ++seed)
    seeds.push_back(static_cast<unsigned>(seed));
  return seeds;
}

inline std::string FileOf(Variant variant) { return "net" + std::to_string(static_cast<int>(variant)) + ".xml"; }

// A row: the module, the network, the exit code and the lines (in any order) both engines give; where the engines
// differ by design (the comparison table of host/drivehost/README.md says why), the dialogs engine's own. Of those
// lines the account names those of the port devices (a device, its revision, the communication module's port),
// which neither engine lists (they ask about them in a question or message of their own); every other line each
// engine names itself, and each comes to its own verdict: an engine that misses a difference fails the row, though
// the account still names it for the user.
struct Row {
  const char* module;
  Variant variant;
  int code;
  std::vector<std::string> lines;
  bool enginesDiffer = false;
  int dialogsCode = 0;
  std::vector<std::string> dialogsLines = {};
};

// Whether a line is one of the port devices', which the account names.
inline bool PortDeviceLine(const std::string& line) {
  for (const char* what : {": Device: ", ": Revision: ", ": Communication module port: "})
    if (line.find(what) != std::string::npos) return true;
  return false;
}

inline std::string Text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The host module at `address` under the drive module named `drive` in a project file's text, from its start tag to
// its end tag; empty where there is none.
inline std::string ChildModuleText(const std::string& text, const std::string& drive, const std::string& address) {
  auto moduleBefore = [&text](size_t at) {
    const size_t start = at == std::string::npos ? at : text.rfind("<Module UId=\"", at);
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find("</Module>", start) - start);
  };
  const std::string parent = moduleBefore(text.find(" Name=\"" + drive + "\""));
  if (parent.empty()) return parent;
  const std::string parentUid = parent.substr(13, parent.find('"', 13) - 13);
  return moduleBefore(text.find("ParentUId=\"" + parentUid + "\" Address=\"" + address + "\""));
}

// The UId of a module's text; empty for none.
inline std::string ModuleUid(const std::string& module) {
  return module.empty() ? module : module.substr(13, module.find('"', 13) - 13);
}

// A case's folder and its drivehost commands, for the generators' steps outside the fixture: a session of command
// lines with options before it, and one command.
// The compare step's lines of `module` in a run's output, in order (the questions left out).
inline std::vector<std::string> ResultSteps(const std::string& out, const std::string& module) {
  std::vector<std::string> steps;
  std::istringstream lines(out);
  const std::string start = "] compare: " + module + ": ";
  for (std::string line; std::getline(lines, line);)
    if (const size_t at = line.find(start); at != std::string::npos && line.find(": question ") == std::string::npos)
      steps.push_back(line.substr(at + start.size()));
  return steps;
}

// The dumped line of a control of the dialog built from `templateId` in a run's output; empty where there is none.
inline std::string DumpedControl(const std::string& out, int templateId, const std::string& control) {
  const size_t dialog = out.find("template=" + std::to_string(templateId));
  if (dialog == std::string::npos) return std::string();
  const size_t at = out.find(control, dialog);
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

struct CaseCommands {
  std::filesystem::path folder;
  std::function<int(const std::string& options, const std::vector<std::string>& lines, std::string* out)> session;
  std::function<int(const std::string& args, std::string* out)> run;
};

class DriveHostCompareTable : public host::testing::DriveHostFixture {
 protected:
  CaseCommands Commands() {
    return {folder_,
            [this](const std::string& options, const std::vector<std::string>& lines, std::string* out) {
              return RunSession(options, lines, out);
            },
            [this](const std::string& args, std::string* out) { return Run(args, out); }};
  }

  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("compare_table", [this] { PrepareProject(); }));
  }

  // The network files, the scripts and the project every row compares, made once for the suite.
  void PrepareProject() {
    for (const Variant variant : kVariants) std::ofstream(folder_ / FileOf(variant)) << NetworkText(variant);
    // The rating-coded drive's definition: the safety card button, the card's dialog and OK, confirmed.
    std::ofstream(folder_ / "card.txt") << "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\n"
                                           "msgbox any { answer 6 }\n";
    std::ofstream(folder_ / "slot.txt") << host::testing::kMultiDriveSlotScript;
    // The port configuration page's "Obtain IP settings automatically using BOOTP".
    std::ofstream(folder_ / "bootp.txt") << "page { check 7579 1 }\n";
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    const std::string network = "--network " + FileOf(Variant::AsProjected) + " ";
    ASSERT_EQ(RunSession(network,
                         {"new p.xml", "add p.xml --type 12 --name Br --address 192.168.1.30",
                          "add p.xml --type 7 --name Dnb --address 4",
                          "add p.xml --type 128 --config-id 16777332 --name Saf --address 192.168.1.50 --no-define"},
                         &out),
              0)
        << out;
    // The card's definition in a process of its own: defined in the session that added the drive, the card is
    // stored with other keying.
    ASSERT_EQ(Run(network + "define p.xml Saf --ui card.txt", &out), 0) << out;
    ASSERT_EQ(RunSession(network,
                         {"add p.xml --type 123 --name Std --address 192.168.1.21",
                          "add p.xml --type 123 --name Far --address 192.168.1.40 --parent Br",
                          "add p.xml --type 110 --name N8 --address 8 --parent Dnb",
                          "add p.xml --type 136 --code 35840 --name MD --address 5 --parent Dnb --ui slot.txt",
                          "add p.xml --type 120 --name Node6 --address 6 --parent Dnb",
                          "add p.xml --type 125 --name F1 --address 192.168.1.60"},
                         &out),
              0)
        << out;
    ASSERT_EQ(Run(network + "page p.xml Far --page portconfig --ui bootp.txt", &out), 0) << out;
    // The first comparison thread that goes through commits its cache tree into the project: done here, so that
    // the rows see what a comparison itself changes, and a second one must leave the file as it was.
    ASSERT_EQ(Run(network + "compare p.xml F1 --engine dialogs", &out), 0) << out;
    const std::string settled = Text(folder_ / "p.xml");
    ASSERT_EQ(Run(network + "compare p.xml F1 --engine dialogs", &out), 0) << out;
    ASSERT_TRUE(Text(folder_ / "p.xml") == settled) << "the project keeps changing";
    // A project of each drive module alone (its bridges kept), for the rows: a comparison process then opens and
    // reaches that module only.
    std::vector<std::string> deletions;
    for (const char* kept : kDriveModules) {
      const std::string file = std::string(kept) + ".xml";
      std::filesystem::copy_file(folder_ / "p.xml", folder_ / file, std::filesystem::copy_options::overwrite_existing);
      for (const char* other : kDriveModules)
        if (std::string(other) != kept) deletions.push_back("delete " + file + " " + other);
    }
    ASSERT_EQ(RunSession(network, deletions, &out), 0) << out;
  }
  static constexpr const char* kDriveModules[] = {"Saf", "Std", "Far", "N8", "MD", "Node6", "F1"};

  // Each row with each engine, in a process of its own, on the project of the row's module alone: the exit code,
  // the lines, the engines' agreement, and the project file as it was.
  void Check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const std::string file = std::string(row.module) + ".xml";
      const std::string before = Text(folder_ / file);
      ASSERT_FALSE(before.empty()) << file;
      std::vector<std::string> linesOfEngines[2];
      for (int engine = 0; engine < 2; ++engine) {
        const char* name = engine == 0 ? "worker" : "dialogs";
        SCOPED_TRACE(std::string(row.module) + " on " + FileOf(row.variant) + " with " + name);
        CompareOutcome outcome = Compare(FileOf(row.variant), row.module, name, file);
        const bool own = engine == 1 && row.enginesDiffer;
        const int code = own ? row.dialogsCode : row.code;
        EXPECT_EQ(outcome.code, code) << outcome.out;
        // What the user reads: the engine's own lines and the account's.
        std::vector<std::string> read = outcome.reportLines;
        read.insert(read.end(), outcome.accountLines.begin(), outcome.accountLines.end());
        std::sort(read.begin(), read.end());
        std::vector<std::string> expected = own ? row.dialogsLines : row.lines;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(read, expected) << outcome.out;
        // The engine judged on its own: an engine that misses a difference fails here, though the account names it.
        std::vector<std::string> added;
        std::copy_if(expected.begin(), expected.end(), std::back_inserter(added), PortDeviceLine);
        std::sort(outcome.accountLines.begin(), outcome.accountLines.end());
        EXPECT_EQ(outcome.accountLines, added) << "the lines the account added to " << name << "'s\n" << outcome.out;
        EXPECT_EQ(outcome.result.find(kInSyncOverruled), std::string::npos)
            << name << " called the drive in sync\n" << outcome.out;
        // The result is one line of words: a reason shown in a window is not copied with its line breaks and tabs.
        for (const char* escaped : {"\\n", "\\t", "\\r", "  "})
          EXPECT_EQ(outcome.result.find(escaped), std::string::npos) << escaped << "\n" << outcome.out;
        outcome.reportLines = read;
        if (code == 0) { EXPECT_NE(outcome.result.find(": in sync"), std::string::npos) << outcome.out; }
        else EXPECT_EQ(outcome.result.find(": in sync"), std::string::npos) << outcome.out;
        EXPECT_TRUE(Text(folder_ / file) == before) << "the comparison changed the project\n" << outcome.out;
        linesOfEngines[engine] = outcome.reportLines;
      }
      if (!row.enginesDiffer) {
        EXPECT_EQ(linesOfEngines[0], linesOfEngines[1]) << row.module << " on " << FileOf(row.variant);
      }
    }
  }
};

// Cases of the compare table run as suites of their own, so that each shard of host_tests takes a part of the
// table rather than one shard all of it: the adapter's resets wait for the drive to come back, and the verdict
// tables run a comparison per row.
class DriveHostCompareResets : public DriveHostCompareTable {};
class DriveHostCompareDifferenceVerdicts : public DriveHostCompareTable {};

// The lines of a communication adapter the drive has at port 4 rather than at the project's port.
inline std::vector<std::string> AdapterMoved(const char* projectPort, const char* adapter) {
  return {std::string("port 0: Communication module port: project ") + projectPort + ", drive 4",
          std::string("port ") + projectPort + ": Device: project " + adapter + ", drive no device",
          std::string("port 4: Device: project no device, drive ") + adapter};
}
inline const std::string kPeripheral = "family 0 configuration 19 revision 1.1";

struct GeneratedKind {
  Variant variant;
  int group;  // kinds of one group exclude each other (the safety card's absence and revisions)
};
struct GeneratedShape {
  const char* module;
  std::vector<GeneratedKind> kinds;
  const char* adapterPort;
  const char* adapter;    // its device, as the lines name it
  const char* parameter;  // the line of its parameter 1 at 500
};
inline const GeneratedShape kGeneratedShapes[] = {
    {"Saf",
     {{Variant::Peripheral, 1}, {Variant::CardAbsent, 2}, {Variant::CardRevision, 2},
      {Variant::CardMinorRevision, 2}, {Variant::AdapterAtPort4, 3}, {Variant::Language, 4}, {Variant::RatingCode, 5},
      {Variant::ParameterOne, 6}},
     "2", "family 0 configuration 9 revision 2.2", "Output Frequency: project 0.00 Hz, drive 5.00 Hz"},
    {"Std", {{Variant::Peripheral, 1}, {Variant::AdapterAtPort4, 3}, {Variant::Language, 4}, {Variant::ParameterOne, 6}},
     "5", "family 0 configuration 32 revision 2.2", "Output Frequency: project 0.0 Hz, drive 50.0 Hz"},
    {"Far", {{Variant::Peripheral, 1}, {Variant::AdapterAtPort4, 3}, {Variant::Language, 4}, {Variant::ParameterOne, 6}},
     "5", "family 0 configuration 32 revision 2.2", "Output Frequency: project 0.0 Hz, drive 50.0 Hz"},
    {"N8",
     {{Variant::Peripheral, 1}, {Variant::AdapterAtPort4, 3}, {Variant::Language, 4}, {Variant::RatingCode, 5},
      {Variant::ParameterOne, 6}},
     "2", "family 0 configuration 3 revision 2.2", "Output Frequency: project 0.00 Hz, drive 5.00 Hz"},
    {"Node6",
     {{Variant::AdapterAtPort4, 3}, {Variant::Language, 4}, {Variant::RatingCode, 5}, {Variant::ParameterOne, 6}},
     "6", "family 0 configuration 28 revision 2.2", "Output Frequency: project 0.00 Hz, drive 5.00 Hz"},
    {"MD", {{Variant::AdapterAtPort4, 3}, {Variant::Language, 4}, {Variant::ParameterOne, 6}}, "5",
     "family 0 configuration 140 revision 2.2", "Output Frequency: project 0.0 Hz, drive 50.0 Hz"},
    {"F1", {{Variant::ParameterOne, 6}}, "", "", "Parameter 1: project 0, drive 500"},
};

// The lines a kind of difference names on a drive.
inline std::vector<std::string> LinesOfKind(const GeneratedShape& shape, Variant variant) {
  switch (variant) {
    case Variant::Peripheral: return {"port 3: Device: project no device, drive " + kPeripheral};
    case Variant::CardAbsent: return {"port 1: Device: project family 160 configuration 66 revision 1.1, drive no device"};
    case Variant::CardRevision: return {"port 1: Revision: project 1.1, drive 2.1"};
    case Variant::CardMinorRevision: return {"port 1: Revision: project 1.1, drive 1.2"};
    case Variant::AdapterAtPort4: return AdapterMoved(shape.adapterPort, shape.adapter);
    case Variant::Language: return {"port 0: Language: project 0, drive 4"};
    case Variant::RatingCode: return {"port 0: Rating code: project 11 (400V 2.1A ND), drive 12 (400V 1.5A HD)"};
    case Variant::ModbusMapping: return {"port 5: Modbus Drive 14: project 0, drive 247"};
    case Variant::DriveRevision: return {"port 0: Revision: project 3.1, drive " + std::string(OlderRevision(shape.module))};
    case Variant::ParameterOne: return {std::string("port 0: ") + shape.parameter};
    default: return {};
  }
}

struct GeneratedCase {
  const GeneratedShape* shape;
  std::set<Variant> kinds;
  std::vector<std::string> lines;
};

// Draws with `random` the kinds of difference of a case on `shape`: those of `planted` and more of the shape's kinds
// (each excluding the others of its group) that `admitted` lets in, one to three in all, with the lines they name.
inline GeneratedCase DrawDifferences(std::mt19937& random, const GeneratedShape& shape,
                                     const std::function<bool(Variant)>& admitted = {},
                                     const std::set<Variant>& planted = {}) {
  const auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  GeneratedCase generated{&shape, {}, {}};
  std::vector<GeneratedKind> open = shape.kinds;
  const auto plant = [&](const GeneratedKind kind) {  // a copy: planting takes its group out of `open`
    generated.kinds.insert(kind.variant);
    std::erase_if(open, [&kind](const GeneratedKind& other) { return other.group == kind.group; });
    for (const std::string& line : LinesOfKind(shape, kind.variant)) generated.lines.push_back(line);
  };
  for (const GeneratedKind& kind : shape.kinds)
    if (planted.count(kind.variant) != 0) plant(kind);
  if (admitted) std::erase_if(open, [&admitted](const GeneratedKind& kind) { return !admitted(kind.variant); });
  // One to three in all: those planted and up to as many more as are left.
  const size_t count = generated.kinds.empty()
                           ? 1 + below(std::min<size_t>(3, open.size()))
                           : generated.kinds.size() + below(std::min<size_t>(3 - generated.kinds.size(), open.size()) + 1);
  while (generated.kinds.size() < count && !open.empty()) plant(open[below(open.size())]);
  return generated;
}

inline GeneratedCase Generate(unsigned seed) {
  std::mt19937 random(seed);
  const GeneratedShape& shape = kGeneratedShapes[random() % std::size(kGeneratedShapes)];
  return DrawDifferences(random, shape);
}

inline std::string KindsText(const std::set<Variant>& kinds) {
  std::string text;
  for (const Variant kind : kinds) text += (text.empty() ? "" : "+") + std::to_string(static_cast<int>(kind));
  return text;
}

}  // namespace host::testing::comparetable
