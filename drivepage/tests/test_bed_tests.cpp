// The bed itself: the page's interfaces reach an engine thread through the table, a scripted rejection shows
// in the recording model's log, and a drive scripted in the simulated network reads back through an online
// instance; the download-blocked check over the online drive's state.
#include <vector>

#include "common/Utilities.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"
#include "support/CompareTestBed.h"

namespace compare_test::test_bed_tests {
namespace {

using namespace drive_module;
using namespace drivedb_codes;

class TestBed : public CompareTestBed {
 protected:
  // The online drive instance of Drive1, made the way the page-driven worker makes it.
  LONG OnlineDrive(IQXDriveSchemaManager* server) {
    BSTR aux = SysAllocString(u"");
    BSTR path = SysAllocString(std::u16string(kDrivePath, kDrivePath + sizeof(kDrivePath) - 1).c_str());
    LONG si = 0, existed = -1;
    EXPECT_EQ(server->CreateSchemaInstance(kCreateFromDrivePath, path, &aux, kModeDrivePath3, &si, &existed, 0), S_OK);
    SysFreeString(path);
    SysFreeString(aux);
    return si;
  }
  void DeleteInstance(IQXDriveSchemaManager* server, LONG si) {
    LONG status = 0;
    BSTR empty = SysAllocString(u"");
    server->SetGenericData(si, kGenericDeleteInstance, empty, 0, &status);
    SysFreeString(empty);
  }
};

// Through the module's own model (the services plug-in attached to the project's drive), and with the answer
// scripted: the engine thread's proxy call gives what the page thread's call gives, and runs on the page's
// thread. The module's own model answers the working tree's drive, an instance the drive database knows with
// the revision the model reports.
TEST_F(TestBed, AnEngineThreadReadsWhatThePageThreadReads) {
  for (bool scripted : {false, true}) {
    SCOPED_TRACE(scripted ? "scripted" : "the module's model");
    model_.ClearCalls();
    if (scripted) model_.Answer("GetModuleAttribute(1, 101, 0)", S_OK, {4711});
    int onPage = -7;
    const HRESULT pageResult = model_.GetModuleAttribute(kModuleWorking, kAttrDriveSchemaInstance, 0, &onPage);
    int onEngine = -7;
    HRESULT engineResult = E_UNEXPECTED;
    OnEngineThread([&] {
      CComPtr<IDriveModule> module = EngineDriveModule();
      if (module != nullptr)
        engineResult = module->GetModuleAttribute(kModuleWorking, kAttrDriveSchemaInstance, 0, &onEngine);
    });
    EXPECT_EQ(engineResult, pageResult);
    EXPECT_EQ(onEngine, onPage);
    if (scripted) { EXPECT_EQ(onEngine, 4711); }
    if (!scripted) {
      EXPECT_EQ(pageResult, S_OK);
      ASSERT_GT(onPage, 0);
      int modelMajor = -1;
      EXPECT_EQ(realModel_->GetModuleAttribute(kModuleWorking, kAttrMajorRevision, 0, &modelMajor), S_OK);
      LONG serverMajor = -2;
      EXPECT_EQ(schemaManager_->GetDeviceAttribute(onPage, kDevAttrMajorRevision, &serverMajor), S_OK);
      EXPECT_EQ(serverMajor, modelMajor);
    }
    ASSERT_EQ(model_.CallThreads().size(), 2u);
    EXPECT_EQ(model_.CallThreads()[1], GetCurrentThreadId());
  }
}

TEST_F(TestBed, ScriptedRejectionsShowInTheLogThenTheWrappedModelAnswers) {
  // A wrapped model whose answer the test knows, in place of the module's own.
  host::panels::testing::RecordingDriveModule wrapped;
  wrapped.Answer("GetModuleAttribute", S_OK, {3});
  model_.Forward(&wrapped);
  model_.Answer("GetModuleAttribute(0, 114, 0)", RPC_E_CALL_REJECTED, {}, {}, 3);
  std::vector<HRESULT> results;
  int state = -1;
  OnEngineThread([&] {
    CComPtr<IDriveModule> module = EngineDriveModule();
    for (int call = 0; call < 4 && module != nullptr; ++call)
      results.push_back(module->GetModuleAttribute(kModuleWhole, kAttrCorrelationState, 0, &state));
  });
  model_.Forward(realModel_);
  EXPECT_EQ(results, (std::vector<HRESULT>{RPC_E_CALL_REJECTED, RPC_E_CALL_REJECTED, RPC_E_CALL_REJECTED, S_OK}));
  EXPECT_EQ(state, 3);
  const std::vector<std::string> calls = model_.CallsOf("GetModuleAttribute(0, 114, 0)");
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], calls[2]);
  EXPECT_NE(calls[0], calls[3]);
  EXPECT_EQ(calls[3], "GetModuleAttribute(0, 114, 0) -> S_OK [3]");
  EXPECT_EQ(wrapped.Calls().size(), 1u);
}

TEST_F(TestBed, ADriveScriptedToRevision23ReadsItOnline) {
  devicesim::Identity identity;
  ASSERT_EQ(network().ReadIdentity(kDrivePath, identity), devicesim::Status::Ok);
  identity.majorRevision = 2;
  identity.minorRevision = 3;
  ASSERT_EQ(network().ScriptIdentity(kDrivePath, identity), devicesim::Status::Ok);
  LONG major = 0, minor = 0;
  OnEngineThread([&] {
    CComPtr<IQXDriveSchemaManager> server = EngineSchemaManager();
    if (server == nullptr) return;
    const LONG si = OnlineDrive(server);
    EXPECT_GT(si, 0);
    EXPECT_EQ(server->GetDeviceAttribute(si, kDevAttrMajorRevision, &major), S_OK);
    EXPECT_EQ(server->GetDeviceAttribute(si, kDevAttrMinorRevision, &minor), S_OK);
    DeleteInstance(server, si);
  });
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 3);
}

TEST_F(TestBed, DownloadsAreBlockedWhileTheDriveRunsOrItsStateCannotBeRead) {
  const LONG si = OnlineDrive(schemaManager_);
  ASSERT_GT(si, 0);
  EXPECT_FALSE(CUtilities::DownloadBlocked(schemaManager_, si));
  EXPECT_TRUE(CUtilities::DownloadBlocked(nullptr, si));
  EXPECT_TRUE(CUtilities::DownloadBlocked(schemaManager_, 0));

  control().AddFault({.operation = "GetDeviceAttribute", .argEquals = {{1, "107"}}, .hr = E_FAIL});
  EXPECT_TRUE(CUtilities::DownloadBlocked(schemaManager_, si));
  control().AddFault({.operation = "GetDeviceAttributeFlag", .argEquals = {{1, "2023"}}, .hr = E_FAIL});
  EXPECT_TRUE(CUtilities::DownloadBlocked(schemaManager_, si));
  DeleteInstance(schemaManager_, si);
}

}  // namespace
}  // namespace compare_test::test_bed_tests
