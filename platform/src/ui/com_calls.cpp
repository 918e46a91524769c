// The transport of cross-thread COM calls: each thread that owns objects handed out through proxies has a
// hidden call window, and a call runs on that thread when it dispatches the message sent to the window.
#include <functional>
#include <map>
#include <mutex>

#include "com/call_transport.h"
#include "kpl/base/ids.h"
#include "kpl/ui/messages.h"
#include "kpl/ui/window.h"

namespace kpl::ui {
namespace {

// The platform-private message that carries a call to the owning thread (0xC000..0xC0FF stay for the
// platform's own messages, queue.cpp).
constexpr UINT WM_KPL_COMCALL = 0xC001;
constexpr char16_t kCallWindowClass[] = u"KplComCallWindow";

struct CallWindows {
  std::mutex lock;
  std::map<DWORD, HWND> byThread;  // owning thread -> its call window
};

CallWindows& TheCallWindows() {
  static CallWindows* windows = new CallWindows;  // lives to the end of the process (threads may still call)
  return *windows;
}

HWND CallWindowOf(DWORD thread) {
  CallWindows& w = TheCallWindows();
  std::lock_guard<std::mutex> guard(w.lock);
  auto it = w.byThread.find(thread);
  return it == w.byThread.end() ? nullptr : it->second;
}

LRESULT CALLBACK CallWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_KPL_COMCALL) return DefWindowProcW(hwnd, message, wParam, lParam);
  (*reinterpret_cast<const std::function<void()>*>(lParam))();
  return 0;
}

void MakeReachable() {
  static std::once_flag classOnce;
  std::call_once(classOnce, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CallWindowProc;
    wc.lpszClassName = kCallWindowClass;
    RegisterClassW(&wc);
  });
  DWORD thread = GetCurrentThreadId();
  HWND existing = CallWindowOf(thread);
  if (existing != nullptr && IsWindow(existing)) return;
  HWND hwnd = CreateWindowExW(0, kCallWindowClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (hwnd == nullptr) return;
  CallWindows& w = TheCallWindows();
  std::lock_guard<std::mutex> guard(w.lock);
  w.byThread[thread] = hwnd;
}

bool RunOn(DWORD thread, const std::function<void()>& work) {
  HWND window = CallWindowOf(thread);
  if (window == nullptr || !IsWindow(window)) return false;
  SendMessageW(window, WM_KPL_COMCALL, 0, reinterpret_cast<LPARAM>(&work));
  return true;
}

const bool g_transportInstalled = [] {
  kpl::com::SetCallTransport({&MakeReachable, &RunOn});
  return true;
}();

}  // namespace
}  // namespace kpl::ui
