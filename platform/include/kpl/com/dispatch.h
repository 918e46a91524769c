// IDispatch and the argument records of its Invoke call. Type information (ITypeInfo) is declared here only
// as far as IDispatch names it; the type-library support defines it.
#pragma once
#include "kpl/base/types.h"
#include "kpl/com/bstr.h"
#include "kpl/com/unknown.h"

typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;
typedef LONG DISPID;
typedef DISPID MEMBERID;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)

// Invoke flags.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// Arguments of Invoke, in reverse order (rgvarg[0] is the last argument).
typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

// What a method that failed with DISP_E_EXCEPTION reports; the caller frees the three texts.
typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

struct ITypeInfo;

struct IDispatch;
KPL_DECLARE_UUID(IDispatch, "{00020400-0000-0000-C000-000000000046}");

struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
  STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) PURE;
  STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) PURE;
  STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* exception, UINT* argumentError) PURE;
};
typedef IDispatch* LPDISPATCH;

inline constexpr IID IID_IDispatch = KPL_UUIDOF(IDispatch);
