/*
 * Keeps the one server object behind the COM classes: it loads the device catalogue and the
 * simulated network, hands both to model_, and logs object creations and releases. Construction
 * and Reset run the same load, whose failure stays in dataError_ and makes OnCreate refuse
 * objects. Tests queue answers, faults and windows here, and calls such as the schema manager's
 * uploads take them out again. The shared state is guarded by mutex_, which is recursive because
 * locked methods call one another; LoadDataFolder, LoadOwnNetwork, Network and UseNetwork take no
 * lock and rely on their caller.
 */
#include "server/Server.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/DataLoader.h"
#include "core/Text.h"
#include "devicesim/NetworkLoader.h"
#include "server/DatabaseFiles.h"
#include "server/Files.h"
#include "kpl/atl.h"
#include "kpl/ui/messages.h"

namespace drivedb {
namespace {

// Why the database cannot stand behind `network`: its first drive or port device whose template the database
// does not hold, named as the network file names it; "" when it holds every one. A device of an unknown
// template would be read as a device of no database, and a comparison would find nothing to differ.
std::string UnknownTemplate(const devicesim::Network& network, const Catalogue& catalogue) {
  std::string problem;
  auto check = [&](const devicesim::Device& device, const std::string& where) {
    const std::string& id = device.identity.templateId;
    // A device without a template id passes. Once a problem is found, later devices are skipped,
    // so the message names the first one met.
    if (problem.empty() && !id.empty() && catalogue.FindTemplate(id) == nullptr)
      problem = where + ": template \"" + id + "\" is not a template of the drive database";
  };
  for (const std::string& path : network.DevicePaths())
    network.Inspect(path, [&](const devicesim::Device& device) {
      const std::string drive = "<Drive name=\"" + device.name + "\">";
      // The drive is checked before its ports, so an unknown drive is reported ahead of an unknown
      // port device inside it.
      check(device, drive);
      for (const auto& [port, portDevice] : device.ports)
        if (portDevice) check(*portDevice, drive + " <Port n=\"" + std::to_string(port) + "\">");
    });
  return problem;
}

// The folder of the data files, beside the server library, and the network file in it.
constexpr char16_t kDataFolder[] = u"DriveDBData";
// A data file is a few kilobytes; one far larger is refused rather than parsed.
constexpr size_t kMaxDataFileSize = size_t{4} << 20;
constexpr char16_t kNetworkFile[] = u"Network\\Network.xml";

// Asks for the library's own module, not the host program's, so the data is found whichever
// process loads it. The trailing separator is kept: C:\App\server.dll gives C:\App\. A path
// without a separator gives an empty string.
std::u16string LibraryFolder() {
  WCHAR path[1024] = {};
  const DWORD length = GetModuleFileNameW(_AtlModule.GetModuleInstance(), path, 1023);
  std::u16string folder(path, length);
  const size_t slash = folder.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

// The catalogue parsed from the data files' texts, kept for the life of the process: every reset of the
// server reads the files again, and parsing them is most of a reset's cost. Texts that differ are parsed anew.
struct ParsedDataFiles {
  // Held by LoadDataFolder from comparing the texts until the new ones are stored, so texts and
  // catalogue always belong together.
  std::mutex lock;
  std::string texts;  // each file's name and text, in the order they were merged
  // Empty until a load has succeeded. It is only handed out through Copy, because the model takes
  // its catalogue by move.
  std::optional<Catalogue> catalogue;
};

ParsedDataFiles& LastParsedDataFiles() {
  static ParsedDataFiles parsed;  // freed when the library is unloaded
  return parsed;
}

// Reduces the filter's state to 0 or 1, so nested busy brackets do not show as a greater depth. No
// filter counts as 0.
int MessageFilterDepth() {
  COleMessageFilter* filter = AfxOleGetMessageFilter();
  return filter != nullptr && filter->IsBusy() ? 1 : 0;
}

}  // namespace

// Built on the first call, which therefore pays for reading the data folder. The language makes
// other threads wait until that construction is done.
Server& Server::Instance() {
  static Server server;
  return server;
}

Server::Server() { LoadDataFolder(); }

// Reads the files, takes the catalogue from the cache or parses it, then resets the model and
// loads the network. The first error ends the reading or parsing and leaves an empty catalogue,
// but the model and the network are still set up, so the server stays usable for tests that load
// their own data.
void Server::LoadDataFolder() {
  dataError_.clear();
  const std::u16string folder = LibraryFolder() + kDataFolder + u"\\";
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + u"*.xml").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // A folder whose name ends in .xml also matches the pattern and must not be read as a file.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // The search returns names in an order that depends on the file system. Sorting fixes the merge
  // order and keeps the cache comparison from failing over a mere change of order.
  std::sort(names.begin(), names.end());
  // A server without any data is a broken installation: say so rather than answer "no database" everywhere.
  if (names.empty()) dataError_ = Utf8(folder) + "*.xml: no data files";
  std::vector<std::string> texts(names.size());
  std::string allTexts;
  for (size_t i = 0; i < names.size() && dataError_.empty(); ++i) {
    // Tells a file refused for its size from one that could not be read; the limit is 4 << 20, or
    // 4194304 bytes.
    bool tooLarge = false;
    if (!ReadWholeFile(folder + names[i], texts[i], kMaxDataFileSize, &tooLarge)) {
      dataError_ = Utf8(folder + names[i]) +
                   (tooLarge ? ": larger than " + std::to_string(kMaxDataFileSize) + " bytes" : ": cannot be read");
    }
    // The name and length keep file boundaries distinct, so moving text from one file to the next
    // changes the key. A file a.xml holding "abc" adds a.xml, a NUL, 3, a NUL and abc.
    allTexts += Utf8(names[i]) + '\0' + std::to_string(texts[i].size()) + '\0' + texts[i];
  }
  Catalogue all;
  ParsedDataFiles& parsed = LastParsedDataFiles();
  std::unique_lock<std::mutex> parsedLock(parsed.lock);
  // An exact match of names, sizes and contents skips parsing. After a read error neither branch
  // runs, as the texts are incomplete.
  if (dataError_.empty() && parsed.catalogue && parsed.texts == allTexts) {
    all = parsed.catalogue->Copy();
  } else if (dataError_.empty()) {
    for (size_t i = 0; i < names.size(); ++i) {
      std::string error;
      Catalogue one;
      // Each file is parsed on its own before it is merged, so a parse error and a merge error are
      // both reported under the name of the file that caused them.
      if (!LoadDataText(texts[i], one, error) || !all.Merge(std::move(one), error)) {
        dataError_ = Utf8(folder + names[i]) + ": " + error;
        // Drops what earlier files had already merged: the data is loaded as a whole or not at
        // all.
        all = Catalogue{};
        break;
      }
    }
    // Only a complete load replaces the cache. After a failed one the previous entry stays, and
    // restoring the earlier files finds it again.
    if (dataError_.empty()) {
      parsed.texts = std::move(allTexts);
      // Copied before MaterialiseDatabases and the move into the model below, so the cache holds
      // the catalogue exactly as parsed.
      parsed.catalogue = all.Copy();
    }
  }
  // The cache is finished with here; the remaining steps work on this call's own catalogue and
  // need not block another user of it.
  parsedLock.unlock();
  if (dataError_.empty()) MaterialiseDatabases(all);
  model_.Reset(std::move(all));
  // Comes after the model's reset, since it attaches the network to the model, and before the
  // journal entry, since it can set dataError_ itself.
  LoadOwnNetwork();
  if (!dataError_.empty()) kpl::Journal("drivedb", "data", Utf16(dataError_));
}

// Without a network file the default network is only marked as pending. With one, the file is
// loaded at once, and a file that fails to load leaves an empty network in place.
void Server::LoadOwnNetwork() {
  const std::u16string file = LibraryFolder() + kDataFolder + u"\\" + kNetworkFile;
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Built when something first reads it: a test or drivehost's --network usually replaces it before that.
    network_.reset();
    defaultNetworkPending_ = true;
    // Lets the model ask for the network when it needs it; that call to Network() builds the
    // default and attaches it in place of this source.
    model_.AttachNetworkSource([this] { return Network(); });
    return;
  }
  std::string error;
  // An earlier error in the device data is kept, as it is the first cause.
  std::unique_ptr<devicesim::Network> network = devicesim::LoadNetworkFile(file, error);
  // A broken network file is a broken installation, as broken device data is.
  if (!network && dataError_.empty()) dataError_ = Utf8(file) + ": " + error;
  UseNetwork(network ? std::move(network) : std::make_unique<devicesim::Network>());
}

// Builds the pending default network on first use. After LoadOwnNetwork has run, the result is not
// null: either the network is pending and gets built here, or UseNetwork has already stored one.
devicesim::Network* Server::Network() {
  if (defaultNetworkPending_) UseNetwork(devicesim::MakeDefaultNetwork());
  return network_.get();
}

void Server::UseNetwork(std::unique_ptr<devicesim::Network> network) {
  // Cleared first, or the next Network() call would build the default and overwrite the network
  // installed here.
  defaultNetworkPending_ = false;
  if (!network) network = std::make_unique<devicesim::Network>();
  network->AddListener([this](const devicesim::Change& change) { OnDeviceChange(change); });
  // The model is switched to the new network before the assignment below destroys the old one, so
  // it is not left pointing at a freed object. Moving the unique_ptr does not change the address
  // attached here.
  model_.AttachNetwork(network.get());
  network_ = std::move(network);
}

// Parses before taking the lock, which is needed only for reading the catalogue and swapping
// networks. On failure the current network stays in use and error, if given, receives the reason.
bool Server::LoadNetworkFile(std::u16string_view path, std::string* error) {
  std::string message;
  std::unique_ptr<devicesim::Network> network = devicesim::LoadNetworkFile(path, message);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Overwrites message with "" when the templates are all known, so from here a non-empty message
  // beside a loaded network means it is refused.
  if (network) message = UnknownTemplate(*network, model_.catalogue());
  if (network && !message.empty()) {
    message = Utf8(path) + ": " + message;
    network.reset();
  }
  if (!network) {
    if (error != nullptr) *error = message;
    return false;
  }
  UseNetwork(std::move(network));
  return true;
}

// Works as LoadNetworkFile does, but there is no path to put in front of a template problem.
bool Server::LoadNetworkText(std::u16string_view xml, std::string* error) {
  std::string message;
  std::unique_ptr<devicesim::Network> network = devicesim::LoadNetworkText(xml, message);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (network) message = UnknownTemplate(*network, model_.catalogue());
  if (network && !message.empty()) network.reset();
  if (!network) {
    if (error != nullptr) *error = message;
    return false;
  }
  UseNetwork(std::move(network));
  return true;
}

// The lock ends with this call, while the reference stays valid only until another network is
// installed, because UseNetwork destroys the old one.
devicesim::Network& Server::SimulatedNetwork() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return *Network();
}

// Blocks the calling thread until the next ReleaseHeld. The caller must hold mutex_ exactly once:
// the wait gives up a single level of the recursive lock, and with a second level held ReleaseHeld
// could never get in.
void Server::WaitWhileHeld(std::unique_lock<std::recursive_mutex>& lock) {
  const uint64_t generation = releaseGeneration_;
  ++held_;
  // Comparing generations ignores spurious wake-ups and ties a wait to releases that come after it
  // began. A call held at generation 7 goes on once the value is 8; one that arrives at 8 waits
  // for 9.
  released_.wait(lock, [&] { return releaseGeneration_ != generation; });
  --held_;
}

// Answers how many calls were waiting at the time. They need mutex_ to continue, so HeldCalls can
// still count them just after this returns.
int Server::ReleaseHeld() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int waiting = held_;
  ++releaseGeneration_;
  released_.notify_all();
  return waiting;
}

int Server::HeldCalls() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return held_;
}

// A probe set by a test takes precedence over the message filter. OnCreate and OnRelease call this
// with mutex_ held, so the probe runs under the lock.
int Server::BracketDepth() const { return bracketProbe_ != nullptr ? bracketProbe_() : MessageFilterDepth(); }

// Stamps the object, decides whether it may exist and logs the attempt. A refused creation also
// uses up an id and appears in the log, with its failure code.
HRESULT Server::OnCreate(ObjectState& object, const CLSID& clsid, const char* objectClass) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  object.objectClass = objectClass;
  object.id = nextObjectId_++;
  object.creatorThread = GetCurrentThreadId();
  object.generation = generation_;
  HRESULT hr = dataError_.empty() ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  // Asked only when the data is good, so a broken installation does not use up a scripted creation
  // failure.
  if (SUCCEEDED(hr)) hr = faults_.TakeCreationFailure(clsid);
  CallRecord record;
  record.sequence = log_.NextSequence();
  record.timeMs = static_cast<int64_t>(GetTickCount64());
  record.thread = object.creatorThread;
  record.objectClass = objectClass;
  record.objectId = object.id;
  record.operation = "create";
  record.hr = hr;
  record.bracketDepth = BracketDepth();
  record.suppressErrors = model_.suppressErrors;
  record.assumeDefault = model_.assumeDefault;
  log_.Append(std::move(record));
  // Only successful creations are counted, while OnRelease counts down unconditionally. It must
  // therefore be called only for an object whose created flag is set, or the count for its class
  // goes wrong.
  if (SUCCEEDED(hr)) ++live_[objectClass];
  object.created = SUCCEEDED(hr);
  return hr;
}

void Server::OnRelease(const ObjectState& object) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CallRecord record;
  record.sequence = log_.NextSequence();
  record.timeMs = static_cast<int64_t>(GetTickCount64());
  // The releasing thread, which can differ from the creatorThread logged with the creation.
  record.thread = GetCurrentThreadId();
  record.objectClass = object.objectClass;
  record.objectId = object.id;
  record.operation = "release";
  record.bracketDepth = BracketDepth();
  record.suppressErrors = model_.suppressErrors;
  record.assumeDefault = model_.assumeDefault;
  log_.Append(std::move(record));
  --live_[object.objectClass];
}

// Returns to the freshly loaded state and drops what tests have scripted. Object ids, live counts
// and generation_ run on, because objects made before the reset can still be released and counted
// down afterwards.
void Server::Reset() {
  // Held calls are let go first; otherwise they would go on waiting for a release across the
  // reset.
  ReleaseHeld();
  notifications_.Reset();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  LoadDataFolder();
  log_.Clear();
  faults_.Clear();
  refuseForeignThreads_ = false;
  bracketProbe_ = nullptr;
  chosenDrive_.clear();
  declineDatabaseCreation_ = false;
  createdLanguagesOnly_.clear();
  browserAnswers_.clear();
  browserChoice_.reset();
  uiAnswers_.clear();
  devicePropertiesAnswers_.clear();
  refusedAnswers_.clear();
  toolWindow_ = 0;
  diagramWindow_ = 0;
  // With the window at 0 FireToolEvent stops early, so the message numbers kept in editorMessages_
  // need no clearing.
  editorWindow_ = 0;
  adapterResetMs_ = kDefaultAdapterResetMs;
  scriptedLinkLists_.clear();
}

void Server::NoteToolWindow(bool diagram, LONG window) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  (diagram ? diagramWindow_ : toolWindow_) = window;
}

void Server::NoteEditorTable(LONG window, UINT kind2Message, UINT kind4Message) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  editorWindow_ = window;
  editorMessages_[0] = kind2Message;
  editorMessages_[1] = kind4Message;
}

// Posts the event's message to the window noted for it. Answers false when no such window is known
// or the post fails; true means only that the message was queued, not that it was handled.
bool Server::FireToolEvent(test::ToolEvent event) {
  constexpr UINT kToolWindowReport = 0x8315, kDiagramClosed = 0x8316;
  LONG window = 0;
  UINT message = kToolWindowReport;
  {
    // The lock covers only the choice of window and message; the post happens after it is
    // released.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    switch (event) {
      case test::ToolEvent::Update:
      case test::ToolEvent::Close: window = toolWindow_; break;
      case test::ToolEvent::DiagramClosed:
        window = diagramWindow_;
        message = kDiagramClosed;
        break;
      case test::ToolEvent::EditorKind2:
      case test::ToolEvent::EditorKind4:
        window = editorWindow_;
        message = editorMessages_[event == test::ToolEvent::EditorKind2 ? 0 : 1];
        break;
    }
  }
  if (window == 0) return false;
  // Windows handles carry 32 significant bits, so a LONG holds one, and widening it with its sign
  // gives back a valid 64-bit handle.
  return PostMessageW(reinterpret_cast<HWND>(static_cast<intptr_t>(window)), message, 0, 0) != FALSE;
}

void Server::ScriptAdapterReset(int64_t communicationLossMs) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  adapterResetMs_ = communicationLossMs;
}

int64_t Server::AdapterResetMs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return adapterResetMs_;
}

void Server::ScriptLinkList(LONG list, std::u16string_view text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  scriptedLinkLists_[list].emplace_back(text);
}

// Hands out the texts of one list in the order they were scripted, each once. With "a" and "b"
// queued, three calls give "a", "b" and nullopt; a scripted empty text is still an answer and
// differs from nullopt.
std::optional<std::u16string> Server::TakeScriptedLinkList(LONG list) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = scriptedLinkLists_.find(list);
  if (it == scriptedLinkLists_.end() || it->second.empty()) return std::nullopt;
  std::u16string text = std::move(it->second.front());
  it->second.pop_front();
  return text;
}

// Replaces answers still waiting, whereas QueueUiAnswer adds to its queue.
void Server::ScriptPathBrowser(std::vector<test::BrowserAnswer> answers) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  browserAnswers_.assign(answers.begin(), answers.end());
}

// A standing choice: unlike the queued answers it is not used up, and nullopt takes it away.
void Server::SetPathBrowserChoice(std::optional<std::u16string> path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  browserChoice_ = std::move(path);
}

// Looks for an answer in a fixed order: the browser's own queue, the general queue for the path
// browser, the standing choice, and last the first drive on the network.
test::BrowserAnswer Server::TakeBrowserAnswer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!browserAnswers_.empty()) {
    test::BrowserAnswer answer = browserAnswers_.front();
    browserAnswers_.pop_front();
    return answer;
  }
  if (std::optional<test::UiAnswer> queued = TakeUiAnswer(test::kUiPathBrowser))
    return test::BrowserAnswer{queued->hr, queued->text, queued->value};
  test::BrowserAnswer chosen;
  if (browserChoice_) {
    chosen.path = *browserChoice_;
    return chosen;
  }
  // May build the default network here, if nothing has read it yet.
  devicesim::Network* network = Network();
  if (network == nullptr) return chosen;
  for (const std::string& path : network->DevicePaths()) {
    bool drive = false;
    // A device with no template id is passed over, so the default choice is a device that names a
    // template.
    network->Inspect(path, [&](const devicesim::Device& device) { drive = !device.identity.templateId.empty(); });
    if (!drive) continue;
    chosen.path = std::u16string(path.begin(), path.end());
    break;
  }
  return chosen;
}

void Server::ScriptDriveChooser(std::u16string_view path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  chosenDrive_ = std::u16string(path);
}

void Server::ScriptDatabaseCreation(bool decline, std::vector<LONG> onlyLanguages) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  declineDatabaseCreation_ = decline;
  createdLanguagesOnly_ = std::move(onlyLanguages);
}

void Server::QueueUiAnswer(int kind, test::UiAnswer answer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  uiAnswers_[kind].push_back(std::move(answer));
}

// Looks the kind up with find, which works on a const map and adds no empty queue for an unknown
// kind.
int Server::PendingUiAnswers(int kind) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto found = uiAnswers_.find(kind);
  return found != uiAnswers_.end() ? static_cast<int>(found->second.size()) : 0;
}

void Server::QueueDevicePropertiesAnswer(test::DevicePropertiesAnswer answer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  devicePropertiesAnswers_.push_back(std::move(answer));
}

// Leaves the path browser's own queue and its standing choice alone; Reset clears those too.
void Server::ClearUiAnswers() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  uiAnswers_.clear();
  devicePropertiesAnswers_.clear();
  refusedAnswers_.clear();
}

// Empties the list as it answers, so a refusal is reported once.
std::vector<std::u16string> Server::TakeRefusedAnswers() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return std::exchange(refusedAnswers_, {});
}

void Server::NoteRefusedAnswer(std::u16string why) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  refusedAnswers_.push_back(std::move(why));
}

std::optional<test::DevicePropertiesAnswer> Server::TakeDevicePropertiesAnswer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (devicePropertiesAnswers_.empty()) return std::nullopt;
  test::DevicePropertiesAnswer answer = std::move(devicePropertiesAnswers_.front());
  devicePropertiesAnswers_.pop_front();
  return answer;
}

// Takes the oldest answer of this kind. On nullopt the caller uses its own default; the schema
// manager's transfers then reply 4, completed. Both of its upload methods draw on the same kind,
// so they share one queue.
std::optional<test::UiAnswer> Server::TakeUiAnswer(int kind) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = uiAnswers_.find(kind);
  if (found == uiAnswers_.end() || found->second.empty()) return std::nullopt;
  test::UiAnswer answer = std::move(found->second.front());
  found->second.pop_front();
  return answer;
}

// Replaces the whole catalogue with this one text instead of merging it in. A text that fails to
// load changes nothing. The cache of the folder's files is not touched, so Reset goes back to
// them.
bool Server::LoadData(std::string_view xml, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Catalogue catalogue;
  std::string message;
  if (!LoadDataText(xml, catalogue, message)) {
    if (error != nullptr) *error = message;
    return false;
  }
  MaterialiseDatabases(catalogue);
  model_.Reset(std::move(catalogue));
  // Lifts the refusal in OnCreate that a failed load of the data folder had caused.
  dataError_.clear();
  return true;
}

std::string Server::DataError() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return dataError_;
}

int Server::AddFault(const test::FaultRule& rule) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return faults_.Add(rule);
}

void Server::RemoveFault(int rule) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  faults_.Remove(rule);
}

void Server::ClearFaults() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  faults_.Clear();
}

void Server::FailCreation(const CLSID& clsid, HRESULT hr, int times) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  faults_.FailCreation(clsid, hr, times);
}

// Objects already created keep the older generation that OnCreate stamped on them, which tells
// them apart from objects made after the loss.
void Server::LoseServer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++generation_;
  model_.ForgetInstances();
}

void Server::RefuseForeignThreads(bool refuse) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  refuseForeignThreads_ = refuse;
}

void Server::ScriptContainerVerdict(LONG status) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  model_.scriptedVerdict = status;
}

bool Server::MovePortDevice(LONG hostSi, LONG fromPort, LONG toPort) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return SUCCEEDED(model_.MovePortDevice(hostSi, fromPort, toPort));
}

// Answers the instance number the model reports for the replacement, or 0 when it failed.
LONG Server::ReplacePortDevice(LONG hostSi, LONG port) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  LONG made = 0;
  return SUCCEEDED(model_.ReplacePortDevice(hostSi, port, &made)) ? made : 0;
}

void Server::ScriptPortChangeDescription(std::u16string_view xml) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  model_.scriptedPortChanges = std::u16string(xml);
}

// Kept per host and port, so a second script for the same pair replaces the first.
void Server::ScriptPortValidity(LONG hostSi, LONG port, LONG valid) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  model_.scriptedPortValidity[{hostSi, port}] = valid;
}

void Server::ScriptPortValidation(const test::PortValidationScript& script) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  model_.portValidationScript = script;
}

// Passing nullptr goes back to reading the message filter.
void Server::SetBracketDepthProbe(int (*probe)()) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bracketProbe_ = probe;
}

std::vector<test::CallRecord> Server::Calls(std::string_view operation) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return log_.Calls(operation);
}

uint64_t Server::LastCallSequence() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return log_.LastSequence();
}

// To see what one action caused, note LastCallSequence before it and pass that number here. The
// records are returned by value, so later calls do not alter them.
std::vector<test::CallRecord> Server::CallsAfter(uint64_t after, std::string_view operation) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return log_.CallsAfter(after, operation);
}

void Server::ClearCalls() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  log_.Clear();
}

// An empty class name counts objects of every class. With two of class A and one of class B alive,
// "" gives 3 and "A" gives 2.
int Server::LiveObjects(std::string_view objectClass) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int count = 0;
  for (const auto& [name, live] : live_)
    if (objectClass.empty() || name == objectClass) count += live;
  return count;
}

// The lock is held for the whole dump, so the text shows a single state of the model.
std::string Server::DumpInstances() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return model_.Dump();
}

size_t Server::InstanceCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return model_.InstanceCount();
}

std::vector<std::string> Server::CheckInvariants() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return model_.CheckInvariants();
}

}  // namespace drivedb
