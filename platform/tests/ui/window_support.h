// Helpers of the window tests: a registered window class whose procedure records what it receives, pumping,
// and a fixture that leaves no window, clock mode or injected fault behind.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "kpl/afx.h"
#include "kpl/kpltest.h"

namespace uitest {

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// Everything the recording class's windows receive, from every thread.
class Recorder {
 public:
  static Recorder& Instance() {
    static Recorder recorder;
    return recorder;
  }
  void Add(const Received& r) {
    std::lock_guard<std::mutex> guard(lock_);
    all_.push_back(r);
  }
  std::vector<Received> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Received> out;
    out.swap(all_);
    return out;
  }
  // The messages of one kind, in order.
  std::vector<Received> Of(UINT message) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Received> out;
    for (const Received& r : all_)
      if (r.message == message) out.push_back(r);
    return out;
  }

 private:
  std::mutex lock_;
  std::vector<Received> all_;
};

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Recorder::Instance().Add(Received{hwnd, message, wParam, lParam, GetCurrentThreadId()});
  // WM_APP + 1 answers its parameter doubled, so senders can see who answered.
  if (message == WM_APP + 1) return static_cast<LRESULT>(wParam * 2);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline constexpr const char16_t* kRecordingClass = u"KplRecordingWindow";

inline void RegisterRecordingClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &RecordingProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = kRecordingClass;
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
}

inline HWND MakeWindow(HWND parent = nullptr, DWORD style = WS_OVERLAPPEDWINDOW, int id = 0,
                       LPCWSTR text = u"", RECT rect = {0, 0, 200, 100}, LPCWSTR cls = kRecordingClass) {
  RegisterRecordingClass();
  return CreateWindowExW(0, cls, text, style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// Dispatches everything the calling thread's queue holds now.
inline int PumpPending() {
  MSG msg;
  int count = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count;
}

// Dispatches the calling thread's messages until `done` (true) or a minute of real time (false). The limit only
// ends a test that would otherwise hang: a sanitizer build on a loaded machine can take seconds to get there.
template <class Done>
bool PumpUntil(Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    if (PumpPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::faults().clear();
    kpl::test::clearJournal();
    Recorder::Instance().Take();
  }
  void TearDown() override {
    for (HWND hwnd : owned_)
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    PumpPending();
    kpl::test::Clock::useReal();
    kpl::test::faults().clear();
  }
  // A window destroyed at the end of the test.
  HWND Own(HWND hwnd) {
    EXPECT_NE(hwnd, nullptr);
    owned_.push_back(hwnd);
    return hwnd;
  }
  std::vector<HWND> owned_;
};

}  // namespace uitest
