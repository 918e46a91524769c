// Threads: creation, suspension at start, exit codes, priorities. A thread handle is waitable and signalled
// once the thread has ended (see kpl/sys/sync.h).
#pragma once
#include "kpl/base/types.h"


#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID parameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;
typedef unsigned(__stdcall* _beginthreadex_proc_type)(void* argument);

extern "C" {
// The stack size is a hint and is not applied. With CREATE_SUSPENDED the thread waits for ResumeThread
// before it calls `start`. NULL with the last error when the thread cannot start.
KPL_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                            LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// As CreateThread; 0 on failure (errno EAGAIN or EINVAL).
KPL_API uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type start, void* argument,
                                 unsigned initFlags, unsigned* threadId);
// The suspend count before the call, or (DWORD)-1 with ERROR_INVALID_HANDLE.
KPL_API DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its start routine returned.
KPL_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// The pseudo handle (HANDLE)-2, meaning the calling thread; it needs no closing.
KPL_API HANDLE GetCurrentThread();
// Priorities are recorded hints: the threads keep the scheduling of the process.
KPL_API BOOL SetThreadPriority(HANDLE thread, int priority);
KPL_API int GetThreadPriority(HANDLE thread);
}
