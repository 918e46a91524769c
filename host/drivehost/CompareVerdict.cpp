// The report of a drivehost compare run: the engine's own verdict, judged with the account of what differs.
#include <algorithm>
#include <memory>
#include <optional>
#include <cstring>
#include <set>
#include <sstream>

#include "CompareReport.h"
#include "CompareRun.h"
#include "CompareTransfers.h"
#include "CompareVerdictRules.h"
#include "ParameterDefaults.h"
#include "DefaultNetwork.h"
#include "devicesim/Network.h"
#include "drivedb/DriveDbIds.h"
#include "services/DriveModuleCodes.h"
#include "kpl/ui/dialog_api.h"

namespace host::drivehost {

// The server's calls after `after`, of one operation.
std::vector<drivedb::test::CallRecord> ServerCallsAfter(uint64_t after, std::string_view operation) {
  const drivedb::test::ControlHandle server;
  return ServerCallsAfter(server, after, operation);
}

std::vector<drivedb::test::CallRecord> ServerCallsAfter(const drivedb::test::ControlHandle& server, uint64_t after,
                                                        std::string_view operation) {
  if (!server) return {};
  return server->CallsAfter(after, operation);
}

std::string OneLineText(const std::string& text) {
  std::string line, part;
  std::istringstream lines(text);
  for (std::string raw; std::getline(lines, raw);) {
    std::istringstream words(raw);
    part.clear();
    for (std::string word; words >> word;) part += (part.empty() ? "" : " ") + word;
    if (!part.empty()) line += (line.empty() ? "" : "; ") + part;
  }
  return line;
}

namespace {

// A comparison state as the report names it.
std::string StateText(int state) {
  // After a Cancel the thread may still go on to its end (a dialog that only informs, such as the language's): the
  // state says so, not that the script's choice went through.
  const char* meaning = state == kCompareEndedUnchanged ? ": stopped"
                        : state == kCompareEndedChanged ? ": the thread went on to its end"
                                                        : "";
  return "state " + std::to_string(state) + meaning;
}

}  // namespace

CompareEnd DialogsRunEnd(int state, bool scripted, CompareWatch& watch, DWORD pageThread, std::string& text) {
  std::lock_guard<std::mutex> hold(watch.modalsLock);
  std::string asked;
  for (const ShownModal& shown : watch.modals)
    if (!shown.messageBox && asked.empty())
      asked = "dialog " + std::to_string(shown.templateId) + " \"" + shown.caption + "\"" +
              (shown.text.empty() ? std::string() : ": " + OneLineText(shown.text));
  // A run that stopped without a dialog stopped after the last box it showed, whoever answered it (the built-in
  // answers or a UI script): its text says why.
  const std::vector<std::string> boxes = BoxTextsSince(watch.journal, pageThread);
  const std::string reason = boxes.empty() ? std::string() : OneLineText(boxes.back());
  // Whoever answered the thread's dialogs, a Cancel left what the dialog asked about as it was: the run is
  // reported as stopped, whatever state the thread stored after it.
  bool cancelled = false, chosen = false, cancelledOnlyTransfers = true;
  std::string stoppedAt;  // the dialog the script cancelled first, as the modal it showed names it
  for (const AnsweredDialog& dialog : DialogsAnsweredSince(watch.journal, pageThread)) {
    const std::string named = "dialog " + std::to_string(dialog.templateId) + " \"" + dialog.caption + "\"";
    if (asked.empty()) asked = named;
    if (dialog.result == IDCANCEL && !cancelled) {
      stoppedAt = named;
      for (const ShownModal& shown : watch.modals)
        if (!shown.messageBox && shown.templateId == dialog.templateId && !shown.text.empty()) {
          stoppedAt += ": " + OneLineText(shown.text);
          break;
        }
    }
    (dialog.result == IDCANCEL ? cancelled : chosen) = true;
    if (dialog.result == IDCANCEL && dialog.templateId != kUploadDetailDialogTemplate &&
        dialog.templateId != kDownloadDetailDialogTemplate)
      cancelledOnlyTransfers = false;
  }
  if (cancelled) {
    watch.cancelledAfterChoice = chosen && cancelledOnlyTransfers;
    // The run stopped at the dialog cancelled, not at the first it showed (one the script answered OK before).
    text = "differences found, " + stoppedAt + "; stopped by the script, " +
           (chosen ? "after what it chose before" : "nothing written") + " (" + StateText(state) + ")";
    return CompareEnd::DifferencesLeft;
  }
  // A script that answered nothing chose nothing: such a run is judged as one the built-in answers ran.
  if (state == kCompareEndedChanged && scripted && (!asked.empty() || !boxes.empty())) {
    text = "finished (state 9: went through, with what the script chose)";
    return CompareEnd::Resolved;
  }
  if (state == kCompareEndedChanged) {
    text = asked.empty() ? "in sync"
                         : "finished after " + asked + " (state 9: went through, with the changes chosen)";
    return asked.empty() ? CompareEnd::InSync : CompareEnd::Resolved;
  }
  if (!asked.empty()) {
    // A box that only informs, shown after every dialog the script answered, is the thread's own stop: its text
    // says why, not the script.
    const std::string ownStop = OneLineText(InformingBoxLastSince(watch.journal, pageThread));
    text = "differences found, " + asked + "; " +
           (ownStop.empty() ? std::string("stopped by the script, nothing written") : "then stopped: " + ownStop) +
           " (" + StateText(state) + ")";
    return CompareEnd::DifferencesLeft;
  }
  text = (reason.empty() ? std::string("the comparison stopped") : reason) + " (" + StateText(state) + ")";
  return CompareEnd::NotCompared;
}


DriveAccount AccountOfDrive(IDriveModule* model, const host::Module& module, const std::string& drivePath) {
  DriveAccount account;
  const drivedb::test::ControlHandle server;
  if (!server || model == nullptr) return account;
  const devicesim::Network& network = server->SimulatedNetwork();
  const std::optional<std::string> drive = network.PrimaryPath(drivePath);
  if (!drive || network.Reach(*drive) != devicesim::Status::Ok) return account;
  const ProjectSide project = ReadProjectSide(model, module);
  // A copy of the drive, judged once the network's lock is let go: the account asks the drive database server,
  // whose calls take the server's lock, and the server takes the network's lock under its own.
  std::optional<devicesim::Device> held;
  network.Inspect(*drive, [&](const devicesim::Device& device) { held.emplace(device); });
  if (!held) return account;
  account.differences = AccountOfDifferences(project, *held);
  account.identity = IdentityDifferenceText(project, held->identity);
  account.ratingOptions = project.ratingOptions;
  account.tagRating = project.tagRating;
  return account;
}

namespace {

// Whether the run's own lines (`shown`) already name this difference of the account (the multi-drive dialog names
// its ports' devices itself, the I/O configuration a datalink by its place, with the texts of what it carries, the
// address pages and dialog the communication module's configured address and assignment by what they are, the I/O
// page and dialogs the configured enables by their parameter or datalink: "DL Enable 41", "Datalink Enables A").
bool AlreadyNamed(const std::vector<std::string>& shown, const AccountDifference& difference) {
  const std::string line = AccountLine(difference);
  const std::string port = "port " + std::to_string(difference.port) + ": ";
  const std::string device = port + "Device:";
  const std::string place = difference.alsoNamed.empty() ? std::string() : port + difference.alsoNamed + ":";
  const auto namesEnables = [&port](const std::string& named) {
    return named.rfind(port + "DL Enable", 0) == 0 || named.rfind(port + "Datalink Enables", 0) == 0;
  };
  for (const std::string& named : shown)
    if (named == line || named.rfind(device, 0) == 0 || (!place.empty() && named.rfind(place, 0) == 0) ||
        (difference.kind == DifferenceKind::CommModuleParameter && NamesAnAddress(named, difference.port)) ||
        (difference.kind == DifferenceKind::Enables && namesEnables(named)))
      return true;
  return false;
}

// The account's kinds a comparison takes into the project when the user lets it: the drive's port devices, its
// communication module's port and its rating code.
bool TakenIntoTheProject(const AccountDifference& difference) {
  return difference.kind == DifferenceKind::Device || difference.kind == DifferenceKind::Revision ||
         difference.kind == DifferenceKind::CommPort || difference.kind == DifferenceKind::RatingCode;
}

// A difference taken into the project as the run names it: a rating code with the options the project holds with
// it and, where the type keeps one, the configuration tag's rating code, each before and after the run.
std::string TakenLine(const AccountDifference& difference, const DriveAccount& before, const DriveAccount& after) {
  std::string line = AccountLine(difference);
  if (difference.kind != DifferenceKind::RatingCode) return line;
  line += ", with its options " + std::to_string(before.ratingOptions) + " -> " + std::to_string(after.ratingOptions);
  if (before.tagRating || after.tagRating) {
    const auto text = [](const std::optional<uint32_t>& rating) {
      return rating ? std::to_string(*rating) : std::string("none");
    };
    line += " and the configuration tag's rating code " + text(before.tagRating) + " -> " + text(after.tagRating);
  }
  return line;
}

// What the run took into the project: each device, revision, communication module port and rating code the account
// held before the run and no longer does (a download never changes those of the drive), whether the run then went
// through or stopped at a later question; "" for none.
std::string TakenIntoTheProjectText(const DriveAccount& before, const DriveAccount& after) {
  std::string taken;
  for (const AccountDifference& difference : before.differences)
    if (TakenIntoTheProject(difference) &&
        std::find(after.differences.begin(), after.differences.end(), difference) == after.differences.end())
      taken += (taken.empty() ? "" : "; ") + TakenLine(difference, before, after);
  return taken;
}

// Whether the project and the drive now agree on the values each port's device carries (its parameters, virtual
// parameters, active static assembly and its links, and, of the communication module at `commPort`, the
// configured datalink enables), where the project carries values for that port: what the account does not judge
// itself among them (the static assembly, a parameter the database gives no default for).
bool CarriedValuesAgree(const host::Module& module, const std::string& drivePath, int commPort, IDriveModule* model) {
  const TransferSnapshot now = TakeTransferSnapshot(module, drivePath);
  ParameterDefaults defaults(model);
  for (const auto& [port, carried] : now.project) {
    const auto drive = now.drive.find(port);
    if (!carried.carried || drive == now.drive.end()) continue;
    CarriedValues project = carried;
    // The enables of any other device are no configuration either engine compares.
    if (commPort < 1 || port != commPort) project.enables = drive->second.enables;
    project.datalinkWidths = drive->second.datalinkWidths;  // written with a datalink list, kept by no device
    const auto defaultOf = [&defaults, at = port](bool isVirtual, int32_t number) {
      return defaults.Of(at, isVirtual, number);
    };
    // An assembly whose links are all empty links nothing, whether a side holds it so or holds none of it.
    CarriedValues held = drive->second;
    for (CarriedValues* side : {&project, &held})
      std::erase_if(side->assemblyLinks, [](const auto& links) {
        return std::all_of(links.second.begin(), links.second.end(), [](int32_t link) { return link == 0; });
      });
    if (!ChangedValues(project, held, defaultOf).empty()) return false;
  }
  return true;
}

// What the project's apply would give back of what the run took: the module's address in the host project is
// copied into its communication module's configured address (as the model does before every apply, here first so
// that the verdict judges what the project keeps), and each value the run had changed in the project that this
// copy changed again and that still differs from the drive's is returned, with both values.
std::vector<AccountDifference> KeepModuleAddress(const VerdictInputs& in) {
  std::vector<AccountDifference> givenBack;
  if (in.model == nullptr) return givenBack;
  const TransferSnapshot taken = TakeTransferSnapshot(in.module, in.drivePath);
  int unused = 0;
  if (FAILED(in.model->DoCommand(drive_module::kModuleWorking, drive_module::kCmdSyncHostAddress, 0, 0, &unused)))
    return givenBack;
  const TransferSnapshot kept = TakeTransferSnapshot(in.module, in.drivePath);
  std::optional<ProjectSide> side;
  // A port the project held no device at before the run (its communication module moved there by the run) held
  // none of its values either: what the run took there is judged as any other taken value.
  const CarriedValues heldNone;
  for (const auto& [port, values] : kept.project) {
    const auto found = in.transfersBefore.project.find(port);
    const auto run = taken.project.find(port);
    const auto drive = kept.drive.find(port);
    if (run == taken.project.end() || drive == kept.drive.end()) continue;
    const CarriedValues& before = found == in.transfersBefore.project.end() ? heldNone : found->second;
    const auto valueIn = [](const CarriedValues& carried, int32_t number) {
      const auto found = carried.parameters.find(number);
      return found == carried.parameters.end() ? std::optional<int32_t>() : std::optional<int32_t>(found->second);
    };
    for (const auto& [number, value] : values.parameters) {
      const std::optional<int32_t> wasTaken = valueIn(run->second, number), held = valueIn(drive->second, number);
      if (wasTaken == valueIn(before, number) || wasTaken == value || !held || *held == value) continue;
      if (!side) side = ReadProjectSide(in.model, in.module);
      const auto text = [&, at = port, parameter = number](int32_t shown) {
        const std::string named = side->valueText ? side->valueText(at, parameter, shown) : std::string();
        return named.empty() ? std::to_string(shown) : named;
      };
      std::string name = side->nameOf ? side->nameOf(port, number) : std::string();
      if (name.empty()) name = "Parameter " + std::to_string(number);
      givenBack.push_back({DifferenceKind::Parameter, port, name, text(value), text(*held), {}});
    }
  }
  return givenBack;
}

// The engine's own verdict, from what the host saw of its run.
CompareEnd EngineVerdict(const CompareOptions& options, bool scripted, CompareWatch& watch, const RunEnd& run,
                         std::string& result) {
  if (options.dialogs) return DialogsRunEnd(run.state, scripted, watch, GetCurrentThreadId(), result);
  if (run.finished) {
    result = watch.questions.empty() ? "in sync" : "finished";
    return watch.questions.empty() ? CompareEnd::InSync : CompareEnd::Resolved;
  }
  if (watch.stoppedByScript || !watch.questions.empty()) {
    // A question left unanswered, or cancelled on its page, leaves what it asked about.
    result = (watch.differingPorts.empty() ? std::string("differences found")
                                           : "differences found at port " + watch.differingPorts) +
             "; stopped by the script, nothing written" +
             (watch.stoppedByScript || run.ending.empty() ? std::string() : " (" + OneLineText(run.ending) + ")");
    return CompareEnd::DifferencesLeft;
  }
  // Stopped with a reason, which the report judges with the account.
  result = run.ending.empty() ? std::string("the comparison ended") : OneLineText(run.ending);
  return CompareEnd::NotCompared;
}

}  // namespace

void JudgeByIdentity(CompareEnd& end, std::string& result, bool dialogs, bool noDatabase, const std::string& identity) {
  if (end == CompareEnd::NotCompared && !dialogs && !noDatabase && !identity.empty()) {
    end = CompareEnd::DifferencesLeft;
    result += " (" + identity + ")";
  }
}

void JudgeByMovedValues(std::string& result, bool moved) {
  if (moved)
    for (const char* nothing : {"stopped by the script, nothing written"})
      if (const size_t at = result.find(nothing); at != std::string::npos)
        result.replace(at, std::strlen(nothing), "stopped by the script, after what it chose before");
}

void JudgeStopAfterChoices(CompareEnd& end, std::string& result, bool cancelledAfterChoice, bool moved,
                           bool noDatabase, const std::vector<AccountDifference>& differences,
                           const std::string& identity, const std::function<bool()>& carriedValuesAgree) {
  if (end == CompareEnd::DifferencesLeft && (cancelledAfterChoice || moved) && !noDatabase && differences.empty() &&
      identity.empty() && carriedValuesAgree()) {
    end = CompareEnd::Resolved;
    result = std::string("finished (what the script chose went through; ") +
             (cancelledAfterChoice ? "the Cancel" : "the stop") + " after it left no difference)";
  }
}

std::vector<std::string> JudgeByAccount(CompareEnd& end, std::string& result,
                                        const std::vector<AccountDifference>& differences,
                                        const std::vector<std::string>& shown) {
  std::vector<std::string> unnamed;
  std::string ports;
  std::set<int> named;
  // Every port that still differs is named in the result, whether the run's own lines showed its differences or
  // the account names them below.
  for (const AccountDifference& difference : differences) {
    if (named.insert(difference.port).second) ports += (ports.empty() ? "" : ", ") + std::to_string(difference.port);
    if (!AlreadyNamed(shown, difference)) unnamed.push_back(AccountLine(difference));
  }
  if (!differences.empty() && end != CompareEnd::DifferencesLeft) {
    const std::string found = "differences found at port " + ports;
    result = end == CompareEnd::InSync ? found + " (" + kInSyncOverruled + ")" : found + "; " + result;
    // A transfer went through and left a virtual parameter: no upload or download moves those (they are the
    // device's own table, in no configuration either side transfers), so the run says so rather than leaving
    // the user to try again.
    if (end == CompareEnd::Resolved) {
      std::string unmoved;
      for (const AccountDifference& difference : differences)
        if (difference.kind == DifferenceKind::VirtualParameter)
          unmoved += (unmoved.empty() ? "" : ", ") + ("port " + std::to_string(difference.port) + ": " + difference.what);
      if (!unmoved.empty()) result += "; no transfer moves a virtual parameter (" + unmoved + ")";
    }
    end = CompareEnd::DifferencesLeft;
  }
  return unnamed;
}

void JudgeByKeptAddress(CompareEnd& end, std::string& result, const std::vector<AccountDifference>& givenBack) {
  if (givenBack.empty() || end == CompareEnd::NotCompared) return;
  std::string ports, lines;
  std::set<int> named;
  for (const AccountDifference& difference : givenBack) {
    lines += (lines.empty() ? "" : ", ") + AccountLine(difference);
    if (named.insert(difference.port).second) ports += (ports.empty() ? "" : ", ") + std::to_string(difference.port);
  }
  if (end != CompareEnd::DifferencesLeft) result = "differences found at port " + ports + "; " + result;
  end = CompareEnd::DifferencesLeft;
  result += "; no upload takes the address the drive's communication module is configured with: the project keeps "
            "its module's address there, which its path to the drive uses (" + lines + ")";
}

void JudgeMissingDrive(std::string& result, bool driveAnswers, const std::string& drivePath) {
  if (!driveAnswers) result = "no drive answered at the drive's path " + drivePath + " (" + result + ")";
}

bool ReportVerdict(Report& report, CompareWatch& watch, const RunEnd& run, bool scripted, const VerdictInputs& in) {
  for (const std::string& question : watch.questions) report.Step("compare", in.name + ": question " + question);
  std::string result;
  CompareEnd end = EngineVerdict(in.options, scripted, watch, run, result);
  // A drive the server has no database for cannot be compared, whatever else differs.
  bool noDatabase = false;
  for (const drivedb::test::CallRecord& call : ServerCallsAfter(in.before, "CreateSchemaInstance"))
    noDatabase = noDatabase || call.hr == DDB_E_NO_DATABASE;
  const DriveAccount account = AccountOfDrive(in.model, in.module, in.drivePath);
  JudgeByIdentity(end, result, in.options.dialogs, noDatabase, account.identity);
  // A run that could not compare is not applied: its project is left as it is.
  const std::vector<AccountDifference> givenBack =
      end == CompareEnd::NotCompared ? std::vector<AccountDifference>() : KeepModuleAddress(in);
  // What the run moved between the project and the drive.
  ParameterDefaults defaults(in.model);
  const std::string taken = TakenIntoTheProjectText(in.accountBefore, account);
  const bool moved =
      !taken.empty() ||
      !MovedValueLines(in.transfersBefore, TakeTransferSnapshot(in.module, in.drivePath), defaults).empty();
  JudgeByMovedValues(result, moved);
  // A run that asked nothing yet took a device into the project on the way (an upload of the whole drive removes
  // a peripheral the drive lacks without a question) went through with a change: not a drive found in sync.
  if (end == CompareEnd::InSync && !taken.empty()) {
    end = CompareEnd::Resolved;
    result = "finished (state 9: went through, taking into the project what it names)";
  }
  JudgeStopAfterChoices(end, result, watch.cancelledAfterChoice, moved, noDatabase, account.differences,
                        account.identity, [&] {
                          return CarriedValuesAgree(in.module, in.drivePath,
                                                    ReadProjectSide(in.model, in.module).commPort, in.model);
                        });
  // A line the engine did not show says whose it is, so that what the engine named itself stays apart.
  if (!noDatabase)
    for (const std::string& line : JudgeByAccount(end, result, account.differences, in.shown))
      report.Dialog(std::string(kAccountLinePrefix) + line);
  JudgeByKeptAddress(end, result, givenBack);
  if (end == CompareEnd::NotCompared) {
    const std::shared_ptr<const devicesim::Network> network = KeptHostNetwork(in.networkFile, nullptr);
    JudgeMissingDrive(result, network == nullptr || DeviceAnswersAt(*network, in.drivePath), in.drivePath);
    report.Failed("compare", in.name + ": " + result);
    return false;
  }
  report.Step("compare", in.name + ": " + result);
  if (!taken.empty()) report.Step("compare", in.name + ": taken into the project: " + taken);
  if (end == CompareEnd::DifferencesLeft && in.options.differencesInExitCode) report.DifferencesLeft();
  return true;
}

std::vector<std::string> ReportShownLines(Report& report, CompareWatch& watch, IDriveModule* model, uint64_t before) {
  std::vector<std::string> shown;
  for (const drivedb::test::CallRecord& call : ServerCallsAfter(before, "ShowCompareReportList")) {
    // The titles of the report's two columns, as the user reads them above the values.
    if (const std::string titles = CompareReportColumns(call); !titles.empty())
      report.Dialog("compare report columns: " + titles);
    const auto named = watch.reportLines.find(call.sequence);
    const std::vector<std::string> lines =
        named != watch.reportLines.end() ? named->second : CompareReportLines(model, call);
    if (lines.empty()) report.Dialog("compare report: no difference listed");
    for (const std::string& line : lines) report.Dialog("compare report: " + line);
    shown.insert(shown.end(), lines.begin(), lines.end());
  }
  std::lock_guard<std::mutex> hold(watch.modalsLock);
  for (const std::string& titles : watch.shownColumns) report.Dialog("compare report columns: " + titles);
  for (const std::string& line : watch.shownLines) report.Dialog("compare report: " + line);
  shown.insert(shown.end(), watch.shownLines.begin(), watch.shownLines.end());
  return shown;
}

}  // namespace host::drivehost
