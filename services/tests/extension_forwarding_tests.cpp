// IDriveModule's forwarding rows on a drive the host added, whose model the post-initialisation created with
// the drive database server: each row succeeds through the real model, and fails with E_FAIL while the server
// refuses every call, a text output then untouched.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;

class ForwardingTest : public ExtensionInHostTest {
 protected:
  void SetUp() override {
    ExtensionInHostTest::SetUp();
    ASSERT_NE(AddDrive(), nullptr);
    ASSERT_EQ(drive_->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&module_)), S_OK);
    int lastError = 0;
    ASSERT_EQ(module_->GetModuleAttribute(1, 124, 0, &lastError), S_OK);
    ASSERT_EQ(lastError, 100) << "the model was not created";
  }
  void TearDown() override {
    module_.Release();
    ExtensionInHostTest::TearDown();
  }
  CComPtr<IDriveModule> module_;
};

TEST_F(ForwardingTest, RowsSucceedThroughTheRealModelAndFailWhenTheServerRefuses) {
  struct Row {
    const char* name;
    // Calls the method with its outputs set to -7 (texts null) first; answers its result and whether every
    // output is still as set.
    std::function<HRESULT(IDriveModule*, bool*)> call;
    // Texts are left untouched on failure; numbers may hold what the model wrote before it failed.
    bool text;
  };
  const Row rows[] = {
      {"GetHostMinorRevisionRange",
       [](IDriveModule* m, bool* untouched) {
         int min = -7, max = -7;
         const HRESULT hr = m->GetHostMinorRevisionRange(1, 3, &min, &max);
         *untouched = min == -7 && max == -7;
         return hr;
       },
       false},
      {"IsExistingConfigCodeValidForNewRev",
       [](IDriveModule* m, bool* untouched) {
         int code = -7;
         LONG valid = -7;
         const HRESULT hr = m->IsExistingConfigCodeValidForNewRev(3, 1, &code, &valid);
         *untouched = code == -7 && valid == -7;
         return hr;
       },
       false},
      {"GetModuleTextAttribute 103",
       [](IDriveModule* m, bool* untouched) {
         BSTR text = nullptr;
         const HRESULT hr = m->GetModuleTextAttribute(1, 103, 0, &text);
         *untouched = text == nullptr;
         SysFreeString(text);
         return hr;
       },
       true},
      {"GetModuleTextAttribute 108",
       [](IDriveModule* m, bool* untouched) {
         BSTR text = nullptr;
         const HRESULT hr = m->GetModuleTextAttribute(1, 108, 3, &text);
         *untouched = text == nullptr;
         SysFreeString(text);
         return hr;
       },
       true},
      {"IsExistingConfigCodeValidForNewRev2",
       [](IDriveModule* m, bool* untouched) {
         int code = -7;
         LONG valid = -7;
         const HRESULT hr = m->IsExistingConfigCodeValidForNewRev2(3, 1, &code, &valid, 1);
         *untouched = code == -7 && valid == -7;
         return hr;
       },
       false},
      {"GetLanguagePort",
       [](IDriveModule* m, bool* untouched) {
         int language = -7;
         const HRESULT hr = m->GetLanguagePort(1, 5, &language);
         *untouched = language == -7;
         return hr;
       },
       false},
      {"GetBootp",
       [](IDriveModule* m, bool* untouched) {
         LONG bootp = -7;
         int status = -7;
         const HRESULT hr = m->GetBootp(1, &bootp, &status);
         *untouched = bootp == -7 && status == -7;
         return hr;
       },
       false},
      {"GetPortTextAttribute 104",
       [](IDriveModule* m, bool* untouched) {
         BSTR text = nullptr;
         const HRESULT hr = m->GetPortTextAttribute(1, 5, 104, &text);
         *untouched = text == nullptr;
         SysFreeString(text);
         return hr;
       },
       true},
      {"CreateNewCache",
       [](IDriveModule* m, bool* untouched) {
         int instance = -7, status = -7;
         const HRESULT hr = m->CreateNewCache(3, 1, 1, &instance, &status);
         *untouched = instance == -7 && status == -7;
         return hr;
       },
       false},
      {"ChangeConfigCodeLanguage",
       [](IDriveModule* m, bool* untouched) {
         int instance = -7;
         const HRESULT hr = m->ChangeConfigCodeLanguage(1, 0, 1, 0, &instance);
         *untouched = instance == -7;
         return hr;
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool untouched = false;
    control().ClearFaults();
    EXPECT_EQ(row.call(module_, &untouched), S_OK);
    EXPECT_FALSE(untouched);
    control().AddFault({.hr = E_FAIL, .times = -1});
    EXPECT_EQ(row.call(module_, &untouched), E_FAIL);
    if (row.text) { EXPECT_TRUE(untouched); }
  }
  control().ClearFaults();
}

// The arguments reach the drive database server in the model's own order: distinct values (major 2, minor 3;
// config code 1; port 5) show up at the places of the server call they feed.
TEST_F(ForwardingTest, ArgumentsReachTheModelInItsOwnOrder) {
  struct Row {
    const char* name;
    std::function<HRESULT(IDriveModule*)> call;
    const char* operation;
    std::vector<std::pair<size_t, std::string>> inputs;  // (index, text) of the operation's first call
  };
  const Row rows[] = {
      {"ChangeFirmwareRevision", [](IDriveModule* m) { int si = 0; return m->ChangeFirmwareRevision(1, 0, 2, 3, &si); },
       "ExternalCreateSchemaInstanceV2", {{2, "20"}, {5, "2"}, {6, "3"}}},
      {"IsExistingConfigCodeValidForNewRev2",
       [](IDriveModule* m) {
         int code = 0;
         LONG valid = 0;
         return m->IsExistingConfigCodeValidForNewRev2(2, 3, &code, &valid, 1);
       },
       "GetConfigCodeList", {{2, "20"}, {4, "2"}, {5, "3"}}},
      {"CreateNewCache",
       [](IDriveModule* m) {
         int si = 0, status = 0;
         return m->CreateNewCache(3, 1, 1, &si, &status);
       },
       "ExternalCreateSchemaInstanceRating", {{3, "1"}, {7, "3"}, {8, "1"}}},
      {"ChangeConfigCode", [](IDriveModule* m) { int si = 0; return m->ChangeConfigCode(1, 0, 1, &si); },
       // The tree's revision is the one the first row gave it.
       "ExternalCreateSchemaInstance", {{3, "1"}, {5, "2"}, {6, "3"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    control().ClearCalls();
    EXPECT_EQ(row.call(module_), S_OK);
    const std::vector<drivedb::test::CallRecord> calls = control().Calls(row.operation);
    ASSERT_FALSE(calls.empty());
    for (const auto& [index, text] : row.inputs) {
      ASSERT_LT(index, calls[0].inputs.size());
      EXPECT_EQ(calls[0].inputs[index], text) << "input " << index;
    }
  }
  // The port reaches the model as the port: its device's language is read from the port's instance.
  control().ClearCalls();
  int language = -1;
  EXPECT_EQ(module_->GetLanguagePort(1, 5, &language), S_OK);
  int portInstance = 0;
  ASSERT_EQ(module_->GetModuleAttribute(1, 102, 5, &portInstance), S_OK);
  const std::vector<drivedb::test::CallRecord> reads = control().Calls("GetDeviceAttribute");
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads[0].inputs[0], std::to_string(portInstance));
}

// A new configuration code whose configuration object the server judges incompatible with the device is
// refused; accepted, the code changes.
TEST_F(ForwardingTest, ConfigCodeChangeFollowsTheServersVerdict) {
  int si = -7;
  control().ScriptContainerVerdict(2);
  EXPECT_EQ(module_->ChangeConfigCode(1, 0, 0, &si), E_FAIL);
  int code = -1;
  ASSERT_EQ(module_->GetModuleAttribute(1, 107, 0, &code), S_OK);
  EXPECT_EQ(code, 1);
  control().ScriptContainerVerdict(0);
  EXPECT_EQ(module_->ChangeConfigCode(1, 0, 0, &si), S_OK);
  EXPECT_GT(si, 0);
  ASSERT_EQ(module_->GetModuleAttribute(1, 107, 0, &code), S_OK);
  EXPECT_EQ(code, 0);
}

}  // namespace
