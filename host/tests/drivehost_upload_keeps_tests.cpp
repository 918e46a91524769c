// An upload takes into the project what differs and leaves the rest of the project file as it was: with either
// engine, whole drive or port 0 alone, into the standard drive (defined with a datalink of its own, whose word its
// configuration carries), into the drive with an embedded controller (which has no communication module and keeps
// its configuration in properties), into the rating-coded drive (whose adapter at port 2 reports the address it
// has in use in parameters) and into a standard drive with a human interface module at port 1 that the project
// took from it, or lacks (the worker sets it aside, the dialogs engine leaves its port unticked), one parameter
// differing, the file after the upload differs from the file before only in that
// parameter, read by its meaning, in the configuration-change records the upload takes from the drive and in the
// signatures every rewritten script gets, and the report names the value taken and nothing else: a value one
// side lacks and the other holds at its default moved nothing.
// Everything else, the configuration's stored bytes and the module-level properties among it, stays byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CarriedValues.h"
#include "StoredConfiguration.h"
#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"

namespace {

using host::drivehost::CarriedValues;

// The drive with the embedded controller (family 60) at 192.168.1.60, its speed control assembly active.
constexpr char kEmbeddedControllerDrive[] =
    "  <Drive name=\"F1\" network=\"2\" address=\"192.168.1.60\"\n"
    "         template=\"FNK60\" family=\"60\" config=\"0\" rev=\"2.1\" lang=\"0\" languages=\"0\"\n"
    "         vendor=\"1\" deviceType=\"125\" productCode=\"60\" serial=\"0x00D20001\" productName=\"Drive 60\"\n"
    "         status=\"0x0\">\n"
    "    <Param n=\"1\" value=\"0\"/>\n"
    "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"3c 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n"
    "    <StaticAssembly active=\"16\"/>\n"
    "  </Drive>\n";

// The rating-coded drive (family 144) at 192.168.1.50 with its Ethernet adapter 0/9 at port 2, whose address
// configured (parameters 3-6) and in use (15-18) are the drive's own.
constexpr char kRatingCodedDrive[] =
    "  <Drive name=\"Saf\" network=\"2\" address=\"192.168.1.50\" template=\"RAT144\" family=\"144\"\n"
    "         config=\"4\" rev=\"3.1\" rating=\"11\" lang=\"0\" languages=\"0 4\" vendor=\"1\" deviceType=\"123\"\n"
    "         productCode=\"1168\" serial=\"0x00A20002\" productName=\"Drive 144\" status=\"0x0\">\n"
    "    <Param n=\"1\" value=\"0\"/>\n"
    "    <Attr id=\"202\" value=\"2\"/>\n"
    "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"32 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n"
    "    <Port n=\"2\" template=\"ADP0-9\" family=\"0\" config=\"9\" rev=\"2.2\" lang=\"0\" languages=\"0 4\" vendor=\"1\"\n"
    "          deviceType=\"12\" productCode=\"8192\" serial=\"0x00A20006\" productName=\"Ethernet adapter\">\n"
    "      <Enables configured=\"0x01\" active=\"0x01\"/>\n"
    "      <Param n=\"3\" value=\"192\"/><Param n=\"4\" value=\"168\"/><Param n=\"5\" value=\"1\"/>"
    "<Param n=\"6\" value=\"50\"/>\n"
    "      <Param n=\"15\" value=\"192\"/><Param n=\"16\" value=\"168\"/><Param n=\"17\" value=\"1\"/>"
    "<Param n=\"18\" value=\"50\"/>\n"
    "    </Port>\n"
    "  </Drive>\n";

// What a project file's configuration carriers hold, by module ("Drive1", its port module "Drive1/5", "F1") and
// carrier (a script id, or "ConfigObject" for the property that keeps the whole configuration).
using Carried = std::map<std::string, CarriedValues>;

std::vector<uint8_t> BytesOfHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string HexOf(const std::vector<uint8_t>& bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < count && i < bytes.size(); ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

// The value of attribute `name` in the tag that starts at `at` ("" without one).
std::string Attribute(const std::string& text, size_t at, const std::string& name) {
  const size_t close = text.find('>', at);
  const size_t found = text.find(" " + name + "=\"", at);
  if (found == std::string::npos || found > close) return "";
  const size_t value = found + name.size() + 3;
  return text.substr(value, text.find('"', value) - value);
}

// Replaces each `from` ... `to` span's inside (from the end of `from` up to `to`) with what `change` makes of it.
template <typename Change>
std::string ReplaceInside(const std::string& text, const std::string& from, const std::string& to, Change change) {
  std::string out;
  size_t last = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, last)) {
    const size_t inside = at + from.size();
    const size_t end = text.find(to, inside);
    if (end == std::string::npos) break;
    out += text.substr(last, inside - last) + change(text.substr(inside, end - inside), at);
    last = end;
  }
  return out + text.substr(last);
}

// A project file with every carrier's values taken out into *carried (the stored bytes before them stay in the
// text) and what an upload may change without a difference masked: the signatures and the configuration-change
// records.
std::string Masked(const std::string& project, Carried* carried) {
  // Whose a place in the file is: the module whose tag came last before it ("Drive/port" for a port module).
  std::map<size_t, std::string> owners;
  std::string drive;
  for (size_t at = project.find("<Module "); at != std::string::npos; at = project.find("<Module ", at + 1)) {
    const std::string name = Attribute(project, at, "Name");
    if (Attribute(project, at, "Kind") != "Child") drive = name;
    owners[at] = Attribute(project, at, "Kind") == "Child" ? drive + "/" + name : name;
  }
  const auto owner = [&](size_t at) {
    auto it = owners.upper_bound(at);
    return it == owners.begin() ? std::string() : std::prev(it)->second;
  };
  std::string text = ReplaceInside(project, "<Signature Id=\"100\" Bits=\"128\" Bytes=\"", "\"",
                                   [](const std::string&, size_t) { return std::string("(signature)"); });
  for (int port = 0; port < 15; ++port)
    for (const std::string record : {"CCV", "CCVInfo"}) {
      const std::string tag = "Port" + std::to_string(port) + record + ">";
      text = ReplaceInside(text, "<" + tag, "</" + tag, [](const std::string&, size_t) { return std::string("(record)"); });
    }
  // The offsets of `text` still match `project` up to the first mask; owners are looked up in the project.
  for (const char* id : {"10", "11", "20", "21"}) {
    size_t searched = 0;
    text = ReplaceInside(text, std::string("<Script Id=\"") + id + "\" Kind=\"8\">", "</Script>",
                         [&](const std::string& messages, size_t) {
                           std::vector<uint8_t> bytes;
                           for (size_t d = messages.find("Data=\""); d != std::string::npos;
                                d = messages.find("Data=\"", d + 1)) {
                             const size_t from = d + 6;
                             const std::vector<uint8_t> part =
                                 BytesOfHex(messages.substr(from, messages.find('"', from) - from));
                             bytes.insert(bytes.end(), part.begin(), part.end());
                           }
                           static constexpr uint8_t kBlock[] = {'Q', 'X', 'C', 'P'};
                           const size_t stored = static_cast<size_t>(
                               std::search(bytes.begin(), bytes.end(), kBlock, kBlock + 4) - bytes.begin());
                           searched = project.find(std::string("<Script Id=\"") + id + "\"", searched + 1);
                           const std::string carrier = owner(searched) + " script " + id;
                           (*carried)[carrier] = host::drivehost::ReadCarriedValues(bytes);
                           return "(" + carrier + ", stored " + HexOf(bytes, stored) + ")";
                         });
  }
  for (int port = 0; port < 15; ++port) {
    const std::string tag = "Port" + std::to_string(port) + "ConfigObject>";
    size_t searched = 0;
    text = ReplaceInside(text, "<" + tag, "</" + tag, [&](const std::string& hex, size_t) {
      const std::vector<uint8_t> container = BytesOfHex(hex);
      size_t stored = 0;
      searched = project.find("<" + tag, searched + 1);
      const std::string carrier = owner(searched) + " ConfigObject";
      (*carried)[carrier] = host::drivehost::ReadCarriedValues(host::drivehost::ContainerPartsBlock(container, &stored));
      return "(" + carrier + ", stored " + HexOf(container, stored) + ")";
    });
  }
  return text;
}

// A carrier's values by their meaning: a parameter it does not carry runs with its database default, which is 0
// for every parameter of these drives, so a 0 carried means the same, and so does a configuration that carries
// no values at all (a drive defined without a value of its own).
CarriedValues Meaning(CarriedValues values) {
  values.carried = true;
  for (auto* table : {&values.parameters, &values.virtualParameters})
    std::erase_if(*table, [](const auto& entry) { return entry.second == 0; });
  return values;
}

struct Row {
  const char* module;
  const char* engine;  // compare options choosing the engine (and the port)
  const char* script;  // the UI script pressing its upload
  const char* moved;   // what the report's one line, of port 0, names as moved (and nothing after it)
  bool lacksPeripheral = false;  // the project lacks the human interface module its drive has at port 1
};
constexpr char kWorkerUploadScript[] = "await 9062 { press 7561 }\n";
constexpr char kDialogsUploadScript[] = "dialog 9008 { press 7553 }\n";
// A peripheral the project lacks: the worker's Continue sets it aside, the dialogs engine's upload leaves it out
// with its port unticked (then Close ends the dialog, which stays open while a port differs).
constexpr char kWorkerSetAsideScript[] = "await 9064 { press 7608 }\nawait 9062 { press 7561 }\n";
constexpr char kDialogsUntickedScript[] =
    "dialog 9008 { tree 7567 { state-click \"1 Human Interface Module\" }; press 7553; press 7565 }\n";
// The projects of the rating-coded drive and of the drive with the human interface module carry no value of their
// own at port 0, so the report names the configuration taken whole, with the value it brought.
constexpr char kTakenWhole[] = "its configuration taken whole; parameter 1: none -> 500";
const Row kRows[] = {
    {"Drive1", "", kWorkerUploadScript, "parameter 1: none -> 500"},
    {"Drive1", "--engine dialogs", kDialogsUploadScript, "parameter 1: none -> 500"},
    {"Drive1", "--engine dialogs --port 0", kDialogsUploadScript, "parameter 1: none -> 500"},
    {"F1", "", kWorkerUploadScript, "parameter 1: none -> 500"},
    {"F1", "--engine dialogs", kDialogsUploadScript, "parameter 1: none -> 500"},
    {"F1", "--engine dialogs --port 0", kDialogsUploadScript, "parameter 1: none -> 500"},
    {"Saf", "", kWorkerUploadScript, kTakenWhole},
    {"Saf", "--engine dialogs", kDialogsUploadScript, kTakenWhole},
    {"Saf", "--engine dialogs --port 0", kDialogsUploadScript, kTakenWhole},
    {"H1", "", kWorkerUploadScript, kTakenWhole},
    {"H1", "--engine dialogs", kDialogsUploadScript, kTakenWhole},
    {"H1", "--engine dialogs --port 0", kDialogsUploadScript, kTakenWhole},
    {"H1", "", kWorkerSetAsideScript, kTakenWhole, true},
    {"H1", "--engine dialogs", kDialogsUntickedScript, kTakenWhole, true},
    {"H1", "--engine dialogs --port 0", kDialogsUploadScript, kTakenWhole, true},
};

// A project as it was defined: its file, its text with the carried values masked, and those values by carrier.
struct Defined {
  std::string file, text;
  Carried values;
};

class DriveHostUploadKeeps : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    // The default network's drive with datalink A and the command and status word enabled and parameter 5 as A's
    // first input word, as the project's definition stores them, the embedded-controller drive, the rating-coded
    // drive and the drive with the human interface module; then the same with parameter 1 of each at 500.
    std::string network = DefaultNetworkText();
    Replace(network, "<Enables configured=\"0x01\" active=\"0x01\"/>", "<Enables configured=\"0x03\" active=\"0x03\"/>");
    Replace(network, "<Param n=\"1\" value=\"0\"/>", "<Param n=\"1\" value=\"0\"/><Param n=\"310\" value=\"5\"/>");
    Replace(network, "</DeviceNetwork>",
            std::string(kEmbeddedControllerDrive) + kRatingCodedDrive + host::testing::kDriveWithHumanInterfaceModule +
                "</DeviceNetwork>");
    Write("same.xml", network);
    for (int drive = 0; drive < 4; ++drive)
      Replace(network, "<Param n=\"1\" value=\"0\"/>", "<Param n=\"1\" value=\"500\"/>");
    Write("differs.xml", network);
    Write("datalink.txt",
          "dialog 153 { grid 219 { choose 1 2 \"Configuration 10\" }; "
          "grid 221 { click 4 1; choose 4 2 \"Parameter5 - 5\" }; press 1 }\n"
          "msgbox any { answer 6 }\n");
    ASSERT_EQ(RunSession("--network same.xml",
                         {"new p.xml", "add p.xml --type 123 --name Drive1 --address 192.168.1.20 --ui datalink.txt",
                          "add p.xml --type 125 --name F1 --address 192.168.1.60",
                          "add p.xml --type 128 --name Saf --address 192.168.1.50",
                          "add p.xml --type 123 --code 276 --name H1 --address 192.168.1.21"},
                         &out),
              0)
        << out;
    lacking_.file = ReadFile("p.xml");
    lacking_.text = Masked(lacking_.file, &lacking_.values);
    // The project takes the human interface module from its drive (the dialogs engine's upload ticks its port).
    Write("take.txt", kDialogsUploadScript);
    Write("him.txt", "compare p.xml H1 --ui take.txt --engine dialogs\n");
    ASSERT_EQ(Run("--network same.xml session him.txt", &out), 0) << out;
    defined_.file = ReadFile("p.xml");
    defined_.text = Masked(defined_.file, &defined_.values);
    // The defined project carries what an upload must keep: the word written into Drive1's datalink, the
    // embedded-controller drive's configuration and the human interface module's.
    ASSERT_EQ(defined_.values["Drive1 script 10"].parameters.count(310), 1u) << defined_.file;
    ASSERT_TRUE(defined_.values.count("F1 ConfigObject") != 0) << defined_.file;
    ASSERT_TRUE(defined_.values["H1/1 script 20"].carried) << defined_.file;
    ASSERT_EQ(lacking_.values.count("H1/1 script 20"), 0u) << lacking_.file;
  }

  Defined defined_, lacking_;  // with the human interface module, and without
};

TEST_F(DriveHostUploadKeeps, AnUploadOfOneParameterChangesOnlyThatParameterWithEitherEngine) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.module) + " " + row.engine + (row.lacksPeripheral ? ", the module lacking" : ""));
    const Defined& defined = row.lacksPeripheral ? lacking_ : defined_;
    Write("p.xml", defined.file);
    Write("ui.txt", row.script);
    Write("row.txt", std::string("compare p.xml ") + row.module + " --ui ui.txt " + row.engine + "\nsave p.xml\n");
    std::string out;
    // The human interface module a project lacks and its upload leaves out is a difference left, named.
    ASSERT_EQ(Run("--network differs.xml session row.txt", &out), row.lacksPeripheral ? 1 : 0) << out;
    EXPECT_TRUE(Has(out, std::string("] compare: ") + row.module + ": " +
                             (row.lacksPeripheral ? "differences found at port 1; finished" : "finished")))
        << out;
    if (row.lacksPeripheral)
      EXPECT_TRUE(Has(out, std::string(host::testing::kAccountLine) +
                               "port 1: Device: project no device, drive family 0 configuration 19 revision 1.1\n"))
          << out;
    // The report's one line of what moved, at port 0, names the parameter alone.
    std::vector<std::string> moves;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (Has(line, "upload into the project") || Has(line, "download into the drive")) moves.push_back(line);
    const std::string uploaded = std::string("] compare: ") + row.module + ": upload into the project, port 0: ";
    ASSERT_EQ(moves.size(), 1u) << out;
    const size_t at = moves[0].find(uploaded);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string named = moves[0].substr(at + uploaded.size());
    EXPECT_EQ(named, row.moved) << "the report names other than the value taken\n" << out;
    EXPECT_FALSE(Has(out, "nothing moved")) << out;

    const std::string project = ReadFile("p.xml");
    Carried values;
    EXPECT_EQ(Masked(project, &values), defined.text) << "bytes changed outside the carried values\n" << project;
    std::map<std::string, std::vector<std::string>> changed;
    for (const auto& [carrier, before] : defined.values) {
      const auto after = values.find(carrier);
      const std::vector<std::string> lines = host::drivehost::ChangedValues(
          Meaning(before), after != values.end() ? Meaning(after->second) : CarriedValues{});
      if (!lines.empty()) changed[carrier] = lines;
    }
    const std::string moved = std::string(row.module) + (row.module == std::string("F1") ? " ConfigObject" : " script 10");
    const std::map<std::string, std::vector<std::string>> only = {{moved, {"parameter 1: none -> 500"}}};
    EXPECT_EQ(changed, only) << out;
    EXPECT_EQ(values.size(), defined.values.size());
  }
}

}  // namespace

namespace {

// What the report calls moved: a parameter one side holds none of runs with its database default, so it moved
// only from or to another value; where the default is not known, or for a datalink width (which has none), the
// value one side lacks is told.
TEST(ChangedValues, AValueOneSideLacksMovedOnlyFromOrToAnotherThanItsDefault) {
  struct Case {
    const char* what;
    std::map<int32_t, int32_t> before, after;
    bool isVirtual;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"taken at the default 0", {}, {{2, 0}}, false, {}},
      {"taken at a default other than 0", {}, {{3, 63}}, false, {}},
      {"0 taken where the default is 63", {}, {{3, 0}}, false, {"parameter 3: none -> 0"}},
      {"dropped at its default", {{3, 63}}, {}, false, {}},
      {"dropped away from its default", {{2, 7}}, {}, false, {"parameter 2: 7 -> none"}},
      {"a default not known", {}, {{9, 0}}, false, {"parameter 9: none -> 0"}},
      {"held on both sides", {{2, 0}}, {{2, 500}}, false, {"parameter 2: 0 -> 500"}},
      {"a virtual parameter at its default", {}, {{3, 63}}, true, {}},
      {"a virtual parameter off its default", {}, {{2, 5}}, true, {"virtual parameter 2: none -> 5"}},
  };
  // Parameters 1 to 8 are known, 3 with the default 63.
  const host::drivehost::DefaultOf defaultOf = [](bool, int32_t number) -> std::optional<int32_t> {
    if (number < 1 || number > 8) return std::nullopt;
    return number == 3 ? 63 : 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CarriedValues before, after;
    before.carried = after.carried = true;
    (c.isVirtual ? before.virtualParameters : before.parameters) = c.before;
    (c.isVirtual ? after.virtualParameters : after.parameters) = c.after;
    EXPECT_EQ(host::drivehost::ChangedValues(before, after, defaultOf), c.lines);
  }
  // A configuration taken whole where the project carried none: named with the values it brought.
  CarriedValues none, whole;
  whole.carried = true;
  whole.parameters = {{1, 500}, {2, 0}, {3, 63}};
  EXPECT_EQ(host::drivehost::ChangedValues(none, whole, defaultOf),
            (std::vector<std::string>{"its configuration taken whole", "parameter 1: none -> 500"}));
  // One that brought only the values the port ran with (a script of stored bytes alone, now with the drive's
  // defaults after them) changed nothing: no line, whatever its enables and static assembly.
  CarriedValues defaults = whole;
  defaults.parameters = {{1, 0}, {2, 0}, {3, 63}};
  defaults.virtualParameters = {{3, 63}};
  defaults.enables = 0x01;
  defaults.activeAssembly = 16;
  EXPECT_EQ(host::drivehost::ChangedValues(none, defaults, defaultOf), std::vector<std::string>{});
  CarriedValues before, after;
  before.carried = after.carried = true;
  after.datalinkWidths = {{10, 0}};
  EXPECT_EQ(host::drivehost::ChangedValues(before, after, defaultOf),
            std::vector<std::string>{"datalink width 10: none -> 0"});
}

// A parameter that takes no negative values shows its 32 bits unsigned, as the report's texts do; a signed one,
// or one whose sign is not known, as a signed number.
TEST(ChangedValues, AParameterWithoutNegativeValuesShowsItsBitsUnsigned) {
  CarriedValues before, after;
  before.carried = after.carried = true;
  before.parameters = {{396, 0}, {7, 0}};
  after.parameters = {{396, -1}, {7, -1}};
  before.virtualParameters = {{1, 0}};
  after.virtualParameters = {{1, -2}};
  const host::drivehost::SignedOf signedOf = [](bool isVirtual, int32_t number) { return !isVirtual && number == 7; };
  EXPECT_EQ(host::drivehost::ChangedValues(before, after, {}, signedOf),
            (std::vector<std::string>{"parameter 7: 0 -> -1", "parameter 396: 0 -> 4294967295",
                                      "virtual parameter 1: 0 -> 4294967294"}));
  EXPECT_EQ(host::drivehost::ChangedValues(before, after),
            (std::vector<std::string>{"parameter 7: 0 -> -1", "parameter 396: 0 -> -1", "virtual parameter 1: 0 -> -2"}));
}

}  // namespace
