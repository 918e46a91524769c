#include "sys/object_namespace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kpl/base/errors.h"
#include "kpl/fs/pathmap.h"

namespace kpl::named {
namespace {

// The longest file name of a folder entry.
constexpr size_t kMaxEntryName = 255;

// The folder must be ours, a real folder (no link), and private; a folder someone else made first, or a
// link planted in its place, is refused rather than used.
DWORD EnsurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return ERROR_ACCESS_DENIED;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return ERROR_ACCESS_DENIED;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return ERROR_ACCESS_DENIED;
  return 0;
}

// FNV-1a of the root's real path: distinct roots get distinct namespaces with a short, fixed-size name.
std::string RootKey(const std::string& root) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : root) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Letters, digits, '-' and '_' stay; every other UTF-16 unit becomes "%XXXX", so that no name can reach
// outside its folder or collide with another spelling.
std::string EncodeName(std::u16string_view name) {
  std::string out;
  for (char16_t c : name) {
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                 c == u'_';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char escaped[6];
      std::snprintf(escaped, sizeof escaped, "%%%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out;
}

}  // namespace

DWORD NamespaceFolder(std::string& folder) {
  const std::string root = fs::FileRoot();
  if (root.empty()) return ERROR_ACCESS_DENIED;
  const char* tmp = getenv("TMPDIR");
  std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  std::string user = base + "/kpl-objects-" + std::to_string(geteuid());
  if (DWORD err = EnsurePrivateFolder(user)) return err;
  std::string path = user + "/" + RootKey(root);
  if (DWORD err = EnsurePrivateFolder(path)) return err;
  folder = std::move(path);
  return 0;
}

DWORD ObjectPath(std::string_view kind, std::u16string_view name, std::string& path) {
  if (name.empty() || name.find(u'\0') != std::u16string_view::npos) return ERROR_INVALID_NAME;
  std::string folder;
  if (DWORD err = NamespaceFolder(folder)) return err;
  std::string entry = std::string(kind) + "." + EncodeName(name);
  if (entry.size() > kMaxEntryName) return ERROR_INVALID_NAME;
  path = folder + "/" + entry;
  return 0;
}

}  // namespace kpl::named
