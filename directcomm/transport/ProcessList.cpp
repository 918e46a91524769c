#include "transport/ProcessList.h"

#include <algorithm>
#include <mutex>

#include "cip/Output.h"

namespace {

std::mutex g_lock;
std::optional<std::vector<ProcessEntry>> g_testList;

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

}  // namespace

std::optional<std::vector<ProcessEntry>> ListProcesses() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_testList) return g_testList;
  }
  as_OutputLine("Process snapshot: not available on this platform yet; no process is seen running");
  return std::nullopt;
}

void SetProcessListForTest(std::optional<std::vector<ProcessEntry>> processes) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_testList = std::move(processes);
}

size_t FindProcessesByName(const std::u16string& executable, DWORD* ids, size_t maxIds) {
  const auto processes = ListProcesses();
  if (!processes) return 0;
  size_t found = 0;
  for (const ProcessEntry& process : *processes) {
    if (!SameName(process.executable, executable)) continue;
    if (ids != nullptr && found < maxIds) ids[found] = process.id;
    ++found;
  }
  return found;
}
