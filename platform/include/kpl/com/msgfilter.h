// The OLE message filter: a thread's say on incoming cross-thread calls, and the class library's filter object
// with its busy state.
#pragma once
#include "kpl/com/unknown.h"

#define SERVERCALL_ISHANDLED 0
#define SERVERCALL_REJECTED 1
#define SERVERCALL_RETRYLATER 2

#define PENDINGTYPE_TOPLEVEL 1
#define PENDINGTYPE_NESTED 2
#define PENDINGMSG_CANCELCALL 0
#define PENDINGMSG_WAITNOPROCESS 1
#define PENDINGMSG_WAITDEFPROCESS 2

#define CALLTYPE_TOPLEVEL 1
#define CALLTYPE_NESTED 2
#define CALLTYPE_ASYNC 3
#define CALLTYPE_TOPLEVEL_CALLPENDING 4
#define CALLTYPE_ASYNC_CALLPENDING 5

typedef void* HTASK;

struct INTERFACEINFO {
  IUnknown* pUnk;
  IID iid;
  WORD wMethod;
};
typedef INTERFACEINFO* LPINTERFACEINFO;

struct IMessageFilter;
KPL_DECLARE_UUID(IMessageFilter, "{00000016-0000-0000-C000-000000000046}");

struct IMessageFilter : IUnknown {
  // SERVERCALL_ISHANDLED, SERVERCALL_REJECTED or SERVERCALL_RETRYLATER.
  STDMETHOD_(DWORD, HandleInComingCall)(DWORD callType, HTASK caller, DWORD tickCount, LPINTERFACEINFO info) PURE;
  // -1 cancels the call (the caller gets RPC_E_CALL_REJECTED); 0..99 retries at once; else the delay in ms.
  STDMETHOD_(DWORD, RetryRejectedCall)(HTASK callee, DWORD tickCount, DWORD rejectType) PURE;
  STDMETHOD_(DWORD, MessagePending)(HTASK callee, DWORD tickCount, DWORD pendingType) PURE;
};
typedef IMessageFilter* LPMESSAGEFILTER;
inline constexpr IID IID_IMessageFilter = KPL_UUIDOF(IMessageFilter);

// Sets the calling thread's filter (null revokes it); `previous` receives the one it replaces, with its
// reference.
KPL_API HRESULT CoRegisterMessageFilter(LPMESSAGEFILTER filter, LPMESSAGEFILTER* previous);

namespace kpl::com {
// The calling thread's registered filter (not referenced), or null.
KPL_API IMessageFilter* CurrentMessageFilter();
}  // namespace kpl::com

// The class library's message filter. Busy while the busy counter is above zero: incoming calls then get the
// busy reply. It never retries a rejected call of its own thread (the callers' own retry loops decide) and
// never shows a dialog: the dialog switches are only recorded.
class KPL_API COleMessageFilter {
 public:
  COleMessageFilter();
  virtual ~COleMessageFilter();
  COleMessageFilter(const COleMessageFilter&) = delete;
  COleMessageFilter& operator=(const COleMessageFilter&) = delete;

  BOOL Register();
  void Revoke();
  virtual void BeginBusyState();
  virtual void EndBusyState();
  void SetBusyReply(DWORD busyReply);
  void SetRetryReply(DWORD retryReply = 0);
  void EnableBusyDialog(BOOL enable = TRUE);
  void EnableNotRespondingDialog(BOOL enable = TRUE);

  bool IsBusy() const { return busyCount_ > 0; }
  bool IsBusyDialogEnabled() const { return busyDialog_; }
  bool IsNotRespondingDialogEnabled() const { return notRespondingDialog_; }
  IMessageFilter* GetInterface();

 protected:
  virtual DWORD OnHandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount, LPINTERFACEINFO info);
  virtual DWORD OnRetryRejectedCall(HTASK callee, DWORD tickCount, DWORD rejectType);

 private:
  struct Interface;
  Interface* interface_;
  bool registered_ = false;
  long busyCount_ = 0;
  DWORD busyReply_ = SERVERCALL_RETRYLATER;
  DWORD retryReply_ = 0;
  bool busyDialog_ = true;
  bool notRespondingDialog_ = true;
};

// The class library's filter object of the calling thread's thread object (its message filter slot), null by
// default. Every thread has the slot; SetThreadMessageFilterObject sets it (not referenced, not registered).
KPL_API COleMessageFilter* AfxOleGetMessageFilter();
namespace kpl::com {
KPL_API void SetThreadMessageFilterObject(COleMessageFilter* filter);
}  // namespace kpl::com
