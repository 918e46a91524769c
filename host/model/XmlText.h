// Writing XML text canonically: escaping, elements with attributes in the order given, no whitespace between
// elements. Used by the instance XML of modules and by the project file.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace host::xml {

// Escapes &, <, >, " (and, in attributes, tab, line feed and carriage return as character references).
std::u16string Escape(std::u16string_view text, bool attribute);
// Whether `name` can be an element name here (ASCII letters, digits, '_', '-', '.', first a letter or '_').
bool IsElementName(std::u16string_view name);
// Whether every character of `text` can be carried by XML 1.0 text (no lone surrogates, no control characters
// other than tab, line feed and carriage return; carriage return is kept only by escaping).
bool IsXmlCarriable(std::u16string_view text);

using Attributes = std::vector<std::pair<std::u16string, std::u16string>>;

// <name a="v" ...> or <name .../> when `empty`.
std::u16string Open(std::u16string_view name, const Attributes& attributes, bool empty = false);
std::u16string Close(std::u16string_view name);
// <name ...>escaped text</name>
std::u16string Element(std::u16string_view name, const Attributes& attributes, std::u16string_view text);

// Base64 of UTF-16LE code units and back (false for a malformed text).
std::string Base64Utf16(std::u16string_view text);
bool FromBase64Utf16(std::string_view text, std::u16string& out);
// Lower-case hex pairs without separators and back (false for a malformed text).
std::string HexBytes(const std::vector<unsigned char>& bytes);
bool FromHexBytes(std::string_view text, std::vector<unsigned char>& out);

}  // namespace host::xml
