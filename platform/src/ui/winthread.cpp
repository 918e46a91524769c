// CWinThread: worker and user-interface threads of the class library, their message loop, and the thread
// object's message filter slot.
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/sync.h"
#include "kpl/com/msgfilter.h"
#include "kpl/sys/thread.h"
#include "kpl/ui/app.h"
#include "kpl/ui/exception.h"
#include "kpl/ui/wnd.h"
#include "ui/queue.h"

namespace {

// The object of the calling thread, when a CWinThread started it.
thread_local CWinThread* t_threadObject = nullptr;

// The threads whose code runs, by the module state that started them.
struct RunningThreads {
  std::mutex lock;
  std::multimap<const AFX_MODULE_STATE*, DWORD> threads;
};

RunningThreads& Running() {
  static auto* running = new RunningThreads;
  return *running;
}

// Enters the calling thread for its module state for the life of the object.
class RunningThread {
 public:
  explicit RunningThread(const AFX_MODULE_STATE* state) {
    std::lock_guard<std::mutex> guard(Running().lock);
    entry_ = Running().threads.emplace(state, GetCurrentThreadId());
  }
  ~RunningThread() {
    std::lock_guard<std::mutex> guard(Running().lock);
    Running().threads.erase(entry_);
  }
  RunningThread(const RunningThread&) = delete;
  RunningThread& operator=(const RunningThread&) = delete;

 private:
  std::multimap<const AFX_MODULE_STATE*, DWORD>::iterator entry_;
};

}  // namespace

std::vector<DWORD> kpl::ui::RunningThreadsOf(const AFX_MODULE_STATE* state) {
  std::lock_guard<std::mutex> guard(Running().lock);
  std::vector<DWORD> ids;
  auto [first, last] = Running().threads.equal_range(state);
  for (auto it = first; it != last; ++it) ids.push_back(it->second);
  return ids;
}

// ---- the message filter slot ------------------------------------------------------------------------------------

CThreadMessageFilterSlot::operator COleMessageFilter*() const {
  return AfxGetThread() == owner_ ? AfxOleGetMessageFilter() : pending_;
}

CThreadMessageFilterSlot& CThreadMessageFilterSlot::operator=(COleMessageFilter* filter) {
  pending_ = filter;
  if (AfxGetThread() == owner_) kpl::com::SetThreadMessageFilterObject(filter);
  return *this;
}

// ---- the thread object ------------------------------------------------------------------------------------------

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID parameter) : m_pfnThreadProc(proc), m_pThreadParams(parameter) {}

CWinThread::~CWinThread() {
  if (m_hThread != nullptr) CloseHandle(m_hThread);
  if (t_threadObject == this) t_threadObject = nullptr;
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
  if (m_hThread != nullptr) return FALSE;
  m_pCreatorModuleState = AfxGetModuleState();
  // Kept here too: a thread started running may end and delete this object before the wait below returns.
  const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (started == nullptr) return FALSE;
  m_hStarted = started;
  if ((createFlags & CREATE_SUSPENDED) != 0) m_hStartGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The thread waits until its handle and id are recorded in the object.
  DWORD id = 0;
  HANDLE thread = ::CreateThread(security, stackSize, &CWinThread::ThreadEntry, this, CREATE_SUSPENDED, &id);
  if (thread == nullptr) {
    for (HANDLE* event : {&m_hStarted, &m_hStartGate})
      if (*event != nullptr) CloseHandle(std::exchange(*event, nullptr));
    return FALSE;
  }
  m_hThread = thread;
  m_nThreadID = id;
  ::ResumeThread(thread);
  // Not made suspended, the thread may be gone with its object by now: nothing of it is touched.
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
  return TRUE;
}

DWORD __stdcall CWinThread::ThreadEntry(LPVOID self) {
  auto* thread = static_cast<CWinThread*>(self);
  AFX_MANAGE_STATE(thread->m_pCreatorModuleState);
  std::optional<RunningThread> running(std::in_place, thread->m_pCreatorModuleState);
  t_threadObject = thread;
  kpl::ui::CurrentQueue();
  HANDLE gate = thread->m_hStartGate;
  SetEvent(std::exchange(thread->m_hStarted, nullptr));
  // Suspended at creation: wait for ResumeThread (a gate already closed means it was opened).
  if (gate != nullptr) WaitForSingleObject(gate, INFINITE);
  kpl::com::SetThreadMessageFilterObject(thread->m_pMessageFilter.pending_);
  DWORD code = 0;
  try {
    if (thread->m_pfnThreadProc != nullptr) {
      code = thread->m_pfnThreadProc(thread->m_pThreadParams);
    } else if (!thread->InitInstance()) {
      code = static_cast<DWORD>(thread->ExitInstance());
    } else {
      code = static_cast<DWORD>(thread->Run());
    }
  } catch (CException* e) {
    // An exception that leaves the thread's code ends the thread, as the class library's thread start does.
    e->Delete();
    kpl::Journal("thread", "CWinThread", u"the thread ended with an exception");
    code = static_cast<DWORD>(-1);
  }
  kpl::com::SetThreadMessageFilterObject(nullptr);
  t_threadObject = nullptr;
  // The object's destruction is the module's code too: the thread counts as running until it is over.
  thread->Delete();
  running.reset();
  return code;
}

int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
DWORD CWinThread::ResumeThread() {
  if (m_hStartGate == nullptr) return ::ResumeThread(m_hThread);
  // Once the gate opens the thread may end and delete this object: nothing of it is touched after that.
  HANDLE gate = std::exchange(m_hStartGate, nullptr);
  SetEvent(gate);
  CloseHandle(gate);
  return 1;
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessageW(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
  LONG idleCount = 0;
  bool idle = true;
  MSG peeked;
  for (;;) {
    while (idle && !PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idle = false;
    do {
      if (!PumpMessage()) return ExitInstance();
      // Messages that only move the mouse or repaint do not wake the idle work.
      if (m_msgCur.message != WM_PAINT && m_msgCur.message != WM_MOUSEMOVE && m_msgCur.message != WM_TIMER) {
        idle = true;
        idleCount = 0;
      }
    } while (PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinThread::PumpMessage() {
  if (GetMessageW(&m_msgCur, nullptr, 0, 0) <= 0) return FALSE;  // WM_QUIT
  if (!PreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  CWnd* main = GetMainWnd();
  return CWnd::WalkPreTranslateTree(main == nullptr ? nullptr : main->m_hWnd, msg);
}

BOOL CWinThread::OnIdle(LONG count) {
  if (count == 0) kpl::ui::RunIdleHooks();  // frees the thread's temporary objects
  return FALSE;
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

CWnd* CWinThread::GetMainWnd() {
  if (m_pActiveWnd != nullptr) return m_pActiveWnd;
  if (m_pMainWnd != nullptr) return m_pMainWnd;
  return AfxGetMainWnd();
}

// ---- starting threads -------------------------------------------------------------------------------------------

namespace {
CWinThread* Start(CWinThread* thread, int priority, UINT stackSize, DWORD createFlags,
                  LPSECURITY_ATTRIBUTES security) {
  if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
    thread->Delete();
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if ((createFlags & CREATE_SUSPENDED) == 0) thread->ResumeThread();
  return thread;
}
}  // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority, UINT stackSize, DWORD createFlags,
                           LPSECURITY_ATTRIBUTES security) {
  if (proc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Start(new CWinThread(proc, parameter), priority, stackSize, createFlags, security);
}

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD createFlags,
                           LPSECURITY_ATTRIBUTES security) {
  if (threadClass == nullptr || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CObject* object = threadClass->CreateObject();
  if (object == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return Start(static_cast<CWinThread*>(object), priority, stackSize, createFlags, security);
}

CWinThread* AfxGetThread() {
  if (t_threadObject != nullptr) return t_threadObject;
  return AfxGetApp();
}
