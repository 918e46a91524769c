// The server state of the library: one per loaded server library, shared by all its objects under one lock.
// It holds the model, the call log and the failure rules, and answers the test control.
#pragma once
#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>

#include "core/CallLog.h"
#include "core/Model.h"
#include "devicesim/Network.h"
#include "drivedb/DriveDbTesting.h"
#include "server/NotificationHub.h"

namespace drivedb {

// What every server object keeps about itself.
struct ObjectState {
  const char* objectClass = "";
  uint32_t id = 0;
  DWORD creatorThread = 0;
  uint64_t generation = 0;
  bool created = false;  // the creation succeeded (its release is then logged)
};

class Server final : public test::Control {
 public:
  static Server& Instance();

  std::recursive_mutex& Lock() { return mutex_; }
  Model& model() { return model_; }
  CallLog& log() { return log_; }
  FaultRules& faults() { return faults_; }
  uint64_t generation() const { return generation_; }
  bool refuseForeignThreads() const { return refuseForeignThreads_; }
  int BracketDepth() const;
  // Waits (with the server lock released) until ReleaseHeld lets held calls go on.
  void WaitWhileHeld(std::unique_lock<std::recursive_mutex>& lock);

  NotificationHub& notifications() { return notifications_; }
  // The echo of a write to an instance (a parameter, a link, the user text, a process display entry), queued
  // when a started registration advises the instance and echoes are on. Called with the server lock held.
  void EchoWrite(LONG si, LONG type, test::NotificationRecord record);
  // The device status record of an online host whose status updates some registration has on.
  void QueueDeviceStatus(LONG hostSi);

  // Object life: a creation may fail (broken data, injected failure); both are logged.
  HRESULT OnCreate(ObjectState& object, const CLSID& clsid, const char* objectClass);
  void OnRelease(const ObjectState& object);

  // test::Control
  void Reset() override;
  bool LoadData(std::string_view xml, std::string* error) override;
  std::string DataError() const override;
  int AddFault(const test::FaultRule& rule) override;
  void RemoveFault(int rule) override;
  void ClearFaults() override;
  int ReleaseHeld() override;
  int HeldCalls() const override;
  void FailCreation(const CLSID& clsid, HRESULT hr, int times) override;
  void LoseServer() override;
  void RefuseForeignThreads(bool refuse) override;
  void ScriptContainerVerdict(LONG status) override;
  void SetBracketDepthProbe(int (*probe)()) override;
  std::vector<test::CallRecord> Calls(std::string_view operation) const override;
  uint64_t LastCallSequence() const override;
  std::vector<test::CallRecord> CallsAfter(uint64_t after, std::string_view operation) const override;
  void ClearCalls() override;
  int LiveObjects(std::string_view objectClass) const override;
  std::string DumpInstances() const override;
  size_t InstanceCount() const override;
  std::vector<std::string> CheckInvariants() const override;
  bool LoadNetworkFile(std::u16string_view path, std::string* error) override;
  bool LoadNetworkText(std::u16string_view xml, std::string* error) override;
  devicesim::Network& SimulatedNetwork() override;
  bool MovePortDevice(LONG hostSi, LONG fromPort, LONG toPort) override;
  LONG ReplacePortDevice(LONG hostSi, LONG port) override;
  void ScriptPortChangeDescription(std::u16string_view xml) override;
  void ScriptPortValidity(LONG hostSi, LONG port, LONG valid) override;
  void ScriptPortValidation(const test::PortValidationScript& script) override;
  void ScriptDriveChooser(std::u16string_view path) override;
  void ScriptDatabaseCreation(bool decline, std::vector<LONG> onlyLanguages) override;
  void ScriptPathBrowser(std::vector<test::BrowserAnswer> answers) override;
  void SetPathBrowserChoice(std::optional<std::u16string> path) override;
  void ScriptAdapterReset(int64_t communicationLossMs) override;
  int64_t AdapterResetMs() const;
  void ScriptLinkList(LONG list, std::u16string_view text) override;
  // The text scripted for the next read of the list, or nothing (the instance's own values answer).
  std::optional<std::u16string> TakeScriptedLinkList(LONG list);
  // The answer of the next browse: the first scripted one, else the first queued one, else the user's choice,
  // else the first drive of the network.
  test::BrowserAnswer TakeBrowserAnswer();
  void QueueUiAnswer(int kind, test::UiAnswer answer) override;
  int PendingUiAnswers(int kind) const override;
  // The next answer queued for a kind of the server's own dialogs, or nothing (the kind's default applies).
  std::optional<test::UiAnswer> TakeUiAnswer(int kind);
  void QueueDevicePropertiesAnswer(test::DevicePropertiesAnswer answer) override;
  void ClearUiAnswers() override;
  std::vector<std::u16string> TakeRefusedAnswers() override;
  // A queued answer the dialog could not carry out, and why.
  void NoteRefusedAnswer(std::u16string why);
  // The next queued device properties answer, or nothing (OK, nothing changed).
  std::optional<test::DevicePropertiesAnswer> TakeDevicePropertiesAnswer();
  bool FireToolEvent(test::ToolEvent event) override;
  // The window a modeless tool was opened with, for its later reports.
  void NoteToolWindow(bool diagram, LONG window);
  // The embedded logic editor's table: its window and the messages of event kinds 2 and 4.
  void NoteEditorTable(LONG window, UINT kind2Message, UINT kind4Message);

  // What the database creation's scripts say now.
  const std::u16string& chosenDrive() const { return chosenDrive_; }
  bool declineDatabaseCreation() const { return declineDatabaseCreation_; }
  const std::vector<LONG>& createdLanguagesOnly() const { return createdLanguagesOnly_; }
  void QueueNotification(LONG si, LONG type, std::vector<test::NotificationRecord> records) override;
  int Deliver() override;
  void SetAutoDeliver(bool automatic) override;
  int PendingCount() const override;
  void SetEcho(bool echo) override;
  std::vector<LONG> AdvisedInstances() const override;

 private:
  Server();
  // Reads every *.xml of the data folder beside the library, in name order.
  void LoadDataFolder();
  // The network file of the data folder (Network\Network.xml) when there is one, else the default network.
  void LoadOwnNetwork();
  void UseNetwork(std::unique_ptr<devicesim::Network> network);
  // The network the server holds, the default one built here at its first read.
  devicesim::Network* Network();
  // A change made on the device side, reported to the registrations that advise an instance bound to it.
  void OnDeviceChange(const devicesim::Change& change);

  mutable std::recursive_mutex mutex_;
  Model model_;
  std::unique_ptr<devicesim::Network> network_;
  bool defaultNetworkPending_ = false;  // network_ is the default network, not built yet
  CallLog log_;
  FaultRules faults_;
  std::string dataError_;
  uint64_t generation_ = 1;
  uint32_t nextObjectId_ = 1;
  std::map<std::string, int> live_;
  bool refuseForeignThreads_ = false;
  int (*bracketProbe_)() = nullptr;
  std::condition_variable_any released_;
  uint64_t releaseGeneration_ = 0;
  int held_ = 0;
  std::u16string chosenDrive_;
  bool declineDatabaseCreation_ = false;
  std::vector<LONG> createdLanguagesOnly_;
  std::deque<test::BrowserAnswer> browserAnswers_;
  std::optional<std::u16string> browserChoice_;
  std::map<int, std::deque<test::UiAnswer>> uiAnswers_;
  std::deque<test::DevicePropertiesAnswer> devicePropertiesAnswers_;
  std::vector<std::u16string> refusedAnswers_;
  LONG toolWindow_ = 0;     // the parameter list and diagnostic items windows' owner
  LONG diagramWindow_ = 0;  // the diagram window's owner
  LONG editorWindow_ = 0;   // the window of the embedded logic editor's table
  UINT editorMessages_[2] = {};
  static constexpr int64_t kDefaultAdapterResetMs = 20000;
  int64_t adapterResetMs_ = kDefaultAdapterResetMs;
  std::map<LONG, std::deque<std::u16string>> scriptedLinkLists_;
  // Last, so that its thread ends before anything it could reach goes.
  NotificationHub notifications_;
};

}  // namespace drivedb
