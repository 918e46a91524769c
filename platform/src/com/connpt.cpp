// Connection points: the sinks of one event interface, their advising, and firing to them by dispatch id.
#include "kpl/com/connpt.h"

#include <algorithm>
#include <vector>

#include "kpl/com/ccomptr.h"
#include "kpl/text/localeinfo.h"

namespace kpl::com {

ConnectionPoint::ConnectionPoint(REFIID iid, IUnknown* owner) : m_iid(iid), m_owner(owner) {}

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** result) {
  if (result == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *result = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *result = nullptr;
  return E_NOINTERFACE;
}

// The point has no count of its own: references to it count on the owner and so keep the owner
// alive. Without an owner the answer is a constant 1, and the point never deletes itself in either
// case.
STDMETHODIMP_(ULONG) ConnectionPoint::AddRef() { return m_owner != nullptr ? m_owner->AddRef() : 1; }

STDMETHODIMP_(ULONG) ConnectionPoint::Release() { return m_owner != nullptr ? m_owner->Release() : 1; }

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = m_iid;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  *container = nullptr;
  if (m_owner == nullptr) return E_UNEXPECTED;
  return m_owner->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  // The event interface is a dispatch interface: what the sink answers for it is called as IDispatch.
  IDispatch* events = nullptr;
  // The reference gained here is the one kept in m_sinks; Unadvise or UnadviseAll releases it. The
  // query runs before the lock is taken, since it calls into the sink's code.
  if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&events))) || events == nullptr)
    return CONNECT_E_CANNOTCONNECT;
  std::lock_guard<std::mutex> guard(m_lock);
  // Cookie 0 is never given out, as it is what the caller sees after a failure. When the counter
  // wraps from 0xFFFFFFFF to 0, the next cookie is 1.
  if (m_nextCookie == 0) ++m_nextCookie;
  *cookie = m_nextCookie++;
  m_sinks.push_back({*cookie, events});
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  IDispatch* removed = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [cookie](const Sink& s) { return s.cookie == cookie; });
    if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
    removed = it->sink;
    m_sinks.erase(it);
  }
  removed->Release();  // outside the lock: the sink may call back
  return S_OK;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections != nullptr) *connections = nullptr;
  return E_NOTIMPL;
}

// Calls the sinks without holding the lock, so that a sink may advise or unadvise from inside its
// handler. Sinks added during the round are not in the snapshot and first hear the next event.
size_t ConnectionPoint::Fire(DISPID dispid, const VARIANT* args, UINT count) {
  std::vector<Sink> snapshot;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    snapshot = m_sinks;
  }
  // These references keep each sink alive until the round ends, even if a handler unadvises it.
  for (const Sink& s : snapshot) s.sink->AddRef();
  // Last argument first. The values stay the caller's; sinks only read them.
  std::vector<VARIANT> reversed(count);
  // IDispatch expects the arguments in reverse: a, b, c is passed as c, b, a. The VARIANTs are
  // copied bit by bit without taking ownership, so they must not be cleared here.
  for (UINT i = 0; i < count; ++i) reversed[i] = args[count - 1 - i];
  DISPPARAMS params{count > 0 ? reversed.data() : nullptr, nullptr, count, 0};
  size_t called = 0;
  for (const Sink& s : snapshot) {
    // Checked again before each call, because an earlier handler may have unadvised this sink.
    if (!IsAdvised(s.cookie)) continue;
    // The sink's result is ignored, so one failing sink does not stop the others, and it still
    // counts as called.
    s.sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    ++called;
  }
  for (const Sink& s : snapshot) s.sink->Release();
  return called;
}

size_t ConnectionPoint::SinkCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_sinks.size();
}

// Takes m_lock itself, so it must not be called with the lock held: std::mutex is not recursive.
bool ConnectionPoint::IsAdvised(DWORD cookie) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::any_of(m_sinks.begin(), m_sinks.end(), [cookie](const Sink& s) { return s.cookie == cookie; });
}

void ConnectionPoint::UnadviseAll() {
  std::vector<Sink> dropped;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The list is emptied under the lock and the sinks are released after it, because a Release
    // can run sink code that calls back into this point.
    dropped.swap(m_sinks);
  }
  for (const Sink& s : dropped) s.sink->Release();
}

}  // namespace kpl::com

// Goes from the source to its container and on to the point for `iid`, returning the first
// failure. Keep the cookie together with `iid`: AtlUnadvise needs both to find the connection
// again.
HRESULT AtlAdvise(IUnknown* source, IUnknown* sink, REFIID iid, DWORD* cookie) {
  if (source == nullptr) return E_INVALIDARG;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(iid, &point);
  if (FAILED(hr)) return hr;
  return point->Advise(sink, cookie);
}

HRESULT AtlUnadvise(IUnknown* source, REFIID iid, DWORD cookie) {
  if (source == nullptr) return E_INVALIDARG;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(iid, &point);
  if (FAILED(hr)) return hr;
  // The cookie means something only to the point that issued it, so `iid` must be the one given to
  // AtlAdvise.
  return point->Unadvise(cookie);
}
