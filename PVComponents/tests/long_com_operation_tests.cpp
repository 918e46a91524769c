// Long operations: the thread's message filter is busy for the outermost bracket only, and a filter made for
// the bracket lives exactly as long as it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "PVComponents/LongCOMOperation.h"
#include "kpl/com.h"
#include "kpl/kpltest.h"
#include "kpl/test/driver.h"

namespace {
// Declared ahead because KPL_DECLARE_UUID has to stand outside the namespace and names the type
// before its definition.
struct IPing;
}  // namespace
KPL_DECLARE_UUID(IPing, "{3E2A1B0C-5D4E-4F60-9172-83A4B5C6D7E8}");

namespace {

struct IPing : IUnknown {
  STDMETHOD(Ping)() PURE;
};

// The object called across threads. It is a local of its test, so the reference counts are
// constants and Release frees nothing.
class Pinger final : public IPing {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == KPL_UUIDOF(IPing)) {
      *object = static_cast<IPing*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Ping() override { return S_OK; }
};

// Carries a worker's Ping to the registered object. Unlike Pinger it lives on the heap, starts
// with one reference for whoever receives it, and deletes itself when the last one goes.
class PingProxy final : public IPing {
 public:
  explicit PingProxy(const kpl::com::ProxyTarget& t) : target(t) {}
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first, because the member no longer exists after delete this.
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  // The worker sees the HRESULT of ProxyCall, so a refusal by the busy thread arrives as the
  // result of Ping.
  STDMETHODIMP Ping() override { return kpl::com::ProxyCall(target, &IPing::Ping); }
  kpl::com::ProxyTarget target;
  std::atomic<ULONG> refs{1};
};

class LongCOMOperationTest : public ::testing::Test {
 protected:
  // Both registrations belong to the thread and outlast a test, while the filters are locals that
  // are already destroyed here. Without the reset the next test would meet a dangling pointer, and
  // tests that expect no filter at the start would fail.
  void TearDown() override {
    kpl::com::SetThreadMessageFilterObject(nullptr);
    CoRegisterMessageFilter(nullptr, nullptr);
  }
};

TEST_F(LongCOMOperationTest, OnlyTheOutermostBracketActsOnTheThreadsFilter) {
  COleMessageFilter filter;
  filter.Register();
  kpl::com::SetThreadMessageFilterObject(&filter);
  CLongCOMOperation operation;
  operation.End();  // unmatched: nothing happens
  EXPECT_FALSE(filter.IsBusy());
  EXPECT_TRUE(filter.IsNotRespondingDialogEnabled());

  operation.Begin();
  operation.Begin();
  EXPECT_TRUE(filter.IsBusy());
  EXPECT_FALSE(filter.IsNotRespondingDialogEnabled());
  // After two Begins a single EndBusyState already makes the filter idle, so the nested Begin
  // added no level.
  filter.EndBusyState();  // one busy level per outermost bracket, not per Begin
  EXPECT_FALSE(filter.IsBusy());
  // Puts back the level just taken away, so that the outermost End finds the one it has to close.
  // The first End only lowers the nesting from 2 to 1 and leaves the filter busy; the second
  // releases it.
  filter.BeginBusyState();
  operation.End();
  EXPECT_TRUE(filter.IsBusy());
  operation.End();
  EXPECT_FALSE(filter.IsBusy());
  EXPECT_TRUE(filter.IsNotRespondingDialogEnabled());
  EXPECT_EQ(AfxOleGetMessageFilter(), &filter);  // an existing filter stays in place
  EXPECT_EQ(kpl::com::CurrentMessageFilter(), filter.GetInterface());
}

TEST_F(LongCOMOperationTest, FilterMadeForTheBracketLivesAsLongAsIt) {
  // Begin creates a filter only if the thread has none, so this test depends on starting without
  // one.
  ASSERT_EQ(AfxOleGetMessageFilter(), nullptr);
  CLongCOMOperation operation;
  operation.Begin();
  COleMessageFilter* made = AfxOleGetMessageFilter();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsBusy());
  EXPECT_EQ(kpl::com::CurrentMessageFilter(), made->GetInterface());
  // The outermost End also destroys the filter it made, so made must not be used from here on.
  operation.End();
  EXPECT_EQ(AfxOleGetMessageFilter(), nullptr);
  EXPECT_EQ(kpl::com::CurrentMessageFilter(), nullptr);
}

TEST_F(LongCOMOperationTest, ScopeHoldsTheFilterBusyUntilTheOutermostScopeCloses) {
  COleMessageFilter filter;
  filter.Register();
  kpl::com::SetThreadMessageFilterObject(&filter);
  CLongCOMOperation operation;
  {
    LongCOMOperationScope outer(operation);
    EXPECT_TRUE(filter.IsBusy());
    {
      // The scope takes a pointer as well as a reference, and being nested it must not release the
      // filter when it closes.
      LongCOMOperationScope inner(&operation);
      EXPECT_TRUE(filter.IsBusy());
    }
    EXPECT_TRUE(filter.IsBusy());
    EXPECT_FALSE(filter.IsNotRespondingDialogEnabled());
  }
  EXPECT_FALSE(filter.IsBusy());
  EXPECT_TRUE(filter.IsNotRespondingDialogEnabled());
  {
    // With a null pointer, opening and closing the scope has no effect on the filter, so callers
    // need no check of their own.
    LongCOMOperationScope none(nullptr);  // an owner without a bracket to lend
    EXPECT_FALSE(filter.IsBusy());
  }
  EXPECT_FALSE(filter.IsBusy());
}

TEST_F(LongCOMOperationTest, ScopeEndsOnEveryWayOut) {
  struct Case {
    const char* name;
    // Returns 1 if the filter was busy inside the bracket. The throwing cases throw only when it
    // was busy, and the loop counts their exception as 1, so a bracket that did not take effect
    // gives 0 and fails.
    std::function<int(CLongCOMOperation&, const COleMessageFilter&)> run;  // the filter's busy state inside
  };
  const Case cases[] = {
      {"to the end of the scope",
       [](CLongCOMOperation& operation, const COleMessageFilter& filter) {
         LongCOMOperationScope scope(operation);
         return filter.IsBusy() ? 1 : 0;
       }},
      {"by an early return",
       [](CLongCOMOperation& operation, const COleMessageFilter& filter) {
         LongCOMOperationScope scope(operation);
         if (filter.IsBusy()) return 1;
         return 0;
       }},
      {"by an exception",
       [](CLongCOMOperation& operation, const COleMessageFilter& filter) {
         LongCOMOperationScope scope(operation);
         if (filter.IsBusy()) throw std::runtime_error("busy");
         return 0;
       }},
      {"by an exception out of a nested scope",
       [](CLongCOMOperation& operation, const COleMessageFilter& filter) {
         LongCOMOperationScope outer(operation);
         // Unwinding destroys the inner scope and then the outer one, so both nesting levels have
         // to be closed on the way out.
         LongCOMOperationScope inner(operation);
         if (filter.IsBusy()) throw std::runtime_error("busy");
         return 0;
       }},
      {"by an exception out of a bracketed call",
       [](CLongCOMOperation& operation, const COleMessageFilter& filter) {
         return InLongCOMOperation(&operation, [&]() -> int {
           if (filter.IsBusy()) throw std::runtime_error("busy");
           return 0;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COleMessageFilter filter;
    filter.Register();
    kpl::com::SetThreadMessageFilterObject(&filter);
    CLongCOMOperation operation;
    int busyInside = 0;
    try {
      busyInside = c.run(operation, filter);
    } catch (const std::runtime_error&) {
      busyInside = 1;
    }
    EXPECT_EQ(busyInside, 1);
    EXPECT_FALSE(filter.IsBusy());
    EXPECT_TRUE(filter.IsNotRespondingDialogEnabled());
    // Reset within the loop, because the filter dies at the end of each pass, before the next one
    // registers its own and before TearDown runs.
    kpl::com::SetThreadMessageFilterObject(nullptr);
    CoRegisterMessageFilter(nullptr, nullptr);
  }
}

TEST_F(LongCOMOperationTest, BracketedCallRunsInsideItAndGivesItsResultBack) {
  ASSERT_EQ(AfxOleGetMessageFilter(), nullptr);
  CLongCOMOperation operation;
  // S_FALSE is used because it is neither plain success nor failure: getting it back shows both
  // that the call ran inside the bracket and that its result was not altered.
  const HRESULT hr = InLongCOMOperation(&operation, [] {
    const COleMessageFilter* filter = AfxOleGetMessageFilter();
    return filter != nullptr && filter->IsBusy() ? S_FALSE : E_FAIL;
  });
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(AfxOleGetMessageFilter(), nullptr);  // the filter made for the call went with it
  // Without an operation the callable still runs, but no filter is made. The result here is a
  // bool, so the return type follows the callable.
  EXPECT_EQ(InLongCOMOperation(nullptr, [] { return AfxOleGetMessageFilter() == nullptr; }), true);
}

// The main thread owns the object and the bracket, and a worker calls in twice. The step counter
// fixes the order: 1 means the first call has returned, 2 that the bracket has ended, 3 that the
// second call has returned.
TEST_F(LongCOMOperationTest, WorkersCallIsRejectedInsideTheBracketAndServedAfterEnd) {
  kpl::test::useInMemoryRegistry();
  // Makes this thread a single-threaded apartment, so the worker's calls are served only while it
  // pumps messages.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IGlobalInterfaceTable* git = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                             reinterpret_cast<void**>(&git)),
            S_OK);
  kpl::com::RegisterProxyFactory(KPL_UUIDOF(IPing), [](const kpl::com::ProxyTarget& t, void** out) {
    *out = static_cast<IPing*>(new PingProxy(t));
    return S_OK;
  });
  Pinger ping;
  DWORD cookie = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(&ping, KPL_UUIDOF(IPing), &cookie), S_OK);

  CLongCOMOperation operation;
  // Opened before the worker starts, so that its first Ping is certain to meet a busy filter.
  operation.Begin();
  std::atomic<int> step{0};
  // Each starts with a value that the final check rejects, so a call that stored no result cannot
  // pass.
  std::atomic<HRESULT> during{S_OK}, after{E_FAIL};
  std::thread worker([&] {
    IPing* proxy = nullptr;
    git->GetInterfaceFromGlobal(cookie, KPL_UUIDOF(IPing), reinterpret_cast<void**>(&proxy));
    during = proxy->Ping();
    step = 1;
    while (step != 2) std::this_thread::yield();
    after = proxy->Ping();
    proxy->Release();
    step = 3;
  });
  // Pumps instead of blocking, because the worker's call needs this thread to answer it. Waiting
  // in join here could leave both threads waiting for each other.
  ASSERT_TRUE(kpl::test::driver().pumpUntil([&] { return step == 1; }));
  operation.End();
  // Set only after End, so the worker cannot make its second call while the bracket is still open.
  step = 2;
  ASSERT_TRUE(kpl::test::driver().pumpUntil([&] { return step == 3; }));
  // The worker uses locals of this test by reference, so it has to finish before they are read and
  // before the clean-up.
  worker.join();
  EXPECT_EQ(during.load(), RPC_E_CALL_REJECTED);
  EXPECT_EQ(after.load(), S_OK);

  // The table refers to a local object, so the entry is revoked while ping still exists. The table
  // itself is released before CoUninitialize, while COM is still available on the thread.
  git->RevokeInterfaceFromGlobal(cookie);
  kpl::com::RegisterProxyFactory(KPL_UUIDOF(IPing), nullptr);
  git->Release();
  CoUninitialize();
}

}  // namespace
