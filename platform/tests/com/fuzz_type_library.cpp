// Arbitrary type library texts: reading must never crash or read out of bounds, and every type of a library that
// reads must describe itself (attributes, functions, parameters, names) without failing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kpl/com.h"
#include "kpl/com/typelib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ITypeLib* library = nullptr;
  if (kpl::com::LoadTypeLibFromText(std::string_view(reinterpret_cast<const char*>(data), size), &library) != S_OK)
    return 0;
  for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    if (library->GetTypeInfo(i, &info) != S_OK) std::abort();
    TYPEATTR* attributes = nullptr;
    if (info->GetTypeAttr(&attributes) != S_OK) std::abort();
    for (WORD f = 0; f < attributes->cFuncs; ++f) {
      FUNCDESC* function = nullptr;
      if (info->GetFuncDesc(f, &function) != S_OK) std::abort();
      for (SHORT p = 0; p < function->cParams; ++p)
        kpl::com::VariantTypeOf(info, function->lprgelemdescParam[p].tdesc);
      BSTR names[4] = {};
      UINT count = 0;
      if (info->GetNames(function->memid, names, 4, &count) != S_OK || count == 0) std::abort();
      for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
      info->ReleaseFuncDesc(function);
    }
    for (WORD v = 0; v < attributes->cVars; ++v) {
      VARDESC* field = nullptr;
      if (info->GetVarDesc(v, &field) != S_OK) std::abort();
      info->ReleaseVarDesc(field);
    }
    info->ReleaseTypeAttr(attributes);
    info->Release();
  }
  library->Release();
  return 0;
}
