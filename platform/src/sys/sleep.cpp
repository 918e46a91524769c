#include <chrono>
#include <thread>

#include "kpl/sys/clock.h"
#include "sys/clock.h"

extern "C" void Sleep(DWORD ms) {
  if (ms == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (kpl::clock::CurrentMode() != kpl::clock::Mode::Real) {
    // Virtual time: the sleep is the passing of its own duration; others see the time move.
    kpl::clock::AdvanceBy(ms);
    std::this_thread::yield();
    return;
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

extern "C" DWORD SleepEx(DWORD ms, BOOL) {
  Sleep(ms);
  return 0;
}

extern "C" ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(kpl::clock::TickMs()); }

extern "C" DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
