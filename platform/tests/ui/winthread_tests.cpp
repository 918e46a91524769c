// Threads of the class library: user-interface threads (InitInstance, the loop until WM_QUIT, ExitInstance,
// auto-delete), worker threads, the thread object's message filter slot, modal loops on a worker owned by
// another thread's window, and what plain waits do with sent messages.
#include <atomic>
#include <thread>

#include "kpl/com/msgfilter.h"
#include "window_support.h"

namespace {

using kpl::test::driver;

struct Seen {
  std::atomic<bool> initRan{false};
  std::atomic<bool> isThreadObject{false};
  std::atomic<int> priority{0};
  std::atomic<int> exitCode{-100};
  std::atomic<bool> deleted{false};
  std::atomic<int> appMessages{0};
  HANDLE gone = nullptr;
  HANDLE destroying = nullptr;   // set by CGatedEndThread's destructor when it starts
  HANDLE destroyGate = nullptr;  // it goes on once this is set
};
Seen* g_seen = nullptr;

// InitInstance fails: ExitInstance runs and the object deletes itself.
class CFailingThread : public CWinThread {
  DECLARE_DYNCREATE(CFailingThread)
 public:
  ~CFailingThread() override {
    g_seen->deleted = true;
    SetEvent(g_seen->gone);
  }
  BOOL InitInstance() override {
    g_seen->initRan = true;
    g_seen->isThreadObject = AfxGetThread() == this;
    g_seen->priority = ::GetThreadPriority(GetCurrentThread());
    return FALSE;
  }
  int ExitInstance() override {
    g_seen->exitCode = CWinThread::ExitInstance() + 7;
    return g_seen->exitCode;
  }
};
IMPLEMENT_DYNCREATE(CFailingThread, CWinThread)

// Runs its loop: counts WM_APP thread messages, ends with WM_QUIT.
class CLoopThread : public CWinThread {
  DECLARE_DYNCREATE(CLoopThread)
 public:
  BOOL InitInstance() override { return TRUE; }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->hwnd == nullptr && msg->message == WM_APP) ++g_seen->appMessages;
    return CWinThread::PreTranslateMessage(msg);
  }
  int ExitInstance() override {
    g_seen->exitCode = CWinThread::ExitInstance();
    return g_seen->exitCode;
  }
};
IMPLEMENT_DYNCREATE(CLoopThread, CWinThread)

// Ends at once; its destructor waits for the test's gate.
class CGatedEndThread : public CWinThread {
 public:
  ~CGatedEndThread() override {
    SetEvent(g_seen->destroying);
    WaitForSingleObject(g_seen->destroyGate, INFINITE);
    g_seen->deleted = true;
  }
};

class Threads : public uitest::WindowTest {
 protected:
  void SetUp() override {
    uitest::WindowTest::SetUp();
    for (HANDLE* event : {&seen_.gone, &seen_.destroying, &seen_.destroyGate})
      *event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_seen = &seen_;
    driver().clear();
  }
  void TearDown() override {
    for (HANDLE event : {seen_.gone, seen_.destroying, seen_.destroyGate}) CloseHandle(event);
    g_seen = nullptr;
    driver().clear();
    uitest::WindowTest::TearDown();
  }
  Seen seen_;
};

TEST_F(Threads, AThreadWhoseInitInstanceFailsRunsExitInstanceAndDeletesItself) {
  CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(CFailingThread), THREAD_PRIORITY_ABOVE_NORMAL);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(seen_.gone, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(seen_.initRan);
  EXPECT_TRUE(seen_.isThreadObject);
  EXPECT_EQ(seen_.priority, THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_EQ(seen_.exitCode, 7);  // the loop never ran: WM_QUIT code 0, + 7
  EXPECT_TRUE(seen_.deleted);
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr);  // not a thread class
}

TEST_F(Threads, AThreadRunsItsLoopUntilQuitAndKeepsItsObjectWithoutAutoDelete) {
  CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(CLoopThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  // The thread has its queue as soon as it exists: messages posted before it runs are kept.
  EXPECT_TRUE(thread->PostThreadMessage(WM_APP, 0, 0));
  EXPECT_TRUE(thread->PostThreadMessage(WM_APP, 0, 0));
  EXPECT_TRUE(thread->PostThreadMessage(WM_QUIT, 5, 0));
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(seen_.exitCode, 5);
  EXPECT_EQ(seen_.appMessages, 2);
  delete thread;
}

// A starter that must know when none of a thread's code runs any more (its module may go then) waits for the
// thread's handle: it is signalled only after the object's destruction, during which the thread still counts
// as running for its module.
TEST_F(Threads, TheHandleOfAnAutoDeletingThreadIsSignalledOnlyAfterItsObjectIsGone) {
  // A thread an earlier case let go of (it deleted itself, nobody waited for it) may still be ending on a busy
  // machine: this case counts its own thread alone.
  for (int waited = 0; waited < 5000 && !kpl::ui::RunningThreadsOf(AfxGetModuleState()).empty(); ++waited) Sleep(1);
  ASSERT_TRUE(kpl::ui::RunningThreadsOf(AfxGetModuleState()).empty()) << "an earlier case's thread never ended";
  auto* thread = new CGatedEndThread;
  ASSERT_TRUE(thread->CreateThread());  // not suspended: it runs, ends and deletes itself at once
  HANDLE ended = nullptr;
  // Its destructor cannot finish before the gate opens, so the object is still there to read.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &ended, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  const DWORD id = thread->m_nThreadID;
  ASSERT_EQ(WaitForSingleObject(seen_.destroying, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ended, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "signalled while its destructor runs";
  EXPECT_EQ(kpl::ui::RunningThreadsOf(AfxGetModuleState()), std::vector<DWORD>{id});
  SetEvent(seen_.destroyGate);
  ASSERT_EQ(WaitForSingleObject(ended, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(seen_.deleted);
  EXPECT_TRUE(kpl::ui::RunningThreadsOf(AfxGetModuleState()).empty());
  EXPECT_TRUE(CloseHandle(ended));
}

TEST_F(Threads, WorkerThreadsRunTheirFunctionInTheCreatorsModuleState) {
  struct Work {
    AFX_MODULE_STATE* state = nullptr;
    CWinThread* self = nullptr;
    CWinThread* object = nullptr;
  } work;
  CWinThread* thread = AfxBeginThread(
      [](LPVOID p) -> UINT {
        auto* w = static_cast<Work*>(p);
        w->state = AfxGetModuleState();
        w->self = AfxGetThread();
        return 42;
      },
      &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  work.object = thread;
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 20), static_cast<DWORD>(WAIT_TIMEOUT));  // still suspended
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(*thread, &code);
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(work.self, thread);
  EXPECT_EQ(work.state, AfxGetModuleState());
  delete thread;
  EXPECT_EQ(AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr), nullptr);
}

TEST_F(Threads, TheMessageFilterMemberIsTheThreadsFilterSlot) {
  COleMessageFilter early, late;
  struct Check {
    COleMessageFilter* atStart = nullptr;
    COleMessageFilter* late = nullptr;
    COleMessageFilter* afterSet = nullptr;
    COleMessageFilter* slotAfterSet = nullptr;
  } check;
  check.late = &late;
  CWinThread* thread = AfxBeginThread(
      [](LPVOID p) -> UINT {
        auto* c = static_cast<Check*>(p);
        CWinThread* self = AfxGetThread();
        c->atStart = self->m_pMessageFilter;
        if (self->m_pMessageFilter != NULL) self->m_pMessageFilter = c->late;  // as the long-operation code asks
        c->afterSet = self->m_pMessageFilter;
        c->slotAfterSet = AfxOleGetMessageFilter();
        return 0;
      },
      &check, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  thread->m_pMessageFilter = &early;  // before the thread runs: given to its slot when it starts
  EXPECT_EQ(static_cast<COleMessageFilter*>(thread->m_pMessageFilter), &early);
  EXPECT_EQ(AfxOleGetMessageFilter(), nullptr);  // not this thread's slot
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(check.atStart, &early);
  EXPECT_EQ(check.afterSet, &late);
  EXPECT_EQ(check.slotAfterSet, &late);
  delete thread;
}

TEST_F(Threads, ABoxOnAWorkerOwnedByThisThreadsWindowIsAnsweredByTheDriver) {
  HWND owner = Own(uitest::MakeWindow());
  std::atomic<bool> ownerDisabled{false};
  std::atomic<DWORD> boxThread{0};
  driver().install([&](kpl::test::Session& s) {
    boxThread = s.info().threadId;
    ownerDisabled = !IsWindowEnabled(s.info().owner) && s.info().owner == owner;
    s.answer(IDNO);
  });
  struct Box {
    HWND owner;
    std::atomic<int> answer{0};
  } box{owner};
  CWinThread* thread = AfxBeginThread(
      [](LPVOID p) -> UINT {
        auto* b = static_cast<Box*>(p);
        b->answer = MessageBoxW(b->owner, u"Stop the comparison?", u"Compare", MB_YESNO | MB_ICONQUESTION);
        return 0;
      },
      &box, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  const DWORD workerId = thread->m_nThreadID;
  thread->ResumeThread();
  // This thread keeps its own windows' messages going (the box disables and enables the owner through them).
  EXPECT_TRUE(driver().pumpUntil([&] { return WaitForSingleObject(thread->m_hThread, 0) == WAIT_OBJECT_0; }));
  EXPECT_EQ(box.answer, IDNO);
  EXPECT_EQ(boxThread, workerId);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  delete thread;
}

TEST_F(Threads, PlainWaitsLeaveSentMessagesQueuedAndMessageWaitsRunThem) {
  HWND hwnd = Own(uitest::MakeWindow());
  HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<LRESULT> answer{-1};
  std::thread sender([&] {
    answer = SendMessageW(hwnd, WM_APP + 1, 21, 0);
    SetEvent(answered);
  });
  EXPECT_EQ(WaitForSingleObject(answered, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(uitest::Recorder::Instance().Of(WM_APP + 1).empty());
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &answered, FALSE, 5000, 0), WAIT_OBJECT_0);
  sender.join();
  EXPECT_EQ(uitest::Recorder::Instance().Of(WM_APP + 1).size(), 1u);
  EXPECT_EQ(answer.load(), 42);
  CloseHandle(answered);
}

}  // namespace
