// The platform clock (real, manual or auto) and the one waiting primitive that every blocking call of the
// platform builds on, so that deadlines are measured on the same clock that tests control.
//
// Deadlines are given on the tick time line (TickMs): monotonic milliseconds that keep running across mode
// changes. All waitable state of the platform (events, mutexes, threads, ...) changes under DispatcherLock();
// a waiter holds that lock, tests its condition and calls WaitStep, so that no signal and no clock move can
// slip between the test and the sleep.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "kpl/base/types.h"

namespace kpl::clock {

enum class Mode { Real, Manual, Auto };

inline constexpr int64_t kNever = INT64_MAX;
// Real time an auto-mode wait gives other threads to satisfy it before the clock jumps to a deadline.
inline constexpr int kAutoGraceMs = 50;
// Processor time the process may use in a quiet spell before an auto-mode jump no longer waits for threads that
// are runnable but make no waits (a thread spinning on a condition only a jump can make true).
inline constexpr int kAutoBusyLimitMs = 2000;

KPL_API Mode CurrentMode();
// Milliseconds since 1970 UTC.
KPL_API int64_t WallMs();
// Monotonic milliseconds since an arbitrary start: the time line of deadlines and of GetTickCount.
KPL_API int64_t TickMs();
// The deadline `ms` from now on the tick time line; INFINITE gives kNever.
KPL_API int64_t DeadlineAfter(DWORD ms);

// The lock that guards every waitable state of the platform (never destroyed).
KPL_API std::mutex& DispatcherLock();

// One step of a wait. The caller holds DispatcherLock() in `lock` and has just found its condition false.
// Returns false at once when the deadline has passed; otherwise sleeps until `cv` is notified, the deadline
// passes on the platform clock, or the clock mode changes (spurious wake-ups are possible), and returns true
// so that the caller tests its condition again. In auto mode, once every thread has been quiet for the
// grace period (no wait begun or woken, no clock move) and no other thread of the process is runnable (a
// thread starved of processor time is not idle; once the process has used kAutoBusyLimitMs of processor time
// in the quiet spell a runnable thread no longer holds time back), a step moves the virtual time to the earliest pending deadline; never while a woken wait
// has not yet left. The lock may be released and retaken.
KPL_API bool WaitStep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t deadline);

// Waits until `ready()` (tested under the lock) is true or the deadline passes; returns ready's last answer.
template <class Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t deadline, Ready ready) {
  for (;;) {
    if (ready()) return true;
    if (!WaitStep(lock, cv, deadline)) return false;
  }
}

// Timed waits currently blocked (tests use it to know that a thread has started its wait).
KPL_API size_t PendingTimedWaits();

// Moves virtual time forward by `ms` (Sleep and the test clock use it). No effect in real mode or for ms <= 0.
KPL_API void AdvanceBy(int64_t ms);
// Moves virtual time forward to the tick `tickMs` when it lies ahead (an idle loop jumping to its next timer
// in auto mode). No effect in real mode.
KPL_API void AdvanceTo(int64_t tickMs);

// Listeners hear every move of virtual time (advance, Sleep, auto jumps) with the new tick value, after the
// timed waits that became due have been woken. They run on the thread that moved the clock, without any
// platform lock held. A listener removed while another thread is calling it may still run once.
using AdvanceListener = std::function<void(int64_t tickMs)>;
KPL_API int AddAdvanceListener(AdvanceListener listener);
KPL_API void RemoveAdvanceListener(int id);

}  // namespace kpl::clock
