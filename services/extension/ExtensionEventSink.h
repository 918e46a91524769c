// The shape the extension's event sinks share: a dispatch sink of one of the host's event interfaces (source id
// 1), whose parameter types come from the host's type library PSINTERFACESLib 1.0 by dispatch id; an owner it
// calls (not counted, null once silenced); and a reference count of its own that deletes it at 0.
#pragma once
#include "host/PromptServer.h"
#include "kpl/com/atlevents.h"

template <class Sink, class Owner, const IID* piid>
class CExtensionEventSink : public IDispEventImpl<1, Sink, piid, &LIBID_PSINTERFACESLib, 1, 0> {
 public:
  explicit CExtensionEventSink(Owner* owner) : m_pOwner(owner) {}
  CExtensionEventSink(const CExtensionEventSink&) = delete;
  CExtensionEventSink& operator=(const CExtensionEventSink&) = delete;

  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++m_nRefCount); }
  STDMETHOD_(ULONG, Release)() override {
    const LONG left = --m_nRefCount;
    if (left == 0) delete static_cast<Sink*>(this);
    return static_cast<ULONG>(left);
  }

  // Connects the sink to `source`'s connection point of its event interface.
  HRESULT Advise(IUnknown* source) { return this->DispEventAdvise(source); }
  HRESULT Unadvise(IUnknown* source) { return this->DispEventUnadvise(source); }
  bool IsAdvised() const { return this->m_dwEventCookie != _IDispEvent::kNotAdvised; }

  // The sink calls its owner only while it has one.
  Owner* m_pOwner;
  LONG m_nRefCount = 0;
};
