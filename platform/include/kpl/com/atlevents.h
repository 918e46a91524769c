// Dispatch event sinks in the ATL style: a sink class derives from IDispEventImpl (parameter types looked up
// in the type library by dispatch id) or IDispEventSimpleImpl (parameter types given by the sink map), and maps
// dispatch ids to its member functions:
//
//   class CSink : public IDispEventImpl<1, CSink, &DIID_ModuleEvents, &LIBID_HostLib, 1, 0> {
//    public:
//     BEGIN_SINK_MAP(CSink)
//       SINK_ENTRY_EX(1, DIID_ModuleEvents, 11, OnNewConnection)    // void OnNewConnection(LONG index)
//       SINK_ENTRY_INFO(1, DIID_ModuleEvents, 12, OnChanged, &info) // types from `info`
//     END_SINK_MAP()
//   };
//   sink.DispEventAdvise(source) ... sink.DispEventUnadvise(source)
//
// Each event's arguments are converted to the parameter types the type library (or the info) gives, then to
// the handler's own parameter types; a handler may take fewer parameters than the event has (the last ones are
// dropped), not more. An event the map does not name, or whose type information cannot be found, is accepted
// (S_OK) and calls nothing. The sink answers QueryInterface for IUnknown, IDispatch and its event interface;
// its AddRef and Release count nothing unless the sink class defines them.
#pragma once
#include "kpl/com/ccomptr.h"
#include "kpl/com/connpt.h"
#include "kpl/com/dispargs.h"
#include "kpl/com/typelib.h"

#define _ATL_MAX_VARTYPES 8

struct _ATL_FUNC_INFO {
  CALLCONV cc;
  VARTYPE vtReturn;
  SHORT nParams;
  VARTYPE pVarTypes[_ATL_MAX_VARTYPES];
};

// A handler called with its arguments in declaration order (already of the event's parameter types).
typedef HRESULT (*_ATL_EVENT_HANDLER)(void* sink, VARIANTARG** args, UINT count, VARIANT* result, UINT* badArgument);

template <class T>
struct _ATL_EVENT_ENTRY {
  UINT nControlID;  // the sink's source id (its IDispEventImpl's nID)
  const IID* piid;  // null ends the map
  DISPID dispid;
  _ATL_EVENT_HANDLER pfn;
  const _ATL_FUNC_INFO* pInfo;  // null: from the type library
};

namespace kpl::com {

// Converts the event's arguments to `info`'s types and calls the handler with them. DISP_E_BADPARAMCOUNT when
// the event has fewer arguments than `info` names (or the handler wants more); a failed conversion answers its
// HRESULT.
KPL_API HRESULT InvokeEventHandler(const _ATL_FUNC_INFO& info, DISPPARAMS* params, VARIANT* result,
                                   _ATL_EVENT_HANDLER handler, void* sink);

// The parameter types of function `dispid` of event interface `iid` in the registered library; the interface's
// type information is kept in *cache for later calls. DISP_E_MEMBERNOTFOUND for an id the interface lacks.
KPL_API HRESULT GetEventFuncInfo(REFGUID libid, WORD major, WORD minor, REFIID iid, DISPID dispid, LCID lcid,
                                 _ATL_FUNC_INFO& info, ITypeInfo** cache);

template <class T, auto Member>
HRESULT SinkThunk(void* sink, VARIANTARG** args, UINT count, VARIANT* result, UINT* badArgument) {
  return MemberCall<T, Member, CallShape::Status>::Call(static_cast<T*>(sink), args, count, result, badArgument);
}

}  // namespace kpl::com

class _IDispEvent : public IDispatch {
 public:
  STDMETHOD(QueryInterface)(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_iid) {
      *result = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    if (count != nullptr) *count = 0;
    return E_NOTIMPL;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  // Connects the sink to `source`'s connection point for `*piid` (the cookie is kept).
  HRESULT DispEventAdvise(IUnknown* source, const IID* piid) {
    const HRESULT hr = AtlAdvise(source, static_cast<IDispatch*>(this), *piid, &m_dwEventCookie);
    if (FAILED(hr)) m_dwEventCookie = kNotAdvised;
    return hr;
  }
  HRESULT DispEventUnadvise(IUnknown* source, const IID* piid) {
    const HRESULT hr = AtlUnadvise(source, *piid, m_dwEventCookie);
    m_dwEventCookie = kNotAdvised;
    return hr;
  }

  static constexpr DWORD kNotAdvised = 0xFEFEFEFE;
  GUID m_libid = GUID_NULL;
  IID m_iid = IID_NULL;
  WORD m_wMajorVerNum = 0;
  WORD m_wMinorVerNum = 0;
  DWORD m_dwEventCookie = kNotAdvised;
};

template <UINT nID, class T, const IID* pdiid>
class IDispEventSimpleImpl : public _IDispEvent {
 public:
  IDispEventSimpleImpl() { m_iid = *pdiid; }
  HRESULT DispEventAdvise(IUnknown* source) { return _IDispEvent::DispEventAdvise(source, pdiid); }
  HRESULT DispEventUnadvise(IUnknown* source) { return _IDispEvent::DispEventUnadvise(source, pdiid); }

  STDMETHOD(Invoke)(DISPID dispid, REFIID, LCID lcid, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                    UINT*) override {
    for (const _ATL_EVENT_ENTRY<T>* entry = T::_GetSinkMap(); entry->piid != nullptr; ++entry) {
      if (entry->nControlID != nID || *entry->piid != m_iid || entry->dispid != dispid) continue;
      _ATL_FUNC_INFO looked{};
      const _ATL_FUNC_INFO* info = entry->pInfo;
      if (info == nullptr) {
        if (FAILED(GetFuncInfoFromId(m_iid, dispid, lcid, looked))) return S_OK;
        info = &looked;
      }
      return kpl::com::InvokeEventHandler(*info, params, result, entry->pfn, static_cast<void*>(static_cast<T*>(this)));
    }
    return S_OK;
  }

  // Without a type library the sink map must give each entry's types.
  virtual HRESULT GetFuncInfoFromId(const IID&, DISPID, LCID, _ATL_FUNC_INFO&) { return E_NOTIMPL; }
};

template <UINT nID, class T, const IID* pdiid, const GUID* plibid, WORD wMajor = 1, WORD wMinor = 0>
class IDispEventImpl : public IDispEventSimpleImpl<nID, T, pdiid> {
 public:
  IDispEventImpl() {
    this->m_libid = *plibid;
    this->m_wMajorVerNum = wMajor;
    this->m_wMinorVerNum = wMinor;
  }
  HRESULT GetFuncInfoFromId(const IID& iid, DISPID dispid, LCID lcid, _ATL_FUNC_INFO& info) override {
    return kpl::com::GetEventFuncInfo(this->m_libid, this->m_wMajorVerNum, this->m_wMinorVerNum, iid, dispid, lcid,
                                      info, &m_typeInfo.p);
  }

 private:
  CComPtr<ITypeInfo> m_typeInfo;
};

#define BEGIN_SINK_MAP(x)                                    \
  typedef x _atl_event_classtype;                            \
  static const _ATL_EVENT_ENTRY<x>* _GetSinkMap() {          \
    static const _ATL_EVENT_ENTRY<x> _entries[] = {
// `fn` is the name of a member function of the sink class.
#define SINK_ENTRY_INFO(id, iid, dispid, fn, info) \
  {id, &iid, dispid, &kpl::com::SinkThunk<_atl_event_classtype, &_atl_event_classtype::fn>, info},
#define SINK_ENTRY_EX(id, iid, dispid, fn) SINK_ENTRY_INFO(id, iid, dispid, fn, nullptr)
#define END_SINK_MAP()                  \
  {0, nullptr, 0, nullptr, nullptr}     \
  }                                     \
  ;                                     \
  return _entries;                      \
  }
