// GUID text functions.
#include "kpl/text/guid.h"

#include "kpl/base/errors.h"

namespace kpl::text {
namespace {

// Converts GUIDs to and from a single spelling: 32 hex digits, four dashes and two braces, which
// makes the 38 characters counted here. Writing gives upper-case digits, reading takes either
// case. The exported functions wrap the two kpl::text functions and add null handling, buffer
// sizes and HRESULTs.
constexpr size_t kBracedLength = 38;

int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[at]; false when one is not a hex digit.
bool ReadHex(std::u16string_view text, size_t at, int digits, uint64_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[at + static_cast<size_t>(i)]);
    if (v < 0) return false;
    value = value * 16 + static_cast<uint64_t>(v);
  }
  return true;
}

// The length of a zero-terminated text, counting no further than `limit` (a longer text is simply too long).
size_t BoundedLength(const char16_t* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

}  // namespace

std::u16string GuidToText(REFGUID guid) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::u16string out = u"{";
  auto put = [&](uint64_t v, int digits) {
    // Takes the most significant digit first: put(0xAB, 2) shifts by 4 for 'A', then by 0 for 'B'.
    for (int i = digits - 1; i >= 0; --i) out += static_cast<char16_t>(kDigits[(v >> (4 * i)) & 0xF]);
  };
  put(guid.Data1, 8);
  out += u'-';
  put(guid.Data2, 4);
  out += u'-';
  put(guid.Data3, 4);
  out += u'-';
  put(guid.Data4[0], 2);
  put(guid.Data4[1], 2);
  out += u'-';
  for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
  out += u'}';
  return out;
}

bool GuidFromText(std::u16string_view text, GUID& guid) {
  // The length test has to come first, since the fixed indexes here and below rely on 38
  // characters being there.
  if (text.size() != kBracedLength || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return false;
  // Filled on the side, so the caller's guid stays unchanged when a later digit turns out bad.
  GUID g{};
  uint64_t v;
  if (!ReadHex(text, 1, 8, v)) return false;
  g.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 10, 4, v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  // The step from 22 to 25 jumps the dash at 24; the last pair ends at 36, just before the brace.
  constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kByteAt[i], 2, v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  guid = g;
  return true;
}

}  // namespace kpl::text

namespace {

HRESULT GuidFromString(LPCOLESTR text, GUID* out, HRESULT malformed) {
  if (out == nullptr) return E_INVALIDARG;
  if (text == nullptr) {
    *out = GUID_NULL;
    return S_OK;
  }
  // The limit is one above 38: a longer text counts as 39 and fails the length test, while a limit
  // of 38 would accept its first 38 characters.
  std::u16string_view view(text, kpl::text::BoundedLength(text, 39));
  return kpl::text::GuidFromText(view, *out) ? S_OK : malformed;
}

}  // namespace

extern "C" {

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
  std::u16string text = kpl::text::GuidToText(guid);
  // 38 characters plus the terminator make 39; a smaller buffer is left untouched and the result
  // is 0.
  int needed = static_cast<int>(text.size()) + 1;
  if (buffer == nullptr || size < needed) return 0;
  for (int i = 0; i < needed; ++i) buffer[i] = text.c_str()[i];
  return needed;
}

HRESULT IIDFromString(LPCOLESTR text, LPGUID iid) { return GuidFromString(text, iid, E_INVALIDARG); }

}  // extern "C"
