/*
 * Turns values into text that XML can carry and reads them back: markup with escaped content,
 * VARIANT values as text, UTF-16 text as Base64 and bytes as hex digits. Tags are built by Open
 * and Close, and Element joins them around escaped text. PropertyValueText accepts a text only
 * after PropertyValueOf has read it back to an equal value, so the two must change together. The
 * readers report bad input by returning false, and no function keeps state between calls.
 */
#include "XmlText.h"

#include <charconv>
#include <cmath>

namespace host::xml {

// An XML reader turns a bare carriage return into a line feed, and a bare tab or line feed in an
// attribute into a blank; written as references they survive. An attribute value of a, tab, b
// becomes a&#9;b. Escaping every '>' also keeps "]]>" out of character data.
std::u16string Escape(std::u16string_view text, bool attribute) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += attribute ? u"&quot;" : u"\""; break;
      case u'\r': out += u"&#13;"; break;
      case u'\t': out += attribute ? u"&#9;" : u"\t"; break;
      case u'\n': out += attribute ? u"&#10;" : u"\n"; break;
      default: out += c;
    }
  }
  return out;
}

// Narrower than XML itself: ASCII only and no colon. Names beginning with "xml" in any case are
// refused because XML reserves them.
bool IsElementName(std::u16string_view name) {
  if (name.empty()) return false;
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
  if (!letter(name[0])) return false;
  if (name.size() >= 3 && (name[0] == u'x' || name[0] == u'X') && (name[1] == u'm' || name[1] == u'M') &&
      (name[2] == u'l' || name[2] == u'L'))
    return false;
  for (char16_t c : name)
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'-' && c != u'.') return false;
  return true;
}

bool IsXmlCarriable(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate passes only with a low one right after it, and both are consumed: D83D DE00
    // is accepted, D83D alone is not.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

// Only the values are escaped. The name and the keys are written as given, so they must already be
// valid XML names.
std::u16string Open(std::u16string_view name, const Attributes& attributes, bool empty) {
  std::u16string out = u"<";
  out += name;
  for (const auto& [key, value] : attributes) {
    out += u' ';
    out += key;
    out += u"=\"";
    out += Escape(value, true);
    out += u'"';
  }
  out += empty ? u"/>" : u">";
  return out;
}

std::u16string Close(std::u16string_view name) {
  std::u16string out = u"</";
  out += name;
  return out + u">";
}

std::u16string Element(std::u16string_view name, const Attributes& attributes, std::u16string_view text) {
  if (text.empty()) return Open(name, attributes, true);
  return Open(name, attributes) + Escape(text, false) + Close(name);
}

namespace {
// Whether `value`, read from the text `source`, lost a fraction the text gives ("2.5" read as a whole number 2,
// "1.00005" as a currency of four decimals): the value a save writes back would not be the one the text means.
// Real types round by nature, and a text no real reads (a word a type takes) has no fraction to lose.
bool Rounded(const VARIANT& source, const VARIANT& value) {
  switch (value.vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8:
    case VT_INT: case VT_UINT: case VT_CY: break;
    default: return false;
  }
  // Both sides are compared as doubles: "2.5" read as VT_I4 gives 2, and 2.5 differs from 2.0. If
  // either conversion fails, nothing counts as lost.
  CComVariant given, kept;
  if (FAILED(VariantChangeType(&given, &source, 0, VT_R8)) || FAILED(VariantChangeType(&kept, &value, 0, VT_R8)))
    return false;
  return given.vt == VT_R8 && kept.vt == VT_R8 && given.dblVal != kept.dblVal;
}
}  // namespace

// Passing the length keeps embedded null characters; the returned CComVariant owns the string and
// frees it.
CComVariant WholeText(std::u16string_view text) {
  CComVariant value;
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return value;
}

// Empty and null types accept only empty text. On false, value may still hold a rounded result, so
// it counts only after true.
bool PropertyValueOf(const std::u16string& text, VARTYPE vt, CComVariant& value) {
  value.Clear();
  if (vt == VT_EMPTY || vt == VT_NULL) {
    value.vt = vt;
    return text.empty();
  }
  const CComVariant source = WholeText(text);
  return SUCCEEDED(VariantChangeType(&value, &source, 0, vt)) && value.vt == vt && !Rounded(source, value);
}

bool PropertyValueText(const VARIANT& value, std::u16string& text) {
  text.clear();
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return true;
  const bool real = value.vt == VT_R4 || value.vt == VT_R8;
  if (real) {
    const double number = value.vt == VT_R4 ? value.fltVal : value.dblVal;
    // Infinities and NaN get no text.
    if (!std::isfinite(number)) return false;
    // The shortest text that reads back as the same value; for a float whose shortest text a reader rounds
    // otherwise (it reads through a double), the double's, which is exact.
    char buffer[64];
    // A VT_R4 of 0.1 passes at once as "0.1"; the longer double form, 0.10000000149011612, is
    // tried only if the float's text does not read back equal.
    for (const bool asFloat : {value.vt == VT_R4, false}) {
      const std::to_chars_result written = asFloat ? std::to_chars(buffer, buffer + sizeof buffer, value.fltVal)
                                                   : std::to_chars(buffer, buffer + sizeof buffer, number);
      text.assign(buffer, written.ptr);
      CComVariant back;
      if (PropertyValueOf(text, value.vt, back) && kpl::com::VariantsEqual(back, value)) return true;
    }
    return false;
  }
  CComVariant converted;
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR)) || converted.vt != VT_BSTR) return false;
  text.assign(converted.bstrVal, SysStringLen(converted.bstrVal));
  CComVariant back;
  // A false here leaves the rejected text in place, so callers go by the result.
  return PropertyValueOf(text, value.vt, back) && kpl::com::VariantsEqual(back, value);
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

// Each UTF-16 unit goes in low byte first, whatever the machine's byte order: "A" is the bytes 41
// 00 and becomes "QQA=".
std::string Base64Utf16(std::u16string_view text) {
  std::vector<unsigned char> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<unsigned char>(c & 0xFF));
    bytes.push_back(static_cast<unsigned char>(c >> 8));
  }
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned value = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
  }
  return out;
}

// Strict: no blanks or line breaks, and out stays unchanged on false.
bool FromBase64Utf16(std::string_view text, std::u16string& out) {
  if (text.size() % 4 != 0) return false;
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < text.size(); i += 4) {
    int s[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<size_t>(k)];
      // Padding may stand only in the last two places of the final group; a character after it, as
      // in "QQ=A", is refused below.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        s[k] = 0;
        ++pad;
        continue;
      }
      if (pad != 0) return false;
      s[k] = Sextet(c);
      if (s[k] < 0) return false;
    }
    const unsigned value = (static_cast<unsigned>(s[0]) << 18) | (static_cast<unsigned>(s[1]) << 12) |
                           (static_cast<unsigned>(s[2]) << 6) | static_cast<unsigned>(s[3]);
    bytes.push_back(static_cast<unsigned char>(value >> 16));
    if (pad < 2) bytes.push_back(static_cast<unsigned char>(value >> 8));
    if (pad < 1) bytes.push_back(static_cast<unsigned char>(value));
  }
  // UTF-16 needs whole pairs: "QQ==" decodes to one byte and is refused.
  if (bytes.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < bytes.size(); i += 2) out += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return true;
}

std::string HexBytes(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Takes digits of either case, so "4aF0" gives 4A F0. An odd length fails before out is touched,
// while a bad digit leaves the bytes read before it.
bool FromHexBytes(std::string_view text, std::vector<unsigned char>& out) {
  if (text.size() % 2 != 0) return false;
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hex(text[i]), low = hex(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

}  // namespace host::xml
