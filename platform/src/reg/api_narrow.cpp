// The narrow registry calls: names and texts through the ANSI code page, then the wide calls.
#include "kpl/reg/registry_narrow.h"

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "kpl/text/codepage.h"
#include "reg/apiutil.h"

using kpl::reg::InjectedFailure;
using kpl::reg::IsText;

namespace {

// A name in UTF-16; nothing for a null name.
std::optional<std::u16string> WideName(LPCSTR name) {
  // Null stays distinct from an empty name, because the wide calls may treat them differently:
  // RegCreateKeyExW refuses a null subKey.
  if (name == nullptr) return std::nullopt;
  return kpl::text::WideFromAnsi(name);
}

// The pointer leads into the optional's own string, so callers keep that in a local variable until
// the wide call returns.
const WCHAR* Pointer(const std::optional<std::u16string>& text) { return text ? text->c_str() : nullptr; }

// `count` UTF-16 units in the ANSI code page, embedded nulls kept.
std::string AnsiBytes(const WCHAR* units, size_t count) {
  // The conversion takes an int length and fails on 0, so both cases end here with an empty
  // result.
  if (count == 0 || count > INT_MAX) return {};
  const int length = static_cast<int>(count);
  // The first call measures and the second writes. With an explicit length, nulls are converted
  // like other characters and no terminator is added.
  const int needed = WideCharToMultiByte(CP_ACP, 0, units, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, units, length, out.data(), needed, nullptr, nullptr);
  return out;
}

// The way back from AnsiBytes, with `size` counted in bytes. An empty result can also mean that
// the conversion failed.
std::u16string WideUnits(const BYTE* bytes, DWORD size) {
  if (size == 0 || size > INT_MAX) return {};
  const LPCSTR text = reinterpret_cast<LPCSTR>(bytes);
  const int length = static_cast<int>(size);
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string out(static_cast<size_t>(needed), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, length, out.data(), needed);
  return out;
}

}  // namespace

extern "C" {

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
  if (auto failure = InjectedFailure("RegCreateKeyExA")) {
    if (result != nullptr) *result = nullptr;
    return *failure;
  }
  const auto wideSubKey = WideName(subKey);
  return RegCreateKeyExW(key, Pointer(wideSubKey), reserved, nullptr, options, access, security, result,
                         disposition);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  if (auto failure = InjectedFailure("RegOpenKeyExA")) {
    if (result != nullptr) *result = nullptr;
    return *failure;
  }
  const auto wideSubKey = WideName(subKey);
  return RegOpenKeyExW(key, Pointer(wideSubKey), options, access, result);
}

// Text is converted, so its size in ANSI bytes is known only after reading it whole; even a call
// that just asks for the size does that.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (auto failure = InjectedFailure("RegQueryValueExA")) return *failure;
  if (reserved != nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
  const auto wideName = WideName(name);
  // The value may change between asking its size and reading it: ask again then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD storedType = REG_NONE, storedSize = 0;
    LSTATUS s = RegQueryValueExW(key, Pointer(wideName), nullptr, &storedType, nullptr, &storedSize);
    if (s != ERROR_SUCCESS) return s;
    // Other types need no conversion and go straight into the caller's buffers.
    if (!IsText(storedType)) return RegQueryValueExW(key, Pointer(wideName), nullptr, type, data, size);
    // The 2 extra bytes keep the buffer from being empty for a zero-length value, whose null
    // pointer would turn the read into a size query.
    std::vector<BYTE> stored(storedSize + 2);
    DWORD readSize = static_cast<DWORD>(stored.size());
    s = RegQueryValueExW(key, Pointer(wideName), nullptr, &storedType, stored.data(), &readSize);
    if (s == ERROR_MORE_DATA) continue;
    if (s != ERROR_SUCCESS) return s;
    // The value stopped being text between the two calls; the next round takes the branch for
    // other types.
    if (!IsText(storedType)) continue;
    // Three stored units, "AB" and its null, are 6 bytes here and become 3 ANSI bytes.
    const std::string text = AnsiBytes(reinterpret_cast<const WCHAR*>(stored.data()), readSize / 2);
    const DWORD needed = static_cast<DWORD>(text.size());
    if (type != nullptr) *type = storedType;
    if (data == nullptr) {
      if (size != nullptr) *size = needed;
      return ERROR_SUCCESS;
    }
    // Compared before *size is overwritten. A buffer that is too small stays untouched, and the
    // caller gets the size needed.
    const bool fits = *size >= needed;
    *size = needed;
    if (!fits) return ERROR_MORE_DATA;
    text.copy(reinterpret_cast<char*>(data), text.size());
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

// Text is widened before it is stored, and the size passed on is that of the converted text: the 3
// bytes of "AB" with its null become 6. Other types pass through unchanged.
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  if (auto failure = InjectedFailure("RegSetValueExA")) return *failure;
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  const auto wideName = WideName(name);
  if (!IsText(type)) return RegSetValueExW(key, Pointer(wideName), reserved, type, data, size);
  const std::u16string units = WideUnits(data, size);
  return RegSetValueExW(key, Pointer(wideName), reserved, type, reinterpret_cast<const BYTE*>(units.data()),
                        static_cast<DWORD>(units.size() * sizeof(char16_t)));
}

}  // extern "C"
