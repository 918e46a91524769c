// Calls by dispatch id through dispatch tables, and the comparison of a table with its type information.
#include <string>
#include <vector>

#include "kpl/base/utf.h"
#include "kpl/com/ccomptr.h"
#include "kpl/com/disptable.h"
#include "kpl/com/errorinfo.h"
#include "kpl/text/cstring.h"

namespace kpl::com {
namespace {

// The integer types that share a representation stand for each other.
VARTYPE Canonical(VARTYPE vt) {
  // Works on the bare type: VT_INT becomes VT_I4 and so equals a wanted VT_I4, but VT_INT with
  // VT_BYREF or VT_ARRAY still set matches no case and stays as it is. Signed and unsigned remain
  // different.
  switch (vt) {
    case VT_INT:
      return VT_I4;
    case VT_UINT:
      return VT_UI4;
    case VT_BOOL:
      return VT_I2;
    default:
      return vt;
  }
}

// One shared bit is enough, so DISPATCH_METHOD | DISPATCH_PROPERTYGET accepts both a method and a
// property get. INVOKE_PROPERTYPUTREF takes the default branch.
bool KindMatches(INVOKEKIND kind, WORD flags) {
  switch (kind) {
    case INVOKE_FUNC:
      return (flags & DISPATCH_METHOD) != 0;
    case INVOKE_PROPERTYGET:
      return (flags & DISPATCH_PROPERTYGET) != 0;
    case INVOKE_PROPERTYPUT:
      return (flags & DISPATCH_PROPERTYPUT) != 0;
    default:
      return (flags & DISPATCH_PROPERTYPUTREF) != 0;
  }
}

// The entry for an id and a kind, in the table and then its bases; `known` tells whether the id exists at all.
const DispatchEntry* Find(const DispatchTable& table, DISPID id, WORD flags) {
  // A derived table is searched before its base, so its entry hides a base entry that has the same
  // id and also fits the flags. When the flags fit two kinds, the first in table order wins. The
  // result points into the table itself; CheckDispatchTable depends on that when it compares
  // addresses.
  for (const DispatchTable* t = &table; t != nullptr; t = t->base != nullptr ? &t->base() : nullptr)
    for (size_t i = 0; i < t->count; ++i)
      if (t->entries[i].id == id && KindMatches(t->entries[i].kind, flags)) return &t->entries[i];
  return nullptr;
}

void FillException(EXCEPINFO* exception, HRESULT hr) {
  if (exception == nullptr) return;
  *exception = EXCEPINFO{};
  // Set before the error object is asked for, so the caller gets the code even when the thread has
  // no error object.
  exception->scode = hr;
  IErrorInfo* info = nullptr;
  // Taking the error object empties the thread's slot, and its reference now belongs to this
  // function, hence the Release at the end. With a null `exception` the slot is left untouched.
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return;
  // The strings become the property of whoever supplied the EXCEPINFO, who has to free them.
  info->GetSource(&exception->bstrSource);
  info->GetDescription(&exception->bstrDescription);
  info->GetHelpFile(&exception->bstrHelpFile);
  info->GetHelpContext(&exception->dwHelpContext);
  info->Release();
}

std::string Narrow(BSTR text) { return Utf8FromUtf16(BstrView(text)); }

}  // namespace

// The representation must agree exactly, since a reference is written through and cannot be
// converted. VT_BYREF | VT_BOOL fits a wanted VT_I2 because both reduce to VT_I2; a plain VT_I2
// fails for lack of VT_BYREF.
bool ByRefMatches(VARTYPE given, VARTYPE wanted) {
  if ((given & VT_BYREF) == 0) return false;
  const VARTYPE base = static_cast<VARTYPE>(given & ~VT_BYREF);
  // A bare VT_ARRAY stands for an array of whatever element type, so VT_BYREF | VT_ARRAY | VT_BSTR
  // passes here.
  if (wanted == VT_ARRAY) return (base & VT_ARRAY) != 0;
  if (wanted == VT_VARIANT) return base == VT_VARIANT;
  return Canonical(base) == Canonical(wanted);
}

// Checks the call against the entry, turns the arguments into declaration order and runs the
// entry's function on `object`. Argument types are not compared here; the called function reports
// an unsuitable one through `bad`.
HRESULT InvokeDispatchTable(const DispatchTable& table, void* object, DISPID id, WORD flags, DISPPARAMS* params,
                            VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  if (params == nullptr) return E_INVALIDARG;
  if (params->cArgs > 0 && params->rgvarg == nullptr) return E_INVALIDARG;
  const DispatchEntry* entry = Find(table, id, flags);
  if (entry == nullptr) return DISP_E_MEMBERNOTFOUND;
  // The one named argument let through is the new value of a property put, which callers mark with
  // DISPID_PROPERTYPUT.
  if (params->cNamedArgs > 0) {
    const bool putValue = entry->kind == INVOKE_PROPERTYPUT && params->cNamedArgs == 1 &&
                          params->rgdispidNamedArgs != nullptr && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (!putValue) return DISP_E_NONAMEDARGS;
  }
  if (params->cArgs != entry->paramCount) return DISP_E_BADPARAMCOUNT;
  // Declaration order: the arguments arrive last one first.
  std::vector<VARIANTARG*> args(params->cArgs);
  // With three arguments, args[0] is rgvarg[2] and args[2] is rgvarg[0]. The pointers refer to the
  // caller's own variants, so nothing is copied.
  for (UINT i = 0; i < params->cArgs; ++i) args[i] = &params->rgvarg[params->cArgs - 1 - i];
  // VariantInit only marks the variant empty and frees nothing, so a value the caller left in it
  // is not released.
  if (result != nullptr) VariantInit(result);
  UINT bad = kNoBadArgument;
  const HRESULT hr = entry->call(object, args.data(), params->cArgs, result, &bad);
  // `bad` counts in declaration order and is turned back into an rgvarg index: of three arguments,
  // bad 0 is reported as 2. The code is returned as it is, without exception details, because the
  // fault lies in the call.
  if (bad != kNoBadArgument) {
    if (argumentError != nullptr) *argumentError = params->cArgs - 1 - bad;
    return hr;
  }
  // Other failures reach the caller as DISP_E_EXCEPTION; the real code travels in the scode of
  // `exception`.
  if (FAILED(hr)) {
    FillException(exception, hr);
    return DISP_E_EXCEPTION;
  }
  return hr;
}

// Resolves just the member name in names[0]. Names after it would be parameter names, which the
// table does not hold, so they stay DISPID_UNKNOWN and the call returns DISP_E_UNKNOWNNAME even
// when ids[0] was found.
HRESULT DispatchTableIdsOfNames(const DispatchTable& table, LPOLESTR* names, UINT count, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (names[0] == nullptr) return DISP_E_UNKNOWNNAME;
  const std::u16string_view wanted(names[0]);
  // The inner break leaves one table only; the test of ids[0] is what stops the walk into the
  // bases, so the most derived name wins.
  for (const DispatchTable* t = &table; t != nullptr && ids[0] == DISPID_UNKNOWN;
       t = t->base != nullptr ? &t->base() : nullptr)
    for (size_t i = 0; i < t->count; ++i)
      if (kpl::text::CompareNoCase(Utf16FromUtf8(t->entries[i].name), wanted) == 0) {
        ids[0] = t->entries[i].id;
        break;
      }
  return ids[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

// Compares in both directions: each function read from the type information is looked up in the
// table, and afterwards table entries that no function matched are reported. Differences are
// collected rather than ending the check at the first, and true means the report stayed empty.
bool CheckDispatchTable(ITypeInfo* info, const DispatchTable& table, std::string* differences) {
  std::string report;
  auto note = [&report](const std::string& line) { report += line + "\n"; };
  std::vector<const DispatchEntry*> seen;
  // The interface and its bases in the library, as the table and its bases.
  CComPtr<ITypeInfo> current = info;
  while (current != nullptr) {
    TYPEATTR* attributes = nullptr;
    if (FAILED(current->GetTypeAttr(&attributes))) {
      note("the type information cannot be read");
      break;
    }
    // The counts are copied out because the attributes are released before the loop uses them.
    const WORD functions = attributes->cFuncs;
    const WORD bases = attributes->cImplTypes;
    const bool isInterface = attributes->typekind == TKIND_INTERFACE;
    current->ReleaseTypeAttr(attributes);
    for (WORD f = 0; f < functions; ++f) {
      FUNCDESC* d = nullptr;
      if (FAILED(current->GetFuncDesc(f, &d))) continue;
      BSTR names[1] = {nullptr};
      UINT got = 0;
      current->GetNames(d->memid, names, 1, &got);
      const std::string name = Narrow(names[0]);
      SysFreeString(names[0]);
      const std::string where = name + " (" + std::to_string(d->memid) + ")";
      const WORD flag = d->invkind == INVOKE_FUNC          ? DISPATCH_METHOD
                        : d->invkind == INVOKE_PROPERTYGET ? DISPATCH_PROPERTYGET
                        : d->invkind == INVOKE_PROPERTYPUT ? DISPATCH_PROPERTYPUT
                                                           : DISPATCH_PROPERTYPUTREF;
      const DispatchEntry* entry = Find(table, d->memid, flag);
      if (entry == nullptr || entry->kind != d->invkind) {
        note(where + ": not in the dispatch table");
      } else {
        seen.push_back(entry);
        if (kpl::text::CompareNoCase(std::string_view(entry->name), name) != 0)
          note(where + ": the table calls it " + entry->name);
        const bool libraryResult =
            d->cParams > 0 && (d->lprgelemdescParam[d->cParams - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
        // A trailing retval parameter is delivered through the result and not passed: three
        // parameters with the last marked PARAMFLAG_FRETVAL give 2 to compare with paramCount.
        const UINT passed = static_cast<UINT>(d->cParams) - (libraryResult ? 1 : 0);
        if (libraryResult != entry->hasResult) note(where + ": the result parameter differs");
        if (passed != entry->paramCount) {
          note(where + ": " + std::to_string(passed) + " parameters, the table has " +
               std::to_string(entry->paramCount));
        } else {
          for (UINT p = 0; p < passed; ++p) {
            // A table type of plain VT_ARRAY accepts an array of whatever element type, as in
            // ByRefMatches; otherwise the bare types must agree after Canonical. Either way
            // VT_BYREF must be set on both sides or on neither.
            const VARTYPE expected = VariantTypeOf(current, d->lprgelemdescParam[p].tdesc);
            const VARTYPE actual = entry->paramTypes[p];
            const bool same = (expected & VT_ARRAY) && (actual & ~VT_BYREF) == VT_ARRAY
                                  ? (expected & VT_BYREF) == (actual & VT_BYREF)
                                  : Canonical(static_cast<VARTYPE>(expected & ~VT_BYREF)) ==
                                            Canonical(static_cast<VARTYPE>(actual & ~VT_BYREF)) &&
                                        (expected & VT_BYREF) == (actual & VT_BYREF);
            if (!same)
              note(where + ": parameter " + std::to_string(p + 1) + " is type " + std::to_string(expected) +
                   ", the table has " + std::to_string(actual));
          }
        }
      }
      current->ReleaseFuncDesc(d);
    }
    CComPtr<ITypeInfo> base;
    HREFTYPE reference = 0;
    // `base` stays null when there is no further interface to follow, and that ends the outer
    // loop.
    if (isInterface && bases > 0 && SUCCEEDED(current->GetRefTypeOfImplType(0, &reference)))
      current->GetRefTypeInfo(reference, &base);
    current = base;
  }
  for (const DispatchTable* t = &table; t != nullptr; t = t->base != nullptr ? &t->base() : nullptr)
    for (size_t i = 0; i < t->count; ++i) {
      bool found = false;
      // Entries are matched by address, not by id, so a property's get and put, which share an id,
      // are accounted for separately.
      for (const DispatchEntry* e : seen) found = found || e == &t->entries[i];
      if (!found)
        note(std::string(t->entries[i].name) + " (" + std::to_string(t->entries[i].id) +
             "): not in the type information");
    }
  if (differences != nullptr) *differences = report;
  return report.empty();
}

// On success the caller owns the reference in `info`; the library pointer is released on return.
HRESULT GetRegisteredTypeInfo(REFGUID libid, WORD major, WORD minor, LCID lcid, REFIID iid, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  CComPtr<ITypeLib> library;
  HRESULT hr = LoadRegTypeLib(libid, major, minor, lcid, &library);
  if (FAILED(hr)) return hr;
  return library->GetTypeInfoOfGuid(iid, info);
}

}  // namespace kpl::com
