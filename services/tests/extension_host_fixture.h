// The drive module object made in the test's process by the host stand-in for its drive modules, with the drive
// database stand-in and the host's type library registered: the host's own add and open roads drive the
// object, its call log shows what the object asked, and its fault table makes chosen calls fail. The object's
// state is read through ObservedExtension.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CallLog.h"
#include "Catalogue.h"
#include "Project.h"
#include "Sequences.h"
#include "extension/DriveModuleMdlExt.h"
#include "host_library.h"
#include "model_fixture.h"

namespace extension_test {

// The drive module object with its state open to the tests.
class ATL_NO_VTABLE ObservedExtension : public CDriveModuleMdlExt {
 public:
  using CDriveModuleMdlExt::kConfigIdNoModel;
  using CDriveModuleMdlExt::kConfigIdSafetyConnection;
  CDriveInterface& Model() { return m_DriveInterface; }
  IDispController& Controller() { return m_DispController; }
  int& PostInitComplete() { return m_bPostInitComplete; }
  int& NewInProject() { return m_bNewInProject; }
  int& SkipNextTypeDefinitionChange() { return m_bSkipNextTypeDefinitionChange; }
  int& InPlugin() { return m_bInPlugin; }
  int& ControllerServicesBound() { return m_bControllerServicesBound; }
  int& TypeDefinitionChangePending() { return m_bTypeDefinitionChangePending; }
  int& ImmediateCommitOnTypeChange() { return m_bImmediateCommitOnTypeChange; }
  int& DataTypeUpdateCount() { return m_nDataTypeUpdateCount; }
  LONG& ModuleUId() { return m_lModuleUId; }
  int StandardInputSize() const { return m_nStandardInputSize; }
  int StoredConfigCode() const { return m_nStoredConfigCode; }
  const CString& StoredFilename() const { return m_csStoredFilename; }
  int TypeDefinitionChangedAtInit() const { return m_bTypeDefinitionChangedAtInit; }
  const CString& StatusTag() const { return m_csStatusTag; }
  const CString& FeedbackTag() const { return m_csFeedbackTag; }
  const CString& CommandTag() const { return m_csCommandTag; }
  const CString& ReferenceTag() const { return m_csReferenceTag; }

  static ObservedExtension* last;
};
inline ObservedExtension* ObservedExtension::last = nullptr;

inline HRESULT CreateObservedExtension(const CLSID&, IUnknown* outer, IUnknown** object) {
  using Creator =
      CComCreator2<CComCreator<CComObject<ObservedExtension>>, CComCreator<CComAggObject<ObservedExtension>>>;
  const HRESULT hr = Creator::CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(object));
  if (SUCCEEDED(hr)) {
    CComPtr<IDriveModule> drive;
    (*object)->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&drive));
    ObservedExtension::last = static_cast<ObservedExtension*>(drive.p);
  }
  return hr;
}

inline std::string Utf8(const std::u16string& text) { return kpl::Utf8FromUtf16(text); }
using model_test::Utf8;

class ExtensionInHostTest : public model_test::BoundModelFixture {
 protected:
  void SetUp() override {
    BoundModelFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(olbrecht_test::InstallHostLibrary(root_.path()));
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &CreateObservedExtension;
    ObservedExtension::last = nullptr;
  }
  void TearDown() override {
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();
    if (project_) project_->Close();
    project_.reset();
    ObservedExtension::last = nullptr;
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
    BoundModelFixture::TearDown();
  }

  // Adds "Drive1" through the host's add road (no module definition step) and answers its extension.
  ObservedExtension* AddDrive(LONG productType = 123, std::optional<LONG> configId = {},
                              std::optional<LONG> productCode = {}) {
    host::AddOptions options;
    options.productType = productType;
    options.productCode = productCode;
    options.name = u"Drive1";
    const bool nodeAddressed = productType == 110 || productType == 120 || productType == 129 || productType == 136 ||
                               productType == 140;
    // A multi-drive module sits at port address 5 of its parent.
    const bool multiDrive = productType == 127 || productType == 136;
    options.address = multiDrive ? u"5" : nodeAddressed ? u"3" : u"192.168.1.20";
    // A configuration id the host's catalogue does not give the type is refused by its add: such an id (the
    // extension's rules read only its last two digits) is put on the added module's definition directly, the
    // module added with the catalogue's id of the same I/O format where the type has one, so that its connection
    // is the one that format makes.
    const host::ModuleType* type = host::Catalogue::Builtin().Find(productType);
    const auto inCatalogue = [type](LONG id) {
      return type != nullptr && host::Catalogue::ConfigIdProblem(*type, id).empty();
    };
    const bool catalogued = !configId || inCatalogue(*configId);
    if (catalogued)
      options.configId = configId;
    else if (inCatalogue(*configId % 100))
      options.configId = *configId % 100;
    options.define = false;
    std::string error;
    EXPECT_EQ(host::AddModule(*project_, options, &drive_, &error), S_OK) << error;
    if (!catalogued && drive_ != nullptr) drive_->working.typeDefinition.configId = *configId;
    return ObservedExtension::last;
  }

  // The project saved and opened again through the host's open road (as an import when asked); answers the
  // reopened drive's extension.
  ObservedExtension* Reopen(bool import = false) {
    const std::string path = root_.path() + "/project.xml";
    std::string error;
    EXPECT_TRUE(host::SaveProject(*project_, path, false, &error)) << error;
    project_->Close();
    project_ = std::make_unique<host::Project>();
    project_->extensionFactory = &CreateObservedExtension;
    ObservedExtension::last = nullptr;
    host::Runtime().log.Clear();
    EXPECT_TRUE(host::OpenProject(*project_, path, import, &error)) << error;
    drive_ = project_->FindByName(u"Drive1");
    return ObservedExtension::last;
  }
  // Whether the names occur in the call log in this order.
  static testing::AssertionResult InOrder(const std::vector<std::string>& names) {
    std::string missing;
    if (host::Runtime().log.HasSubsequence(names, &missing)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "missing in order: " << missing;
  }

  // A scripted answer of the drive's host module for one method (out values as texts).
  static void Answer(const char* iface, const char* method, std::vector<std::string> outs) {
    host::Runtime().faults.SetAnswer(iface, method, "Drive1", S_OK, std::move(outs));
  }
  static void Fail(const char* iface, const char* method, const char* argument = "", int times = 1,
                   HRESULT hr = E_FAIL) {
    host::FaultRule rule;
    rule.iface = iface;
    rule.method = method;
    rule.object = "Drive1";
    rule.argument = argument;
    rule.times = times;
    rule.hr = hr;
    host::Runtime().faults.Add(rule);
  }
  static size_t Count(const std::string& name) { return host::Runtime().log.Count(name); }
  // "method(args)" of every call of the interface, in order.
  static std::vector<std::string> CallsOf(const std::string& iface) {
    std::vector<std::string> calls;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.kind == "call" && record.iface == iface) calls.push_back(record.method + "(" + record.args + ")");
    return calls;
  }

  std::unique_ptr<host::Project> project_;
  host::Module* drive_ = nullptr;
};

}  // namespace extension_test
