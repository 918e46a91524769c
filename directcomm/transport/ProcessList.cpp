/*
 * Takes a snapshot of the running processes and counts those with a given executable name.
 * Counting works on a plain vector, so one snapshot can serve several names, while
 * FindProcessesByName takes a fresh one on each call.
 */
#include "transport/ProcessList.h"

#include <algorithm>

#include "cip/Output.h"
#include "kpl/sys/toolhelp.h"
#include "kpl/win32.h"

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Only A to Z are folded, and names of different length never match.
bool SameName(const std::u16string& a, const std::u16string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

}  // namespace

std::optional<std::vector<ProcessEntry>> ListProcesses() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    as_OutputLineF("Process snapshot: CreateToolhelp32Snapshot() failed (%u); no process is seen running",
                   static_cast<unsigned>(GetLastError()));
    return std::nullopt;
  }
  std::vector<ProcessEntry> processes;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    size_t length = 0;
    while (length < MAX_PATH && entry.szExeFile[length] != 0) ++length;
    processes.push_back(ProcessEntry{entry.th32ProcessID, std::u16string(entry.szExeFile, length)});
  }
  CloseHandle(snapshot);
  return processes;
}

size_t CountProcessesNamed(const std::vector<ProcessEntry>& processes, const std::u16string& executable, DWORD* ids,
                           size_t maxIds) {
  size_t found = 0;
  for (const ProcessEntry& process : processes) {
    if (!SameName(process.executable, executable)) continue;
    // Counting goes on after `ids` is full, so the result can exceed the number of ids written.
    if (ids != nullptr && found < maxIds) ids[found] = process.id;
    ++found;
  }
  return found;
}

size_t FindProcessesByName(const std::u16string& executable, DWORD* ids, size_t maxIds) {
  const auto processes = ListProcesses();
  // A failed snapshot also gives 0; callers that must tell it from "none running" need
  // ListProcesses.
  return processes ? CountProcessesNamed(*processes, executable, ids, maxIds) : 0;
}
