// The Global Interface Table and the proxies that carry calls to an object's own thread.
#pragma once
#include <functional>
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

// The object a proxy stands for and the thread that owns it.
struct ProxyTarget {
  IUnknown* object = nullptr;  // referenced by the proxy's owner (the factory takes its own reference)
  IID iid{};
  DWORD ownerThread = 0;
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
