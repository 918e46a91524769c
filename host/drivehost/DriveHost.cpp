// drivehost's command line: global options, the commands and their arguments.
#include "DriveHost.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "Catalogue.h"
#include "DefaultNetwork.h"
#include "host/PanelFramework.h"
#include "FileText.h"
#include "kpl/kpllog.h"
#include "kpl/test/faults.h"
#include "kpl/win32.h"

namespace host::drivehost {

namespace {

// Each command with its arguments, as `--help` and `COMMAND --help` print them, and, for `COMMAND --help`, its
// options with their defaults and the exit codes it can give.
struct CommandSynopsis {
  const char* name;
  const char* synopsis;
  const char* options;    // one line per option, each with its default; empty: the command takes none
  const char* exitCodes;  // the codes beyond 0 success and 1 usage
};
// Every command that opens or creates a project closes it and checks that each plug-in can unload.
constexpr char kStepOrLeak[] = "2 a step failed (a file that cannot be read or written included), 4 leak or unbalanced "
                               "registration";
const CommandSynopsis kCommands[] = {
    {"register", "register [--with TEST_LIBRARY]",
     "  --with TEST_LIBRARY  also install a built test library and register it after the deliverables (default: "
     "none)\n",
     "2 a step failed"},
    {"new", "new FILE [--version N] [--controller NAME] [--force]",
     "  --version N          the project file version, 1 to 21 (default: 21)\n"
     "  --controller NAME    the controller's name (default: the name the network gives it)\n"
     "  --force              replace an existing FILE (default: an existing FILE is refused)\n",
     kStepOrLeak},
    {"open", "open FILE [--import] [--convert]",
     "  --import             open it as an import, each drive module validated (default: off)\n"
     "  --convert            convert an older project as a command that saves it would, saving nothing (default: "
     "off, the project read as its file holds it)\n",
     kStepOrLeak},
    {"add", "add FILE --type T --name N --address A [--code C] [--parent P] [--config-id ID] [--from-file F]\n"
            "      [--no-define] [--ui SCRIPT]",
     "  --type T             the product type (required)\n"
     "  --name N             the module's name (required)\n"
     "  --address A          its address on the network it joins (required)\n"
     "  --code C             the product code (default: the catalogue's default code of the type)\n"
     "  --parent P           the bridge module it sits under (default: the controller's network)\n"
     "  --config-id ID       the configuration id (default: the catalogue's default of the type)\n"
     "  --from-file F        a readable drive file whose name the module keeps (default: none)\n"
     "  --no-define          skip the module definition (default: the definition runs)\n"
     "  --ui SCRIPT          a UI script for the definition (default: its dialog is dumped and cancelled)\n",
     kStepOrLeak},
    {"define", "define FILE MODULE [--ui SCRIPT]",
     "  --ui SCRIPT          a UI script for the dialog (default: the dialog is dumped and cancelled)\n", kStepOrLeak},
    {"save", "save FILE [--include-pending]",
     "  --include-pending    also write the working layer, for diagnosis (default: the committed layer only)\n",
     kStepOrLeak},
    {"apply", "apply FILE MODULE", "", kStepOrLeak},
    {"revert", "revert FILE MODULE", "", kStepOrLeak},
    {"delete", "delete FILE MODULE", "", kStepOrLeak},
    {"event", "event FILE MODULE NAME [ARGS]", "", kStepOrLeak},
    {"page", "page FILE MODULE [--page drive|portconfig] [--ui SCRIPT] [--refresh]",
     "  --page drive|portconfig  the page to open (default: drive)\n"
     "  --ui SCRIPT          a UI script acting on the page (default: none, the page is dumped and closed)\n"
     "  --refresh            refresh the page before it is dumped (default: off)\n",
     kStepOrLeak},
    {"diag", "diag FILE MODULE [--ui SCRIPT]",
     "  --ui SCRIPT          a UI script for the panel (default: the panel is dumped and cancelled)\n", kStepOrLeak},
    {"path", "path FILE MODULE", "", kStepOrLeak},
    {"online", "online FILE [--mode M]", "  --mode M             the controller's online mode, 1 to 6 (default: 1)\n",
     kStepOrLeak},
    {"offline", "offline FILE", "", kStepOrLeak},
    {"compare", "compare FILE MODULE [--ui SCRIPT] [--engine worker|dialogs] [--download] [--port P [--all]] [--timeout S]",
     "  --ui SCRIPT          a UI script answering the questions (default: the built-in one, which cancels each)\n"
     "  --engine worker|dialogs  the page's own comparison or its comparison command (default: worker)\n"
     "  --download           with dialogs: download instead of upload (default: upload)\n"
     "  --port P             with dialogs: that port's command, 0 to 14 (default: every port)\n"
     "  --all                with --port: that port's menu's Upload All or Download All (default: the port's own)\n"
     "  --timeout S          seconds to wait for the end, 1 to 3600 (default: 120)\n",
     "1 also differences found and left, 2 the comparison could not run or a step failed, 3 time-out, 4 leak or "
     "unbalanced registration"},
    {"show", "show FILE [MODULE] [--props] [--scripts] [--types] [--tags] [--instance-xml] [--calls] [--working]",
     "  --props, --scripts, --types, --tags, --instance-xml  what to print of each module (default: none of them)\n"
     "  --calls              the host calls recorded since the start (default: off)\n"
     "  --working            the working layer instead of the committed one (default: off)\n",
     kStepOrLeak},
    {"session", "session SCRIPT", "",
     "2 a line failed or has bad arguments (the lines after it do not run; what the lines before it changed is "
     "saved), 3 time-out, 4 leak or unbalanced registration"},
    {"run", "run (the default)", "", "2 a step failed, 3 time-out, 4 leak or unbalanced registration"},
};
const char kGlobalOptions[] =
    "drivehost [--call-log FILE] [--fault SPEC]... [--answer SPEC]... [--refuse MODULE:INTERFACE]...\n"
    "                 [--plain-extension] [--network FILE]";
// The global options that take a value, and the one that does not.
const char* const kGlobalValueOptions[] = {"--call-log", "--fault", "--answer", "--refuse", "--network"};
constexpr char kPlainExtension[] = "--plain-extension";
// The options of the commands that take a value.
const char* const kCommandValueOptions[] = {"--with", "--version", "--controller", "--type", "--name",
                                            "--address", "--code", "--parent", "--config-id", "--from-file",
                                            "--ui", "--page", "--mode", "--engine", "--port", "--timeout"};
// The options whose value names a file: an empty name is none, and would be taken as the option left out.
const char* const kFileOptions[] = {"--call-log", "--network", "--with", "--from-file", "--ui"};
// The global options given once at most (--fault, --answer and --refuse add a rule each time).
const char* const kGlobalOnceOptions[] = {"--call-log", "--network", "--plain-extension"};

std::string EmptyFileName(const std::string& option) {
  return option + " takes a file name, not an empty one (leave the option out for its default)";
}

std::string UsageText() {
  std::string text = std::string("usage: ") + kGlobalOptions + " COMMAND ...\ncommands:\n";
  for (const CommandSynopsis& command : kCommands) {
    text += std::string("  ") + command.synopsis + "\n";
    if (std::string(command.name) == "event") text += "      NAME: " + EventNames() + "\n";
  }
  return text + "  --help | --version | COMMAND --help\n";
}

const CommandSynopsis* FindCommand(const std::string& name) {
  for (const CommandSynopsis& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

std::string CommandUsage(const CommandSynopsis& command) {
  return std::string("usage: drivehost [OPTIONS] ") + command.synopsis + "\n(drivehost --help lists every command and option)\n";
}

// COMMAND --help: the usage line, the options with their defaults and the exit codes.
std::string CommandHelp(const CommandSynopsis& command) {
  std::string text = std::string("usage: drivehost [OPTIONS] ") + command.synopsis + "\n";
  text += command.options[0] != '\0' ? std::string("options:\n") + command.options : "options: none\n";
  if (std::string(command.name) == "event") text += "NAME, the event: " + EventNames() + "\n";
  text += std::string("exit codes: 0 success, 1 usage (a bad command line: nothing ran), ") + command.exitCodes + "\n";
  return text + "(drivehost --help lists every command and drivehost's own options)\n";
}

bool IsOneOf(const std::string& word, const auto& list) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

bool LooksLikeOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// Why the arguments of `command` cannot be right before any is read, or empty: an option of drivehost itself
// after the command, an option without its value or with an empty file name, an option given twice.
std::string MisplacedOption(const std::string& command, const std::vector<std::string>& args) {
  std::set<std::string> given;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsOneOf(args[i], kGlobalValueOptions) || args[i] == kPlainExtension)
      return args[i] + " is an option of drivehost itself, not of " + command +
             ": give it before the command (drivehost " + args[i] +
             (args[i] == kPlainExtension ? "" : " VALUE") + " " + command + " ...)";
    const bool option = args[i].rfind("--", 0) == 0;
    if (option && !given.insert(args[i]).second) return args[i] + " is given twice";
    if (!IsOneOf(args[i], kCommandValueOptions)) continue;
    if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0) return args[i] + " needs a value";
    if (args[i + 1].empty() && IsOneOf(args[i], kFileOptions)) return EmptyFileName(args[i]);
    ++i;  // its value, which is no option whatever it holds
  }
  return {};
}

// The value after `name` in args (and removes both), or empty.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) {
      value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
  return false;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == name) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

// Product types and codes are 16-bit numbers of a device's identity.
constexpr long long kHighestProductNumber = 0xFFFF;

}  // namespace

bool ParseDecimal(const std::string& text, long long lowest, long long highest, LONG& value) {
  // Digits only, after an optional minus: a leading zero is no octal prefix and "0x" no hexadecimal one, since
  // a user writes numbers as decimal ("021" is 21).
  const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
  if (first == text.size() || text.size() - first > 18) return false;
  if (!std::all_of(text.begin() + static_cast<long>(first), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long long parsed = std::stoll(text);
  if (parsed < lowest || parsed > highest) return false;
  value = static_cast<LONG>(parsed);
  return true;
}

std::string DecimalRange(long long lowest, long long highest) {
  return std::to_string(lowest) + " to " + std::to_string(highest) + ", written in decimal";
}

bool IsScriptCommand(const std::string& word) {
  static const char* const scriptOnly[] = {"fault", "answer", "refuse", "state"};
  return FindCommand(word) != nullptr || IsOneOf(word, scriptOnly);
}

DriveHost::DriveHost() {
  m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
  Runtime().uiThread = GetCurrentThreadId();
}

DriveHost::~DriveHost() {
  CloseProject();
  ReleaseNetworkStandIns();
  if (m_communicationLayer != nullptr) FreeLibrary(m_communicationLayer);
  Runtime().uiThread = 0;
  if (m_comInitialised) CoUninitialize();
}

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The interfaces --refuse takes: those a plug-in asks the host's objects for, by the names the README gives them.
// IPort2 shares its identity with IModule2 (the declarations give both one IID), so refusing either refuses both.
struct RefusableInterface {
  const char* name;
  const IID* iid;
};
const RefusableInterface kRefusableInterfaces[] = {
    {"IModule", &IID_IModule}, {"IModule2", &IID_IModule2}, {"IModule3", &IID_IModule3}, {"IModule5", &IID_IModule5},
    {"IModuleInternal", &IID_IModuleInternal}, {"IModuleInternal4", &IID_IModuleInternal4},
    {"IModuleProfile2", &IID_IModuleProfile2}, {"ICompositeModule", &IID_ICompositeModule},
    {"ICompositeModuleCommit", &IID_ICompositeModuleCommit}, {"ITopology", &IID_ITopology},
    {"IExtendedProperties", &IID_IExtendedProperties}, {"IDrivesADCSettings", &IID_IDrivesADCSettings},
    {"ISafety", &IID_ISafety}, {"ISafetyDrivesKPLOnly", &IID_ISafetyDrivesKPLOnly}, {"IModuleSafety", &IID_IModuleSafety},
    {"IControllerSafetyInfo", &IID_IControllerSafetyInfo}, {"IProfileServices", &IID_IProfileServices},
    {"IModuleConnectionOptions", &IID_IModuleConnectionOptions}, {"IConfigurableCIPKey2", &IID_IConfigurableCIPKey2},
    {"IModuleDefinitionApply", &IID_IModuleDefinitionApply}, {"ITypeDefinition", &IID_ITypeDefinition},
    {"ITypeDefinitionInternal2", &IID_ITypeDefinitionInternal2}, {"IConnection", &IID_IConnection},
    {"IConnection3", &IID_IConnection3}, {"ITag", &IID_ITag}, {"ITagInitialize", &IID_ITagInitialize},
    {"IPort", &IID_IPort}, {"IPort2", &IID_IPort2}, {"IConfigScript", &IID_IConfigScript},
    {"IConfigScriptMessageList", &IID_IConfigScriptMessageList}, {"ISupportErrorInfo", &IID_ISupportErrorInfo},
    {"IConnectionPointContainer", &IID_IConnectionPointContainer}, {"IPVParent", &IID_IPVParent},
    {"IPVTessarProperties", &IID_IPVTessarProperties}, {"IPVModDefParent", &IID_IPVModDefParent},
    {"IPVDlgManager", &IID_IPVDlgManager}, {"IPVPropPageEnum", &IID_IPVPropPageEnum}};

std::vector<std::string> RefusableInterfaces() {
  std::vector<std::string> names;
  for (const RefusableInterface& refusable : kRefusableInterfaces) names.push_back(refusable.name);
  return names;
}

// Why a fault or answer `rule` of `option` can never match a call: an interface no host object is called through,
// or a method it does not have, named with what there is; or "".
std::string UnknownHostMethod(const std::string& option, const std::string& value, const FaultRule& rule) {
  if (!IsHostInterface(rule.iface))
    return option + " " + value + ": " + rule.iface + " is no interface a host object is called through (" +
           Joined(HostInterfaces()) + ")";
  if (!IsHostMethod(rule.iface, rule.method))
    return option + " " + value + ": " + rule.iface + " has no method " + rule.method + " (" +
           Joined(HostMethodsOf(rule.iface)) + ")";
  return {};
}

}  // namespace

bool DriveHost::ApplyGlobalOption(const std::string& option, const std::string& value) {
  if (option == "--network") {
    std::string error;
    if (MakeHostNetwork(value, &error) == nullptr) {
      // A file that cannot be read or used is a failed step, not a wrong command line.
      m_report.Failed("network", error);
      return false;
    }
    m_networkFile = value;
    return true;
  }
  if (option == "--fault") {
    FaultRule rule;
    std::string error;
    if (!FaultTable::Parse(value, rule, &error) || !(error = UnknownHostMethod(option, value, rule)).empty()) {
      m_report.Usage(error);
      return false;
    }
    Runtime().faults.Add(rule);
    return true;
  }
  if (option == "--answer") {
    FaultRule rule;
    std::string error;
    if (!FaultTable::ParseAnswer(value, rule, &error) || !(error = UnknownHostMethod(option, value, rule)).empty()) {
      m_report.Usage(error);
      return false;
    }
    Runtime().faults.Add(rule);
    return true;
  }
  if (option == "--refuse") {
    const size_t colon = value.find(':');
    IID iid{};
    bool known = false;
    const std::string name = colon == std::string::npos ? std::string() : value.substr(colon + 1);
    for (const RefusableInterface& candidate : kRefusableInterfaces)
      if (candidate.name == name) {
        iid = *candidate.iid;
        known = true;
      }
    if (!known) {
      m_report.Usage("--refuse " + value + ": " +
                     (colon == std::string::npos ? "MODULE:INTERFACE expected"
                                                 : "\"" + name + "\" is not an interface --refuse takes") +
                     " (" + Joined(RefusableInterfaces()) + ")");
      return false;
    }
    Runtime().faults.Refuse(value.substr(0, colon), iid);
    m_refusedModules.emplace_back(value.substr(0, colon), value);
    return true;
  }
  m_report.Usage("unknown option " + option);
  return false;
}

int DriveHost::Main(const std::vector<std::string>& argv) {
  // Each command line reports alone: one run in the same process before it (as a program that runs commands
  // in-process does) leaves no step, exit code or call log behind, which would be printed again, cost more with
  // every command, and a failed one would stop every command after it from running.
  m_report = Report();
  m_usageCommand.clear();
  m_callLog.clear();
  m_callLogRefused = false;
  m_filesNotWrittenShown.clear();
  m_registryRefusalShown.clear();
  std::vector<std::string> args = argv;
  // A global option given twice is refused before either is used.
  std::set<std::string> given;
  for (size_t i = 0; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (IsOneOf(args[i], kGlobalOnceOptions) && !given.insert(args[i]).second) {
      m_report.Usage(args[i] + " is given twice");
      break;
    }
    if (IsOneOf(args[i], kGlobalValueOptions)) ++i;
  }
  // Global options come before the command.
  while (m_report.Ok() && !args.empty() && args[0].rfind("--", 0) == 0) {
    const std::string option = args[0];
    if (option == "--help") {
      std::cout << UsageText();
      return kSuccess;
    }
    if (option == "--version") {
      std::cout << "drivehost " << KPL_DRIVEHOST_VERSION << "\nwrites project files of version " << kHostMajorVersion
                << "\n";
      return kSuccess;
    }
    if (option == kPlainExtension) {
      m_aggregate = false;
      args.erase(args.begin());
      continue;
    }
    if (args.size() < 2) {
      m_report.Usage(option + " needs a value");
      break;
    }
    if (args[1].empty() && IsOneOf(option, kFileOptions)) {
      m_report.Usage(EmptyFileName(option));
      break;
    }
    if (option == "--call-log") {
      m_callLog = args[1];
      Runtime().log.SetRecording(true);
      // A file the log could not be written to fails the command before anything runs.
      if (const std::string why = WhyFileCannotBeWritten(m_callLog); !why.empty()) {
        m_report.Failed("call log", why + "; the command did not run (name a regular file, a link to one or a device)");
        m_callLogRefused = true;  // never written
        break;
      }
    } else if (!ApplyGlobalOption(option, args[1])) {
      break;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (m_report.Ok()) {
    if (args.empty()) args.push_back("run");
    // COMMAND --help: that command's usage, and nothing run.
    const CommandSynopsis* command = FindCommand(args.front());
    if (command != nullptr && std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
      std::cout << CommandHelp(*command);
      return kSuccess;
    }
    if (args.front() == "show" && std::find(args.begin(), args.end(), "--calls") != args.end()) Runtime().log.SetRecording(true);
    // Every command but register builds modules from the catalogue.
    if (args.front() != "register" && !Catalogue::BuiltinError().empty())
      m_report.Failed("catalogue", Catalogue::BuiltinError());
    else if ((args.front() == "register" || args.front() == "run" || CheckRegisteredLibraries()) && PlaceServerNetwork())
      DispatchReportingExceptions(args);
  }
  if (m_report.UsageError()) {
    const CommandSynopsis* command = FindCommand(m_usageCommand);
    std::cerr << (command != nullptr ? CommandUsage(*command) : UsageText());
  }
  // The project is closed before the report is written, so that what its close finds (a sink left advised, a
  // plug-in that cannot unload) is in the report and its exit code.
  const std::vector<std::u16string> output = m_project ? m_project->output : std::vector<std::u16string>();
  m_keepLibraries = false;
  CloseProject();
  ReportJournalledProblems();
  if (const std::string problem = KplLogFileWriteProblem(); !problem.empty())
    m_report.Warn("log", problem + "; the log file lacks entries of this command");
  if (!m_callLog.empty() && !m_callLogRefused) {
    std::string error;
    if (!ReplaceFile(m_callLog, Runtime().log.JsonLines(), &error)) m_report.Failed("call log", error);
  }
  std::cout << m_report.Text(output);
  return m_report.Code();
}

void DriveHost::DispatchReportingExceptions(const std::vector<std::string>& args) {
  try {
    Dispatch(args, false);
  } catch (const std::exception& failure) {
    m_report.Failed(args.front(), failure.what());
  }
}

void DriveHost::ReportFilesNotWritten() {
  for (const kpl::test::JournalEntry& entry : kpl::test::journal())
    if (entry.category == "file" && entry.api == "not written" && m_filesNotWrittenShown.insert(Utf8(entry.text)).second)
      m_report.Failed("write", Utf8(entry.text));
}

void DriveHost::ReportJournalledProblems() {
  ReportFilesNotWritten();
  // The registry store tells what it refused (a malformed store kept aside, a folder it cannot lock) in the
  // platform's journal, and the drive database server a data file it could not use (which its callers know
  // only as a server they cannot find); the user sees each once, here and in the log file.
  std::set<std::string> shown;
  for (const kpl::test::JournalEntry& entry : kpl::test::journal()) {
    std::string name, text;
    if (entry.category == "registry" && Utf8(entry.text) != m_registryRefusalShown) {
      name = "registry";
      text = entry.api + ": " + Utf8(entry.text);
    } else if (entry.category == "drivedb" && entry.api == "data") {
      name = "drive database server";
      text = Utf8(entry.text) + "; the server has no device data: run drivehost register to install its data again";
    }
    if (name.empty() || !shown.insert(text).second) continue;
    m_report.Warn(name, text);
    KplLog(1, (name + " " + text).c_str(), "drivehost", "ReportJournalledProblems", __LINE__);
  }
  kpl::test::clearJournal();
}

namespace {

// What stays of the arguments once a command took its options: its file and module names, never an option.
std::string UnknownOption(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (LooksLikeOption(arg)) return "unknown option " + arg;
  return {};
}

// Takes the FILE a command on a project file names first out of `args`: why they name none, or empty.
std::string TakeFileArgument(std::vector<std::string>& args, std::string& file) {
  if (args.empty()) return "FILE expected";
  // A name that begins with "-" is an option misplaced or mistyped, never a file to create or replace (a
  // file of such a name is given as ./-name).
  if (LooksLikeOption(args.front()))
    return "FILE expected first, not the option " + args.front() + " (a file named so is given as ./" +
           args.front() + ")";
  file = args.front();
  args.erase(args.begin());
  // An empty word names no file and no module: never taken as the name left out.
  if (file.empty()) return "FILE expected, not an empty name";
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].empty() && (i == 0 || !LooksLikeOption(args[i - 1])))
      return "an empty name (\"\") names no module";
  return {};
}

}  // namespace

int DriveHost::UsageError::operator()(const std::string& why) const {
  host.m_report.Usage(command + ": " + why);
  host.m_usageCommand = command;
  return kUsage;
}

int DriveHost::Dispatch(const std::vector<std::string>& argv, bool inSession) {
  std::vector<std::string> args = argv;
  const std::string command = args.front();
  args.erase(args.begin());
  const UsageError usage{*this, command};
  if (const std::string misplaced = MisplacedOption(command, args); !misplaced.empty()) return usage(misplaced);
  if (command == "register") return RegisterCommand(args, usage);
  if (command == "run") return RunCommand(args, inSession, usage);
  if (command == "session") return SessionCommand(args, inSession, usage);
  if (command == "fault" || command == "answer" || command == "refuse")
    return GlobalOptionCommand(command, args, usage);
  if (command == "state") return StateCommand(args, usage);
  static const char* const readingCommands[] = {"open", "show", "path", "event", "diag", "online", "offline"};
  m_readOnly = !inSession && IsOneOf(command, readingCommands);
  static const char* const fileCommands[] = {"new", "open", "add", "save", "apply", "revert", "delete", "event", "show",
                                             "page", "diag", "define", "path", "online", "offline",
                                             "compare"};
  if (std::find(std::begin(fileCommands), std::end(fileCommands), command) == std::end(fileCommands))
    return usage("unknown command");
  std::string file;
  if (const std::string problem = TakeFileArgument(args, file); !problem.empty()) return usage(problem);
  if (command == "new") return NewCommand(file, args, usage);
  if (command == "open") return OpenCommand(file, args, usage);
  if (command == "add") return AddCommand(file, args, inSession, usage);
  if (command == "save") return SaveCommand(file, args, usage);
  if (command == "apply" || command == "revert" || command == "delete")
    return ModuleChangeCommand(command, file, args, inSession, usage);
  if (command == "event") return EventCommand(file, args, usage);
  if (command == "page") return PageCommand(file, args, inSession, usage);
  if (command == "define") return DefineCommand(file, args, inSession, usage);
  if (command == "diag") return DiagCommand(file, args, usage);
  if (command == "online" || command == "offline") return ModeCommand(command, file, args, usage);
  if (command == "compare") return CompareCommand(file, args, inSession, usage);
  if (command == "path") return PathCommand(file, args, usage);
  if (command == "show") return ShowCommand(file, args, usage);
  return usage("unknown command");
}

// register: the registration of the deliverables, and of a test library after them.
int DriveHost::RegisterCommand(std::vector<std::string>& args, const UsageError& usage) {
  std::string testLibrary;
  TakeOption(args, "--with", testLibrary);
  if (!args.empty()) return usage(UnknownOption(args).empty() ? "unexpected " + args.front() : UnknownOption(args));
  if (!Register()) return kStepFailed;
  return testLibrary.empty() || RegisterTestLibrary(testLibrary) ? kSuccess : kStepFailed;
}

// run: the main road.
int DriveHost::RunCommand(std::vector<std::string>& args, bool inSession, const UsageError& usage) {
  if (inSession) return usage("not inside a session");
  if (!args.empty()) return usage("run takes no arguments: " + args.front());
  return Run() ? kSuccess : kStepFailed;
}

// session: the lines of a script, one project open throughout.
int DriveHost::SessionCommand(std::vector<std::string>& args, bool inSession, const UsageError& usage) {
  if (inSession) return usage("not inside a session");
  if (args.size() != 1 || LooksLikeOption(args[0]) || args[0].empty())
    return usage(UnknownOption(args).empty()
                     ? "one SCRIPT expected" + std::string(args.size() == 1 ? ", not an empty name" : "")
                     : UnknownOption(args));
  // A script that cannot be read (a folder included) is a failed step, as any file is.
  return Session(args[0]) ? kSuccess : kStepFailed;
}

// fault, answer and refuse: a global option given as a session line.
int DriveHost::GlobalOptionCommand(const std::string& command, std::vector<std::string>& args,
                                   const UsageError& usage) {
  if (args.size() != 1) return usage("one specification");
  if (!ApplyGlobalOption("--" + command, args[0])) return kUsage;
  // A refusal given while a project is open is checked at once, against it and what the session adds.
  return command != "refuse" || !m_project || CheckRefusedModules() ? kSuccess : kStepFailed;
}

// state: the controller's and the project's state, set as given.
int DriveHost::StateCommand(std::vector<std::string>& args, const UsageError& usage) {
  for (const std::string& item : args) {
    const size_t eq = item.find('=');
    LONG value = 0;
    if (eq == std::string::npos || !ParseDecimal(item.substr(eq + 1), INT32_MIN, INT32_MAX, value))
      return usage("state KEY=NUMBER..., each NUMBER " + DecimalRange(INT32_MIN, INT32_MAX));
    const std::string key = item.substr(0, eq);
    if (!m_project) return usage("no project");
    ControllerState& c = m_project->controller;
    if (key == "mode") c.mode = value;
    else if (key == "redundancy") c.redundancy = value;
    else if (key == "locked") c.locked = value != 0;
    else if (key == "signed") c.signedConfiguration = value != 0;
    else if (key == "safety") c.safetyController = value != 0;
    else if (key == "view") m_project->view = value != 0;
    else if (key == "childChange") m_project->childChangeEvents = value != 0;
    else return usage("unknown state " + key);
  }
  m_report.Step("state", "set");
  return kSuccess;
}

int DriveHost::NewCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage) {
  std::string version = "21", controller;
  TakeOption(args, "--version", version);
  // An empty name is none: the network's own name is had by leaving the option out.
  if (TakeOption(args, "--controller", controller) && controller.empty())
    return usage(std::string("--controller takes a name (") + kTagNameRule + "), not an empty one");
  if (const std::string problem = TagNameProblem(Utf16(controller), "controller"); !controller.empty() && !problem.empty())
    return usage("the controller name \"" + controller + "\" " + problem);
  const bool replace = TakeFlag(args, "--force");
  LONG major = 0;
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (!args.empty()) return usage("unexpected " + args.front());
  if (!ParseDecimal(version, 1, INT32_MAX, major))
    return usage("--version takes a project file version, " + DecimalRange(1, kHostMajorVersion));
  if (const std::string problem = ProjectVersionProblem(major); !problem.empty())
    return usage("--version " + version + " " + problem + ": give " + DecimalRange(1, kHostMajorVersion));
  return New(file, major, controller, replace) && SaveUnlessFailed(file) ? kSuccess : kStepFailed;
}

int DriveHost::OpenCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage) {
  const bool import = TakeFlag(args, "--import");
  // --convert opens the file as a command that may save it does: an older project is converted (and
  // validated), which the step shows; open itself saves nothing.
  const bool convert = TakeFlag(args, "--convert");
  if (convert) m_readOnly = false;
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (!args.empty()) return usage("unexpected " + args.front());
  if (!Open(file, import)) return kStepFailed;
  // The preview says what a save would do: one that would lose what the file holds is refused as the save is.
  if (convert)
    if (const std::string lost = ConversionLossProblem(*m_project); !lost.empty()) {
      m_report.Failed("convert", file + ": " + lost, E_FAIL);
      return kStepFailed;
    }
  if (convert && m_project->convertedFrom == 0)
    m_report.Step("convert", std::filesystem::path(file).filename().string() + " holds version " +
                                 std::to_string(m_project->version) + ": nothing to convert");
  return kSuccess;
}

int DriveHost::AddCommand(const std::string& file, std::vector<std::string>& args, bool inSession,
                          const UsageError& usage) {
  AddOptions options;
  std::string type, code, name, address, parent, configId, fromFile;
  if (!TakeOption(args, "--type", type) || !TakeOption(args, "--name", name) ||
      !TakeOption(args, "--address", address))
    return usage("--type, --name and --address are required");
  options.define = !TakeFlag(args, "--no-define");
  LONG value = 0;
  if (!ParseDecimal(type, 0, kHighestProductNumber, options.productType))
    return usage("--type takes a product type, " + DecimalRange(0, kHighestProductNumber));
  if (TakeOption(args, "--code", code)) {
    if (!ParseDecimal(code, 0, kHighestProductNumber, value))
      return usage("--code takes a product code, " + DecimalRange(0, kHighestProductNumber));
    options.productCode = value;
  }
  if (TakeOption(args, "--config-id", configId)) {
    if (!ParseDecimal(configId, 0, 0xFFFFFFFFLL, value))
      return usage("--config-id takes a configuration id, " + DecimalRange(0, 0xFFFFFFFFLL));
    options.configId = value;
  }
  TakeOption(args, "--parent", parent);
  TakeOption(args, "--from-file", fromFile);
  std::string ui;
  TakeOption(args, "--ui", ui);
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (!args.empty()) return usage("unexpected " + args.front());
  // A name no module can have is a value the option never takes; one the project has already is refused by add.
  if (const std::string problem = TagNameProblem(Utf16(name), "module"); !problem.empty())
    return usage("module " + name + ": name \"" + name + "\" " + problem);
  options.name = Utf16(name);
  options.address = Utf16(address);
  options.parent = Utf16(parent);
  options.fromFile = Utf16(fromFile);
  m_namesComing.insert(options.name);
  if (!RequireProject(file)) return kStepFailed;
  if (options.define) options.definitionStep = [this, ui](Module& module) { DefineModule(module, ui); };
  if (!Add(options)) return kStepFailed;
  return SaveOrKeepForClose(file, inSession) ? kSuccess : kStepFailed;
}

int DriveHost::SaveCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage) {
  const bool pending = TakeFlag(args, "--include-pending");
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (!args.empty()) return usage("unexpected " + args.front());
  if (!RequireProject(file)) return kStepFailed;
  m_changesUnsaved = false;  // this save writes them, or reports why it cannot
  return Save(file, pending) ? kSuccess : kStepFailed;
}

int DriveHost::ModuleChangeCommand(const std::string& command, const std::string& file,
                                   std::vector<std::string>& args, bool inSession, const UsageError& usage) {
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (args.size() != 1) return usage("one MODULE expected");
  if (!RequireProject(file)) return kStepFailed;
  bool ok = command == "apply" ? Apply(args[0]) : command == "revert" ? Revert(args[0]) : Delete(args[0]);
  if (ok) ok = SaveOrKeepForClose(file, inSession);
  return ok ? kSuccess : kStepFailed;
}

int DriveHost::EventCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage) {
  if (args.size() < 2) return usage("MODULE and NAME expected");
  // The numbers after NAME may be negative; the module and the event are names.
  if (LooksLikeOption(args[0]) || LooksLikeOption(args[1]))
    return usage("unknown option " + (LooksLikeOption(args[0]) ? args[0] : args[1]));
  if (const std::string problem = EventArgumentsProblem({args.begin() + 1, args.end()}, nullptr); !problem.empty())
    return usage(problem);
  if (!RequireProject(file)) return kStepFailed;
  const std::string module = args.front();
  args.erase(args.begin());
  return Event(module, args) ? kSuccess : kStepFailed;
}

int DriveHost::PageCommand(const std::string& file, std::vector<std::string>& args, bool inSession,
                           const UsageError& usage) {
  std::string page = "drive", ui;
  TakeOption(args, "--page", page);
  TakeOption(args, "--ui", ui);
  const bool refresh = TakeFlag(args, "--refresh");
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (page != "drive" && page != "portconfig") return usage("--page takes drive or portconfig");
  if (args.size() != 1) return usage("one MODULE expected");
  if (!RequireProject(file)) return kStepFailed;
  // What the page applied (an import, an upload) is kept, as define and apply keep theirs.
  bool ok = Page(args[0], page, ui, refresh);
  if (ok) ok = SaveOrKeepForClose(file, inSession);
  return ok ? kSuccess : kStepFailed;
}

int DriveHost::DefineCommand(const std::string& file, std::vector<std::string>& args, bool inSession,
                             const UsageError& usage) {
  std::string ui;
  TakeOption(args, "--ui", ui);
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (args.size() != 1) return usage("one MODULE expected");
  if (!RequireProject(file)) return kStepFailed;
  bool ok = Define(args[0], ui);
  if (ok) ok = SaveOrKeepForClose(file, inSession);
  return ok ? kSuccess : kStepFailed;
}

int DriveHost::DiagCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage) {
  std::string ui;
  TakeOption(args, "--ui", ui);
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (args.size() != 1) return usage("one MODULE expected");
  if (!RequireProject(file)) return kStepFailed;
  return Diag(args[0], ui) ? kSuccess : kStepFailed;
}

int DriveHost::ModeCommand(const std::string& command, const std::string& file, std::vector<std::string>& args,
                           const UsageError& usage) {
  std::string modeText = "1";
  if (command == "online") TakeOption(args, "--mode", modeText);
  LONG mode = 0;
  if (command == "online" && !ParseDecimal(modeText, 1, 6, mode))
    return usage("--mode takes an online mode, " + DecimalRange(1, 6));
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (!args.empty()) return usage("unexpected " + args.front());
  if (!RequireProject(file)) return kStepFailed;
  return SetControllerMode(mode) ? kSuccess : kStepFailed;
}

int DriveHost::CompareCommand(const std::string& file, std::vector<std::string>& args, bool inSession,
                              const UsageError& usage) {
  CompareOptions options;
  std::string engine = "worker", port, timeout;
  TakeOption(args, "--ui", options.uiScript);
  TakeOption(args, "--engine", engine);
  options.download = TakeFlag(args, "--download");
  LONG value = 0;
  if (TakeOption(args, "--port", port)) {
    if (!ParseDecimal(port, 0, 14, value)) return usage("--port takes a port, " + DecimalRange(0, 14));
    options.port = static_cast<int>(value);
  }
  if (TakeOption(args, "--timeout", timeout)) {
    if (!ParseDecimal(timeout, 1, 3600, value)) return usage("--timeout takes seconds, " + DecimalRange(1, 3600));
    options.timeoutSeconds = static_cast<int>(value);
  }
  if (engine != "worker" && engine != "dialogs") return usage("--engine takes worker or dialogs");
  options.dialogs = engine == "dialogs";
  options.allPorts = TakeFlag(args, "--all");
  if ((options.download || options.port >= 0) && !options.dialogs)
    return usage("--download and --port choose the page's command: with --engine dialogs");
  if (options.allPorts && options.port < 0) return usage("--all picks from the menu of a port: with --port P");
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (args.size() != 1) return usage("compare FILE MODULE: one MODULE expected");
  options.module = args[0];
  if (!RequireProject(file)) return kStepFailed;
  host::Module* module = FindDriveModule(options.module, "compare");
  if (module == nullptr) return kStepFailed;
  std::string noPath;
  const std::string drivePath = ModuleDrivePath(*module, &noPath);
  const TransferSnapshot before = TakeTransferSnapshot(*module, drivePath);
  bool ok = CompareModule(options);
  if (ok) ok = Apply(options.module);
  if (ok) ReportMovedValues(*module, before, TakeTransferSnapshot(*module, drivePath), !options.uiScript.empty());
  if (ok) ok = SaveOrKeepForClose(file, inSession);
  return ok ? kSuccess : (m_report.Code() != kSuccess ? m_report.Code() : kStepFailed);
}

int DriveHost::PathCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage) {
  if (!UnknownOption(args).empty()) return usage(UnknownOption(args));
  if (args.size() != 1) return usage("one MODULE expected");
  if (!RequireProject(file)) return kStepFailed;
  host::Module* module = FindDriveModule(args[0], "path");
  if (module == nullptr) return kStepFailed;
  return PathStep(*module) ? kSuccess : kStepFailed;
}

int DriveHost::ShowCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage) {
  std::string module;
  if (!args.empty() && !LooksLikeOption(args.front())) {
    module = args.front();
    args.erase(args.begin());
  }
  for (const std::string& option : args) {
    static const char* const known[] = {"--props", "--scripts", "--types", "--tags", "--instance-xml", "--calls",
                                        "--working"};
    if (std::find(std::begin(known), std::end(known), option) == std::end(known)) return usage("unknown " + option);
  }
  if (!RequireProject(file)) return kStepFailed;
  if (!module.empty() && FindModule(module) == nullptr) return kStepFailed;
  Show(module, args);
  return kSuccess;
}

}  // namespace host::drivehost
