// Proxies' calls: a call record goes to the owning thread's call window and runs when that thread dispatches
// its messages, after its message filter has agreed; the caller waits meanwhile, serving its own incoming calls.
#include "com/proxy.h"
#include "kpl/base/ids.h"

#include <map>
#include <mutex>
#include <string>

#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/com/errorinfo.h"
#include "kpl/com/git.h"
#include "kpl/com/msgfilter.h"
#include "kpl/sys/clock.h"
#include "kpl/test/com.h"
#include "kpl/text/guid.h"
#include "kpl/ui/messages.h"
#include "kpl/ui/window.h"

namespace kpl::com {
namespace {

constexpr char16_t kCallWindowClass[] = u"KplComCallWindow";

struct CallRecord {
  const std::function<HRESULT()>* call = nullptr;
  IUnknown* object = nullptr;
  IID iid{};
  DWORD callerThread = 0;
  DWORD reply = SERVERCALL_ISHANDLED;
  HRESULT result = S_OK;
  IErrorInfo* errorInfo = nullptr;  // the callee's error object, handed to the caller
  bool ran = false;
  bool unfiltered = false;          // reference traffic: not offered to the message filter
};

struct Proxies {
  std::mutex lock;
  std::map<DWORD, HWND> callWindows;            // owning thread -> its call window
  std::map<std::u16string, ProxyFactory> factories;
  std::map<std::u16string, int> rejections;     // test hook: calls still to reject, per interface
};

Proxies& TheProxies() {
  static Proxies* proxies = new Proxies;  // lives to the end of the process (threads may still call)
  return *proxies;
}

std::u16string Key(REFIID iid) { return kpl::text::GuidToText(iid); }

LRESULT CALLBACK CallWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_KPL_COMCALL) return DefWindowProcW(hwnd, message, wParam, lParam);
  auto* record = reinterpret_cast<CallRecord*>(lParam);
  if (record->unfiltered) {
    record->result = (*record->call)();
    record->ran = true;
    return 0;
  }
  if (IMessageFilter* filter = CurrentMessageFilter()) {
    INTERFACEINFO info{record->object, record->iid, 0};
    record->reply = filter->HandleInComingCall(CALLTYPE_TOPLEVEL,
                                               reinterpret_cast<HTASK>(static_cast<uintptr_t>(record->callerThread)),
                                               GetTickCount(), &info);
    if (record->reply != SERVERCALL_ISHANDLED) return 0;
  }
  SetErrorInfo(0, nullptr);
  record->result = (*record->call)();
  GetErrorInfo(0, &record->errorInfo);
  record->ran = true;
  return 0;
}

HWND CallWindowOf(DWORD thread) {
  Proxies& p = TheProxies();
  std::lock_guard<std::mutex> guard(p.lock);
  auto it = p.callWindows.find(thread);
  return it == p.callWindows.end() ? nullptr : it->second;
}

bool TakeInjectedRejection(REFIID iid) {
  Proxies& p = TheProxies();
  std::lock_guard<std::mutex> guard(p.lock);
  auto it = p.rejections.find(Key(iid));
  if (it == p.rejections.end() || it->second <= 0) return false;
  if (--it->second == 0) p.rejections.erase(it);
  return true;
}

}  // namespace

void EnsureCallWindow() {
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
  Proxies& p = TheProxies();
  std::lock_guard<std::mutex> guard(p.lock);
  p.callWindows[thread] = hwnd;
}

void RegisterProxyFactory(REFIID iid, ProxyFactory factory) {
  Proxies& p = TheProxies();
  std::lock_guard<std::mutex> guard(p.lock);
  if (factory) {
    p.factories[Key(iid)] = std::move(factory);
  } else {
    p.factories.erase(Key(iid));
  }
}

// The proxy factory of an interface, or an empty one.
ProxyFactory ProxyFactoryOf(REFIID iid) {
  Proxies& p = TheProxies();
  std::lock_guard<std::mutex> guard(p.lock);
  auto it = p.factories.find(Key(iid));
  return it == p.factories.end() ? ProxyFactory{} : it->second;
}

bool RunOnOwnerThread(DWORD ownerThread, const std::function<void()>& work) {
  if (ownerThread == GetCurrentThreadId()) {
    work();
    return true;
  }
  HWND window = CallWindowOf(ownerThread);
  if (window == nullptr || !IsWindow(window)) return false;
  const std::function<HRESULT()> call = [&work] {
    work();
    return S_OK;
  };
  CallRecord record;
  record.call = &call;
  record.callerThread = GetCurrentThreadId();
  record.unfiltered = true;
  SendMessageW(window, WM_KPL_COMCALL, 0, reinterpret_cast<LPARAM>(&record));
  return record.ran;
}

void ReleaseOnOwnerThread(IUnknown* object, DWORD ownerThread) {
  if (object == nullptr || RunOnOwnerThread(ownerThread, [object] { object->Release(); })) return;
  Journal("com", "Release",
          u"a reference to an object of thread " + Utf16FromUtf8(std::to_string(ownerThread)) +
              u" was not dropped: its thread has ended");
}

OwnerReference::~OwnerReference() { ReleaseOnOwnerThread(object_, ownerThread_); }

HRESULT CallOnOwner(const ProxyTarget& target, const std::function<HRESULT()>& call) {
  const DWORD start = GetTickCount();
  for (;;) {
    CallRecord record;
    record.call = &call;
    record.object = target.object;
    record.iid = target.iid;
    record.callerThread = GetCurrentThreadId();
    if (TakeInjectedRejection(target.iid)) {
      record.reply = SERVERCALL_RETRYLATER;
    } else if (target.ownerThread == GetCurrentThreadId()) {
      return call();
    } else {
      HWND window = CallWindowOf(target.ownerThread);
      if (window == nullptr || !IsWindow(window)) return RPC_E_DISCONNECTED;
      SendMessageW(window, WM_KPL_COMCALL, 0, reinterpret_cast<LPARAM>(&record));
      if (record.ran) {
        SetErrorInfo(0, record.errorInfo);
        if (record.errorInfo != nullptr) record.errorInfo->Release();
        return record.result;
      }
      if (record.reply == SERVERCALL_ISHANDLED) return RPC_E_DISCONNECTED;  // the owner ended before running it
    }
    IMessageFilter* own = CurrentMessageFilter();
    if (own == nullptr) return RPC_E_CALL_REJECTED;
    DWORD delay = own->RetryRejectedCall(reinterpret_cast<HTASK>(static_cast<uintptr_t>(target.ownerThread)),
                                         GetTickCount() - start, record.reply);
    if (delay == static_cast<DWORD>(-1)) return RPC_E_CALL_REJECTED;
    if (delay >= 100) Sleep(delay);
  }
}

}  // namespace kpl::com

namespace kpl::test {

void rejectNextCalls(REFIID iid, int count) {
  kpl::com::Proxies& p = kpl::com::TheProxies();
  std::lock_guard<std::mutex> guard(p.lock);
  if (count <= 0) {
    p.rejections.erase(kpl::com::Key(iid));
  } else {
    p.rejections[kpl::com::Key(iid)] = count;
  }
}

}  // namespace kpl::test
