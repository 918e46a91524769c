// Failure injection: rules by operation, argument, call number, thread and bracket, with or without the side
// effect; failing creations; a lost server; calls from foreign threads.
#include <chrono>
#include <thread>

#include "server_fixture.h"

namespace drivedb::testing {
namespace {

class InjectionTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    schema_ = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host_), S_OK);
  }
  void TearDown() override {
    LONG status = 0;
    if (host_ > 0) schema_->SetGenericData(host_, 1051, empty_, 0, &status);
    schema_.Release();
    ServerTest::TearDown();
  }

  CComPtr<IQXDriveSchemaManager> schema_;
  CComBSTR empty_{u""};
  LONG host_ = 0;
};

TEST_F(InjectionTest, RuleByArgumentAnswersWithoutSideEffect) {
  const int rule = control().AddFault({.operation = "GetDeviceAttribute", .argEquals = {{1, "507"}},
                                       .hr = E_UNEXPECTED, .times = -1});
  LONG value = -5;
  EXPECT_EQ(schema_->GetDeviceAttribute(host_, 507, &value), E_UNEXPECTED);
  EXPECT_EQ(value, -5);  // out values untouched
  EXPECT_EQ(schema_->GetDeviceAttribute(host_, 1, &value), S_OK);
  EXPECT_EQ(schema_->GetDeviceAttribute(host_, 507, &value), E_UNEXPECTED);  // until removed
  control().RemoveFault(rule);
  EXPECT_EQ(schema_->GetDeviceAttribute(host_, 507, &value), S_OK);
  const auto calls = control().Calls("GetDeviceAttribute");
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].injectedRule, rule);
  EXPECT_FALSE(calls[0].sideEffectApplied);
  EXPECT_EQ(calls[1].injectedRule, 0);
}

TEST_F(InjectionTest, NthCallOnceAndSideEffectKept) {
  control().AddFault({.operation = "SetGenericData", .nth = 2, .hr = E_FAIL, .applySideEffect = true});
  LONG status = 0;
  EXPECT_EQ(schema_->SetGenericData(host_, 3033, empty_, 1, &status), S_OK);
  EXPECT_EQ(schema_->SetGenericData(host_, 3023, empty_, 6, &status), E_FAIL);
  EXPECT_EQ(schema_->SetGenericData(host_, 3025, empty_, 4, &status), S_OK);  // used up
  BSTR text = SysAllocString(u"");
  LONG value = 0;
  ASSERT_EQ(schema_->GetGenericData(host_, 3036, &text, &value, &status), S_OK);
  SysFreeString(text);
  EXPECT_EQ(value, 6);  // the failed write still took effect, as the rule asked
}

TEST_F(InjectionTest, RuleForCallsOutsideTheBracketAndForOneThread) {
  control().AddFault({.operation = "ExternalCreateSchemaInstanceV2", .outsideBracketOnly = true,
                      .hr = RPC_E_CALL_REJECTED, .times = -1});
  LONG adapter = 0;
  EXPECT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, host_, &adapter), RPC_E_CALL_REJECTED);
  control().SetBracketDepthProbe([] { return 1; });
  EXPECT_EQ(schema_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, host_, &adapter), S_OK);
  control().SetBracketDepthProbe(nullptr);
  control().ClearFaults();
  control().AddFault({.operation = "IsValidSchemaInstance", .thread = GetCurrentThreadId() + 1, .hr = E_FAIL});
  LONG valid = 0;
  EXPECT_EQ(schema_->IsValidSchemaInstance(adapter, &valid), S_OK);
  LONG status = 0;
  schema_->SetGenericData(adapter, 1051, empty_, 0, &status);
}

TEST_F(InjectionTest, CreationFailsAsToldThenRecovers) {
  control().FailCreation(CLSID_QXDriveParameter, E_OUTOFMEMORY, 2);
  CComPtr<IQXDriveParameter> parameters;
  EXPECT_EQ(parameters.CoCreateInstance(CLSID_QXDriveParameter), E_OUTOFMEMORY);
  EXPECT_EQ(parameters.CoCreateInstance(CLSID_QXDriveParameter), E_OUTOFMEMORY);
  EXPECT_EQ(parameters.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
  const auto created = control().Calls("create");
  ASSERT_GE(created.size(), 3u);
  EXPECT_EQ(created[created.size() - 3].hr, E_OUTOFMEMORY);
  EXPECT_EQ(control().LiveObjects("IQXDriveParameter"), 1);
}

TEST_F(InjectionTest, LostServerDisconnectsEveryObjectUntilMadeAgain) {
  control().LoseServer();
  LONG valid = -1;
  EXPECT_EQ(schema_->IsValidSchemaInstance(host_, &valid), RPC_E_DISCONNECTED);
  CComPtr<IQXDriveSchemaManager> again = Make<IQXDriveSchemaManager>(CLSID_QXDriveSchemaManager);
  EXPECT_EQ(again->IsValidSchemaInstance(host_, &valid), S_OK);
  EXPECT_EQ(valid, 0);  // every instance went with the server
  host_ = 0;
}

TEST_F(InjectionTest, ForeignThreadsAreRefusedWhenAsked) {
  control().RefuseForeignThreads(true);
  HRESULT fromOtherThread = S_OK;
  LONG valid = 0;
  IQXDriveSchemaManager* raw = schema_.p;
  std::thread([&] { fromOtherThread = raw->IsValidSchemaInstance(host_, &valid); }).join();
  EXPECT_EQ(fromOtherThread, RPC_E_WRONG_THREAD);
  EXPECT_EQ(schema_->IsValidSchemaInstance(host_, &valid), S_OK);
  const auto calls = control().Calls("IsValidSchemaInstance");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].thread, calls[1].thread);
}

}  // namespace
}  // namespace drivedb::testing

namespace drivedb::testing {
namespace {

// A held call waits with the server free for other threads, until the test lets it go.
TEST_F(InjectionTest, HeldCallWaitsWhileOtherThreadsGoOn) {
  control().AddFault({.operation = "IsValidSchemaInstance", .hr = S_OK, .applySideEffect = true, .hold = true});
  HRESULT held = E_FAIL;
  LONG heldValid = -1;
  IQXDriveSchemaManager* raw = schema_.p;
  const LONG host = host_;
  std::thread worker([&] { held = raw->IsValidSchemaInstance(host, &heldValid); });
  // The limit only stops a test that would otherwise hang; a loaded machine reaches the hold long before it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (control().HeldCalls() == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  const int heldCalls = control().HeldCalls();
  LONG value = 0;
  const HRESULT meanwhile = schema_->GetDeviceAttribute(host_, 1, &value);  // the server is not blocked meanwhile
  control().ClearFaults();  // a call that has not reached the hold yet no longer waits for it
  const int released = control().ReleaseHeld();
  worker.join();
  ASSERT_EQ(heldCalls, 1);
  EXPECT_EQ(meanwhile, S_OK);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(held, S_OK);
  EXPECT_EQ(heldValid, 1);
  const auto calls = control().Calls();
  EXPECT_EQ(calls.back().operation, "IsValidSchemaInstance");  // logged when it ended
}

}  // namespace
}  // namespace drivedb::testing
