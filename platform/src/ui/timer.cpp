// Timers on the platform clock. A timer belongs to the queue of its window's thread (or of the thread that set
// a window-less timer); WM_TIMER is made when that queue is asked for a message and the clock has passed the
// due time. The clock's advance listener wakes the threads whose timers came due.
#include <algorithm>
#include <mutex>

#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "sys/clock.h"
#include "ui/queue.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

void ListenToTheClock() {
  static std::once_flag once;
  std::call_once(once, [] { clock::AddAdvanceListener([](int64_t tick) { WakeQueuesWithDueTimers(tick); }); });
}

// Ids of window-less timers: from 0x7FFF0000 down, never 0.
UINT_PTR NextThreadTimerIdLocked() {
  static UINT_PTR next = 0x7FFF0000;
  return next--;
}

}  // namespace
}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (kpl::TakeFault("SetTimer")) return 0;
  if (hwnd != nullptr) {
    const DWORD thread = WindowThread(hwnd);
    if (thread == 0) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  ListenToTheClock();
  auto queue = CurrentQueue();
  // Periods below 10 ms count as 10 ms, as on Windows.
  const UINT period = std::max<UINT>(elapseMs, 10);
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  if (hwnd == nullptr) {
    // A window-less timer keeps its id when the caller names an existing one of the thread.
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const Timer& t) { return t.hwnd == nullptr && t.id == id && id != 0; });
    if (it == queue->timers.end()) id = NextThreadTimerIdLocked();
  }
  std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  queue->timers.push_back(Timer{hwnd, id, period, kpl::clock::TickMs() + period, proc});
  queue->Wake();
  return hwnd == nullptr ? id : (id == 0 ? 1 : id);
}

extern "C" BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  DWORD thread = GetCurrentThreadId();
  if (hwnd != nullptr) {
    thread = WindowThread(hwnd);
    if (thread == 0) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  auto queue = QueueOfThreadLocked(thread);
  if (queue == nullptr) return FALSE;
  const size_t removed =
      std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A WM_TIMER already taken from the queue stays; one not yet made is never made.
  return removed > 0 ? TRUE : FALSE;
}
