// The libxml2 side of the XML module: its headers, its one-time set-up, and text conversion between its
// UTF-8 strings and the UTF-16 texts of the callers.
#pragma once
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "kpl/com/bstr.h"

namespace kpl::xml {

// Initialises libxml2 once per process and makes it refuse every external resource (DTDs, entities): no
// document ever reads a file or the network behind the caller's back.
void EnsureLibxml();

inline const xmlChar* XmlChars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
inline std::string_view View(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// UTF-8 of a caller's text (a NULL BSTR is the empty text; unpaired surrogates become U+FFFD).
std::string Utf8(std::u16string_view text);
inline std::string Utf8(BSTR text) { return Utf8(kpl::com::BstrView(text)); }
// A new BSTR of a UTF-8 text; E_OUTOFMEMORY when it cannot be allocated.
HRESULT ToBstr(std::string_view utf8, BSTR* out);
HRESULT ToBstr(std::u16string_view text, BSTR* out);

}  // namespace kpl::xml
