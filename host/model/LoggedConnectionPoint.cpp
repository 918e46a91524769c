/*
 * Wraps an event source's connection point in a small COM object, so that subscribing and
 * unsubscribing can be logged or made to fail before they reach the real point. The wrapper keeps
 * no sinks itself: cookies come from the wrapped point, so a sink advised through one view can be
 * unadvised through another. The container, interface and enumeration queries pass straight
 * through, unlogged.
 */
#include "LoggedConnectionPoint.h"

namespace host {

namespace {

class PointView final : public IConnectionPoint, public HostErrorInfo<PointView> {
 public:
  PointView(kpl::com::ConnectionPoint& point, std::string owner, const IID& iid)
      : m_point(&point), m_owner(std::move(owner)), m_iid(IidName(iid)) {
    m_point->AddRef();  // the owner's reference, through the point
  }
  ~PointView() { m_point->Release(); }

  std::string Describe() const { return "connection point " + m_iid + " of " + m_owner; }
  InterfaceTable Interfaces() {
    IConnectionPoint* main = this;
    return {{&IID_IUnknown, main}, {&IID_IConnectionPoint, main},
            {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}};
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    return QueryHostObject(Describe(), iid, object, Interfaces());
  }
  HOST_REFCOUNT()
  STDMETHODIMP GetConnectionInterface(IID* iid) override { return m_point->GetConnectionInterface(iid); }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override {
    return m_point->GetConnectionPointContainer(container);
  }
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    HostCall call(m_owner, HOST_METHOD("IConnectionPoint", "Advise"), m_iid);
    if (call.Failed()) {
      // A failure from the fault table returns before the real point sees the sink, so nothing is
      // subscribed; the zeroed cookie leaves the caller no stale number to unadvise.
      if (cookie != nullptr) *cookie = 0;
      return call.Result();
    }
    const HRESULT hr = m_point->Advise(sink, cookie);
    // The cookie is logged only after a success, and only when the caller gave somewhere to put
    // it.
    return call.Return(hr, SUCCEEDED(hr) && cookie != nullptr ? Num(static_cast<long>(*cookie)) : std::string());
  }
  STDMETHODIMP Unadvise(DWORD cookie) override {
    HostCall call(m_owner, HOST_METHOD("IConnectionPoint", "Unadvise"), m_iid + ", " + Num(static_cast<long>(cookie)));
    if (call.Failed()) return call.Result();
    return call.Return(m_point->Unadvise(cookie));
  }
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override {
    return m_point->EnumConnections(connections);
  }

 private:
  kpl::com::ConnectionPoint* m_point;
  std::string m_owner;
  std::string m_iid;
};

}  // namespace

CComPtr<IConnectionPoint> LoggedConnectionPoint(kpl::com::ConnectionPoint& point, std::string owner, const IID& iid) {
  return CComPtr<IConnectionPoint>(new PointView(point, std::move(owner), iid));
}

}  // namespace host
