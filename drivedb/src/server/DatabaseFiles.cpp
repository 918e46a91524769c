#include "server/DatabaseFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "core/Text.h"
#include "kpl/fs/pathmap.h"
#include "kpl/win32.h"
#include "server/Files.h"

namespace drivedb {
namespace {

constexpr char16_t kPathsKey[] = u"SOFTWARE\\Corvane Zovuvorire\\QXDrvDBMgr\\Paths";
constexpr char kMarker[] = "drive database of template ";

// Creates every folder of `folder` that is missing. `made` holds the folders already there, so that the many
// database files of one folder look each of its parents up once; `created` those this pass created.
bool CreateFolders(const std::u16string& folder, std::set<std::u16string>& made,
                   std::set<std::u16string>* created = nullptr) {
  for (size_t at = folder.find(u'\\', 3); ; at = folder.find(u'\\', at + 1)) {
    const std::u16string part = folder.substr(0, at);
    if (made.count(part) == 0) {
      if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (!CreateDirectoryW(part.c_str(), nullptr)) return false;
        if (created != nullptr) created->insert(part);
      }
      made.insert(part);
    }
    if (at == std::u16string::npos) return true;
  }
}

std::u16string FolderOf(const std::u16string& path) { return path.substr(0, path.find_last_of(u'\\')); }

// The database root opened once in the file system itself, to find the files that already hold their content
// without mapping each path through the platform's file layer, which every server start would otherwise do for
// every database. Only what is certainly the same file counts: a path through a link, a name spelled
// otherwise, anything but a plain file or anything unreadable is left to the platform's calls, which decide as
// they always did (and repair a missing or altered file).
class DatabaseFolder {
 public:
  explicit DatabaseFolder(const std::u16string& root) {
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(root);
    if (mapped && mapped.exists) folder_ = open(mapped.posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~DatabaseFolder() {
    if (folder_ >= 0) close(folder_);
  }
  DatabaseFolder(const DatabaseFolder&) = delete;
  DatabaseFolder& operator=(const DatabaseFolder&) = delete;

  // Whether the file `relative` (below the root, backslashes between its parts) holds exactly `content`.
  bool Holds(const std::u16string& relative, const std::string& content) const {
    if (folder_ < 0) return false;
    std::string path = Utf8(relative);
    for (char& c : path)
      if (c == '\\') c = '/';
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int file = static_cast<int>(syscall(SYS_openat2, folder_, path.c_str(), &how, sizeof how));
    if (file < 0) return false;
    struct stat status;
    bool same = fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<unsigned long long>(status.st_size) == content.size();
    if (same) {
      std::string bytes(content.size() + 1, '\0');  // one more: a file grown since is seen
      size_t got = 0;
      while (got < bytes.size()) {
        const ssize_t n = read(file, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          same = n == 0;
          break;
        }
        got += static_cast<size_t>(n);
      }
      same = same && got == content.size() && bytes.compare(0, got, content) == 0;
    }
    close(file);
    return same;
  }

 private:
  int folder_ = -1;
};

std::string Escaped(const std::u16string& text) {
  std::string out;
  for (char c : Utf8(text)) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

void MaterialiseDatabases(const Catalogue& catalogue) {
  const std::u16string root = catalogue.dbRoot;
  std::set<std::u16string> made, created;
  const DatabaseFolder existing(root);
  for (const DatabaseEntry& entry : catalogue.databases) {
    const std::u16string name = DatabaseFileName(entry);
    const std::string content = kMarker + entry.templ->id;
    // Every server start materialises every database: most files are already there as they should be.
    if (existing.Holds(name, content)) continue;
    const std::u16string file = root + u"\\" + name;
    const std::u16string folder = FolderOf(file);
    if (!CreateFolders(folder, made, &created)) {
      kpl::Journal("drivedb", "database files", u"cannot write " + file);
      return;
    }
    // A file already holding its content is left as it is.
    std::string held;
    if (created.count(folder) == 0 && ReadWholeFile(file, held, content.size() + 1) && held == content) continue;
    if (!WriteWholeFile(file, content)) {
      kpl::Journal("drivedb", "database files", u"cannot write " + file);
      return;
    }
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kPathsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    kpl::Journal("drivedb", "database files", u"cannot write the database path value");
    return;
  }
  RegSetValueExW(key, u"PrimaryDBPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(root.c_str()),
                 static_cast<DWORD>((root.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

HRESULT DeviceInfoFile(const Catalogue& catalogue, const std::u16string& databaseFile, std::u16string* infoPath) {
  std::string content;
  if (databaseFile.empty() || !ReadWholeFile(databaseFile, content)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (content.rfind(kMarker, 0) != 0) return E_INVALIDARG;
  const Template* templ = catalogue.FindTemplate(content.substr(sizeof(kMarker) - 1));
  if (templ == nullptr) return E_INVALIDARG;
  const std::u16string folder = catalogue.dbRoot + u"\\DeviceInfo";
  const std::u16string path = folder + u"\\" + Utf16(templ->id) + u".xml";
  const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceInformation><FamilyText>" +
                          Escaped(templ->name) + "</FamilyText></DeviceInformation>\n";
  std::set<std::u16string> made;
  if (!CreateFolders(folder, made) || !WriteWholeFile(path, xml)) return E_FAIL;
  *infoPath = path;
  return S_OK;
}

}  // namespace drivedb
