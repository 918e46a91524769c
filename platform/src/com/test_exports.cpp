// Calling a library's HRESULT exports for tests and drivehost.
#include "kpl/base/errors.h"
#include "kpl/sys/dl.h"
#include "kpl/test/com.h"

namespace kpl::test {

HRESULT callLibraryExport(LPCWSTR library, const char* name) {
  HMODULE module = LoadLibraryW(library);
  if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, name));
  const HRESULT hr = entry != nullptr ? entry() : E_NOTIMPL;
  FreeLibrary(module);
  return hr;
}

}  // namespace kpl::test
