#include "fs/state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "fs/posix.h"
#include "kpl/fs/pathmap.h"
#include "kpl/test/files.h"

namespace kpl::fs {
namespace {

struct State {
  std::mutex lock;
  std::string configured;  // set by the test hook; "" = $KPL_ROOT or the per-user default
  std::string root;        // established root, "" until first use
  PathParts currentDirectory;
};
State& TheState() {
  static State* state = new State;  // lives on during static destruction
  return *state;
}

// Creates `path` and its missing parents with mode 0700.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// The per-user default under the temporary folder: it must be ours and private, as another user could
// have made it first.
std::string DefaultRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  std::string path = base + "/kpl-root-" + std::to_string(getuid());
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return {};
  return path;
}

// Sets up the root named by `configured` (or the environment / default) and returns its real path.
std::string EstablishRoot(const std::string& configured) {
  std::string path = configured;
  if (path.empty()) {
    const char* env = getenv("KPL_ROOT");
    if (env != nullptr) path = env;
  }
  if (path.empty()) {
    path = DefaultRoot();
  } else if (!MakeFolders(path)) {
    return {};
  }
  if (path.empty()) return {};
  std::string real = RealPath(path);
  struct stat st;
  if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  mkdir((real + "/C").c_str(), 0700);  // drive C: always exists
  return real;
}

}  // namespace

FileSystemState CurrentState() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.root.empty()) s.root = EstablishRoot(s.configured);
  return FileSystemState{s.root, s.currentDirectory};
}

void SetCurrentDirectoryParts(const PathParts& parts) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.currentDirectory = parts;
  s.currentDirectory.trailingSeparator = false;
}

std::string ConfiguredRoot() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.configured;
}

bool SetConfiguredRoot(const std::string& path) {
  std::string root = path.empty() ? std::string() : EstablishRoot(path);  // the default: set up at next use
  if (!path.empty() && root.empty()) return false;
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.configured = path;
  s.root = root;
  s.currentDirectory = PathParts{};
  return true;
}

std::string FileRoot() { return CurrentState().root; }

}  // namespace kpl::fs

namespace kpl::test {
bool setFileRoot(const std::string& path) { return fs::SetConfiguredRoot(path); }
std::string fileRoot() { return fs::FileRoot(); }
}  // namespace kpl::test
