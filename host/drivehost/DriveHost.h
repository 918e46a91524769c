// drivehost: the host application on the command line. One process owns the live objects, so each command
// loads or creates a project, does its steps, saves when asked and closes everything, then prints its report:
//   == Steps, == Output window, == Dialogs, == Module, == Result
// Exit codes: 0 success, 1 usage (compare: differences found and left), 2 a step failed, 3 time-out, 4 leak or
// unbalanced registration.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CompareTransfers.h"
#include "Project.h"
#include "Sequences.h"
#include "drivedb/DriveDbTesting.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

enum ExitCode { kSuccess = 0, kUsage = 1, kStepFailed = 2, kTimeOut = 3, kLeak = 4 };
// compare follows diff and cmp: 1 when it found differences and left them (2 when it could not compare).
constexpr int kDifferencesLeft = 1;

// The deliverables drivehost registers and loads, by file title, and whether this tree builds them.
struct Deliverable {
  const char* title;
  const char* role;
  bool built;
};
extern const Deliverable kDeliverables[5];
bool IsBuilt(const std::string& title);

// A whole decimal number from `lowest` to `highest` as a user writes it (an optional minus, digits only: no
// octal or hexadecimal prefix); false for anything else.
bool ParseDecimal(const std::string& text, long long lowest, long long highest, LONG& value);
// "<lowest> to <highest>, written in decimal": what a refusal of ParseDecimal's input says the value takes.
std::string DecimalRange(long long lowest, long long highest);

// Where a module is, as a report names it: "drive module M1 (product type 127) under B1", "bridge module B1
// (product type 160) on the controller's network", "the child module at port 5 of Drive1".
std::string ModulePlace(const host::Module& module);

// The communication layer (Brenlow) loaded, for the caller to free; null with the reason (the file and what
// the loader found wrong with it) when it cannot be loaded.
HMODULE LoadCommunicationLayer(std::string* reason);
// Why the drive extension object, the drive model of every drive module, cannot be created: the class not
// registered (with what the registry store said of itself), or its library or one it needs beside it not
// loadable, with the file and the loader's reason. "" when nothing was registered and no store refused
// (register never ran): the drive then lives without its model, as without any plug-in not installed.
std::string WhyDriveModelCannotBeBuilt();

// The names `event` takes, in the order its help lists them, separated by ", ".
std::string EventNames();
// Why `args` (an event's NAME, then its numbers) are no event's arguments, or "": checked before the project is
// opened; `numbers` gets the numbers read.
std::string EventArgumentsProblem(const std::vector<std::string>& args, std::vector<LONG>* numbers);

// A command of drivehost's command line, or a line only a session script has (fault, answer, refuse, state).
bool IsScriptCommand(const std::string& word);

// Why the drive module's model cannot be used (no extension, no IDriveModule, or an extension that does not
// own a drive model yet, which sets `modelNotYetBuilt`); empty when it answers.
std::string DriveModelGap(const host::Module& module, bool* modelNotYetBuilt = nullptr);
// The drive model of the module (its extension's IDriveModule), null when there is none.
CComPtr<IDriveModule> DriveModelOf(const host::Module& module);
// The model's last error code that means no error.
constexpr int kModuleOk = 100;
// What the drive model answers of its state: "<last error code> <its text>; revision valid <flag>, config code
// valid <flag>, rating code valid <flag>", with the code in *lastError; empty (and 0) when it does not answer.
std::string DriveModelState(const host::Module& module, int* lastError = nullptr);
// The first value of the opened project that a drive's model refused where it read it (error 120): the module,
// where the file holds the value and what the model says of it; empty when no model refused one.
std::string StoredValueRefusal(host::Project& project);

// A drive module's definition as the host keeps it: "product type T, code C, revision M.m, config id I,
// keying K".
std::string DefinitionText(const host::ModuleLayer& layer);

// What the drive page showed: its hint or state text (on one line), and whether it showed no device at all.
struct DrivePageState {
  std::string text;
  bool withoutDevice = false;
  bool hint = false;  // the text is the page's hint (why it shows no valid drive), in quotes
};

// What the drive page `page` shows: its hint text when it shows one, else its state with the port items of its
// device tree; without a single item in its device tree the page could not show the drive.
DrivePageState ReadDrivePageState(HWND page, bool online);

class Report {
 public:
  void Step(const std::string& name, const std::string& text) { AddStep("[ok] " + name + ": " + text); }
  // Something the user must know that did not stop the command (a registry store refused and replaced).
  void Warn(const std::string& name, const std::string& text) {
    AddStep("[warn] " + name + ": " + text);
    ++m_warnings;
  }
  void NotAvailable(const std::string& name, const std::string& text) {
    AddStep("[n/a] " + name + ": " + text);
  }
  // Records a failed step; the exit code becomes kStepFailed unless a worse one is set.
  void Failed(const std::string& name, const std::string& text, HRESULT hr = E_FAIL);
  void Leak(const std::string& text);
  // Records a step that did not end in time; the exit code becomes kTimeOut unless a leak is reported.
  void TimeOut(const std::string& name, const std::string& text);
  void Module(const std::string& line) { m_module.push_back(line); }
  // A line of the == Dialogs section (window dumps).
  void Dialog(const std::string& line) { m_dialogs.push_back(line); }
  void Usage(const std::string& text);
  // A line of a script with bad arguments, after the lines before it ran: a failed step (exit 2), the usage step
  // kept to say what was wrong.
  void UsageInScript(const std::string& name, const std::string& text) {
    AddStep("[failed] " + name + ": " + text);
    if (m_code == kUsage) m_code = kStepFailed;
  }
  // The comparison found differences and left them: the command exits kDifferencesLeft unless a step failed.
  void DifferencesLeft() { m_differencesLeft = true; }
  int Code() const { return m_code == kSuccess && m_differencesLeft ? kDifferencesLeft : m_code; }
  // The command line was wrong (exit 1 for that reason, not for differences found).
  bool UsageError() const { return m_code == kUsage; }
  bool Ok() const { return m_code == kSuccess; }
  // The sections, with the output window lines of the project.
  std::string Text(const std::vector<std::u16string>& output) const;

 private:
  // A step is one line: a control character in what it shows (a file name holding a line break, say) is written
  // as an escape, so that no text can forge a line of the report.
  void AddStep(const std::string& line);

  std::vector<std::string> m_steps;
  std::vector<std::string> m_module;
  std::vector<std::string> m_dialogs;
  int m_code = kSuccess;
  bool m_differencesLeft = false;
  size_t m_warnings = 0;
};

// What drivehost compare runs: the page-driven comparison (online), or the page's comparison command with the
// comparison thread (`dialogs`: upload, or download; all ports, or the one selected).
struct CompareOptions {
  std::string module;
  std::string uiScript;
  bool dialogs = false;
  bool download = false;
  int port = -1;
  bool allPorts = false;  // with a port: its item's menu's Upload All or Download All
  int timeoutSeconds = 120;
  // Differences found and left make the command exit kDifferencesLeft (the main road only reports them).
  bool differencesInExitCode = true;
};

class DriveHost {
 public:
  DriveHost();
  ~DriveHost();
  // Runs one command line (argv without the program name).
  int Main(const std::vector<std::string>& args);
  const Report& report() const { return m_report; }
  // The project files this process saved, in the order first saved: what a report that could not be written
  // must still tell.
  const std::vector<std::string>& SavedFiles() const { return m_savedFiles; }

  // ---- commands (also the lines of a session script) ----
  bool Register();
  // Fails the command, naming each file, when a library the registry names for a class is missing.
  bool CheckRegisteredLibraries();
  // Installs the built test library `title` (with its bundles and help file) beside the deliverables and
  // registers it after them, so that its classes replace theirs.
  bool RegisterTestLibrary(const std::string& title);
  // A new project; its controller is the default network's (named `controller` unless that is empty). The
  // project holds the file's lock from here; an existing file is refused unless `replace` is set.
  bool New(const std::string& file, LONG version, const std::string& controller, bool replace = true);
  bool Open(const std::string& file, bool import);
  bool Add(const AddOptions& options);
  bool Save(const std::string& file, bool pending);
  // The save that ends a command that changes the project: nothing is written when a step of the command failed,
  // so that the file stays as it was (false then).
  bool SaveUnlessFailed(const std::string& file);
  // The end of a command that changed the project: in its own process the save (SaveUnlessFailed); in a session
  // the change is kept for the save of the project's close, so that every change of a session is saved the same
  // way.
  bool SaveOrKeepForClose(const std::string& file, bool inSession);
  bool Apply(const std::string& module);
  bool Revert(const std::string& module);
  bool Delete(const std::string& module);
  bool Event(const std::string& module, const std::vector<std::string>& args);
  void Show(const std::string& module, const std::vector<std::string>& what);
  bool Session(const std::string& script);
  // Opens page `page` ("portconfig", "drive") of the module in a properties session, activates it, runs the UI
  // script (a file, may be empty), refreshes it when asked, dumps it and closes it.
  bool Page(const std::string& module, const std::string& page, const std::string& uiScript, bool refresh);
  // Installs the drive page's device pictures beside the plug-ins and names their folder to the machine.
  bool InstallDevicePictures(const std::filesystem::path& driveFolder);
  // The module-type files of the drives behind multi-drive adapters, in the folder the drive settings name.
  bool InstallModuleTypeFiles(const std::filesystem::path& driveFolder);
  bool InstallWizardRuntime();
  // Installs the drive database server with its data in `folder` and registers its classes.
  bool InstallDriveDatabase(const std::filesystem::path& folder);
  // One line of what the drive page showed when it closed.
  void ReportDrivePageState(const std::string& moduleName, const DrivePageState& state);
  // Shows the module's safety diagnostics panel; without a UI script the panel is dumped and cancelled.
  bool Diag(const std::string& module, const std::string& uiScript);
  // Defines the module with the module definition plug-in (a UI script may act on its dialog), re-sends the
  // post-initialisation and applies.
  bool Define(const std::string& module, const std::string& uiScript);
  // The definition step of define and add: the plug-in's dialog in a session of its own; what it hands back is
  // applied (S_OK) or dropped (E_ABORT). Without a UI script the dialog is dumped and cancelled, or, with
  // `acceptDefaults` (the main road), ended with OK and every question answered Yes. False when the step failed
  // or left a dialog registered.
  bool DefineModule(host::Module& module, const std::string& uiScript, bool acceptDefaults = false);
  // Sets the controller's mode (online: 1 to 6, offline: 0) and the module statuses that follow from it: of
  // every module, or online while a module is compared (CompareModule), of that module and its children.
  bool SetControllerMode(LONG mode);
  // Compare as the command runs it: the comparison going online sets the statuses of the compared module and
  // its children, the only ones its drive page reads, and leaves the others' as they are (each module's status
  // online costs a splice of its path); going offline again sets every module's.
  bool CompareModule(const CompareOptions& options);
  // The drive page compares the module with the drive online until the page has seen the end; questions are
  // answered by the UI script or the built-in one (which changes nothing). False when the step failed.
  bool Compare(const CompareOptions& options);
  // What a comparison moved between the project and the drive, a step line per port; with `scripted` (a script
  // answered the questions) also a line when nothing moved.
  void ReportMovedValues(const host::Module& drive, const TransferSnapshot& before, const TransferSnapshot& after,
                         bool scripted);
  bool Run();
  // The main road's model step: what the drive module's model answers of its state; failed when it answers
  // with an error.
  void ModelStep(const host::Module& module);
  // The spliced direct communication path of a stored drive module (the path command and the road's step);
  // false when the step failed.
  bool PathStep(const host::Module& module);
  // Without a path, the reason names what the path would be made of (the controller's path, the module's)
  // when no device answered on the way.
  std::string SpliceDirectly(const host::Module& module, std::string* reason, bool* noAnswer = nullptr);
  // The communication layer, loaded at the first splice and kept for the rest of the process (each load of its
  // own would map, relocate and start it again); null with the reason while it cannot be loaded.
  HMODULE CommunicationLayer(std::string* reason);
  // The module's own drive path, the one the path command gives, which a comparison of the module reaches its
  // drive by; empty with the reason, told for the user, when it has none or no drive answers there.
  // `unanswered`, when given: the module's path as its address gives it when no drive answers there (else "").
  std::string ModuleDrivePath(const host::Module& module, std::string* reason, std::string* unanswered = nullptr);
  // Closes the project: releases pages, extensions and modules; checks that nothing stayed advised and that
  // every loaded deliverable can unload.
  void CloseProject();

 private:
  int Dispatch(const std::vector<std::string>& args, bool inSession);
  // How a command refuses the way it was given: a usage error naming the command, whose synopsis follows the
  // report (kUsage).
  struct UsageError {
    DriveHost& host;
    std::string command;
    int operator()(const std::string& why) const;
  };
  // Dispatch's commands, one each (apply, revert and delete are one, so are online and offline): `args` is what
  // follows the command's name, a file command's FILE taken out.
  int RegisterCommand(std::vector<std::string>& args, const UsageError& usage);
  int RunCommand(std::vector<std::string>& args, bool inSession, const UsageError& usage);
  int SessionCommand(std::vector<std::string>& args, bool inSession, const UsageError& usage);
  int GlobalOptionCommand(const std::string& command, std::vector<std::string>& args, const UsageError& usage);
  int StateCommand(std::vector<std::string>& args, const UsageError& usage);
  int NewCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage);
  int OpenCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage);
  int AddCommand(const std::string& file, std::vector<std::string>& args, bool inSession, const UsageError& usage);
  int SaveCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage);
  int ModuleChangeCommand(const std::string& command, const std::string& file, std::vector<std::string>& args,
                          bool inSession, const UsageError& usage);
  int EventCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage);
  int PageCommand(const std::string& file, std::vector<std::string>& args, bool inSession, const UsageError& usage);
  int DefineCommand(const std::string& file, std::vector<std::string>& args, bool inSession, const UsageError& usage);
  int DiagCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage);
  int ModeCommand(const std::string& command, const std::string& file, std::vector<std::string>& args,
                  const UsageError& usage);
  int CompareCommand(const std::string& file, std::vector<std::string>& args, bool inSession, const UsageError& usage);
  int PathCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage);
  int ShowCommand(const std::string& file, std::vector<std::string>& args, const UsageError& usage);
  // A module's status, as a change of mode or an event sets it.
  void SetModuleStatus(host::Module& module, LONG status);
  // The modules a change of mode sets, in project order (SetControllerMode).
  std::vector<host::Module*> ModulesOfModeChange(bool online) const;
  // Dispatch, with an exception from below (the file system, the standard library) as a failed step.
  void DispatchReportingExceptions(const std::vector<std::string>& args);
  // Warns of what the registry store and the drive database server journalled as refused (kept in the log file).
  void ReportJournalledProblems();
  // Fails the command for each file a plug-in or stand-in could not write (an export, a document, a data file),
  // naming it and why, once: before a save, so that such a command saves nothing, and at the end.
  void ReportFilesNotWritten();
  bool RequireProject(const std::string& file);
  // Refuses (reported as a failed `step`) a project `file` that is also a file this process writes its output to
  // (the call log, KPL_LOG_FILE): the output would replace the project or be mixed into it.
  bool RefuseProjectAsOutput(const std::string& step, const std::string& file);
  // The module of the project named `name`, or null, reported: no module, or several (children of drives are
  // named by their port).
  host::Module* FindModule(const std::string& name);
  // FindModule for a command that works on a drive module: a bridge or a child module is refused, saying what
  // it is.
  host::Module* FindDriveModule(const std::string& name, const std::string& command);
  void ShowModule(const host::Module& module, const std::vector<std::string>& what, int indent);
  void ShowDriveModel(const host::Module& module, const std::string& pad);
  void NoteProjectGaps();
  bool ApplyGlobalOption(const std::string& option, const std::string& value);
  // Refuses (a failed step) a --refuse or refuse line whose MODULE is part of the name of no module of the open
  // project, nor of one the command or the session adds: it would refuse nothing. Each is checked once, at the
  // first command that opens a project after it was given, before that command changes anything.
  bool CheckRefusedModules();
  // Gives the network of --network, as this process read it, to the stand-ins installed (the drive database
  // server and the communication server), which this process then keeps loaded; without the option they keep
  // their built-in one. False (reported) when a stand-in refuses it.
  bool PlaceServerNetwork();
  void ReleaseNetworkStandIns();

  Report m_report;
  std::unique_ptr<Project> m_project;
  std::string m_file;  // POSIX path of the open project
  std::string m_callLog;
  bool m_callLogRefused = false;  // refused (not writable, or the project's file): never written
  std::string m_registryRefusalShown;  // the registry's refusal a failed step told already
  std::set<std::string> m_filesNotWrittenShown;  // the files not written a failed step told already
  std::vector<std::string> m_savedFiles;  // SavedFiles()
  bool m_keepLibraries = false;  // a session's lines keep the libraries loaded until the session ends
  std::string m_networkFile;  // --network: the simulated network in place of the default one
  // The module a comparison runs for (CompareModule), whose statuses alone a change of mode sets; null: all.
  host::Module* m_comparedModule = nullptr;
  // The modules whose status is not offline, by what set it (SetModuleStatus); emptied when the project closes
  // or goes offline as a whole.
  std::map<const host::Module*, CComPtr<host::Module>> m_modulesNotOffline;
  // The stand-ins holding this process's network (kept loaded so that they keep it).
  std::unique_ptr<drivedb::test::ControlHandle> m_networkServer;
  HMODULE m_networkCommServer = nullptr;
  HMODULE m_communicationLayer = nullptr;  // CommunicationLayer()
  bool m_aggregate = true;
  bool m_comInitialised = false;
  size_t m_notesReported = 0;
  std::string m_usageCommand;  // the command whose usage a usage error prints
  // The command only reads the project (show, path, ... outside a session): it opens the file without taking
  // its lock, so that it never waits for, nor holds up, a command that changes it.
  bool m_readOnly = false;
  // A session's changes are saved once, when its project closes (or by a save line), not after each line: a
  // save writes the whole project, so saving per line made building a large project quadratic.
  bool m_changesUnsaved = false;
  // The MODULE of each --refuse not yet checked against a project, with the option as given.
  std::vector<std::pair<std::string, std::string>> m_refusedModules;
  // The names of the modules the command adds (add, run), or a session's add lines: a refusal may name them.
  std::set<std::u16string> m_namesComing;
  // The UIds of the modules added to the open project by this process: their drive models hold them as new in
  // the project until it is opened again, and give them no path meanwhile.
  std::set<LONG> m_addedHere;
};

}  // namespace host::drivehost
