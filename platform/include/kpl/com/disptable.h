// Dispatch tables: IDispatch for a dual interface from a static table of its functions (dispatch id, name,
// member function), declared next to the interface. A call by dispatch id converts the arguments and calls the
// interface's member function through the vtable, so that both ways reach the same code. IDispatchImpl
// serves IDispatch from the table and the type information from the registered type library.
//
//   KPL_BEGIN_DISPATCH_TABLE(IPromptServer)
//     KPL_DISPATCH_METHOD(1, GetPrompt)
//   KPL_END_DISPATCH_TABLE()
//   KPL_BEGIN_DISPATCH_TABLE(ILocaleSettings)
//     KPL_DISPATCH_PROPGET(1, LocaleID, get_LocaleID)   // the last parameter receives the value
//     KPL_DISPATCH_PROPPUT(1, LocaleID, put_LocaleID)
//   KPL_END_DISPATCH_TABLE()
// An interface derived from another dual interface starts its table with KPL_BEGIN_DISPATCH_TABLE_BASE(I, Base)
// and so also answers the base's entries.
// Building a table costs every translation unit that sees it (the entries are constant-evaluated and each
// member's call instantiated), close to a second for 64 functions. A big table is therefore declared
// next to the interface and defined once, in a source of the library that serves the interface:
//
//   KPL_DECLARE_DISPATCH_TABLE(IDriveModule)              // the header
//   KPL_BEGIN_DISPATCH_TABLE_DEFINITION(IDriveModule)     // one source
//     KPL_DISPATCH_METHOD(1, GetModuleAttribute)
//   KPL_END_DISPATCH_TABLE_DEFINITION()
// (an interface without a base). The type library describes the same functions; CheckDispatchTable compares
// the two, so that a test can keep them in step.
#pragma once
#include <iterator>
#include <string>

#include "kpl/com/dispargs.h"
#include "kpl/com/typelib.h"

namespace kpl::com {

struct DispatchEntry {
  DISPID id;
  const char* name;
  INVOKEKIND kind;
  UINT paramCount;            // the arguments a caller passes (a result parameter is not one)
  const VARTYPE* paramTypes;  // the automation type of each of them
  bool hasResult;             // the function's last parameter receives the result
  HRESULT (*call)(void* object, VARIANTARG** args, UINT count, VARIANT* result, UINT* badArgument);
};

struct DispatchTable {
  const DispatchEntry* entries;
  size_t count;
  const DispatchTable& (*base)();  // null, or the table of the base interface
};

template <class Interface>
struct DispatchTableOf;  // defined by KPL_BEGIN_DISPATCH_TABLE

template <class Interface, auto Member, CallShape Shape>
HRESULT DispatchThunk(void* object, VARIANTARG** args, UINT count, VARIANT* result, UINT* badArgument) {
  return MemberCall<Interface, Member, Shape>::Call(static_cast<Interface*>(object), args, count, result,
                                                     badArgument);
}

template <class Interface, auto Member, bool WithResult>
constexpr DispatchEntry MakeDispatchEntry(DISPID id, const char* name, INVOKEKIND kind) {
  constexpr CallShape shape = WithResult ? CallShape::ResultParam : CallShape::Status;
  using Call = MemberCall<Interface, Member, shape>;
  return DispatchEntry{id,
                       name,
                       kind,
                       static_cast<UINT>(Call::kPassed),
                       ParamTypes<Member, Call::kPassed>::value.values,
                       WithResult,
                       &DispatchThunk<Interface, Member, shape>};
}

// IDispatch::Invoke over a table, `object` being the table's interface. Unknown ids and kinds answer
// DISP_E_MEMBERNOTFOUND; named arguments other than a property put's value DISP_E_NONAMEDARGS; a wrong number
// of arguments DISP_E_BADPARAMCOUNT; an argument that does not convert its failure (DISP_E_TYPEMISMATCH,
// DISP_E_OVERFLOW, ...) with its position in *argumentError. A function that fails gives DISP_E_EXCEPTION
// with its HRESULT in the EXCEPINFO's scode (and the thread's error information, when there is some, in its
// texts); a function that succeeds gives its own HRESULT.
KPL_API HRESULT InvokeDispatchTable(const DispatchTable& table, void* object, DISPID id, WORD flags,
                                    DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                    UINT* argumentError);
// IDispatch::GetIDsOfNames over a table: the function's id by name (without regard to case). Parameter names
// are not known: DISP_E_UNKNOWNNAME with DISPID_UNKNOWN for them.
KPL_API HRESULT DispatchTableIdsOfNames(const DispatchTable& table, LPOLESTR* names, UINT count, DISPID* ids);
// Compares a table with an interface's type information (functions, ids, kinds, names, parameter types and
// the result parameter, base interfaces included). True when they agree; else false with the differences.
KPL_API bool CheckDispatchTable(ITypeInfo* info, const DispatchTable& table, std::string* differences = nullptr);
// The type information of interface `iid` in the registered library.
KPL_API HRESULT GetRegisteredTypeInfo(REFGUID libid, WORD major, WORD minor, LCID lcid, REFIID iid,
                                      ITypeInfo** info);

}  // namespace kpl::com

// The table's entries and the function that answers them, shared by the inline and the out-of-line forms
// (the function body opens with `Interface` and `kBase` in scope).
#define KPL_DISPATCH_TABLE_ENTRIES_BEGIN_ static constexpr kpl::com::DispatchEntry entries[] = {
#define KPL_DISPATCH_TABLE_ENTRIES_END_                                                \
  };                                                                                    \
  static const kpl::com::DispatchTable table = {entries, std::size(entries), kBase};    \
  return table;                                                                         \
  }

#define KPL_BEGIN_DISPATCH_TABLE_BASE(Interface_, BaseTable_)                         \
  template <>                                                                         \
  struct kpl::com::DispatchTableOf<Interface_> {                                      \
    using Interface = Interface_;                                                     \
    static const kpl::com::DispatchTable& Base() { return DispatchTableOf<BaseTable_>::Get(); } \
    static constexpr const kpl::com::DispatchTable& (*kBase)() = &Base;               \
    static const kpl::com::DispatchTable& Get() {                                     \
      KPL_DISPATCH_TABLE_ENTRIES_BEGIN_
#define KPL_BEGIN_DISPATCH_TABLE(Interface_)                                          \
  template <>                                                                         \
  struct kpl::com::DispatchTableOf<Interface_> {                                      \
    using Interface = Interface_;                                                     \
    static constexpr const kpl::com::DispatchTable& (*kBase)() = nullptr;             \
    static const kpl::com::DispatchTable& Get() {                                     \
      KPL_DISPATCH_TABLE_ENTRIES_BEGIN_
#define KPL_DISPATCH_METHOD(id, Method) \
  kpl::com::MakeDispatchEntry<Interface, &Interface::Method, false>(id, #Method, INVOKE_FUNC),
#define KPL_DISPATCH_PROPGET(id, Name, Method) \
  kpl::com::MakeDispatchEntry<Interface, &Interface::Method, true>(id, #Name, INVOKE_PROPERTYGET),
#define KPL_DISPATCH_PROPPUT(id, Name, Method) \
  kpl::com::MakeDispatchEntry<Interface, &Interface::Method, false>(id, #Name, INVOKE_PROPERTYPUT),
#define KPL_END_DISPATCH_TABLE() \
  KPL_DISPATCH_TABLE_ENTRIES_END_  \
  }                                \
  ;

// The table of an interface without a base, declared where the interface is and defined in one source.
#define KPL_DECLARE_DISPATCH_TABLE(Interface_)      \
  template <>                                       \
  struct kpl::com::DispatchTableOf<Interface_> {    \
    static const kpl::com::DispatchTable& Get();    \
  };
#define KPL_BEGIN_DISPATCH_TABLE_DEFINITION(Interface_)                                  \
  const kpl::com::DispatchTable& kpl::com::DispatchTableOf<Interface_>::Get() {          \
    using Interface = Interface_;                                                        \
    static constexpr const kpl::com::DispatchTable& (*kBase)() = nullptr;                \
    KPL_DISPATCH_TABLE_ENTRIES_BEGIN_
#define KPL_END_DISPATCH_TABLE_DEFINITION() KPL_DISPATCH_TABLE_ENTRIES_END_

// IDispatch for the dual interface T (which must have a dispatch table), with the type information of the
// library plibid (major.minor) as registered.
template <class T, const IID* piid = &KPL_UUIDOF(T), const GUID* plibid = &GUID_NULL, WORD wMajor = 1,
          WORD wMinor = 0>
class IDispatchImpl : public T {
 public:
  typedef T _DispInterface;
  STDMETHOD(GetTypeInfoCount)(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return kpl::com::GetRegisteredTypeInfo(*plibid, wMajor, wMinor, lcid, *piid, info);
  }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return kpl::com::DispatchTableIdsOfNames(kpl::com::DispatchTableOf<T>::Get(), names, count, ids);
  }
  STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* exception, UINT* argumentError) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return kpl::com::InvokeDispatchTable(kpl::com::DispatchTableOf<T>::Get(), static_cast<T*>(this), id, flags,
                                         params, result, exception, argumentError);
  }
};
