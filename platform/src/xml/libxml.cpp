/*
 * Sets up libxml2 and converts texts for its callers; both ToBstr forms end in one allocation, the
 * UTF-8 one after conversion.
 */
#include "xml/libxml.h"

#include <mutex>

#include "kpl/base/utf.h"

namespace kpl::xml {
namespace {

xmlParserInputPtr RefuseExternalResource(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

}  // namespace

void EnsureLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // This loader is a process-wide setting of libxml2, so it governs every other use of the
    // library in the process too.
    xmlSetExternalEntityLoader(RefuseExternalResource);
  });
}

std::string Utf8(std::u16string_view text) { return kpl::Utf8FromUtf16(text); }

HRESULT ToBstr(std::u16string_view text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT ToBstr(std::string_view utf8, BSTR* out) { return ToBstr(kpl::Utf16FromUtf8(utf8), out); }

}  // namespace kpl::xml
