// Connection points: how an object that fires events lets sinks connect (IConnectionPointContainer,
// IConnectionPoint), the advise helpers, and the source side that the stand-ins use to fire events by
// dispatch id.
//
// A source object built on the ATL subset:
//   class CModule : public CComObjectRootEx<CComSingleThreadModel>,
//                   public IConnectionPointContainerImpl<CModule>,
//                   public IConnectionPointImpl<CModule, &DIID_ModuleEvents>, ... {
//     BEGIN_COM_MAP(CModule) ... COM_INTERFACE_ENTRY(IConnectionPointContainer) END_COM_MAP()
//     BEGIN_CONNECTION_POINT_MAP(CModule)
//       CONNECTION_POINT_ENTRY(DIID_ModuleEvents)
//     END_CONNECTION_POINT_MAP()
//   };
//   ... FireEvent(DIID_ModuleEvents, 11, 0L) calls DISPID 11 on every advised sink with one VT_I4 argument.
//
// Firing calls IDispatch::Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD) on each sink,
// synchronously and in the order the sinks were advised, with the arguments in reverse order in the
// DISPPARAMS as COM requires. The sinks are taken from a copy of the list, each kept alive for the call; a sink
// unadvised while the event is delivered (by itself or by another sink) is not called after that, and a sink
// advised meanwhile first hears the next event. Results are ignored.
#pragma once
#include <mutex>
#include <vector>

#include "kpl/base/types.h"
#include "kpl/com/dispatch.h"
#include "kpl/com/unknown.h"
#include "kpl/com/variant.h"

#define CONNECT_E_ADVISELIMIT KPL_HR(0x80040201)
#define CONNECT_E_OVERRIDDEN KPL_HR(0x80040203)

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

struct IConnectionPoint;
KPL_DECLARE_UUID(IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}");
struct IConnectionPoint : IUnknown {
  STDMETHOD(GetConnectionInterface)(IID* iid) PURE;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) PURE;
  // Connects a sink, which must answer the point's interface (else CONNECT_E_CANNOTCONNECT); the point keeps
  // a reference to it until Unadvise. The cookie is never 0.
  STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) PURE;
  // CONNECT_E_NOCONNECTION for a cookie that is not connected.
  STDMETHOD(Unadvise)(DWORD cookie) PURE;
  // Not supported: E_NOTIMPL.
  STDMETHOD(EnumConnections)(IEnumConnections** connections) PURE;
};

KPL_DECLARE_UUID(IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}");
struct IConnectionPointContainer : IUnknown {
  // Not supported: E_NOTIMPL.
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) PURE;
  // CONNECT_E_NOCONNECTION for an interface the object does not fire.
  STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) PURE;
};

inline constexpr IID IID_IConnectionPoint = KPL_UUIDOF(IConnectionPoint);
inline constexpr IID IID_IConnectionPointContainer = KPL_UUIDOF(IConnectionPointContainer);

// Finds the connection point of `iid` in `source` (through IConnectionPointContainer) and advises `sink` there.
KPL_API HRESULT AtlAdvise(IUnknown* source, IUnknown* sink, REFIID iid, DWORD* cookie);
KPL_API HRESULT AtlUnadvise(IUnknown* source, REFIID iid, DWORD cookie);

namespace kpl::com {

// The connection point of one event interface of a source object. It lives inside the source object: its
// IUnknown reference counting is the owner's (the object that answers IConnectionPointContainer).
class KPL_API ConnectionPoint final : public IConnectionPoint {
 public:
  explicit ConnectionPoint(REFIID iid, IUnknown* owner = nullptr);
  ~ConnectionPoint() override;
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  // The object whose references count for the point (not counted itself).
  void SetOwner(IUnknown* owner) { m_owner = owner; }

  STDMETHODIMP QueryInterface(REFIID iid, void** result) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

  // Calls `dispid` on every advised sink with `args` (in declaration order). Answers how many sinks were called.
  size_t Fire(DISPID dispid, const VARIANT* args, UINT count);
  // The same with C++ values, each turned into a VARIANT (long: VT_I4, BSTR and texts: VT_BSTR, ...).
  template <class... Args>
  size_t FireEvent(DISPID dispid, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
      return Fire(dispid, nullptr, 0);
    } else {
      const CComVariant values[] = {CComVariant(args)...};
      return Fire(dispid, values, sizeof...(Args));
    }
  }
  // The sinks now advised.
  size_t SinkCount() const;
  bool IsAdvised(DWORD cookie) const;
  // Drops every sink (as when the source goes away).
  void UnadviseAll();

 private:
  struct Sink {
    DWORD cookie;
    IDispatch* sink;
  };
  IID m_iid;
  IUnknown* m_owner;
  mutable std::mutex m_lock;
  std::vector<Sink> m_sinks;
  DWORD m_nextCookie = 1;
};

}  // namespace kpl::com

// ---- ATL-style source helpers ----------------------------------------------------------------------------------
struct _ATL_CONNMAP_ENTRY {
  const IID* piid;  // null ends the map
  kpl::com::ConnectionPoint& (*pfnGet)(void* object);
};

// One event interface of a source object T; the object's connection point map lists it.
template <class T, const IID* piid>
class IConnectionPointImpl {
 public:
  IConnectionPointImpl() : m_point(*piid) {}
  kpl::com::ConnectionPoint& ConnectionPointOf() { return m_point; }

 private:
  kpl::com::ConnectionPoint m_point;
};

// IConnectionPointContainer over T's connection point map; T has a COM map (for its IUnknown).
template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) override {
    if (points != nullptr) *points = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    kpl::com::ConnectionPoint* found = Find(iid);
    if (found == nullptr) return CONNECT_E_NOCONNECTION;
    found->AddRef();
    *point = found;
    return S_OK;
  }
  // The connection point of `iid`, or null.
  kpl::com::ConnectionPoint* Find(REFIID iid) {
    T* self = static_cast<T*>(this);
    for (const _ATL_CONNMAP_ENTRY* entry = T::GetConnMap(); entry->piid != nullptr; ++entry) {
      if (*entry->piid != iid) continue;
      kpl::com::ConnectionPoint& point = entry->pfnGet(static_cast<void*>(self));
      point.SetOwner(self->GetUnknown());
      return &point;
    }
    return nullptr;
  }
  // Fires `dispid` of event interface `iid` with the arguments; answers how many sinks were called.
  template <class... Args>
  size_t FireEvent(REFIID iid, DISPID dispid, const Args&... args) {
    kpl::com::ConnectionPoint* point = Find(iid);
    return point != nullptr ? point->FireEvent(dispid, args...) : 0;
  }
};

#define BEGIN_CONNECTION_POINT_MAP(x)                 \
  typedef x _atl_conn_classtype;                      \
  static const _ATL_CONNMAP_ENTRY* GetConnMap() {     \
    static const _ATL_CONNMAP_ENTRY _entries[] = {
#define CONNECTION_POINT_ENTRY(iid)                                                                 \
  {&iid, [](void* object) -> kpl::com::ConnectionPoint& {                                           \
     return static_cast<IConnectionPointImpl<_atl_conn_classtype, &iid>*>(                          \
                static_cast<_atl_conn_classtype*>(object))                                          \
         ->ConnectionPointOf();                                                                     \
   }},
#define END_CONNECTION_POINT_MAP() \
  {nullptr, nullptr}               \
  }                                \
  ;                                \
  return _entries;                 \
  }
