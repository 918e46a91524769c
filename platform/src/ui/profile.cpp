// The application profile in the registry: HKEY_CURRENT_USER\Software\<registry key>\<profile>\<section>.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kpl/reg/registry.h"
#include "kpl/ui/app.h"

namespace {

// The profile's path below HKEY_CURRENT_USER, or nothing without a registry key or profile name.
std::optional<std::u16string> ProfilePath(const CWinApp& app) {
  // The application name stands in for a null profile name; an empty profile name is not replaced
  // and gives nothing.
  LPCWSTR profile = app.m_pszProfileName != nullptr ? app.m_pszProfileName : app.m_pszAppName;
  if (app.m_pszRegistryKey == nullptr || app.m_pszRegistryKey[0] == 0 || profile == nullptr || profile[0] == 0)
    return std::nullopt;
  return u"Software\\" + std::u16string(app.m_pszRegistryKey) + u"\\" + profile;
}

// Opens (or with `create`, creates) a section's key; null on failure.
HKEY OpenSection(const CWinApp& app, LPCWSTR section, bool create) {
  std::optional<std::u16string> path = ProfilePath(app);
  // An empty section is refused because the path would then lead to the profile key itself.
  if (!path || section == nullptr || section[0] == 0) return nullptr;
  *path += u"\\";
  *path += section;
  HKEY key = nullptr;
  // Creating also makes the missing keys above the section; opening for reading leaves the
  // registry as it is.
  const LSTATUS status = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                  nullptr, &key, nullptr)
                                : RegOpenKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, KEY_READ, &key);
  return status == ERROR_SUCCESS ? key : nullptr;
}

// A registry value as raw bytes, which may have any length and need not end in a terminator;
// TextOf and GetProfileInt check the type before they interpret it.
struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Reads a value of a section; nothing when the section or value is missing.
std::optional<Value> ReadValue(const CWinApp& app, LPCWSTR section, LPCWSTR entry) {
  HKEY key = OpenSection(app, section, false);
  if (key == nullptr) return std::nullopt;
  Value value;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, entry, nullptr, &value.type, nullptr, &size);
  // The value may change between asking its size and reading it; ask again then.
  for (int attempt = 0; status == ERROR_SUCCESS && attempt < 4; ++attempt) {
    value.data.resize(size);
    status = RegQueryValueExW(key, entry, nullptr, &value.type, value.data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      status = ERROR_SUCCESS;
      continue;
    }
    // After the read, size holds the bytes really stored, which can be fewer than the buffer had
    // room for.
    value.data.resize(size);
    break;
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// The text of a REG_SZ or REG_EXPAND_SZ value, up to its first terminator.
std::optional<std::u16string> TextOf(const Value& value) {
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return std::nullopt;
  // An odd last byte is dropped: 5 bytes give 2 characters.
  std::u16string text(value.data.size() / sizeof(char16_t), u'\0');
  // Characters are put together from little-endian byte pairs: 41 00 becomes 0x0041, the letter A.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

// A decimal number with an optional sign, between blanks; within the range of a 32-bit value.
std::optional<UINT> DecimalOf(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t number = 0;
  for (char16_t c : text) {
    // One foreign character refuses the whole text, so "12px" gives nothing and not 12.
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c - u'0');
    // Checked after each digit, so number is at most 4294967295 before the next multiplication and
    // int64_t cannot overflow, however long the text is.
    if (number > UINT32_MAX) return std::nullopt;
  }
  // Negative numbers go down to -2147483648. A result such as -1 comes back as 4294967295, which
  // is -1 again once the caller stores it in an int.
  if (negative && number > static_cast<int64_t>(INT32_MAX) + 1) return std::nullopt;
  return static_cast<UINT>(negative ? -number : number);
}

}  // namespace

// Creates the key if it is missing. The caller owns it and must close it with RegCloseKey; null
// means no registry key or profile name, or a failed call.
HKEY CWinApp::GetAppRegistryKey() {
  std::optional<std::u16string> path = ProfilePath(*this);
  if (!path) return nullptr;
  HKEY key = nullptr;
  return RegCreateKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
                 ERROR_SUCCESS
             ? key
             : nullptr;
}

// Creates a missing section as well; the caller closes the key.
HKEY CWinApp::GetSectionKey(LPCWSTR section) { return OpenSection(*this, section, true); }

// Takes a 4-byte REG_DWORD or a decimal text; everything else, also a number out of range, gives
// the default. The bytes 2C 01 00 00 give 300, and so does the text "300".
UINT CWinApp::GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue) {
  std::optional<Value> value = ReadValue(*this, section, entry);
  if (!value) return static_cast<UINT>(defaultValue);
  if (value->type == REG_DWORD && value->data.size() == sizeof(DWORD))
    return static_cast<UINT>(value->data[0] | (value->data[1] << 8) | (value->data[2] << 16) |
                             (static_cast<DWORD>(value->data[3]) << 24));
  std::optional<std::u16string> text = TextOf(*value);
  std::optional<UINT> number = text ? DecimalOf(*text) : std::nullopt;
  return number ? *number : static_cast<UINT>(defaultValue);
}

// A negative value is stored as its 32-bit pattern, so -1 becomes 4294967295 and GetProfileInt
// gives back the same bits.
BOOL CWinApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value) {
  HKEY key = OpenSection(*this, section, true);
  if (key == nullptr) return FALSE;
  const DWORD data = static_cast<DWORD>(value);
  const LSTATUS status =
      RegSetValueExW(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue) {
  std::optional<Value> value = ReadValue(*this, section, entry);
  std::optional<std::u16string> text = value ? TextOf(*value) : std::nullopt;
  // A stored empty string is returned as such; the default is for a missing value or one that is
  // not text, such as a REG_DWORD.
  return text ? CString(text->c_str()) : CString(defaultValue);
}

BOOL CWinApp::WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value) {
  if (entry == nullptr) {
    // The whole section goes; a section that is not there is gone already.
    if (section == nullptr || section[0] == 0) return FALSE;
    HKEY appKey = nullptr;
    std::optional<std::u16string> path = ProfilePath(*this);
    if (!path) return FALSE;
    // Opened and not created, so removing a section does not make a profile key.
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, KEY_ALL_ACCESS, &appKey);
    if (status == ERROR_FILE_NOT_FOUND) return TRUE;
    if (status != ERROR_SUCCESS) return FALSE;
    // Removes the section together with all keys below it.
    status = RegDeleteTreeW(appKey, section);
    RegCloseKey(appKey);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  if (value == nullptr) {
    HKEY key = OpenSection(*this, section, false);
    if (key == nullptr) return ProfilePath(*this).has_value();  // no section: the entry is gone already
    const LSTATUS status = RegDeleteValueW(key, entry);
    RegCloseKey(key);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  HKEY key = OpenSection(*this, section, true);
  if (key == nullptr) return FALSE;
  const std::u16string text(value);
  // The size is in bytes and counts the terminator: "on" takes (2 + 1) * 2 = 6.
  const LSTATUS status = RegSetValueExW(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}
