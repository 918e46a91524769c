#include "kpl/kpllog.h"

#include <cstdio>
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

// Under the recorder lock.
void AppendToFile(const kpl::test::KplLogEntry& e) {
  const char* path = std::getenv("KPL_LOG_FILE");
  if (path == nullptr || path[0] == 0) return;
  FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;  // logging never fails its caller
  std::fprintf(file, "%d\t%s\t%s\t%d\t%s\n", e.level, LineText(e.sourceFile).c_str(), LineText(e.function).c_str(),
               e.line, LineText(e.message).c_str());
  std::fclose(file);
}

void Record(kpl::test::KplLogEntry entry) {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> guard(r.lock);
  AppendToFile(entry);
  if (r.entries.size() == kRecorderCapacity) r.entries.pop_front();
  r.entries.push_back(std::move(entry));
}

}  // namespace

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
