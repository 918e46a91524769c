// The running processes as the edition detection sees them. The platform offers no process snapshot yet, so
// the list is unavailable (traced, and empty) unless a test sets one.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"

struct ProcessEntry {
  DWORD id = 0;
  std::u16string executable;  // the executable's file name, e.g. u"Netwick.exe"
};

// The list set by a test, or nullopt: none available.
std::optional<std::vector<ProcessEntry>> ListProcesses();
// A test's process list; nullopt goes back to the system's (unavailable).
void SetProcessListForTest(std::optional<std::vector<ProcessEntry>> processes);

// The number of processes whose executable name equals `executable` (letter case ignored); the first
// `maxIds` of their ids into `ids` when given.
size_t FindProcessesByName(const std::u16string& executable, DWORD* ids = nullptr, size_t maxIds = 0);
