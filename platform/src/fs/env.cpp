// The environment table: GetEnvironmentVariableW, SetEnvironmentVariableW, ExpandEnvironmentStringsW.
#include "kpl/fs/env.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "fs/fold.h"
#include "fs/results.h"
#include "kpl/base/utf.h"
#include "kpl/test/files.h"

namespace kpl::fs {
namespace {

// Keeps an in-process table of environment variables and answers the three Win32 calls from it.
// Names that CompareFolded finds equal share one entry. The first lookup or change after start or
// a reset fills in the special folders; a name still missing is then looked up in the host's
// environment and the answer kept, even when there is none. Changes go into the table alone, so
// the host's own environment is never written.
struct NameLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return CompareFolded(a, b) < 0; }
};

// Folders the deliverables locate through the environment, answered in Windows form under the root.
constexpr std::pair<std::u16string_view, std::u16string_view> kSpecial[] = {
    {u"SystemRoot", u"C:\\Windows"},     {u"windir", u"C:\\Windows"},
    {u"PROGRAMDATA", u"C:\\ProgramData"}, {u"TEMP", u"C:\\Temp"},
    {u"TMP", u"C:\\Temp"},               {u"ProgramFiles", u"C:\\Program Files"},
    {u"USERPROFILE", u"C:\\Users\\User"}, {u"PUBLIC", u"C:\\Users\\Public"},
};

// One lock covers the map and the loaded flag, and each public method holds it for its whole run.
// An entry without a value means the name is known to be absent, either deleted or not found on
// the host, and that stops a second host lookup.
class Environment {
 public:
  std::optional<std::u16string> Get(std::u16string_view name) {
    std::lock_guard<std::mutex> guard(lock_);
    Load();
    std::u16string key(name);
    auto it = values_.find(key);
    if (it == values_.end()) {
      // First use of a name that is not special: the host's value, if it has one, is taken once.
      std::string narrow;
      const char* host = Utf8FromUtf16Strict(name, narrow) ? getenv(narrow.c_str()) : nullptr;
      std::optional<std::u16string> value;
      if (host != nullptr) value = Utf16FromUtf8(host);
      it = values_.emplace(std::move(key), std::move(value)).first;
    }
    return it->second;
  }

  void Set(std::u16string_view name, std::optional<std::u16string> value) {
    std::lock_guard<std::mutex> guard(lock_);
    // Seeding must come before the change: Load overwrites the special names, so a TEMP set first
    // would be lost at the next call.
    Load();
    values_.insert_or_assign(std::u16string(name), std::move(value));  // null: deleted, also for the host's
  }

  void Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    values_.clear();
    // Makes the next Get or Set seed the special folders again and consult the host afresh.
    loaded_ = false;
  }

 private:
  // The caller must hold lock_.
  void Load() {
    if (loaded_) return;
    for (const auto& [name, value] : kSpecial) values_.insert_or_assign(std::u16string(name), std::u16string(value));
    loaded_ = true;
  }

  std::mutex lock_;
  bool loaded_ = false;
  std::map<std::u16string, std::optional<std::u16string>, NameLess> values_;
};

Environment& TheEnvironment() {
  // Never deleted, so calls made while static objects are being destroyed still find a working
  // table.
  static Environment* environment = new Environment;
  return *environment;
}

bool ValidName(LPCWSTR name) {
  if (name == nullptr || name[0] == 0) return false;
  for (const WCHAR* p = name + 1; *p != 0; ++p)  // "=C:" style names begin with '='
    if (*p == u'=') return false;
  return true;
}

}  // namespace
}  // namespace kpl::fs

namespace kpl::test {
void resetEnvironment() { fs::TheEnvironment().Reset(); }
}  // namespace kpl::test

using namespace kpl::fs;

extern "C" DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!ValidName(name)) return Fail(ERROR_ENVVAR_NOT_FOUND, 0u);
  std::optional<std::u16string> value = TheEnvironment().Get(name);
  if (!value) return Fail(ERROR_ENVVAR_NOT_FOUND, 0u);
  SetLastError(ERROR_SUCCESS);  // an empty value also answers 0
  return CopyOut(*value, buffer, size);
}

extern "C" BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!ValidName(name)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  TheEnvironment().Set(name, value != nullptr ? std::optional<std::u16string>(value) : std::nullopt);
  return TRUE;
}

extern "C" DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (source == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0u);
  std::u16string_view text = source;
  std::u16string result;
  while (!text.empty()) {
    size_t open = text.find(u'%');
    // For "100%%TEMP%" the first pair of signs encloses an empty name, so one '%' is kept and the
    // second opens "%TEMP%", giving "100%C:\Temp".
    size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      result += text;
      break;
    }
    result += text.substr(0, open);
    std::u16string name(text.substr(open + 1, close - open - 1));
    std::optional<std::u16string> value;
    if (ValidName(name.c_str())) value = TheEnvironment().Get(name);
    if (value) {
      // The value goes straight to the result and is not scanned again, so a '%' inside it stays
      // as it is.
      result += *value;
      text.remove_prefix(close + 1);
    } else {  // left as written; the closing '%' may open the next name
      result += text.substr(open, close - open);
      text.remove_prefix(close);
    }
  }
  // Counts the terminator: "%TEMP%" expands to 7 characters and returns 8. If the buffer is
  // smaller, nothing is written and the caller learns the size to allocate.
  DWORD needed = static_cast<DWORD>(result.size() + 1);
  if (destination != nullptr && size >= needed) CopyOut(result, destination, size);
  return needed;
}
