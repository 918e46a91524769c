// Generated transfers over the comparison table's drive families: a seeded generator draws a drive (the
// rating-coded drive with a safety card, standard drives on Ethernet and behind the Ethernet bridge, a node drive
// and the node adapter 0/28 under the node network bridge, a multi-drive module, the embedded controller), what the
// user chooses (nothing, the built-in script; an upload or a download by either engine, of the whole drive or of
// one of the project's ports; Cancel or Esc in the transfer's dialog or question), and the differences the
// comparison generator plants: the drive's parameter 1 and up to two more of the kinds that choice meets. What
// each case must give is derived from the drawn differences and choice alone, never from what an engine shows:
// - what the choice resolves and what it leaves; the exit code 0 when it leaves nothing, else 1;
// - the project file byte for byte as it was unless a transfer was chosen (a download changes no more than the
//   project's record of the drive's configuration-change values and the safety card's revision it takes); after
//   an upload, read by port from the file itself, the parameter taken or kept and no port that did not differ
//   changed (but for one that carried no configuration before, which an upload takes whole), and the run's
//   "upload into the project" lines exactly what changed in the file, port by port;
// - after a download, the run's "download into the drive" line exactly the drive's value written over;
// - the port devices the run says it took into the project exactly those the choice resolved;
// - nothing moved the other way, and after a Cancel or Esc nothing moved at all (but the language the language
//   dialog's OK wrote into the drive), every difference left named;
// - a second comparison, in a process of its own after an upload (on the saved project) or in the same session
//   after a download (the simulated drive it wrote is the process's), with the other engine, reads in sync, or
//   names exactly what is left;
// - the worker offers no upload into a safety-locked project: the script's press of its disabled Upload is
//   refused at once, nothing changed.
// CI runs the seeds below; KPL_COMPARE_CASES=N runs seeds 1 to N, A-B seeds A to B (with KPL_DRIVEHOST_PROGRAM naming a release
// build's drivehost).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <iostream>

#include "CarriedValues.h"
#include "CompareAccount.h"
#include "CompareRun.h"
#include "StoredConfiguration.h"
#include "drivehost_compare_table.h"
#include "drivehost_family_drives.h"

namespace host::testing::comparetable {
namespace {

using host::drivehost::CarriedValues;
using ProjectValues = std::map<int, CarriedValues>;

enum class Transfer { None, Upload, Download, Cancel, Escape };

struct TransferChoice {
  const char* what;
  Transfer transfer;
  bool dialogs;
  bool download;  // the dialogs engine's command
  bool port;      // the command of one port alone
  const char* script;  // "" for the built-in one
};
const TransferChoice kTransferChoices[] = {
    {"worker, nothing chosen", Transfer::None, false, false, false, ""},
    {"dialogs, nothing chosen", Transfer::None, true, false, false, ""},
    {"worker, upload", Transfer::Upload, false, false, false, "await 9062 { press 7561 }\n"},
    {"worker, download", Transfer::Download, false, false, false, "await 9062 { press 7605 }\n"},
    {"worker, Cancel", Transfer::Cancel, false, false, false, "await 9049 { click 7561 }\n"},
    {"dialogs, upload", Transfer::Upload, true, false, false, "dialog 9008 { press 7553 }\n"},
    {"dialogs, upload of the port", Transfer::Upload, true, false, true, "dialog 9008 { press 7553 }\n"},
    {"dialogs, download", Transfer::Download, true, true, false, "dialog 9023 { press 7562 }\n"},
    {"dialogs, download of the port", Transfer::Download, true, true, true, "dialog 9023 { press 7562 }\n"},
    {"dialogs, upload cancelled", Transfer::Cancel, true, false, false, "dialog 9008 { press 7565 }\n"},
    {"dialogs, download cancelled", Transfer::Cancel, true, true, true, "dialog 9023 { press 7565 }\n"},
    {"dialogs, upload left with Esc", Transfer::Escape, true, false, true, "dialog 9008 { escape }\n"},
    {"dialogs, download left with Esc", Transfer::Escape, true, true, false, "dialog 9023 { escape }\n"},
};

// The drives a transfer case draws from: the module, and the port its own module's values stand for (a
// multi-drive module's own module is its communication adapter at port 5; its drive is its port module 0).
struct TransferShape {
  const char* module;
  int modulePort;
  std::set<int> ports;        // the ports the project's drive has, port 0 among them
  bool safetyLocked = false;  // the project may not take the drive's values
  int uploadRefusedPort = -1;  // the port the thread's upload never offers (the safety card's, whose port keeps no
                               // configuration in the project): what differs there stays
};
const TransferShape kTransferShapes[] = {{"Saf", 0, {0, 1, 2}, true, 1}, {"Std", 0, {0, 5}}, {"Far", 0, {0, 5}},
                                         {"N8", 0, {0, 2}},           {"Node6", 0, {0, 6}}, {"MD", 5, {0, 5}},
                                         {"F1", 0, {0}},              {"E1", 0, {0, 5}}};

// The kinds of difference a choice meets beside the drive's parameter: the built-in script and the worker's Cancel
// answer whatever the comparison asks first, so they meet every kind the comparison generator plants; a choice in
// the worker's differences question meets the parameter alone (each other kind asks a question of its own
// first); one in the thread's detailed upload or download also the kinds it lists there itself (a peripheral
// the project lacks, on the drives on Ethernet without a safety card, and the safety card at another revision),
// and the drive's language, whose dialog the script answers first with OK.
bool MeetsKind(const TransferShape& shape, const TransferChoice& choice, Variant kind) {
  if (choice.transfer == Transfer::None || (!choice.dialogs && choice.transfer == Transfer::Cancel)) return true;
  if (kind == Variant::ParameterOne) return true;
  if (!choice.dialogs) return false;
  const std::string module = shape.module;
  if (kind == Variant::Language) return true;
  if (kind == Variant::Peripheral) return module == "Std" || module == "Far";
  return module == "Saf" && (kind == Variant::CardRevision || kind == Variant::CardMinorRevision);
}

// The port a line of a difference names ("port 3: Device: ...").
int PortOfLine(const std::string& line) { return std::atoi(line.c_str() + std::strlen("port ")); }

struct TransferCase {
  GeneratedCase differences;  // the drive's parameter 1, and up to two more kinds
  const TransferShape* shape;
  const TransferChoice* choice;
  int port = -1;  // the one port the choice's command moves; -1 the whole drive
};
// A seeded case: a drive of the comparison generator's shapes, a choice, and the differences the comparison
// generator plants (its parameter among them), with, for a command of one port, one of the project's ports (the
// drive's own, a port device's, a multi-drive module's slot drive at port 0), whether it differs or not.
TransferCase GenerateTransfer(unsigned seed) {
  std::mt19937 random(seed);
  const GeneratedShape& drive = kGeneratedShapes[random() % std::size(kGeneratedShapes)];
  const TransferChoice* choice = &kTransferChoices[random() % std::size(kTransferChoices)];
  const TransferShape* shape = &kTransferShapes[0];
  for (const TransferShape& candidate : kTransferShapes)
    if (std::string(candidate.module) == drive.module) shape = &candidate;
  TransferCase drawn{DrawDifferences(
                         random, drive, [&](Variant kind) { return MeetsKind(*shape, *choice, kind); },
                         {Variant::ParameterOne}),
                     shape, choice};
  // A port the project has no device at is no port of its drive page, whose command moves a port.
  if (choice->port) drawn.port = *std::next(shape->ports.begin(), static_cast<long>(random() % shape->ports.size()));
  return drawn;
}

// What a project file carries for its one drive module, by port, read from the file itself: each module's
// "Port<P>ConfigObject" property where it has one, else the bytes of its immediate messages; with `uids`, also the
// UId of the module that stands for each port.
ProjectValues ValuesByPort(const std::string& project, const std::string& module, int modulePort,
                           std::map<int, std::string>* uids = nullptr) {
  ProjectValues values;
  const size_t drive = project.find("Kind=\"Drive\"");
  if (drive == std::string::npos || project.find("Name=\"" + module + "\"", drive) == std::string::npos) return values;
  const auto hexBytes = [](const std::string& text, size_t at) {
    std::vector<uint8_t> bytes;
    for (size_t i = at; i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) != 0; i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
  };
  for (size_t at = project.rfind("<Module ", drive); at != std::string::npos;) {
    const size_t next = project.find("<Module ", at + 1);
    const std::string text = project.substr(at, next == std::string::npos ? std::string::npos : next - at);
    int port = modulePort;
    if (text.find("Kind=\"Child\"") != std::string::npos) {
      const size_t address = text.find(" Address=\"");
      port = address == std::string::npos ? -1 : std::atoi(text.c_str() + address + 10);
    }
    // A multi-drive module's own module stands for its communication module, at the port it names now (a
    // comparison may have moved it to the drive's).
    if (const size_t comm = text.find("<CommModulePort>"); port != 0 && comm != std::string::npos)
      port = std::atoi(text.c_str() + comm + std::strlen("<CommModulePort>"));
    if (uids != nullptr) (*uids)[port] = ModuleUid(text);
    const std::string property = "<Port" + std::to_string(port) + "ConfigObject>";
    if (const size_t object = text.find(property); object != std::string::npos) {
      values[port] = host::drivehost::ReadCarriedValues(
          host::drivehost::ContainerPartsBlock(hexBytes(text, object + property.size())));
    } else {
      std::vector<uint8_t> bytes;
      for (size_t message = text.find("<Immediate "); message != std::string::npos;
           message = text.find("<Immediate ", message + 1)) {
        const size_t data = text.find(" Data=\"", message);
        if (data == std::string::npos) break;
        const std::vector<uint8_t> more = hexBytes(text, data + 7);
        bytes.insert(bytes.end(), more.begin(), more.end());
      }
      values[port] = host::drivehost::ReadCarriedValues(bytes);
    }
    at = next;
  }
  return values;
}

// The values before a run by the port each module stands for after it: a module at a port another module held
// before (the communication module the run moved to the drive's port) carried what it carried at the port it left,
// or nothing where it is new.
ProjectValues ValuesFollowingModules(const ProjectValues& before, const std::map<int, std::string>& uidsBefore,
                                     const std::map<int, std::string>& uidsAfter) {
  ProjectValues values = before;
  for (const auto& [port, uid] : uidsAfter) {
    const auto held = uidsBefore.find(port);
    if (held != uidsBefore.end() && held->second == uid) continue;
    values.erase(port);
    for (const auto& [left, leftUid] : uidsBefore)
      if (leftUid == uid && before.count(left) != 0) values[port] = before.at(left);
  }
  return values;
}

// How the values the project file carries at one port changed in meaning, and the run's line that says so: a value
// written where the file held none changed nothing when it is 0, which every parameter of these drives' ports that
// the drive's value did not touch runs with.
std::vector<std::string> PortChanges(const ProjectValues& before, int port, const CarriedValues& after) {
  const auto was = before.find(port);
  return host::drivehost::ChangedValues(was != before.end() ? was->second : CarriedValues{}, after,
                                        [](bool, int32_t) { return std::optional<int32_t>(0); });
}
std::string UploadLine(int port, const std::vector<std::string>& changes) {
  std::string line = "upload into the project, port " + std::to_string(port) + ": ";
  for (size_t i = 0; i < changes.size(); ++i) line += (i == 0 ? "" : "; ") + changes[i];
  return line;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A project file without what it records of the drive's configuration-change values (each port's "Port<P>CCV" and
// "Port<P>CCVInfo"): a download that went through records the values the drive moved on to, so that the next
// comparison knows the two in sync.
std::string WithoutChangeRecords(std::string text) {
  for (const char* tag : {"CCV>", "CCVInfo>"})
    for (size_t open = text.find(tag); open != std::string::npos; open = text.find(tag, open + 1)) {
      const size_t element = text.rfind('<', open);
      if (element == std::string::npos || text.compare(element, 5, "<Port") != 0) continue;  // a closing tag
      const size_t start = open + std::strlen(tag);
      const size_t end = text.find("</", start);
      if (end == std::string::npos) break;
      text.erase(start, end - start);
    }
  return text;
}

std::vector<std::string> StepsStarting(const std::vector<std::string>& steps, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& step : steps)
    if (StartsWith(step, start)) found.push_back(step);
  return found;
}

constexpr char kDownloadNote[] = "the download changed only the simulated drive of this process, not the network file";
constexpr char kNothingMoved[] = "nothing moved between the project and the drive";

// The lines of a run's output that name a difference, the comparison's own and those the account adds (their
// prefixes left off), sorted.
std::vector<std::string> ReportLinesOf(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);)
    for (const char* prefix : {"compare report: ", kAccountLine})
      if (StartsWith(line, prefix)) lines.push_back(line.substr(std::strlen(prefix)));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Whether the case's choice resolves a kind of difference it planted: an upload or download whose command reaches
// the kind's port takes the drive's parameter and its safety card's revision (a download brings the card in line
// with the drive), an upload also a peripheral the project lacks (a download cannot remove it from the drive); the
// worker's upload into a safety-locked project is refused, and the thread's upload leaves what differs at the port
// it never offers (the safety card's). The language dialog's OK writes the
// workstation's language into the drive, whatever command and port started the run and whatever follows.
bool Resolves(const TransferCase& drawn, Variant kind) {
  const TransferChoice& choice = *drawn.choice;
  if (kind == Variant::Language) return choice.dialogs && choice.transfer != Transfer::None;
  if (choice.transfer != Transfer::Upload && choice.transfer != Transfer::Download) return false;
  if (choice.transfer == Transfer::Upload && !choice.dialogs && drawn.shape->safetyLocked) return false;
  const std::vector<std::string> lines = LinesOfKind(*drawn.differences.shape, kind);
  if (drawn.port >= 0 && (lines.empty() || PortOfLine(lines.front()) != drawn.port)) return false;
  if (choice.transfer == Transfer::Upload && choice.dialogs && !lines.empty() &&
      PortOfLine(lines.front()) == drawn.shape->uploadRefusedPort)
    return false;
  return kind != Variant::Peripheral || choice.transfer == Transfer::Upload;
}

TEST_F(DriveHostCompareTable, GeneratedTransfersMoveExactlyWhatDifferedAndNothingUnasked) {
  // Ten seeds: the multi-drive module's upload by the worker, the thread's upload of its adapter's port where only
  // its drive differs (nothing moved, the parameter left and named again), and the thread's upload of its drive's
  // port and download of the whole module where its drive's language differs as well (the language written, the
  // drive re-created in it in the project); the safety-locked drive's refused upload; a peripheral taken by an
  // upload of the whole drive, and left by a download of port 0 that writes the parameter and the language; the
  // safety card's revision taken by a download of its port (the language written, port 0's parameter left); Esc in
  // the download after the language written; the worker's Cancel beside the adapter at another port and the
  // language.
  const std::vector<unsigned> seeds = GeneratedSeeds({12, 223, 3, 30, 39, 491, 192, 128, 17, 55});
  for (const unsigned seed : seeds) {
    const TransferCase drawn = GenerateTransfer(seed);
    const std::string module = drawn.shape->module;
    const TransferChoice& choice = *drawn.choice;
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + module + " with kinds " + KindsText(drawn.differences.kinds) +
                 ", " + choice.what + (drawn.port >= 0 ? " " + std::to_string(drawn.port) : std::string()));
    const std::string network = "transfer" + std::to_string(seed) + "-network.xml";
    std::ofstream(folder_ / network) << NetworkText(Variants(drawn.differences.kinds), module);
    const std::string file = "transfer" + std::to_string(seed) + ".xml";
    std::filesystem::copy_file(folder_ / (module + ".xml"), folder_ / file,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string before = Text(folder_ / file);
    const ProjectValues valuesBefore = ValuesByPort(before, module, drawn.shape->modulePort);
    ASSERT_EQ(valuesBefore.count(0), 1u) << "the drive's own values in the project file";
    // The thread asks about the drive's language before it offers a transfer: the script writes the project's.
    const bool languageAsked = choice.dialogs && choice.script[0] != 0 && drawn.differences.kinds.count(Variant::Language);
    std::ofstream(folder_ / "choice.txt") << (languageAsked ? "dialog 9038 { press 1 }\n" : "") << choice.script;
    const std::string transfer = "compare " + file + " " + module + (choice.script[0] != 0 ? " --ui choice.txt" : "") +
                                 (choice.dialogs ? " --engine dialogs" : "") + (choice.download ? " --download" : "") +
                                 (drawn.port >= 0 ? " --port " + std::to_string(drawn.port) : std::string());
    const char* otherEngine = choice.dialogs ? "worker" : "dialogs";
    const std::string again = "compare " + file + " " + module + " --engine " + otherEngine;
    // An upload the drive page never lets through, refused before anything changes (but the language the language
    // dialog's OK wrote into the drive): the worker's into a safety-locked project (the rating-coded drive with its
    // safety card), whose differences question's Upload is disabled; the thread's of the port it never offers,
    // where nothing can be ticked and its Upload is disabled.
    const char* refusedPress = nullptr;
    if (choice.transfer == Transfer::Upload && !choice.dialogs && drawn.shape->safetyLocked)
      refusedPress = "await: press 7561: the control cannot be reached";
    if (choice.transfer == Transfer::Upload && choice.dialogs && drawn.port >= 0 &&
        drawn.port == drawn.shape->uploadRefusedPort)
      refusedPress = "press: control 7553 is disabled";
    if (refusedPress != nullptr) {
      std::string out;
      EXPECT_EQ(Run("--network " + network + " " + transfer, &out), 2) << out;
      EXPECT_NE(out.find(refusedPress), std::string::npos) << out;
      EXPECT_TRUE(Text(folder_ / file) == before) << "a refused upload changed the project\n" << out;
      EXPECT_TRUE(StepsStarting(ResultSteps(out, module), "upload into").empty()) << out;
      continue;
    }
    // What the choice resolves and what it leaves, from the planted kinds alone.
    std::set<Variant> resolved;
    std::vector<std::string> left, taken;
    for (const Variant kind : drawn.differences.kinds) {
      const std::vector<std::string> lines = LinesOfKind(*drawn.differences.shape, kind);
      if (!Resolves(drawn, kind)) {
        left.insert(left.end(), lines.begin(), lines.end());
      } else {
        resolved.insert(kind);
        // The port devices a run takes into the project, which its "taken into the project" line names.
        if (kind != Variant::ParameterOne && kind != Variant::Language) taken.insert(taken.end(), lines.begin(), lines.end());
      }
    }
    std::sort(left.begin(), left.end());
    std::sort(taken.begin(), taken.end());
    const bool chosen = choice.transfer == Transfer::Upload || choice.transfer == Transfer::Download;
    const bool parameterMoved = resolved.count(Variant::ParameterOne) != 0;
    const bool languageWritten = resolved.count(Variant::Language) != 0;
    // What the run wrote into the drive: the parameter where a download took it, the language where it was chosen.
    std::vector<std::string> written;
    if (parameterMoved && choice.transfer == Transfer::Download) written.push_back("parameter 1: 500 -> 0");
    if (languageWritten) written.push_back("language: 4 -> 0");
    std::vector<std::string> expectedDownloads;
    if (!written.empty()) {
      std::string line = "download into the drive, port 0: ";
      for (size_t i = 0; i < written.size(); ++i) line += (i == 0 ? "" : "; ") + written[i];
      expectedDownloads.push_back(line);
    }
    // A download's second comparison runs in its session: what it wrote is the simulated drive of the process.
    std::string out;
    const int code = choice.transfer == Transfer::Download
                         ? RunSession("--network " + network, {transfer, again}, &out)
                         : Run("--network " + network + " " + transfer, &out);
    EXPECT_EQ(code, left.empty() ? 0 : 1) << out;
    const std::vector<std::string> steps = ResultSteps(out, module);
    const std::vector<std::string> uploads = StepsStarting(steps, "upload into the project, port ");
    const std::vector<std::string> downloads = StepsStarting(steps, "download into the drive, port ");
    // The port devices the run took into the project, as the account names them.
    std::vector<std::string> tookIn;
    for (const std::string& step : StepsStarting(steps, "taken into the project: ")) {
      std::istringstream parts(step.substr(std::strlen("taken into the project: ")));
      for (std::string part; std::getline(parts, part, ';');) tookIn.push_back(part.substr(part[0] == ' ' ? 1 : 0));
    }
    std::sort(tookIn.begin(), tookIn.end());
    EXPECT_EQ(tookIn, taken) << out;
    const std::string after = Text(folder_ / file);
    if (choice.transfer == Transfer::Upload) {
      // The drive's values taken where the choice reached them, and the run's lines exactly what changed in the
      // file, port by port.
      const ProjectValues valuesAfter = ValuesByPort(after, module, drawn.shape->modulePort);
      std::vector<std::string> changed;
      for (const auto& [port, values] : valuesAfter) {
        const std::vector<std::string> lines = PortChanges(valuesBefore, port, values);
        // A port that did not differ changes only where it carried no configuration before: an upload takes a
        // port's whole.
        if (port != 0 && !(lines.size() == 1 && lines[0].rfind("its configuration taken whole", 0) == 0))
          EXPECT_TRUE(lines.empty()) << "port " << port << " did not differ and changed\n" << out;
        if (!lines.empty()) changed.push_back(UploadLine(port, lines));
      }
      EXPECT_EQ(uploads, changed) << out;
      ASSERT_EQ(valuesAfter.count(0), 1u) << after;
      const auto taken1 = valuesAfter.at(0).parameters.find(1);
      const int32_t parameter = taken1 != valuesAfter.at(0).parameters.end() ? taken1->second : 0;
      EXPECT_EQ(parameter, parameterMoved ? 500 : 0) << "the project's parameter 1 after the upload\n" << out;
      // The second comparison, in a process of its own on the saved project: in sync, or exactly what is left
      // (and the language written only into the simulated drive of the upload's process).
      std::vector<std::string> leftOnTheNetwork = left;
      if (languageWritten)
        for (const std::string& line : LinesOfKind(*drawn.differences.shape, Variant::Language))
          leftOnTheNetwork.push_back(line);
      std::sort(leftOnTheNetwork.begin(), leftOnTheNetwork.end());
      std::string next;
      EXPECT_EQ(Run("--network " + network + " " + again, &next), leftOnTheNetwork.empty() ? 0 : 1) << next;
      EXPECT_EQ(ReportLinesOf(next), leftOnTheNetwork) << "what the upload left\n" << next;
    } else if (choice.transfer == Transfer::Download) {
      // The project's records of the drive's change values may change, and the card's revision taken in.
      if (taken.empty()) {
        EXPECT_TRUE(WithoutChangeRecords(after) == WithoutChangeRecords(before))
            << "the download changed the project beyond its record of the drive's change values\n" << out;
      }
      EXPECT_TRUE(uploads.empty()) << out;
    } else {
      EXPECT_TRUE(after == before) << "the project file changed, though no transfer was chosen\n" << out;
      EXPECT_TRUE(uploads.empty()) << out;
    }
    EXPECT_EQ(downloads, expectedDownloads) << out;
    EXPECT_EQ(StepsStarting(steps, kDownloadNote).empty(), expectedDownloads.empty()) << out;
    if (choice.transfer == Transfer::Download) {
      ASSERT_FALSE(steps.empty()) << out;
      // The second comparison of the session: in sync, or naming what is left.
      if (left.empty()) {
        EXPECT_EQ(steps.back(), "in sync") << "the second comparison of the session\n" << out;
      } else {
        EXPECT_TRUE(StartsWith(steps.back(), "differences found")) << out;
        const std::vector<std::string> named = ReportLinesOf(out);
        for (const std::string& line : left)
          EXPECT_TRUE(std::binary_search(named.begin(), named.end(), line)) << line << "\n" << out;
      }
    }
    if (!chosen) {
      ASSERT_FALSE(steps.empty()) << out;
      // The worker stops at a drive of another rating code with its reason, followed by the codes that differ.
      if (choice.dialogs || drawn.differences.kinds.count(Variant::RatingCode) == 0)
        EXPECT_TRUE(StartsWith(steps.front(), "differences found")) << out;
      EXPECT_EQ(out.find("went through"), std::string::npos) << out;
      if (choice.script[0] != 0) EXPECT_EQ(steps.back(), languageWritten ? kDownloadNote : kNothingMoved) << out;
      // Every difference left named with both values.
      const std::vector<std::string> named = ReportLinesOf(out);
      for (const std::string& line : left)
        EXPECT_TRUE(std::binary_search(named.begin(), named.end(), line)) << line << "\n" << out;
    }
  }
}

// An await step that presses a button a user cannot press (the drive page's device tree, disabled while the
// comparison asks its question) is refused at once, as a dialog step's press is, rather than leaving the question
// unanswered until the time-out; the project is as it was.
TEST_F(DriveHostCompareTable, AnAwaitStepPressingADisabledControlIsRefusedAtOnce) {
  std::ofstream(folder_ / "disabled.txt") << "await 9062 { dump }\nawait 101 { press 1039 }\n";
  const std::string before = Text(folder_ / "Std.xml");
  std::string out;
  EXPECT_EQ(Run("--network " + FileOf(Variant::ParameterOne) + " compare Std.xml Std --ui disabled.txt --timeout 60",
                &out),
            2)
      << out;
  EXPECT_NE(out.find("[failed] compare: UI script line 2: await: press 1039: the control cannot be reached"),
            std::string::npos)
      << out;
  EXPECT_TRUE(Text(folder_ / "Std.xml") == before) << out;
}

// A download after the devices question: OK brings the module's port devices in line with the drive (the human
// interface module the project lacks is taken in), and nothing of the drive's own configuration comes with them,
// so that the download that follows writes the project's parameter into the drive. Judged by what moved: the
// project file keeps its values at port 0 (read from the file) and gains only the device the run names; the
// simulated drive held 500 before the download and holds the project's 0 after it, as the run's line of the
// drive's values before and after says and the next comparison of the session (on that drive) confirms.
TEST_F(DriveHostCompareTable, ADownloadAfterTheDevicesQuestionWritesTheProjectsValuesIntoTheDrive) {
  std::ofstream(folder_ / "him-param.xml") << NetworkText(Variants({Variant::Peripheral, Variant::ParameterOne}), "N8");
  std::ofstream(folder_ / "devices-download.txt") << "msgbox text~\"port devices of the module differ\" { answer 1 }\n"
                                                     "dialog 9023 { press 7562 }\n";
  std::filesystem::copy_file(folder_ / "N8.xml", folder_ / "N8-download.xml",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string before = Text(folder_ / "N8-download.xml");
  std::string out;
  EXPECT_EQ(RunSession("--network him-param.xml",
                       {"compare N8-download.xml N8 --engine dialogs --download --ui devices-download.txt",
                        "compare N8-download.xml N8"},
                       &out),
            0)
      << out;
  const std::vector<std::string> steps = ResultSteps(out, "N8");
  EXPECT_EQ(StepsStarting(steps, "taken into the project: "),
            std::vector<std::string>{"taken into the project: port 3: Device: project no device, drive " + kPeripheral})
      << out;
  EXPECT_EQ(StepsStarting(steps, "download into the drive, "),
            std::vector<std::string>{"download into the drive, port 0: parameter 1: 500 -> 0"})
      << out;
  EXPECT_TRUE(StepsStarting(steps, "upload into the project").empty()) << out;
  ASSERT_FALSE(steps.empty()) << out;
  EXPECT_EQ(steps.back(), "in sync") << "the next comparison of the session\n" << out;
  const std::string after = Text(folder_ / "N8-download.xml");
  const ProjectValues valuesBefore = ValuesByPort(before, "N8", 0), valuesAfter = ValuesByPort(after, "N8", 0);
  ASSERT_EQ(valuesAfter.count(0), 1u) << after;
  ASSERT_EQ(valuesBefore.count(0), 1u) << before;
  EXPECT_EQ(host::drivehost::ChangedValues(valuesBefore.at(0), valuesAfter.at(0),
                                           [](bool, int32_t) { return std::optional<int32_t>(0); }),
            std::vector<std::string>{})
      << "the project's own values changed\n" << out;
  EXPECT_EQ(valuesAfter.count(3), 1u) << "the device taken in\n" << after;
}

// The safety-locked drive's adapter with datalink A enabled beside command and status (0x03), where the project
// has command and status alone (0x01). A run of one port does not look at the adapter's I/O configuration
// beforehand: the download of the safety card's port leaves the configured enables as they were; that of the
// adapter's port writes them and then offers the adapter's reset that activates them, which the user may decline,
// so that the adapter still runs the old ones; and the comparison of one port leaves an adapter configured as the
// project that still runs the old ones (as the whole drive's comparison asks about). None may say the drive is as
// the project (exit 0, "finished", "in sync"): the run names what is left, the configured enables, or those the
// adapter runs with and the reset that settles them.
TEST_F(DriveHostCompareTable, ARunOfOnePortLeavingTheAdaptersEnablesSaysWhatIsLeft) {
  std::ofstream(folder_ / "enables.xml") << NetworkText(Variant::EnablesOther, "Saf");
  std::ofstream(folder_ / "active-enables.xml") << NetworkText(Variant::ActiveEnablesOther, "Saf");
  std::ofstream(folder_ / "download.txt") << "dialog 9023 { press 7562 }\n";
  std::ofstream(folder_ / "download-no-reset.txt") << "dialog 9023 { press 7562 }\ndialog 9037 { press 2 }\n";
  const std::string running =
      "port 2: DL Enables Active: project 0x01, drive 0x03 (configured 0x01, which the adapter takes at its reset)";
  struct Case {
    const char* what;
    const char* network;
    const char* command;
    const char* result;  // how the run's result starts
    std::string left;    // the line naming what is left
  };
  const Case cases[] = {
      {"download of the card's port", "enables.xml", "--download --port 1 --ui download.txt",
       "differences found at port 2", "port 2: DL Enables Config: project 0x01, drive 0x03"},
      {"download of the adapter's port, its reset declined", "enables.xml",
       "--download --port 2 --ui download-no-reset.txt", "differences found, dialog 9037", running},
      {"comparison of the card's port", "active-enables.xml", "--port 1", "differences found at port 2", running},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::copy_file(folder_ / "Saf.xml", folder_ / "enables-case.xml",
                               std::filesystem::copy_options::overwrite_existing);
    std::string out;
    EXPECT_EQ(Run(std::string("--network ") + c.network + " compare enables-case.xml Saf --engine dialogs " + c.command,
                  &out),
              1)
        << out;
    const std::vector<std::string> steps = ResultSteps(out, "Saf");
    ASSERT_FALSE(steps.empty()) << out;
    EXPECT_TRUE(StartsWith(steps.front(), c.result)) << out;
    EXPECT_NE(out.find(kAccountLine + c.left + "\n"), std::string::npos) << c.left << "\n" << out;
  }
}

// The same download of the adapter's port alone, its reset accepted: the reset dialog runs until the drive is back
// (the script lets it run rather than closing it), the adapter then runs the enables the download wrote, and the
// run and the next comparison of the session (the simulated drive it wrote is the process's) read the drive as
// the project.
TEST_F(DriveHostCompareTable, ADownloadOfTheAdaptersPortAloneResetsItToRunTheEnablesWritten) {
  std::ofstream(folder_ / "enables.xml") << NetworkText(Variant::EnablesOther, "Saf");
  std::ofstream(folder_ / "download-reset.txt") << "dialog 9023 { press 7562 }\ndialog 9037 { press 1 }\n"
                                                   "dialog 9006 { let-run 60000 }\n";
  std::filesystem::copy_file(folder_ / "Saf.xml", folder_ / "enables-reset.xml",
                             std::filesystem::copy_options::overwrite_existing);
  std::string out;
  EXPECT_EQ(RunSession("--network enables.xml",
                       {"compare enables-reset.xml Saf --engine dialogs --download --port 2 --ui download-reset.txt",
                        "compare enables-reset.xml Saf --engine dialogs"},
                       &out),
            0)
      << out;
  const std::vector<std::string> steps = ResultSteps(out, "Saf");
  ASSERT_FALSE(steps.empty()) << out;
  EXPECT_TRUE(StartsWith(steps.front(), "finished")) << out;
  EXPECT_EQ(StepsStarting(steps, "download into the drive, "),
            std::vector<std::string>{"download into the drive, port 2: DL Enables Config: 0x03 -> 0x01"})
      << out;
  EXPECT_EQ(steps.back(), "in sync") << "the next comparison of the session\n" << out;
  EXPECT_EQ(out.find(kAccountLine), std::string::npos) << out;
}

// The upload of port 0 alone after the devices question: port 0, whose parameter still differs once the devices
// are in line (they bring none of the drive's values), is offered ticked, and its Upload goes through, taking the
// parameter and the device the question took.
TEST_F(DriveHostCompareTable, APortsUploadAfterTheDevicesQuestionOffersThePortThatDiffers) {
  std::ofstream(folder_ / "him-param.xml") << NetworkText(Variants({Variant::Peripheral, Variant::ParameterOne}), "N8");
  std::ofstream(folder_ / "devices-upload.txt") << "msgbox text~\"port devices of the module differ\" { answer 1 }\n"
                                                   "dialog 9008 { dump; press 7553 }\n";
  std::string out;
  EXPECT_EQ(Run("--network him-param.xml compare N8.xml N8 --engine dialogs --port 0 --ui devices-upload.txt", &out), 0)
      << out;
  const std::vector<std::string> steps = ResultSteps(out, "N8");
  ASSERT_FALSE(steps.empty()) << out;
  EXPECT_TRUE(StartsWith(steps.front(), "finished")) << out;
  EXPECT_EQ(StepsStarting(steps, "taken into the project: "),
            std::vector<std::string>{"taken into the project: port 3: Device: project no device, drive " + kPeripheral})
      << out;
  EXPECT_EQ(StepsStarting(steps, "upload into the project, port 0: "),
            std::vector<std::string>{
                "upload into the project, port 0: its configuration taken whole; parameter 1: none -> 500"})
      << out;
  EXPECT_TRUE(StepsStarting(steps, "download into the drive").empty()) << out;
}

// A rating code taken into the project through the configuration question (9035, OK) before a download is named
// as taken, with the rating options the project holds with it before and after; the download writes the
// project's parameter, and the next comparison of the session reads in sync.
TEST_F(DriveHostCompareTable, ARatingCodeTakenIntoTheProjectIsNamedWithItsOptions) {
  std::ofstream(folder_ / "rating-param.xml") << NetworkText(Variants({Variant::RatingCode, Variant::ParameterOne}), "N8");
  std::ofstream(folder_ / "rating-download.txt") << "dialog 9035 { press 1 }\ndialog 9023 { press 7562 }\n";
  std::filesystem::copy_file(folder_ / "N8.xml", folder_ / "N8-rating.xml",
                             std::filesystem::copy_options::overwrite_existing);
  std::string out;
  EXPECT_EQ(RunSession("--network rating-param.xml",
                       {"compare N8-rating.xml N8 --engine dialogs --download --ui rating-download.txt",
                        "compare N8-rating.xml N8"},
                       &out),
            0)
      << out;
  const std::vector<std::string> steps = ResultSteps(out, "N8");
  EXPECT_EQ(StepsStarting(steps, "taken into the project: "),
            std::vector<std::string>{"taken into the project: " +
                                     LinesOfKind(kGeneratedShapes[3], Variant::RatingCode).front() +
                                     ", with its options 0 -> 0"})
      << out;
  EXPECT_EQ(StepsStarting(steps, "download into the drive, "),
            std::vector<std::string>{"download into the drive, port 0: parameter 1: 500 -> 0"})
      << out;
  ASSERT_FALSE(steps.empty()) << out;
  EXPECT_EQ(steps.back(), "in sync") << "the next comparison of the session\n" << out;
}

// What a run takes into the project on the way is named, whatever comes after it: a device the devices question
// brought in where nothing else differs (the run then moves no value, and must not say that nothing moved), and a
// rating code taken through the configuration question before the language question is left with Esc (the run goes
// on to its end and leaves the language: differences found, and the project holds the drive's rating all the same).
// Judged by the file: it changed as named.
TEST_F(DriveHostCompareTable, WhatARunTakesIntoTheProjectIsNamedWhateverFollows) {
  struct Case {
    const char* what;
    std::set<Variant> kinds;
    const char* options;
    const char* script;
    int code;
    std::string taken;
    const char* inTheFile;  // what the project file holds after it
    const char* result;     // how the run's result starts
  };
  const Case cases[] = {
      {"the devices question, nothing else differing", {Variant::Peripheral}, "--engine dialogs",
       "msgbox text~\"port devices of the module differ\" { answer 1 }\n", 0,
       "port 3: Device: project no device, drive " + kPeripheral, "Address=\"3\"", "finished"},
      // The run stopped where the script left it, not at the question it answered before.
      {"the configuration question, the language question left with Esc after it", {Variant::RatingCode, Variant::Language},
       "--engine dialogs --download", "dialog 9035 { press 1 }\ndialog 9038 { escape }\n", 1,
       LinesOfKind(kGeneratedShapes[3], Variant::RatingCode).front() + ", with its options 0 -> 0",
       "<DriveRatingCode>12</DriveRatingCode>", "differences found, dialog 9038 \"Language Mismatch\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder_ / "taken-network.xml") << NetworkText(Variants(c.kinds), "N8");
    std::ofstream(folder_ / "taken.txt") << c.script;
    std::filesystem::copy_file(folder_ / "N8.xml", folder_ / "N8-taken.xml",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Text(folder_ / "N8-taken.xml").find(c.inTheFile), std::string::npos);
    std::string out;
    EXPECT_EQ(Run("--network taken-network.xml compare N8-taken.xml N8 " + std::string(c.options) + " --ui taken.txt",
                  &out),
              c.code)
        << out;
    const std::vector<std::string> steps = ResultSteps(out, "N8");
    ASSERT_FALSE(steps.empty()) << out;
    EXPECT_TRUE(StartsWith(steps[0], c.result)) << out;
    EXPECT_EQ(StepsStarting(steps, "taken into the project: "),
              std::vector<std::string>{"taken into the project: " + c.taken})
        << out;
    EXPECT_TRUE(StepsStarting(steps, kNothingMoved).empty()) << out;
    for (const std::string& step : steps) EXPECT_EQ(step.find("nothing written"), std::string::npos) << out;
    EXPECT_NE(Text(folder_ / "N8-taken.xml").find(c.inTheFile), std::string::npos) << out;
  }
}

// The language question cancelled on the way (it only informs: the thread goes on to its end, state 9) and the
// download chosen after it: the Cancel left the language, so the run is stopped by the script, but it never says
// that it wrote nothing beside the parameter it wrote, nor leaves the state unexplained; the language is named.
TEST_F(DriveHostCompareTable, ARunThatWentOnAfterACancelledQuestionSaysWhatItWrote) {
  std::ofstream(folder_ / "language-param.xml")
      << NetworkText(Variants({Variant::Language, Variant::ParameterOne}), "Std");
  std::ofstream(folder_ / "language-cancel.txt") << "dialog 9038 { press 2 }\ndialog 9023 { press 7562 }\n";
  std::string out;
  EXPECT_EQ(Run("--network language-param.xml compare Std.xml Std --engine dialogs --download --ui language-cancel.txt",
                &out),
            1)
      << out;
  const std::vector<std::string> steps = ResultSteps(out, "Std");
  ASSERT_EQ(steps.size(), 3u) << out;
  EXPECT_TRUE(StartsWith(steps[0], "differences found, dialog 9038 \"Language Mismatch\"")) << out;
  EXPECT_NE(steps[0].find("; stopped by the script, after what it chose before (state 9: the thread went on to its "
                          "end)"),
            std::string::npos)
      << out;
  EXPECT_EQ(steps[1], "download into the drive, port 0: parameter 1: 500 -> 0") << out;
  EXPECT_EQ(steps[2], kDownloadNote) << out;
  EXPECT_EQ(ReportLinesOf(out), LinesOfKind(kGeneratedShapes[1], Variant::Language)) << out;
}

// A text shown in a window (a stop reason laid out in columns, a message box's lines) is one line of the report.
TEST(OneLineText, AWindowsLinesAndColumnsBecomeOneLine) {
  EXPECT_EQ(host::drivehost::OneLineText("The port devices differ:\n\n  Port 3:\tHuman Interface    1.1\r\n"),
            "The port devices differ:; Port 3: Human Interface 1.1");
  EXPECT_EQ(host::drivehost::OneLineText("in one line"), "in one line");
  EXPECT_EQ(host::drivehost::OneLineText(" \n\t\n"), "");
}

// The rating code the configuration tag of a drive with a built-in network adapter keeps: bytes 12 to 15, lowest
// first; none for another type or a value too short.
TEST(TagRating, ReadFromTheTagsValueOfTheTypesThatKeepOne) {
  std::vector<uint8_t> value(160, 0);
  value[12] = 0x0D;
  value[13] = 0x01;
  EXPECT_EQ(host::drivehost::TagRating(142, value), std::optional<uint32_t>(0x10D));
  EXPECT_EQ(host::drivehost::TagRating(128, value), std::nullopt);
  EXPECT_EQ(host::drivehost::TagRating(143, std::vector<uint8_t>(15, 1)), std::nullopt);
}

// The embedded controller's active static assembly downloaded through the dialogs engine's static assembly dialog:
// the detailed download that follows offers the drive's port 0 ticked, so that the run goes through and says
// what it wrote, and the next comparison of the session reads in sync; the project keeps its values. The
// assembly is written when its own dialog's Download is pressed: a Cancel or Esc in the detailed download after it
// leaves nothing that differs, and the run is judged by that (0), not by the Cancel; where a parameter differs as
// well, the Cancel leaves it, and the run found differences (1).
TEST_F(DriveHostCompareTable, TheEmbeddedControllersAssemblyDownloadGoesThroughAndSaysSo) {
  struct Case {
    const char* what;
    const char* detailedDownload;  // the script's answer in the detailed download ("" leaves it unanswered)
    bool parameterToo;             // parameter 1 differs as well
    int code;
    std::vector<std::string> steps;
    bool links = false;  // the assembly's links differ (dialog 9027) rather than the active assembly (9028)
  };
  const std::string written = "download into the drive, port 0: active static assembly: 17 -> 16";
  const std::string cancelledAfter =
      "finished (what the script chose went through; the Cancel after it left no difference)";
  const Case cases[] = {
      {"Download", "press 7562", false, 0,
       {"finished (state 9: went through, with what the script chose)", written, kDownloadNote, "in sync"}},
      {"Cancel", "press 7565", false, 0, {cancelledAfter, written, kDownloadNote, "in sync"}},
      {"Esc", "escape", false, 0, {cancelledAfter, written, kDownloadNote, "in sync"}},
      // Stopped where the script cancelled, at the detailed download, after the assembly dialog's Download.
      {"Cancel, a parameter left", "press 7565", true, 1,
       {"differences found, dialog 9023 \"Download to the Drive\"; stopped by the script, after what it chose "
        "before (state 8: stopped)",
        written, kDownloadNote, "differences found at port 0; stopped by the script, nothing written"}},
      // The links written by their own dialog's Download, the detailed download left unanswered: never "nothing
      // written" beside what was written, and judged by what now differs.
      {"the links, the detailed download unanswered", "", false, 0,
       {"finished (what the script chose went through; the stop after it left no difference)",
        "download into the drive, port 0: static assembly links", kDownloadNote, "in sync"},
       true},
  };
  std::ofstream(folder_ / "both.xml") << NetworkText(Variants({Variant::AssemblyActive17, Variant::ParameterOne}), "F1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder_ / "assembly.txt") << "dialog " << (c.links ? 9027 : 9028) << " { press 7552 }\n"
                                            << (*c.detailedDownload != 0
                                                    ? "dialog 9023 { " + std::string(c.detailedDownload) + " }\n"
                                                    : std::string());
    std::filesystem::copy_file(folder_ / "F1.xml", folder_ / "F1-case.xml",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string before = Text(folder_ / "F1-case.xml");
    const std::string network = c.links         ? FileOf(Variant::AssemblyLinks)
                                : c.parameterToo ? std::string("both.xml")
                                                 : FileOf(Variant::AssemblyActive17);
    std::string out;
    EXPECT_EQ(RunSession("--network " + network,
                         {"compare F1-case.xml F1 --engine dialogs --download --ui assembly.txt",
                          "compare F1-case.xml F1"},
                         &out),
              c.code)
        << out;
    EXPECT_EQ(ResultSteps(out, "F1"), c.steps) << out;
    EXPECT_TRUE(WithoutChangeRecords(Text(folder_ / "F1-case.xml")) == WithoutChangeRecords(before)) << out;
  }
}

// The generator of the questions on the way: the worker (a third of the cases), or the dialogs engine's upload or
// download, of the whole drive or of one of the project's ports, over the comparison table's drives with the kinds
// the comparison generator plants and those that ask questions of their own (the adapter's configured address or
// its assignment, the embedded controller's active assembly and its links, a multi-drive module's drive of another
// configuration and a slot drive on the drive only), each question the run asks answered by a drawn choice of what
// it offers (a message box by its buttons; "Configuration Mismatch" 9035, the revision question 9030, "Language
// Mismatch" 9038: OK, Cancel, Esc; "Network Address Mismatch" 9042: Close, Esc; the I/O dialogs 9026-9028, the
// multi-drive dialog among them: Upload, Download, Cancel, Esc; the detailed upload 9008 and download 9023: their
// transfer, Cancel, Esc; another dialog OK or Cancel; the worker's question pages: the differences page 9062
// Upload or Download, the language page 9069 each of its three choices or its Cancel, the I/O, peripheral, address
// and enables pages their Continue or OK, and Esc on each). The questions are not predicted: the case runs the
// command with the answers drawn so far and learns the next question from the script's report that one came after
// its last step (a worker's page: that the run's time ran out with the page left open), until none does. Judged by
// what moved, against what the run says:
// - the script answered every question, and the exit code is the account's (0 or 1);
// - the project file changes only where the run says it took something into it: with no "taken into the project"
//   and no "upload into the project" line it is as it was (but its record of the drive's change values); the
//   values it holds by port change exactly as the "upload into the project" lines say;
// - a "nothing written" or "nothing moved" beside a line that moved something is a contradiction;
// - the comparison after it, in the same process (the simulated drive the run wrote), names nothing the first did
//   not, and nothing the run says it moved: a value downloaded is what the drive then holds, the project's value
//   as it was.
std::vector<GeneratedShape> QuestionShapes(bool adapterMoves) {
  std::vector<GeneratedShape> shapes(std::begin(kGeneratedShapes), std::end(kGeneratedShapes));
  for (GeneratedShape& shape : shapes) {
    const std::string module = shape.module;
    if (module == "Saf" || module == "Std" || module == "Far" || module == "Node6")
      shape.kinds.push_back({Variant::AddressConfigured, 7});
    if (module == "Std" || module == "Far") shape.kinds.push_back({Variant::AssignmentOther, 7});
    if (module == "F1") {
      shape.kinds.push_back({Variant::AssemblyActive17, 8});
      shape.kinds.push_back({Variant::AssemblyLinks, 8});
    }
    // The drive's own firmware at an older revision: the revision question 9030.
    if (module != "F1") shape.kinds.push_back({Variant::DriveRevision, 10});
    // The adapter's datalink enables on the drive: both configured (the I/O questions), or one more active than
    // configured (the active configuration's); a multi-drive module's Modbus mapping.
    if (module == "Saf") {
      shape.kinds.push_back({Variant::EnablesOther, 11});
      shape.kinds.push_back({Variant::ActiveEnablesOther, 11});
    }
    if (module == "MD") {
      shape.kinds.push_back({Variant::ModbusMapping, 11});
      shape.kinds.push_back({Variant::OtherDrive, 8});
      shape.kinds.push_back({Variant::SlotDrive, 9});  // the multi-drive dialog's
    }
  }
  // The drive with a built-in EtherNet adapter (type 142), whose datalinks (the adapter's virtual parameters, here
  // the kind of the assembly's links) its I/O configuration dialog 9026 shows.
  shapes.push_back({"E1",
                    {{Variant::Language, 4}, {Variant::RatingCode, 5}, {Variant::ParameterOne, 6},
                     {Variant::AssemblyLinks, 8}, {Variant::DriveRevision, 10}},
                    "5",
                    "family 160 configuration 225 revision 1.1",
                    "Output Frequency: project 0.00 Hz, drive 5.00 Hz"});
  // Its built-in adapter at another port, and configured with another address than the module's (its switches set
  // the one in use): drawn where the adapter moves.
  if (adapterMoves)
    shapes.back().kinds.insert(shapes.back().kinds.end(), {{Variant::AdapterAtPort4, 3}, {Variant::AddressConfigured, 7}});
  return shapes;
}

// The drive E1 of the questions' generator at 192.168.1.22 with the kinds of `variants`: its datalinks (input
// datalink 1 carrying parameter 5, output datalink 2 parameter 7) for the assembly links' kind, its built-in adapter
// at port 4 rather than 5 for the adapter's, and configured with 192.168.1.99 for the configured address's.
std::string BuiltInAdapterDrive(const Variants& variants) {
  std::ostringstream out;
  const int adapterPort = variants.has(Variant::AdapterAtPort4) ? 4 : 5;
  out << "  <Drive name=\"E1\" network=\"2\" address=\"192.168.1.22\"\n"
      << "         template=\"RAT144\" family=\"144\" config=\"8\" rev=\""
      << (variants.has(Variant::DriveRevision) ? "2.1" : "3.1") << "\" rating=\""
      << (variants.has(Variant::RatingCode) ? 12 : 11) << "\"\n         lang=\""
      << (variants.has(Variant::Language) ? 4 : 0)
      << "\" languages=\"0 4\" vendor=\"1\" deviceType=\"142\" productCode=\"2192\"\n"
      << "         serial=\"0x00E20001\" productName=\"Drive 144\" status=\"0x0\">\n"
      << "    <Text id=\"24\" value=\"" << (variants.has(Variant::Language) ? "Deutsch" : "English") << "\"/>\n"
      << "    <Param n=\"1\" value=\"" << (variants.has(Variant::ParameterOne) ? 500 : 0) << "\"/>\n"
      << "    <Attr id=\"23\" value=\"0\"/>\n    <Attr id=\"202\" value=\"" << adapterPort << "\"/>\n"
      << "    <Cip class=\"0xF5\" instance=\"1\" attribute=\"5\" bytes=\"16 01 a8 c0 00 ff ff ff 01 01 a8 c0\"/>\n"
      << "    <Port n=\"" << adapterPort << "\" template=\"ADP160\" family=\"160\" config=\"225\" rev=\"1.1\" lang=\"0\" languages=\"0 4\"\n"
      << "          vendor=\"1\" deviceType=\"12\" productCode=\"57760\" serial=\"0x00E20002\" productName=\"Embedded Adapter\">\n"
      << "      <Attr id=\"23\" value=\"0\"/>\n      <Param n=\"5\" value=\"1\"/>\n"
      << (variants.has(Variant::AssemblyLinks) ? "      <VirtualParam n=\"17\" value=\"5\"/><VirtualParam n=\"2\" value=\"7\"/>\n" : "");
  const int address[] = {192, 168, 1, 22};
  for (int i = 0; i < 4; ++i)
    out << "      <Param n=\"" << 7 + i << "\" value=\""
        << (i == 3 && variants.has(Variant::AddressConfigured) ? 99 : address[i]) << "\"/>\n";
  for (int i = 0; i < 12; ++i)
    out << "      <Diag item=\"" << 55 + i << "\" value=\"" << (i < 4 ? address[i] : 0) << "\"/>\n";
  out << "    </Port>\n  </Drive>\n";
  return out.str();
}

// The network of a case of the questions' generator: the table's, or, for E1, the table's as projected with E1.
std::string QuestionsNetworkText(const std::string& module, const std::set<Variant>& kinds) {
  if (module != "E1") return NetworkText(Variants(kinds), module);
  std::string text = NetworkText(Variant::AsProjected);
  return text.insert(text.rfind("</DeviceNetwork>"), BuiltInAdapterDrive(Variants(kinds)));
}

// The answers a question offers, as script actions: a message box by the buttons of its style, a dialog by its
// template; a worker's question page ("await <page>") as whole script steps: its own buttons (the differences
// page's Upload and Download, the language page's three choices and its Cancel, each other page's Continue or OK),
// and Esc (its command, the container's Cancel: the container's own button is hidden while a page shows).
std::vector<std::string> AnswersOffered(const std::string& question) {
  if (StartsWith(question, "await ")) {
    const std::string page = question.substr(std::strlen("await "));
    const auto on = [&page](const std::string& actions) { return "await " + page + " { " + actions + " }\n"; };
    std::vector<std::string> answers;
    switch (std::atoi(page.c_str())) {
      case 9062: answers = {on("press 7561"), on("press 7605")}; break;
      case 9069: answers = {on("press 1"), on("click 7585; press 1"), on("click 7586; press 1"), on("press 7641")}; break;
      case 9067: answers = {on("press 1"), on("press 7641")}; break;
      case 9064: answers = {on("press 7608")}; break;
      case 9065: answers = {on("press 7561")}; break;
      case 9066: case 9068: answers = {on("press 7607")}; break;
      default: answers = {on("press 1")}; break;
    }
    answers.push_back(on("press 2"));  // Esc's command: the container's Cancel
    return answers;
  }
  if (StartsWith(question, "msgbox ")) {
    const size_t style = question.rfind(" style=");
    const unsigned buttons = style == std::string::npos ? 0 : std::stoul(question.substr(style + 7), nullptr, 0) & 0xF;
    if (buttons == 1) return {"answer 1", "answer 2"};
    if (buttons == 3) return {"answer 6", "answer 7", "answer 2"};
    if (buttons == 4) return {"answer 6", "answer 7"};
    return {"answer 1"};
  }
  const int dialog = std::atoi(question.c_str() + std::strlen("dialog "));
  switch (dialog) {
    case 9035: case 9030: case 9037: case 9038: case 9041: return {"press 1", "press 2", "escape"};
    case 9042: return {"press 2", "escape"};
    // The adapter reset has no button: it runs until the drive is back, unless the user leaves it with Esc (an
    // answer that closed it at once would end it as reset without resetting anything).
    case 9006: return {"let-run 60000", "escape"};
    // The I/O configuration dialogs move the links by their Upload or Download and end by Close, or Esc; the
    // static assembly dialog ends by its Upload or Download.
    case 9026: case 9027: return {"press 7502; press 7572", "press 7552; press 7572", "escape"};
    case 9028: return {"press 7502", "press 7552", "answer 2", "escape"};
    case 9008: return {"press 7553", "press 7565", "escape"};
    case 9023: return {"press 7562", "press 7565", "escape"};
    default: return {"answer 1", "answer 2"};
  }
}

// The question a run met after its script's last step ("dialog 9035", "msgbox ... style=0x31", a worker's question
// page left showing when the run's time ran out: "await 9062"), or "".
std::string QuestionAfterTheScript(const std::string& out) {
  if (const size_t left = out.find("; the question page "); left != std::string::npos)
    return "await " + std::to_string(std::atoi(out.c_str() + left + std::strlen("; the question page ")));
  for (const char* after : {"UI script the script has no steps, got ", "), got "}) {
    const size_t at = out.find(after);
    if (at == std::string::npos) continue;
    if (std::string(after) == "), got " && out.rfind("after the last step (line ", at) == std::string::npos) continue;
    const size_t start = at + std::strlen(after), end = out.find("; default answer", start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return "";
}

// A project file without the values its modules carry (each port's configuration object, the data of the immediate
// messages and their signatures) and its record of the drive's change values: what changes with the values' form
// alone (an upload of a port that takes the port whole writes each value, those at their defaults too).
std::string WithoutValueCarriers(std::string text) {
  text = WithoutChangeRecords(text);
  // Each element whole: an upload may add them where there were none.
  const auto drop = [&text](const std::string& open, const std::string& close) {
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
      const size_t end = text.find(close, at);
      if (end == std::string::npos) break;
      text.erase(at, end + close.size() - at);
    }
  };
  drop("<Immediate ", "/>");
  drop("<Signature ", "/>");
  for (size_t at = text.find("ConfigObject>"); at != std::string::npos; at = text.find("ConfigObject>", at + 1)) {
    const size_t open = text.rfind('<', at);
    if (text.compare(open, 5, "<Port") != 0) continue;  // a closing tag
    const size_t close = text.find("ConfigObject>", at + 1);
    if (close == std::string::npos) break;
    text.erase(open, close + std::strlen("ConfigObject>") - open);
    at = open;
  }
  // A script element left empty is written as one that never held a message.
  for (size_t end = text.find("</Script>"); end != std::string::npos; end = text.find("</Script>", end)) {
    size_t open = end;
    while (open > 0 && std::isspace(static_cast<unsigned char>(text[open - 1])) != 0) --open;
    if (open > 0 && text[open - 1] == '>' && text[open - 2] != '/') {
      text.replace(open - 1, end + std::strlen("</Script>") - (open - 1), "/>");
      end = open;
    } else {
      ++end;
    }
  }
  return text;
}

// The project's text with the keying a user may choose for the host module of `module`'s adapter at `port`: exact
// match. (Not automatic device configuration enabled: the worker then stops, "not ready", at a port whose module
// status it does not skip, as the adapter of the drive behind the bridge reads online; the case would test that.)
std::string WithAdapterKeying(std::string project, const std::string& module, const std::string& port) {
  const std::string adapter = ChildModuleText(project, module, port);
  const size_t at = adapter.empty() ? std::string::npos : project.find(adapter);
  const size_t keying = adapter.find(" KeyingID=\"");
  if (at == std::string::npos || keying == std::string::npos) return project;
  std::string set = adapter;
  set.replace(keying, set.find('"', keying + 11) + 1 - keying, " KeyingID=\"0\"");
  return project.replace(at, adapter.size(), set);
}

// What a host module holds for its device that no transfer takes: which module it is, its keying and its automatic
// device configuration.
std::string HostModuleSettings(const std::string& module) {
  const size_t keying = module.find(" KeyingID=\""), adc = module.find("<ADC ");
  const size_t keyingEnd = keying == std::string::npos ? keying : module.find('"', keying + 11) + 1;
  return "UId " + ModuleUid(module) +
         (keying == std::string::npos ? std::string() : module.substr(keying, keyingEnd - keying)) +
         (adc == std::string::npos ? std::string() : " " + module.substr(adc, module.find("/>", adc) - adc));
}

// The lines naming a difference in one comparison's part of a session's dialogs section: `which` 0 the first
// comparison's, 1 the second's (the parts end with the page's device tree).
std::vector<std::string> ReportLinesOfComparison(const std::string& out, const std::string& module, int which) {
  const std::string end = "device tree of " + module + ":";
  size_t from = out.find("== Dialogs");
  for (int i = 0; i < which && from != std::string::npos; ++i) {
    from = out.find(end, from);
    if (from != std::string::npos) from += end.size();
  }
  if (from == std::string::npos) return {};
  const size_t to = out.find(end, from);
  return ReportLinesOf(out.substr(from, to == std::string::npos ? std::string::npos : to - from));
}

// The cases of the questions' generator of `seeds`; with `planted`, each on a drive that has those kinds, with them
// and up to as many more as make three; with `workerOnly`, each run by the worker.
void RunQuestionCases(const CaseCommands& runner, const std::vector<unsigned>& seeds, const std::set<Variant>& planted,
                      bool workerOnly = false) {
  std::vector<GeneratedShape> shapes = QuestionShapes(planted.count(Variant::AdapterAtPort4) != 0);
  std::erase_if(shapes, [&planted](const GeneratedShape& shape) {
    return std::any_of(planted.begin(), planted.end(), [&shape](Variant kind) {
      return std::none_of(shape.kinds.begin(), shape.kinds.end(),
                          [kind](const GeneratedKind& has) { return has.variant == kind; });
    });
  });
  for (const unsigned seed : seeds) {
    std::mt19937 random(seed * 2654435761u);
    const GeneratedShape& drive = shapes[random() % shapes.size()];
    const std::string module = drive.module;
    const TransferShape* shape = &kTransferShapes[0];
    for (const TransferShape& candidate : kTransferShapes)
      if (module == candidate.module) shape = &candidate;
    const GeneratedCase differences = DrawDifferences(random, drive, {}, planted);
    // The engine: the worker a third of the time (its transfer is chosen on its own differences page), else the
    // dialogs engine's upload or download, of the whole drive or of one of the project's ports.
    const bool worker = random() % 3 == 0 || workerOnly;
    const bool download = !worker && random() % 2 == 0;
    const int port = worker || random() % 2 == 0
                         ? -1
                         : *std::next(shape->ports.begin(), static_cast<long>(random() % shape->ports.size()));
    const std::string command = "compare q" + std::to_string(seed) + ".xml " + module +
                                (worker ? " --timeout 60" : " --engine dialogs") + (download ? " --download" : "") +
                                (port >= 0 ? " --port " + std::to_string(port) : std::string()) + " --ui answers.txt";
    // A quarter of the drives whose project may hold a peripheral start from a project with the human interface
    // module at port 3, the drive's side without it unless the drawn kinds give it one too.
    const bool projectPeripheral = (module == "Std" || module == "Far" || module == "N8") && random() % 4 == 0;
    const std::string network = "questions" + std::to_string(seed) + "-network.xml";
    std::ofstream(runner.folder / network) << QuestionsNetworkText(module, differences.kinds);
    // E1's project, made once: added, and its cache tree committed by a first comparison, as the table's are.
    if (module == "E1" && !std::filesystem::exists(runner.folder / "E1.xml")) {
      std::ofstream(runner.folder / "e1-projected.xml") << QuestionsNetworkText(module, {});
      std::string made;
      ASSERT_EQ(runner.session("--network e1-projected.xml",
                           {"new E1.xml", "add E1.xml --type 142 --code 2192 --config-id 10 --name E1 --address "
                                          "192.168.1.22 --no-define"},
                           &made),
                0)
          << made;
      ASSERT_EQ(runner.run("--network e1-projected.xml compare E1.xml E1 --engine dialogs", &made), 0) << made;
    }
    // That project, made once by the devices question's OK on a drive with the module.
    const std::string source = module + (projectPeripheral ? "-him.xml" : ".xml");
    if (projectPeripheral && !std::filesystem::exists(runner.folder / source)) {
      std::ofstream(runner.folder / "him-network.xml") << NetworkText(Variant::Peripheral, module);
      // (The node drive's comparison takes it by its devices question, the others' by their detailed upload.)
      std::ofstream(runner.folder / "him.txt") << (module == "N8" ? "msgbox text~\"port devices of the module differ\" { answer 1 }\n"
                                                            : "dialog 9008 { press 7553 }\n");
      std::filesystem::copy_file(runner.folder / (module + ".xml"), runner.folder / source);
      std::string made;
      ASSERT_EQ(runner.run("--network him-network.xml compare " + source + " " + module + " --engine dialogs --ui him.txt",
                    &made),
                0)
          << made;
      ASSERT_NE(Text(runner.folder / source).find("Address=\"3\""), std::string::npos) << made;
    }
    // The adapter's host module with the keying a user chose.
    const std::string settled = Text(runner.folder / source);
    if (const std::string set = WithAdapterKeying(settled, module, drive.adapterPort); set != settled)
      std::ofstream(runner.folder / source, std::ios::binary) << set;
    const std::string file = "q" + std::to_string(seed) + ".xml";
    const std::string before = Text(runner.folder / source);
    // The answers, learnt question by question: the session runs with the answers drawn so far until its
    // comparison meets no question after the script's last step.
    std::string script, out;
    std::vector<std::string> questions;
    int code = 0;
    // A worker's page left unanswered holds the run until its time runs out: the script's last step counts all but
    // a few seconds of it as gone, and a run whose time ran out with no page left open runs again with all of it.
    bool shortTime = worker;
    for (int asked = 0;; ++asked) {
      std::filesystem::copy_file(runner.folder / source, runner.folder / file, std::filesystem::copy_options::overwrite_existing);
      std::ofstream(runner.folder / "answers.txt") << script << (shortTime ? "elapse 57000\n" : "");
      code = runner.session("--network " + network, {command, "compare " + file + " " + module}, &out);
      if (shortTime && out.find("no question was left open") != std::string::npos) {
        shortTime = false;
        --asked;
        continue;
      }
      // An I/O dialog that ends itself after its transfer (the adapter's reset that new datalink enables ask for,
      // answered in its own steps) has no Close left to press: that answer goes without it.
      if (const std::string ended = "' after the interaction ended"; out.find("'press" + ended) != std::string::npos) {
        const size_t at = out.rfind("UI script line ", out.find("'press" + ended));
        const int failedLine = std::atoi(out.c_str() + at + std::strlen("UI script line "));
        size_t line = 0;
        for (int n = 1; n < failedLine && line != std::string::npos; ++n) line = script.find('\n', line) + 1;
        const size_t close = line == std::string::npos ? std::string::npos : script.find("; press 7572 }", line);
        if (close != std::string::npos && close < script.find('\n', line)) {
          script.erase(close, std::strlen("; press 7572"));
          if (failedLine >= 1 && static_cast<size_t>(failedLine) <= questions.size()) {
            std::string& answered = questions[static_cast<size_t>(failedLine) - 1];
            if (const size_t drop = answered.rfind("; press 7572"); drop != std::string::npos)
              answered.erase(drop, std::strlen("; press 7572"));
          }
          --asked;
          continue;
        }
      }
      const std::string question = QuestionAfterTheScript(out);
      if (question.empty()) break;
      if (asked >= 12) {
        ADD_FAILURE() << "a comparison that keeps asking\n" << out;
        break;
      }
      const std::vector<std::string> offered = AnswersOffered(question);
      // The answer that goes on (the first offered) half the time, so that runs reach the transfer.
      const std::string answer = offered[random() % 2 == 0 ? 0 : random() % offered.size()];
      questions.push_back(question + ": " + answer);
      if (StartsWith(question, "await ")) script += answer;  // whole steps
      else
        script += (StartsWith(question, "msgbox") ? std::string("msgbox any")
                                                  : "dialog " + std::to_string(std::atoi(question.c_str() + 7))) +
                  " { " + answer + " }\n";
    }
    std::string asked;
    for (const std::string& question : questions) asked += "\n  " + question;
    // A long local run lists each case and the answers it drew, one line each, for what the run covered.
    if (std::getenv("KPL_COMPARE_CASES") != nullptr) {
      std::string oneLine = asked;
      std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
      std::cout << "case " << seed << ": " << module << " kinds " << KindsText(differences.kinds)
                << (worker ? ", worker" : download ? ", download" : ", upload")
                << (port >= 0 ? " of port " + std::to_string(port) : "")
                << (projectPeripheral ? ", the project with the human interface module" : "") << ";" << oneLine
                << std::endl;
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + module + " with kinds " + KindsText(differences.kinds) +
                 (worker ? ", worker" : download ? ", download" : ", upload") +
                 (port >= 0 ? " of port " + std::to_string(port) : "") +
                 (projectPeripheral ? ", the project with the human interface module" : "") + ", answers:" + asked);
    // The script answered every question: a press of a control the question keeps disabled is no answer a user
    // could give, and that case is left.
    if (out.find("is disabled") != std::string::npos || out.find("cannot be reached") != std::string::npos) continue;
    // A drive whose firmware in its language the drive database lacks (the family-20 drive's older revision in
    // German) is not compared: the run says so and fails, the project as it was.
    // (Its message box, answered by the script, is one of the questions.)
    if ((asked + out).find("holds no database for its type and firmware revision") != std::string::npos) {
      EXPECT_EQ(code, 2) << out;
      EXPECT_TRUE(Text(runner.folder / file) == before) << out;
      continue;
    }
    EXPECT_EQ(out.find("[failed]"), std::string::npos) << out;
    EXPECT_TRUE(code == 0 || code == 1) << out;
    // The first comparison's steps: those before the second's (the worker's, which takes the controller online).
    // (The worker's first comparison goes online as well: its steps end where the second goes online.)
    const size_t firstStep = out.find("] compare: " + module + ": ");
    const std::vector<std::string> first =
        ResultSteps(out.substr(0, firstStep == std::string::npos ? 0 : out.find("] online: ", firstStep)), module);
    if (first.empty()) {
      ADD_FAILURE() << "the comparison gave no result\n" << out;
      continue;
    }
    const std::vector<std::string> taken = StepsStarting(first, "taken into the project: ");
    const std::vector<std::string> uploads = StepsStarting(first, "upload into the project, port ");
    const std::vector<std::string> downloads = StepsStarting(first, "download into the drive, port ");
    const std::vector<std::string> resets = StepsStarting(first, "adapter reset, port ");
    const bool moved = !taken.empty() || !uploads.empty() || !downloads.empty() || !resets.empty();
    for (const std::string& step : first)
      if (step.find("nothing written") != std::string::npos || StartsWith(step, kNothingMoved))
        EXPECT_FALSE(moved) << "\"" << step << "\" beside a line that moved something\n" << out;
    // The project: as it was where nothing was taken into it.
    const std::string after = Text(runner.folder / file);
    // (An active static assembly or datalinks taken into the project make the module's configuration, data types
    // and connection sizes anew.)
    const bool ioTaken = std::any_of(uploads.begin(), uploads.end(), [](const std::string& line) {
      return line.find("active static assembly") != std::string::npos ||
             line.find("virtual parameter") != std::string::npos;
    });
    if (taken.empty() && !ioTaken) {
      EXPECT_TRUE(WithoutValueCarriers(after) == WithoutValueCarriers(before))
          << "the project changed, though the run names nothing taken into it\n" << out;
    }
    // Its values by port: exactly as the upload lines say (none where there are none).
    // (A module the run moved to another port is judged against what it carried at the port it left.)
    std::map<int, std::string> uidsBefore, uidsAfter;
    const ProjectValues valuesBefore = ValuesByPort(before, module, shape->modulePort, &uidsBefore);
    const ProjectValues valuesAfter = ValuesByPort(after, module, shape->modulePort, &uidsAfter);
    const ProjectValues followed = ValuesFollowingModules(valuesBefore, uidsBefore, uidsAfter);
    std::vector<std::string> changed;
    for (const auto& [valuePort, values] : valuesAfter)
      if (const std::vector<std::string> lines = PortChanges(followed, valuePort, values); !lines.empty())
        changed.push_back(UploadLine(valuePort, lines));
    EXPECT_EQ(uploads, changed) << out;
    // The adapter's host module keeps what the user set in it, also where the run took the drive's port for it.
    if (const std::string adapter = ChildModuleText(before, module, drive.adapterPort); !adapter.empty()) {
      const std::string move = std::string("Communication module port: project ") + drive.adapterPort + ", drive 4";
      const bool adapterMoved = std::any_of(taken.begin(), taken.end(), [&move](const std::string& step) {
        return step.find(move) != std::string::npos;
      });
      EXPECT_EQ(HostModuleSettings(ChildModuleText(after, module, adapterMoved ? "4" : drive.adapterPort)),
                HostModuleSettings(adapter))
          << "the adapter's host module lost what the user set in it\n" << out;
    }
    // The second comparison: nothing the first did not name, nothing the run says it moved.
    const std::vector<std::string> namedFirst = ReportLinesOfComparison(out, module, 0);
    const std::vector<std::string> namedAfter = ReportLinesOfComparison(out, module, 1);
    // A run that says it resolved everything ("finished" or "in sync", with no difference found before it) leaves
    // nothing for the next comparison.
    if (StartsWith(first.front(), "finished") || first.front() == "in sync")
      EXPECT_EQ(namedAfter, std::vector<std::string>{}) << "\"" << first.front() << "\", and the next comparison "
                                                           "still finds differences\n" << out;
    // (Of the lines the account judges: the worker names the address and the static assembly in words of its own.)
    std::set<std::string> judged;
    for (const GeneratedKind& kind : drive.kinds)
      for (const std::string& line : LinesOfKind(drive, kind.variant)) judged.insert(line);
    if (projectPeripheral) judged.insert("port 3: Device: project " + kPeripheral + ", drive no device");
    for (const std::string& line : namedAfter)
      if (judged.count(line) != 0)
        EXPECT_TRUE(std::binary_search(namedFirst.begin(), namedFirst.end(), line))
          << "named after the transfer, not before: " << line << "\n" << out;
    const std::string parameterLine = "port 0: " + std::string(drive.parameter);
    const bool parameterWritten = !downloads.empty() && downloads.front().find("parameter 1: ") != std::string::npos;
    const bool parameterTaken = !uploads.empty() && uploads.front().find("parameter 1: ") != std::string::npos;
    if (parameterWritten || parameterTaken)
      EXPECT_FALSE(std::binary_search(namedAfter.begin(), namedAfter.end(), parameterLine))
          << "parameter 1 moved and still differs\n" << out;
    if (!downloads.empty() && downloads.front().find("language: ") != std::string::npos)
      EXPECT_EQ(std::count(namedAfter.begin(), namedAfter.end(), "port 0: Language: project 0, drive 4"), 0) << out;
    for (const std::string& step : taken) {
      std::istringstream parts(step.substr(std::strlen("taken into the project: ")));
      for (std::string part; std::getline(parts, part, ';');) {
        const std::string line = part.substr(part[0] == ' ' ? 1 : 0);
        EXPECT_FALSE(std::binary_search(namedAfter.begin(), namedAfter.end(), line))
            << "taken into the project and still named: " << line << "\n" << out;
      }
    }
    // The adapter's reset (dialog 9006, which runs until the drive is back whatever the script presses: it takes
    // no Esc) makes it run with the datalink enables it is configured with. The run names it where that changed
    // what it runs with (it ran with datalink A as well, 0x03, and is configured with the project's 0x01, or was
    // configured so by the run's download), and never where no reset was shown; after it the next comparison names
    // no enables the adapter runs with, nor the configured ones the run wrote.
    const bool resetShown = std::any_of(questions.begin(), questions.end(),
                                        [](const std::string& question) { return StartsWith(question, "dialog 9006"); });
    // The worker's reset page's Reset shows the reset dialog next: a Reset that showed none reset nothing.
    for (size_t i = 0; i < questions.size(); ++i)
      if (StartsWith(questions[i], "await 9067: await 9067 { press 1 }"))
        EXPECT_TRUE(i + 1 < questions.size() && StartsWith(questions[i + 1], "dialog 9006"))
            << "the reset page's Reset showed no reset dialog\n" << out;
    const bool ranWithA = differences.kinds.count(Variant::EnablesOther) + differences.kinds.count(Variant::ActiveEnablesOther) != 0;
    const bool enablesWritten = std::any_of(downloads.begin(), downloads.end(), [](const std::string& line) {
      return line.find("DL Enables Config: 0x03 -> 0x01") != std::string::npos;
    });
    const bool configuredWithA = differences.kinds.count(Variant::EnablesOther) != 0 && !enablesWritten;
    const std::string resetPort = differences.kinds.count(Variant::AdapterAtPort4) != 0 ? "4" : drive.adapterPort;
    EXPECT_EQ(resets, resetShown && ranWithA && !configuredWithA
                          ? std::vector<std::string>{"adapter reset, port " + resetPort +
                                                     ": DL Enables Active: 0x03 -> 0x01"}
                          : std::vector<std::string>{})
        << "the adapter's reset, as the run names it\n" << out;
    if (resetShown) {
      for (const std::string& line : namedAfter) {
        EXPECT_EQ(line.find(": DL Enables Active: "), std::string::npos) << "after the adapter's reset: " << line << "\n" << out;
        if (enablesWritten)
          EXPECT_EQ(line.find(": DL Enables Config: "), std::string::npos) << "after the enables written: " << line << "\n" << out;
      }
    }
    // A parameter that did not move is where it was: named again where it differed.
    if (!parameterWritten && !parameterTaken && differences.kinds.count(Variant::ParameterOne) != 0 &&
        std::binary_search(namedFirst.begin(), namedFirst.end(), parameterLine))
      EXPECT_TRUE(std::binary_search(namedAfter.begin(), namedAfter.end(), parameterLine))
          << "parameter 1 moved without a line that says so\n" << out;
  }
}

TEST_F(DriveHostCompareTable, GeneratedQuestionsAnsweredMoveOnlyWhatTheRunNames) {
  // Six seeds: the node adapter 0/28's older firmware (9030) and rating code (9035) taken and its communication
  // module moved to port 4 before a download; the embedded controller's static assembly dialog 9028 (Upload) before
  // the detailed download's Cancel; the worker's language page (OK) and differences page (Upload); the multi-drive
  // dialog 9026 (Upload, Close) beside a Modbus mapping whose "Network Node Mismatch" 9041 is left with Esc; the
  // safety-locked drive whose project refuses the drive's devices; the node drive's project with a human interface
  // module the drive lacks, its configuration question cancelled; the safety-locked drive's adapter configured with
  // other datalink enables than the project's, left by the download of the safety card's port.
  const std::vector<unsigned> seeds = GeneratedSeeds({50, 4, 36, 1256, 26, 31, 402});
  // Each dialogs run in the order a busy machine may give it: the comparison thread's first question comes before
  // the command has run the script's first steps; the script still answers it (not its default answer).
  environment_ = "KPL_COMPARE_HOLD_AFTER_START=1";
  RunQuestionCases(Commands(), seeds, {});
}

// The same generator with the communication adapter at another port than the project's in every case (the drive's
// at port 4), so that the run's move of the project's adapter to it (the thread's box, the worker's stop) meets every
// other kind and question: the adapter's configured address and its assignment, a peripheral on either side, the
// safety card, the rating code, the language, the drive's older firmware, parameter 1, a multi-drive module's
// drive, each transfer of either engine and each answer. Judged as there, each line against what moved: a module
// the run moved is judged by what it carried at the port it left, and a run that says it resolved everything leaves
// nothing for the next comparison.
TEST_F(DriveHostCompareTable, GeneratedMovesWithEveryOtherQuestionMoveOnlyWhatTheRunNames) {
  const std::vector<unsigned> seeds = GeneratedSeeds({1, 2, 3, 4, 5, 6});
  environment_ = "KPL_COMPARE_HOLD_AFTER_START=1";
  RunQuestionCases(Commands(), seeds, {Variant::AdapterAtPort4});
}

// The same generator with the worker on the safety-locked drive whose adapter runs with datalink A as well: configured
// so (odd seeds), which its I/O page writes over with the project's enables (a download of the adapter's port) before
// its page of the active enables (9067) asks for the reset; or only running so (even seeds), which that page asks
// about at once. The page's Reset opens the reset dialog 9006, which the script lets run. Judged as there, and by
// the reset: named by the run with the enables before and after it where it changed them, and the next comparison
// naming neither those the adapter ran with nor those the run wrote.
TEST_F(DriveHostCompareResets, GeneratedWorkerResetsOfTheAdapterAreNamedAndReadInSync) {
  // Two seeds: the I/O page's Continue, the reset page's Reset and the reset let run; the reset page's Reset at once
  // and Esc in the reset dialog, which takes none (the reset goes on).
  const std::vector<unsigned> seeds = GeneratedSeeds({23, 18});
  environment_ = "KPL_COMPARE_HOLD_AFTER_START=1";
  for (const unsigned seed : seeds)
    RunQuestionCases(Commands(), {seed}, {seed % 2 == 1 ? Variant::EnablesOther : Variant::ActiveEnablesOther}, true);
}


// A drive of another rating code that also speaks another language, through each engine. The dialogs engine asks
// the configuration question (9035) and then the language question (9038): both answered OK, the rating code taken
// stands (the language question re-creates the drive, and the identity check that follows holds the drive against
// what was taken rather than asking again), the language is written, and the run goes through; the next comparison
// of the session reads in sync. The worker asks neither: it stops at the rating code, naming both values, and the
// project stays as it was. Over the rating-coded types: 110, 120, 128, 142 and 152.
TEST_F(DriveHostCompareTable, TheConfigurationQuestionsOkStandsAfterTheLanguageQuestionsOk) {
  namespace family = host::testing::family_drives;
  // The type 152 drive, its adapter 0/43 at port 6, as the project holds it or with rating 12 in German.
  const auto ratingCodedNetwork = [](bool differs) {
    std::string drive = family::RatingCodedDrive(family::Adapter43(6), 6);
    if (differs) {
      drive.replace(drive.find("rating=\"11\""), 11, "rating=\"12\"");
      drive.replace(drive.find("lang=\"0\""), 8, "lang=\"4\"");
      drive.replace(drive.find("    <Param"), 0, "    <Text id=\"24\" value=\"Deutsch\"/>\n");
    }
    return family::NetworkOf(drive);
  };
  std::ofstream(folder_ / "rc-projected.xml") << ratingCodedNetwork(false);
  std::ofstream(folder_ / "e1-projected.xml") << QuestionsNetworkText("E1", {});
  std::string made;
  ASSERT_EQ(RunSession("--network rc-projected.xml",
                       {"new Rc.xml", "add Rc.xml --type 152 --name Rc --address 192.168.1.51 --no-define"}, &made),
            0)
      << made;
  ASSERT_EQ(Run("--network rc-projected.xml compare Rc.xml Rc --engine dialogs", &made), 0) << made;
  ASSERT_EQ(RunSession("--network e1-projected.xml",
                       {"new E1.xml", "add E1.xml --type 142 --code 2192 --config-id 10 --name E1 --address "
                                      "192.168.1.22 --no-define"},
                       &made),
            0)
      << made;
  ASSERT_EQ(Run("--network e1-projected.xml compare E1.xml E1 --engine dialogs", &made), 0) << made;

  const std::set<Variant> kinds = {Variant::RatingCode, Variant::Language};
  struct Case {
    const char* module;
    std::string network;
  };
  const Case cases[] = {
      {"N8", NetworkText(Variants(kinds), "N8")},
      {"Node6", NetworkText(Variants(kinds), "Node6")},
      {"Saf", NetworkText(Variants(kinds), "Saf")},
      {"E1", QuestionsNetworkText("E1", kinds)},
      {"Rc", ratingCodedNetwork(true)},
  };
  const std::string rating = "port 0: Rating code: project 11 (400V 2.1A ND), drive 12 (400V 1.5A HD)";
  std::ofstream(folder_ / "both-ok.txt") << "dialog 9035 { press 1 }\ndialog 9038 { press 1 }\n";
  for (const Case& c : cases) {
    std::ofstream(folder_ / "rating-language.xml") << c.network;
    const std::string source = std::string(c.module) + ".xml", file = std::string(c.module) + "-both.xml";
    for (const bool dialogs : {true, false}) {
      SCOPED_TRACE(std::string(c.module) + (dialogs ? " with dialogs" : " with worker"));
      std::filesystem::copy_file(folder_ / source, folder_ / file, std::filesystem::copy_options::overwrite_existing);
      const std::string before = Text(folder_ / file);
      std::string out;
      if (dialogs) {
        EXPECT_EQ(RunSession("--network rating-language.xml",
                             {"compare " + file + " " + c.module + " --engine dialogs --download --ui both-ok.txt",
                              "compare " + file + " " + c.module + " --engine dialogs"},
                             &out),
                  0)
            << out;
        const std::vector<std::string> steps = ResultSteps(out, c.module);
        ASSERT_FALSE(steps.empty()) << out;
        EXPECT_TRUE(StartsWith(steps.front(), "finished")) << out;
        // (The built-in adapter's type keeps the rating code in its configuration tag as well, named after it.)
        const std::vector<std::string> taken = StepsStarting(steps, "taken into the project: ");
        ASSERT_EQ(taken.size(), 1u) << out;
        EXPECT_TRUE(StartsWith(taken[0], "taken into the project: " + rating + ", with its options 0 -> 0")) << out;
        EXPECT_EQ(StepsStarting(steps, "download into the drive, "),
                  std::vector<std::string>{"download into the drive, port 0: language: 4 -> 0"})
            << out;
        EXPECT_EQ(steps.back(), "in sync") << "the next comparison of the session\n" << out;
        EXPECT_NE(Text(folder_ / file).find("<DriveRatingCode>12</DriveRatingCode>"), std::string::npos) << out;
      } else {
        EXPECT_EQ(Run("--network rating-language.xml compare " + file + " " + c.module, &out), 1) << out;
        const std::vector<std::string> steps = ResultSteps(out, c.module);
        ASSERT_FALSE(steps.empty()) << out;
        EXPECT_NE(steps.front().find("(rating code 11 in the project, 12 in the drive)"), std::string::npos) << out;
        EXPECT_NE(out.find(rating), std::string::npos) << out;
        EXPECT_TRUE(StepsStarting(steps, "taken into the project").empty()) << out;
        EXPECT_TRUE(Text(folder_ / file) == before) << out;
      }
    }
  }
}

// A peripheral on one side only, through each engine's upload or download: the human interface module in the
// project where the drive has none (the standard drive, type 123, and the node drive, type 110), and on the drive
// with an embedded controller (type 125), whose project holds no peripherals. An upload takes the drive's side: the
// device leaves the project (named as taken) and the drive's parameter comes with it, the worker's Upload after its
// temporary peripheral page as the dialogs engine's detailed upload (the node drive's after its devices question).
// Where a device is left (a download, which cannot give the drive a device; the embedded controller's, which its
// project cannot take), the run names it and never calls the drive in sync. Judged by the file and a next
// comparison of the uploaded project.
TEST_F(DriveHostCompareTable, AnUploadTakesTheDrivesSideOfAPeripheralOnOneSideOnly) {
  // The projects holding the module, made by taking it from a drive that has it.
  std::ofstream(folder_ / "him-network.xml") << NetworkText(Variant::Peripheral);
  std::ofstream(folder_ / "him-std.txt") << "dialog 9008 { press 7553 }\n";
  std::ofstream(folder_ / "him-n8.txt") << "msgbox text~\"port devices of the module differ\" { answer 1 }\n";
  for (const char* module : {"Std", "N8"}) {
    const std::string made = std::string(module) + "-him.xml";
    std::filesystem::copy_file(folder_ / (std::string(module) + ".xml"), folder_ / made,
                               std::filesystem::copy_options::overwrite_existing);
    std::string out;
    ASSERT_EQ(Run("--network him-network.xml compare " + made + " " + module + " --engine dialogs --ui " +
                      (std::string(module) == "N8" ? "him-n8.txt" : "him-std.txt"),
                  &out),
              0)
        << out;
    ASSERT_NE(Text(folder_ / made).find("Address=\"3\""), std::string::npos) << out;
  }
  const std::string inProject = "port 3: Device: project " + kPeripheral + ", drive no device";
  const std::string onDrive = "port 3: Device: project no device, drive " + kPeripheral;
  const std::string workerUpload = "await 9064 { press 7608 }\nawait 9062 { press 7561 }\n";
  struct Case {
    const char* what;
    const char* source;    // the project file the case starts from
    const char* module;
    std::set<Variant> kinds;  // of the drive
    const char* options;      // after the module
    std::string script;       // "" for the built-in one
    int code;
    std::string taken;                // the device the run names as taken, "" for none
    const char* moved;                // how the parameter's line starts, "" for none
    std::string left;                 // the device the account names after the run, "" for none
    bool deviceInFile;                // the project file holds a device at port 3 after the run
  };
  const Case cases[] = {
      {"the standard drive, the worker's Upload", "Std-him.xml", "Std", {Variant::ParameterOne}, "", workerUpload, 0,
       inProject, "upload into the project, port 0: ", "", false},
      {"the standard drive, the detailed upload", "Std-him.xml", "Std", {Variant::ParameterOne}, "--engine dialogs",
       "dialog 9008 { press 7553 }\n", 0, inProject, "upload into the project, port 0: ", "", false},
      {"the standard drive, the upload with nothing else differing", "Std-him.xml", "Std", {Variant::AsProjected},
       "--engine dialogs", "", 0, inProject, "", "", false},
      {"the standard drive, the download with nothing else differing", "Std-him.xml", "Std", {Variant::AsProjected},
       "--engine dialogs --download", "", 1, "", "", inProject, true},
      {"the standard drive, the worker's Download", "Std-him.xml", "Std", {Variant::ParameterOne}, "",
       "await 9064 { press 7608 }\nawait 9062 { press 7605 }\n", 1, "", "download into the drive, port 0: ", inProject,
       true},
      {"the node drive, the worker's Upload", "N8-him.xml", "N8", {Variant::ParameterOne}, "", workerUpload, 0,
       inProject, "upload into the project, port 0: ", "", false},
      {"the node drive, the devices question and the detailed upload", "N8-him.xml", "N8", {Variant::ParameterOne},
       "--engine dialogs",
       "msgbox text~\"port devices of the module differ\" { answer 1 }\ndialog 9008 { press 7553 }\n", 0, inProject,
       "upload into the project, port 0: ", "", false},
      {"the embedded controller, the worker's Upload", "F1.xml", "F1", {Variant::Peripheral, Variant::ParameterOne}, "",
       workerUpload, 1, "", "upload into the project, port 0: ", onDrive, false},
      {"the embedded controller, the detailed upload", "F1.xml", "F1", {Variant::Peripheral, Variant::ParameterOne},
       "--engine dialogs", "dialog 9008 { press 7553 }\n", 1, "", "upload into the project, port 0: ", onDrive, false},
      {"the embedded controller, the upload with nothing else differing", "F1.xml", "F1", {Variant::Peripheral},
       "--engine dialogs", "", 1, "", "", onDrive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder_ / "one-side.xml") << NetworkText(Variants(c.kinds), c.module);
    std::ofstream(folder_ / "one-side.txt") << c.script;
    const std::string file = std::string(c.module) + "-case.xml";
    std::filesystem::copy_file(folder_ / c.source, folder_ / file, std::filesystem::copy_options::overwrite_existing);
    std::string out;
    EXPECT_EQ(Run("--network one-side.xml compare " + file + " " + c.module + " " + c.options +
                      (c.script.empty() ? std::string() : std::string(" --ui one-side.txt")),
                  &out),
              c.code)
        << out;
    const std::vector<std::string> steps = ResultSteps(out, c.module);
    ASSERT_FALSE(steps.empty()) << out;
    EXPECT_EQ(steps.front().find(kInSyncOverruled), std::string::npos) << "called the drive in sync\n" << out;
    EXPECT_NE(steps.front(), "in sync") << out;
    EXPECT_EQ(StepsStarting(steps, "taken into the project: "),
              c.taken.empty() ? std::vector<std::string>{} : std::vector<std::string>{"taken into the project: " + c.taken})
        << out;
    const std::vector<std::string> moved = StepsStarting(steps, *c.moved != 0 ? c.moved : "upload into the project");
    if (*c.moved != 0) {
      EXPECT_EQ(moved.size(), 1u) << out;
      EXPECT_TRUE(moved.size() == 1 && moved[0].find("parameter 1: ") != std::string::npos) << out;
    } else {
      EXPECT_TRUE(moved.empty()) << out;
    }
    const std::vector<std::string> named = ReportLinesOf(out);
    EXPECT_EQ(named, c.left.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.left}) << out;
    EXPECT_EQ(ChildModuleText(Text(folder_ / file), c.module, "3").empty(), !c.deviceInFile) << out;
    // What an upload that went through took, the next comparison finds as the drive holds it.
    if (c.code == 0) {
      EXPECT_EQ(Run("--network one-side.xml compare " + file + " " + c.module + " --engine dialogs", &out), 0) << out;
      EXPECT_EQ(ResultSteps(out, c.module), std::vector<std::string>{"in sync"}) << out;
    }
  }
}

}  // namespace
}  // namespace host::testing::comparetable
