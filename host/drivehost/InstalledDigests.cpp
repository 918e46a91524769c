#include "InstalledDigests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "FileText.h"

namespace host::drivehost {

namespace {

struct Entry {
  uint64_t digest = 0, size = 0;
  int64_t modified = 0;  // nanoseconds
  // The inode and its change time (nanoseconds), which no one can put back as a modification time can: a file
  // written in place or put there, whatever time it was given afterwards, has another. 0 in a record written
  // before they were kept (its files' bytes are then read to tell).
  int64_t changed = 0;
  uint64_t inode = 0;
};

// Each folder's entries by file name: noted by this register, or read back from its record.
using FolderRecord = std::map<std::string, Entry>;

std::map<std::filesystem::path, FolderRecord>& Noted() {
  static std::map<std::filesystem::path, FolderRecord> noted;
  return noted;
}

// The stamp of the file itself: a symbolic link in its place has none (it is no file register installed).
bool StampOf(const std::filesystem::path& file, Entry& entry) {
  struct stat st;
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  entry.size = static_cast<uint64_t>(st.st_size);
  entry.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  entry.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  entry.inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

// The same file, untouched since the record was made: same size, modification and change times, same inode.
bool SameStamp(const Entry& now, const Entry& recorded) {
  return now.size == recorded.size && now.modified == recorded.modified && recorded.changed != 0 &&
         now.changed == recorded.changed && now.inode == recorded.inode;
}

// A 64-bit digest of the file's bytes, eight at a time (damage, not an attacker, is what it tells); false when
// the file cannot be read.
bool DigestOf(const std::filesystem::path& file, uint64_t& digest) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  constexpr size_t kPiece = size_t{1} << 20;
  static const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
  uint64_t hash = 0x9E3779B97F4A7C15ull, total = 0;
  bool ok = true;
  while (true) {
    const ssize_t got = read(fd, buffer.get(), kPiece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    const size_t n = static_cast<size_t>(got);
    size_t at = 0;
    for (; at + 8 <= n; at += 8) {
      uint64_t word;
      std::memcpy(&word, buffer.get() + at, 8);
      hash = (hash ^ word) * 0x100000001B3ull;
      hash ^= hash >> 29;
    }
    for (; at < n; ++at) hash = (hash ^ buffer[at]) * 0x100000001B3ull;
    total += n;
  }
  close(fd);
  digest = hash ^ total;
  return ok;
}

std::filesystem::path RecordOf(const std::filesystem::path& folder) { return folder / kInstalledDigestsName; }

// The record of `folder`, as its record file holds it (empty when there is none or it cannot be read).
FolderRecord ReadRecord(const std::filesystem::path& folder) {
  FolderRecord record;
  std::string text;
  if (!ReadFileText(RecordOf(folder).string(), size_t{16} << 20, text, nullptr)) return record;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    Entry entry;
    int used = 0;
    // "digest size modified changed inode name", or a record's older "digest size modified name".
    if (std::sscanf(line.c_str(), "%" SCNx64 " %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNu64 " %n", &entry.digest,
                    &entry.size, &entry.modified, &entry.changed, &entry.inode, &used) != 5 ||
        used <= 0) {
      entry = Entry{};
      used = 0;
      if (std::sscanf(line.c_str(), "%" SCNx64 " %" SCNu64 " %" SCNd64 " %n", &entry.digest, &entry.size,
                      &entry.modified, &used) != 3)
        continue;
    }
    if (used > 0 && static_cast<size_t>(used) < line.size()) record[line.substr(static_cast<size_t>(used))] = entry;
  }
  return record;
}

}  // namespace

void NoteInstalled(const std::filesystem::path& file) {
  Entry entry;
  if (!StampOf(file, entry) || !DigestOf(file, entry.digest)) return;
  Noted()[file.parent_path()][file.filename().string()] = entry;
}

bool WriteInstalledDigests(std::string& error) {
  for (const auto& [folder, noted] : Noted()) {
    // What an earlier register recorded of files this one did not install stays recorded.
    FolderRecord record = ReadRecord(folder);
    for (const auto& [name, entry] : noted) record[name] = entry;
    std::string text;
    char line[200];
    for (const auto& [name, entry] : record) {
      std::snprintf(line, sizeof line, "%016" PRIx64 " %" PRIu64 " %" PRId64 " %" PRId64 " %" PRIu64 " ", entry.digest,
                    entry.size, entry.modified, entry.changed, entry.inode);
      text += line + name + "\n";
    }
    if (!ReplaceFile(RecordOf(folder).string(), text, &error)) return false;
  }
  Noted().clear();
  return true;
}

namespace {

// What register recorded of the file, when its folder's record names it.
const Entry* Recorded(const std::filesystem::path& file) {
  static std::map<std::filesystem::path, FolderRecord> records;
  const std::filesystem::path folder = file.parent_path();
  auto known = records.find(folder);
  if (known == records.end()) known = records.emplace(folder, ReadRecord(folder)).first;
  const auto recorded = known->second.find(file.filename().string());
  return recorded != known->second.end() ? &recorded->second : nullptr;
}

}  // namespace

std::string WhyNotAsInstalled(const std::filesystem::path& file) {
  const Entry* installed = Recorded(file);
  if (installed == nullptr) return {};
  Entry now;
  if (!StampOf(file, now)) return {};  // not there, or no file: the loader's check tells it
  // Untouched since: the bytes register installed. Otherwise (written in place or replaced, whatever its
  // modification time says now) its bytes tell.
  if (SameStamp(now, *installed)) return {};
  if (now.size == installed->size) {
    if (!DigestOf(file, now.digest)) return {};  // unreadable: the loader's check tells it
    if (now.digest == installed->digest) return {};
  }
  return "its bytes are no longer those register installed (changed in place, or replaced by another file)";
}

bool UnchangedSinceInstalled(const std::filesystem::path& file) {
  const Entry* installed = Recorded(file);
  Entry now;
  if (installed == nullptr || !StampOf(file, now) || !SameStamp(now, *installed)) return false;
  // Still readable.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace host::drivehost
