// Applying registry scripts: replacements and value data are worked out for the whole script first, so that
// a bad value writes nothing; then the keys are written or removed.
#include "kpl/reg/rgs.h"

#include <string>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/reg/batch.h"
#include "kpl/base/utf.h"
#include "kpl/reg/registry.h"
#include "kpl/text/cstring.h"

namespace kpl::reg {
namespace {

// One value in the byte form that goes to the registry; the type decides how the bytes were built.
struct Data {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

struct ResolvedValue {
  std::u16string name;
  Data data;
};

// A script key after replacement. It holds its subkeys by value, so a resolved tree owns all its
// text and no longer depends on the script or the replacements.
struct ResolvedKey {
  ScriptKey::Mode mode = ScriptKey::Mode::Normal;
  std::u16string name;
  bool hasDefault = false;
  Data defaultData;
  std::vector<ResolvedValue> values;
  std::vector<ResolvedKey> subkeys;
};

struct ResolvedRoot {
  HKEY root;
  std::vector<ResolvedKey> keys;
};

class Resolver {
 public:
  explicit Resolver(const ScriptReplacements& replacements) : replacements_(replacements) {}

  // Appends a root only once all its keys are resolved. After a failure, out may still hold
  // earlier roots, so the caller must not use it.
  bool Resolve(const RegistryScript& script, std::vector<ResolvedRoot>& out) {
    for (const ScriptRoot& root : script.roots) {
      ResolvedRoot resolved{root.root, {}};
      for (const ScriptKey& key : root.keys) {
        // The key is added first and filled in place. The reference stays good because the
        // recursion below appends only to that key's own lists.
        resolved.keys.emplace_back();
        if (!ResolveKey(key, resolved.keys.back())) return false;
      }
      out.push_back(std::move(resolved));
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool ResolveKey(const ScriptKey& key, ResolvedKey& out) {
    out.mode = key.mode;
    if (!Replace(key.name, out.name)) return false;
    // Checked after replacement, since a replacement can bring in a backslash or leave nothing.
    // Each script key must be exactly one level: Register and Unregister pass the name on as a
    // path relative to the parent.
    if (out.name.empty() || out.name.find(u'\\') != std::u16string::npos)
      return Fail("the key name '" + Utf8FromUtf16(out.name) + "' is empty or holds a '\\'");
    out.hasDefault = key.hasDefault;
    if (key.hasDefault && !ResolveData(key.defaultValue, out.defaultData)) return false;
    for (const ScriptNamedValue& value : key.values) {
      ResolvedValue resolved;
      if (!Replace(value.name, resolved.name) || !ResolveData(value.value, resolved.data)) return false;
      out.values.push_back(std::move(resolved));
    }
    for (const ScriptKey& subkey : key.subkeys) {
      out.subkeys.emplace_back();
      if (!ResolveKey(subkey, out.subkeys.back())) return false;
    }
    return true;
  }

  bool ResolveData(const ScriptValue& value, Data& out) {
    std::u16string text;
    if (!Replace(value.text, text)) return false;
    out.type = value.type;
    switch (value.type) {
      case REG_SZ: {
        // Room for the text and its terminator. The resize fills with zeros and the loop leaves
        // the last two bytes alone, so they are the terminator: "ab" gives 61 00 62 00 00 00.
        out.bytes.resize((text.size() + 1) * sizeof(char16_t));
        for (size_t i = 0; i < text.size(); ++i) {
          out.bytes[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
          out.bytes[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
        }
        return true;
      }
      case REG_DWORD: {
        DWORD number = 0;
        if (!ReadNumber(text, number)) return Fail("'" + Utf8FromUtf16(text) + "' is not a 32-bit number");
        // Lowest byte first, whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
        for (int i = 0; i < 4; ++i) out.bytes.push_back(static_cast<BYTE>(number >> (8 * i)));
        return true;
      }
      case REG_BINARY: {
        // The even length must be settled before the loop, which reads two digits at a time. Empty
        // text passes and gives a value with no bytes.
        if (text.size() % 2 != 0) return Fail("binary data has an odd number of hex digits");
        for (size_t i = 0; i < text.size(); i += 2) {
          const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
          if (high < 0 || low < 0) return Fail("binary data holds a character that is no hex digit");
          out.bytes.push_back(static_cast<BYTE>(high * 16 + low));
        }
        return true;
      }
      default:
        return Fail("unknown value type");
    }
  }

  static int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // Decimal or 0x hexadecimal, up to 0xFFFFFFFF.
  static bool ReadNumber(std::u16string_view text, DWORD& number) {
    uint64_t value = 0;
    int base = 10;
    // A bare "0x" is too short to count as a prefix, so it is read as decimal and fails at the
    // 'x'.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
      base = 16;
      text.remove_prefix(2);
    }
    // The cap keeps the sum below from overflowing 64 bits: ten hex digits need 40 bits at most.
    // Leading zeros count towards it, so eleven digits are refused even when the number is small.
    if (text.empty() || text.size() > 10) return false;
    for (char16_t c : text) {
      const int digit = HexDigit(c);
      // HexDigit serves both bases; in decimal text an 'a' gives 10, which this test turns away.
      if (digit < 0 || digit >= base) return false;
      value = value * base + static_cast<uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFull) return false;
    number = static_cast<DWORD>(value);
    return true;
  }

  // Copies text to out with each %name% replaced and "%%" turned into a single '%'. With DIR
  // standing for "app", "%DIR%\100%%" becomes "app\100%". Inserted text is not scanned again, so a
  // '%' within a replacement stays as it is.
  bool Replace(std::u16string_view text, std::u16string& out) {
    out.clear();
    size_t at = 0;
    while (at < text.size()) {
      const size_t percent = text.find(u'%', at);
      if (percent == std::u16string_view::npos) {
        out.append(text.substr(at));
        break;
      }
      out.append(text.substr(at, percent - at));
      const size_t close = text.find(u'%', percent + 1);
      if (close == std::u16string_view::npos) return Fail("a '%' without its closing '%'");
      const std::u16string_view name = text.substr(percent + 1, close - percent - 1);
      if (name.empty()) {
        out.push_back(u'%');
      } else {
        const std::u16string* found = Find(name);
        if (found == nullptr) return Fail("no replacement for %" + Utf8FromUtf16(name) + "%");
        out.append(*found);
      }
      at = close + 1;
    }
    return true;
  }

  // Names match without regard to case, and the first match in the container's order wins. The
  // pointer leads into the caller's replacements; null means no such name.
  const std::u16string* Find(std::u16string_view name) const {
    for (const auto& [key, value] : replacements_)
      if (kpl::text::CompareNoCase(key, name) == 0) return &value;
    return nullptr;
  }

  // Answers false so that a check can record its message and leave in one statement.
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

  // Held by reference: the replacements must outlive the resolver.
  const ScriptReplacements& replacements_;
  std::string error_;
};

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// A null name writes the key's default value.
LSTATUS SetValue(HKEY key, const char16_t* name, const Data& data) {
  return RegSetValueExW(key, name, 0, data.type, data.bytes.data(), static_cast<DWORD>(data.bytes.size()));
}

// Writes a key, then its values, then its subkeys, stopping at the first failure. It undoes
// nothing itself; ApplyRegistryScript cleans up.
LSTATUS Register(HKEY parent, const ResolvedKey& key) {
  if (key.mode == ScriptKey::Mode::Delete) {
    const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
    // A key that is already gone is what the script asked for, so it counts as success. Values and
    // subkeys listed under a Delete key are not looked at.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
  }
  // The old tree goes first, so that values and subkeys the script doesn't mention do not survive
  // into the key created below.
  if (key.mode == ScriptKey::Mode::ForceRemove) {
    const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
  }
  HKEY handle = nullptr;
  LSTATUS status = RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return status;
  if (key.hasDefault) status = SetValue(handle, nullptr, key.defaultData);
  // The loops test status instead of returning, so the handle is closed on the failure path too.
  for (size_t i = 0; status == ERROR_SUCCESS && i < key.values.size(); ++i)
    status = SetValue(handle, key.values[i].name.c_str(), key.values[i].data);
  for (size_t i = 0; status == ERROR_SUCCESS && i < key.subkeys.size(); ++i) status = Register(handle, key.subkeys[i]);
  RegCloseKey(handle);
  return status;
}

// Keeps going after a failure, so that as much as possible is removed; answers the first failure.
LSTATUS Unregister(HKEY parent, const ResolvedKey& key) {
  // Registering only removed this key, so there is nothing of the script's to take away.
  if (key.mode == ScriptKey::Mode::Delete) return ERROR_SUCCESS;
  HKEY handle = nullptr;
  LSTATUS status = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &handle);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  LSTATUS first = ERROR_SUCCESS;
  // A missing key or value is no failure here: the goal is that it be gone.
  auto note = [&first](LSTATUS s) {
    if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND && first == ERROR_SUCCESS) first = s;
  };
  // Subkeys go before the count below; one that is still there would keep this key from being
  // empty.
  for (const ResolvedKey& subkey : key.subkeys) note(Unregister(handle, subkey));
  // Named values are removed even from a NoRemove key; only its default value and the key itself
  // stay.
  for (const ResolvedValue& value : key.values) note(RegDeleteValueW(handle, value.name.c_str()));
  bool empty = false;
  if (key.mode != ScriptKey::Mode::NoRemove) {
    if (key.hasDefault) note(RegDeleteValueW(handle, nullptr));
    DWORD subkeys = 0, values = 0;
    status = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr);
    note(status);
    // The key goes only when nothing is left in it, so entries added by others keep it alive. This
    // holds for ForceRemove keys too: their whole tree is cleared when registering, not here.
    empty = status == ERROR_SUCCESS && subkeys == 0 && values == 0;
  }
  RegCloseKey(handle);
  if (empty) note(RegDeleteKeyW(parent, key.name.c_str()));
  return first;
}

LSTATUS UnregisterAll(const std::vector<ResolvedRoot>& roots) {
  LSTATUS first = ERROR_SUCCESS;
  for (const ResolvedRoot& root : roots)
    for (const ResolvedKey& key : root.keys) {
      const LSTATUS status = Unregister(root.root, key);
      if (first == ERROR_SUCCESS) first = status;
    }
  return first;
}

void JournalError(std::string_view api, const std::string& message) {
  kpl::Journal("registry script", api, Utf16FromUtf8(message));
}

}  // namespace

// Resolves the whole script, then registers or unregisters it. A script that cannot be resolved is
// journalled and answered with DISP_E_EXCEPTION before any registry call.
HRESULT ApplyRegistryScript(const RegistryScript& script, const ScriptReplacements& replacements, bool registering) {
  std::vector<ResolvedRoot> roots;
  Resolver resolver(replacements);
  if (!resolver.Resolve(script, roots)) {
    JournalError("apply", resolver.error());
    return DISP_E_EXCEPTION;
  }
  // The whole script is one registration transaction: one write of the store.
  ChangeBatch batch;
  if (!registering) {
    const LSTATUS status = UnregisterAll(roots);
    // Ended even after a failed removal, so that what could be removed is still written. The
    // removal's failure takes precedence over the write's.
    const LSTATUS written = batch.End();
    return FromStatus(status != ERROR_SUCCESS ? status : written);
  }
  for (const ResolvedRoot& root : roots)
    for (const ResolvedKey& key : root.keys) {
      const LSTATUS status = Register(root.root, key);
      if (status != ERROR_SUCCESS) {
        // Works through the whole script, not just the keys reached so far; those that don't exist
        // are passed over. The caller gets the status that stopped the registration, not that of
        // the clean-up or the write.
        UnregisterAll(roots);
        batch.End();
        return FromStatus(status);
      }
    }
  return FromStatus(batch.End());
}

// A parse error and a resolving error give the same HRESULT; the journal entry tells them apart.
HRESULT RunRegistryScript(std::u16string_view text, const ScriptReplacements& replacements, bool registering) {
  RegistryScript script;
  std::string error;
  if (!ParseRegistryScript(text, script, &error)) {
    JournalError("parse", error);
    return DISP_E_EXCEPTION;
  }
  return ApplyRegistryScript(script, replacements, registering);
}

}  // namespace kpl::reg
