#include "reg/diskfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "kpl/base/lockholder.h"
#include "kpl/base/writertemporary.h"

namespace kpl::reg {
namespace {

std::string Describe(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + strerror(err);
}

void FillStamp(const struct stat& st, FileStamp& stamp) {
  stamp.known = true;
  stamp.present = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Reads up to `limit` bytes from `offset` on; false on an I/O error.
bool ReadAt(int fd, size_t offset, size_t limit, std::string& out) {
  out.clear();
  char buffer[65536];
  while (out.size() < limit) {
    size_t want = std::min(sizeof buffer, limit - out.size());
    ssize_t got = pread(fd, buffer, want, static_cast<off_t>(offset + out.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Removes what earlier writers left at temporary names (killed before their rename). Only called under
// the exclusive lock, when no other writer can be using one. Only names of the temporaries' own form
// ("registry.kplreg.tmp.<pid>.<count>"): another file of the folder whose name begins alike stays.
void RemoveStaleTemporaries(const StorePaths& paths) {
  DIR* folder = opendir(paths.folder.c_str());
  if (folder == nullptr) return;
  const std::string prefix = paths.temp.substr(paths.folder.size() + 1) + ".";
  while (const dirent* entry = readdir(folder))
    if (kpl::WriterOfTemporary(entry->d_name, prefix) != 0) unlinkat(dirfd(folder), entry->d_name, 0);
  closedir(folder);
}

// Creates a temporary file of a name nobody uses yet, exclusively and without following a link there.
int CreateTemporary(const StorePaths& paths, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = paths.temp + "." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// How many refused store files are kept: the newest, enough to look into a repair, never a growing heap.
constexpr long kCorruptCopiesKept = 5;

// Keeps the file at `store` under the next "corrupt" name (`corrupt`, then `corrupt.1`, ... in the order they
// were refused), and removes the oldest copies beyond the newest kCorruptCopiesKept.
std::string KeepAsCorrupt(const StorePaths& paths) {
  const std::string base = paths.corrupt.substr(paths.folder.size() + 1);
  // The numbers in use: "corrupt" is 0, "corrupt.N" is N.
  std::vector<long> used;
  if (DIR* folder = opendir(paths.folder.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      const std::string_view name(entry->d_name);
      if (name == base) {
        used.push_back(0);
      } else if (name.starts_with(base + ".") && name.size() > base.size() + 1 && name.size() <= base.size() + 10 &&
                 name.find_first_not_of("0123456789", base.size() + 1) == std::string_view::npos) {
        used.push_back(std::strtol(std::string(name.substr(base.size() + 1)).c_str(), nullptr, 10));
      }
    }
    closedir(folder);
  }
  const auto nameOf = [&](long n) { return n == 0 ? paths.corrupt : paths.corrupt + "." + std::to_string(n); };
  long next = used.empty() ? 0 : *std::max_element(used.begin(), used.end()) + 1;
  std::string kept;
  for (int attempt = 0; attempt < 100 && kept.empty(); ++attempt, ++next) {
    if (link(paths.store.c_str(), nameOf(next).c_str()) == 0) kept = nameOf(next);
    else if (errno != EEXIST) return {};  // best effort: a missing copy loses nothing good
  }
  if (kept.empty()) return {};
  for (long n : used)
    if (n <= next - 1 - kCorruptCopiesKept) unlink(nameOf(n).c_str());
  return kept;
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

constexpr auto kLockPoll = std::chrono::milliseconds(10);
std::atomic<int64_t> g_lockWaitMs{30000};

std::string WaitText(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

}  // namespace

StorePaths::StorePaths(const std::string& f)
    : folder(f),
      store(f + "/registry.kplreg"),
      temp(f + "/registry.kplreg.tmp"),
      lock(f + "/registry.lock"),
      corrupt(f + "/registry.kplreg.corrupt") {}

bool PrepareFolder(const std::string& folder, bool privateToUser, std::string& error) {
  if (folder.empty()) {
    error = "no registry folder";
    return false;
  }
  for (size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
    std::string part = folder.substr(0, cut);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = Describe("cannot create", part, errno);
      return false;
    }
    if (cut == std::string::npos) break;
  }
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) {
    error = Describe("cannot inspect", folder, errno);
    return false;
  }
  if (privateToUser && (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)) {
    error = folder + " is not a private folder of this user";
    return false;
  }
  return true;
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
}

std::chrono::milliseconds LockWait() { return std::chrono::milliseconds(g_lockWaitMs.load()); }

void SetLockWait(std::chrono::milliseconds wait) { g_lockWaitMs.store(wait.count()); }

namespace {

// The lock this process last gave up waiting for, and its holder then: a command that changes the registry
// several times waits once, in all, for a holder that does not let go, not once per change.
struct GivenUp {
  std::mutex mutex;
  std::string path, holder;
};
GivenUp& TheGivenUp() {
  static GivenUp* given = new GivenUp;  // lives on through static destruction, as the store does
  return *given;
}

std::string HeldText(const std::string& path, const std::string& holder) {
  return "the registry lock " + path + " is held by " + holder + " for more than " + WaitText(LockWait()) +
         "; nothing was changed: let that process end (or resume it if it is stopped), then run the command again";
}

}  // namespace

bool FileLock::Acquire(const std::string& path, bool exclusive, std::string& error) {
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0 && !exclusive) fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) {
    error = Describe("cannot open", path, errno);
    return false;
  }
  GivenUp& given = TheGivenUp();
  const auto fail = [&](const std::string& text) {
    error = text;
    close(fd_);
    fd_ = -1;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + LockWait();
  bool first = true;
  while (flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(Describe("cannot lock", path, errno));
    if (first) {
      // Still the holder this process waited for in vain: not waited for again.
      first = false;
      const std::string holder = kpl::FlockHolder(fd_);
      std::lock_guard<std::mutex> guard(given.mutex);
      if (given.path == path && given.holder == holder) return fail(HeldText(path, holder));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string holder = kpl::FlockHolder(fd_);
      std::lock_guard<std::mutex> guard(given.mutex);
      given.path = path;
      given.holder = holder;
      return fail(HeldText(path, holder));
    }
    std::this_thread::sleep_for(kLockPoll);
  }
  std::lock_guard<std::mutex> guard(given.mutex);
  if (given.path == path) {
    given.path.clear();
    given.holder.clear();
  }
  return true;
}

void CommitCounter::Open(const std::string& path) {
  Close();
  bool writable = true;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    writable = false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) return;
  struct stat st;
  // Only ever grown: a lock file of an older writer is empty, and growing it adds zeros.
  bool sized = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
               (st.st_size >= static_cast<off_t>(sizeof(uint64_t)) ||
                (writable && ftruncate(fd, sizeof(uint64_t)) == 0));
  // The word is stored through the mapping: a block not allocated yet (a file just grown, on a full file
  // system) would kill the process at the first store (SIGBUS). Allocated first, or not mapped: every call
  // then checks the file. A file system that cannot allocate ahead keeps the mapping as it was.
  if (sized && writable && fallocate(fd, 0, 0, sizeof(uint64_t)) != 0 && errno != EOPNOTSUPP) sized = false;
  if (sized) {
    void* mapped = mmap(nullptr, sizeof(uint64_t), writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED) {
      word_ = static_cast<uint64_t*>(mapped);
      writable_ = writable;
    }
  }
  close(fd);
}

void CommitCounter::Close() {
  if (word_ != nullptr) munmap(word_, sizeof(uint64_t));
  word_ = nullptr;
  writable_ = false;
}

uint64_t CommitCounter::Load() const { return word_ != nullptr ? __atomic_load_n(word_, __ATOMIC_ACQUIRE) : 0; }

void CommitCounter::Store(uint64_t value) {
  if (word_ != nullptr && writable_) __atomic_store_n(word_, value, __ATOMIC_RELEASE);
}

ReadOutcome ReadStoreFile(const std::string& path, const FileStamp& last, bool force, size_t stampSize,
                          size_t maxSize, FileStamp& stamp, std::string& image, std::string& error) {
  stamp = FileStamp{};
  stamp.known = true;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return ReadOutcome::Absent;
    error = Describe("cannot open", path, errno);
    return ReadOutcome::Failed;
  }
  ReadOutcome outcome = ReadOutcome::Read;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = Describe("cannot inspect", path, errno);
    outcome = ReadOutcome::Failed;
  } else if (!S_ISREG(st.st_mode)) {
    error = path + " is not a regular file";
    outcome = ReadOutcome::Failed;
  } else {
    FillStamp(st, stamp);
    if (!ReadAt(fd, 0, stampSize, stamp.head)) {
      error = Describe("cannot read", path, errno);
      outcome = ReadOutcome::Failed;
    } else if (!force && stamp == last) {
      outcome = ReadOutcome::Unchanged;
    } else if (!ReadAt(fd, 0, maxSize + 1, image)) {
      error = Describe("cannot read", path, errno);
      outcome = ReadOutcome::Failed;
    }
  }
  close(fd);
  return outcome;
}

bool WriteStoreFile(const StorePaths& paths, const std::string& image, size_t stampSize, bool skipRename,
                    bool keepOldAsCorrupt, FileStamp& stamp, std::string& keptAs, std::string& error) {
  keptAs.clear();
  RemoveStaleTemporaries(paths);
  std::string temp;
  int fd = CreateTemporary(paths, temp);
  if (fd < 0) {
    error = "cannot write the registry " + paths.store + ": no temporary file can be made beside it: " + strerror(errno);
    return false;
  }
  struct stat st;
  bool written = WriteAll(fd, image) && fsync(fd) == 0 && fstat(fd, &st) == 0;
  int err = errno;
  close(fd);
  if (!written) {
    error = "cannot write the registry " + paths.store + " (its temporary file " + temp + "): " + strerror(err);
    unlink(temp.c_str());
    return false;
  }
  if (skipRename) {
    error = "stopped before renaming " + temp + " (simulated crash)";
    return false;
  }
  if (keepOldAsCorrupt) keptAs = KeepAsCorrupt(paths);
  if (rename(temp.c_str(), paths.store.c_str()) != 0) {
    error = "cannot replace the registry " + paths.store + " with its temporary file " + temp + ": " + strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  SyncFolder(paths.folder);
  FillStamp(st, stamp);
  stamp.head = image.substr(0, stampSize);
  return true;
}

}  // namespace kpl::reg
