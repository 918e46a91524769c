// The interfaces and ids of the ATL test server (AtlTestServer.dll), shared by the server and the tests.
#pragma once
#include "kpl/atl.h"

namespace atltest {
struct ICalculator;
struct IPlain;
}  // namespace atltest
KPL_DECLARE_UUID(atltest::ICalculator, "{7D2E0000-0000-4000-8000-000000000002}");
KPL_DECLARE_UUID(atltest::IPlain, "{7D2E0000-0000-4000-8000-000000000004}");

namespace atltest {

inline constexpr GUID LIBID_AtlTestLib = kpl::com::GuidLiteral("{7D2E0000-0000-4000-8000-000000000001}");
inline constexpr IID IID_ICalculator = KPL_UUIDOF(ICalculator);
inline constexpr IID DIID_DCalculatorEvents = kpl::com::GuidLiteral("{7D2E0000-0000-4000-8000-000000000003}");
inline constexpr IID IID_IPlain = KPL_UUIDOF(IPlain);
inline constexpr CLSID CLSID_Calculator = kpl::com::GuidLiteral("{7D2E0000-0000-4000-8000-000000000010}");
inline constexpr CLSID CLSID_Plain = kpl::com::GuidLiteral("{7D2E0000-0000-4000-8000-000000000011}");

// Dispatch ids of the calculator's events.
inline constexpr DISPID DISPID_Added = 1;
inline constexpr DISPID DISPID_Described = 2;

// A dual interface with value, reference, in-out and result parameters; it counts the calls that reach it.
struct ICalculator : IDispatch {
  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) PURE;                  // fires Added(sum)
  STDMETHOD(Describe)(INT code, BSTR* text, LONG* counter) PURE;   // text "code <code>", counter + 1
  STDMETHOD(get_Scale)(DOUBLE* value) PURE;
  STDMETHOD(put_Scale)(DOUBLE value) PURE;
  STDMETHOD(Fail)(BSTR description) PURE;                          // E_INVALIDARG with error information
  STDMETHOD(get_Calls)(LONG* count) PURE;                          // calls of Add and Describe so far
};

// A plain interface of a class that cannot be aggregated.
struct IPlain : IUnknown {
  STDMETHOD(Ping)(LONG* value) PURE;
};

}  // namespace atltest

KPL_BEGIN_DISPATCH_TABLE(atltest::ICalculator)
  KPL_DISPATCH_METHOD(1, Add)
  KPL_DISPATCH_METHOD(2, Describe)
  KPL_DISPATCH_PROPGET(3, Scale, get_Scale)
  KPL_DISPATCH_PROPPUT(3, Scale, put_Scale)
  KPL_DISPATCH_METHOD(4, Fail)
  KPL_DISPATCH_PROPGET(5, Calls, get_Calls)
KPL_END_DISPATCH_TABLE()
