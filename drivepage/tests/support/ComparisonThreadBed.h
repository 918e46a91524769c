// The comparison thread started as the page starts it, over the bed: a test subclass that writes down each
// phase it runs and answers the phases of later work as the test scripts, and a fixture whose recording model
// answers every call the thread makes (a standard drive offline), with a UI driver that notes each box and
// dialog and answers OK unless the case says otherwise.
#pragma once
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "comparison/CorrelateMsgDlg.h"
#include "comparison/DoCorrelationDlg.h"
#include "services/DriveModuleCodes.h"
#include "support/CompareTestBed.h"

namespace compare_test {

// What a scripted run does and what it saw; owned by the test, outlives the self-deleting thread object.
struct RunScript {
  std::set<std::string> failing;              // phases that answer FALSE
  std::map<std::string, CString> failureText;  // the text a failing phase puts into m_strFailureText
  std::string stopIn;                          // the phase during which the stop is requested
  std::string quitIn;                          // the phase during which the thread gets WM_QUIT
  // Members the phases set, by name (the change and difference flags OnOK and Process read).
  std::map<std::string, BOOL> flags;
  int cacheSI = 7;   // the trees the scripted tree phases make (with realTrees: what the real ones made)
  int onlineSI = 8;
  bool realTrees = false;  // the drive path and tree phases run as built
  std::string dialogIn;             // the phase that shows a mismatch dialog on the page before it answers
  IDriveModule* threadModel = nullptr;  // the thread's proxy while that dialog is open
  // Phases that run as built (after being written down); VerifyIOConnectionData runs the built datalink and
  // enable phases named here, in the order of its list.
  std::set<std::string> real;
  std::vector<std::string> ioPhases;
  BOOL networkPortDevice = FALSE;  // the scripted offline tree's
  int commModulePort = 0;
  int direction = 0;  // of a transfer that resolves the port differences
  BOOL ask = FALSE;   // of a transfer that compares the node addresses
  int cacheCommPortSI = 0;  // the communication-module port instances the scripted trees give
  int onlineCommPortSI = 0;
  // What the thread held after the last built phase: its result and members by name.
  std::map<std::string, int> seen;
  std::map<std::string, CString> seenTexts;  // the port records' texts by name and port
  CString builtFailureText;
  // The port records, CCV bits and differences the scripted port phases leave, for the transfers (applied by
  // the scripted UpdateAllPortsCCVData when portsScripted).
  bool portsScripted = false;
  std::array<CorrelationPortInfo, kCorrelationPortCount> ports{};
  std::array<int, kCorrelationPortCount> ccv{};
  ConnectedCommModuleInfo commModule;
  int enableParameter = 0;
  int activeEnableParameter = 0;
  bool cardPortKeepsNothing = false;  // what the page says of the module's format
  std::mutex lock;
  std::vector<std::string> phases;  // in order
};

class ScriptedCorrelation : public CDoCorrelationDlg {
 public:
  ScriptedCorrelation(RunScript& script, CWnd* page, BOOL online, DWORD schemaCookie, DWORD moduleCookie, int mode,
                      int port)
      : CDoCorrelationDlg(page, online, u"", schemaCookie, moduleCookie, mode, port), m_script(script) {}

 protected:
  BOOL Phase(const std::string& name) {
    {
      std::lock_guard<std::mutex> hold(m_script.lock);
      m_script.phases.push_back(name);
    }
    if (name == m_script.stopIn) RunControl()->RequestStop();
    if (name == m_script.quitIn) PostQuitMessage(0);
    if (name == m_script.dialogIn) {
      m_script.threadModel = m_pIDriveModule;
      CCommModuleMismatchDlg dialog(CWnd::FromHandle(m_hPageWnd), m_bOnlineCorrelation, FALSE, u"L", u"", u"", u"");
      dialog.DoModal();
      m_script.threadModel = nullptr;
    }
    if (m_script.failing.count(name) == 0) return TRUE;
    auto text = m_script.failureText.find(name);
    if (text != m_script.failureText.end()) m_strFailureText = text->second;
    return FALSE;
  }
  BOOL Flag(const char* name) const {
    auto found = m_script.flags.find(name);
    return found != m_script.flags.end() && found->second;
  }

  BOOL GetValidSollenthPath(CString& path, BOOL browse) override {
    if (m_script.realTrees) {
      Phase("GetValidSollenthPath");
      return CDoCorrelationDlg::GetValidSollenthPath(path, browse);
    }
    path = u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";
    return Phase("GetValidSollenthPath");
  }
  BOOL LoadOnlineTree() override {
    if (m_script.realTrees) {
      Phase("LoadOnlineTree");
      const BOOL loaded = CDoCorrelationDlg::LoadOnlineTree();
      m_script.onlineSI = m_nOnlineSI;
      return loaded;
    }
    m_nOnlineSI = m_script.onlineSI;
    m_nOnlineCommPortSI = m_script.onlineCommPortSI;
    m_bStatusBit17 = Flag("StatusBit17");
    return Phase("LoadOnlineTree");
  }
  BOOL LoadOfflineTree() override {
    if (m_script.realTrees) {
      Phase("LoadOfflineTree");
      const BOOL loaded = CDoCorrelationDlg::LoadOfflineTree();
      m_script.cacheSI = m_nCacheSI;
      return loaded;
    }
    m_nCacheSI = m_script.cacheSI;
    m_bHasNetworkPortDevice = m_script.networkPortDevice;
    m_nCommModulePort = m_script.commModulePort;
    m_nCacheCommPortSI = m_script.cacheCommPortSI;
    return Phase("LoadOfflineTree");
  }
  BOOL VerifyDriveMatches() override {
    if (m_script.real.count("VerifyDriveMatches") != 0)
      return Built("VerifyDriveMatches", [this] { return CDoCorrelationDlg::VerifyDriveMatches(); });
    return Phase("VerifyDriveMatches");
  }
  BOOL VerifyDriveState() override {
    if (m_script.real.count("VerifyDriveState") != 0)
      return Built("VerifyDriveState", [this] { return CDoCorrelationDlg::VerifyDriveState(); });
    m_bStatusBit1 = Flag("StatusBit1");
    m_bStatusBit18 = Flag("StatusBit18");
    m_nDriveStatus = (m_bStatusBit1 ? 0x2 : 0) | (m_bStatusBit18 ? 0x40000 : 0);
    return Phase("VerifyDriveState");
  }
  BOOL VerifyDriveLanguage() override {
    if (m_script.real.count("VerifyDriveLanguage") != 0)
      return Built("VerifyDriveLanguage", [this] { return CDoCorrelationDlg::VerifyDriveLanguage(); });
    return Phase("VerifyDriveLanguage");
  }
  BOOL VerifyCommModuleMatches() override {
    if (m_script.real.count("VerifyCommModuleMatches") != 0)
      return Built("VerifyCommModuleMatches", [this] { return CDoCorrelationDlg::VerifyCommModuleMatches(); });
    return Phase("VerifyCommModuleMatches");
  }
  BOOL VerifyConnectedCommModule() override {
    if (m_script.real.count("VerifyConnectedCommModule") != 0)
      return Built("VerifyConnectedCommModule", [this] { return CDoCorrelationDlg::VerifyConnectedCommModule(); });
    return Phase("VerifyConnectedCommModule");
  }
  BOOL VerifyIOConnectionData() override {
    if (m_script.real.count("VerifyIOConnectionData") != 0)
      return Built("VerifyIOConnectionData", [this] { return CDoCorrelationDlg::VerifyIOConnectionData(); });
    for (const std::string& name : m_script.ioPhases) {
      BOOL done = FALSE;
      if (name == "GetDatalinkDifferences")
        done = Built(name, [this] { return CDoCorrelationDlg::GetDatalinkDifferences(); });
      else if (name == "GetDatalinkDifferenceEmbeddedEthernet")
        done = Built(name, [this] { return CDoCorrelationDlg::GetDatalinkDifferenceEmbeddedEthernet(); });
      else if (name == "GetEnableDifferences")
        done = Built(name, [this] { return CDoCorrelationDlg::GetEnableDifferences(); });
      else if (name == "ResetCommAdapter")
        done = Built(name, [this] { return CDoCorrelationDlg::ResetCommAdapter(); });
      if (!done) return FALSE;
    }
    return Phase("VerifyIOConnectionData");
  }
  BOOL VerifyPortDevices(BOOL update) override {
    if (m_script.real.count("VerifyPortDevices") != 0)
      return Built("VerifyPortDevices", [this, update] { return CDoCorrelationDlg::VerifyPortDevices(update); });
    return Phase("VerifyPortDevices");
  }
  BOOL UpdateAllPortsCCVData() override {
    m_bHostConfigChanged = Flag("HostConfigChanged");
    m_bCommModuleConfigChanged = Flag("CommModuleConfigChanged");
    m_bStaticAssemblyChanged = Flag("StaticAssemblyChanged");
    m_bRevisionChanged = Flag("RevisionChanged");
    m_bRatingChanged = Flag("RatingChanged");
    m_bPeripheralsAdded = Flag("PeripheralsAdded");
    m_bPeripheralRevisionChanged = Flag("PeripheralRevisionChanged");
    if (m_script.real.count("UpdateAllPortsCCVData") != 0)
      return Built("UpdateAllPortsCCVData", [this] { return CDoCorrelationDlg::UpdateAllPortsCCVData(); });
    m_bPortsChanged = Flag("PortsChanged");
    if (m_script.portsScripted) {
      m_PortInfo = m_script.ports;
      m_nPortCcvDifferences = m_script.ccv;
      m_CommModuleInfo = m_script.commModule;
      m_bCcvDifferences = std::any_of(m_script.ccv.begin(), m_script.ccv.end(), [](int bits) { return bits != 0; });
      m_bPortDeviceDifferences = Flag("PortDeviceDifferences");
      m_bDatalinkDifferences = Flag("DatalinkDifferences");
      m_bEnableDifferences = Flag("EnableDifferences");
      m_bActiveEnableDifferences = Flag("ActiveEnableDifferences");
      m_bSAIOConfigDifferences = Flag("SAIOConfigDifferences");
      m_bListedProductCode = Flag("ListedProductCode");
      m_nEnableParameter = m_script.enableParameter;
      m_nActiveEnableParameter = m_script.activeEnableParameter;
    }
    return Phase("UpdateAllPortsCCVData");
  }
  // Scripted, the differences stand as the script gave them: the settling reads the drive's values, which only a
  // run that asks for the real step scripts.
  BOOL SettleChangeValueDifferences() override {
    if (m_script.real.count("SettleChangeValueDifferences") != 0)
      return Built("SettleChangeValueDifferences",
                   [this] { return CDoCorrelationDlg::SettleChangeValueDifferences(); });
    return TRUE;
  }
  BOOL ComparePortFamilies() override {
    if (m_script.real.count("ComparePortFamilies") != 0)
      return Built("ComparePortFamilies", [this] { return CDoCorrelationDlg::ComparePortFamilies(); });
    return Phase("ComparePortFamilies");
  }
  BOOL GetStaticAssemblyDifferences() override {
    if (m_script.real.count("GetStaticAssemblyDifferences") != 0)
      return Built("GetStaticAssemblyDifferences", [this] { return CDoCorrelationDlg::GetStaticAssemblyDifferences(); });
    return Phase("GetStaticAssemblyDifferences");
  }
  BOOL GetSAIOConfigDifferences() override {
    if (m_script.real.count("GetSAIOConfigDifferences") != 0)
      return Built("GetSAIOConfigDifferences", [this] { return CDoCorrelationDlg::GetSAIOConfigDifferences(); });
    // The embedded controller's runs leave their I/O difference here (they skip UpdateAllPortsCCVData).
    if (m_script.portsScripted) m_bSAIOConfigDifferences = Flag("SAIOConfigDifferences");
    return Phase("GetSAIOConfigDifferences");
  }
  // With VerifyDriveNodeMatches or ResolvePortDifferences built, the transfer compares the node addresses or
  // resolves the port differences in the direction scripted.
  BOOL UploadALL() override {
    if (m_script.real.count("UploadALL") != 0) return Built("UploadALL", [this] { return CDoCorrelationDlg::UploadALL(); });
    return Phase("UploadALL");
  }
  BOOL DownloadALL() override {
    if (m_script.real.count("DownloadALL") != 0)
      return Built("DownloadALL", [this] { return CDoCorrelationDlg::DownloadALL(); });
    return Phase("DownloadALL");
  }
  BOOL UploadAllDetailed() override {
    if (m_script.real.count("UploadAllDetailed") != 0)
      return Built("UploadAllDetailed", [this] { return CDoCorrelationDlg::UploadAllDetailed(); });
    if (m_script.real.count("VerifyDriveNodeMatches") != 0)
      return Built("VerifyDriveNodeMatches", [this] { return CDoCorrelationDlg::VerifyDriveNodeMatches(m_script.ask); });
    if (m_script.real.count("ResolvePortDifferences") != 0) {
      m_nDirection = m_script.direction;
      return Built("ResolvePortDifferences", [this] { return CDoCorrelationDlg::ResolvePortDifferences(); });
    }
    return Phase("UploadAllDetailed");
  }
  BOOL DownloadALLDetailed() override {
    if (m_script.real.count("DownloadALLDetailed") != 0)
      return Built("DownloadALLDetailed", [this] { return CDoCorrelationDlg::DownloadALLDetailed(); });
    return Phase("DownloadALLDetailed");
  }

  // Runs a built phase and notes what it left behind.
  template <class Work>
  BOOL Built(const std::string& name, Work work) {
    Phase(name);
    const BOOL result = work();
    std::lock_guard<std::mutex> hold(m_script.lock);
    m_script.seen = {{"result", result},
                     {"CacheSI", m_nCacheSI},
                     {"OnlineSI", m_nOnlineSI},
                     {"UserCancelled", m_bUserCancelled},
                     {"RevisionChanged", m_bRevisionChanged},
                     {"DriveConfigChanged", m_bDriveConfigChanged},
                     {"RatingChanged", m_bRatingChanged},
                     {"ProjectRevision", m_PortInfo[0].m_nProjectRevision},
                     {"DriveRevision", m_PortInfo[0].m_nDriveRevision},
                     {"ProjectSI", m_PortInfo[0].m_nProjectSchemaInstance},
                     {"DriveStatus", m_nDriveStatus},
                     {"StatusBit1", m_bStatusBit1},
                     {"StatusBit18", m_bStatusBit18},
                     {"CcvDifferences", m_bCcvDifferences},
                     {"DatalinkDifferences", m_bDatalinkDifferences},
                     {"EnableDifferences", m_bEnableDifferences},
                     {"ActiveEnableDifferences", m_bActiveEnableDifferences},
                     {"EnableParameter", m_nEnableParameter},
                     {"ActiveEnableParameter", m_nActiveEnableParameter}};
    m_script.seen["PortsChanged"] = m_bPortsChanged;
    m_script.seen["PeripheralsAdded"] = m_bPeripheralsAdded;
    m_script.seen["CommModulePort"] = m_nCommModulePort;
    m_script.seen["CacheCommPortSI"] = m_nCacheCommPortSI;
    m_script.seen["ModuleMoved"] = m_CommModuleInfo.m_nMoved;
    m_script.seen["ModuleDifferences"] = m_CommModuleInfo.m_nDifferences;
    m_script.seen["PeripheralRevisionChanged"] = m_bPeripheralRevisionChanged;
    m_script.seen["PortDeviceDifferences"] = m_bPortDeviceDifferences;
    m_script.seen["PortIdentityDifferences"] = m_bPortIdentityDifferences;
    m_script.seen["StaticAssemblyDifferences"] = m_bStaticAssemblyDifferences;
    m_script.seen["SAIOConfigDifferences"] = m_bSAIOConfigDifferences;
    for (const CorrelationPortInfo& port : m_PortInfo) {
      const std::string n = std::to_string(port.m_nPort);
      m_script.seen["Bits" + n] = port.m_nPortDifferences;
      m_script.seen["Present" + n] = port.m_nDevicePresent;
      m_script.seen["DriveMajor" + n] = port.m_nDriveMajorRevision;
      m_script.seen["DriveMinor" + n] = port.m_nDriveMinorRevision;
      m_script.seenTexts["ProjectName" + n] = port.m_strProjectDeviceName;
      m_script.seenTexts["DriveName" + n] = port.m_strDriveDeviceName;
      m_script.seenTexts["ProjectRevision" + n] = port.m_strProjectRevision;
      m_script.seenTexts["DriveRevision" + n] = port.m_strDriveRevision;
    }
    m_script.seen["CommPortChanged"] = m_bCommPortChanged;
    m_script.seen["HostConfigChanged"] = m_bHostConfigChanged;
    m_script.seen["CommModuleConfigChanged"] = m_bCommModuleConfigChanged;
    m_script.seen["StaticAssemblyChanged"] = m_bStaticAssemblyChanged;
    m_script.builtFailureText = m_strFailureText;
    return result;
  }

 private:
  RunScript& m_script;
};

// The recording model answers every call the thread makes, so the runs need no project.
class ComparisonThread : public CompareTestBed {
 protected:
  ComparisonThread() { withProject_ = false; }
  void SetUp() override {
    CompareTestBed::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ScriptStandardDriveOffline());
    kpl::test::driver().clear();
    kpl::test::driver().install([this](kpl::test::Session& session) {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.push_back(session.info());
      // A dialog's message (control 289) in place of a box's text.
      if (session.info().kind == kpl::test::ModalKind::Dialog) boxes_.back().text = session.control(289).text();
      if (duringDialog_) duringDialog_(session);
      session.answer(session.info().kind == kpl::test::ModalKind::Dialog ? dialogAnswer_ : boxAnswer_);
    });
  }
  void TearDown() override {
    kpl::test::driver().clear();
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
    CompareTestBed::TearDown();
  }

  // Starts the thread as the page does (state 0 first, priority above normal) and pumps until its object is
  // gone.
  void Run(RunScript& script, BOOL online = FALSE, int mode = kModeUploadAll, int port = -1,
           DWORD moduleCookie = 0) {
    int ignored = 0;
    ASSERT_EQ(model_.DoCommand(drive_module::kModuleWhole, drive_module::kCmdStoreCorrelationState, 0, 0, &ignored),
              S_OK);
    auto* thread = new ScriptedCorrelation(script, CWnd::FromHandle(page_), online, schemaManagerCookie_,
                                           moduleCookie != 0 ? moduleCookie : driveModuleCookie_, mode, port);
    thread->SetCardPortKeepsNothing(script.cardPortKeepsNothing);
    runControl_ = thread->RunControl();
    ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
    ASSERT_TRUE(runControl_->WatchThread(thread->m_hThread));
    thread->SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    thread->ResumeThread();
    ASSERT_TRUE(kpl::test::driver().pumpUntil([this] { return runControl_->HasEnded(); }, 20000));
  }
  // The states the run stored, in order (the page's own 0 left out).
  std::vector<int> States() const {
    std::vector<int> states;
    for (const std::string& call : model_.CallsOf("DoCommand(1, 118, ")) states.push_back(std::stoi(call.substr(18)));
    return states;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& call : model_.Calls())
      if ((call.rfind("DoCommand(", 0) == 0 && call.find(", 118, ") == std::string::npos) ||
          call.rfind("SetAllow", 0) == 0 || call.rfind("Composite", 0) == 0)
        commands.push_back(call.substr(0, call.find(" ->")));
    return commands;
  }
  std::vector<kpl::test::ModalInfo> Boxes() {
    std::lock_guard<std::mutex> hold(boxesLock_);
    return boxes_;
  }

  std::shared_ptr<CCorrelationRunControl> runControl_;
  // Runs inside every dialog, on the thread of its modal loop, before it is answered.
  std::function<void(kpl::test::Session&)> duringDialog_;
  // What every dialog and every box is answered with.
  int dialogAnswer_ = IDOK;
  int boxAnswer_ = IDOK;
  std::mutex boxesLock_;
  std::vector<kpl::test::ModalInfo> boxes_;
};

}  // namespace compare_test
