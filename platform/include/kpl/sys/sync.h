// Waitable kernel objects (events, mutexes, and threads of kpl/sys/thread.h), waits on them, and critical
// sections. Timed waits measure their time-out on the platform clock.
//
// Waits and messages: WaitForSingleObject and WaitForMultipleObjects only wait, as on Windows, also on a
// thread that owns windows: messages other threads send to that thread (SendMessageW, the calls of COM
// proxies) stay queued until it takes messages again, and their senders wait. A thread that must keep
// serving them while it waits uses a wait that pumps: MsgWaitForMultipleObjects(Ex) (kpl/ui/messages.h),
// GetMessageW/PeekMessageW, a modal loop, or (tests) the UI driver's pumpUntil. Running sent messages inside
// every plain wait would run window procedures at points where the code does not expect them (inside a
// critical section, between two steps it took for atomic), which Windows never does.
#pragma once
#include "kpl/base/types.h"
#include "kpl/sys/interlocked.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define SYNCHRONIZE 0x00100000
#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS 0x001F0003
#define MUTEX_ALL_ACCESS 0x001F0001

extern "C" {
// A named object is shared by every create and open of the same name in this process: a create that finds
// it returns a new handle to it and leaves ERROR_ALREADY_EXISTS as the last error (0 otherwise); a name held
// by an object of another kind fails with ERROR_INVALID_HANDLE.
KPL_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
KPL_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
// NULL with ERROR_FILE_NOT_FOUND when no event has that name.
KPL_API HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
KPL_API BOOL SetEvent(HANDLE event);
KPL_API BOOL ResetEvent(HANDLE event);

// Re-entrant for its owner. A mutex whose owner thread ends while holding it is abandoned: the next wait
// that acquires it answers WAIT_ABANDONED (and owns it).
KPL_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
KPL_API BOOL ReleaseMutex(HANDLE mutex);

// WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with the last error set (ERROR_INVALID_HANDLE
// for a handle that is not waitable).
KPL_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Up to MAXIMUM_WAIT_OBJECTS handles. Waiting for any answers WAIT_OBJECT_0 + the lowest signalled index.
// Waiting for all is atomic: the objects are acquired (auto-reset events reset, mutexes taken) only when
// all are signalled at the same moment, otherwise none is.
KPL_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
}

#define CreateEvent CreateEventW
#define OpenEvent OpenEventW
#define CreateMutex CreateMutexW

// A re-entrant lock of one process. The structure holds the platform's lock record, made by
// InitializeCriticalSection and freed by DeleteCriticalSection.
typedef struct _CRITICAL_SECTION {
  void* LockRecord;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

extern "C" {
KPL_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
// The spin count is accepted and not used.
KPL_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
KPL_API void EnterCriticalSection(LPCRITICAL_SECTION section);
KPL_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
// A leave by a thread that does not hold the section changes nothing and is journaled.
KPL_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
KPL_API void DeleteCriticalSection(LPCRITICAL_SECTION section);
}
