// The UI driver: the installed handler and the expected steps that modal interactions are handed to, finding
// windows, the journal, and pumping a thread's messages.
#include "kpl/test/driver.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "kpl/base/ids.h"
#include "kpl/ui/wnd.h"
#include "sys/clock.h"
#include "ui/dialog_build.h"
#include "ui/queue.h"
#include "ui/window_table.h"

namespace kpl::test {
namespace {

struct Expectation {
  // Ids count up from 1, so 0 is free to mean "no expectation" in Choose.
  uint64_t id;
  Matcher match;
  Handler act;
  std::string description;
};

struct DriverState {
  std::mutex lock;
  Handler installed;
  std::deque<Expectation> expected;
  std::vector<std::string> mismatches;
  uint64_t nextId = 1;
};

// Created at first use and never deleted, so it can still be used while other static objects are
// being destroyed at exit.
DriverState& TheState() {
  static auto* state = new DriverState;
  return *state;
}

// Chooses what handles an interaction that starts: the next expectation when it matches, else the installed
// handler (a mismatch is recorded), else nothing (the default answer).
Handler Choose(const ModalInfo& info) {
  DriverState& s = TheState();
  Expectation next{0, {}, {}, {}};
  Handler installed;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    installed = s.installed;
    // A copy, because the matcher runs after the lock is released; it may therefore call the
    // driver's own methods, which take the same non-recursive mutex.
    if (!s.expected.empty()) next = s.expected.front();
  }
  if (next.id == 0) return installed;
  const bool matches = next.match && next.match(info);  // test code: run without the lock
  std::lock_guard<std::mutex> guard(s.lock);
  if (matches) {
    // While the lock was free, the matcher or another thread may have cleared or used up the
    // queue. Comparing ids makes sure that only the step that was tested is removed.
    if (!s.expected.empty() && s.expected.front().id == next.id) s.expected.pop_front();
    return next.act;
  }
  // The step that did not match stays at the front, so the next interaction is tested against it
  // again.
  s.mismatches.push_back("expected " + (next.description.empty() ? std::string("the next step") : next.description) +
                         ", got " + info.describe());
  return installed;
}

ui::ModalAct Dispatch(const ModalInfo& info) {
  Handler handler = Choose(info);
  if (!handler) return {};
  // The handler is captured by value, so a later install() or clear() does not affect an
  // interaction that has already been given its handler.
  return [handler](detail::ModalControl& control) {
    Session session(control);
    handler(session);
  };
}

// The comma expression makes the registration part of static initialisation, so no caller has to
// set the dispatcher up; the value itself carries nothing.
const bool kDispatcherSet = (ui::SetModalDispatcher(&Dispatch), true);

}  // namespace

void Driver::install(Handler handler) {
  DriverState& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.installed = std::move(handler);
}

void Driver::expect(Matcher match, Handler act, std::string description) {
  DriverState& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.expected.push_back(Expectation{s.nextId++, std::move(match), std::move(act), std::move(description)});
}

void Driver::clear() {
  DriverState& s = TheState();
  // nextId is left to run on. If it started again, Choose could take a step added after the clear
  // for the one it was testing.
  std::lock_guard<std::mutex> guard(s.lock);
  s.installed = nullptr;
  s.expected.clear();
  s.mismatches.clear();
}

bool Driver::allExpectationsMet() const {
  DriverState& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.expected.empty() && s.mismatches.empty();
}

std::vector<std::string> Driver::mismatches() const {
  DriverState& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.mismatches;
}

WindowView Driver::find(UINT templateId) const {
  if (templateId == 0) return WindowView();
  // The table lock covers both the list of windows and the look at each record, so a record cannot
  // change between the two.
  std::lock_guard<std::mutex> guard(ui::TableLock());
  for (HWND hwnd : ui::WindowsOfTemplateLocked(templateId)) {  // in creation order
    const ui::WindowRecord* record = ui::Lookup(hwnd);
    if (record != nullptr && !record->destroying) return WindowView(hwnd);
  }
  return WindowView();
}

WindowView Driver::find(HWND hwnd) const { return WindowView(IsWindow(hwnd) ? hwnd : nullptr); }

std::vector<JournalEntry> Driver::journal() const { return kpl::test::journal(); }

bool Driver::pumpUntil(std::function<bool()> done, int realMsLimit, DWORD thread) {
  using Clock = std::chrono::steady_clock;
  // The limit is real time from the steady clock, so moving the test clock forward does not use it
  // up.
  const auto limit = Clock::now() + std::chrono::milliseconds(realMsLimit);
  if (thread != 0 && thread != GetCurrentThreadId()) {
    // That thread dispatches its own queue; this one only waits.
    while (!done()) {
      if (Clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  auto queue = ui::CurrentQueue();
  MSG msg;
  while (!done()) {
    if (Clock::now() > limit) return false;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Taking WM_QUIT from the queue would hide it from the outer loop, so it is posted again
        // and pumping stops here.
        PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns the thread
        return done();
      }
      if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      continue;
    }
    int64_t due = clock::kNever;
    {
      std::lock_guard<std::mutex> guard(clock::DispatcherLock());
      due = ui::NextTimerDueLocked(*queue);
    }
    // With the queue empty, the automatic clock jumps straight to the next timer that is due. A
    // timer 10 seconds away thus comes up without 10 real seconds passing.
    if (clock::CurrentMode() == clock::Mode::Auto && due != clock::kNever) {
      clock::AdvanceTo(due);
      continue;
    }
    ui::RunIdleHooks();
    // The wait is bounded because another thread can make done() true without posting anything
    // here.
    ui::WaitForQueueRealTime(queue, ui::MessageFilter{}, 5);
  }
  return true;
}

Driver& driver() {
  static Driver instance;
  return instance;
}

}  // namespace kpl::test
