// drivehost define, a table over every definition dialog's choices, each step followed by a byte comparison of the
// project: every choice is stored by OK, shown by the next dialog in a new process, kept byte for byte by an OK
// with nothing touched (which asks nothing) and by Cancel, and the host is told "dirty" exactly when the file
// changed; `add --ui` with the same script gives the module the same definition as `add` then `define --ui`; a
// choice taken back (there and back in one opening, a slot's settings closed unchanged, a new slot drive
// cancelled) asks nothing, tells the host nothing changed and changes no byte; each connection's sizes are what its
// data types take, and a datalink chosen is in the connection's data types; the choice changes exactly its own
// facts of the modules (the project decoded by port), and nothing of any other port; on a row of each family and
// each kind of choice, a comparison with a drive that holds what the module held as added names exactly the chosen
// difference, or reads in sync where the drive holds the choice or no drive holds it (a keying, a connection format).
// Each row's project holds its module alone (all made in one session), and the steps that need no new process of
// their own run in one session.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "drivehost_compare_table.h"
#include "drivehost_definition_scripts.h"
#include "drivehost_fixture.h"
#include "drivehost_network_parts.h"
#include "drivehost_project_facts.h"

namespace {

struct ChoiceRow {
  const char* name;          // the module's name, one module per row
  const char* type;          // the `add` arguments before the name
  int dialog;                // the definition dialog's template
  const char* choice;        // the dialog's steps before OK
  const char* shown;         // what the next opening shows of the choice
  bool asks = true;          // OK asks whether to apply the drive's changes
  bool node = false;         // a node number as its address, else an IP address
  // The bridge it sits under (a multi-drive module sits at address 5 of its parent; a node-addressed drive is on a
  // node bridge's network: the controller has none).
  const char* parent = "";
  const char* before = "";   // script lines before the dialog step (answers of the drive database server's dialogs)
  const char* after = "";    // the dialogs the choice opens, after the dialog step
  const char* look = "";     // the next opening's script, when the dialog itself does not show the choice
  const char* stored = "";   // what the module's definition holds of the choice, where the shown text names it
  const char* gone = "";     // what the module's definition no longer holds after OK
  // The definition script the row's module is added with (none: added undefined). Such a row starts from a module
  // defined before, which `add --ui` cannot give: it is not compared with `add --ui`.
  const char* prepare = "";
  // A safety card added by the choice: in a module new in the project it starts at Exact Match (the card module's
  // keying 0, the compatibility bit of the key's major revision byte clear), in a module the project already
  // holds at the keying the host gives a new port module (1, the bit set); `add --ui` and `add` + `define --ui`
  // then differ in that keying alone.
  bool cardKeyedByNewness = false;
  // The choice taken back, in a process of its own: the script that makes the choice and returns to the value
  // the module holds (none: the row has no such step), run on the module as added, or as the choice stored it.
  const char* back = "";
  bool backOnChosen = false;
  // What the choice changes of the modules' stored facts, the project decoded by port (a regular expression of the
  // facts' keys, "module|fact" or "module/port|fact"): nothing else changes; none: no port's facts change (the
  // choice lives in the module's definition alone).
  const char* changes = "";
  // A comparison after the choice, in the process that shows it again, with the drive of the comparison network
  // at `at` (the row's address): the lines of its report, one a line (exactly the chosen difference), or "" for in
  // sync (a choice the drive already holds, or one no drive holds); none: not compared.
  const char* at = "";
  const char* compared = nullptr;
};

constexpr const char* kSlotDrive = host::testing::kSlotDriveAnswer;
constexpr char kSlotSettings[] = "dialog 104 { type 288 \"Pump_1\"; press 1 }\n";
constexpr char kSlotExtended[] = "dialog 104 { type 288 \"Pump_1\"; select 1000 \"Extended\"; press 1 }\n";
// The slot's drive and its network start choice, shown taken from the network and not offered: the drive the
// database adds already takes it from there, so no other entry could store anything.
constexpr char kSlotShown[] =
    "  2: \"\" hidden read-only | \"Pump_1\" read-only covers 4,1 | ~ | \"1\" disabled read-only\n";
constexpr char kSlotLook[] = "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { dump; press 2 }\n";
constexpr char kCardLook[] = "dialog 9026 { press 305; press 1 }\ndialog 294 { dump; press 2 }\n";
constexpr char kSafety[] = "--type 128 --config-id 16777332";
constexpr char kCardByButton[] =
    "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\nmsgbox any { answer 6 }\n";
constexpr char kCardByField[] =
    "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\nmsgbox any { answer 6 }\n";
constexpr char kCardModule[] = "ProductName=\"Safety Card\"";

// The duty there and back on the rating-coded types; a new slot drive whose settings are cancelled.
constexpr char kDutyBack[] = "dialog 9026 { select 1002 \"index:1\"; select 1002 \"index:0\"; press 1 }\n";
const std::string kNewSlotDriveCancelled =
    std::string(kSlotDrive) + "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { press 2 }\n";

// The drives of the comparison network (the comparison table's, with the rating-coded drive at .50 without its
// safety card, and a drive of the adapter family at node 9 of the node network), each in sync with the module a row
// adds there: the rating-coded type 128, the standard drive, the embedded controller, the adapter's single drive of
// type 136; but for the multi-drive module at node 5, which holds the drive in slot 0 that the slot's row chooses.
constexpr char kRated[] = "192.168.1.50", kStandard[] = "192.168.1.21", kEmbedded[] = "192.168.1.60",
               kSingleDrive[] = "9";

std::string SingleDriveAdapter(const host::testing::comparetable::Variants&) {
  return "      <Param n=\"2\" value=\"9\"/>\n      <Param n=\"3\" value=\"9\"/>\n";
}

std::string ComparisonNetwork() {
  namespace table = host::testing::comparetable;
  const table::DriveShape singleDrive{
      "Single", "bridge=\"Dnb\" address=\"9\"",
      "template=\"DRV20\" family=\"20\" config=\"1\" rev=\"3.1\" lang=\"0\" languages=\"0 4\"\n"
      "         vendor=\"1\" deviceType=\"136\" productCode=\"276\" productName=\"Drive 20\"",
      0, {1, "ADP0-139", 0, 139, "2.2", 35584, "Node adapter", ""}, SingleDriveAdapter, false};
  std::string network = table::NetworkText(table::Variant::CardAbsent);
  network.insert(network.rfind("</DeviceNetwork>"), table::DriveText(singleDrive, table::Variant::AsProjected, 9));
  return network;
}

// Duty, voltage, revision, keying, configuration id and code, datalinks, the safety choice and card (its port
// and keying), slot drives and their network cells, on every dialog family that offers them: the eight
// rating-coded types, the standard drive, the adapter's single drive (on the standard and the multi-drive types),
// the embedded controller drive and the multi-drive adapters of both types.
const ChoiceRow kRows[] = {
    {.name = "Duty110", .type = "--type 110", .dialog = 9026, .choice = "select 1002 \"index:1\"",
     .shown = "COMBOBOX id=1002 \"Heavy Duty\"", .node = true, .parent = "Dnb",
     .back = kDutyBack},
    {.name = "Duty120", .type = "--type 120", .dialog = 9026, .choice = "select 1002 \"index:1\"",
     .shown = "COMBOBOX id=1002 \"Heavy Duty\"", .node = true, .parent = "Dnb",
     .back = kDutyBack},
    {.name = "Duty128", .type = "--type 128", .dialog = 9026, .choice = "select 1002 \"index:1\"",
     .shown = "COMBOBOX id=1002 \"Heavy Duty\"", .at = kRated,
     .compared = "port 0: Rating code: project 12 (400V 1.5A HD), drive 11 (400V 2.1A ND)"},
    {.name = "Duty129", .type = "--type 129", .dialog = 9026, .choice = "select 1002 \"index:1\"",
     .shown = "COMBOBOX id=1002 \"Heavy Duty\"", .node = true, .parent = "Dnb",
     .back = kDutyBack},
    {.name = "Duty140", .type = "--type 140", .dialog = 9026, .choice = "select 1002 \"index:2\"",
     .shown = "COMBOBOX id=1002 \"Light Duty\"", .node = true, .parent = "Dnb",
     .back = "dialog 9026 { select 1002 \"index:2\"; select 1002 \"index:0\"; press 1 }\n"},
    {.name = "Duty142", .type = "--type 142", .dialog = 9026, .choice = "select 1002 \"index:1\"",
     .shown = "COMBOBOX id=1002 \"Heavy Duty\"",
     .back = kDutyBack},
    {.name = "Duty143", .type = "--type 143", .dialog = 9026, .choice = "select 1002 \"index:2\"",
     .shown = "COMBOBOX id=1002 \"Light Duty\"",
     .back = kDutyBack},
    {.name = "Duty152", .type = "--type 152", .dialog = 9026, .choice = "select 1002 \"index:1\"",
     .shown = "STATIC id=285 \"Rating: 400V 1.5A HD\""},
    {.name = "Volt128", .type = "--type 128", .dialog = 9026, .choice = "select 1000 \"index:1\"",
     .shown = "COMBOBOX id=1000 \"480V  1.8 (ND)\"",
     .back = "dialog 9026 { select 1000 \"index:1\"; select 1000 \"index:0\"; press 1 }\n", .at = kRated,
     .compared = "port 0: Rating code: project 21 (480V 1.8A ND), drive 11 (400V 2.1A ND)"},
    {.name = "Volt152", .type = "--type 152", .dialog = 9026, .choice = "select 1000 \"index:1\"",
     .shown = "COMBOBOX id=1000 \"480V  1.8 (ND)\""},
    {.name = "Rev110", .type = "--type 110", .dialog = 9026, .choice = "select 202 \"index:0\"",
     .shown = "COMBOBOX id=202 \"2\"", .node = true, .parent = "Dnb", .changes = "Rev110\\|Major"},
    {.name = "Rev152", .type = "--type 152", .dialog = 9026, .choice = "select 202 \"index:0\"",
     .shown = "COMBOBOX id=202 \"2\"",
     .back = "dialog 9026 { select 202 \"index:0\"; select 202 \"index:1\"; press 1 }\n", .changes = "Rev152\\|Major"},
    {.name = "Rev123", .type = "--type 123", .dialog = 153, .choice = "select 202 \"index:0\"",
     .shown = "COMBOBOX id=202 \"1\"",
     .back = "dialog 153 { select 202 \"index:0\"; select 202 \"3\"; press 1 }\n", .changes = "Rev123\\|Major",
     .at = kStandard, .compared = "port 0: Revision: project 1.1, drive 3.1"},
    {.name = "Rev125", .type = "--type 125", .dialog = 155, .choice = "select 202 \"index:0\"",
     .shown = "COMBOBOX id=202 \"1\"", .changes = "Rev125\\|Major"},
    {.name = "Rev127", .type = "--type 127", .dialog = 103, .choice = "select 202 \"1\"",
     .shown = "COMBOBOX id=202 \"1\"", .changes = "Rev127\\|(Major|Minor)"},
    {.name = "Rev136", .type = "--type 136 --code 35840", .dialog = 103, .choice = "select 202 \"1\"",
     .shown = "COMBOBOX id=202 \"1\"", .parent = "Dnb", .changes = "Rev136\\|(Major|Minor)"},
    // The configuration id the type definition's field chooses, on the standard and the embedded controller drive.
    {.name = "Config123", .type = "--type 123", .dialog = 153, .choice = "grid 219 { choose 1 2 \"Configuration 10\" }",
     .shown = "  1: \"\" hidden | \"Configuration:\" disabled read-only | \"Configuration 10\"\n", .at = kStandard,
     .compared = ""},
    {.name = "Config125", .type = "--type 125", .dialog = 155,
     .choice = "grid 219 { choose 1 2 \"Configuration 103\" }",
     .shown = "  1: \"\" hidden | \"Configuration:\" disabled read-only | \"Configuration 103\"\n",
     .back = "dialog 155 { grid 219 { choose 1 2 \"Configuration 103\" }; "
             "grid 219 { choose 1 2 \"Configuration 100\" }; press 1 }\n",
     .at = kEmbedded, .compared = "port 0: Static assembly: project User Defined 1, drive Speed Control"},
    {.name = "Key128", .type = "--type 128", .dialog = 9026, .choice = "select 201 \"index:0\"",
     .shown = "COMBOBOX id=201 \"Exact Match\"", .asks = false, .changes = "Key128\\|KeyingID", .at = kRated,
     .compared = ""},
    {.name = "Key123", .type = "--type 123", .dialog = 153, .choice = "select 201 \"index:0\"",
     .shown = "COMBOBOX id=201 \"Exact Match\"", .asks = false, .changes = "Key123\\|KeyingID"},
    {.name = "Key154", .type = "--type 123 --code 20", .dialog = 154, .choice = "select 201 \"index:2\"",
     .shown = "COMBOBOX id=201 \"Disable Keying\"", .asks = false,
     .back = "dialog 154 { select 201 \"index:2\"; select 201 \"index:1\"; press 1 }\n", .changes = "Key154\\|KeyingID"},
    {.name = "Key125", .type = "--type 125", .dialog = 155, .choice = "select 201 \"index:0\"",
     .shown = "COMBOBOX id=201 \"Exact Match\"", .asks = false, .changes = "Key125\\|KeyingID"},
    {.name = "Key127", .type = "--type 127", .dialog = 103, .choice = "select 201 \"index:0\"",
     .shown = "COMBOBOX id=201 \"Exact Match\"", .asks = false, .parent = "Br", .changes = "Key127\\|KeyingID"},
    {.name = "Key136", .type = "--type 136 --code 35840", .dialog = 103, .choice = "select 201 \"index:2\"",
     .shown = "COMBOBOX id=201 \"Disable Keying\"", .asks = false, .parent = "Dnb2", .changes = "Key136\\|KeyingID"},
    // The adapter's single drive on the multi-drive types.
    {.name = "Key154t127", .type = "--type 127 --code 20", .dialog = 154, .choice = "select 201 \"index:0\"",
     .shown = "COMBOBOX id=201 \"Exact Match\"", .asks = false, .changes = "Key154t127\\|KeyingID"},
    {.name = "Rev154t136", .type = "--type 136 --code 276", .dialog = 154, .choice = "select 202 \"index:0\"",
     .shown = "COMBOBOX id=202 \"1\"", .node = true, .parent = "Dnb", .changes = "Rev154t136\\|Major",
     .at = kSingleDrive, .compared = "port 0: Revision: project 1.1, drive 3.1"},
    // A datalink of each family, at a configuration whose data types follow the datalinks: the connection carries
    // the chosen word (a classic configuration offers none).
    {.name = "Link128", .type = "--type 128 --config-id 10", .dialog = 9026, .choice = "grid 221 { click 4 1 }",
     .shown = "  4: \"\" hidden read-only | \"Parameter140\" | \"\"\n", .before = "ddb-answer UI-14 \"140\"\n",
     .stored = "<Member Name=\"Parameter140\" DataType=\"DINT\"",
     .changes = "Link128/2\\|script 20 parameter 66", .at = kRated,
     .compared = "port 2: Data Link 66: project 140, drive 0"},
    {.name = "Link142", .type = "--type 142 --config-id 10", .dialog = 9026, .choice = "grid 221 { click 19 2 }",
     .shown = "  19: \"\" hidden read-only | \"\" | \"Parameter20\"\n", .before = "ddb-answer UI-14 \"20\"\n",
     .stored = "<Member Name=\"Parameter20\" DataType=\"DINT\""},
    {.name = "Link120", .type = "--type 120 --config-id 10", .dialog = 9026, .choice = "grid 221 { click 6 1 }",
     .shown = "  6: \"\" hidden read-only | \"1\" [x] covers 7,1 | \"Undefined_B1\" | \"Undefined_B1\"\n",
     .node = true, .parent = "Dnb", .stored = "<Member Name=\"Undefined_B2\" DataType=\"DINT\"",
     .changes = "Link120/6\\|script 20 parameter 42"},
    {.name = "Link123", .type = "--type 123 --config-id 10", .dialog = 153,
     .choice = "grid 221 { click 4 1; choose 4 2 \"Parameter5 - 5\" }",
     .shown = "  4: \"\" hidden read-only | \"1\" [x] covers 5,1 | \"Parameter5 - 5\" | \"Undefined_A1\"\n",
     .stored = "<Member Name=\"Parameter5\" DataType=\"DINT\"",
     .back = "dialog 153 { grid 221 { click 4 1; click 4 1 }; press 1 }\n", .changes = "Link123/5\\|script 20 parameter 41|Link123\\|script 10 parameter [0-9]+"},
    {.name = "Card110", .type = "--type 110", .dialog = 9026, .choice = "grid 219 { choose 2 2 \"Integrated safety\" }",
     .shown = "  2: \"\" hidden | \"Safety:\" disabled read-only | \"Integrated safety\"\n",
     .node = true, .parent = "Dnb", .cardKeyedByNewness = true,
     .back = "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; grid 219 { choose 2 2 \"None\" }; "
             "press 1 }\n", .changes = "Card110/1\\|.*"},
    // The safety card of the card's configuration id: added by its button, moved to another port, keyed.
    {.name = "Card128", .type = kSafety, .dialog = 9026, .choice = "press 305", .shown = "COMBOBOX id=271 \"1 - ",
     .after = "dialog 294 { press 1 }\n", .look = kCardLook, .cardKeyedByNewness = true, .changes = "Card128/1\\|.*"},
    {.name = "CardPort128", .type = kSafety, .dialog = 9026, .choice = "press 305",
     .shown = "COMBOBOX id=271 \"3 - Safety card\"", .after = "dialog 294 { select 271 \"index:1\"; press 1 }\n",
     .look = kCardLook, .cardKeyedByNewness = true, .changes = "CardPort128/3\\|.*"},
    // The card's keying as shown and as its key stores it: the compatibility bit (128) of the key's major
    // revision byte set for a compatible module only.
    {.name = "CardExact128", .type = kSafety, .dialog = 9026, .choice = "press 305",
     .shown = "COMBOBOX id=316 \"Exact Match\"", .after = "dialog 294 { select 316 \"index:0\"; press 1 }\n",
     .look = kCardLook, .stored = "<SafetyKey Values=\"1 46 1 1 1 31 1\"/>", .changes = "CardExact128/1\\|.*"},
    {.name = "CardCompatible128", .type = kSafety, .dialog = 9026, .choice = "press 305",
     .shown = "COMBOBOX id=316 \"Compatible Module\"", .after = "dialog 294 { select 316 \"index:1\"; press 1 }\n",
     .look = kCardLook, .stored = "<SafetyKey Values=\"1 46 1 129 1 31 1\"/>", .changes = "CardCompatible128/1\\|.*"},
    // The safety choice back to none: the card module goes with the format that held it (whether the card came
    // by its button or with the format), and so does the key; the way back adds the card again.
    {.name = "None128", .type = kSafety, .dialog = 9026, .choice = "grid 219 { choose 2 2 \"None\" }",
     .shown = "  2: \"\" hidden | \"Safety:\" disabled read-only | \"None\"\n", .gone = kCardModule,
     .prepare = kCardByButton, .changes = "None128/1\\|.*"},
    {.name = "None110", .type = "--type 110", .dialog = 9026, .choice = "grid 219 { choose 2 2 \"None\" }",
     .shown = "  2: \"\" hidden | \"Safety:\" disabled read-only | \"None\"\n", .node = true, .parent = "Dnb", .gone = kCardModule,
     .prepare = kCardByField, .changes = "None110/1\\|.*"},
    {.name = "Safety128", .type = "--type 128", .dialog = 9026,
     .choice = "grid 219 { choose 2 2 \"Integrated safety\" }",
     .shown = "  2: \"\" hidden | \"Safety:\" disabled read-only | \"Integrated safety\"\n", .stored = kCardModule,
     .cardKeyedByNewness = true, .changes = "Safety128/1\\|.*", .at = kRated,
     .compared = "port 1: Device: project family 160 configuration 66 revision 1.1, drive no device"},
    {.name = "Safety142", .type = "--type 142", .dialog = 9026,
     .choice = "grid 219 { choose 2 2 \"Integrated safety\" }",
     .shown = "  2: \"\" hidden | \"Safety:\" disabled read-only | \"Integrated safety\"\n", .stored = kCardModule,
     .cardKeyedByNewness = true, .changes = "Safety142/1\\|.*"},
    // A drive in slot 0 of each multi-drive type, in the configuration the database gives it or in another.
    {.name = "Slot127", .type = "--type 127", .dialog = 103, .choice = "grid 221 { click 1 1 }",
     .shown = kSlotShown, .parent = "Br2",
     .before = kSlotDrive, .after = kSlotSettings,
     .back = kNewSlotDriveCancelled.c_str(), .changes = "Slot127/0\\|.*"},
    {.name = "Slot136", .type = "--type 136 --code 35840", .dialog = 103, .choice = "grid 221 { click 1 1 }",
     .shown = kSlotShown, .parent = "Dnb",
     .before = kSlotDrive, .after = kSlotSettings,
     .back = "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { press 1 }\n",
     .backOnChosen = true, .changes = "Slot136/0\\|.*", .at = "5", .compared = ""},
    {.name = "SlotConfig127", .type = "--type 127", .dialog = 103, .choice = "grid 221 { click 1 1 }",
     .shown = "COMBOBOX id=1000 \"Extended\"", .parent = "Br3", .before = kSlotDrive, .after = kSlotExtended,
     .look = kSlotLook, .changes = "SlotConfig127/0\\|.*"},
    {.name = "SlotConfig136", .type = "--type 136 --code 35840", .dialog = 103, .choice = "grid 221 { click 1 1 }",
     .shown = "COMBOBOX id=1000 \"Extended\"", .parent = "Dnb4", .before = kSlotDrive, .after = kSlotExtended,
     .look = kSlotLook, .changes = "SlotConfig136/0\\|.*"},
};

// The bridges rows sit under, each with its `add` arguments.
struct Bridge {
  const char* name;
  const char* add;
};
constexpr Bridge kBridges[] = {{"Br", "--type 12 --name Br --address 192.168.1.30"},
                               {"Br2", "--type 12 --name Br2 --address 192.168.1.31"},
                               {"Br3", "--type 12 --name Br3 --address 192.168.1.32"},
                               {"Dnb", "--type 7 --name Dnb --address 4"},
                               {"Dnb2", "--type 7 --name Dnb2 --address 3"},
                               {"Dnb4", "--type 7 --name Dnb4 --address 6"}};

// The `add` line of the bridge `name` on `file` ("" for none).
std::string BridgeLine(const std::string& file, const std::string& name) {
  for (const Bridge& bridge : kBridges)
    if (name == bridge.name) return "add " + file + " " + bridge.add + "\n";
  return "";
}

// The module's definition in a project file as it means it: its element (children included) and the data types it
// names, with the project's numbering of modules and the time-based signatures masked.
std::string DefinitionOf(const std::string& project, const std::string& module) {
  std::string definition;
  const size_t named = project.find(" Name=\"" + module + "\" ");
  if (named == std::string::npos) return "";
  const size_t start = project.rfind("\n<Module ", named), end = project.find('\n', named);
  if (start == std::string::npos) return "";
  definition = project.substr(start + 1, end - start - 1);
  static const std::regex kTypeName("Type=\"([^\"]+)\"");
  std::string types;
  for (std::sregex_iterator it(definition.begin(), definition.end(), kTypeName), last; it != last; ++it) {
    const std::string opening = "<DataType Name=\"" + (*it)[1].str() + "\">";
    const size_t at = project.find(opening);
    if (at != std::string::npos) types += project.substr(at, project.find("</DataType>", at) - at) + "\n";
  }
  static const std::regex kNumbering("(UId|ParentUId)=\"[0-9]+\""), kSignature("<Signature [^>]*/>");
  definition = std::regex_replace(std::regex_replace(definition, kNumbering, "$1=\"#\""), kSignature, "<Signature/>");
  return definition + "\n" + types;
}

// A definition whose safety card is keyed Exact Match: the card module's keying 0 and the compatibility bit of the
// key's major revision byte clear.
std::string CardKeyedExact(const std::string& definition) {
  static const std::regex kKeyMajor("(<SafetyKey Values=\"[0-9]+ [0-9]+ [0-9]+ )([0-9]+)"),
      kCardKeying("KeyingID=\"1\"( KeyingClass=\"28\"[^>]*>)(<CIPKey [^>]*ProductName=\"Safety Card\")");
  std::string exact = std::regex_replace(definition, kCardKeying, "KeyingID=\"0\"$1$2");
  std::smatch key;
  if (std::regex_search(exact, key, kKeyMajor))
    exact = key.prefix().str() + key[1].str() + std::to_string(std::stoi(key[2].str()) & 0x7F) + key.suffix().str();
  return exact;
}

// A row is named by its module in failure messages.
void PrintTo(const ChoiceRow& row, std::ostream* out) { *out << row.name; }

class DriveHostDefinitionRoundTrip : public host::testing::DriveHostFixture,
                                     public ::testing::WithParamInterface<ChoiceRow> {
 protected:
  std::string Project() const { return ReadFile("p.xml"); }
  // The row's place in the table (the parameter is a copy of it).
  static size_t IndexOf(const ChoiceRow& row) {
    size_t index = 0;
    while (index < std::size(kRows) && std::string(kRows[index].name) != row.name) ++index;
    return index;
  }
  static std::string AddressOf(const ChoiceRow& row) {
    if (*row.at != '\0') return row.at;
    const std::string type = row.type;
    if (type == "--type 127" || type == "--type 136 --code 35840") return "5";
    return row.node ? std::to_string(10 + IndexOf(row)) : "192.168.1." + std::to_string(100 + IndexOf(row));
  }
  // The `add` line of the row's module on `file`, with its definition script (none: no definition).
  static std::string AddLine(const ChoiceRow& row, const std::string& file, const std::string& script) {
    return "add " + file + " " + row.type + " --name " + row.name + " --address " + AddressOf(row) +
           (*row.parent != '\0' ? std::string(" --parent ") + row.parent : "") +
           (script.empty() ? " --no-define" : " --ui " + script) + "\n";
  }
  static std::string ChooseScript(const ChoiceRow& row) {
    return std::string(row.before) + "dialog " + std::to_string(row.dialog) + " { " + row.choice + "; press 1 }\n" +
           row.after + (row.asks ? "msgbox any { answer 6 }\n" : "");
  }

  // The project each row starts from: the row's module alone (under its bridge), added without its definition;
  // every row's project is made in one session by the first case of the program and copied by the others. A
  // project of its own keeps each process of a row from opening every other row's module too.
  void Prepare(const ChoiceRow& row) {
    static std::map<std::string, std::string> prepared;
    if (prepared.empty()) {
      std::string session;
      for (const ChoiceRow& each : kRows) {
        const std::string file = std::string(each.name) + ".xml";
        std::string script;
        if (*each.prepare != '\0') {
          script = std::string("prepare-") + each.name + ".txt";
          Write(script, each.prepare);
        }
        session += "new " + file + "\n" + BridgeLine(file, each.parent) + AddLine(each, file, script);
      }
      Write("prepare.txt", session);
      std::string out;
      ASSERT_EQ(Run("session prepare.txt", &out), 0) << out;
      for (const ChoiceRow& each : kRows) {
        const std::string project = ReadFile(std::string(each.name) + ".xml");
        ASSERT_FALSE(project.empty()) << each.name << "\n" << out;
        prepared[each.name] = project;
      }
    }
    Write("p.xml", prepared.at(row.name));
  }
};

TEST_P(DriveHostDefinitionRoundTrip, TheChoiceIsStoredShownAgainKeptByAnUntouchedOKAndTheHostToldOfEachChange) {
  const ChoiceRow& row = GetParam();
  const std::string name = row.name;
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  ASSERT_NO_FATAL_FAILURE(Prepare(row));
  const std::string added = Project();

  Write("choose.txt", ChooseScript(row));
  ASSERT_EQ(Run("define p.xml " + name + " --ui choose.txt", &out), 0) << out;
  EXPECT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, dirty")) << out;
  const std::string chosen = Project();
  EXPECT_NE(chosen, added) << "OK stores the choice";
  // The choice changes its own facts and nothing else of any port.
  const std::regex own(row.changes);
  bool anyOwn = false;
  for (const std::string& change :
       host::testing::ChangedFacts(host::testing::StoredFacts(added), host::testing::StoredFacts(chosen))) {
    const bool ownFact = *row.changes != '\0' && std::regex_match(change.substr(0, change.find(": ")), own);
    anyOwn = anyOwn || ownFact;
    EXPECT_TRUE(ownFact) << "the choice changed another fact: " << change;
  }
  EXPECT_EQ(anyOwn, *row.changes != '\0') << "the choice's own facts";
  if (*row.stored != '\0') {
    EXPECT_TRUE(Has(DefinitionOf(chosen, name), row.stored)) << chosen;
  }
  // The connection's sizes are those its data types take, in the process that chose, and in the processes after.
  EXPECT_EQ(host::testing::ConnectionSizesDisagreeing(chosen), "");
  if (*row.gone != '\0') {
    EXPECT_TRUE(Has(DefinitionOf(added, name), row.gone)) << added;
    EXPECT_FALSE(Has(DefinitionOf(chosen, name), row.gone)) << chosen;
  }

  // The next opening, in a new process; then Cancel; then, in a project of its own, the same script given to `add`.
  // No msgbox step in the first two: a question would fail the script.
  const std::string dialog = "dialog " + std::to_string(row.dialog);
  Write("look.txt", *row.look != '\0' ? row.look : dialog + " { dump; press 1 }\n");
  Write("cancel.txt", dialog + " { press 2 }\n");
  // Then the comparison, in the same process.
  Write("again.txt", "define p.xml " + name + " --ui look.txt\ndefine p.xml " + name + " --ui cancel.txt\n" +
                         (*row.prepare == '\0' ? "new a.xml\n" + BridgeLine("a.xml", row.parent) +
                                                      AddLine(row, "a.xml", "choose.txt")
                                                : "") +
                         (row.compared != nullptr ? "compare p.xml " + name + " --engine worker\n" : ""));
  if (row.compared != nullptr) Write("network.xml", ComparisonNetwork());
  // A comparison that finds a difference ends the session with its exit code, 1.
  const int differs = row.compared != nullptr && *row.compared != '\0' ? 1 : 0;
  ASSERT_EQ(Run(std::string(row.compared != nullptr ? "--network network.xml " : "") + "session again.txt", &out),
            differs)
      << out;
  EXPECT_TRUE(Has(out, row.shown)) << out;
  EXPECT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, not dirty")) << out;
  EXPECT_FALSE(Has(out, "because an operation failed")) << out;
  EXPECT_TRUE(Has(out, "[ok] define: " + name + ": cancelled")) << out;
  EXPECT_TRUE(Project() == chosen) << "OK with nothing touched, Cancel, or the comparison changed bytes";
  if (row.compared != nullptr) {
    std::vector<std::string> report, expected;
    std::istringstream lines(out), wanted(row.compared);
    // What the run names, by the comparison's own lines or by the account's: this table judges the definition's
    // choices, not the engine (the comparison tables do that).
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("compare report: ", 0) == 0) report.push_back(line.substr(16));
      if (line.rfind(host::testing::kAccountLine, 0) == 0)
        report.push_back(line.substr(std::strlen(host::testing::kAccountLine)));
    }
    for (std::string line; std::getline(wanted, line);) expected.push_back(line);
    EXPECT_EQ(report, expected) << out;
    EXPECT_EQ(Has(out, "[ok] compare: " + name + ": in sync\n"), expected.empty()) << out;
  }
  if (*row.back != '\0') {
    // The choice taken back, in a process of its own: no question (a question would fail the script), the host
    // told nothing changed, no byte changed.
    const std::string before = row.backOnChosen ? chosen : added;
    Write("p.xml", before);
    Write("back.txt", row.back);
    std::string backOut;
    ASSERT_EQ(Run("define p.xml " + name + " --ui back.txt", &backOut), 0) << backOut;
    EXPECT_TRUE(Has(backOut, "[ok] define: " + name + ": S_OK, not dirty")) << backOut;
    EXPECT_TRUE(Project() == before) << "a choice taken back changed bytes";
  }
  if (*row.prepare != '\0') return;
  // The module new in its project gets the same definition.
  EXPECT_TRUE(Has(out, "[ok] define: " + name + ": S_OK, dirty")) << out;
  const std::string byAdd = DefinitionOf(ReadFile("a.xml"), name);
  ASSERT_FALSE(byAdd.empty()) << out;
  std::string byDefine = DefinitionOf(chosen, name);
  if (row.cardKeyedByNewness) {
    const std::string exact = CardKeyedExact(byDefine);
    EXPECT_NE(exact, byDefine) << "the card of a saved module keeps the host's keying";
    byDefine = exact;
  }
  EXPECT_EQ(byAdd, byDefine);
}

// A module that refuses what OK applies (its keying, here): the dialog stays open saying what the module said
// failed and what the user can do, not an operation's name; Cancel then leaves the file as it was.
TEST_F(DriveHostDefinitionRoundTrip, AnOKTheModuleRefusesSaysWhatFailedAndStoresNothing) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  Write("add.txt", "new p.xml\nadd p.xml --type 123 --name K1 --address 192.168.1.40 --no-define\n");
  ASSERT_EQ(Run("session add.txt", &out), 0) << out;
  const std::string added = Project();
  Write("key.txt", "dialog 153 { select 201 \"index:0\"; press 1; dump; press 2 }\n");
  ASSERT_EQ(Run("--fault 'IModule.put_KeyingID=E_FAIL:\"The keying cannot be changed now.\"' define p.xml K1 --ui "
                "key.txt",
                &out),
            0)
      << out;
  EXPECT_TRUE(Has(out, "STATIC id=260 \"The module definition cannot be edited because an operation failed:\\n\\nThe "
                       "keying cannot be changed now.\\nChange or undo the choice and press OK again, or press Cancel "
                       "to leave the module as it was.\""))
      << out;
  EXPECT_FALSE(Has(out, "::OnOK()")) << out;
  EXPECT_TRUE(Has(out, "[ok] define: K1: cancelled")) << out;
  EXPECT_TRUE(Project() == added);
}

INSTANTIATE_TEST_SUITE_P(EveryDialogsChoices, DriveHostDefinitionRoundTrip, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ChoiceRow>& info) { return std::string(info.param.name); });

}  // namespace
