// The Global Interface Table and the proxies that carry calls to an object's own thread.
#pragma once
#include <functional>
#include <memory>
#include <utility>

#include "kpl/com/unknown.h"

struct IGlobalInterfaceTable;
KPL_DECLARE_UUID(IGlobalInterfaceTable, "{00000146-0000-0000-C000-000000000046}");

struct IGlobalInterfaceTable : IUnknown {
  // Cookies are non-zero; a revoked or unknown cookie answers E_INVALIDARG.
  STDMETHOD(RegisterInterfaceInGlobal)(IUnknown* object, REFIID iid, DWORD* cookie) PURE;
  STDMETHOD(RevokeInterfaceFromGlobal)(DWORD cookie) PURE;
  STDMETHOD(GetInterfaceFromGlobal)(DWORD cookie, REFIID iid, void** object) PURE;
};
inline constexpr IID IID_IGlobalInterfaceTable = KPL_UUIDOF(IGlobalInterfaceTable);
inline constexpr CLSID CLSID_StdGlobalInterfaceTable =
    kpl::com::GuidLiteral("{00000323-0000-0000-C000-000000000046}");

namespace kpl::com {

// A reference to an object taken on its owning thread and dropped there again when this goes: the owner's
// objects never see AddRef or Release from another thread (as the stub of a marshalled interface holds them).
// The drop waits until the owning thread dispatches its messages; when that thread has ended, nothing is
// dropped and the loss is journaled (category "com").
class KPL_API OwnerReference {
 public:
  // Adopts one reference to `object` that was taken on `ownerThread`.
  OwnerReference(IUnknown* object, DWORD ownerThread) : object_(object), ownerThread_(ownerThread) {}
  ~OwnerReference();
  OwnerReference(const OwnerReference&) = delete;
  OwnerReference& operator=(const OwnerReference&) = delete;

 private:
  IUnknown* object_;
  DWORD ownerThread_;
};

// The object a proxy stands for and the thread that owns it. The table hands a proxy factory a target that
// holds a reference to the object (taken on the owning thread); a proxy keeps its copy of the target for its
// life and takes no references of its own, so the last copy's end drops the reference on the owning thread.
// A target made for a thread that had already ended holds no reference; calls through it answer
// RPC_E_DISCONNECTED.
struct ProxyTarget {
  IUnknown* object = nullptr;
  IID iid{};
  DWORD ownerThread = 0;
  std::shared_ptr<OwnerReference> reference;
};

// Builds a proxy for `target` answering `iid` in *out (referenced); an HRESULT failure otherwise.
using ProxyFactory = std::function<HRESULT(const ProxyTarget& target, void** out)>;
// Registers (or, with an empty factory, removes) the proxy factory of an interface.
KPL_API void RegisterProxyFactory(REFIID iid, ProxyFactory factory);

// Runs `call` on the target's owning thread and waits for it, serving the caller's own incoming calls and
// sent messages meanwhile. The owner's message filter may refuse the call; the caller's filter then decides
// on a retry; RPC_E_CALL_REJECTED when none follows, RPC_E_DISCONNECTED when the owner has ended.
KPL_API HRESULT CallOnOwner(const ProxyTarget& target, const std::function<HRESULT()>& call);

// One proxied method: calls `method` of the target object on its own thread with the arguments.
template <class I, class... Params, class... Args>
HRESULT ProxyCall(const ProxyTarget& target, HRESULT (STDMETHODCALLTYPE I::*method)(Params...), Args&&... args) {
  I* object = static_cast<I*>(target.object);
  return CallOnOwner(target, [&]() -> HRESULT { return (object->*method)(std::forward<Args>(args)...); });
}

}  // namespace kpl::com
