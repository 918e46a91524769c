// The Global Interface Table, proxies carrying calls to the owning thread, message filters and call rejection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kpl/com.h"
#include "kpl/kpltest.h"
#include "kpl/test/com.h"
#include "kpl/test/driver.h"

namespace {

// Declared first so that the UUID can be attached at global scope before the classes below ask for
// it through KPL_UUIDOF.
struct ICalc;
}  // namespace
KPL_DECLARE_UUID(ICalc, "{7C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E}");

namespace {

struct ICalc : IUnknown {
  STDMETHOD(Add)(int a, int b, int* sum) PURE;
  // Fails with an error object describing the failure.
  STDMETHOD(Fail)() PURE;
};

// Counts its references and remembers the thread of the last Add.
class Calc final : public ICalc {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == KPL_UUIDOF(ICalc)) {
      *object = static_cast<ICalc*>(this);
      // The caller owns this reference, and the record shows which thread asked for it.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Like a host object that takes references only on its own thread, it records the thread of each.
  STDMETHODIMP_(ULONG) AddRef() override {
    Record(u'+');
    return ++refs;
  }
  STDMETHODIMP_(ULONG) Release() override {  // lives on the test's stack
    Record(u'-');
    return --refs;
  }
  STDMETHODIMP Add(int a, int b, int* sum) override {
    // Tells which thread really ran the body, while `calls` tells whether it ran at all: refused
    // and disconnected calls must leave both untouched.
    lastThread = GetCurrentThreadId();
    ++calls;
    *sum = a + b;
    return S_OK;
  }
  // Leaves the error object in the slot of the thread it runs on. For a call through a proxy that
  // is the owning thread, so the object has to be carried over to the caller.
  STDMETHODIMP Fail() override {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return E_UNEXPECTED;
    create->SetDescription(const_cast<LPOLESTR>(u"drive offline"));
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    // The slot keeps its own reference, so both references held here can be released afterwards.
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
    return E_FAIL;
  }
  // "+" or "-" and the thread of each AddRef and Release since the last call.
  std::vector<std::pair<char16_t, DWORD>> TakeReferenceThreads() {
    std::lock_guard<std::mutex> guard(referencesLock);
    // Swapping in an empty list under the lock makes the next call report newer entries only.
    return std::exchange(referenceThreads, {});
  }
  // The count starts at one for the test's own hold. It is atomic because a worker may read it
  // while the owning thread changes it.
  std::atomic<ULONG> refs{1};
  std::atomic<DWORD> lastThread{0};
  std::atomic<int> calls{0};

 private:
  void Record(char16_t kind) {
    // References may be taken and dropped on several threads, and vector growth needs the lock.
    std::lock_guard<std::mutex> guard(referencesLock);
    referenceThreads.emplace_back(kind, GetCurrentThreadId());
  }
  std::mutex referencesLock;
  std::vector<std::pair<char16_t, DWORD>> referenceThreads;
};

// What a foreign thread gets in place of a Calc. Identity and counting are answered locally, on
// the calling thread; only Add and Fail travel through ProxyCall to the object behind `target`.
// References taken on the proxy therefore never show in the object's own count.
class CalcProxy final : public ICalc {
 public:
  explicit CalcProxy(const kpl::com::ProxyTarget& t) : target(t) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == KPL_UUIDOF(ICalc)) {
      *object = static_cast<ICalc*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local because the member no longer exists after the delete.
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP Add(int a, int b, int* sum) override { return kpl::com::ProxyCall(target, &ICalc::Add, a, b, sum); }
  STDMETHODIMP Fail() override { return kpl::com::ProxyCall(target, &ICalc::Fail); }
  kpl::com::ProxyTarget target;
  // This first reference belongs to whoever receives the proxy: the factory hands it out without
  // an AddRef.
  std::atomic<ULONG> refs{1};
};

// The thread that runs the test owns `calc` and registers it in the table under `cookie`. Tests
// reach it directly on that thread, or through a CalcProxy on a worker started by onWorker.
class GitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                               reinterpret_cast<void**>(&git)),
              S_OK);
    // Tells the table how to build a proxy for ICalc when a thread other than the registering one
    // asks for it.
    kpl::com::RegisterProxyFactory(KPL_UUIDOF(ICalc), [](const kpl::com::ProxyTarget& t, void** out) {
      *out = static_cast<ICalc*>(new CalcProxy(t));
      return S_OK;
    });
    // The table holds a reference to `calc` from here until the cookie is revoked.
    ASSERT_EQ(git->RegisterInterfaceInGlobal(&calc, KPL_UUIDOF(ICalc), &cookie), S_OK);
  }
  // Revokes while the table and COM are still up. The proxy factory, the pending rejections and
  // the clock are not part of the fixture, so they are set back here for the tests that follow.
  void TearDown() override {
    git->RevokeInterfaceFromGlobal(cookie);
    kpl::com::RegisterProxyFactory(KPL_UUIDOF(ICalc), nullptr);
    kpl::test::rejectNextCalls(KPL_UUIDOF(ICalc), 0);
    git->Release();
    CoUninitialize();
    kpl::test::Clock::useReal();
  }
  // Runs `work` on a worker thread with the proxy it gets from the table, while this thread pumps.
  template <class Work>
  void onWorker(Work work) {
    // The worker's calls are carried out by this thread, so it has to pump while it waits. Joining
    // straight away would leave the two threads waiting for each other.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      ICalc* proxy = nullptr;
      EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, KPL_UUIDOF(ICalc), reinterpret_cast<void**>(&proxy)), S_OK);
      EXPECT_NE(proxy, static_cast<ICalc*>(&calc));
      if (proxy != nullptr) {
        work(proxy);
        proxy->Release();
      }
      // Set only after the proxy's release, so that this thread is still pumping when the proxy's
      // end drops its reference here.
      done = true;
    });
    EXPECT_TRUE(kpl::test::driver().pumpUntil([&] { return done.load(); }));
    worker.join();
  }

  IGlobalInterfaceTable* git = nullptr;
  Calc calc;
  DWORD cookie = 0;
};

TEST_F(GitTest, TableIsOneObjectAndOwnThreadGetsTheObjectItself) {
  IGlobalInterfaceTable* again = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                             reinterpret_cast<void**>(&again)),
            S_OK);
  EXPECT_EQ(again, git);
  again->Release();
  EXPECT_NE(cookie, 0u);
  ICalc* got = nullptr;
  ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, KPL_UUIDOF(ICalc), reinterpret_cast<void**>(&got)), S_OK);
  EXPECT_EQ(got, static_cast<ICalc*>(&calc));
  got->Release();
}

TEST_F(GitTest, RevokedOrUnknownCookieFailsAndReleasesTheObject) {
  ULONG before = calc.refs;
  ASSERT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
  EXPECT_EQ(calc.refs, before - 1);
  // Starts non-null so that the null check below proves the failing call cleared it.
  void* out = &calc;
  EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, KPL_UUIDOF(ICalc), &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  EXPECT_EQ(git->GetInterfaceFromGlobal(0, KPL_UUIDOF(ICalc), &out), E_INVALIDARG);
  ASSERT_EQ(git->RegisterInterfaceInGlobal(&calc, KPL_UUIDOF(ICalc), &cookie), S_OK);  // for TearDown
}

TEST_F(GitTest, WorkerCallRunsOnOwningThreadWhileItPumps) {
  onWorker([&](ICalc* proxy) {
    int sum = 0;
    EXPECT_EQ(proxy->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
  });
  EXPECT_EQ(calc.lastThread, GetCurrentThreadId());
}

TEST_F(GitTest, CalleesErrorObjectReachesTheCaller) {
  std::u16string description;
  onWorker([&](ICalc* proxy) {
    EXPECT_EQ(proxy->Fail(), E_FAIL);
    IErrorInfo* info = nullptr;
    // A failing ASSERT returns from this lambda only; onWorker still releases the proxy and sets
    // its flag, so the pumping thread does not hang.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    // Copied before the BSTR is freed. The test reads `description` after onWorker has joined the
    // worker, so it needs no lock.
    description = text;
    SysFreeString(text);
    info->Release();
  });
  EXPECT_EQ(description, u"drive offline");
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);  // nothing stays behind on the owning thread
}

// The owner registers its object and ends without ever pumping. The table still hands out a proxy;
// only a call on it reports that the owner is gone, and the object's Add is never entered.
TEST_F(GitTest, CallToAnEndedOwnerAnswersDisconnected) {
  Calc orphan;
  DWORD orphanCookie = 0;
  std::thread owner([&] {
    EXPECT_EQ(git->RegisterInterfaceInGlobal(&orphan, KPL_UUIDOF(ICalc), &orphanCookie), S_OK);
  });
  owner.join();
  ICalc* proxy = nullptr;
  ASSERT_EQ(git->GetInterfaceFromGlobal(orphanCookie, KPL_UUIDOF(ICalc), reinterpret_cast<void**>(&proxy)), S_OK);
  int sum = 0;
  EXPECT_EQ(proxy->Add(1, 2, &sum), RPC_E_DISCONNECTED);
  EXPECT_EQ(orphan.calls, 0);
  proxy->Release();
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(orphanCookie), S_OK);
}

// A worker's proxy never takes or drops a reference to the object on the worker: the table takes the proxy's
// reference on the owning thread when it makes the proxy, and the proxy's end drops it there, also while that
// thread's filter refuses calls.
TEST_F(GitTest, AProxysReferenceIsTakenAndDroppedOnTheOwningThread) {
  const DWORD owner = GetCurrentThreadId();
  const ULONG before = calc.refs;
  // Throws away what the registration in SetUp recorded, so the final comparison sees this proxy's
  // references alone.
  calc.TakeReferenceThreads();
  COleMessageFilter filter;
  ASSERT_TRUE(filter.Register());
  filter.BeginBusyState();
  std::atomic<ULONG> whileHeld{0};
  onWorker([&](ICalc* proxy) {
    whileHeld = calc.refs.load();
    ICalc* again = nullptr;
    // A second pointer raises the proxy's count only. If it reached the object, the record checked
    // at the end would hold more than one pair.
    ASSERT_EQ(proxy->QueryInterface(KPL_UUIDOF(ICalc), reinterpret_cast<void**>(&again)), S_OK);
    again->Release();
    int sum = 0;
    EXPECT_EQ(proxy->Add(1, 2, &sum), RPC_E_CALL_REJECTED);
  });
  filter.EndBusyState();
  filter.Revoke();
  EXPECT_EQ(whileHeld.load(), before + 1);
  EXPECT_EQ(calc.refs, before);
  EXPECT_EQ(calc.TakeReferenceThreads(), (std::vector<std::pair<char16_t, DWORD>>{{u'+', owner}, {u'-', owner}}));
}

// A proxy that outlives the owning thread drops nothing (the object's thread is gone) and says so.
TEST_F(GitTest, AProxyReleasedAfterItsOwnerEndedDropsNothingAndIsJournaled) {
  kpl::test::clearJournal();
  Calc orphan;
  DWORD orphanCookie = 0;
  DWORD ownerId = 0;
  // Goes to 1 when the object is registered and to 2 when the main thread has its proxy. The owner
  // pumps in between, because the proxy's reference to the object is taken on the owner's thread.
  std::atomic<int> step{0};
  std::thread owner([&] {
    ownerId = GetCurrentThreadId();
    EXPECT_EQ(git->RegisterInterfaceInGlobal(&orphan, KPL_UUIDOF(ICalc), &orphanCookie), S_OK);
    step = 1;
    EXPECT_TRUE(kpl::test::driver().pumpUntil([&] { return step == 2; }));
  });
  while (step != 1) std::this_thread::yield();
  ICalc* proxy = nullptr;
  ASSERT_EQ(git->GetInterfaceFromGlobal(orphanCookie, KPL_UUIDOF(ICalc), reinterpret_cast<void**>(&proxy)), S_OK);
  step = 2;
  owner.join();
  // Read after the join, with the references of the proxy and the table still counted. Neither can
  // be dropped any more, so the count must stay the same to the end.
  const ULONG held = orphan.refs;
  int sum = 0;
  EXPECT_EQ(proxy->Add(1, 2, &sum), RPC_E_DISCONNECTED);
  proxy->Release();
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(orphanCookie), S_OK);
  EXPECT_EQ(orphan.refs, held);
  for (const auto& [kind, thread] : orphan.TakeReferenceThreads()) EXPECT_EQ(thread, ownerId) << char(kind);
  const std::string lost = "a reference to an object of thread " + std::to_string(ownerId) +
                           " was not dropped: its thread has ended";
  std::vector<std::string> entries;
  for (const kpl::test::JournalEntry& e : kpl::test::journal())
    if (e.category == "com") entries.push_back(e.api + ": " + kpl::Utf8FromUtf16(e.text));
  EXPECT_EQ(entries, (std::vector<std::string>{"Release: " + lost, "Release: " + lost}));  // the proxy, the table
}

TEST_F(GitTest, BusyOwnerRejectsUntilEndBusyState) {
  COleMessageFilter filter;
  ASSERT_TRUE(filter.Register());
  filter.BeginBusyState();
  filter.BeginBusyState();
  // The worker sets 1 after its refused call, this thread sets 2 once the busy state is over, and
  // the worker sets 3 after its second call and the release.
  std::atomic<int> step{0};
  std::atomic<HRESULT> first{S_OK}, second{S_OK};
  std::thread worker([&] {
    ICalc* proxy = nullptr;
    git->GetInterfaceFromGlobal(cookie, KPL_UUIDOF(ICalc), reinterpret_cast<void**>(&proxy));
    int sum = 0;
    first = proxy->Add(1, 1, &sum);
    step = 1;
    while (step != 2) std::this_thread::yield();
    second = proxy->Add(1, 1, &sum);
    proxy->Release();
    step = 3;
  });
  // This thread has to pump for the worker's call to be answered at all, even when the answer is a
  // refusal.
  ASSERT_TRUE(kpl::test::driver().pumpUntil([&] { return step == 1; }));
  EXPECT_EQ(first.load(), RPC_E_CALL_REJECTED);
  filter.EndBusyState();
  EXPECT_TRUE(filter.IsBusy());  // a counter: still one level busy
  filter.EndBusyState();
  step = 2;
  ASSERT_TRUE(kpl::test::driver().pumpUntil([&] { return step == 3; }));
  worker.join();
  EXPECT_EQ(second.load(), S_OK);
  // The refused call never entered Add, so only the second one counts.
  EXPECT_EQ(calc.calls, 1);
  filter.Revoke();
  EXPECT_EQ(kpl::com::CurrentMessageFilter(), nullptr);
}

TEST_F(GitTest, RetryLoopOfElevenCallsTakesNoRealTimeOnTheAutoClock) {
  // On this clock Sleep moves GetTickCount forward without waiting. TearDown switches back to the
  // real clock.
  kpl::test::Clock::useAuto(0);
  kpl::test::rejectNextCalls(KPL_UUIDOF(ICalc), 10);
  int attempts = 0;
  HRESULT last = E_FAIL;
  DWORD clockSpent = 0;
  const auto realStart = std::chrono::steady_clock::now();
  onWorker([&](ICalc* proxy) {
    COleMessageFilter own;  // the worker's filter never retries by itself
    own.Register();
    const DWORD start = GetTickCount();
    int sum = 0;
    // Ten calls are refused and the eleventh succeeds. The loop leaves before an eleventh Sleep,
    // so the test clock moves by 10 * 500 = 5000 ms.
    for (int i = 0; i < 11; ++i) {
      ++attempts;
      last = proxy->Add(4, 5, &sum);
      if (last != RPC_E_CALL_REJECTED) break;
      Sleep(500);
    }
    clockSpent = GetTickCount() - start;
    own.Revoke();
  });
  EXPECT_EQ(attempts, 11);
  EXPECT_EQ(last, S_OK);
  EXPECT_EQ(clockSpent, 5000u);
  // Really sleeping would take the whole 5 s; the margin is for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(4500));
}

TEST(MessageFilterTest, RegistrationAndRepliesOfTheClassLibraryFilter) {
  COleMessageFilter filter;
  IMessageFilter* mf = filter.GetInterface();
  EXPECT_EQ(mf->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr), DWORD{SERVERCALL_ISHANDLED});
  filter.BeginBusyState();
  EXPECT_EQ(mf->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr), DWORD{SERVERCALL_RETRYLATER});
  filter.SetBusyReply(SERVERCALL_REJECTED);
  EXPECT_EQ(mf->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr), DWORD{SERVERCALL_REJECTED});
  filter.SetRetryReply(200);
  // -1 gives the call up, so a retry reply of 200 alone does not make this filter ask for another
  // attempt.
  EXPECT_EQ(mf->RetryRejectedCall(nullptr, 0, SERVERCALL_RETRYLATER), static_cast<DWORD>(-1));
  filter.EnableBusyDialog(FALSE);
  filter.EnableNotRespondingDialog(FALSE);
  EXPECT_FALSE(filter.IsBusyDialogEnabled());
  EXPECT_FALSE(filter.IsNotRespondingDialogEnabled());

  ASSERT_TRUE(filter.Register());
  EXPECT_EQ(kpl::com::CurrentMessageFilter(), mf);
  IMessageFilter* previous = nullptr;
  // Registering null removes the current filter and hands it back with a reference, which is
  // released below.
  EXPECT_EQ(CoRegisterMessageFilter(nullptr, &previous), S_OK);
  EXPECT_EQ(previous, mf);
  previous->Release();
  EXPECT_EQ(kpl::com::CurrentMessageFilter(), nullptr);
}

}  // namespace
