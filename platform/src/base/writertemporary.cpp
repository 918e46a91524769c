/*
 * Names, creates and clears away the temporary files a writer puts beside its target. The name
 * carries the writer's pid and a count, so a later sweep can tell which files belong to a process
 * that no longer exists. Creation and the sweep for one name both use TemporaryPrefix, and
 * WriterOfTemporary parses what creation appends, so the format must change in all of them
 * together.
 */
#include "kpl/base/writertemporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace kpl {

namespace {

// The decimal number `digits` holds, all of it digits and within `limit`, else -1.
long long DecimalWithin(std::string_view digits, long long limit) {
  if (digits.empty() || digits.size() > 19) return -1;
  long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    // Checked after each digit, so with the 32-bit limits used here the next multiplication cannot
    // overflow.
    if (value > limit) return -1;
  }
  return value;
}

constexpr char kTemporaryInfix[] = ".saving.";
// The longest file name the file systems take (NAME_MAX), and the room a temporary's "<pid>.<count>" needs.
constexpr size_t kMaxNameLength = 255;
// Ten digits of pid, a dot and ten digits of a 32-bit count.
constexpr size_t kTemporaryNumbersLength = 21;

}  // namespace

std::string TemporaryPrefix(std::string_view name) {
  // 255 - 21 - 8 leaves 226 bytes for the name.
  const size_t room = kMaxNameLength - kTemporaryNumbersLength - (sizeof kTemporaryInfix - 1);
  if (name.size() <= room) return std::string(name) + kTemporaryInfix;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same in every process and build
  for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  // 209 bytes of the name, the tilde and 16 hex digits make up the 226 again. The hash covers the
  // whole name, to tell apart long names that start alike.
  return std::string(name.substr(0, room - 17)) + "~" + hex + kTemporaryInfix;
}

long WriterOfTemporary(std::string_view name, std::string_view base) {
  if (!name.starts_with(base)) return 0;
  const std::string_view numbers = name.substr(base.size());
  const size_t dot = numbers.find('.');
  if (dot == std::string_view::npos) return 0;
  const long long pid = DecimalWithin(numbers.substr(0, dot), std::numeric_limits<pid_t>::max());
  const long long count = DecimalWithin(numbers.substr(dot + 1), std::numeric_limits<unsigned>::max());
  // 0 stands for "not a temporary", and a pid of 0 is refused too, since kill would take it as the
  // caller's own process group.
  return pid > 0 && count >= 0 ? static_cast<long>(pid) : 0;
}

int CreateWriterTemporary(const std::string& path, unsigned mode, std::string& name) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = (folder == "/" ? "" : folder) + "/" + TemporaryPrefix(file) + std::to_string(getpid()) + "." +
           std::to_string(counter.fetch_add(1));
    // O_EXCL makes the call fail on a name already present, even a link, so an existing file is
    // never opened or truncated.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    // Only a taken name is worth another count; other errors go to the caller with errno intact.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// An empty name sweeps the temporaries of any target in the folder. This is best effort: a folder
// that cannot be opened or a file that cannot be removed is passed over.
void RemoveTemporariesOfEndedWriters(const std::string& folder, std::string_view name) {
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return;
  const std::string prefix = TemporaryPrefix(name);
  while (const dirent* entry = readdir(entries)) {
    const std::string_view whole(entry->d_name);
    long pid = 0;
    if (!name.empty()) {
      pid = WriterOfTemporary(whole, prefix);
    } else {
      // "<name>.saving.<pid>.<count>": the last infix, the name before it never empty.
      const size_t infix = whole.rfind(kTemporaryInfix);
      if (infix != std::string_view::npos && infix > 0)
        pid = WriterOfTemporary(whole, whole.substr(0, infix + sizeof kTemporaryInfix - 1));
    }
    // Signal 0 only tests whether the process exists. ESRCH must be checked, because EPERM also
    // fails the call but means the writer is alive under another user.
    if (pid != 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(dirfd(entries), entry->d_name, 0);
  }
  closedir(entries);
}

}  // namespace kpl
