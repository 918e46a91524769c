// The drive page's boxes through drivehost on each drive family, on peripherals and adapters at several ports: a
// refused or failed step never passes for success, its box is shown (a script step that matches the box's whole
// text is reached only when it shows), and nothing the user has is lost: a No and a failed export leave the
// project file byte for byte as it was and write no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

// The host refusing every apply of the module's profile the page asks for.
constexpr char kHostRefusesApply[] = "--fault 'IProfileServices.Apply*0=E_FAIL:\"the host refused\"' ";
constexpr char kHostDidNotApply[] =
    "The host did not apply the change: the project still holds the module as it was before, while the page shows "
    "the change.";
constexpr char kMissingFolder[] =
    "its folder does not exist or cannot be written to. Choose another folder, then export again.";
constexpr char kTooLong[] =
    "its name is longer than 280 characters, or its extension longer than 5 characters. Choose a shorter name, then "
    "export again.";
constexpr char kDatabaseFiles[] = "root/C/Program Files/DriveDB/DriveDBData/20-adapters.xml";

// A peripheral: a device the page's menu deletes, or the model's failed one its button deletes.
struct Peripheral {
  const char* module;
  int port;
  const char* name;  // as the page's tree and the deletion's question name it
  std::string Label() const { return std::to_string(port) + " " + name; }
  std::string Question() const {
    return std::string("Delete the peripheral ") + name + " at port " + std::to_string(port) + " from the project?";
  }
};

// The peripherals the menu deletes: on the standard drive, the rating-coded drive and the safety-card drive, human
// interface modules and an adapter that is not the drive's communication module.
const Peripheral kDeletable[] = {{"Std", 1, "Human Interface Module"}, {"Std", 2, "Human Interface Module"},
                                 {"Std", 4, "Node Adapter 3"},         {"Rat", 1, "Human Interface Module"},
                                 {"Rat", 5, "Human Interface Module"}, {"Saf", 4, "Human Interface Module"},
                                 {"Saf", 5, "Node Adapter 3"}};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Menu(const std::string& label, int command) {
  return "tree 1039 { rclick " + Quoted(label) + " }\nmenu { pick " + std::to_string(command) + " }\n";
}

std::string Box(const std::string& caption, const std::string& text, int answer) {
  return "msgbox caption=" + Quoted(caption) + " text=" + Quoted(text) + " { answer " + std::to_string(answer) +
         " }\n";
}

std::string DeletionAnswered(const Peripheral& peripheral, int answer) {
  return Menu(peripheral.Label(), 32006) + Box("Delete Peripheral", peripheral.Question(), answer);
}

class DriveHostPageBoxesTest : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Prepare("page_boxes", [this] { PrepareProject(); }));
  }

  // Every family drivehost offers, in one project: the standard drive (Std) with human interface modules at ports
  // 1 and 2 and a node adapter at port 4 beside its communication module at port 5; the rating-coded drive (Rat)
  // with human interface modules at ports 1, 4 and 5 (its adapter at 2); the safety-card drive (Saf) with its card
  // at port 1, a human interface module at port 4 and a node adapter at port 5; the embedded-controller drive
  // (Fnk, and Fnk2 of another static assembly, whose drive file C:\Projects\d101.dno differs from Fnk); the
  // multi-drive module (MD) with drives in slots 0 and 1, under a node bridge.
  void PrepareProject() {
    std::string out;
    ASSERT_EQ(Run("register", &out), 0) << out;
    const auto slot = [](int number, const std::string& cell, const std::string& name) {
      return "ddb-answer UI-6 \"<DisplacedPort><PrimaryAction><OriginalPort/><ReplacementPort><Port>" +
             std::to_string(number) +
             "</Port><VendorID>1</VendorID><Language>0</Language><FamilyCode>20</FamilyCode><ConfigCode>0"
             "</ConfigCode><MajorRev>3</MajorRev><MinorRev>1</MinorRev></ReplacementPort></PrimaryAction>"
             "</DisplacedPort>\"\ndialog 103 { grid 221 { click " + cell + " }; press 1 }\n"
             "dialog 104 { type 288 \"" + name + "\"; press 1 }\nmsgbox any { answer 6 }\n";
    };
    Write("slot0.txt", slot(0, "1 1", "Pump"));
    Write("slot1.txt", slot(1, "5 1", "Fan"));
    Write("card.txt", "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\nmsgbox any { answer 6 }\n");
    ASSERT_EQ(RunSession("",
                         {"new p.xml", "add p.xml --type 123 --code 276 --name Std --address 192.168.1.20 --no-define",
                          "add p.xml --type 128 --config-id 16777332 --name Saf --address 192.168.1.50 --no-define",
                          "add p.xml --type 128 --code 1168 --name Rat --address 192.168.1.40 --no-define",
                          "add p.xml --type 125 --code 60 --config-id 100 --name Fnk --address 192.168.1.30 "
                          "--no-define",
                          "add p.xml --type 125 --code 60 --config-id 101 --name Fnk2 --address 192.168.1.31 "
                          "--no-define",
                          "add p.xml --type 7 --name Dnb --address 4",
                          "add p.xml --type 136 --code 35840 --name MD --address 5 --parent Dnb --ui slot0.txt",
                          "define p.xml MD --ui slot1.txt"},
                         &out),
              0)
        << out;
    // The card's definition in a process of its own, as a user defines a module added before.
    ASSERT_EQ(Run("define p.xml Saf --ui card.txt", &out), 0) << out;
    const auto add = [](int config, int port, const std::string& drive) {
      return "ddb-answer UI-10 \"<Devices><DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>0"
             "</FamilyCode><ConfigCode>" + std::to_string(config) + "</ConfigCode></DeviceIdentity></Devices>\" " +
             std::to_string(port) + "\n" + Menu(drive, 32000);
    };
    constexpr int kHumanInterface = 19, kNodeAdapter = 3;
    Write("std.txt", add(kHumanInterface, 1, "0 Drive 20") + add(kHumanInterface, 2, "0 Drive 20") +
                         add(kNodeAdapter, 4, "0 Drive 20"));
    Write("rat.txt", add(kHumanInterface, 1, "0 Drive 144") + add(kHumanInterface, 4, "0 Drive 144") +
                         add(kHumanInterface, 5, "0 Drive 144"));
    Write("saf.txt", add(kHumanInterface, 4, "0 Drive 144") + add(kNodeAdapter, 5, "0 Drive 144"));
    std::filesystem::create_directories(folder_ / "root" / "C" / "Projects" / LongFolder());
    Write("export.txt", Menu("0 Drive 60", 32033) + "file-save { choose \"C:\\Projects\\d101.dno\" }\n");
    ASSERT_EQ(RunSession("",
                         {"page p.xml Std --page drive --ui std.txt", "page p.xml Rat --page drive --ui rat.txt",
                          "page p.xml Saf --page drive --ui saf.txt", "page p.xml Fnk2 --page drive --ui export.txt"},
                         &out),
              0)
        << out;
    for (const char* ports : {"[0 Drive 20] [1 Human Interface Module] [2 Human Interface Module] [4 Node Adapter 3] "
                              "[5 Ethernet Adapter]",
                              "[0 Drive 144] [1 Human Interface Module] [2 Ethernet Adapter 9] [4 Human Interface "
                              "Module] [5 Human Interface Module]",
                              "[0 Drive 144] [1 Safety Card] [2 Ethernet Adapter 9] [4 Human Interface Module] [5 Node "
                              "Adapter 3]"})
      ASSERT_TRUE(Has(out, ports)) << ports << "\n" << out;
    ASSERT_TRUE(std::filesystem::exists(folder_ / "root" / "C" / "Projects" / "d101.dno")) << out;
    ASSERT_EQ(Run("page p.xml MD --page drive", &out), 0) << out;
    ASSERT_TRUE(Has(out, "ports: [0 Drive 20] [1 Drive 20] [5 Node Adapter]")) << out;
  }

  static std::string LongFolder() { return std::string(150, 'd'); }

  // The page of `module` worked by `script`, with drivehost's `options`: the exit code, the output in *out.
  int Page(const std::string& options, const std::string& module, const std::string& script, std::string* out) {
    Write("ui.txt", script);
    return Run(options + "page p.xml " + module + " --page drive --ui ui.txt", out);
  }

  // Each file under the case's C: drive with its size.
  std::map<std::string, uintmax_t> FilesOnC() const {
    std::map<std::string, uintmax_t> files;
    const std::filesystem::path drive = folder_ / "root" / "C";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(drive))
      files[entry.path().lexically_relative(drive).string()] = entry.is_regular_file() ? entry.file_size() : 0;
    return files;
  }

  // The ports of `module`'s child modules as `show` lists them ("child 5: UId 2, address 5, ..."), in a process
  // of its own.
  std::vector<int> ChildPorts(const std::string& module) {
    std::string out;
    EXPECT_EQ(Run("show p.xml " + module, &out), 0) << out;
    std::vector<int> ports;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("  child ", 0) == 0) ports.push_back(std::stoi(line.substr(8)));
    return ports;
  }

  // The drive database without the database of the template `id`, whose configuration `config` it then lacks.
  void LoseDatabase(const std::string& id, const std::string& config) {
    std::string data = ReadFile(kDatabaseFiles);
    Replace(data, "<Database template=\"" + id + "\" config=\"" + config + "\"",
              "<Database template=\"" + id + "\" config=\"" + config + "0\"");
    Write(kDatabaseFiles, data);
  }
};

// Every export that writes nothing names the file and why, in each format, from each family's drive and from
// peripherals, adapters and slot drives at each port, and changes nothing: in a session, which saves the project
// after a failed line, drivehost fails for the files not written, naming each, and neither the project file nor a
// file of the drive changed.
TEST_F(DriveHostPageBoxesTest, AFailedExportNamesTheFileAndChangesNothing) {
  struct Item {
    const char* module;
    const char* label;
  };
  const Item items[] = {{"Std", "0 Drive 20"},
                        {"Std", "1 Human Interface Module"},
                        {"Std", "4 Node Adapter 3"},
                        {"Std", "5 Ethernet Adapter"},
                        {"Rat", "0 Drive 144"},
                        {"Rat", "2 Ethernet Adapter 9"},
                        {"Rat", "5 Human Interface Module"},
                        {"Saf", "0 Drive 144"},
                        {"Saf", "1 Safety Card"},
                        {"Saf", "5 Node Adapter 3"},
                        {"Fnk", "0 Drive 60"},
                        {"MD", "0 Drive 20"},
                        {"MD", "1 Drive 20"},
                        {"MD", "5 Node Adapter"}};
  // A path of 281 characters through the long folder: no single name is longer than the file system takes.
  const std::string longFolder = "C:\\Projects\\" + LongFolder() + "\\";
  const std::string longName = longFolder + std::string(281 - longFolder.size() - 4, 'n') + ".dno";
  ASSERT_EQ(longName.size(), 281u);
  std::filesystem::create_directories(folder_ / "root" / "C" / "Projects" / "taken.csv");
  struct Failure {
    std::string path;
    const char* reason;
    bool written;  // tried: drivehost names it as a file not written
  };
  std::vector<Failure> failures = {{"C:\\Projects\\x.backup", kTooLong, false},
                                   {longName, kTooLong, false},
                                   {"C:\\Projects\\taken.csv", kMissingFolder, true}};
  for (const char* format : {"dno", "csv", "hdr", "dep", "csf"})
    failures.push_back({std::string("C:\\NoSuchFolder\\x.") + format, kMissingFolder, true});
  const std::string before = ReadFile("p.xml");
  const std::map<std::string, uintmax_t> filesBefore = FilesOnC();
  for (const Item& item : items) {
    SCOPED_TRACE(std::string(item.module) + " " + item.label);
    std::string script;
    size_t tried = 0;
    for (const Failure& failure : failures) {
      script += Menu(item.label, 32033) + "file-save { choose " + Quoted(failure.path) + " }\n";
      if (failure.path.find("taken") != std::string::npos) script += "msgbox caption=\"Save As\" { answer 6 }\n";
      script += Box("Export", "The file " + failure.path + " was not written: " + failure.reason +
                                  " Nothing was exported.", 1);
      tried += failure.written ? 1 : 0;
    }
    Write("ui.txt", script);
    std::string out;
    EXPECT_EQ(RunSession("", {std::string("page p.xml ") + item.module + " --page drive --ui ui.txt"}, &out), 2)
        << out;
    EXPECT_TRUE(Has(out, "[ok] save: p.xml")) << out;
    size_t failed = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("[failed] ", 0) != 0) continue;
      ++failed;
      EXPECT_EQ(line.rfind("[failed] write: C:\\", 0), 0u) << line;
    }
    EXPECT_EQ(failed, tried) << out;
    EXPECT_EQ(ReadFile("p.xml"), before) << out;
    EXPECT_EQ(FilesOnC(), filesBefore) << out;
  }
}

// A deletion answered No leaves the project file byte for byte as it was; Yes takes the peripheral out of the
// project and keeps the others; a host that refuses to apply it is said so.
TEST_F(DriveHostPageBoxesTest, ADeletionTheHostRefusesIsSaidSo) {
  const std::string prepared = ReadFile("p.xml");
  for (const Peripheral& peripheral : kDeletable) {
    SCOPED_TRACE(peripheral.Label() + " of " + peripheral.module);
    Write("p.xml", prepared);
    std::string out;
    EXPECT_EQ(Page("", peripheral.module, DeletionAnswered(peripheral, 7), &out), 0) << out;
    EXPECT_EQ(ReadFile("p.xml"), prepared) << out;
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(refused ? "Yes, refused" : "Yes");
      Write("p.xml", prepared);
      std::vector<int> kept = ChildPorts(peripheral.module);
      ASSERT_NE(std::find(kept.begin(), kept.end(), peripheral.port), kept.end());
      kept.erase(std::find(kept.begin(), kept.end(), peripheral.port));
      EXPECT_EQ(Page(refused ? kHostRefusesApply : "", peripheral.module,
                     DeletionAnswered(peripheral, 6) +
                         (refused ? Box("Delete Peripheral", kHostDidNotApply, 1) : std::string()),
                     &out),
                0)
          << out;
      // Refused or not, the page's close applies what it shows, as its OK does.
      EXPECT_EQ(ChildPorts(peripheral.module), kept);
    }
  }
}

// The button that deletes the device the model could not create (its database missing) asks the menu's
// question, naming that device and its port: No changes nothing, Yes deletes that one alone.
TEST_F(DriveHostPageBoxesTest, TheFailedPeripheralsButtonAsksFirst) {
  struct Row {
    const char* template_id;  // the database lost
    const char* config;
    Peripheral failed;  // the device the model names: the last without its database
  };
  const Row rows[] = {{"HIM0-19", "19", {"Std", 2, "Human Interface Module"}},
                      {"HIM0-19", "19", {"Rat", 5, "Human Interface Module"}},
                      {"HIM0-19", "19", {"Saf", 4, "Human Interface Module"}},
                      {"ADP0-3", "3", {"Std", 4, "Node Adapter 3"}},
                      {"ADP0-3", "3", {"Saf", 5, "Node Adapter 3"}}};
  const std::string prepared = ReadFile("p.xml"), database = ReadFile(kDatabaseFiles);
  for (const Row& row : rows) {
    for (const int answer : {7, 6}) {
      SCOPED_TRACE(row.failed.Label() + " of " + row.failed.module + (answer == 6 ? ", Yes" : ", No"));
      Write("p.xml", prepared);
      Write(kDatabaseFiles, database);
      LoseDatabase(row.template_id, row.config);
      std::vector<int> kept = ChildPorts(row.failed.module);
      std::string out;
      EXPECT_EQ(Page("", row.failed.module,
                     "page { click 7553 }\n" + Box("Delete Peripheral", row.failed.Question(), answer), &out),
                0)
          << out;
      if (answer == 7) {
        EXPECT_EQ(ReadFile("p.xml"), prepared) << out;
        continue;
      }
      kept.erase(std::find(kept.begin(), kept.end(), row.failed.port));
      EXPECT_EQ(ChildPorts(row.failed.module), kept) << out;
    }
  }
}

// The safety card the module's format holds, its database missing: the button refuses it with a box (the menu's
// Delete is greyed for it), where deleting it would leave the format naming a card the module no longer has. The
// project is unchanged.
TEST_F(DriveHostPageBoxesTest, TheFailedPeripheralsButtonKeepsTheSafetyCardOfTheFormat) {
  const std::string prepared = ReadFile("p.xml");
  LoseDatabase("SAF160-66", "66");
  std::string out;
  EXPECT_EQ(Page("", "Saf",
                 "page { click 7553 }\n" +
                     Box("Delete Peripheral",
                         "The safety card at port 1 belongs to the module's format and is not deleted here. To "
                         "remove it, choose a format without the card in the module's definition.",
                         1),
                 &out),
            0)
      << out;
  EXPECT_EQ(ReadFile("p.xml"), prepared) << out;
}

// A drive file import whose apply the host refuses is said so, on each family: where the host applies the import
// itself (the embedded-controller drive), and where the page writes it to the project with the type definition
// it changed (the standard drive, the rating-coded drive, the multi-drive module). Applied, the import shows no
// box.
TEST_F(DriveHostPageBoxesTest, AnImportTheHostRefusesIsSaidSo) {
  struct Row {
    const char* module;
    const char* drive;  // its label in the page's tree
    const char* file;
    const char* tick;       // what the import dialog takes
    const char* announced;  // a box the import shows before it applies, or ""
  };
  const std::string files = "C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\";
  const Row rows[] = {{"Fnk", "0 Drive 60", "C:\\Projects\\d101.dno", "Drive file", "Comm Format Update"},
                      {"Std", "0 Drive 20", "F1-drive20.drv", "Drive file", ""},
                      {"Rat", "0 Drive 144", "F2-drive144.drv", "Drive file", ""},
                      // The multi-drive module's adapter keeps its port: the file's drive alone.
                      {"MD", "0 Drive 20", "F1-drive20.drv", "0 Drive 20", ""}};
  const std::string prepared = ReadFile("p.xml");
  for (const Row& row : rows) {
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(std::string(row.module) + (refused ? ", refused" : ""));
      Write("p.xml", prepared);
      const std::string file = std::string(row.file).rfind("C:", 0) == 0 ? row.file : files + row.file;
      std::string script = Menu(row.drive, 32036) + "file-open { choose " + Quoted(file) +
                           " }\ndialog 9025 { tree 7574 { state-click " + Quoted(row.tick) + " }; press 7573 }\n";
      if (*row.announced != 0) script += "msgbox caption=" + Quoted(row.announced) + " { answer 1 }\n";
      if (refused) script += Box("Drive File Import", kHostDidNotApply, 1);
      std::string out;
      EXPECT_EQ(Page(refused ? kHostRefusesApply : "", row.module, script, &out), 0) << out;
      EXPECT_NE(ReadFile("p.xml"), prepared) << "the import reached the project at the page's close\n" << out;
    }
  }
}

}  // namespace

// A device moved in its properties, which changes the module's type definition, whose apply the host refuses is
// said so; applied, the move shows no box. Refused or not, the page's close applies what it shows. (The
// safety-card drive's move changes no type definition: its model commits without the host's apply.)
TEST_F(DriveHostPageBoxesTest, APropertiesChangeTheHostRefusesIsSaidSo) {
  const Peripheral rows[] = {{"Std", 2, "Human Interface Module"}, {"Rat", 5, "Human Interface Module"}};
  constexpr int kFreePort = 3;
  const std::string prepared = ReadFile("p.xml");
  for (const Peripheral& peripheral : rows) {
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(peripheral.Label() + " of " + peripheral.module + (refused ? ", refused" : ""));
      Write("p.xml", prepared);
      std::vector<int> moved = ChildPorts(peripheral.module);
      ASSERT_NE(std::find(moved.begin(), moved.end(), peripheral.port), moved.end());
      *std::find(moved.begin(), moved.end(), peripheral.port) = kFreePort;
      std::sort(moved.begin(), moved.end());
      const std::string script = "ddb-answer properties move " + std::to_string(kFreePort) + "\n" +
                                 Menu(peripheral.Label(), 32048) +
                                 (refused ? Box("Device Properties", kHostDidNotApply, 1) : std::string());
      std::string out;
      EXPECT_EQ(Page(refused ? kHostRefusesApply : "", peripheral.module, script, &out), 0) << out;
      std::vector<int> ports = ChildPorts(peripheral.module);
      std::sort(ports.begin(), ports.end());
      EXPECT_EQ(ports, moved) << out;
    }
  }
}
