// Writing XML text canonically: escaping, elements with attributes in the order given, no whitespace between
// elements. Used by the instance XML of modules and by the project file.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "kpl/com.h"

namespace host::xml {

// Escapes &, <, >, " (and, in attributes, tab, line feed and carriage return as character references).
std::u16string Escape(std::u16string_view text, bool attribute);
// Whether `name` can be an element name here (ASCII letters, digits, '_', '-', '.', first a letter or '_').
bool IsElementName(std::u16string_view name);
// Whether every character of `text` can be carried by XML 1.0 text (no lone surrogates, no control characters
// other than tab, line feed and carriage return; carriage return is kept only by escaping).
bool IsXmlCarriable(std::u16string_view text);

// The text the project file keeps for a property's value of a type other than VT_BSTR: empty for VT_EMPTY and
// VT_NULL, else the shortest decimal text that reads back (VariantChangeType from VT_BSTR) as the same value;
// false for a value no text can carry (an array, an interface, a date, an infinity or NaN, ...), which the file
// cannot keep.
bool PropertyValueText(const VARIANT& value, std::u16string& text);
// The value of type `vt` a property's text stands for, as PropertyValueText writes it; false when it stands for
// none (text given for VT_EMPTY or VT_NULL, a number out of the type's range, a fraction for a whole-number or
// currency type that would be rounded, no number).
bool PropertyValueOf(const std::u16string& text, VARTYPE vt, CComVariant& value);

// `text` as a VT_BSTR variant of its full length: a NUL it holds (which base64 carries) is kept, where a variant
// made from a CComBSTR would copy the text only up to it.
CComVariant WholeText(std::u16string_view text);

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
