// Transfers between the project and the drive with either engine, each row one `session` in a process of its own:
// an upload moves exactly the differing value into the project file (read by its meaning, port by port) and a
// second comparison reads in sync; a download moves exactly that value into the drive, a second comparison reads
// in sync and a project that was in sync with the drive before it no longer is; both engines, whole drive or one
// port, leave the same file for the same choice; a cancelled transfer changes neither side, is reported as
// stopped (exit 1, never "went through") and the session goes on.
// The safety card of a drive whose type definition holds it is never offered to the dialogs engine's upload:
// the project keeps no values of its own for it, and the difference stays, in the session and after reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CarriedValues.h"
#include "CompareAnswers.h"
#include "drivehost_fixture.h"

namespace {

using host::drivehost::CarriedValues;
using ProjectValues = std::map<int, CarriedValues>;  // by port: the drive module's (0) and its port modules'

// The differences every row's project starts from, taken into it by an upload: the drive's datalink word 300 and
// its adapter's configured enable of datalink A (beside command and status, on as an adapter leaves the factory).
const std::vector<std::pair<std::string, std::string>> kBaseChanges = {
    {"<Param n=\"1\" value=\"0\"/>", "<Param n=\"1\" value=\"0\"/><Param n=\"300\" value=\"1\"/>"},
    {"<Enables configured=\"0x01\" active=\"0x01\"/>", "<Enables configured=\"0x03\" active=\"0x01\"/>"},
};

// One kind of difference: the change of the base network (the device moved its configuration-change value on
// with it, as a drive does), the port it is at and the line each direction's report gives for it.
struct Kind {
  const char* what;
  std::vector<std::pair<std::string, std::string>> changes;
  int port;
  const char* uploaded;    // in the report's line of the project's values at `port`
  const char* downloaded;  // in the report's line of the drive's values at `port`
  std::vector<std::string> meaning;  // how the project's values at `port` change by their meaning in an upload
};
const Kind kParameterAtItsEdges = {
    "a parameter at the edges of its range (0 and 4000)",
    {{"<Param n=\"1\" value=\"0\"/>", "<Param n=\"1\" value=\"4000\"/><Attr id=\"24\" value=\"25\"/>"}}, 0,
    "parameter 1: 0 -> 4000", "parameter 1: 4000 -> 0",
    {"parameter 1: none -> 4000"}};
const Kind kDatalink = {
    "a datalink word at its maximum",
    {{"<Param n=\"300\" value=\"1\"/>",
      "<Param n=\"300\" value=\"1\"/><Param n=\"301\" value=\"65535\"/><Attr id=\"24\" value=\"25\"/>"}},
    0, "parameter 301: 0 -> 65535", "parameter 301: 65535 -> 0", {"parameter 301: none -> 65535"}};
const Kind kConfiguredEnables = {"the adapter's configured enables",
                                 {{"<Enables configured=\"0x03\" active=\"0x01\"/>",
                                   "<Enables configured=\"0x01\" active=\"0x01\"/>"},
                                  {"<Attr id=\"23\" value=\"0\"/>", "<Attr id=\"23\" value=\"1\"/>"}},
                                 5, "DL Enables Config: 0x03 -> 0x01", "DL Enables Config: 0x01 -> 0x03",
                                 // the enables the adapter runs with are its own state: no project holds them
                                 {"DL Enables Config: 0x03 -> 0x01", "parameter 41: 1 -> none"}};

// The human interface module at port 1 of the drive, a temporary peripheral to the worker.
const std::pair<std::string, std::string> kHumanInterfaceModuleAtPortOne = {
    "<Port n=\"5\" ",
    "<Port n=\"1\" template=\"HIM0-19\" family=\"0\" config=\"19\" rev=\"1.1\" lang=\"0\" languages=\"0\"\n"
    "          vendor=\"1\" deviceType=\"12\" productCode=\"4864\" serial=\"0x00F21110\" productName=\"HIM\">\n"
    "      <Attr id=\"23\" value=\"0\"/><Param n=\"3\" value=\"0\"/>\n    </Port>\n    <Port n=\"5\" "};
const Kind kPeripheralParameter = {
    "the human interface module's parameter at its maximum",
    {{"<Attr id=\"23\" value=\"0\"/><Param n=\"3\" value=\"0\"/>",
      "<Attr id=\"23\" value=\"1\"/><Param n=\"3\" value=\"65535\"/>"}},
    1, "parameter 3: 0 -> 65535", "parameter 3: 65535 -> 0", {"parameter 3: none -> 65535"}};

// The drive speaking German (its own name of it, "Deutsch"), which offers English too, where the project speaks
// the workstation's language, English; and its adapter speaking German as well.
const std::vector<std::pair<std::string, std::string>> kGermanDriveAndAdapter = {
    {"rev=\"3.1\" lang=\"0\" languages=\"0 4\"", "rev=\"3.1\" lang=\"4\" languages=\"0 4\""},
    {"<Text id=\"24\" value=\"English\"/>", "<Text id=\"24\" value=\"Deutsch\"/>"},
    {"config=\"32\" rev=\"2.2\" lang=\"0\"", "config=\"32\" rev=\"2.2\" lang=\"4\""}};

// How a row's transfer is chosen: the compare options and the UI script answering it.
struct Choice {
  const char* what;
  const char* options;  // after "compare FILE Drive1", with --port P where the row names its port
  const char* script;
  bool download;
  bool port;  // with --port of the kind's port
};
const Choice kWorkerUpload = {"worker, upload", "", "await 9062 { press 7561 }\n", false, false};
const Choice kWorkerDownload = {"worker, download", "", "await 9062 { press 7605 }\n", true, false};
const Choice kDialogsUpload = {"dialogs, upload", "--engine dialogs", "dialog 9008 { press 7553 }\n", false, false};
const Choice kDialogsDownload = {"dialogs, download", "--engine dialogs --download", "dialog 9023 { press 7562 }\n",
                                 true, false};
const Choice kDialogsPortUpload = {"dialogs, upload of the port", "--engine dialogs", "dialog 9008 { press 7553 }\n",
                                   false, true};
const Choice kDialogsPortDownload = {"dialogs, download of the port", "--engine dialogs --download",
                                     "dialog 9023 { press 7562 }\n", true, true};
const Choice kChoices[] = {kWorkerUpload,   kWorkerDownload,    kDialogsUpload,
                           kDialogsDownload, kDialogsPortUpload, kDialogsPortDownload};

class DriveHostTransfers : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    // The base project, made once (Prepare) and copied into each case's folder.
    ASSERT_NO_FATAL_FAILURE(Prepare("transfer_base", [this] {
      ASSERT_EQ(Run("register", &out_), 0) << out_;
      ASSERT_EQ(Run("new p.xml", &out_), 0) << out_;
      ASSERT_EQ(Run("add p.xml --type 123 --code 276 --name Drive1 --address 192.168.1.20", &out_), 0) << out_;
      Write("upload.txt", kWorkerUpload.script);
      Write("base.txt", "compare p.xml Drive1 --ui upload.txt\nsave p.xml\n");
      ASSERT_EQ(Run("--network '" + Network({}) + "' session base.txt", &out_), 0) << out_;
    }));
    base_ = Read("p.xml");
    baseValues_ = Values(base_);
    ASSERT_TRUE(baseValues_[0].carried && baseValues_[5].carried) << base_;
  }

  std::string Write(const std::string& file, const std::string& text) {
    std::ofstream(folder_ / file) << text;
    return (folder_ / file).string();
  }
  std::string Read(const std::string& file) const {
    std::ifstream in(folder_ / file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The default network with the base's differences and `more`.
  std::string Network(const std::vector<std::pair<std::string, std::string>>& more) {
    std::string text = DefaultNetworkText();
    for (const auto& [from, to] : kBaseChanges) Replace(text, from, to);
    for (const auto& [from, to] : baseExtra_) Replace(text, from, to);
    for (const auto& [from, to] : more) Replace(text, from, to);
    return Write("network.xml", text);
  }

  // A project file's modules by port, each its own text up to its children's first module: its stored
  // properties and its scripts.
  static std::map<int, std::string> ModuleTexts(const std::string& project) {
    std::map<int, std::string> modules;
    for (size_t at = project.find("<Module "); at != std::string::npos;) {
      const size_t next = project.find("<Module ", at + 1);
      const std::string module = project.substr(at, next == std::string::npos ? std::string::npos : next - at);
      int port = 0;
      if (module.find("Kind=\"Child\"") != std::string::npos) {
        const size_t address = module.find(" Address=\"");
        port = address == std::string::npos ? -1 : std::atoi(module.c_str() + address + 10);
      }
      modules[port] = module;
      at = next;
    }
    return modules;
  }
  // What a project file's modules carry, by port: the bytes of each module's immediate messages read by their
  // meaning.
  static ProjectValues Values(const std::string& project) {
    ProjectValues values;
    for (const auto& [port, module] : ModuleTexts(project)) {
      std::vector<uint8_t> bytes;
      for (size_t message = module.find("<Immediate "); message != std::string::npos;
           message = module.find("<Immediate ", message + 1)) {
        const size_t data = module.find(" Data=\"", message);
        if (data == std::string::npos) break;
        for (size_t i = data + 7; i + 1 < module.size() && module[i] != '"'; i += 2)
          bytes.push_back(static_cast<uint8_t>(std::stoi(module.substr(i, 2), nullptr, 16)));
      }
      values[port] = host::drivehost::ReadCarriedValues(bytes);
    }
    return values;
  }
  // A module's values by their meaning: a parameter the script does not carry runs with its database default,
  // which is 0 for every parameter of the standard drive and its adapter, so a 0 carried means the same.
  static CarriedValues Meaning(CarriedValues values) {
    for (auto* table : {&values.parameters, &values.virtualParameters})
      std::erase_if(*table, [](const auto& entry) { return entry.second == 0; });
    return values;
  }
  // What changed from the base project by its meaning, by port (ports without a change left out).
  std::map<int, std::vector<std::string>> ChangedFromBase(const ProjectValues& values) {
    std::map<int, std::vector<std::string>> changed;
    for (const auto& [port, carried] : values) {
      const std::vector<std::string> lines =
          host::drivehost::ChangedValues(Meaning(baseValues_[port]), Meaning(carried));
      if (!lines.empty()) changed[port] = lines;
    }
    return changed;
  }

  // The compare step lines of a session's output in order, "question" lines left out.
  static std::vector<std::string> CompareSteps(const std::string& out) {
    std::vector<std::string> steps;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("] compare: Drive1: ");
      if (at != std::string::npos && line.find(": question ") == std::string::npos) steps.push_back(line.substr(at + 19));
    }
    return steps;
  }
  static bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }

  // A row of a kind and a choice in one session: the transfer, then a second comparison; a download also first
  // makes old.xml in sync with the drive and compares it last. Returns the project file's values afterwards.
  ProjectValues TransferRow(const Kind& kind, const Choice& choice) {
    SCOPED_TRACE(std::string(kind.what) + "; " + choice.what);
    const std::string network = Network(kind.changes);
    Write("p.xml", base_);
    Write("old.xml", base_);
    Write("choice.txt", choice.script);
    const std::string transfer = std::string("compare p.xml Drive1 --ui choice.txt ") + choice.options +
                                 (choice.port ? " --port " + std::to_string(kind.port) : std::string());
    Write("row.txt", choice.download ? "compare old.xml Drive1 --ui upload.txt\nsave old.xml\n" + transfer +
                                           "\ncompare p.xml Drive1\ncompare old.xml Drive1\n"
                                     : transfer + "\nsave p.xml\ncompare p.xml Drive1\n");
    const int code = Run("--network '" + network + "' session row.txt", &out_);
    // A project in sync with the drive before a download no longer is afterwards.
    EXPECT_EQ(code, choice.download ? 1 : 0) << out_;
    const std::vector<std::string> steps = CompareSteps(out_);
    // The transfer's result, the line of what moved at the kind's port, then the second comparison's verdict (a
    // download: first the upload into old.xml, last old.xml's comparison).
    const std::string direction = choice.download ? "download into the drive" : "upload into the project";
    const std::string moved = direction + ", port " + std::to_string(kind.port) + ": ";
    const std::string change = choice.download ? kind.downloaded : kind.uploaded;
    size_t at = 0;
    const auto next = [&](const std::string& start, const std::string& containing = std::string()) {
      while (at < steps.size() && !(StartsWith(steps[at], start) && steps[at].find(containing) != std::string::npos))
        ++at;
      EXPECT_LT(at, steps.size()) << "no step \"" << start << "\" with \"" << containing << "\" in order\n" << out_;
      ++at;
    };
    if (choice.download) next("upload into the project, port " + std::to_string(kind.port));
    next(choice.options[0] == 0 ? "finished" : "finished (state 9: went through, with what the script chose)");
    const size_t transferred = at;
    next(moved, change);
    next("in sync");
    if (choice.download) next("differences found at port " + std::to_string(kind.port));
    // Nothing moved the other way.
    for (size_t i = transferred; i < steps.size(); ++i)
      EXPECT_FALSE(StartsWith(steps[i], choice.download ? "upload into" : "download into")) << steps[i] << "\n" << out_;
    const std::string project = Read("p.xml");
    const ProjectValues after = Values(project);
    // A port that did not differ keeps its stored properties and scripts byte for byte, whichever the choice.
    const std::map<int, std::string> modules = ModuleTexts(project);
    for (const auto& [port, module] : ModuleTexts(base_)) {
      if (port == kind.port) continue;
      std::string changes;
      for (const std::string& line : host::drivehost::ChangedValues(baseValues_[port], after.count(port) != 0 ? after.at(port) : CarriedValues{}))
        changes += "\n  " + line;
      EXPECT_TRUE(modules.count(port) != 0 && modules.at(port) == module)
          << "port " << port << " did not differ and its bytes changed" << changes;
    }
    const std::map<int, std::vector<std::string>> changed = ChangedFromBase(after);
    if (choice.download) {
      EXPECT_TRUE(changed.empty()) << "a download leaves the project's values\n" << out_;
    } else {
      const std::map<int, std::vector<std::string>> only = {{kind.port, kind.meaning}};
      EXPECT_EQ(changed, only) << "exactly the differing value taken into the project\n" << out_;
    }
    return after;
  }

  // Every choice for a kind; the uploads of both engines, whole drive or the port, leave one project by its
  // meaning.
  void EveryChoice(const Kind& kind) {
    std::vector<std::pair<std::string, ProjectValues>> uploads;
    for (const Choice& choice : kChoices) {
      ProjectValues after = TransferRow(kind, choice);
      for (auto& [port, values] : after) values = Meaning(values);
      if (!choice.download) uploads.emplace_back(choice.what, after);
    }
    for (size_t i = 1; i < uploads.size(); ++i)
      EXPECT_TRUE(uploads[i].second == uploads[0].second)
          << kind.what << ": " << uploads[i].first << " and " << uploads[0].first << " leave other values";
  }

  // Makes the base a drive with the human interface module at port 1 and a project that took it (the dialogs
  // engine's upload, which ticks the port the project lacks).
  void BaseWithTheHumanInterfaceModule() {
    baseExtra_ = {kHumanInterfaceModuleAtPortOne};
    Write("p.xml", base_);
    Write("take.txt", kDialogsUpload.script);
    Write("base.txt", "compare p.xml Drive1 --ui take.txt --engine dialogs\nsave p.xml\n");
    ASSERT_EQ(Run("--network '" + Network({}) + "' session base.txt", &out_), 0) << out_;
    base_ = Read("p.xml");
    baseValues_ = Values(base_);
    ASSERT_TRUE(baseValues_[1].carried) << base_;
  }

  std::string out_, base_;
  ProjectValues baseValues_;
  std::vector<std::pair<std::string, std::string>> baseExtra_;
};

TEST_F(DriveHostTransfers, AParameterAtTheEdgesOfItsRangeMovesAloneEitherWay) { EveryChoice(kParameterAtItsEdges); }

TEST_F(DriveHostTransfers, ADatalinkWordMovesAloneEitherWay) { EveryChoice(kDatalink); }

TEST_F(DriveHostTransfers, TheAdaptersConfiguredEnablesMoveAloneEitherWay) { EveryChoice(kConfiguredEnables); }

TEST_F(DriveHostTransfers, APeripheralsParameterMovesAloneEitherWay) {
  BaseWithTheHumanInterfaceModule();
  if (HasFatalFailure()) return;
  EveryChoice(kPeripheralParameter);
}

// A drive with the human interface module at port 1, which the project lacks, and a parameter of port 0
// differing. The dialogs engine's upload ticks the port and adds the module, and says so; unticked, or with the
// worker (which sets the temporary peripheral aside when told to continue), or as the upload of port 0 alone,
// the upload takes port 0's value only, and those three leave one project.
TEST_F(DriveHostTransfers, APeripheralTheProjectLacksIsTakenOnlyWhereItsPortIsTicked) {
  const std::vector<std::pair<std::string, std::string>> changes = {kHumanInterfaceModuleAtPortOne,
                                                                    kParameterAtItsEdges.changes[0]};
  const std::string network = Network(changes);
  struct Case {
    const char* what;
    const char* options;
    const char* script;
    bool takesTheModule;
  };
  const Case cases[] = {
      {"dialogs, the ports as ticked", "--engine dialogs", "dialog 9008 { press 7553 }\n", true},
      {"dialogs, port 1 unticked", "--engine dialogs",
       // The dialog stays open while a port still differs: Close (OK after a transfer) ends it.
       "dialog 9008 { tree 7567 { state-click \"1 Human Interface Module\" }; press 7553; press 7565 }\n", false},
      {"dialogs, the upload of port 0", "--engine dialogs --port 0", "dialog 9008 { press 7553 }\n", false},
      {"worker, the peripheral set aside", "", "await 9064 { press 7608 }\nawait 9062 { press 7561 }\n", false},
  };
  std::vector<std::pair<std::string, ProjectValues>> portZeroOnly;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("p.xml", base_);
    Write("choice.txt", c.script);
    Write("row.txt", std::string("compare p.xml Drive1 --ui choice.txt ") + c.options +
                         "\nsave p.xml\ncompare p.xml Drive1\ncompare p.xml Drive1 --engine dialogs\n");
    // The module left out stays a difference for both engines' next comparisons.
    EXPECT_EQ(Run("--network '" + network + "' session row.txt", &out_), c.takesTheModule ? 0 : 1) << out_;
    const std::vector<std::string> steps = CompareSteps(out_);
    const auto has = [&](const std::string& start) {
      return std::any_of(steps.begin(), steps.end(), [&](const std::string& step) { return StartsWith(step, start); });
    };
    EXPECT_TRUE(has("upload into the project, port 0: parameter 1: 0 -> 4000")) << out_;
    EXPECT_EQ(has("taken into the project: port 1: Device: project no device, drive family 0 configuration 19"),
              c.takesTheModule)
        << out_;
    // The module taken brought only its defaults, which change no value: the device's line names what was taken.
    EXPECT_FALSE(has("upload into the project, port 1:")) << out_;
    EXPECT_EQ(has("in sync"), c.takesTheModule) << out_;
    const ProjectValues after = Values(Read("p.xml"));
    const std::map<int, std::vector<std::string>> changed = ChangedFromBase(after);
    EXPECT_EQ(changed.count(0) != 0 ? changed.at(0) : std::vector<std::string>{},
              std::vector<std::string>{"parameter 1: none -> 4000"})
        << out_;
    EXPECT_EQ(after.count(1) != 0, c.takesTheModule) << "the module at port 1 in the project\n" << out_;
    if (!c.takesTheModule) {
      ProjectValues meaning = after;
      for (auto& [port, values] : meaning) values = Meaning(values);
      portZeroOnly.emplace_back(c.what, meaning);
    }
  }
  for (size_t i = 1; i < portZeroOnly.size(); ++i)
    EXPECT_TRUE(portZeroOnly[i].second == portZeroOnly[0].second)
        << portZeroOnly[i].first << " and " << portZeroOnly[0].first << " leave other values";
}

// A transfer cancelled where it is asked changes neither the project file nor the drive (the second comparison of
// the session still finds the difference), and is reported as stopped, exit 1: the session goes on.
TEST_F(DriveHostTransfers, ACancelledTransferChangesNeitherSideAndIsReportedAsStopped) {
  const std::vector<std::pair<std::string, std::string>> german = {
      {"lang=\"0\" languages=\"0 4\"\n         vendor=\"1\" deviceType=\"123\"",
       "lang=\"4\" languages=\"4\"\n         vendor=\"1\" deviceType=\"123\""},
      {"<Text id=\"24\" value=\"English\"/>", "<Text id=\"24\" value=\"Deutsch\"/>"}};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> network;
    const char* options;
    const char* script;
    const char* stopped;  // the start of the transfer's result line
    const char* left;     // the start of the second comparison's
    bool humanInterfaceBase = false;  // from the base with the human interface module (the rows last)
  };
  const Case cases[] = {
      {"worker, the differences question", kParameterAtItsEdges.changes, "",
       "await 9049 { click 7561 }\n", "differences found; stopped by the script, nothing written",
       "differences found at port 0"},
      {"dialogs, the upload dialog", kParameterAtItsEdges.changes, "--engine dialogs",
       "dialog 9008 { press 7565 }\n", "differences found, dialog 9008 \"Upload from the Drive\"; stopped by the script",
       "differences found at port 0"},
      {"dialogs, the download dialog", kConfiguredEnables.changes,
       "--engine dialogs --download", "dialog 9023 { press 7565 }\n",
       "differences found, dialog 9023 \"Download to the Drive\"; stopped by the script", "differences found at port 5"},
      {"worker, the language question", german, "", "await 9069 { press 7641 }\n",
       "differences found; stopped by the script, nothing written", "differences found"},
      {"dialogs, the language dialog", german, "--engine dialogs", "dialog 9038 { press 2 }\n",
       "differences found, dialog 9038 \"Language Mismatch\"; stopped by the script, nothing written",
       "differences found"},
      // The transfers of one port, and the datalink word among the kinds.
      {"dialogs, the upload dialog of the port", kDatalink.changes, "--engine dialogs --port 0",
       "dialog 9008 { press 7565 }\n", "differences found, dialog 9008 \"Upload from the Drive\"; stopped by the script",
       "differences found at port 0"},
      {"dialogs, the download dialog of the port", kConfiguredEnables.changes, "--engine dialogs --download --port 5",
       "dialog 9023 { press 7565 }\n",
       "differences found, dialog 9023 \"Download to the Drive\"; stopped by the script", "differences found at port 5"},
      // A peripheral's parameter.
      {"worker, a peripheral's parameter", kPeripheralParameter.changes, "", "await 9049 { click 7561 }\n",
       "differences found; stopped by the script, nothing written", "differences found at port 1", true},
      {"dialogs, the download dialog of a peripheral's port", kPeripheralParameter.changes,
       "--engine dialogs --download --port 1", "dialog 9023 { press 7565 }\n",
       "differences found, dialog 9023 \"Download to the Drive\"; stopped by the script", "differences found at port 1",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.humanInterfaceBase && baseExtra_.empty()) {
      BaseWithTheHumanInterfaceModule();
      if (HasFatalFailure()) return;
    }
    const std::string network = Network(c.network);
    Write("p.xml", base_);
    Write("choice.txt", c.script);
    Write("row.txt", std::string("compare p.xml Drive1 --ui choice.txt ") + c.options +
                         "\nsave p.xml\ncompare p.xml Drive1\n");
    EXPECT_EQ(Run("--network '" + network + "' session row.txt", &out_), 1) << out_;
    const std::vector<std::string> steps = CompareSteps(out_);
    ASSERT_EQ(steps.size(), 3u) << out_;
    EXPECT_TRUE(StartsWith(steps[0], c.stopped)) << out_;
    EXPECT_EQ(steps[1], "nothing moved between the project and the drive") << out_;
    EXPECT_TRUE(StartsWith(steps[2], c.left)) << out_;
    EXPECT_EQ(out_.find("went through"), std::string::npos) << out_;
    EXPECT_EQ(Read("p.xml"), base_) << "the project file as it was";
  }
}

// The adapter configured with another address than the project's, or taking its address another way (BOOTP where
// the project's is static; the drive's configuration-change value moved with either): either engine, upload or
// download, whole drive or the adapter's port, stops before anything moves, names the difference with both values,
// and the next comparisons of both engines still find it.
TEST_F(DriveHostTransfers, TheAdaptersConfiguredAddressStopsEitherEngineAndMovesNothing) {
  struct Difference {
    const char* what;
    std::vector<std::pair<std::string, std::string>> network;
    const char* line;
  };
  const std::pair<std::string, std::string> ccvMoved = {"<Attr id=\"23\" value=\"0\"/>",
                                                        "<Attr id=\"23\" value=\"1\"/>"};
  const Difference differences[] = {
      {"the configured address", {{"<Param n=\"7\" value=\"20\"/>", "<Param n=\"7\" value=\"99\"/>"}, ccvMoved},
       "compare report: port 5: IP address: project 192.168.1.20, drive 192.168.1.99 (in use 192.168.1.20)"},
      {"the address assignment",
       {{"<Param n=\"7\" value=\"20\"/>", "<Param n=\"7\" value=\"20\"/><Param n=\"3\" value=\"1\"/>"}, ccvMoved},
       "compare report: port 5: Address assignment: project Static, drive BOOTP"},
  };
  struct Case {
    const char* what;
    const char* options;
    const char* script;  // the user's answer to what the engine shows
  };
  const Case cases[] = {
      {"worker", "", "await 9049 { click 7561 }\n"},
      {"dialogs, upload", "--engine dialogs", "dialog 9042 { press 2 }\n"},
      {"dialogs, download", "--engine dialogs --download", "dialog 9042 { press 2 }\n"},
      {"dialogs, upload of the port", "--engine dialogs --port 5", "dialog 9042 { press 2 }\n"},
      {"dialogs, download of the port", "--engine dialogs --download --port 5", "dialog 9042 { press 2 }\n"},
  };
  for (const Difference& difference : differences) {
    const std::string network = Network(difference.network);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(difference.what) + "; " + c.what);
      Write("p.xml", base_);
      Write("choice.txt", c.script);
      Write("row.txt", std::string("compare p.xml Drive1 --ui choice.txt ") + c.options +
                           "\nsave p.xml\ncompare p.xml Drive1\ncompare p.xml Drive1 --engine dialogs\n");
      EXPECT_EQ(Run("--network '" + network + "' session row.txt", &out_), 1) << out_;
      const std::vector<std::string> steps = CompareSteps(out_);
      ASSERT_EQ(steps.size(), 4u) << out_;
      EXPECT_TRUE(StartsWith(steps[0], "differences found")) << out_;
      EXPECT_EQ(steps[1], "nothing moved between the project and the drive") << out_;
      EXPECT_TRUE(StartsWith(steps[2], "differences found")) << out_;
      EXPECT_TRUE(StartsWith(steps[3], "differences found, dialog 9042 \"Network Address Mismatch\"")) << out_;
      size_t named = 0;
      for (size_t at = out_.find(difference.line); at != std::string::npos; at = out_.find(difference.line, at + 1))
        ++named;
      EXPECT_EQ(named, 2u) << "both engines' next comparisons name the difference\n" << out_;
      EXPECT_EQ(out_.find("went through"), std::string::npos) << out_;
      EXPECT_EQ(Read("p.xml"), base_) << "the project file as it was: no configuration-change value taken";
    }
  }
}

// An adapter that takes its address from a BOOTP server, in the project as in the drive, configured with another
// address than the module's: its configured address is a parameter like any other, so neither engine stops at it.
// A download writes the project's into the drive and both engines then read in sync; an upload cannot take the
// drive's, since the project's adapter holds the module's own address, so it leaves the project's values, says
// so and ends with the difference left, and both engines' next comparisons still name the difference rather than
// trust the configuration-change value it read.
TEST_F(DriveHostTransfers, ABootpAdaptersConfiguredAddressIsDownloadedAndNeverTrustedAfterAnUpload) {
  baseExtra_ = {
      {"<Param n=\"4\" value=\"192\"/>", "<Param n=\"3\" value=\"1\"/><Param n=\"4\" value=\"192\"/>"}};
  Write("p.xml", base_);
  Write("bootp.txt", "page { check 7579 1 }\n");
  ASSERT_EQ(Run("page p.xml Drive1 --page portconfig --ui bootp.txt", &out_), 0) << out_;
  ASSERT_EQ(Run("--network '" + Network({}) + "' compare p.xml Drive1", &out_), 0) << "in sync before\n" << out_;
  base_ = Read("p.xml");
  baseValues_ = Values(base_);
  const std::string network = Network({{"<Param n=\"7\" value=\"20\"/>", "<Param n=\"7\" value=\"99\"/>"},
                                        {"<Attr id=\"23\" value=\"0\"/>", "<Attr id=\"23\" value=\"1\"/>"}});
  const std::string left = "compare report: port 5: IP Config 7: project 20, drive 99";
  for (const Choice& choice : {kWorkerUpload, kDialogsUpload, kDialogsPortUpload, kWorkerDownload, kDialogsDownload,
                               kDialogsPortDownload}) {
    SCOPED_TRACE(choice.what);
    Write("p.xml", base_);
    Write("choice.txt", choice.script);
    Write("row.txt", std::string("compare p.xml Drive1 --ui choice.txt ") + choice.options +
                         (choice.port ? " --port 5" : "") +
                         "\nsave p.xml\ncompare p.xml Drive1\ncompare p.xml Drive1 --engine dialogs\n");
    EXPECT_EQ(Run("--network '" + network + "' session row.txt", &out_), choice.download ? 0 : 1) << out_;
    const std::vector<std::string> steps = CompareSteps(out_);
    ASSERT_GE(steps.size(), 4u) << out_;
    EXPECT_TRUE(StartsWith(steps[0], choice.download ? "finished" : "differences found at port 5; finished")) << out_;
    if (!choice.download)
      EXPECT_TRUE(EndsWith(steps[0], "; no upload takes the address the drive's communication module is configured "
                                     "with: the project keeps its module's address there, which its path to the "
                                     "drive uses (port 5: IP Config 7: project 20, drive 99)"))
          << out_;
    size_t named = 0;
    for (size_t at = out_.find(left); at != std::string::npos; at = out_.find(left, at + 1)) ++named;
    if (choice.download) {
      // The address alone: the adapter's configured enables, equal on both sides, are not written again.
      EXPECT_EQ(steps[1], "download into the drive, port 5: parameter 7: 99 -> 20") << out_;
      EXPECT_EQ(steps[steps.size() - 2], "in sync") << out_;
      EXPECT_EQ(steps.back(), "in sync") << out_;
      EXPECT_EQ(named, 0u) << out_;
    } else {
      EXPECT_EQ(steps[1], "nothing moved between the project and the drive") << out_;
      EXPECT_TRUE(StartsWith(steps[steps.size() - 2], "differences found at port 5")) << out_;
      EXPECT_TRUE(StartsWith(steps.back(), "differences found, dialog 9008")) << out_;
      EXPECT_EQ(named, 2u) << "both engines' next comparisons name the address\n" << out_;
    }
    EXPECT_TRUE(ChangedFromBase(Values(Read("p.xml"))).empty()) << "the project's values as they were\n" << out_;
  }
}

// The drive speaking another language than the project, which speaks the workstation's: either engine writes the
// project's language into the drive where the user chooses it (the language page's first choice, the language
// dialog's OK), whichever command and port started it, and says so, port by port (its adapter speaks it too); the
// next comparisons of both engines read in sync and the project file stays as it was (the project's language is the
// workstation's: neither engine takes the drive's into it). Keeping the drive's language (the page's other two
// choices) or cancelling, with a script or with the built-in one, changes neither side: the run ends with the
// language left (a kept one named as a difference found), the next comparisons of both engines ask again, and a
// cancel is reported as stopped, exit 1.
TEST_F(DriveHostTransfers, TheProjectsLanguageMovesIntoTheDriveOnlyWhereTheUserChoseIt) {
  const std::string network = Network(kGermanDriveAndAdapter);
  struct Case {
    const char* what;
    const char* options;  // after "compare p.xml Drive1"
    const char* script;   // "" for the built-in one
    const char* result;   // the start of the transfer's result line
    bool written;
  };
  const char* const kWorkerFinished = "finished";
  // The drive's language kept is a difference the run leaves, which the account names.
  const char* const kWorkerKept = "differences found at port 0; finished";
  const char* const kDialogsFinished = "finished (state 9: went through, with what the script chose)";
  const char* const kWorkerStopped = "differences found; stopped by the script, nothing written";
  const char* const kDialogsStopped = "differences found, dialog 9038 \"Language Mismatch\"";
  const Case cases[] = {
      {"worker, write the project's language", "", "await 9069 { press 1 }\n", kWorkerFinished, true},
      {"dialogs, upload", "--engine dialogs", "dialog 9038 { press 1 }\n", kDialogsFinished, true},
      {"dialogs, download", "--engine dialogs --download", "dialog 9038 { press 1 }\n", kDialogsFinished, true},
      {"dialogs, upload of port 0", "--engine dialogs --port 0", "dialog 9038 { press 1 }\n", kDialogsFinished, true},
      {"dialogs, download of the adapter's port", "--engine dialogs --download --port 5", "dialog 9038 { press 1 }\n",
       kDialogsFinished, true},
      {"worker, keep the drive's language, its properties in it", "", "await 9069 { click 7585; press 1 }\n",
       kWorkerKept, false},
      {"worker, keep the drive's language, its properties in English", "", "await 9069 { click 7586; press 1 }\n",
       kWorkerKept, false},
      {"worker, cancelled by the built-in script", "", "", kWorkerStopped, false},
      {"dialogs, cancelled by the built-in script", "--engine dialogs", "", kDialogsStopped, false},
      {"dialogs, download cancelled", "--engine dialogs --download", "dialog 9038 { press 2 }\n", kDialogsStopped,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("p.xml", base_);
    Write("choice.txt", c.script);
    Write("row.txt", std::string("compare p.xml Drive1 ") + (c.script[0] != 0 ? "--ui choice.txt " : "") + c.options +
                         "\nsave p.xml\ncompare p.xml Drive1\ncompare p.xml Drive1 --engine dialogs\n");
    EXPECT_EQ(Run("--network '" + network + "' session row.txt", &out_), c.written ? 0 : 1) << out_;
    std::vector<std::string> steps = CompareSteps(out_);
    ASSERT_FALSE(steps.empty()) << out_;
    EXPECT_TRUE(StartsWith(steps[0], c.result)) << out_;
    steps.erase(steps.begin());
    std::vector<std::string> expected;
    if (c.written) {
      expected = {"download into the drive, port 0: language: 4 -> 0", "download into the drive, port 5: language: 4 -> 0",
                  "the download changed only the simulated drive of this process, not the network file", "in sync",
                  "in sync"};
    } else {
      if (c.script[0] != 0) expected.push_back("nothing moved between the project and the drive");
      expected.push_back(kWorkerStopped);
      expected.push_back(std::string(kDialogsStopped) + ": The drive's language differs from this workstation's.");
      // The dialogs engine's result line goes on with the rest of the dialog's message.
      if (steps.size() == expected.size()) steps.back().resize(std::min(steps.back().size(), expected.back().size()));
    }
    EXPECT_EQ(steps, expected) << out_;
    if (!c.written || c.options[0] == 0) EXPECT_EQ(out_.find("went through"), std::string::npos) << out_;
    EXPECT_EQ(Read("p.xml"), base_) << "the project file as it was";
  }
}

// The drive's configuration-change value moved on after the upload that made the project, every value equal (a
// change made in the drive and taken back): one verdict from both engines, in sync, and the project file as it was.
TEST_F(DriveHostTransfers, TheChangeValueAloneIsOneVerdictOfBothEngines) {
  const std::string network =
      Network({{"<Param n=\"300\" value=\"1\"/>", "<Param n=\"300\" value=\"1\"/><Attr id=\"24\" value=\"25\"/>"}});
  for (const char* engine : {"worker", "dialogs"}) {
    SCOPED_TRACE(engine);
    Write("p.xml", base_);
    std::string out;
    EXPECT_EQ(Run("--network '" + network + "' compare p.xml Drive1 --engine " + engine, &out), 0) << out;
    EXPECT_TRUE(Has(out, "] compare: Drive1: in sync\n")) << out;
    EXPECT_FALSE(Has(out, "compare report: ")) << out;
    EXPECT_EQ(Read("p.xml"), base_) << "the project file as it was\n" << out;
  }
}

// The rating-coded drive whose type definition holds its safety card (configuration 16777332): the card's port
// keeps no configuration of its own in the project, so the project cannot take the card's values. The drive's
// parameter 1 differs and so does the card's parameter 3.
constexpr char kSafetyCardDrive[] =
    "  <Drive name=\"Saf\" network=\"2\" address=\"192.168.1.50\"\n"
    "         template=\"RAT144\" family=\"144\" config=\"4\" rev=\"3.1\" lang=\"0\" languages=\"0 4\" rating=\"11\"\n"
    "         vendor=\"1\" deviceType=\"128\" productCode=\"1168\" serial=\"0x00F25000\" productName=\"Drive 144\"\n"
    "         status=\"0x0\">\n"
    "    <Text id=\"16\" value=\"Stopped\"/>\n    <Text id=\"24\" value=\"English\"/>\n"
    "    <Param n=\"1\" value=\"500\"/><Attr id=\"24\" value=\"25\"/>\n"
    "    <Attr id=\"202\" value=\"2\"/>\n"
    "    <Port n=\"1\" template=\"SAF160-66\" family=\"160\" config=\"66\" rev=\"1.1\" lang=\"0\" languages=\"0\"\n"
    "          vendor=\"1\" deviceType=\"12\" productCode=\"16544\" serial=\"0x00F25110\" productName=\"Safety Card\">\n"
    "      <Attr id=\"23\" value=\"1\"/><Param n=\"3\" value=\"7\"/>\n"
    "    </Port>\n"
    "    <Port n=\"2\" template=\"ADP0-9\" family=\"0\" config=\"9\" rev=\"2.2\" lang=\"0\" languages=\"0\"\n"
    "          vendor=\"1\" deviceType=\"12\" productCode=\"2304\" serial=\"0x00F25120\" productName=\"Ethernet adapter 9\">\n"
    "      <Attr id=\"23\" value=\"0\"/><Enables configured=\"0x01\" active=\"0x01\"/>\n"
    "      <Param n=\"3\" value=\"192\"/><Param n=\"4\" value=\"168\"/><Param n=\"5\" value=\"1\"/><Param n=\"6\" value=\"50\"/>\n"
    "      <Param n=\"15\" value=\"192\"/><Param n=\"16\" value=\"168\"/><Param n=\"17\" value=\"1\"/>"
    "<Param n=\"18\" value=\"50\"/>\n"
    "    </Port>\n"
    "  </Drive>\n";

class DriveHostSafetyCardUpload : public host::testing::DriveHostFixture {
 protected:
  // The lines of `out` that hold `text`, each from `text` on, in order.
  static std::vector<std::string> LinesWith(const std::string& out, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (Has(line, text)) found.push_back(line.substr(line.find(text)));
    return found;
  }
  // The differences a run named, by the comparison or by the account, each without its prefix, in order.
  static std::vector<std::string> NamedLines(const std::string& out) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      for (const std::string& prefix : {std::string("compare report: "), std::string(host::testing::kAccountLine)})
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
  }
  // Each dumped detailed dialog's drive tree (control 7567) and the text above it (static 7501), in order.
  static std::vector<std::pair<std::string, std::string>> DumpedDialogs(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> dialogs;
    std::istringstream lines(out);
    std::string text;
    for (std::string line; std::getline(lines, line);) {
      if (Has(line, "STATIC id=7501 ")) text = line.substr(line.find("STATIC id=7501 "));
      if (Has(line, "SysTreeView32 id=7567 ")) dialogs.emplace_back(line.substr(line.find("SysTreeView32")), text);
    }
    return dialogs;
  }
  // The state image of the item named `item` in the dumped tree line `line` (-1 without one).
  static int StateOf(const std::string& line, const std::string& item) {
    const size_t at = line.find("\"" + item + "\"");
    if (at == std::string::npos) return -1;
    const size_t state = line.find("state=", at);
    return state == std::string::npos || state > line.find(']', at) ? -1 : std::atoi(line.c_str() + state + 6);
  }
};

// The dialogs engine's upload never offers the card's port: the upload of that port alone offers nothing to
// tick, the whole drive's ticks port 0 and leaves the card's port greyed out, the dialog saying why; the run
// names port 0's values as taken and nothing of the card's, and a comparison in the same process and after the
// project is reopened, by either engine, agree that the card's parameter still differs and port 0 no longer.
TEST_F(DriveHostSafetyCardUpload, TheCardsValuesAreNeverOfferedAndTheDifferenceStaysAfterReopening) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  std::string network = DefaultNetworkText();
  Replace(network, "</DeviceNetwork>", std::string(kSafetyCardDrive) + "</DeviceNetwork>");
  Write("network.xml", network);
  ASSERT_EQ(RunSession("--network network.xml",
                       {"new p.xml",
                        "add p.xml --type 128 --config-id 16777332 --name Saf --address 192.168.1.50 --no-define"},
                       &out),
            0)
      << out;
  // The card's definition in a process of its own (the safety card button, the card's dialog, OK, confirmed).
  Write("card.txt", "dialog 9026 { press 305; press 1 }\ndialog 294 { press 1 }\nmsgbox any { answer 6 }\n");
  ASSERT_EQ(Run("--network network.xml define p.xml Saf --ui card.txt", &out), 0) << out;

  Write("close.txt", "dialog 9008 { dump; press 7565 }\n");
  // Once the other ports went, what is left at the card's port does not keep the dialog open.
  Write("upload.txt", "dialog 9008 { dump; press 7553 }\n");
  ASSERT_EQ(RunSession("--network network.xml",
                       {"compare p.xml Saf --engine dialogs --port 1 --ui close.txt",
                        "compare p.xml Saf --engine dialogs --ui upload.txt", "compare p.xml Saf --engine dialogs",
                        "save p.xml"},
                       &out),
            1)
      << out;
  const std::string refused =
      "STATIC id=7501 \"The project cannot take the values of the safety card at port 1; you may write the "
      "project's values to the drive.\"";
  const std::vector<std::pair<std::string, std::string>> dialogs = DumpedDialogs(out);
  ASSERT_GE(dialogs.size(), 2u) << out;
  // The card's port alone: nothing to tick, Upload disabled, nothing moved.
  EXPECT_EQ(StateOf(dialogs[0].first, "1 Safety Card"), 4) << dialogs[0].first;
  EXPECT_EQ(StateOf(dialogs[0].first, "0 Drive 144"), 4) << dialogs[0].first;
  EXPECT_EQ(dialogs[0].second.rfind(refused, 0), 0u) << dialogs[0].second;
  EXPECT_TRUE(Has(out, "] compare: Saf: differences found, dialog 9008 \"Upload from the Drive\"; stopped by the "
                       "script, nothing written"))
      << out;
  // The whole drive: port 0 ticked, the card's port greyed out.
  EXPECT_EQ(StateOf(dialogs[1].first, "0 Drive 144"), 1) << dialogs[1].first;
  EXPECT_EQ(StateOf(dialogs[1].first, "1 Safety Card"), 4) << dialogs[1].first;
  EXPECT_EQ(dialogs[1].second.rfind(refused, 0), 0u) << dialogs[1].second;
  // What the script chose went through, and the card's difference it could not take is left and named.
  EXPECT_TRUE(Has(out, "] compare: Saf: differences found at port 1; finished")) << out;
  const std::vector<std::string> uploads = LinesWith(out, "upload into the project, port ");
  ASSERT_EQ(uploads.size(), 1u) << out;
  EXPECT_EQ(uploads[0].rfind("upload into the project, port 0: ", 0), 0u) << out;
  // Both differences before the upload (the port's own run), the card's alone as the upload left it and after it.
  const std::string cardDiffers = "port 1: Safety Parameter 3: project 0, drive 7";
  const std::vector<std::string> reported = NamedLines(out);
  ASSERT_EQ(reported.size(), 4u) << out;
  EXPECT_EQ(reported[0].rfind("port 0: ", 0), 0u) << out;
  for (size_t i = 1; i < reported.size(); ++i) EXPECT_EQ(reported[i], cardDiffers) << out;

  // Reopened: both engines find the card's difference alone, as the run left it.
  ASSERT_EQ(RunSession("--network network.xml", {"compare p.xml Saf --engine dialogs", "compare p.xml Saf"}, &out), 1)
      << out;
  EXPECT_EQ(NamedLines(out), std::vector<std::string>(2, cardDiffers)) << out;
  EXPECT_TRUE(Has(out, "] compare: Saf: differences found at port 1")) << out;
  EXPECT_TRUE(LinesWith(out, "upload into the project").empty()) << out;
}

// The card on the drive alone: the project's drive of the same configuration has none. A project of that
// configuration may not take the drive's values, so it takes none of its devices either: the comparison does not
// offer to bring the port devices in line, stops and says why, and the project file stays as it was; the card's
// difference is named by that run, and by either engine after the project is reopened.
TEST_F(DriveHostSafetyCardUpload, ACardOnTheDriveAloneIsNotTakenIntoAProjectThatRefusesTheDrivesValues) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  std::string network = DefaultNetworkText();
  Replace(network, "</DeviceNetwork>", std::string(kSafetyCardDrive) + "</DeviceNetwork>");
  Write("network.xml", network);
  ASSERT_EQ(RunSession("--network network.xml",
                       {"new p.xml",
                        "add p.xml --type 128 --config-id 16777332 --name Saf --address 192.168.1.50 --no-define",
                        "save p.xml"},
                       &out),
            0)
      << out;
  const std::string before = ReadFile("p.xml");
  const std::string cardOnTheDrive =
      "port 1: Device: project no device, drive family 160 configuration 66 revision 1.1";
  const std::string parameter = "port 0: Output Frequency: project 0.00 Hz, drive 5.00 Hz";
  ASSERT_EQ(RunSession("--network network.xml", {"compare p.xml Saf --engine dialogs", "save p.xml"}, &out), 1)
      << out;
  EXPECT_TRUE(Has(out, "] compare: Saf: differences found at port 1, 0; The port devices of the module differ from the "
                       "drive's, and the project cannot take the drive's devices or values"))
      << out;
  EXPECT_FALSE(Has(out, "Automatic device configuration")) << "the devices question was offered\n" << out;
  EXPECT_FALSE(Has(out, "taken into the project")) << out;
  EXPECT_TRUE(LinesWith(out, "upload into the project").empty()) << out;
  EXPECT_EQ(NamedLines(out), (std::vector<std::string>{cardOnTheDrive, parameter})) << out;
  EXPECT_TRUE(ReadFile("p.xml") == before) << "the project changed\n" << out;

  // Reopened: both engines find the card on the drive alone.
  ASSERT_EQ(RunSession("--network network.xml", {"compare p.xml Saf --engine dialogs", "compare p.xml Saf"}, &out), 1)
      << out;
  EXPECT_EQ(NamedLines(out), (std::vector<std::string>{cardOnTheDrive, parameter, cardOnTheDrive, parameter})) << out;
  EXPECT_TRUE(LinesWith(out, "upload into the project").empty()) << out;
}

}  // namespace

namespace {

// How a journaled dialog run is read to know whether it was cancelled: its template, caption and answer; any
// other text, or one cut short, is no dialog run.
TEST(CompareAnswers, AJournaledDialogRunIsReadOrRefused) {
  struct Case {
    const char* text;
    bool read;
    UINT templateId;
    const char* caption;
    INT_PTR result;
  };
  const Case cases[] = {
      {"dialog 9038 \"Language Mismatch\" -> 2 (driver)", true, 9038, "Language Mismatch", IDCANCEL},
      {"dialog 9008 \"Upload \\\"x\\\" -> 1\" -> 1 (default)", true, 9008, "Upload \\\"x\\\" -> 1", IDOK},
      {"dialog 9023 \"Download to the Drive\" -> -1 (driver)", true, 9023, "Download to the Drive", -1},
      {"dialog \"no template\" -> 2 (driver)", false, 0, "", 0},
      {"msgbox \"a\" \"b\" style=0x0 -> 1 (default)", false, 0, "", 0},
      {"dialog 9038 \"cut", false, 0, "", 0},
      {"dialog 9038 \"x\" -> ", false, 0, "", 0},
      {"dialog 99999999999 \"x\" -> 1 (driver)", false, 0, "", 0},
      {"", false, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host::drivehost::AnsweredDialog dialog;
    ASSERT_EQ(host::drivehost::ReadAnsweredDialog(c.text, dialog), c.read);
    if (!c.read) continue;
    EXPECT_EQ(dialog.templateId, c.templateId);
    EXPECT_EQ(dialog.caption, c.caption);
    EXPECT_EQ(dialog.result, c.result);
  }
}

// How a journaled message box run is read for the reason a run stopped: its text, quotes and all; any other text,
// or one cut short, is no box run.
TEST(CompareAnswers, AJournaledBoxRunIsReadOrRefused) {
  struct Case {
    const char* entry;
    bool read;
    const char* text;
    unsigned style = 0;  // the style it was shown with (its buttons in the low four bits)
  };
  const Case cases[] = {
      {"msgbox \"Drive Comparison\" \"No database.\" style=0x30 -> 1 (driver)", true, "No database.", 0x30},
      {"msgbox \"C\" \"say \"yes\" style=0x1\" style=0x21 -> 2 (default)", true, "say \"yes\" style=0x1", 0x21},
      {"msgbox \"C\" \"\" style=0x0 -> 1 (driver)", true, ""},
      {"msgbox \"C\" \"text\" style=0x30", false, ""},
      {"msgbox \"C\" style=0x30 -> 1 (driver)", false, ""},
      {"msgbox \"cut", false, ""},
      {"dialog 9038 \"Language Mismatch\" -> 2 (driver)", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string text;
    unsigned style = 0xFFFF;
    ASSERT_EQ(host::drivehost::ReadAnsweredBox(c.entry, text, &style), c.read);
    if (c.read) {
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(style, c.style);
    }
  }
}

}  // namespace
