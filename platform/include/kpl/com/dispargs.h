// How C++ parameters travel in VARIANTs when a call arrives through IDispatch::Invoke: the automation type of
// each parameter type, the conversion of an argument into it, and the call of a member function with the
// converted arguments. The dispatch tables of dual interfaces, the event sinks and the class library's
// dispatch maps all call their C++ functions through this.
//
// Value parameters (LONG, ULONG, SHORT, USHORT, BYTE, LONGLONG, ULONGLONG, FLOAT, DOUBLE, BSTR, IUnknown*,
// IDispatch*, VARIANT, SAFEARRAY*) take any argument that converts to their type (VariantChangeType, which
// also follows a by-reference argument). Reference parameters (a pointer to one of them) take only a
// by-reference argument of that type: 32-bit VT_I4 and VT_INT stand for each other, as do VT_UI4 and VT_UINT,
// and VT_I2 and VT_BOOL; a SAFEARRAY** takes an array of any element type.
#pragma once
#include <climits>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kpl/com/bstr.h"
#include "kpl/com/dispatch.h"
#include "kpl/com/safearray.h"
#include "kpl/com/variant.h"

namespace kpl::com {

// Whether a by-reference argument of type `given` may be passed where a reference to `wanted` is expected.
KPL_API bool ByRefMatches(VARTYPE given, VARTYPE wanted);

// An index that no argument has: "the call failed in the function, not in an argument".
inline constexpr UINT kNoBadArgument = UINT_MAX;

template <class T>
struct DispArg;  // only the types listed above travel in VARIANTs

// A value parameter held in a converted copy of its argument.
template <class T, VARTYPE VT>
struct DispValueArg {
  static constexpr VARTYPE vt = VT;
  using Holder = CComVariant;
  static HRESULT Load(const VARIANTARG& source, Holder& holder) {
    return VariantChangeType(&holder, &source, 0, VT);
  }
};

#define KPL_DISP_VALUE_ARG(type, variantType, field)                                   \
  template <>                                                                          \
  struct DispArg<type> : DispValueArg<type, variantType> {                             \
    static type Get(Holder& holder) { return holder.field; }                           \
    static void Store(VARIANT& target, type value) {                                   \
      target.vt = variantType;                                                         \
      target.field = value;                                                            \
    }                                                                                  \
  }

KPL_DISP_VALUE_ARG(LONG, VT_I4, lVal);
KPL_DISP_VALUE_ARG(ULONG, VT_UI4, ulVal);
KPL_DISP_VALUE_ARG(SHORT, VT_I2, iVal);
KPL_DISP_VALUE_ARG(USHORT, VT_UI2, uiVal);
KPL_DISP_VALUE_ARG(BYTE, VT_UI1, bVal);
KPL_DISP_VALUE_ARG(LONGLONG, VT_I8, llVal);
KPL_DISP_VALUE_ARG(ULONGLONG, VT_UI8, ullVal);
KPL_DISP_VALUE_ARG(FLOAT, VT_R4, fltVal);
KPL_DISP_VALUE_ARG(DOUBLE, VT_R8, dblVal);
// Texts and interfaces are borrowed for the call; a result hands its text or reference to the VARIANT.
KPL_DISP_VALUE_ARG(BSTR, VT_BSTR, bstrVal);
KPL_DISP_VALUE_ARG(IUnknown*, VT_UNKNOWN, punkVal);
KPL_DISP_VALUE_ARG(IDispatch*, VT_DISPATCH, pdispVal);
#undef KPL_DISP_VALUE_ARG

// A VARIANT parameter gets the argument itself (one reference followed), borrowed.
template <>
struct DispArg<VARIANT> {
  static constexpr VARTYPE vt = VT_VARIANT;
  using Holder = const VARIANT*;
  static HRESULT Load(const VARIANTARG& source, Holder& holder) {
    holder = source.vt == (VT_BYREF | VT_VARIANT) ? source.pvarVal : &source;
    return holder != nullptr ? S_OK : E_INVALIDARG;
  }
  static VARIANT Get(Holder& holder) { return *holder; }
  static void Store(VARIANT& target, VARIANT value) { target = value; }
};

// An array parameter takes an array of any element type, borrowed.
template <>
struct DispArg<SAFEARRAY*> {
  static constexpr VARTYPE vt = VT_ARRAY;
  using Holder = SAFEARRAY*;
  static HRESULT Load(const VARIANTARG& source, Holder& holder) {
    if ((source.vt & VT_ARRAY) == 0) return DISP_E_TYPEMISMATCH;
    holder = (source.vt & VT_BYREF) ? (source.pparray != nullptr ? *source.pparray : nullptr) : source.parray;
    return S_OK;
  }
  static SAFEARRAY* Get(Holder& holder) { return holder; }
  static void Store(VARIANT& target, SAFEARRAY* value) {
    target.vt = VT_ARRAY | VT_VARIANT;
    VARTYPE element = VT_EMPTY;
    if (value != nullptr && SUCCEEDED(SafeArrayGetVartype(value, &element))) target.vt = VT_ARRAY | element;
    target.parray = value;
  }
};

// A reference parameter: the caller's storage, reached through a by-reference argument.
template <class T>
struct DispArg<T*> {
  static constexpr VARTYPE vt = VT_BYREF | DispArg<T>::vt;
  using Holder = T*;
  static HRESULT Load(const VARIANTARG& source, Holder& holder) {
    if (!ByRefMatches(source.vt, DispArg<T>::vt)) return DISP_E_TYPEMISMATCH;
    holder = static_cast<T*>(source.byref);
    return holder != nullptr ? S_OK : E_POINTER;
  }
  static T* Get(Holder& holder) { return holder; }
};

// Frees a result that could not be handed over (no result VARIANT).
template <class T>
void DiscardResult(T& value) {
  if constexpr (std::is_same_v<T, BSTR>) SysFreeString(value);
  else if constexpr (std::is_same_v<T, IUnknown*> || std::is_same_v<T, IDispatch*>) {
    if (value != nullptr) value->Release();
  } else if constexpr (std::is_same_v<T, VARIANT>) VariantClear(&value);
  else if constexpr (std::is_same_v<T, SAFEARRAY*>) SafeArrayDestroy(value);
}

template <class M>
struct MemberTraits;
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
  using Class = C;
  using Return = R;
  using Params = std::tuple<A...>;
  static constexpr size_t arity = sizeof...(A);
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) noexcept> : MemberTraits<R (C::*)(A...)> {};

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

// The automation type of each of the first N parameters of a member function.
template <auto Member, size_t N>
struct ParamTypes {
  template <size_t... I>
  static constexpr auto Make(std::index_sequence<I...>) {
    using P = typename MemberTraits<decltype(Member)>::Params;
    struct Array {
      VARTYPE values[sizeof...(I) + 1];
    };
    return Array{{DispArg<Bare<std::tuple_element_t<I, P>>>::vt..., VT_EMPTY}};
  }
  static constexpr auto value = Make(std::make_index_sequence<N>{});
};

// What a member function's answer means to the caller of Invoke.
enum class CallShape {
  Status,       // HRESULT (or nothing: S_OK)
  ResultParam,  // HRESULT, and the last parameter is a pointer that receives the result
  ReturnValue,  // the returned value is the result
};

// Calls `Member` on `object` with its arguments converted (args in declaration order). Arguments beyond the
// function's parameters are not passed. The result goes to `result` (when given). A conversion failure answers
// its HRESULT with the argument's index in `badArgument`; otherwise kNoBadArgument is left there.
template <class Object, auto Member, CallShape Shape>
struct MemberCall {
  using Traits = MemberTraits<decltype(Member)>;
  static constexpr size_t kPassed = Traits::arity - (Shape == CallShape::ResultParam ? 1 : 0);

  static HRESULT Call(Object* object, VARIANTARG** args, UINT count, VARIANT* result, UINT* badArgument) {
    *badArgument = kNoBadArgument;
    if (count < kPassed) return DISP_E_BADPARAMCOUNT;
    return Run(object, args, result, badArgument, std::make_index_sequence<kPassed>{});
  }

 private:
  template <size_t I>
  using Param = Bare<std::tuple_element_t<I, typename Traits::Params>>;

  template <class T>
  static void Hand(VARIANT* result, T& value) {
    if (result != nullptr) DispArg<T>::Store(*result, value);
    else DiscardResult(value);
  }

  template <size_t... I>
  static HRESULT Run(Object* object, VARIANTARG** args, VARIANT* result, UINT* badArgument,
                     std::index_sequence<I...>) {
    std::tuple<typename DispArg<Param<I>>::Holder...> holders{};
    HRESULT hr = S_OK;
    auto load = [&](auto index) {
      constexpr size_t i = decltype(index)::value;
      if (FAILED(hr)) return;
      hr = DispArg<Param<i>>::Load(*args[i], std::get<i>(holders));
      if (FAILED(hr)) *badArgument = static_cast<UINT>(i);
    };
    (load(std::integral_constant<size_t, I>{}), ...);
    (void)load;  // a function without parameters loads nothing
    if (FAILED(hr)) return hr;
    if constexpr (Shape == CallShape::ResultParam) {
      std::remove_pointer_t<Param<Traits::arity - 1>> value{};
      hr = (object->*Member)(DispArg<Param<I>>::Get(std::get<I>(holders))..., &value);
      if (SUCCEEDED(hr)) Hand(result, value);
      return hr;
    } else if constexpr (std::is_void_v<typename Traits::Return>) {
      (object->*Member)(DispArg<Param<I>>::Get(std::get<I>(holders))...);
      return S_OK;
    } else if constexpr (Shape == CallShape::Status) {
      return (object->*Member)(DispArg<Param<I>>::Get(std::get<I>(holders))...);
    } else {
      Bare<typename Traits::Return> value = (object->*Member)(DispArg<Param<I>>::Get(std::get<I>(holders))...);
      Hand(result, value);
      return S_OK;
    }
  }
};

}  // namespace kpl::com
