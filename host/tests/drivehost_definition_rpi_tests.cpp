// What a module definition's OK stores besides the definition itself, read back by later drivehost processes.
// The connection settings it hands back (the packet interval the dialog read at opening) when its OK changes the
// module's connection layout: to and from the safety card's link-and-card format on the sixteen-datalink drives
// (connection 2 "Safety" beside the standard one), from the card-only format, and the embedded controller's
// configurations 102 and 107 (connection 3); an OK that fails stores nothing. And the command and status
// datalink enable OK switches on, stored by that OK's own commit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

class DriveHostDefinitionOKStoresTest : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    ASSERT_EQ(Drivehost("register"), 0) << output_;
  }

  int Drivehost(const std::string& arguments) { return Run(arguments, &output_); }
  // A new p.xml with the modules `adds` gives (each "--type ... --name ..."), added without their definition in
  // one process.
  // The project p.xml with the node bridge Dnb (the network of the node-addressed drives: the controller has
  // none) and the modules `adds` adds.
  void NewProjectWith(const std::vector<std::string>& adds) {
    std::vector<std::string> lines = {"new p.xml", "add p.xml --type 7 --name Dnb --address 1"};
    for (const std::string& add : adds) lines.push_back("add p.xml " + add + " --no-define");
    ASSERT_EQ(RunSession("", lines, &output_), 0) << output_;
  }
  bool Said(const std::string& text) const { return Has(output_, text); }

  // Stores `rpi` as the packet interval of connection `index` of module `name`, as a user's earlier choice.
  void StoreRpi(const std::string& name, int index, int rpi) {
    std::string project = ReadFile("p.xml");
    const size_t module = project.find(" Name=\"" + name + "\" ");
    ASSERT_NE(module, std::string::npos) << name;
    const std::string key = " Index=\"" + std::to_string(index) + "\" RPI=\"";
    const size_t at = project.find(key, module);
    ASSERT_NE(at, std::string::npos) << name << " has no connection " << index;
    const size_t from = at + key.size();
    project.replace(from, project.find('"', from) - from, std::to_string(rpi));
    Write("p.xml", project);
  }

  // The lines `show --tags` (run last) gave for module `name`, up to the next module.
  std::string ShownModule(const std::string& name) const {
    const size_t from = output_.find("\nmodule " + name + ": ");
    if (from == std::string::npos) return "module " + name + " not shown";
    return output_.substr(from + 1, output_.find("\nmodule ", from + 1) - from - 1);
  }

  std::string output_;
};

constexpr const char* kChooseSafetyScript =
    "dialog 9026 { grid 219 { choose 2 2 \"Integrated safety\" }; press 1 }\n"
    "msgbox any { answer 6 }\n";
constexpr const char* kChooseNoSafetyScript =
    "dialog 9026 { grid 219 { choose 2 2 \"None\" }; press 1 }\n"
    "msgbox any { answer 6 }\n";
std::string FennickConfiguration(const std::string& id) {
  return "dialog 155 { grid 219 { choose 1 2 \"Configuration " + id + "\" }; press 1 }\nmsgbox any { answer 6 }\n";
}

// Every layout change the dialogs offer, each module changed in one process and all read back in another:
// the packet interval stored on the connection the dialog reads from lands on the connection of the layout
// OK ends with (the one the dialog reads from at its next opening), with the configuration id it chose.
TEST_F(DriveHostDefinitionOKStoresTest, TheRpiReadLandsOnTheConnectionOfTheLayoutOKEndsWith) {
  struct Module {
    const char* name;
    const char* add;
  };
  const Module modules[] = {
      {"S110", "--type 110 --address 11 --parent Dnb"},
      {"S128", "--type 128 --address 192.168.1.28"},
      {"S140", "--type 140 --address 40 --parent Dnb"},
      {"S142", "--type 142 --address 192.168.1.42"},
      {"S143", "--type 143 --address 192.168.1.43"},
      {"C128", "--type 128 --address 192.168.1.29 --config-id 16777333"},  // the card-only format
      {"F125", "--type 125 --address 192.168.1.60"},
  };
  std::vector<std::string> adds;
  for (const Module& m : modules) adds.push_back(std::string(m.add) + " --name " + m.name);
  ASSERT_NO_FATAL_FAILURE(NewProjectWith(adds));

  struct Change {
    const char* module;
    std::string script;
    int readFrom;          // the connection the dialog reads at opening
    const char* endsWith;  // the connection the dialog reads under the layout OK applies, as `show` names it
    const char* configId;
  };
  const std::string safety = kChooseSafetyScript, none = kChooseNoSafetyScript;
  const std::vector<std::vector<Change>> rounds = {
      {{"S110", safety, 0, "connection 2 Safety", "16777332"},
       {"S128", safety, 0, "connection 2 Safety", "16777332"},
       {"S140", safety, 0, "connection 2 Safety", "16777332"},
       {"S142", safety, 0, "connection 2 Safety", "16777332"},
       {"S143", safety, 0, "connection 2 Safety", "16777332"},
       {"C128", safety, 0, "connection 2 Safety", "16777332"},
       {"F125", FennickConfiguration("102"), 0, "connection 3 Assembly 3", "102"}},
      {{"S110", none, 2, "connection 0 Standard", "1"},
       {"S128", none, 2, "connection 0 Standard", "1"},
       {"S140", none, 2, "connection 0 Standard", "1"},
       {"S142", none, 2, "connection 0 Standard", "1"},
       {"S143", none, 2, "connection 0 Standard", "1"},
       {"F125", FennickConfiguration("107"), 3, "connection 3 Assembly 3", "107"}},
      {{"F125", FennickConfiguration("100"), 3, "connection 0 Standard", "100"}},
  };
  int rpi = 31000;
  for (size_t round = 0; round < rounds.size(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    std::vector<int> chosen;
    for (const Change& change : rounds[round]) {
      chosen.push_back(rpi += 1000);
      StoreRpi(change.module, change.readFrom, chosen.back());
    }
    for (const Change& change : rounds[round]) {
      SCOPED_TRACE(change.module);
      Write("ui.txt", change.script);
      ASSERT_EQ(Drivehost(std::string("define p.xml ") + change.module + " --ui ui.txt"), 0) << output_;
      EXPECT_TRUE(Said(std::string("[ok] define: ") + change.module + ": S_OK, dirty")) << output_;
    }
    ASSERT_EQ(Drivehost("show p.xml --tags"), 0) << output_;
    for (size_t i = 0; i < rounds[round].size(); ++i) {
      const Change& change = rounds[round][i];
      SCOPED_TRACE(change.module);
      const std::string shown = ShownModule(change.module);
      EXPECT_TRUE(Has(shown, std::string("config id ") + change.configId + ",")) << shown;
      EXPECT_TRUE(Has(shown, std::string(change.endsWith) + ": RPI " + std::to_string(chosen[i]) + ","))
          << "the RPI " << chosen[i] << " was lost\n"
          << shown;
    }
  }
}

// An OK that fails, before or after it wrote the connection, stores nothing: the dialog stays open with the
// failure explained, and Cancel leaves the file byte-identical, though OK had written the settings read from one
// connection onto another one (the layout chosen has the standard connection only).
TEST_F(DriveHostDefinitionOKStoresTest, AnOKThatFailsStoresNoConnectionSetting) {
  ASSERT_NO_FATAL_FAILURE(NewProjectWith({"--type 128 --name S1 --address 192.168.1.28 --config-id 16777332",
                                           "--type 125 --name F1 --address 192.168.1.60 --config-id 102"}));
  StoreRpi("S1", 2, 41000);
  StoreRpi("F1", 3, 43000);
  const std::string stored = ReadFile("p.xml");
  struct Case {
    const char* module;
    const char* fault;
    const char* dialog;
    const char* choice;
  };
  const Case cases[] = {
      {"S1", "IConnection.put_RPI=E_INVALIDARG", "9026", "choose 2 2 \"None\""},
      {"S1", "IModule.SetEditedTypeDefinition=E_FAIL:\"the definition was refused\"", "9026", "choose 2 2 \"None\""},
      {"F1", "IConnection.put_RPI=E_INVALIDARG", "155", "choose 1 2 \"Configuration 100\""},
      {"F1", "IModule.SetEditedTypeDefinition=E_FAIL:\"the definition was refused\"", "155",
       "choose 1 2 \"Configuration 100\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.fault);
    Write("p.xml", stored);
    Write("failing.txt", std::string("dialog ") + c.dialog + " { grid 219 { " + c.choice +
                             " }; press 1; dump; press 2 }\nmsgbox any { answer 6 }\n");
    ASSERT_EQ(Drivehost(std::string("--fault '") + c.fault + "' define p.xml " + c.module + " --ui failing.txt"), 0)
        << output_;
    EXPECT_TRUE(Said("operation failed")) << output_;
    EXPECT_TRUE(Said(std::string("[ok] define: ") + c.module + ": cancelled")) << output_;
    EXPECT_TRUE(ReadFile("p.xml") == stored) << "a failed OK and a Cancel changed the file";
  }
}

// The configuration a drive's communication adapter carries in its script, as the project stores it: the
// value block ("QXCP", its length, then the values part "PV" with the datalink enable mask first) of the first
// child module of drive `name`; empty when it has none.
std::string AdapterValues(const std::string& project, const std::string& name) {
  const size_t drive = project.find(" Name=\"" + name + "\" ");
  if (drive == std::string::npos) return std::string();
  const size_t child = project.find("Kind=\"Child\"", drive);
  const size_t nextDrive = project.find("Kind=\"Drive\"", drive);
  const std::string marker = "Data=\"51584350";
  const size_t data = project.find(marker, child);
  if (child == std::string::npos || data == std::string::npos || data > nextDrive) return std::string();
  const size_t from = data + 6;
  return project.substr(from, project.find('"', from) - from);
}

// The datalink enable mask of a value block; -1 when the block holds no values part where it begins.
long EnableMask(const std::string& values) {
  constexpr size_t kPartsAt = 16;  // the marker and the length, two hex digits to a byte
  if (values.size() < kPartsAt + 12 || values.compare(kPartsAt, 4, "5056") != 0) return -1;
  long mask = 0;
  for (int byte = 3; byte >= 0; --byte)
    mask = mask * 256 + std::stol(values.substr(kPartsAt + 4 + static_cast<size_t>(byte) * 2, 2), nullptr, 16);
  return mask;
}

// OK on every family whose OK switches the communication adapter's command and status datalink on (the
// sixteen-datalink and classic rating dialogs, the standard drive), after a datalink change that applies no new
// type definition: the adapter's script that OK stores holds the command and status enable (bit 0 of the enable
// mask) where the adapter has enables, none on the built-in adapter (type 142), which has none to switch; and a
// later OK that changes something else (the duty, the revision) leaves that script as it was.
TEST_F(DriveHostDefinitionOKStoresTest, OKStoresTheCommandAndStatusEnableItSetsAndALaterOKKeepsIt) {
  struct Row {
    const char* name;
    const char* add;
    const char* link;   // the datalink change, OK and Yes
    const char* later;  // an unrelated change, OK and Yes
    long commandAndStatus = 1;  // the bit the adapter's stored enables hold
  };
  const std::string yes = "msgbox any { answer 6 }\n";
  const std::string duty = "dialog 9026 { select 1002 \"index:1\"; press 1 }\n" + yes;
  const Row rows[] = {
      {"Link128", "--type 128 --config-id 10 --address 192.168.1.28",
       "ddb-answer UI-14 \"140\"\ndialog 9026 { grid 221 { click 4 1 }; press 1 }\n", ""},
      {"Link142", "--type 142 --config-id 10 --address 192.168.1.42",
       "ddb-answer UI-14 \"20\"\ndialog 9026 { grid 221 { click 19 2 }; press 1 }\n", "", 0},
      {"Link120", "--type 120 --config-id 10 --address 11 --parent Dnb", "dialog 9026 { grid 221 { click 6 1 }; press 1 }\n", ""},
      {"Link152", "--type 152 --config-id 10 --address 192.168.1.52", "dialog 9026 { grid 221 { click 6 1 }; press 1 }\n", ""},
      {"Link123", "--type 123 --config-id 10 --address 192.168.1.23",
       "dialog 153 { grid 221 { click 4 1; choose 4 2 \"Parameter5 - 5\" }; press 1 }\n",
       "dialog 153 { select 202 \"index:0\"; press 1 }\n"},
  };
  std::vector<std::string> adds;
  for (const Row& row : rows) adds.push_back(std::string(row.add) + " --name " + row.name);
  ASSERT_NO_FATAL_FAILURE(NewProjectWith(adds));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Write("link.txt", row.link + yes);
    ASSERT_EQ(Drivehost(std::string("define p.xml ") + row.name + " --ui link.txt"), 0) << output_;
    EXPECT_TRUE(Said(std::string("[ok] define: ") + row.name + ": S_OK, dirty")) << output_;
    const std::string linked = AdapterValues(ReadFile("p.xml"), row.name);
    EXPECT_EQ(EnableMask(linked) & 1, row.commandAndStatus) << "the adapter's stored values " << linked;

    Write("later.txt", *row.later != '\0' ? row.later + yes : duty);
    ASSERT_EQ(Drivehost(std::string("define p.xml ") + row.name + " --ui later.txt"), 0) << output_;
    EXPECT_TRUE(Said(std::string("[ok] define: ") + row.name + ": S_OK, dirty")) << output_;
    EXPECT_EQ(AdapterValues(ReadFile("p.xml"), row.name), linked) << "a later OK changed the adapter's values";
  }
}

}  // namespace
