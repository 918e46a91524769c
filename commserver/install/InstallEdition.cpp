/*
 * Puts a built library and its registry key in place and reports failure as text, an empty string
 * meaning success. InstallEdition makes the Windows folders, maps the target to a POSIX path,
 * leaves the file work to ReplaceLibrary and touches the registry only once that has succeeded.
 * The copy is written under a temporary name that carries the process id, and a later install uses
 * that id to tell abandoned copies from those still being written.
 */
#include "commserver/InstallEdition.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/utf.h"
#include "kpl/fs/files.h"
#include "kpl/fs/pathmap.h"
#include "kpl/reg/registry.h"

namespace commserver {

namespace {

// Whether two files hold the same bytes, a piece at a time.
bool SameBytes(const std::string& a, const std::string& b) {
  std::error_code sizeA, sizeB;
  // A size that cannot be read, as when nothing is installed yet, counts as a difference, so the
  // caller goes on to copy.
  if (std::filesystem::file_size(a, sizeA) != std::filesystem::file_size(b, sizeB) || sizeA || sizeB) return false;
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  if (!first || !second) return false;
  std::vector<char> one(size_t{1} << 16), other(one.size());
  while (true) {
    first.read(one.data(), static_cast<std::streamsize>(one.size()));
    second.read(other.data(), static_cast<std::streamsize>(other.size()));
    const std::streamsize got = first.gcount();
    if (got != second.gcount() || !std::equal(one.begin(), one.begin() + got, other.begin())) return false;
    // A 70000-byte file compares 65536 bytes, then 4464, where the short read sets eof. A file of
    // exactly 65536 bytes needs one more round, which reads 0.
    if (got == 0 || first.eof() || second.eof()) return first.eof() && second.eof() && !first.bad() && !second.bad();
  }
}

// Removes the temporary files of `path` that a killed install left: those whose process is gone.
void RemoveTemporariesOfEndedInstalls(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string prefix = target.filename().string() + ".saving.";
  std::error_code error;
  for (std::filesystem::directory_iterator entries(target.parent_path(), error);
       !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = name.c_str() + prefix.size();
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    // For "ostrand32.dll.saving.412.0" this yields 412. Zero and negative numbers are refused
    // because kill would take them as process groups, and the cast refuses numbers that pid_t
    // cannot hold.
    if (end == digits || *end != '.' || errno != 0 || pid <= 0 || pid != static_cast<pid_t>(pid)) continue;
    std::error_code ignored;
    // Signal 0 only probes. A failure other than ESRCH, such as EPERM, means the process may still
    // exist, so its file stays.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove(entries->path(), ignored);
  }
}

// Copies `from` into a new file beside `to` and renames it over `to`: a process that has the installed library
// mapped keeps its (now unlinked) pages, and a copy cut short by a kill never stands at the library's name. An
// identical installed file is left as it is.
std::string ReplaceLibrary(const std::string& from, const std::string& to) {
  RemoveTemporariesOfEndedInstalls(to);
  if (SameBytes(from, to)) return {};
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return "cannot copy " + from + ": " + std::strerror(errno);
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  int target = -1;
  for (int attempt = 0; attempt < 100 && target < 0; ++attempt) {
    temporary = to + ".saving." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
    // O_EXCL fails with EEXIST when the name is taken, and the loop then tries the next counter
    // value; another error ends it at once.
    target = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0755);
    if (target < 0 && errno != EEXIST) break;
  }
  if (target < 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    close(source);
    return "cannot install " + to + ": " + std::strerror(err);
  }
  bool copied = true;
  char buffer[65536];
  while (copied) {
    const ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    // write may take fewer bytes than it was given, so the rest is sent from where it stopped.
    for (ssize_t done = 0; copied && done < got;) {
      const ssize_t put = write(target, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      copied = put > 0;
      if (copied) done += put;
    }
  }
  // The data must reach the disk before the rename, or a crash could leave the library's name on
  // incomplete contents.
  copied = copied && fsync(target) == 0;
  int err = errno;
  close(source);
  // close can report a late write error. It is taken up only if nothing failed before, so the
  // message names the first failure.
  if (close(target) != 0 && copied) {
    copied = false;
    err = errno;
  }
  if (copied && rename(temporary.c_str(), to.c_str()) == 0) return {};
  if (copied) err = errno;
  unlink(temporary.c_str());
  return "cannot install " + to + ": " + std::strerror(err);
}

}  // namespace

const char16_t* EditionFileName(Edition edition) {
  return edition == Edition::Classic ? u"ostrand32.dll" : u"ostrande.dll";
}

const char16_t* EditionRegistryKey(Edition edition) {
  return edition == Edition::Classic ? u"Software\\Corvane Software\\Netwick"
                                     : u"Software\\Corvane Software\\NetwickNG";
}

std::string InstallEdition(Edition edition, const std::string& builtLibrary) {
  for (const char16_t* folder : {u"C:\\Windows", u"C:\\Windows\\System32"}) {
    // A folder that already exists is no failure, so an install can be repeated.
    if (!CreateDirectoryW(reinterpret_cast<LPCWSTR>(folder), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return "cannot create " + kpl::Utf8FromUtf16(folder);
    }
  }
  const std::u16string target = std::u16string(u"C:\\Windows\\System32\\") + EditionFileName(edition);
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(target);
  if (!mapped) return "cannot map " + kpl::Utf8FromUtf16(target);
  const std::string copied = ReplaceLibrary(builtLibrary, mapped.posix);
  if (!copied.empty()) return copied;

  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(EditionRegistryKey(edition)), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return "cannot create the edition's key";
  }
  const std::u16string value = EditionFileName(edition);
  // The null name selects the key's default value. The size is in bytes and includes the
  // terminator: "ostrand32.dll" has 13 characters, so (13 + 1) * 2 = 28.
  const LSTATUS set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return set == ERROR_SUCCESS ? std::string() : "cannot write the edition's key";
}

}  // namespace commserver
