#include "server/DatabaseFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <map>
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

// A path below a folder, Windows form (backslashes between its parts), in the file system's form.
std::string PosixRelative(const std::u16string& relative) {
  std::string path = Utf8(relative);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Writes all of `content` to the open file `file`.
bool WriteAll(int file, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(file, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The folders this pass created, each opened once in the file system itself: a folder just made holds only what
// the pass wrote into it, so a database file is created there directly, without mapping its path through the
// platform's file layer again (a fresh database root is a whole catalogue of such files). Whatever cannot be
// created so (a name already there) is left to the platform's calls.
class NewFolders {
 public:
  NewFolders() = default;
  ~NewFolders() {
    for (const auto& [folder, descriptor] : opened_)
      if (descriptor >= 0) close(descriptor);
  }
  NewFolders(const NewFolders&) = delete;
  NewFolders& operator=(const NewFolders&) = delete;

  // Creates the file `name` in `folder`, a folder this pass created, with `content`. False when it could not,
  // having left nothing behind.
  bool Create(const std::u16string& folder, const std::u16string& name, const std::string& content) {
    const int descriptor = Open(folder);
    if (descriptor < 0) return false;
    const std::string posixName = PosixRelative(name);
    const int file = openat(descriptor, posixName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return false;
    const bool written = WriteAll(file, content);
    if (close(file) != 0 || !written) {
      unlinkat(descriptor, posixName.c_str(), 0);
      return false;
    }
    return true;
  }

 private:
  int Open(const std::u16string& folder) {
    const auto found = opened_.find(folder);
    if (found != opened_.end()) return found->second;
    int descriptor = -1;
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(folder);
    if (mapped && mapped.exists)
      descriptor = open(mapped.posix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    opened_.emplace(folder, descriptor);
    return descriptor;
  }

  std::map<std::u16string, int> opened_;
};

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
    const std::string path = PosixRelative(relative);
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
  NewFolders newFolders;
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
    if (created.count(folder) != 0 && newFolders.Create(folder, file.substr(folder.size() + 1), content)) continue;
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
