// Rich error information: the error object interfaces and the calling thread's error slot.
#pragma once
#include "kpl/base/types.h"
#include "kpl/com/bstr.h"
#include "kpl/com/unknown.h"

struct IErrorInfo;
KPL_DECLARE_UUID(IErrorInfo, "{1CF2B120-547D-101B-8E65-08002B2BD119}");
struct IErrorInfo : IUnknown {
  // The interface that reported the error.
  STDMETHOD(GetGUID)(GUID* guid) PURE;
  // The texts are new BSTRs for the caller (NULL when never set).
  STDMETHOD(GetSource)(BSTR* source) PURE;
  STDMETHOD(GetDescription)(BSTR* description) PURE;
  STDMETHOD(GetHelpFile)(BSTR* helpFile) PURE;
  STDMETHOD(GetHelpContext)(DWORD* helpContext) PURE;
};

struct ICreateErrorInfo;
KPL_DECLARE_UUID(ICreateErrorInfo, "{22F03340-547D-101B-8E65-08002B2BD119}");
struct ICreateErrorInfo : IUnknown {
  STDMETHOD(SetGUID)(REFGUID guid) PURE;
  STDMETHOD(SetSource)(LPOLESTR source) PURE;
  STDMETHOD(SetDescription)(LPOLESTR description) PURE;
  STDMETHOD(SetHelpFile)(LPOLESTR helpFile) PURE;
  STDMETHOD(SetHelpContext)(DWORD helpContext) PURE;
};

struct ISupportErrorInfo;
KPL_DECLARE_UUID(ISupportErrorInfo, "{DF0B3D60-548F-101B-8E65-08002B2BD119}");
struct ISupportErrorInfo : IUnknown {
  // S_OK when the object's interface `iid` sets error information on failure, else S_FALSE.
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) PURE;
};

inline constexpr IID IID_IErrorInfo = KPL_UUIDOF(IErrorInfo);
inline constexpr IID IID_ICreateErrorInfo = KPL_UUIDOF(ICreateErrorInfo);
inline constexpr IID IID_ISupportErrorInfo = KPL_UUIDOF(ISupportErrorInfo);

extern "C" {
// A new, empty error object (answering ICreateErrorInfo and IErrorInfo), with one reference for the caller.
KPL_API HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo);
// Puts an error object into the calling thread's slot (taking a reference and releasing the one held); NULL
// empties the slot. `reserved` must be 0.
KPL_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo);
// Hands the calling thread's error object over to the caller and empties the slot: S_OK, or S_FALSE and
// NULL when the slot is empty. Other threads' slots are never seen.
KPL_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo);
}
