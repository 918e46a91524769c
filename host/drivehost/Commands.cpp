// drivehost's commands on a project.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "DefaultNetwork.h"
#include "DriveHost.h"
#include "FileText.h"
#include "Objects.h"
#include "ProjectFile.h"
#include "ScriptWords.h"
#include "kpl/fs/pathmap.h"
#include "kpl/win32.h"

namespace host::drivehost {

using namespace host::events;

namespace {
// A session script is a few lines a person wrote.
constexpr size_t kMaxScriptSize = size_t{1} << 20;

// A word of a script as a refusal quotes it: cut short, each character that is not printable ASCII as '?', so
// that a file that is no script shows nothing of itself but a hint.
std::string QuotedShort(const std::string& word) {
  constexpr size_t kLongest = 16;
  std::string shown;
  for (size_t i = 0; i < word.size() && i < kLongest; ++i)
    shown += word[i] >= 0x20 && word[i] < 0x7F ? word[i] : '?';
  return "\"" + shown + (word.size() > kLongest ? "...\"" : "\"");
}

// Why the file `path` names cannot be read where the plug-ins will look for it (through the system's paths, as
// the module definition opens a module's stored file), or empty.
std::string UnreadableSystemFile(const std::u16string& path) {
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(path);
  if (!mapped) return "is not a path the system can use (Win32 error " + std::to_string(mapped.error) + ")";
  std::error_code code;
  struct stat link;
  // A link that cannot be followed: a loop of links, or a link to a file not there.
  if (!mapped.exists && lstat(mapped.posix.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    struct stat target;
    const bool loop = stat(mapped.posix.c_str(), &target) != 0 && errno == ELOOP;
    return loop ? "cannot be read: a loop of symbolic links (" + mapped.posix + ")"
                : "is a symbolic link to a file that does not exist (" + mapped.posix + ")";
  }
  if (!mapped.exists) return "does not exist (" + mapped.posix + ")";
  if (!std::filesystem::is_regular_file(mapped.posix, code)) return "is not a file (" + mapped.posix + ")";
  const int fd = ::open(mapped.posix.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot be read: " + std::string(std::strerror(errno)) + " (" + mapped.posix + ")";
  ::close(fd);
  return {};
}

// A number of an event: decimal as written ("010" is ten), or a bit mask with its "0x" (up to eight hexadecimal
// digits, kept bit for bit).
bool ParseEventNumber(const std::string& text, LONG& value) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
    return ParseDecimal(text, INT32_MIN, INT32_MAX, value);
  const std::string digits = text.substr(2);
  if (digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
    return false;
  value = static_cast<LONG>(static_cast<uint32_t>(std::stoul(digits, nullptr, 16)));
  return true;
}

// The events `event` fires as they are: the module's event, or its UI event, with the numbers it takes (-1: one,
// 0 when none is given).
struct SimpleEvent {
  const char* name;
  DISPID id;
  bool ui;
  int args;
};
const SimpleEvent kSimpleEvents[] = {
    {"pre-init", kPreInit, false, -1},
    {"post-init", kPostInit, false, -1},
    {"acquire", kAcquireTypeDefinition, false, 0},
    {"type-definition-changed", kPostTypeDefinitionChange, false, 0},
    {"pre-apply", kPreApply, false, 0},
    {"post-apply", kPostApply, false, 0},
    {"validate", kValidate, false, 0},
    {"new-connection", kNewConnection, false, 1},
    {"component", kComponentChanged, false, 1},
    {"data-changed", kUIDataChanged, true, 0},
    {"reverted", kUIReverted, true, 0},
    {"flush", kUIFlush, true, 0},
    {"definition-changed", kUIModuleDefinitionChanged, true, 0},
    {"deleted", kUIModuleDeleted, true, 0},
    {"tessar-state", kUITessarStateChanged, true, 1}};
// The events `event` handles itself.
const char* const kOtherEvents[] = {"child", "module-event", "input-tag-init", "output-tag-init", "status"};

// What the existing file `path` holds, as new names what it would replace: "a project of 2 module(s): M1, M2",
// "a project without modules", or "no project file" with the reason.
std::string ExistingFileContents(const std::string& path) {
  std::string text, error;
  if (!ReadFileText(path, kMaxProjectFileSize, text, &error)) return "not readable: " + error;
  Project held;
  if (!ReadProjectXml(held, text, &error)) return "no project file: " + error;
  std::string names;
  for (const CComPtr<Module>& module : held.modules) names += (names.empty() ? "" : ", ") + Utf8(module->working.name);
  const size_t count = held.modules.size();
  held.Close();
  return count == 0 ? "a project without modules" : "a project of " + std::to_string(count) + " module(s): " + names;
}

}  // namespace

std::string EventNames() {
  std::string names;
  for (const SimpleEvent& event : kSimpleEvents) names += (names.empty() ? "" : ", ") + std::string(event.name);
  for (const char* name : kOtherEvents) names += std::string(", ") + name;
  return names;
}

void DriveHost::NoteProjectGaps() {
  if (!m_project) return;
  for (; m_notesReported < m_project->notes.size(); ++m_notesReported)
    m_report.NotAvailable("plug-in", m_project->notes[m_notesReported]);
}

bool DriveHost::RefuseProjectAsOutput(const std::string& step, const std::string& file) {
  const char* logFile = std::getenv("KPL_LOG_FILE");
  std::string output;
  if (!m_callLog.empty() && SameFile(m_callLog, file)) {
    m_callLogRefused = true;
    output = "the file of --call-log (" + m_callLog + ")";
  } else if (logFile != nullptr && logFile[0] != '\0' && SameFile(logFile, file)) {
    output = "the file KPL_LOG_FILE names (" + std::string(logFile) + ")";
  } else {
    return false;
  }
  m_report.Failed(step, file + ": the project is also " + output +
                            ", which would be written over it; nothing was done, the project is left as it was: "
                            "name another file for the output",
                  E_INVALIDARG);
  return true;
}

bool DriveHost::New(const std::string& file, LONG version, const std::string& controllerName, bool replace) {
  CloseProject();
  if (RefuseProjectAsOutput("new", file)) return false;
  // The controller of the simulated network: its name (unless one is given), its DirectCommPath and its
  // networks. Only the controller: the project starts without drives, so the network need hold none.
  devicesim::ControllerInfo networkController;
  std::string error;
  if (!ReadNetworkController(networkController, &error, m_networkFile)) {
    m_report.Failed("new", error);
    return false;
  }
  const std::string controller = controllerName.empty() ? networkController.name : controllerName;
  if (const std::string problem = TagNameProblem(Utf16(controller), "controller"); !problem.empty()) {
    m_report.Failed("new", "the controller name \"" + controller + "\" " + problem, E_INVALIDARG);
    return false;
  }
  // A project this host could not open again is not made.
  if (const std::string problem = ProjectVersionProblem(version); !problem.empty()) {
    m_report.Failed("new", "version " + std::to_string(version) + " " + problem, E_INVALIDARG);
    return false;
  }
  m_project = std::make_unique<Project>();
  // Under the file's lock from the start: no other process creates the file between the check and the save.
  if (!m_project->fileLock.Take(file, &error)) {
    m_report.Failed("new", error);
    m_project.reset();
    return false;
  }
  std::error_code code;
  const bool exists = std::filesystem::exists(m_project->fileLock.File(), code);
  const std::string replaced = exists ? ExistingFileContents(m_project->fileLock.File()) : std::string();
  if (exists && !replace) {
    m_report.Failed("new", file + " exists (" + replaced + "): new does not replace it; give --force to replace it",
                    HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    m_project.reset();
    return false;
  }
  if (exists) m_report.Step("new", "replaces " + file + " (" + replaced + ")");
  if (!exists) m_project->fileStamp = StampOf(file, "");  // created by this command, unless another program does
  m_project->aggregate = m_aggregate;
  m_project->version = version;
  ApplyController(networkController, m_project->controller);
  m_project->controller.name = Utf16(controller);
  m_file = file;
  m_project->filePath = WindowsPathOf(file);
  m_report.Step("new", "project " + std::filesystem::path(file).filename().string() + ", version " +
                           std::to_string(version) + ", controller " + controller);
  return CheckRefusedModules();
}

bool DriveHost::Open(const std::string& file, bool import) {
  CloseProject();
  if (RefuseProjectAsOutput("open", file)) return false;
  m_project = std::make_unique<Project>();
  m_project->aggregate = m_aggregate;
  std::string error;
  if (!OpenProject(*m_project, file, import, &error, !m_readOnly)) {
    // Every refusal names the file it is about: what the file system says does, what the reader found in the
    // text does not.
    if (error.rfind(file + ":", 0) != 0) error = file + ": " + error;
    m_report.Failed("open", error);
    m_project.reset();
    return false;
  }
  // A value a drive's model refused opens nothing: no later command may save the module it could not open.
  if (const std::string refused = StoredValueRefusal(*m_project); !refused.empty()) {
    m_report.Failed("open", file + ": " + refused, E_INVALIDARG);
    CloseProject();
    return false;
  }
  m_file = file;
  NoteProjectGaps();
  m_project->IndexModules();
  std::string dirty;
  for (Module* module : m_project->AllModules())
    if (module->Dirty()) dirty += (dirty.empty() ? "" : ", ") + Utf8(module->working.name);
  m_report.Step("open", std::to_string(m_project->modules.size()) + " module(s)" +
                            (dirty.empty() ? "" : "; with uncommitted changes: " + dirty));
  if (m_project->convertedFrom != 0)
    m_report.Step("convert", std::filesystem::path(file).filename().string() + ": version " +
                                 std::to_string(m_project->convertedFrom) + " converted to version " +
                                 std::to_string(m_project->version) +
                                 (ConversionLossProblem(*m_project).empty()
                                      ? ", the version a save writes"
                                      : " for this command; a save of it is refused (it would lose addresses)"));
  return true;
}

bool DriveHost::RequireProject(const std::string& file) {
  if (m_project && m_file == file) {
    // A project `new` made at an older version (its file written at once) is converted before a line of the
    // session works on it, as a command of its own converts it when it opens the file: the same line gives the
    // same result in both.
    if (m_readOnly || m_project->version >= kHostMajorVersion) return CheckRefusedModules();
    CloseProject();
  }
  return Open(file, false) && CheckRefusedModules();
}

bool DriveHost::CheckRefusedModules() {
  for (const auto& [module, given] : m_refusedModules) {
    const std::u16string part = Utf16(module);
    if (part.empty()) continue;  // every object
    const auto holds = [&](const std::u16string& name) { return name.find(part) != std::u16string::npos; };
    std::string names;
    bool found = std::any_of(m_namesComing.begin(), m_namesComing.end(), holds);
    for (host::Module* held : m_project->AllModules()) {
      found = found || holds(held->working.name);
      names += (names.empty() ? "" : ", ") + Utf8(held->working.name);
    }
    if (found) continue;
    m_report.Failed("refuse", "--refuse " + given + ": " + std::filesystem::path(m_file).filename().string() +
                                  " holds no module whose name holds \"" + module + "\" (" +
                                  (names.empty() ? std::string("it holds no module") : "its modules: " + names) +
                                  "), and no add of the command or its session names one: it would refuse "
                                  "nothing; refused before the command changed anything",
                    E_INVALIDARG);
    m_refusedModules.clear();
    return false;
  }
  m_refusedModules.clear();
  return true;
}

std::string ModulePlace(const host::Module& module) {
  const host::Module* parent = module.parent();
  if (module.kind() == ModuleKind::Child)
    return "the child module at port " + Utf8(module.working.address) + " of " +
           (parent != nullptr ? Utf8(parent->working.name) : std::string("no drive"));
  const std::string what = module.IsDrive() ? "drive module " : "bridge module ";
  return what + Utf8(module.working.name) + " (product type " + std::to_string(module.working.productType) + ") " +
         (parent != nullptr ? "under " + Utf8(parent->working.name) : std::string("on the controller's network"));
}

host::Module* DriveHost::FindModule(const std::string& name) {
  const std::string file = std::filesystem::path(m_file).filename().string();
  const std::vector<host::Module*> named = m_project ? m_project->ModulesNamed(Utf16(name)) : std::vector<host::Module*>();
  if (named.empty()) {
    m_report.Failed("module", file + ": no module " + name, E_INVALIDARG);
    return nullptr;
  }
  // The host names a drive's child modules by their port: one port number may name a child of several drives,
  // and no command takes the first of them for the user.
  if (named.size() > 1) {
    std::string places;
    for (const host::Module* module : named) places += (places.empty() ? "" : "; ") + ModulePlace(*module);
    m_report.Failed("module", file + ": " + name + " names " + std::to_string(named.size()) + " modules (" + places +
                                  "): name a module that is the only one so named",
                    E_INVALIDARG);
    return nullptr;
  }
  return named.front();
}

host::Module* DriveHost::FindDriveModule(const std::string& name, const std::string& command) {
  host::Module* module = FindModule(name);
  if (module == nullptr || module->IsDrive()) return module;
  m_report.Failed(command, name + " is not a drive module: it is " + ModulePlace(*module) + ", and " + command +
                               " works on a drive module",
                  E_INVALIDARG);
  return nullptr;
}

bool DriveHost::Add(const AddOptions& options) {
  std::string error;
  // The module keeps the file's name for its definition to import from: a name that leads nowhere is refused.
  if (!options.fromFile.empty())
    if (const std::string why = UnreadableSystemFile(options.fromFile); !why.empty()) {
      m_report.Failed("add", Utf8(options.name) + ": --from-file " + Utf8(options.fromFile) + " " + why,
                      HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
      return false;
    }
  // A product the catalogue does not list for the type would have no host device: refused as a configuration
  // id the type does not have is.
  if (const ModuleType* type = Catalogue::Builtin().Find(options.productType); type != nullptr && options.productCode)
    if (const std::string why = Catalogue::ProductCodeProblem(*type, *options.productCode); !why.empty()) {
      m_report.Failed("add", "module " + Utf8(options.name) + ": product code " + std::to_string(*options.productCode) +
                                 " " + why,
                      E_INVALIDARG);
      return false;
    }
  host::Module* module = nullptr;
  const bool okBefore = m_report.Ok();
  const HRESULT hr = AddModule(*m_project, options, &module, &error);
  NoteProjectGaps();
  if (FAILED(hr)) {
    m_report.Failed("add", error, hr);
    return false;
  }
  // A drive module whose drive model could not be created (its library damaged, the registry store lost) would
  // be saved hollow, without the properties, scripts and adapter the model gives it: that fails the addition.
  if (okBefore && module->IsDrive() && module->extension == nullptr && IsBuilt("Olbrecht"))
    if (const std::string why = WhyDriveModelCannotBeBuilt(); !why.empty())
      m_report.Failed("add", Utf8(options.name) + ": its drive model cannot be built: " + why +
                                 "; run drivehost register to install and register it again",
                      REGDB_E_CLASSNOTREG);
  // A step of the addition failed (its module definition, say): the module is not kept, so that neither this
  // command nor the end of a session writes a module half added.
  if (okBefore && !m_report.Ok()) {
    std::string deleteError;
    const HRESULT removed = DeleteModule(*m_project, *module, &deleteError);
    m_report.Failed("add", Utf8(options.name) + ": not added, a step of its addition failed" +
                               (FAILED(removed) ? "; it could not be taken out again: " + deleteError : ""),
                    FAILED(removed) ? removed : E_FAIL);
    return false;
  }
  m_report.Step("add", Utf8(options.name) + " (product type " + std::to_string(options.productType) + ", UId " +
                           std::to_string(module->uid()) + ")");
  m_addedHere.insert(module->uid());
  return true;
}

bool DriveHost::Save(const std::string& file, bool pending) {
  std::string error;
  if (!SaveProject(*m_project, file, pending, &error)) {
    m_report.Failed("save", error);
    return false;
  }
  m_file = file;
  if (std::find(m_savedFiles.begin(), m_savedFiles.end(), file) == m_savedFiles.end()) m_savedFiles.push_back(file);
  m_report.Step("save", std::filesystem::path(file).filename().string() + (pending ? " (with pending changes)" : ""));
  return true;
}

bool DriveHost::SaveUnlessFailed(const std::string& file) {
  ReportFilesNotWritten();
  if (!m_report.Ok()) {
    m_report.Failed("save", "not saved: a step failed, " + std::filesystem::path(file).filename().string() +
                                " is left as it was",
                    E_ABORT);
    return false;
  }
  return Save(file, false);
}

bool DriveHost::SaveOrKeepForClose(const std::string& file, bool inSession) {
  if (!inSession) return SaveUnlessFailed(file);
  m_changesUnsaved = true;
  return true;
}

bool DriveHost::Apply(const std::string& name) {
  host::Module* module = FindModule(name);
  if (module == nullptr) return false;
  ApplyModule(*m_project, *module);
  m_report.Step("apply", name);
  return true;
}

bool DriveHost::Revert(const std::string& name) {
  host::Module* module = FindModule(name);
  if (module == nullptr) return false;
  module->Revert();
  module->FireUIEvent(kUIReverted, {});
  m_report.Step("revert", name);
  return true;
}

bool DriveHost::Delete(const std::string& name) {
  host::Module* module = FindModule(name);
  if (module == nullptr) return false;
  // A drive's adapter or card is a port of the drive's configuration: the drive's module definition adds and
  // removes it together with what the drive keeps of it (a safety card's configuration, say). Taken out by the
  // host alone, the drive would go on holding a port that is gone.
  if (module->kind() == ModuleKind::Child) {
    const host::Module* drive = module->parent();
    const std::string driveName = drive != nullptr ? Utf8(drive->working.name) : std::string("DRIVE");
    m_report.Failed("delete", name + " is " + ModulePlace(*module) +
                                  ": delete does not remove a drive's adapter or card; change the drive's ports in its "
                                  "module definition (drivehost define " +
                                  std::filesystem::path(m_file).filename().string() + " " + driveName + ")",
                    E_INVALIDARG);
    return false;
  }
  const std::string place = ModulePlace(*module);
  std::string error;
  if (const HRESULT hr = DeleteModule(*m_project, *module, &error); FAILED(hr)) {
    m_report.Failed("delete", error, hr);
    return false;
  }
  m_report.Step("delete", place);
  return true;
}

std::string EventArgumentsProblem(const std::vector<std::string>& args, std::vector<LONG>* parsed) {
  const std::string& event = args.front();
  std::vector<LONG> numbers;
  for (size_t i = 1; i < args.size(); ++i) {
    LONG value = 0;
    if (!ParseEventNumber(args[i], value))
      return "event arguments are numbers, each " + DecimalRange(INT32_MIN, INT32_MAX) +
             ", or a bit mask 0x0 to 0xFFFFFFFF: " + args[i];
    numbers.push_back(value);
  }
  // How many numbers the event takes: from `least` to `most`.
  size_t least = 1, most = 1;
  const auto simple = std::find_if(std::begin(kSimpleEvents), std::end(kSimpleEvents),
                                   [&](const SimpleEvent& s) { return event == s.name; });
  if (simple != std::end(kSimpleEvents)) {
    least = simple->args == -1 ? 0 : static_cast<size_t>(simple->args);
    most = simple->args == -1 ? 1 : least;
  } else if (event == "child") {
    least = most = 2;
  } else if (event == "module-event") {
    most = 2;
  } else if (std::find(std::begin(kOtherEvents), std::end(kOtherEvents), event) == std::end(kOtherEvents)) {
    return "unknown event " + event + " (the events: " + EventNames() + ")";
  }
  if (numbers.size() < least || numbers.size() > most)
    return "event " + event + " takes " + std::to_string(least) +
           (most != least ? " to " + std::to_string(most) : std::string()) + " number(s)";
  if (parsed != nullptr) *parsed = numbers;
  return {};
}

bool DriveHost::Event(const std::string& name, const std::vector<std::string>& args) {
  std::vector<LONG> numbers;
  if (const std::string problem = EventArgumentsProblem(args, &numbers); !problem.empty()) {
    m_report.Usage(problem);
    return false;
  }
  host::Module* module = FindModule(name);
  if (module == nullptr) return false;
  const std::string event = args.front();
  for (const SimpleEvent& s : kSimpleEvents) {
    if (event != s.name) continue;
    if (s.args == -1 && numbers.empty()) numbers.push_back(0);
    const size_t sinks = s.ui ? module->FireUIEvent(s.id, numbers) : module->FireModuleEvent(s.id, numbers);
    m_report.Step("event", event + " to " + std::to_string(sinks) + " sink(s)");
    return true;
  }
  if (event == "child") {
    const size_t sinks = module->FireCompositeEvent(numbers[0], numbers[1]);
    m_report.Step("event", "child to " + std::to_string(sinks) + " sink(s)");
    return true;
  }
  if (event == "module-event") {
    const DISPID id = numbers[0];
    numbers.erase(numbers.begin());
    const size_t sinks = module->FireModuleEvent(id, numbers);
    m_report.Step("event", "module event " + std::to_string(id) + " to " + std::to_string(sinks) + " sink(s)");
    return true;
  }
  if (event == "input-tag-init" || event == "output-tag-init") {
    ConnectionObject* connection = module->ConnectionAt(numbers[0]);
    if (connection == nullptr) {
      m_report.Failed("event", "no connection " + std::to_string(numbers[0]), E_INVALIDARG);
      return false;
    }
    const size_t sinks = connection->Fire(event == "input-tag-init" ? kInputTagInit : kOutputTagInit, numbers[0], 0);
    m_report.Step("event", event + " to " + std::to_string(sinks) + " sink(s)");
    return true;
  }
  // status
  SetModuleStatus(*module, numbers[0]);
  module->FireUIEvent(kUIModuleStatusChanged, {});
  m_report.Step("event", "status " + std::to_string(numbers[0]));
  return true;
}

bool DriveHost::Session(const std::string& script) {
  std::string text, error;
  if (!ReadFileText(script, kMaxScriptSize, text, &error)) {
    m_report.Failed("session", error);
    return false;
  }
  // A script a Windows editor wrote may begin with a UTF-8 byte-order mark, which is no part of its first line.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  // The calls a later `show --calls` lists are recorded from the session's start.
  // The modules its add lines name may be named by a refusal before they are added.
  std::istringstream scan(text);
  for (std::string line; std::getline(scan, line);) {
    const std::vector<std::string> words = ScriptWords(line);
    if (!words.empty() && words[0] == "show" && std::find(words.begin(), words.end(), "--calls") != words.end())
      Runtime().log.SetRecording(true);
    const auto name = std::find(words.begin(), words.end(), "--name");
    if (!words.empty() && words[0] == "add" && name != words.end() && name + 1 != words.end())
      m_namesComing.insert(Utf16(*(name + 1)));
  }
  // The libraries stay loaded from line to line: a line costs what its command costs, not a load of every plug-in
  // again. The session's end (Main's close) lets them go.
  m_keepLibraries = true;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string problem;
    const std::vector<std::string> words = ScriptWords(line, &problem);
    if (!problem.empty()) {
      m_report.Failed("session", script + ": line " + std::to_string(number) + ": " + problem +
                                     "; the lines after it did not run, and what the lines before it changed is saved",
                      E_INVALIDARG);
      return false;
    }
    if (words.empty()) continue;
    if (!IsScriptCommand(words[0])) {
      m_report.Failed("session", script + ": line " + std::to_string(number) + ": " + QuotedShort(words[0]) +
                                     " is not a command (a line is a drivehost command, or fault, answer, refuse or "
                                     "state; # begins a comment)",
                      E_INVALIDARG);
      return false;
    }
    const int code = Dispatch(words, true);
    if (m_report.UsageError()) {
      // The script's command line was right and its earlier lines ran: no usage error of drivehost's own.
      m_report.UsageInScript("session", script + ": line " + std::to_string(number) +
                                            " has bad arguments (above); the lines after it did not run, and what "
                                            "the lines before it changed is saved");
      return false;
    }
    if (code != kSuccess || !m_report.Ok()) {
      m_report.Failed("session", script + ": line " + std::to_string(number) + " failed");
      return false;
    }
  }
  return true;
}

void DriveHost::CloseProject() {
  if (!m_project) return;
  m_modulesNotOffline.clear();
  // What a session's lines changed (add, delete, apply, revert, define, page, compare) and no save line wrote yet
  // is written before the project goes: at the session's end, also when a later line failed, or when a line
  // turns to another project.
  if (m_changesUnsaved) {
    m_changesUnsaved = false;
    Save(m_file, false);
  }
  std::vector<std::pair<std::string, host::Module*>> modules;
  std::vector<CComPtr<host::Module>> keep;
  for (host::Module* module : m_project->AllModules()) keep.emplace_back(module);
  m_project->Close();
  for (const CComPtr<host::Module>& module : keep)
    if (module->sinksLeftAtClose != 0)
      m_report.Leak(Utf8(module->working.name) + ": " + std::to_string(module->sinksLeftAtClose) +
                    " sink(s) still advised after its extension was released");
  keep.clear();
  m_project.reset();
  m_addedHere.clear();
  m_notesReported = 0;
  if (!m_keepLibraries) CoFreeUnusedLibraries();
  for (const Deliverable& deliverable : kDeliverables) {
    const std::u16string name = Utf16(deliverable.title) + u".dll";
    HMODULE library = GetModuleHandleW(name.c_str());
    if (library == nullptr) continue;
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllCanUnloadNow"));
    if (canUnload != nullptr && canUnload() != S_OK)
      m_report.Leak(std::string(deliverable.title) + ": DllCanUnloadNow does not answer S_OK after the project closed");
  }
}

}  // namespace host::drivehost
