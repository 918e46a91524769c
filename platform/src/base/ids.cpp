/*
 * Gives a thread its id on the first request, from a shared counter starting at 1, so zero means
 * unassigned.
 */
#include "kpl/base/ids.h"

#include <unistd.h>

#include <atomic>

namespace {
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
}  // namespace

extern "C" DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

extern "C" DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
