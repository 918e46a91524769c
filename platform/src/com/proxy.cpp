// Proxies' calls: a call record goes to the owning thread through the call transport and runs when that thread
// dispatches its messages, after its message filter has agreed; the caller waits meanwhile, serving its own
// incoming calls.
#include "com/proxy.h"
#include "com/call_transport.h"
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

namespace kpl::com {
namespace {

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
  std::map<std::u16string, ProxyFactory> factories;
  std::map<std::u16string, int> rejections;     // test hook: calls still to reject, per interface
};

Proxies& TheProxies() {
  static Proxies* proxies = new Proxies;  // lives to the end of the process (threads may still call)
  return *proxies;
}

std::u16string Key(REFIID iid) { return kpl::text::GuidToText(iid); }

// Installed by the window layer while the library loads, before any call (constant-initialised).
CallTransport g_transport;

// Runs on the owning thread.
void ServeCall(CallRecord& record) {
  if (record.unfiltered) {
    record.result = (*record.call)();
    record.ran = true;
    return;
  }
  if (IMessageFilter* filter = CurrentMessageFilter()) {
    INTERFACEINFO info{record.object, record.iid, 0};
    record.reply = filter->HandleInComingCall(CALLTYPE_TOPLEVEL,
                                              reinterpret_cast<HTASK>(static_cast<uintptr_t>(record.callerThread)),
                                              GetTickCount(), &info);
    if (record.reply != SERVERCALL_ISHANDLED) return;
  }
  SetErrorInfo(0, nullptr);
  record.result = (*record.call)();
  GetErrorInfo(0, &record.errorInfo);
  record.ran = true;
}

// Sends the record to its owning thread; false when that thread cannot be reached.
bool SendToOwner(DWORD ownerThread, CallRecord& record) {
  return g_transport.runOn != nullptr && g_transport.runOn(ownerThread, [&record] { ServeCall(record); });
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

void SetCallTransport(const CallTransport& transport) { g_transport = transport; }

void EnsureCallReceiver() {
  if (g_transport.makeReachable != nullptr) g_transport.makeReachable();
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
  const std::function<HRESULT()> call = [&work] {
    work();
    return S_OK;
  };
  CallRecord record;
  record.call = &call;
  record.callerThread = GetCurrentThreadId();
  record.unfiltered = true;
  return SendToOwner(ownerThread, record) && record.ran;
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
      if (!SendToOwner(target.ownerThread, record)) return RPC_E_DISCONNECTED;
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
