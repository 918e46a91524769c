// IDriveModule's forwarding rows on a drive the host added, whose model the post-initialisation created with
// the drive database server: each row succeeds through the real model, and fails with E_FAIL while the server
// refuses every call, a text output then untouched.
#include <functional>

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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool untouched = false;
    control().ClearFaults();
    EXPECT_EQ(row.call(module_, &untouched), S_OK);
    EXPECT_FALSE(untouched);
    control().AddFault({.hr = E_FAIL, .times = -1});
    EXPECT_EQ(row.call(module_, &untouched), E_FAIL);
    if (row.text) EXPECT_TRUE(untouched);
  }
  control().ClearFaults();
}

}  // namespace
