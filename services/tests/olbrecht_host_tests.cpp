// The services plug-in driven by the host stand-in: the registered library created by the host for its drive
// modules (aggregated and plainly), the drive module object's sinks on the host's real module, connections
// and view, and the plug-in's lifetime as the host closes its project.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define OLBRECHT_TESTS_HAVE_LSAN 1
#endif
#endif

#include "Objects.h"
#include "Sequences.h"
#include "extension/DriveModuleMdlExt.h"
#include "model/OutputWndWriter.h"
#include "host_library.h"
#include "kpl/com/git.h"
#include "kpl/kpllog.h"
#include "kpl/test/driver.h"
#include "model_fixture.h"
#include "olbrecht_install.h"

namespace {

constexpr char16_t kSettings[] =
    u"Software\\Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives\\Olbrecht\\Settings";

// The drive module object with every callback written down, for a host whose extension factory makes it in
// this process (aggregated by the module, as the registered class is).
class ATL_NO_VTABLE OlbrechtHostRecordingExtension : public CDriveModuleMdlExt {
 public:
  void Callback_OnPreInit() override { Note("E1"); }
  void Callback_OnPostInit() override { Note("E2"); }
  void Callback_OnModuleEvent3() override { Note("E3"); }
  void Callback_OnAcquireTypeDefinition() override { Note("E4"); }
  void Callback_OnModuleEvent5() override { Note("E5"); }
  void Callback_OnPostTypeDefinitionChange() override { Note("E6"); }
  void Callback_OnPreApply() override { Note("E7"); }
  void Callback_OnPostApply() override { Note("E8"); }
  void Callback_OnValidate() override { Note("E9"); }
  void Callback_OnModuleEvent10(LONG value) override { Note("E10(" + std::to_string(value) + ")"); }
  void Callback_OnNewConnection(LONG index) override {
    Note("E11(" + std::to_string(index) + ")");
    CDriveModuleMdlExt::Callback_OnNewConnection(index);
  }
  void Callback_OnComponentChanged(LONG mask) override { Note("E12(" + std::to_string(mask) + ")"); }
  void Callback_OnModuleEvent13() override { Note("E13"); }
  void Callback_OnModuleEvent14(LONG value) override { Note("E14(" + std::to_string(value) + ")"); }
  void Callback_OnChildComponentChanged(LONG child, LONG mask) override {
    Note("K(" + std::to_string(child) + "," + std::to_string(mask) + ")");
  }
  void Callback_OnInputTagInit(LONG index, LONG value) override {
    Note("C1(" + std::to_string(index) + "," + std::to_string(value) + ")");
  }
  void Callback_OnOutputTagInit(LONG index, LONG value) override {
    Note("C2(" + std::to_string(index) + "," + std::to_string(value) + ")");
  }
  // Which connection indexes hold a sink ("-" for an empty entry).
  std::string ConnectionSlots() const {
    std::string slots;
    for (auto* sink : m_ConnectionSinks) slots += sink != nullptr ? "S" : "-";
    return slots;
  }

  static std::vector<std::string> heard;
  static OlbrechtHostRecordingExtension* last;

 private:
  void Note(std::string text) { heard.push_back(std::move(text)); }
};
std::vector<std::string> OlbrechtHostRecordingExtension::heard;
OlbrechtHostRecordingExtension* OlbrechtHostRecordingExtension::last = nullptr;

HRESULT CreateRecordingExtension(const CLSID&, IUnknown* outer, IUnknown** object) {
  using Creator = CComCreator2<CComCreator<CComObject<OlbrechtHostRecordingExtension>>, CComCreator<CComAggObject<OlbrechtHostRecordingExtension>>>;
  HRESULT hr = Creator::CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(object));
  if (SUCCEEDED(hr)) {
    CComPtr<IDriveModule> model;  // the object behind the inner unknown
    (*object)->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&model));
    OlbrechtHostRecordingExtension::last = static_cast<OlbrechtHostRecordingExtension*>(model.p);
  }
  return hr;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : " ") + item;
  return out;
}

class OlbrechtInHost : public olbrecht_test::RegisteredPlugin {
 protected:
  void SetUp() override {
    RegisteredPlugin::SetUp();
    ASSERT_NO_FATAL_FAILURE(olbrecht_test::InstallHostLibrary(root_.path()));
    kpl::test::clearKplLog();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    project_ = std::make_unique<host::Project>();
    OlbrechtHostRecordingExtension::heard.clear();
    OlbrechtHostRecordingExtension::last = nullptr;
  }
  void TearDown() override {
    project_.reset();
    host::Runtime().uiThread = 0;
    CoFreeUnusedLibraries();
    RegisteredPlugin::TearDown();
  }

  host::Module* AddDrive(LONG configId = 1) {
    host::AddOptions options;
    options.productType = 123;
    options.name = u"Drive1";
    options.address = u"192.168.1.20";
    options.configId = configId;
    options.define = false;
    host::Module* module = nullptr;
    std::string error;
    EXPECT_EQ(host::AddModule(*project_, options, &module, &error), S_OK) << error;
    return module;
  }
  // The services plug-in's DllCanUnloadNow, while the library is loaded.
  static HRESULT CanUnloadNow() {
    HMODULE library = GetModuleHandleW(u"Olbrecht.dll");
    if (library == nullptr) return S_OK;
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllCanUnloadNow"));
    return canUnload != nullptr ? canUnload() : E_NOTIMPL;
  }

  std::unique_ptr<host::Project> project_;
};

// The host's first creation of the class loads the plug-in, whose application object writes its profile.
TEST_F(OlbrechtInHost, FirstAttachLoadsThePlugInWhichWritesItsProfileDefaults) {
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kSettings), ERROR_SUCCESS);  // written by the registration's load
  ASSERT_EQ(GetModuleHandleW(u"Olbrecht.dll"), nullptr);
  host::Module* drive = AddDrive();
  ASSERT_NE(drive, nullptr);
  ASSERT_NE(drive->extension, nullptr);
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CURRENT_USER, kSettings),
            "HKEY_CURRENT_USER\\Software\\Corvane Software\\Brantel 5000\\Module Profiles\\QX Drives\\Olbrecht\\"
            "Settings\n"
            "  \"LocaleOverride\" = REG_DWORD 0x00000000\n"
            "  \"EnableDA\" = REG_DWORD 0x00000001\n"
            "  \"DumpDebugData\" = REG_DWORD 0x00000000\n"
            "  \"DebugLogLevel\" = REG_DWORD 0x00000001\n"
            "  \"LogTiming\" = REG_DWORD 0x00000000\n");
}

// Aggregated, the four host interfaces are one pointer reached through the module, and each of them answers for
// the module (its IUnknown is the module's); plainly created, they are the object's own and the module hands
// out only IDriveModule of it.
TEST_F(OlbrechtInHost, FourExtensionInterfacesAreOnePointerInBothForms) {
  for (bool aggregate : {true, false}) {
    SCOPED_TRACE(aggregate ? "aggregated" : "plain");
    project_ = std::make_unique<host::Project>();
    project_->aggregate = aggregate;
    host::Module* drive = AddDrive();
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(drive->extension, nullptr);
    IUnknown* reach = aggregate ? drive->Unknown() : drive->extension.p;
    CComPtr<IExtensionComponent2> second;
    CComPtr<IExtensionComponent3> third;
    CComPtr<IExtensionComponent4> fourth;
    CComPtr<IExtensionComponent5> fifth;
    ASSERT_EQ(reach->QueryInterface(IID_IExtensionComponent2, reinterpret_cast<void**>(&second)), S_OK);
    ASSERT_EQ(reach->QueryInterface(IID_IExtensionComponent3, reinterpret_cast<void**>(&third)), S_OK);
    ASSERT_EQ(reach->QueryInterface(IID_IExtensionComponent4, reinterpret_cast<void**>(&fourth)), S_OK);
    ASSERT_EQ(reach->QueryInterface(IID_IExtensionComponent5, reinterpret_cast<void**>(&fifth)), S_OK);
    EXPECT_EQ(static_cast<IExtensionComponent2*>(third.p), second.p);
    EXPECT_EQ(static_cast<IExtensionComponent2*>(fourth.p), second.p);
    EXPECT_EQ(static_cast<IExtensionComponent2*>(fifth.p), second.p);
    CComPtr<IUnknown> identity;
    ASSERT_EQ(fifth->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p == drive->Unknown(), aggregate);
    CComPtr<IExtensionComponent2> throughModule;
    EXPECT_EQ(drive->QueryInterface(IID_IExtensionComponent2, reinterpret_cast<void**>(&throughModule)),
              aggregate ? S_OK : E_NOINTERFACE);
    CComPtr<IDriveModule> model;
    EXPECT_EQ(drive->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&model)), S_OK);
    // The module object itself is still what the model object reaches back.
    CComPtr<IHostModule> back;
    EXPECT_EQ(model->QueryInterface(IID_IHostModule, reinterpret_cast<void**>(&back)), aggregate ? S_OK : E_NOINTERFACE);
  }
}

// The host's add road, its events by dispatch id and an id it does not define, as the drive module object hears
// them on the real module and its connections.
TEST_F(OlbrechtInHost, HostEventsReachTheCallbacksInTheHostsOrder) {
  project_->extensionFactory = &CreateRecordingExtension;
  host::Module* drive = AddDrive();
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(Joined(OlbrechtHostRecordingExtension::heard), "E1 E2 E4 E11(0) C1(0,0) C2(0,0) E2 E9 E7 E8");
  OlbrechtHostRecordingExtension::heard.clear();
  for (DISPID id : {3, 5, 6, 10, 12, 13, 14}) drive->FireModuleEvent(id, {id});
  for (DISPID id : {0, 15, 99, -1}) EXPECT_EQ(drive->FireModuleEvent(id, {1}), 1u) << id;  // accepted, ignored
  drive->FireCompositeEvent(7, 0x10);
  EXPECT_EQ(Joined(OlbrechtHostRecordingExtension::heard), "E3 E5 E6 E10(10) E12(12) E13 E14(14) K(7,16)");
}

// Connections 0, 1 and 2 each get a sink; the host's re-application of the type definition makes fresh
// connection objects and announces connection 0 first, which lets go of all three old sinks.
TEST_F(OlbrechtInHost, NewConnectionZeroAfterATypeDefinitionChangeLetsGoOfEveryOldSink) {
  project_->extensionFactory = &CreateRecordingExtension;
  host::Module* drive = AddDrive(host::kSafetyConfigId);
  ASSERT_NE(drive, nullptr);
  OlbrechtHostRecordingExtension* extension = OlbrechtHostRecordingExtension::last;
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(extension->ConnectionSlots(), "SSS");
  std::vector<CComPtr<host::ConnectionObject>> old = drive->Connections();
  ASSERT_EQ(old.size(), 3u);
  for (const auto& connection : old) EXPECT_EQ(connection->SinkCount(), 1u);

  OlbrechtHostRecordingExtension::heard.clear();
  host::TypeDefinitionState standard = drive->working.typeDefinition;
  standard.configId = 1;
  standard.choices = {0, 0};
  ASSERT_EQ(drive->ApplyTypeDefinitionState(standard), S_OK);
  EXPECT_EQ(Joined(OlbrechtHostRecordingExtension::heard), "E4 E6 E11(0) C1(0,0) C2(0,0)");
  EXPECT_EQ(extension->ConnectionSlots(), "S");
  for (const auto& connection : old) {
    EXPECT_EQ(connection->SinkCount(), 0u);
    EXPECT_EQ(connection->Fire(host::events::kInputTagInit, 0, 0), 0u);
  }
  ASSERT_EQ(drive->Connections().size(), 1u);
  EXPECT_EQ(drive->Connections()[0]->SinkCount(), 1u);
  EXPECT_EQ(drive->AdvisedSinks(), 3u);  // module, composite and the new connection's sink
  old.clear();
  CComPtr<host::Module> keep(drive);
  project_->Close();
  EXPECT_EQ(keep->sinksLeftAtClose, 0u);
}

// The writer reaches the host's output window through the module's view; without a view (host state view=0)
// it only logs. A writer kept past the project's close writes nowhere.
TEST_F(OlbrechtInHost, OutputWriterWritesToTheHostsWindowOnlyWithAView) {
  host::Module* drive = AddDrive();
  ASSERT_NE(drive, nullptr);
  {
    COutputWndWriter writer(drive->Unknown());
    EXPECT_TRUE(writer.HasWindow());
    writer.Show(false);
    EXPECT_FALSE(project_->outputVisible);
    writer.Show(true);
    writer.Write(u"Warning (Drive1): first\nsecond");
    EXPECT_TRUE(project_->outputVisible);
    EXPECT_EQ(project_->output, (std::vector<std::u16string>{u"Warning (Drive1): first", u"second"}));
    writer.Clear();
    EXPECT_TRUE(project_->output.empty());
  }
  project_->view = false;
  kpl::test::clearKplLog();
  {
    COutputWndWriter writer(drive->Unknown());
    EXPECT_FALSE(writer.HasWindow());
    writer.Write(u"lost");
    EXPECT_TRUE(project_->output.empty());
    std::vector<std::string> entries;
    for (const auto& entry : kpl::test::kplLogEntries())
      if (entry.sourceFile == u"OutputWndWriter")
        entries.push_back(std::to_string(entry.level) + ": " + kpl::Utf8FromUtf16(entry.message));
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "2: COutputWndWriter cannot access host view connector.  Output window functionality neutered.",
                           "2: Writing to output window:  lost"}));
  }
  project_->view = true;
  COutputWndWriter kept(drive->Unknown());
  project_->Close();
  kept.Write(u"after the close");
  kept.Show(true);
  EXPECT_TRUE(project_->output.empty());
}

// The plug-in cannot unload while the host's module holds its object, and can once the project is closed.
TEST_F(OlbrechtInHost, PlugInUnloadsOnlyAfterTheProjectIsClosed) {
  for (bool aggregate : {true, false}) {
    SCOPED_TRACE(aggregate ? "aggregated" : "plain");
    project_ = std::make_unique<host::Project>();
    project_->aggregate = aggregate;
    host::Module* drive = AddDrive(host::kSafetyConfigId);
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(GetModuleHandleW(u"Olbrecht.dll"), nullptr);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    CComPtr<host::Module> keep(drive);
    project_->Close();
    EXPECT_EQ(keep->sinksLeftAtClose, 0u);
    EXPECT_EQ(keep->AdvisedSinks(), 0u);
    keep.Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
    CoFreeUnusedLibraries();
  }
}

// A worker thread that takes the module's IDriveModule from the Global Interface Table gets the plug-in's proxy:
// its calls reach the host module on the host's thread, so the host's wrong-thread check never fires. The
// proxy's own AddRef and Release of its target (taken and given back on the worker) reach the host module's
// reference count directly, without any host call: they leave no record and the count comes back.
TEST_F(OlbrechtInHost, WorkerThroughTheGlobalInterfaceTableCausesNoWrongThreadCall) {
  host::Module* drive = AddDrive();
  ASSERT_NE(drive, nullptr);
  CComPtr<IDriveModule> model;
  ASSERT_EQ(drive->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&model)), S_OK);
  CComPtr<IGlobalInterfaceTable> git;
  ASSERT_EQ(git.CoCreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(model, IID_IDriveModule, &cookie), S_OK);
  drive->AddRef();
  const ULONG before = drive->Release();
  host::Runtime().log.Clear();

  std::atomic<bool> done{false};
  HRESULT attribute = E_FAIL, reached = E_FAIL;
  int productType = 0;
  DWORD workerThread = 0;
  std::thread worker([&] {
    workerThread = GetCurrentThreadId();
    CoInitialize(nullptr);
    CComPtr<IDriveModule> proxy;
    reached = git->GetInterfaceFromGlobal(cookie, IID_IDriveModule, reinterpret_cast<void**>(&proxy));
    // The product type is asked of the host: the call must reach it on the user-interface thread.
    if (proxy != nullptr) attribute = proxy->GetModuleAttribute(1, 128, 0, &productType);
    proxy.Release();
    CoUninitialize();
    done = true;
  });
  EXPECT_TRUE(kpl::test::driver().pumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(reached, S_OK);
  EXPECT_EQ(attribute, S_OK);
  EXPECT_EQ(productType, 123);
  EXPECT_EQ(host::Runtime().log.Count("IModule.get_ProductType"), 1u);
  for (const host::CallRecord& record : host::Runtime().log.Records()) {
    EXPECT_NE(record.thread, workerThread) << record.Name();
    EXPECT_NE(record.hr, RPC_E_WRONG_THREAD) << record.Name();
  }
  drive->AddRef();
  EXPECT_EQ(drive->Release(), before);
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
}

// A drive added with the drive database server in place gets its model (the live-model table and the ccv.dat
// override come into use); once the project is closed and the plug-in unloaded, nothing the plug-in allocated
// is left unreachable.
TEST_F(OlbrechtInHost, PlugInUnloadedAfterADriveWithItsModelLeavesNoAllocationBehind) {
#ifndef OLBRECHT_TESTS_HAVE_LSAN
  GTEST_SKIP() << "needs the leak sanitizer, which only the AddressSanitizer build has";
#else
  const auto server = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
  ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, server));
  ASSERT_EQ(model_test::CallServerExport("DllRegisterServer"), S_OK);
  auto control = std::make_unique<drivedb::test::ControlHandle>();
  ASSERT_TRUE(*control);
  control->ResetUnlessFresh();
  host::Module* drive = AddDrive();
  ASSERT_NE(drive, nullptr);
  {
    CComPtr<IDriveModule> model;
    ASSERT_EQ(drive->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&model)), S_OK);
    int error = 0;
    ASSERT_EQ(model->GetModuleAttribute(1, 124, 0, &error), S_OK);
    EXPECT_EQ(error, 100);  // the model was created
    int instance = 0;
    ASSERT_EQ(model->GetModuleAttribute(1, 101, 0, &instance), S_OK);
    EXPECT_GT(instance, 0);
  }
  project_.reset();
  EXPECT_EQ(CanUnloadNow(), S_OK);
  control.reset();
  CoFreeUnusedLibraries();
  ASSERT_EQ(GetModuleHandleW(u"Olbrecht.dll"), nullptr);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
