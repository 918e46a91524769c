// The drive file round trip, generated over the module catalogue: a module of every drive type with a definition
// (each product code and configuration id with KPL_IMPORT_ROUNDTRIP_ALL=1, else each type's default and the
// products and formats that give another family, dialog or safety format), with the user's human interface module
// at port 3, a safety option card in the card's format (chosen in the definition) and a named slot drive in a multi-drive module, exports its
// drive file from its drive page. Then each change its definition dialog and pages offer (a revision, voltage,
// duty or configuration choice, a peripheral deleted and another added, a parameter of the adapter), and its own
// export imported back whole and port by port: the change touches only its own facts, decoded by port; the whole
// import brings back every byte the export held, but the UIds of devices it had to create anew; the import of a
// port brings back that port alone and keeps every other device. The card-only safety format holds no drive: its
// page says so, and why. Four drivehost processes in all, each a session over every row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "drivehost_definition_scripts.h"
#include "drivehost_fixture.h"
#include "drivehost_project_facts.h"

namespace {

using host::testing::ChangedFacts;
using host::testing::StoredFacts;

constexpr LONG kCardFormat = 0x1000074, kCardOnlyFormat = 0x1000075, kRatingFamily = 144;
constexpr char kHumanInterfaceModule[] =
    "<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0</FamilyCode><ConfigCode>19"
    "</ConfigCode></DeviceIdentity></Devices>";
// A slot drive named "Pump_1" in slot 0 of a multi-drive module.
const std::string kNamedSlotDrive = std::string(host::testing::kSlotDriveAnswer) +
                                    "dialog 103 { grid 221 { click 1 1 }; press 1 }\ndialog 104 { type 288 \"Pump_1\"; "
                                    "press 1 }\nmsgbox any { answer 6 }\n";

// One module of the table: its type, product and format, and what the preparation gives it.
struct Row {
  std::string name;
  const host::ModuleType* type;
  LONG code;
  LONG configId;
  bool multiDrive;  // its ports are its drives' slots: a slot drive named "Pump_1" in slot 0
};

// What the row's module offers, read from its dumps.
struct Offered {
  int dialog = 0;                      // the definition dialog's template, 0 for none
  std::map<int, std::pair<int, int>> combos;  // an enabled combo box of the dialog: its items and selection
  bool configurationRow = false;       // the dialog's type definition grid holds the configuration field
  std::string drive;                   // the page's port 0 item ("0 Drive 20"), "" for none
  std::string adapter;                 // the page's communication module item, "" for none
  std::string hint;                    // what the page says when it shows no device
  bool bootp = false;                  // the port configuration page offers BOOTP
};

// A change of a row's module, made the same way in three copies of its exported project.
struct Change {
  std::string name;
  std::string line = "";  // the UI script that makes it
  std::string tick = "";  // the file's port the port-by-port import ticks ("" for the drive, which is the whole drive)
  std::string own = "";   // the facts the change may touch: a regular expression of "module|fact" keys
  bool fileHoldsIt = true;  // the drive file holds what the change changed; else the import finds nothing to take
  LONG configId = 0;      // the configuration id a configuration choice gives
  std::string box = "";   // a box the whole import shows, answered OK
  LONG chosen = 0;        // the configuration a whole import takes where its file cannot tell which it means
};

// The embedded controller's configurations 100-104 and their classic variants 105-109 hold the same five static
// assemblies, and its drive file holds the assembly alone. A configuration change to the other column and to another
// assembly leaves an import that cannot tell which of the two its file means: it keeps the project's column and says
// which configuration it took (0: the project holds one of the file's two, which it keeps).
LONG ChosenConfiguration(LONG exported, LONG changed) {
  auto embedded = [](LONG id) { return id >= 100 && id <= 109; };
  if (!embedded(exported) || !embedded(changed) || (exported - 100) % 5 == (changed - 100) % 5) return 0;
  return 100 + (exported - 100) % 5 + (changed >= 105 ? 5 : 0);
}

// KPL_IMPORT_ROUNDTRIP_ALL set (not "0"): the whole catalogue and every choice of every row.
bool WholeCatalogue() {
  const char* all = std::getenv("KPL_IMPORT_ROUNDTRIP_ALL");
  return all != nullptr && *all != '\0' && std::string(all) != "0";
}

std::vector<Row> Rows() {
  const bool whole = WholeCatalogue();
  std::vector<Row> rows;
  for (const host::ModuleType& type : host::Catalogue::Builtin().Types()) {
    // A drive type without a product (the catalogue's type the definition dialog refuses) has no definition.
    if (!type.drive || type.defaultProductCode == 0) continue;
    std::set<LONG> configIds = {type.defaultConfigId};
    bool cardFormat = false;
    for (const host::TypeDefinitionRow& row : type.rows) {
      if (whole) configIds.insert(row.configId);
      // In CI too a configuration of the embedded controller's classic column, whose configuration change goes to
      // the other column and another static assembly.
      if (row.configId == 106) configIds.insert(row.configId);
      cardFormat = cardFormat || row.configId == kCardFormat;
    }
    // Both safety formats on the Ethernet rating-coded drive in CI, on every type that holds them in a whole run.
    // (A multi-drive module's slots take no card.)
    const bool multiDriveType = (type.defaultProductCode & 0xFF) == 0;
    if (cardFormat && !multiDriveType && (whole || type.productType == 128))
      configIds.insert({kCardFormat, kCardOnlyFormat});
    if (multiDriveType) configIds.erase(kCardFormat);
    const std::vector<LONG> all_codes = type.ProductCodes();
    std::vector<LONG> codes = {type.defaultProductCode};
    for (LONG code : all_codes) {
      // The rating-coded family's other products differ in their rating alone, which the duty and voltage choices
      // change; the other types' products (the adapter's single drive, another configuration) are drives of their
      // own, the first of them in CI too.
      const bool ratingCoded = (type.defaultProductCode & 0xFF) == kRatingFamily;
      if (code != type.defaultProductCode && (whole || (!ratingCoded && codes.size() < 2))) codes.push_back(code);
    }
    for (LONG code : codes)
      for (LONG configId : configIds) {
        if (code != type.defaultProductCode && configId != type.defaultConfigId) continue;
        const bool multiDrive = code == type.defaultProductCode && (code & 0xFF) == 0;
        rows.push_back({"T" + std::to_string(type.productType) + "c" + std::to_string(code) + "f" +
                            std::to_string(configId),
                        &type, code, configId, multiDrive});
      }
  }
  return rows;
}

// The project's text with what an import must make anew masked: UIds, the next UId and the file's signatures.
std::string Masked(const std::string& project) {
  static const std::regex kNumbering("(UId|ParentUId|NextUId)=\"[0-9]+\""), kSignature("Bytes=\"[0-9a-f]+\"");
  return std::regex_replace(std::regex_replace(project, kNumbering, "$1=\"#\""), kSignature, "Bytes=\"#\"");
}

// What differs between two project texts, element by element ("-" only in the first, "+" only in the second), for
// a failure message that names what moved rather than two whole projects.
std::string Difference(const std::string& first, const std::string& second) {
  auto elements = [](const std::string& text) {
    std::multiset<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '>');) parts.insert(part);
    return parts;
  };
  const auto a = elements(first), b = elements(second);
  std::string out;
  for (const std::string& part : a)
    if (a.count(part) > b.count(part)) out += "- " + part.substr(0, 300) + "\n";
  for (const std::string& part : b)
    if (b.count(part) > a.count(part)) out += "+ " + part.substr(0, 300) + "\n";
  return out;
}

class DriveHostImportRoundTrip : public host::testing::DriveHostFixture {
 protected:
  static std::string File(const Row& row, const std::string& what = "") {
    return row.name + (what.empty() ? "" : "_" + what) + ".xml";
  }
  // What a row's exported drive file holds of its drive (its port 0 element).
  std::string DriveData(const Row& row) const {
    const std::string file = ReadFile("root/C/Projects/" + row.name + ".dno");
    const size_t at = file.find("<Device ");
    return at == std::string::npos ? "" : file.substr(at, file.find('>', at) - at);
  }
  static std::string Address(const Row& row, size_t index) {
    if (row.multiDrive) return "5";
    return row.type->address == host::AddressKind::Node ? std::to_string(10 + index % 50)
                                                        : "192.168.1." + std::to_string(20 + index % 200);
  }

  // Reads what the row's module offers from the define, page and port configuration dumps of one session.
  static std::map<std::string, Offered> ReadOffers(const std::string& out) {
    std::map<std::string, Offered> offers;
    const size_t dialogs = out.find("\n== Dialogs\n");
    std::istringstream lines(dialogs == std::string::npos ? "" : out.substr(dialogs));
    std::string current, line;
    Offered pending;  // the definition dialog read before the row's page
    bool gridShown = false;  // its type definition grid shows and takes a choice
    static const std::regex kCombo("COMBOBOX id=([0-9]+) .* items=([0-9]+) sel=(-?[0-9]+)");
    static const std::regex kItem("\\[1 \"([0-9]+ [^\"]+)\" img=([0-9]+)");
    while (std::getline(lines, line)) {
      std::smatch match;
      if (line.rfind("#32770 \"Module Definition", 0) == 0 && line.find(" template=") != std::string::npos) {
        pending = Offered{};
        pending.dialog = std::stoi(line.substr(line.find(" template=") + 10));
        current.clear();
        continue;
      }
      if (line.rfind("page drive of ", 0) == 0) {
        current = line.substr(14, line.size() - 15);
        offers[current] = pending;
        pending = Offered{};
        continue;
      }
      if (line.rfind("page portconfig of ", 0) == 0) {
        current = line.substr(19, line.size() - 20);
        continue;
      }
      if (line.rfind("  ", 0) != 0) {
        current.clear();
        continue;
      }
      if (current.empty()) {
        if (std::regex_search(line, match, kCombo) && line.find(" hidden") == std::string::npos &&
            line.find(" disabled") == std::string::npos)
          pending.combos[std::stoi(match[1])] = {std::stoi(match[2]), std::stoi(match[3])};
        if (line.find("GXWND id=219 ") != std::string::npos)
          gridShown = line.find(" hidden") == std::string::npos && line.find(" disabled") == std::string::npos;
        if (gridShown && line.find("| \"Configuration:\" disabled read-only | \"") != std::string::npos)
          pending.configurationRow = true;
        continue;
      }
      Offered& offered = offers[current];
      if (line.find("SysTreeView32 id=1039 ") != std::string::npos) {
        for (std::sregex_iterator it(line.begin(), line.end(), kItem), last; it != last; ++it) {
          if ((*it)[1].str().rfind("0 ", 0) == 0) offered.drive = (*it)[1];
          if ((*it)[2] == "10") offered.adapter = (*it)[1];
        }
      }
      if (line.find("STATIC id=7501 \"") != std::string::npos && line.find(" hidden") == std::string::npos)
        offered.hint = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
      if (line.find("BUTTON id=7579 ") != std::string::npos && line.find(" disabled") == std::string::npos)
        offered.bootp = true;
    }
    return offers;
  }

  // The changes the row's module offers.
  static std::vector<Change> ChangesOf(const Row& row, const Offered& offered, bool peripheral) {
    std::vector<Change> changes;
    if (offered.dialog != 0) {
      const std::pair<int, const char*> choices[] = {{202, "revision"}, {1000, "voltage"}, {1002, "duty"}};
      for (const auto& [id, what] : choices) {
        const auto combo = offered.combos.find(id);
        if (combo == offered.combos.end() || combo->second.first < 2) continue;
        // The 153 dialog's 1000 chooses the drive's configuration, the 9026 dialog's its voltage.
        const int other = (combo->second.second + 1) % combo->second.first;
        Change change{std::string(what) + std::to_string(id),
                      "dialog " + std::to_string(offered.dialog) + " { select " + std::to_string(id) + " \"index:" +
                          std::to_string(other) + "\"; press 1 }\nmsgbox any { answer 6 }\n"};
        change.own = row.name + "\\|(Major|Minor|ProductCode)|" + row.name + "\\|script [0-9]+ parameter [0-9]+";
        changes.push_back(change);
      }
      // Another choice of the configuration field that keeps the other fields' (the safety format) choices.
      const auto choicesNow = host::Catalogue::ChoicesOfConfigId(*row.type, row.configId);
      if (offered.configurationRow && choicesNow && !row.type->fields.empty()) {
        for (size_t choice = 0; choice < row.type->fields[0].choices.size(); ++choice) {
          std::vector<LONG> next = *choicesNow;
          if (static_cast<LONG>(choice) == next[0]) continue;
          next[0] = static_cast<LONG>(choice);
          const auto configId = host::Catalogue::ConfigIdOfChoices(*row.type, next);
          if (!configId) continue;
          const std::u16string& text = row.type->fields[0].choices[choice];
          Change change{"configuration", "dialog " + std::to_string(offered.dialog) +
                                             " { grid 219 { choose 1 2 \"" + std::string(text.begin(), text.end()) +
                                             "\" }; press 1 }\nmsgbox any { answer 6 }\n"};
          change.own = row.name + "\\|.*";
          change.configId = *configId;
          // The drive file holds the communication format of the static assemblies alone (the embedded
          // controller's): another format is the module's, which no drive file holds.
          change.fileHoldsIt = *configId >= 100 && *configId <= 109;
          change.box = change.fileHoldsIt ? "Comm Format Update" : "";
          change.chosen = ChosenConfiguration(row.configId, *configId);
          changes.push_back(change);
          break;
        }
      }
    }
    // In CI the revision and one other choice of the definition a row, the next kind on the next row, so that the
    // rows together make each kind of choice on several families.
    static size_t turn = 0;
    if (!WholeCatalogue() && changes.size() > 2) {
      const Change other = changes[1 + turn++ % (changes.size() - 1)];
      changes.resize(1);
      changes.push_back(other);
    }
    // In CI the peripheral and the parameter on one drive of each kind of communication module (its item), and on
    // a drive whose definition offers no choice the table makes.
    static std::set<std::string> adapters;
    if (!WholeCatalogue() && !adapters.insert(offered.adapter).second && !changes.empty()) return changes;
    if (peripheral) {
      // The user's module at port 3 deleted and another added at port 4.
      Change change{"peripheral", "tree 1039 { rclick \"3 Human Interface Module\" }\nmenu { pick 32006 }\n"
                                  "msgbox any { answer 6 }\nddb-answer UI-10 \"" + std::string(kHumanInterfaceModule) +
                                      "\" 4\ntree 1039 { rclick \"" + offered.drive + "\" }\nmenu { pick 32000 }\n"};
      change.tick = "3 Human Interface Module";
      change.own = row.name + "/[34]\\|.*";
      changes.push_back(change);
    }
    if (offered.bootp && !offered.adapter.empty()) {
      Change change{"bootp", "page { click 7579 }\n"};
      change.tick = offered.adapter;
      change.own = row.name + "/" + offered.adapter.substr(0, offered.adapter.find(' ')) + "\\|script .*";
      changes.push_back(change);
    }
    return changes;
  }
};

TEST_F(DriveHostImportRoundTrip, EveryFamilysOwnExportBringsBackWhatItHeldAndNothingElse) {
  const std::vector<Row> rows = Rows();
  ASSERT_FALSE(rows.empty()) << host::Catalogue::BuiltinError();
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  std::filesystem::create_directories(folder_ / "root" / "C" / "Projects");
  Write("slot.txt", kNamedSlotDrive);
  Write("card.txt", "dialog any { grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\nmsgbox any { answer 6 }\n");
  Write("dump.txt", "dialog any { dump; press 2 }\n");

  // 1. Every row's project, its module added (a node-addressed one under a node bridge) and prepared; then its
  // definition dialog, drive page and port configuration page dumped.
  std::string session, look;
  for (size_t index = 0; index < rows.size(); ++index) {
    const Row& row = rows[index];
    const std::string file = File(row);
    session += "new " + file + "\n";
    std::string parent;
    if (row.type->address == host::AddressKind::Node) {
      session += "add " + file + " --type 7 --name Dnb --address 4\n";
      parent = " --parent Dnb";
    }
    session += "add " + file + " --type " + std::to_string(row.type->productType) + " --code " +
               std::to_string(row.code) + " --config-id " +
               std::to_string(row.configId == kCardFormat ? row.type->defaultConfigId : row.configId) + " --name " + row.name +
               " --address " + Address(row, index) + parent + " --no-define\n";
    if (row.multiDrive) look += "define " + file + " " + row.name + " --ui slot.txt\n";
    // The card's format chosen in the definition, which adds the card with it.
    if (row.configId == kCardFormat) look += "define " + file + " " + row.name + " --ui card.txt\n";
    look += "define " + file + " " + row.name + " --ui dump.txt\npage " + file + " " + row.name + " --page drive\npage " + file +
            " " + row.name + " --page portconfig\n";
  }
  Write("build.txt", session);
  ASSERT_EQ(Run("session build.txt", &out), 0) << out;
  // In a process of its own: the modules are no longer new in their projects.
  Write("look.txt", look);
  ASSERT_EQ(Run("session look.txt", &out), 0) << out;
  const std::map<std::string, Offered> offers = ReadOffers(out);

  // 2. The user's module at port 3 where the drive takes peripherals (the embedded controller's drive and the
  // multi-drive module's slots take none), and the drive file exported.
  session.clear();
  std::vector<const Row*> exported;
  for (const Row& row : rows) {
    const Offered& offered = offers.at(row.name);
    if (row.configId == kCardOnlyFormat) {
      // The card-only safety format holds no drive: its page says so, and why.
      EXPECT_EQ(offered.drive, "") << row.name;
      EXPECT_TRUE(Has(offered.hint, "safety option card alone")) << row.name << ": " << offered.hint;
      continue;
    }
    // A product the drive database holds no drive of (the page says to fix it in the definition) exports nothing.
    if (offered.drive.empty()) {
      EXPECT_TRUE(Has(offered.hint, "No host device")) << row.name << ": " << offered.hint;
      continue;
    }
    exported.push_back(&row);
    std::string script;
    if (row.type->productType != 125 && !row.multiDrive)
      script += "ddb-answer UI-10 \"" + std::string(kHumanInterfaceModule) + "\" 3\ntree 1039 { rclick \"" +
                offered.drive + "\" }\nmenu { pick 32000 }\n";
    script += "tree 1039 { rclick \"" + offered.drive + "\" }\nmenu { pick 32033 }\nfile-save { choose \"C:\\Projects\\" +
              row.name + ".dno\" }\n";
    Write("export_" + row.name + ".txt", script);
    session += "page " + File(row) + " " + row.name + " --page drive --ui export_" + row.name + ".txt\napply " +
               File(row) + " " + row.name + "\n";
  }
  Write("export.txt", session);
  ASSERT_EQ(Run("session export.txt", &out), 0) << out;

  // 3. Each change in a copy of the exported project for the whole import and, where it touches a port the import
  // can take alone, another for the port's import. A choice the dialog turns down (a configuration the drive
  // database does not take the drive into, which a box says) stores nothing and is not imported.
  struct Case {
    const Row* row;
    Change change;
  };
  std::vector<Case> cases;
  session.clear();
  for (const Row* row : exported) {
    const std::string exportedText = ReadFile(File(*row));
    const bool peripheral = Has(exportedText, "ProductName=\"Human Interface Module\"");
    for (Change change : ChangesOf(*row, offers.at(row->name), peripheral)) {
      // Two static assemblies the drive holds as one (the same drive data in their files) cannot be told apart by
      // an import: where the table exported both, the file is found to hold nothing that differs.
      for (const Row* other : exported)
        if (change.configId != 0 && change.chosen == 0 && other->type == row->type && other->code == row->code &&
            other->configId == change.configId && DriveData(*other) == DriveData(*row)) {
          change.fileHoldsIt = false;
          change.box.clear();
        }
      cases.push_back({row, change});
      const std::string stem = row->name + "_" + change.name;
      const bool definition = change.line.rfind("dialog ", 0) == 0;
      const bool portconfig = change.line.rfind("page {", 0) == 0;
      Write("change_" + stem + ".txt", change.line);
      for (const char* copy : {"whole", "port"}) {
        if (std::string(copy) == "port" && change.tick.empty()) continue;
        const std::string file = File(*row, change.name + "_" + copy);
        Write(file, exportedText);
        session += (definition ? "define " + file + " " + row->name + " --ui change_" + stem + ".txt\n"
                               : "page " + file + " " + row->name + " --page " + (portconfig ? "portconfig" : "drive") +
                                     " --ui change_" + stem + ".txt\napply " + file + " " + row->name + "\n");
      }
    }
  }
  Write("changes.txt", session);
  ASSERT_EQ(Run("session changes.txt", &out), 0) << out;

  // 4. The own export imported whole, and its port alone, into the changed copies.
  session.clear();
  std::vector<Case> imported;
  std::map<std::string, std::string> changedTexts;
  for (const Case& c : cases) {
    const Row& row = *c.row;
    const std::string stem = row.name + "_" + c.change.name;
    const std::string changed = ReadFile(File(row, c.change.name + "_whole"));
    if (changed == ReadFile(File(row))) continue;
    changedTexts[stem] = changed;
    imported.push_back(c);
    const std::string open = "tree 1039 { rclick \"" + offers.at(row.name).drive +
                             "\" }\nmenu { pick 32036 }\nfile-open { choose \"C:\\Projects\\" + row.name + ".dno\" }\n";
    // (where the file cannot tell which configuration it means, the box names the one taken)
    const std::string box =
        c.change.box.empty()
            ? ""
            : "msgbox caption=\"" + c.change.box + "\"" +
                  (c.change.chosen != 0 ? " text~\"configuration " + std::to_string(c.change.chosen) + " was chosen\""
                                        : "") +
                  " { answer 1 }\n";
    Write("whole_" + stem + ".txt",
          open + (c.change.fileHoldsIt ? "dialog 9025 { tree 7574 { state-click \"Drive file\" }; press 7573 }\n" + box
                                       : "dialog 9025 { dump; cancel }\n"));
    session += "page " + File(row, c.change.name + "_whole") + " " + row.name + " --page drive --ui whole_" + stem +
               ".txt\n";
    if (!c.change.tick.empty()) {
      Write("port_" + stem + ".txt",
            open + "dialog 9025 { tree 7574 { state-click \"" + c.change.tick + "\" }; press 7573 }\n");
      session += "page " + File(row, c.change.name + "_port") + " " + row.name + " --page drive --ui port_" + stem +
                 ".txt\n";
    }
  }
  Write("imports.txt", session);
  ASSERT_EQ(Run("session imports.txt", &out), 0) << out;

  std::set<std::string> covered, rowsMade;
  for (const Case& c : imported) {
    const Row& row = *c.row;
    SCOPED_TRACE(row.name + " " + c.change.name);
    covered.insert(std::to_string(row.type->productType) + "/" + c.change.name);
    rowsMade.insert(row.name);
    const std::string exportedText = ReadFile(File(row)), changed = changedTexts.at(row.name + "_" + c.change.name),
                      whole = ReadFile(File(row, c.change.name + "_whole")),
                      port = ReadFile(File(row, c.change.name + "_port"));
    const auto exportedFacts = StoredFacts(exportedText), changedFacts = StoredFacts(changed);
    // The change touched its own facts, decoded by port, and nothing else.
    const std::regex own(c.change.own);
    for (const std::string& fact : ChangedFacts(exportedFacts, changedFacts))
      EXPECT_TRUE(std::regex_match(fact.substr(0, fact.find(": ")), own)) << "the change touched " << fact;
    // The whole import: back to the export, every byte but the UIds of devices made anew; a change the file
    // does not hold is found nothing to take, and no byte moves.
    if (!c.change.fileHoldsIt)
      EXPECT_TRUE(whole == changed) << "an import that found nothing to take changed bytes:\n"
                                    << Difference(changed, whole);
    else if (c.change.chosen != 0) {
      // The file cannot tell which configuration it means: the import takes the one of the project's column (its
      // box names it), and what it changes is the module's own.
      EXPECT_TRUE(Has(whole, "ConfigID=\"" + std::to_string(c.change.chosen) + "\"")) << whole.substr(0, 2000);
      for (const std::string& fact : ChangedFacts(exportedFacts, StoredFacts(whole)))
        EXPECT_TRUE(std::regex_match(fact.substr(0, fact.find(": ")), own)) << "the import touched " << fact;
    } else if (c.change.name != "peripheral")
      EXPECT_TRUE(Masked(whole) == Masked(exportedText)) << "the whole import:\n"
                                                          << Difference(Masked(exportedText), Masked(whole));
    else
      // The drive identical to the file's, the whole import takes the ports that differ: the user's device at
      // port 3 comes back, the one added at port 4 stays.
      EXPECT_TRUE(Masked(whole) == Masked(port)) << "the whole import:\n" << Difference(Masked(port), Masked(whole));
    if (c.change.tick.empty()) continue;
    // The port: that port's facts as exported (a device made anew gets a new UId), every other fact as changed.
    std::map<std::string, std::string> expected = changedFacts;
    const std::string port_prefix = row.name + "/" + c.change.tick.substr(0, c.change.tick.find(' ')) + "|";
    for (auto it = expected.begin(); it != expected.end();)
      it = it->first.rfind(port_prefix, 0) == 0 ? expected.erase(it) : std::next(it);
    for (const auto& [key, value] : exportedFacts)
      if (key.rfind(port_prefix, 0) == 0) expected[key] = value;
    auto got = StoredFacts(port);
    for (auto* facts : {&expected, &got}) facts->erase(port_prefix + "UId");
    for (const std::string& fact : ChangedFacts(expected, got)) ADD_FAILURE() << "the port's import: " << fact;
  }
  // Every exported module (the named slot drives' included) made at least one round trip.
  for (const Row* row : exported) EXPECT_TRUE(rowsMade.count(row->name)) << row->name << " made no round trip";
  // The kinds of change the dialogs and pages offer (read from their dumps, not assumed) were each made and
  // imported back; the peripherals on every kind of communication module (the node adapters, the built-in and
  // Ethernet adapters).
  for (const char* needed : {"/revision202", "/duty1002", "/voltage1000", "/configuration", "/bootp", "110/peripheral",
                             "120/peripheral", "136/peripheral", "140/peripheral", "143/peripheral", "128/peripheral"}) {
    bool found = false;
    for (const std::string& made : covered) found = found || Has(made, needed);
    EXPECT_TRUE(found) << "no case of " << needed;
  }
}

}  // namespace
