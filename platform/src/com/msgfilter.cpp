// The per-thread message filter slot and the class library's filter object.
#include "kpl/com/msgfilter.h"

namespace {

// Holds one message filter per thread and implements the class library's filter object on top of
// it. The slot owns a reference to its filter and drops it on replacement or at thread end, unless
// the replacing caller asked for the old filter and so receives that reference. COleMessageFilter
// puts its inner interface object in the slot with Register and takes it out with Revoke; incoming
// calls reach the interface object, which forwards them to the owner's handlers. The slot belongs
// to a thread, so Revoke clears it only when called on the thread that registered.
thread_local IMessageFilter* tFilter = nullptr;
// Held without a reference, so whoever sets it must clear or replace it before the object is
// destroyed.
thread_local COleMessageFilter* tFilterObject = nullptr;

// A thread's filter is released with the thread.
struct FilterSlotEnd {
  ~FilterSlotEnd() {
    if (tFilter != nullptr) tFilter->Release();
    tFilter = nullptr;
  }
};
thread_local FilterSlotEnd tFilterEnd;

}  // namespace

HRESULT CoRegisterMessageFilter(LPMESSAGEFILTER filter, LPMESSAGEFILTER* previous) {
  (void)&tFilterEnd;  // makes the thread's slot end with the thread
  // Taken before the old filter is released, so registering the current filter again cannot
  // destroy it.
  if (filter != nullptr) filter->AddRef();
  IMessageFilter* old = tFilter;
  tFilter = filter;
  if (previous != nullptr) {
    *previous = old;
  } else if (old != nullptr) {
    old->Release();
  }
  return S_OK;
}

namespace kpl::com {
// Returns the pointer without an AddRef, so it is good only while the filter stays registered.
IMessageFilter* CurrentMessageFilter() { return tFilter; }
void SetThreadMessageFilterObject(COleMessageFilter* filter) { tFilterObject = filter; }
}  // namespace kpl::com

COleMessageFilter* AfxOleGetMessageFilter() { return tFilterObject; }

// The filter object's interface; its lifetime is the object's (the references only count).
struct COleMessageFilter::Interface : IMessageFilter {
  explicit Interface(COleMessageFilter& o) : owner(o) {}
  COleMessageFilter& owner;
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
      *object = static_cast<IMessageFilter*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the slot's AddRef and Release have no effect on the interface object, which
  // COleMessageFilter's destructor deletes.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(DWORD) HandleInComingCall(DWORD type, HTASK caller, DWORD tick, LPINTERFACEINFO info) override {
    return owner.OnHandleInComingCall(type, caller, tick, info);
  }
  STDMETHODIMP_(DWORD) RetryRejectedCall(HTASK callee, DWORD tick, DWORD rejectType) override {
    return owner.OnRetryRejectedCall(callee, tick, rejectType);
  }
  STDMETHODIMP_(DWORD) MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }
};

COleMessageFilter::COleMessageFilter() : interface_(new Interface(*this)) {}

COleMessageFilter::~COleMessageFilter() {
  // Must come before the delete, or the thread's slot would keep a pointer to the deleted
  // interface object.
  Revoke();
  delete interface_;
}

IMessageFilter* COleMessageFilter::GetInterface() { return interface_; }

BOOL COleMessageFilter::Register() {
  if (registered_) return TRUE;
  IMessageFilter* previous = nullptr;
  if (FAILED(CoRegisterMessageFilter(interface_, &previous))) return FALSE;
  // The replaced filter is let go, not remembered, so Revoke leaves the slot empty instead of
  // restoring it.
  if (previous != nullptr) previous->Release();
  registered_ = true;
  return TRUE;
}

void COleMessageFilter::Revoke() {
  if (!registered_) return;
  // Only this object's registration is undone; another filter registered since stays.
  if (kpl::com::CurrentMessageFilter() == interface_) CoRegisterMessageFilter(nullptr, nullptr);
  registered_ = false;
}

// Busy states nest: after two begins and one end the object is still busy.
void COleMessageFilter::BeginBusyState() { ++busyCount_; }
void COleMessageFilter::EndBusyState() {
  // A surplus end is ignored; otherwise the count would no longer match later begins.
  if (busyCount_ > 0) --busyCount_;
}
void COleMessageFilter::SetBusyReply(DWORD busyReply) { busyReply_ = busyReply; }
void COleMessageFilter::SetRetryReply(DWORD retryReply) { retryReply_ = retryReply; }
void COleMessageFilter::EnableBusyDialog(BOOL enable) { busyDialog_ = enable != FALSE; }
void COleMessageFilter::EnableNotRespondingDialog(BOOL enable) { notRespondingDialog_ = enable != FALSE; }

DWORD COleMessageFilter::OnHandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) {
  // While at least one busy state is open, callers get the configured busy reply; at zero the call
  // is let through.
  return busyCount_ > 0 ? busyReply_ : SERVERCALL_ISHANDLED;
}

// No automatic retry: the caller's own retry loop must see the rejection.
DWORD COleMessageFilter::OnRetryRejectedCall(HTASK, DWORD, DWORD) { return static_cast<DWORD>(-1); }
