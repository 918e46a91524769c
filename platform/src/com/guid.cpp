// Class ids as text and ProgIDs, through the class registrations.
#include <cstring>
#include <string>

#include "com/classesroot.h"
#include "kpl/base/utf.h"
#include "kpl/com/activation.h"
#include "kpl/reg/registry.h"
#include "kpl/text/guid.h"

namespace {

// A copy of the text in task memory.
LPOLESTR TaskMemoryText(std::u16string_view text) {
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (copy == nullptr) return nullptr;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(OLECHAR));
  copy[text.size()] = 0;
  return copy;
}

HRESULT GuidText(REFGUID guid, LPOLESTR* text) {
  if (text == nullptr) return E_INVALIDARG;
  *text = TaskMemoryText(kpl::text::GuidToText(guid));
  return *text == nullptr ? E_OUTOFMEMORY : S_OK;
}

// The longest name a registry key may have.
constexpr size_t kMaxProgIdLength = KPL_REG_MAX_KEY_NAME;

}  // namespace

extern "C" {

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return GuidText(clsid, text); }

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return GuidText(iid, text); }

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  const std::u16string_view name(progId, kpl::WideLength(progId));
  // A ProgID names one key directly below the root: a '\' would walk into other keys.
  if (name.empty() || name.size() > kMaxProgIdLength || name.find(u'\\') != std::u16string_view::npos)
    return CO_E_CLASSSTRING;
  std::u16string text;
  if (kpl::com::ReadClassesRootText(std::u16string(name) + u"\\CLSID", text) != ERROR_SUCCESS) return CO_E_CLASSSTRING;
  GUID found;
  if (!kpl::text::GuidFromText(text, found)) return CO_E_CLASSSTRING;
  *clsid = found;
  return S_OK;
}

HRESULT CLSIDFromProgIDEx(LPCOLESTR progId, LPCLSID clsid) { return CLSIDFromProgID(progId, clsid); }

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (clsid == nullptr) return E_INVALIDARG;
  if (text == nullptr) {
    *clsid = GUID_NULL;
    return S_OK;
  }
  if (text[0] == u'{') {
    // IIDFromString reads the braced form without reading past the text's end.
    GUID found;
    if (FAILED(IIDFromString(text, &found))) return CO_E_CLASSSTRING;
    *clsid = found;
    return S_OK;
  }
  return CLSIDFromProgID(text, clsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (progId == nullptr) return E_INVALIDARG;
  *progId = nullptr;
  std::u16string text;
  const LSTATUS status = kpl::com::ReadClassesRootText(kpl::com::ClassKeyPath(clsid, u"ProgID"), text);
  if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && text.empty())) return REGDB_E_CLASSNOTREG;
  if (status != ERROR_SUCCESS) return REGDB_E_READREGDB;
  *progId = TaskMemoryText(text);
  return *progId == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // extern "C"
