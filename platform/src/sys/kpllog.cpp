#include "kpl/kpllog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "kpl/base/ids.h"
#include "kpl/base/utf.h"

namespace {

// A long-running host keeps only the newest entries in memory; the file, when named, receives all.
constexpr size_t kRecorderCapacity = 10000;

struct Recorder {
  std::mutex lock;  // also serialises the file appends, so lines never interleave
  std::deque<kpl::test::KplLogEntry> entries;
  std::string writeProblem;  // why the first entry that could not be appended to the file was not
};
Recorder& TheRecorder() {
  static Recorder* recorder = new Recorder;  // never destroyed: logging may happen during static destruction
  return *recorder;
}

std::u16string Text(const WCHAR* s) { return s != nullptr ? std::u16string(s) : std::u16string(); }
std::u16string Text(const char* s) { return s != nullptr ? kpl::Utf16FromUtf8(s) : std::u16string(); }

std::string LineText(const std::u16string& text) {
  std::string out;
  for (char c : kpl::Utf8FromUtf16(text)) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// Under the recorder lock. Logging never fails its caller: what could not be appended is kept in `problem`
// (the first time only) for the host to tell.
void AppendToFile(const kpl::test::KplLogEntry& e, std::string& problem) {
  std::string openProblem;
  const int fd = KplLogFileOpen(openProblem);
  if (fd < 0) {
    if (problem.empty()) problem = openProblem;
    return;
  }
  const std::string line = std::to_string(e.level) + "\t" + LineText(e.sourceFile) + "\t" + LineText(e.function) +
                           "\t" + std::to_string(e.line) + "\t" + LineText(e.message) + "\n";
  size_t done = 0;
  int err = 0;
  while (done < line.size()) {
    const ssize_t put = write(fd, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      err = put < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(put);
  }
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0 && problem.empty())
    problem = std::string("KPL_LOG_FILE ") + std::getenv("KPL_LOG_FILE") + ": an entry could not be written: " +
              strerror(err);
}

void Record(kpl::test::KplLogEntry entry) {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> guard(r.lock);
  AppendToFile(entry, r.writeProblem);
  if (r.entries.size() == kRecorderCapacity) r.entries.pop_front();
  r.entries.push_back(std::move(entry));
}

}  // namespace

int KplLogFileOpen(std::string& problem) {
  problem.clear();
  const char* path = std::getenv("KPL_LOG_FILE");
  if (path == nullptr || path[0] == 0) return -1;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    // A named pipe nobody reads refuses a non-blocking writer (ENXIO) rather than making it wait.
    struct stat st;
    const bool pipe = errno == ENXIO && stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
    problem = std::string("KPL_LOG_FILE ") + path + ": " +
              (pipe ? "is a named pipe (FIFO), not a regular file" : "cannot be opened: " + std::string(strerror(errno)));
    return -1;
  }
  struct stat st;
  const char* refused = nullptr;
  if (fstat(fd, &st) != 0) refused = "cannot be inspected";
  else if (S_ISFIFO(st.st_mode)) refused = "is a named pipe (FIFO), not a regular file";
  else if (S_ISSOCK(st.st_mode)) refused = "is a socket, not a regular file";
  else if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) refused = "is not a regular file";
  if (refused != nullptr) {
    close(fd);
    problem = std::string("KPL_LOG_FILE ") + path + ": " + refused;
    return -1;
  }
  // Appends to a regular file or a device go on as any other write.
  fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
  return fd;
}

std::string KplLogFileWriteProblem() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.writeProblem;
}

void KplLog(int level, const WCHAR* message, const WCHAR* sourceFile, const WCHAR* function, int line) {
  Record({level, Text(message), Text(sourceFile), Text(function), line, GetCurrentThreadId()});
}

void KplLog(int level, const char* message, const char* sourceFile, const char* function, int line) {
  Record({level, Text(message), Text(sourceFile), Text(function), line, GetCurrentThreadId()});
}

namespace kpl::test {

std::vector<KplLogEntry> kplLogEntries() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> guard(r.lock);
  return {r.entries.begin(), r.entries.end()};
}

void clearKplLog() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> guard(r.lock);
  r.entries.clear();
}

}  // namespace kpl::test
