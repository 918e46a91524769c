// The root of the COM subset: method declaration macros, interface identifiers bound to interface types
// (KPL_UUIDOF), IUnknown, IClassFactory, class contexts and the COM result codes not in the base.
//
// Exceptions never cross a COM boundary: an interface method reports failure through its HRESULT, and C++
// exceptions (_com_error, CException, ...) stay inside the library that throws them. The platform's own
// COM calls throw nothing; the calls that run a server's code (CoCreateInstance, CoGetClassObject,
// CoFreeUnusedLibraries) rely on the server keeping to this rule.
#pragma once
#include <type_traits>

#include "kpl/base/errors.h"
#include "kpl/base/types.h"

// Method declarations. There is one calling convention, so the markers are empty.
#define STDMETHODCALLTYPE
#define STDMETHODVCALLTYPE
#define STDAPICALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT STDAPICALLTYPE
#define STDAPI_(type) extern "C" type STDAPICALLTYPE
#define PURE = 0

// Result codes of the dispatch, array and apartment calls (the base holds the rest).
#define DISP_E_UNKNOWNINTERFACE KPL_HR(0x80020001)
#define DISP_E_PARAMNOTFOUND KPL_HR(0x80020004)
#define DISP_E_UNKNOWNNAME KPL_HR(0x80020006)
#define DISP_E_NONAMEDARGS KPL_HR(0x80020007)
#define DISP_E_EXCEPTION KPL_HR(0x80020009)
#define DISP_E_OVERFLOW KPL_HR(0x8002000A)
#define DISP_E_BADINDEX KPL_HR(0x8002000B)
#define DISP_E_ARRAYISLOCKED KPL_HR(0x8002000D)
#define DISP_E_PARAMNOTOPTIONAL KPL_HR(0x8002000F)
#define RPC_E_CHANGED_MODE KPL_HR(0x80010106)
#define RPC_E_DISCONNECTED KPL_HR(0x80010108)

typedef LONG SCODE;
typedef void* PVOID;

namespace kpl::com {

// A GUID written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" or without the braces, read at compile time; a
// malformed text does not compile.
consteval GUID GuidLiteral(const char* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  size_t at = 0;
  if (length == 38) {
    if (text[0] != '{' || text[37] != '}') throw "a braced GUID text ends in '}'";
    at = 1;
  } else if (length != 36) {
    throw "a GUID text has 36 characters, 38 with braces";
  }
  auto hex = [&](int digits) {
    uint64_t value = 0;
    for (int i = 0; i < digits; ++i, ++at) {
      char c = text[at];
      int v = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (v < 0) throw "a GUID text holds hex digits";
      value = value * 16 + static_cast<uint64_t>(v);
    }
    return value;
  };
  auto dash = [&] {
    if (text[at++] != '-') throw "the groups of a GUID text are separated by '-'";
  };
  GUID g{};
  g.Data1 = static_cast<uint32_t>(hex(8));
  dash();
  g.Data2 = static_cast<uint16_t>(hex(4));
  dash();
  g.Data3 = static_cast<uint16_t>(hex(4));
  dash();
  g.Data4[0] = static_cast<uint8_t>(hex(2));
  g.Data4[1] = static_cast<uint8_t>(hex(2));
  dash();
  for (int i = 2; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(hex(2));
  return g;
}

// The interface identifier of an interface type; each interface declares its own with KPL_DECLARE_UUID.
template <class Interface>
struct UuidOf;

}  // namespace kpl::com

// Binds an identifier to a type (at namespace scope, outside any namespace).
#define KPL_DECLARE_UUID(type, text)                                     \
  template <>                                                            \
  struct kpl::com::UuidOf<type> {                                        \
    static constexpr GUID value = kpl::com::GuidLiteral(text);           \
  }
// The identifier of an interface type (an lvalue of static storage, so its address may be taken).
#define KPL_UUIDOF(type) (kpl::com::UuidOf<std::remove_cvref_t<type>>::value)

struct IUnknown;
KPL_DECLARE_UUID(IUnknown, "{00000000-0000-0000-C000-000000000046}");

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID iid, void** object) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;

  // The typed form: the identifier comes from the pointer's type.
  template <class Q>
  HRESULT QueryInterface(Q** object) {
    return QueryInterface(KPL_UUIDOF(Q), reinterpret_cast<void**>(object));
  }

 protected:
  // Objects end through Release; the destructor is virtual so that an implementation's `delete this` from
  // a base class ends the whole object.
  virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory;
KPL_DECLARE_UUID(IClassFactory, "{00000001-0000-0000-C000-000000000046}");

struct IClassFactory : IUnknown {
  // `outer` is the controlling unknown when the new object is aggregated (then `iid` is IID_IUnknown).
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) PURE;
  STDMETHOD(LockServer)(BOOL lock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;

inline constexpr IID IID_IUnknown = KPL_UUIDOF(IUnknown);
inline constexpr IID IID_IClassFactory = KPL_UUIDOF(IClassFactory);
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

namespace kpl::com {
template <class T>
void** PpvArgs(T** object) {
  static_assert(std::is_base_of_v<IUnknown, T>, "IID_PPV_ARGS takes the address of an interface pointer");
  return reinterpret_cast<void**>(object);
}
}  // namespace kpl::com
// The identifier and the void** of an interface pointer's address: QueryInterface(IID_PPV_ARGS(&p)).
#define IID_PPV_ARGS(pp) KPL_UUIDOF(decltype(**(pp))), kpl::com::PpvArgs(pp)

// Class contexts. Only in-process servers exist here: a request that includes CLSCTX_INPROC_SERVER is served
// in process, any other fails with REGDB_E_CLASSNOTREG.
typedef DWORD CLSCTX;
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
