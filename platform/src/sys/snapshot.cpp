// The process snapshot: the system's processes from /proc, or the list a test set.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/handles.h"
#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/sys/toolhelp.h"
#include "kpl/test/process.h"

namespace {

using kpl::test::ProcessListEntry;

// Takes a list of processes once and lets a caller walk it through a handle. Creation copies the
// test list if one is set, else reads /proc, and moves the result into a snapshot object. The
// first and next calls share one step, which resolves the handle, advances the object's cursor and
// fills the caller's entry. The cursor belongs to the snapshot, so callers sharing a handle also
// share the position.
class SnapshotObject final : public kpl::KernelObject {
 public:
  explicit SnapshotObject(std::vector<ProcessListEntry> processes) : processes_(std::move(processes)) {}
  const char* Kind() const override { return "snapshot"; }

  // The entry at the cursor (from the start when `first`), moving the cursor on; null after the last.
  const ProcessListEntry* Next(bool first) {
    std::lock_guard<std::mutex> guard(lock_);
    if (first) cursor_ = 0;
    if (cursor_ >= processes_.size()) return nullptr;
    // The pointer stays valid after the lock is left because the vector is const; it lives as long
    // as the snapshot object.
    return &processes_[cursor_++];
  }

 private:
  std::mutex lock_;
  const std::vector<ProcessListEntry> processes_;
  size_t cursor_ = 0;
};

std::mutex g_listLock;
// No value means /proc is read; an empty vector is still a set list and gives a snapshot without
// processes.
std::optional<std::vector<ProcessListEntry>> g_testList;

// The executable's file name of a process: the last part of its executable's path, else its command name
// (a process of another user hides its executable).
std::u16string ExecutableName(const std::string& pid) {
  char target[4096];
  ssize_t length = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
  std::string name;
  if (length > 0) {
    std::string path(target, static_cast<size_t>(length));
    // For "/usr/bin/bash" the last slash is at 8, so the name starts at 9: "bash". Without a
    // slash, npos + 1 wraps to 0 and the whole text is kept.
    name = path.substr(path.rfind('/') + 1);
  } else {
    // The command name is a short line (at most 15 bytes): one read, no stream and its buffer per process.
    const int comm = open(("/proc/" + pid + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (comm >= 0) {
      char line[256];
      ssize_t got;
      do {
        got = read(comm, line, sizeof line);
      } while (got < 0 && errno == EINTR);
      close(comm);
      if (got > 0) name.assign(line, std::find(line, line + got, '\n'));
    }
  }
  return kpl::Utf16FromUtf8(name);
}

std::vector<ProcessListEntry> SystemProcesses() {
  std::vector<ProcessListEntry> list;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return list;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(entry->d_name, &end, 10);
    // Keeps only names that are a number throughout: "self" yields no digits and "12ab" stops at
    // the "a". Zero and values beyond a DWORD are dropped too.
    if (end == entry->d_name || *end != '\0' || pid == 0 || pid > 0xFFFFFFFFul) continue;
    list.push_back({static_cast<DWORD>(pid), ExecutableName(entry->d_name)});
  }
  closedir(proc);
  return list;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL Step(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first) {
  auto object = kpl::handles::Get<SnapshotObject>(snapshot);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  // Checked before the cursor moves, so a call with a wrong size does not skip a process.
  if (entry == nullptr || entry->dwSize != sizeof(PROCESSENTRY32W)) return Fail(ERROR_BAD_LENGTH);
  const ProcessListEntry* process = object->Next(first);
  if (process == nullptr) return Fail(ERROR_NO_MORE_FILES);
  *entry = PROCESSENTRY32W{};
  // The clearing above wiped the size; restoring it lets the caller pass the same entry to the
  // next call.
  entry->dwSize = sizeof(PROCESSENTRY32W);
  entry->cntThreads = 1;
  entry->th32ProcessID = process->processId;
  // Leaves room for the terminator: with MAX_PATH 260, a name of 300 units is cut to 259.
  const size_t length = std::min<size_t>(process->exeFile.size(), MAX_PATH - 1);
  process->exeFile.copy(entry->szExeFile, length);
  entry->szExeFile[length] = 0;
  return TRUE;
}

}  // namespace

extern "C" HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (kpl::TakeFault("CreateToolhelp32Snapshot")) return INVALID_HANDLE_VALUE;
  if (flags != TH32CS_SNAPPROCESS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<std::vector<ProcessListEntry>> testList;
  {
    std::lock_guard<std::mutex> guard(g_listLock);
    // Copied under the lock, so /proc is read without holding it and later changes to the test
    // list leave this snapshot alone.
    testList = g_testList;
  }
  std::vector<ProcessListEntry> processes = testList ? std::move(*testList) : SystemProcesses();
  HANDLE h = kpl::handles::Insert(std::make_shared<SnapshotObject>(std::move(processes)));
  SetLastError(ERROR_SUCCESS);
  return h;
}

extern "C" BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return Step(snapshot, entry, true); }

extern "C" BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return Step(snapshot, entry, false); }

namespace kpl::test {

void setProcessList(std::vector<ProcessListEntry> processes) {
  std::lock_guard<std::mutex> guard(g_listLock);
  g_testList = std::move(processes);
}

void useRealProcessList() {
  std::lock_guard<std::mutex> guard(g_listLock);
  g_testList.reset();
}

}  // namespace kpl::test
