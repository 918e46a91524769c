// Event sinks: the parameter types of an event from the type library, and the call of a sink's handler with
// the event's arguments converted to them.
#include <vector>

#include "kpl/com/atlevents.h"
#include "kpl/com/disptable.h"

namespace kpl::com {

// Delivers an event to a sink's handler with arguments in declaration order and of the types the
// handler expects. Those types come in an _ATL_FUNC_INFO, which GetEventFuncInfo can fill from a
// registered type library, keeping the type information in a cache its caller holds. Arguments
// that need no conversion are passed as pointers to the source's variants, the others as converted
// copies that live until the handler returns.
HRESULT InvokeEventHandler(const _ATL_FUNC_INFO& info, DISPPARAMS* params, VARIANT* result, _ATL_EVENT_HANDLER handler,
                           void* sink) {
  if (params == nullptr || handler == nullptr) return E_INVALIDARG;
  // `nParams` indexes pVarTypes below, so it must stay within that array's size.
  if (info.nParams < 0 || info.nParams > _ATL_MAX_VARTYPES) return E_INVALIDARG;
  const UINT wanted = static_cast<UINT>(info.nParams);
  // A source may send more than the handler takes. With four sent and two wanted, rgvarg[3] and
  // rgvarg[2] are used and the last two declared arguments are ignored.
  if (params->cArgs < wanted || (params->cArgs > 0 && params->rgvarg == nullptr)) return DISP_E_BADPARAMCOUNT;
  // Sized once up front, because `args` keeps pointers to its elements.
  std::vector<CComVariant> converted(wanted);
  std::vector<VARIANTARG*> args(wanted);
  for (UINT i = 0; i < wanted; ++i) {
    VARIANTARG& source = params->rgvarg[params->cArgs - 1 - i];
    const VARTYPE type = info.pVarTypes[i];
    if (type & VT_BYREF) {
      // A reference is passed as it came, when it is one of the right type.
      if (!ByRefMatches(source.vt, static_cast<VARTYPE>(type & ~VT_BYREF))) return DISP_E_TYPEMISMATCH;
      args[i] = &source;
    } else if (type == VT_VARIANT || type == VT_EMPTY) {
      args[i] = &source;
    } else {
      const HRESULT hr = VariantChangeType(&converted[i], &source, 0, type);
      if (FAILED(hr)) return hr;
      args[i] = &converted[i];
    }
  }
  UINT bad = kNoBadArgument;
  return handler(sink, args.data(), wanted, result, &bad);
}

HRESULT GetEventFuncInfo(REFGUID libid, WORD major, WORD minor, REFIID iid, DISPID dispid, LCID lcid,
                         _ATL_FUNC_INFO& info, ITypeInfo** cache) {
  if (cache == nullptr) return E_POINTER;
  // Nothing records which interface a filled cache belongs to, so one cache must serve one `iid`
  // only. The caller owns the reference stored in it.
  if (*cache == nullptr) {
    const HRESULT hr = GetRegisteredTypeInfo(libid, major, minor, lcid, iid, cache);
    if (FAILED(hr)) return hr;
  }
  ITypeInfo* typeInfo = *cache;
  TYPEATTR* attributes = nullptr;
  HRESULT hr = typeInfo->GetTypeAttr(&attributes);
  if (FAILED(hr)) return hr;
  const WORD functions = attributes->cFuncs;
  typeInfo->ReleaseTypeAttr(attributes);
  for (WORD f = 0; f < functions; ++f) {
    FUNCDESC* d = nullptr;
    if (FAILED(typeInfo->GetFuncDesc(f, &d))) continue;
    const bool match = d->memid == dispid && d->invkind == INVOKE_FUNC;
    if (match) {
      // Checked before `info` is written, so an event with too many parameters cannot overrun
      // pVarTypes.
      hr = d->cParams <= _ATL_MAX_VARTYPES ? S_OK : DISP_E_BADPARAMCOUNT;
      if (SUCCEEDED(hr)) {
        info.cc = CC_STDCALL;
        info.vtReturn = VariantTypeOf(typeInfo, d->elemdescFunc.tdesc);
        info.nParams = d->cParams;
        for (SHORT p = 0; p < d->cParams; ++p) {
          const VARTYPE type = VariantTypeOf(typeInfo, d->lprgelemdescParam[p].tdesc);
          info.pVarTypes[p] = type == VT_EMPTY ? VARTYPE(VT_VARIANT) : type;  // passed on as it comes
        }
      }
    }
    // The description is released before the return, on a match as well as on a miss.
    typeInfo->ReleaseFuncDesc(d);
    if (match) return hr;
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace kpl::com
