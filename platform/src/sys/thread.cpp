// Threads started by the platform, and the records of all threads.
#include <pthread.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "kpl/sys/thread.h"
#include "sys/clock.h"
#include "sys/mutex_object.h"
#include "sys/thread_object.h"

namespace kpl::sync {
namespace {

// The calling thread's record; at thread exit it ends the record of a thread the platform did not start (for
// the others the start routine's wrapper has done so already). The record is ended by a thread-specific key's
// destructor, not by a thread_local object's: the C library registers such an object at a thread's first use
// under the dynamic loader's lock, so a thread whose first wait falls while another thread unloads a library
// (and joins it from the library's statics) would wait for that lock for ever.
using CurrentRecord = std::shared_ptr<ThreadObject>;

void EndCurrentRecord(void* value);

pthread_key_t CurrentRecordKey() {
  static const pthread_key_t key = [] {
    pthread_key_t created{};
    if (pthread_key_create(&created, EndCurrentRecord) != 0) std::terminate();
    return created;
  }();
  return key;
}

thread_local CurrentRecord* t_current = nullptr;  // trivially destructible: no registration at first use

CurrentRecord& Current() {
  if (t_current == nullptr) {
    t_current = new CurrentRecord;
    pthread_setspecific(CurrentRecordKey(), t_current);
  }
  return *t_current;
}

void EndCurrentRecord(void* value) {
  auto* record = static_cast<CurrentRecord*>(value);
  if (t_current == record) t_current = nullptr;
  if (*record != nullptr) (*record)->End(0);
  delete record;
}

void RunThread(const std::shared_ptr<ThreadObject>& thread, const std::function<DWORD()>& body) {
  Current() = thread;
  {
    std::unique_lock<std::mutex> lock(clock::DispatcherLock());
    thread->id = GetCurrentThreadId();
    thread->stateChanged.notify_all();
    thread->stateChanged.wait(lock, [&] { return thread->suspendCount == 0; });
  }
  thread->End(body());
}

HANDLE StartThread(const char* api, std::function<DWORD()> body, DWORD flags, DWORD* threadId) {
  if (TakeFault(api)) return nullptr;
  auto thread = std::make_shared<ThreadObject>();
  thread->suspendCount = (flags & CREATE_SUSPENDED) != 0 ? 1 : 0;
  try {
    // The thread keeps its record alive until it ends; the handle keeps it until it is closed.
    std::thread([thread, body = std::move(body)] { RunThread(thread, body); }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(clock::DispatcherLock());
    thread->stateChanged.wait(lock, [&] { return thread->id != 0; });
  }
  if (threadId != nullptr) *threadId = thread->id;
  return handles::Insert(thread);
}

std::shared_ptr<ThreadObject> ThreadFromHandle(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread =
      handle == GetCurrentThread() ? CurrentThreadShared() : handles::Get<ThreadObject>(handle);
  if (thread == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

bool IsThreadPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: return true;
    default: return false;
  }
}
}  // namespace

void ThreadObject::End(DWORD code) {
  std::vector<std::shared_ptr<MutexObject>> released;  // dropped after the lock is left
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  if (ended) return;
  for (const auto& mutex : ownedMutexes) mutex->Abandon();
  released.swap(ownedMutexes);
  exitCode = code;
  ended = true;
  WakeWaiters();
}

namespace {
// The calling thread's record, made at its first use on a thread the platform did not start.
CurrentRecord& CurrentMade() {
  CurrentRecord& current = Current();
  if (current == nullptr) {
    auto thread = std::make_shared<ThreadObject>();
    thread->id = GetCurrentThreadId();
    current = std::move(thread);
  }
  return current;
}
}  // namespace

std::shared_ptr<ThreadObject> CurrentThreadShared() { return CurrentMade(); }

// Without a copy of the record's pointer: every wait and mutex release asks, and the record lives as long as
// its thread.
ThreadObject& CurrentThread() { return *CurrentMade(); }

}  // namespace kpl::sync

using namespace kpl::sync;

extern "C" HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                               DWORD creationFlags, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return StartThread("CreateThread", [start, parameter] { return start(parameter); }, creationFlags, threadId);
}

extern "C" uintptr_t _beginthreadex(void*, unsigned, _beginthreadex_proc_type start, void* argument,
                                    unsigned initFlags, unsigned* threadId) {
  if (start == nullptr) {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD id = 0;
  HANDLE h = StartThread("_beginthreadex", [start, argument] { return static_cast<DWORD>(start(argument)); },
                         initFlags, &id);
  if (h == nullptr) {
    errno = EAGAIN;
    return 0;
  }
  if (threadId != nullptr) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

extern "C" DWORD ResumeThread(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
  if (thread == nullptr) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  const int previous = thread->suspendCount;
  if (previous > 0 && --thread->suspendCount == 0) thread->stateChanged.notify_all();
  return static_cast<DWORD>(previous);
}

extern "C" BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
  if (thread == nullptr) return FALSE;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  *exitCode = thread->exitCode;
  return TRUE;
}

extern "C" HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

extern "C" BOOL SetThreadPriority(HANDLE handle, int priority) {
  std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
  if (thread == nullptr) return FALSE;
  if (!IsThreadPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  thread->priority = priority;
  return TRUE;
}

extern "C" int GetThreadPriority(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
  if (thread == nullptr) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  return thread->priority;
}
