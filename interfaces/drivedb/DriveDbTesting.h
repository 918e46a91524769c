// The test side of the drive database server: failure injection, the log of calls made, state inspection and
// data loading. Not part of the COM surface: the server library exports one entry point,
// DriveDbTestControl, that answers the control object of the library's server state.
//
//   drivedb::test::ControlHandle control;          // loads the registered server library, or fails
//   ASSERT_TRUE(control);
//   control->AddFault({.operation = "GetDeviceAttribute", .argEquals = {{1, "507"}}, .hr = E_FAIL});
//   ... run the code under test ...
//   for (const drivedb::test::CallRecord& call : control->Calls("SetGenericData")) ...
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <string_view>
#include <utility>
#include <vector>

#include "drivedb/DriveDbIds.h"
#include "kpl/test/files.h"
#include "kpl/win32.h"

namespace devicesim {
class Network;  // devicesim/Network.h (library kpl_devicesim)
}

namespace drivedb::test {

// One call of an operation (also the creation and release of an object: operations "create" and "release").
struct CallRecord {
  uint64_t sequence = 0;
  int64_t timeMs = 0;                   // the platform clock (the test clock when a test sets one)
  DWORD thread = 0;
  std::string objectClass;              // interface name, e.g. "IQXDriveSchemaManager"
  uint32_t objectId = 0;                // per object, from 1
  std::string operation;
  std::vector<std::string> inputs;      // decimal numbers, texts in UTF-8 (redacted where they carry secrets)
  std::vector<std::string> outputs;     // on success only
  HRESULT hr = S_OK;
  int injectedRule = 0;                 // the rule that answered, 0 none
  bool sideEffectApplied = true;        // false when an injected failure stopped the operation
  int bracketDepth = 0;                 // the caller's long-operation bracket depth
  LONG suppressErrors = 0;              // the server's 1041 value at the call
  LONG assumeDefault = 0;               // 1043
};

// Makes calls fail, wait, or both. A call matches when every given selector matches; the rule then answers
// `hr` (any value, also S_FALSE). Without `applySideEffect` the operation does nothing and its out values stay
// untouched; with it the operation runs (its out values are filled) and its result is replaced by `hr`, except
// that S_OK keeps the operation's own result (a rule that only delays or holds).
struct FaultRule {
  std::string objectClass = "*";        // interface name or "*"
  std::string operation = "*";          // operation name or "*"
  int nth = 0;                          // only the nth matching call (1-based); 0 every matching call
  std::vector<std::pair<int, std::string>> argEquals = {};  // (input index, text) pairs that must all match
  DWORD thread = 0;                     // only calls from this thread; 0 any
  bool outsideBracketOnly = false;      // only calls made outside a long-operation bracket
  HRESULT hr = E_FAIL;
  bool applySideEffect = false;
  int times = 1;                        // how many calls it answers; -1 until removed
  int delayMs = 0;                      // the call waits this long first (platform clock), server unlocked
  bool hold = false;                    // the call waits until ReleaseHeld, server unlocked meanwhile
};

// One answer of the drive path browser (GetCompletePathToTargetHWND). S_OK with a path: chosen; S_OK with "":
// closed without one; a failure: answered with `detail` as the detail code (E_INVALIDARG or E_FAIL with E_FAIL
// = cancelled or invalid). A browser that cannot be created is scripted with FailCreation.
struct BrowserAnswer {
  HRESULT hr = S_OK;
  std::u16string path;
  LONG detail = S_OK;
};

// One record of a notification a test queues (see Control::QueueNotification).
struct NotificationRecord {
  LONG id = 0;          // parameter number, link sink, entry, or -1 for the device status
  LONG value = 0;
  LONG linkSource = 0;
  std::u16string text1;
  std::u16string text2;
};

// The answer of one of the server's own dialogs or tools (see Control::QueueUiAnswer): its result, a number
// (a changed flag, a chosen button, a reply flag) and a text, as the kind reads them.
struct UiAnswer {
  HRESULT hr = S_OK;
  LONG value = 0;
  std::u16string text;
};

// The kinds of the server's own dialogs and tools that answer from the queues.
// The drive path browser (after the answers ScriptPathBrowser gave): hr its result, value the detail, text the
// path ("" closed without one). Default: the user's choice (SetPathBrowserChoice), else the network's first drive.
inline constexpr int kUiPathBrowser = 1;
inline constexpr int kUiTransfer = 4;      // ClientControlledUpload, UploadHWND: hr a failure, else value the reply flags
inline constexpr int kUiDeleteDevice = 9;  // DeleteDeviceFromPort with a window: value 0 declines
// AddNewDevice mode 0, the new-device chooser: text a device list naming the chosen device ("" cancels),
// value its port (-1: the first free port it fits).
inline constexpr int kUiNewDevice = 10;
// GetNewDevice_2, the device chooser of a multi-drive slot: text the result XML naming the chosen device ("":
// cancelled, also the default).
inline constexpr int kUiSlotDevice = 6;
// VerifyWantToDisplace_2, the question whether to displace drives: value 1 agrees (the default), 0 refuses.
inline constexpr int kUiDisplace = 7;
// CheckPortMove, the question whether to move a device to another port: value 1 accepts (the default), 0 refuses.
inline constexpr int kUiPortMove = 8;
// SelectDeviceByBrand, the device chooser by brand: text the definition key of the device picked ("": nothing
// picked). Default: the catalogue's first converter. A failing chooser is scripted with AddFault.
inline constexpr int kUiDeviceByBrand = 12;
// EditParameter and EditVirtualParameter, the one-parameter editor: hr a failure, else value the new value,
// written to the instance. Default: the value unchanged.
inline constexpr int kUiParameterEditor = 14;
// The wizard browser's ListWizardsHWND: hr a failure, else value the result (1 chosen) and text the chosen
// wizard's file, class and description, each followed by 0x1F (default: the device's first listed wizard).
inline constexpr int kUiWizardBrowser = 19;
// LaunchWizardHWND: hr a failure, else value the result (default S_OK, 1). No wizard ever runs.
inline constexpr int kUiWizardLaunch = 191;
// GetListOfWizards: hr a failure, else text the raw list answered in place of the device's own.
inline constexpr int kUiWizardList = 192;
// The embedded logic editor after it reported: value its changed flag (IsChanged), text its result (GetResult,
// two bytes to a unit); hr a failure of IsChanged. Default: unchanged, the device's data as it is.
inline constexpr int kUiLogicEditor = 20;
inline constexpr int kUiAdcAuditor = 21;  // RunAuditor: value the changed flag, text the returned settings
inline constexpr int kUiDownload = 31;     // DownloadHWND: hr a failure, else value the reply flags
// ShowCompareReport: value the result (0: no differences remain), text "copy" to copy the first instance's
// differing values into the second first.
inline constexpr int kUiCompareReport = 32;

// The device properties dialog's answer (see Control::QueueDevicePropertiesAnswer). Values left empty come
// back as the page handed them in.
struct DevicePropertiesAnswer {
  HRESULT hr = S_OK;  // a failing OpenDrivePropertiesDlg
  LONG result = 0;    // 0 OK, 2 cancelled
  std::optional<LONG> keyingChoice;
  std::optional<LONG> adcEnabled;
  std::optional<LONG> failDriveConnection;
  std::optional<LONG> safetyValue;
  // The device is moved to this empty port of its host (0: stays); the result text names the move.
  LONG movedTo = 0;
  // The device's configuration texts 3017 and 3018 are replaced.
  std::optional<std::u16string> firstDataText;
  std::optional<std::u16string> secondDataText;
};

// What a modeless tool of the server reports to the window it was opened with (see Control::FireToolEvent).
enum class ToolEvent {
  Update,         // a parameter list or diagnostic items window changed something: 0x8315
  Close,          // such a window closed: 0x8315
  DiagramClosed,  // the diagram window closed: 0x8316
  EditorKind2,    // the embedded logic editor reports: the message its table gives event kind 2
  EditorKind4,    // ... event kind 4
};

// How the port validation answers in place of what the host's tree and the catalogue give. Each item serves
// the next call it applies to and is then forgotten.
struct PortValidationScript {
  std::optional<std::u16string> availablePorts;  // the next GetAvailablePortsForNewDevice's text
  std::optional<LONG> canAdd;                     // the next CanAddNewDevice's verdict
  // The next addition adds the first database of these codes (suiting the host) instead of the listed device.
  LONG addInsteadFamily = -1;
  LONG addInsteadConfig = -1;
  // The next addition or deletion also moves the device at `movedFrom` to the empty port `movedTo` (0: none).
  LONG movedFrom = 0;
  LONG movedTo = 0;
};

class Control {
 public:
  // Forgets every instance, the call log, rules and counters, and reloads the data files beside the library.
  virtual void Reset() = 0;
  // Replaces the server's data with the text of one data file (instances are forgotten). False with a message
  // for a malformed file; the data held before stays.
  virtual bool LoadData(std::string_view xml, std::string* error) = 0;
  // The message of the data files beside the library when they failed to load ("" when they loaded). While
  // they are broken, every object creation fails.
  virtual std::string DataError() const = 0;

  virtual int AddFault(const FaultRule& rule) = 0;
  virtual void RemoveFault(int rule) = 0;
  virtual void ClearFaults() = 0;
  // Lets every call that a `hold` rule stopped go on; answers how many were waiting.
  virtual int ReleaseHeld() = 0;
  // Calls waiting on a `hold` rule now.
  virtual int HeldCalls() const = 0;
  // Creations of the class fail with `hr`, `times` times (-1 always).
  virtual void FailCreation(const CLSID& clsid, HRESULT hr, int times) = 0;
  // Every existing object answers RPC_E_DISCONNECTED and every instance is gone, until objects are made again.
  virtual void LoseServer() = 0;
  // Calls from a thread other than the object's creator answer RPC_E_WRONG_THREAD.
  virtual void RefuseForeignThreads(bool refuse) = 0;
  // The next container write (3012/3014) answers this status.
  virtual void ScriptContainerVerdict(LONG status) = 0;
  // Tells the server the calling thread's long-operation bracket depth; by default it reads the busy state of
  // the thread's message filter (1 while a bracket is open).
  virtual void SetBracketDepthProbe(int (*probe)()) = 0;

  // The calls logged so far, all or those of one operation.
  virtual std::vector<CallRecord> Calls(std::string_view operation = {}) const = 0;
  // The sequence number of the latest call begun (0 before any): the mark for CallsAfter.
  virtual uint64_t LastCallSequence() const = 0;
  // The calls logged of those begun after the call numbered `after`, all or those of one operation, in the
  // order they are logged; found without copying the calls before them.
  virtual std::vector<CallRecord> CallsAfter(uint64_t after, std::string_view operation = {}) const = 0;
  virtual void ClearCalls() = 0;
  // Objects created and not yet released, of one interface name or (empty) of all.
  virtual int LiveObjects(std::string_view objectClass = {}) const = 0;
  // The server's state as text, and the broken invariants (empty when all hold).
  virtual std::string DumpInstances() const = 0;
  // How many instances the server holds (what a test counts to see none left behind).
  virtual size_t InstanceCount() const = 0;
  virtual std::vector<std::string> CheckInvariants() const = 0;

  // ---- the simulated devices that online instances bind to: the default network (devicesim's built-in one)
  // unless the data folder holds Network\Network.xml or a test loads another. Loading one forgets which
  // online trees were handed out (their instances stay); Reset brings the server's own network back.
  // False with the loader's message for a malformed network; the network held before stays.
  virtual bool LoadNetworkFile(std::u16string_view path, std::string* error) = 0;
  virtual bool LoadNetworkText(std::u16string_view xml, std::string* error) = 0;
  // The network, to script its devices (link kpl_devicesim to call it). Valid until the next Reset or network
  // load; script it from the test's thread between server calls (the network has a lock of its own).
  virtual devicesim::Network& SimulatedNetwork() = 0;

  // ---- changes the server makes to a tree by itself, as the port validation reports them afterwards
  // (GetPortChangeDescription answers the list of the changes under a host once, "" when there are none).
  // Moves the device at one port of the host to another, empty one; false when it cannot.
  virtual bool MovePortDevice(LONG hostSi, LONG fromPort, LONG toPort) = 0;
  // Puts a new instance of the same identity at the port in place of the device there (the old one stays
  // valid, detached); the new instance, 0 when it cannot.
  virtual LONG ReplacePortDevice(LONG hostSi, LONG port) = 0;
  // The next port-change description answers this text, whatever changed.
  virtual void ScriptPortChangeDescription(std::u16string_view xml) = 0;
  // The port validation's verdict on the device at a port of the host (1 valid, 0 not), in place of the one
  // the host compatibility rules give, until the next Reset.
  virtual void ScriptPortValidity(LONG hostSi, LONG port, LONG valid) = 0;
  // The answers of the next port-validation calls (replaces what was scripted before; Reset clears it).
  virtual void ScriptPortValidation(const PortValidationScript& script) = 0;

  // ---- database creation from a drive (CreateDBFromDriveHWND), until the server's dialogs are built; Reset
  // clears both scripts.
  // The drive that the server's drive chooser picks when no path is given; "" (the default) = the user
  // cancels, and the creation answers S_FALSE.
  virtual void ScriptDriveChooser(std::u16string_view path) = 0;
  // How later creations answer: `decline` answers S_FALSE and creates nothing; otherwise only those of the
  // listed languages that are also in `onlyLanguages` are created (empty = all of them).
  virtual void ScriptDatabaseCreation(bool decline, std::vector<LONG> onlyLanguages) = 0;
  // ---- the drive path browser: the next browses take these answers in order, then the kUiPathBrowser queue;
  // a browse without either answers the user's choice (SetPathBrowserChoice), else the primary path of the
  // network's first drive. Nothing is ever shown. Reset clears them.
  virtual void ScriptPathBrowser(std::vector<BrowserAnswer> answers) = 0;
  // The drive the user picks in the browser whenever nothing is scripted or queued: a host sets the path of the
  // module it works on, "" (closed without a path) for a module with none, so that no browse lands on another
  // drive; nullopt goes back to the network's first drive. Reset clears it.
  virtual void SetPathBrowserChoice(std::optional<std::u16string> path) = 0;
  // ---- the server's own dialogs and tools: they show nothing; each use takes the next answer queued for its
  // kind (FIFO), else the kind's default (the auditor: unchanged, its text handed back as it came). Reset
  // empties the queues.
  virtual void QueueUiAnswer(int kind, UiAnswer answer) = 0;
  // Answers still queued for the kind.
  virtual int PendingUiAnswers(int kind) const = 0;
  // The next device properties dialog answers this (FIFO); without one it answers OK with nothing changed.
  virtual void QueueDevicePropertiesAnswer(DevicePropertiesAnswer answer) = 0;
  // Drops every answer still queued, of every kind and of the device properties dialog: what one script queued
  // and no dialog took answers no dialog of what runs after it.
  virtual void ClearUiAnswers() = 0;
  // Why each answer a dialog took could not be carried out since the last call (a move to a port another
  // device holds, to the port the device is at, or of the drive itself), in order; the dialog failed and
  // changed nothing. A user could not have given such an answer, so whoever queued it is told. Reset and
  // ClearUiAnswers forget them.
  virtual std::vector<std::u16string> TakeRefusedAnswers() = 0;
  // Posts what the tool reports to the window it was last opened with (the parameter list, second data table
  // and diagnostic items windows share one; the diagram window has its own; the embedded logic editor posts
  // its table's message to its table's window); false when no such tool was opened since Reset.
  virtual bool FireToolEvent(ToolEvent event) = 0;
  // ---- the notifier: notifications wait in one queue and go out in order on the notifier's own thread, to
  // every registration that is started and advises the instance (device status records: that has the status
  // updates of the instance on). Writes to an advised instance come back as their echo, device-side changes
  // of a bound instance's device as theirs.
  virtual void QueueNotification(LONG si, LONG type, std::vector<NotificationRecord> records) = 0;
  // Delivers everything queued so far and returns once the last callback has returned; the number of callbacks
  // made. Without any registration the queue is dropped.
  virtual int Deliver() = 0;
  // On: the notifier thread delivers as soon as something is queued (off after Reset).
  virtual void SetAutoDeliver(bool automatic) = 0;
  virtual int PendingCount() const = 0;
  // Off: writes through the server's objects are not echoed (device-side changes still are). On after Reset.
  virtual void SetEcho(bool echo) = 0;
  // The instances some live registration advises, ascending (with repeats when several do).
  virtual std::vector<LONG> AdvisedInstances() const = 0;

  // ---- the adapter reset (peer communication generic data 2002): how long the drive holding the adapter
  // answers with its communication lost (20000 ms of the platform clock after Reset); kAdapterNeverBack: it
  // does not come back. A failing order is scripted with AddFault.
  static constexpr int64_t kAdapterNeverBack = -1;
  virtual void ScriptAdapterReset(int64_t communicationLossMs) = 0;

  // ---- the next GetDataLinksList of the list number (on any instance) answers `text` in place of the
  // instance's values, n1 counting its entries (n2 as usual); scripts of one list are taken in order. Reset
  // forgets them.
  virtual void ScriptLinkList(LONG list, std::u16string_view text) = 0;

 protected:
  ~Control() = default;
};

// Copies the built server library (DriveDB.dll) and its data folder (DriveDBData) from `binDir` into `folder`
// (a real folder, such as the one under the test's file root that stands for "C:\Program Files\DriveDB");
// register it afterwards by calling its DllRegisterServer. False when something could not be copied.
inline bool InstallServer(const std::filesystem::path& binDir, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!kpl::test::installBuiltFile(binDir / "DriveDB.dll", folder / "DriveDB.dll", error)) return false;
  std::filesystem::copy(binDir / "DriveDBData", folder / "DriveDBData",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        error);
  return !error;
}

// The name of the server library's entry point, of type Control* ().
inline constexpr char kControlEntryPoint[] = "DriveDbTestControl";

// Loads the server library registered for the database manager's class and takes its control object; keeps
// the library loaded while it lives.
class ControlHandle {
 public:
  ControlHandle() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{60BA09B6-B8AF-11D3-9495-0060B0F8E92E}\\InprocServer32", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
      return;
    WCHAR path[1024] = {};
    DWORD size = sizeof(path) - sizeof(WCHAR);
    const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return;
    fresh_ = GetModuleHandleW(path) == nullptr;
    module_ = LoadLibraryW(path);
    if (module_ == nullptr) return;
    auto entry = reinterpret_cast<Control* (*)()>(GetProcAddress(module_, kControlEntryPoint));
    control_ = entry != nullptr ? entry() : nullptr;
  }
  ~ControlHandle() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  ControlHandle(const ControlHandle&) = delete;
  ControlHandle& operator=(const ControlHandle&) = delete;

  explicit operator bool() const { return control_ != nullptr; }
  Control* operator->() const { return control_; }
  Control& operator*() const { return *control_; }

  // Puts the server back to its starting state. A library that this handle loaded afresh is in that state
  // already (its data were read when it started), and reading them again is the costliest part of a test's
  // set-up, so that case is skipped.
  void ResetUnlessFresh() const {
    if (!fresh_) control_->Reset();
  }

 private:
  bool fresh_ = false;
  HMODULE module_ = nullptr;
  Control* control_ = nullptr;
};

}  // namespace drivedb::test
