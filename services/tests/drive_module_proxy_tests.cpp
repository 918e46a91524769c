// IDriveModule taken from the Global Interface Table by a worker thread: the worker gets the proxy, and every
// call, by vtable or by dispatch id, runs on the thread that registered the object, with [out] and [in, out]
// values delivered to the worker after the call.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "fake_drive_module.h"
#include "kpl/com.h"
#include "kpl/kpltest.h"
#include "kpl/test/com.h"
#include "kpl/test/driver.h"
#include "services/DriveModuleProxy.h"

namespace {

// Takes over the BSTR: the text is copied before it is freed, so the caller must not use or free
// it again. Null gives an empty text.
std::u16string Take(BSTR text) {
  std::u16string result = text != nullptr ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  return result;
}

// The test's own thread owns the fake object and is the one that serves calls; the worker threads
// reach the object only through the table's cookie.
class DriveModuleProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    // This makes the thread a single-threaded apartment, which is why calls from other threads
    // have to be marshalled to it.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CComObject<CFakeDriveModule>::CreateInstance(&fake_), S_OK);
    // CreateInstance hands out an object without a counted reference; this one keeps it alive
    // until TearDown releases it.
    fake_->AddRef();
    ASSERT_EQ(git_.CoCreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
    // Must come before the registration in the table, which marshals the interface and needs its
    // proxy to be known.
    RegisterDriveModuleProxy();
    ASSERT_EQ(git_->RegisterInterfaceInGlobal(static_cast<IDriveModule*>(fake_), IID_IDriveModule, &cookie_), S_OK);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order and needs a valid cookie, so a test that revokes it has to
    // register the object again.
    git_->RevokeInterfaceFromGlobal(cookie_);
    UnregisterDriveModuleProxy();
    git_.Release();
    fake_->Release();
    CoUninitialize();
  }

  // Runs `work` on a worker thread with what it gets from the table, while this thread serves the calls.
  void OnWorker(const std::function<void(IDriveModule*)>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      CoInitialize(nullptr);
      CComPtr<IDriveModule> module;
      EXPECT_EQ(git_->GetInterfaceFromGlobal(cookie_, IID_IDriveModule, reinterpret_cast<void**>(&module)), S_OK);
      if (module != nullptr) work(module);
      // Released by hand because the smart pointer's destructor would run only after
      // CoUninitialize, when the worker's apartment is already gone.
      module.Release();
      CoUninitialize();
      // Set last, so the owning thread keeps serving until the worker's final release has gone
      // through.
      done = true;
    });
    // Pumping has to come before the join: a thread blocked in join would serve no calls, and the
    // worker would wait for its answer forever.
    EXPECT_TRUE(kpl::test::driver().pumpUntil([&] { return done.load(); }));
    worker.join();
  }

  CComObject<CFakeDriveModule>* fake_ = nullptr;
  CComPtr<IGlobalInterfaceTable> git_;
  DWORD cookie_ = 0;
};

TEST_F(DriveModuleProxyTest, WorkerGetsAProxyWhoseCallsRunOnTheOwningThread) {
  IDriveModule* seen = nullptr;
  int value = 0;
  OnWorker([&](IDriveModule* module) {
    // Kept only to compare addresses; no reference is held, so it must not be called after
    // OnWorker returns.
    seen = module;
    EXPECT_EQ(module->GetModuleAttribute(2, 30, 4, &value), S_OK);
    EXPECT_EQ(module->DoCommand(1, 150, 0, 0, &value), E_NOTIMPL);
    CComPtr<IDriveModule> again;
    EXPECT_EQ(module->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again.p, module);
  });
  EXPECT_NE(seen, static_cast<IDriveModule*>(fake_));
  // The result fits 2 * 100 + 30 + 4, so a lost or swapped argument would show.
  EXPECT_EQ(value, 234);
  ASSERT_EQ(fake_->calls.size(), 2u);
  EXPECT_EQ(fake_->calls[0].method, "GetModuleAttribute");
  EXPECT_EQ(fake_->calls[1].method, "DoCommand");
  for (const auto& call : fake_->calls) EXPECT_EQ(call.thread, GetCurrentThreadId());
}

TEST_F(DriveModuleProxyTest, TextsArraysAndUnsignedValuesReachTheWorker) {
  BSTR text = SysAllocString(u"old");
  BSTR data = SysAllocString(u"1,2,");
  SAFEARRAY* choices = nullptr;
  int keying = -1;
  // Each start value differs from the expected one, so a value that was not carried back would be
  // noticed.
  LONG mode = 0, enabled = 0, shutdown = 1;
  ULONG password = 0;
  OnWorker([&](IDriveModule* module) {
    EXPECT_EQ(module->GetModuleTextAttribute(1, 7, 0, &text), S_OK);  // the old text is freed by the callee
    EXPECT_EQ(module->SendGeneric(3, 0, 0, 1, 1, 7, &data), S_OK);
    EXPECT_EQ(module->GetKeyingChoices(0, &choices, &keying), S_OK);
    EXPECT_EQ(module->GetPortADCSupport(2, &mode, &enabled, &shutdown, &password), S_OK);
  });
  EXPECT_EQ(Take(text), u"text 7");
  // The data travels both ways: the text sent in comes back with "9," added.
  EXPECT_EQ(Take(data), u"1,2,9,");
  ASSERT_NE(choices, nullptr);
  LONG upper = -1;
  SafeArrayGetUBound(choices, 1, &upper);
  EXPECT_EQ(upper, 2);
  SafeArrayDestroy(choices);
  EXPECT_EQ(keying, 1);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(shutdown, 0);
  // Lies above the largest signed LONG, so the value has to arrive with all 32 bits intact.
  EXPECT_EQ(password, 0xFFFFFFFEu);
}

TEST_F(DriveModuleProxyTest, ValuesTheCalleeDoesNotWriteStayAsTheCallerSetThem) {
  // The callee succeeds here without writing, so the proxy must not hand back a zero in place of
  // the caller's 2.
  int addressType = 2;
  BSTR choices = SysAllocString(u"kept");
  OnWorker([&](IDriveModule* module) {
    EXPECT_EQ(module->GetAddressType(&addressType), S_OK);
    EXPECT_EQ(module->GetTypeDefinitionChoiceList(5, &choices), E_FAIL);
  });
  EXPECT_EQ(addressType, 2);
  EXPECT_EQ(Take(choices), u"kept");
}

TEST_F(DriveModuleProxyTest, RefusedCallLeavesTheCallersValuesAndReachesNothing) {
  // Exactly one call is refused. The worker still gets its interface from the table, so the
  // refusal falls on the method call.
  kpl::test::rejectNextCalls(IID_IDriveModule, 1);
  int value = 17;
  OnWorker([&](IDriveModule* module) {
    EXPECT_EQ(module->GetModuleAttribute(1, 1, 1, &value), RPC_E_CALL_REJECTED);
  });
  EXPECT_EQ(value, 17);
  EXPECT_TRUE(fake_->calls.empty());
}

TEST_F(DriveModuleProxyTest, CallsByDispatchIdRunOnTheOwningThreadToo) {
  int value = 0;
  OnWorker([&](IDriveModule* module) {
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(module->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    LPOLESTR name = const_cast<LPOLESTR>(u"GetModuleAttribute");
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);
    // With 3, 20 and 5 in declaration order, the result fits 3 * 100 + 20 + 5 = 325.
    VARIANT args[4];  // reverse order: the [out] value first
    args[0].vt = VT_BYREF | VT_INT;
    args[0].byref = &value;
    args[1].vt = VT_I4;
    args[1].lVal = 5;
    args[2].vt = VT_I4;
    args[2].lVal = 20;
    args[3].vt = VT_I4;
    args[3].lVal = 3;
    DISPPARAMS params{args, nullptr, 4, 0};
    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  });
  EXPECT_EQ(value, 325);
  // Looking up the name does not count as a call; only the invoked method is recorded.
  ASSERT_EQ(fake_->calls.size(), 1u);
  EXPECT_EQ(fake_->calls[0].thread, GetCurrentThreadId());
}

TEST_F(DriveModuleProxyTest, ProxyKeepsTheObjectAliveAfterTheTableLetsGo) {
  CComPtr<IDriveModule> proxy;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    git_->GetInterfaceFromGlobal(cookie_, IID_IDriveModule, reinterpret_cast<void**>(&proxy));
    done = true;
  });
  // The proxy's reference is taken on this thread, while it serves the worker.
  EXPECT_TRUE(kpl::test::driver().pumpUntil([&] { return done.load(); }));
  worker.join();
  ASSERT_NE(proxy, nullptr);
  // AddRef returns the count including the new reference, so one less is the count before it; the
  // Release that follows restores it.
  const ULONG withProxy = fake_->AddRef() - 1;
  fake_->Release();
  ASSERT_EQ(git_->RevokeInterfaceFromGlobal(cookie_), S_OK);
  EXPECT_EQ(fake_->AddRef() - 1, withProxy - 1);  // the table's reference went, the proxy's stays
  fake_->Release();
  proxy.Release();
  EXPECT_EQ(fake_->AddRef() - 1, withProxy - 2);
  fake_->Release();
  // Gives TearDown a valid cookie to revoke.
  ASSERT_EQ(git_->RegisterInterfaceInGlobal(static_cast<IDriveModule*>(fake_), IID_IDriveModule, &cookie_), S_OK);
}

}  // namespace
