// The running processes as the edition detection sees them: the platform's process snapshot.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"

struct ProcessEntry {
  DWORD id = 0;
  std::u16string executable;  // the executable's file name, e.g. u"Netwick.exe"
};

// The processes of a snapshot, or nullopt (traced) when no snapshot can be taken.
std::optional<std::vector<ProcessEntry>> ListProcesses();

// The number of processes whose executable name equals `executable` (letter case ignored); the first
// `maxIds` of their ids into `ids` when given.
size_t FindProcessesByName(const std::u16string& executable, DWORD* ids = nullptr, size_t maxIds = 0);
// The same count over a snapshot already taken.
size_t CountProcessesNamed(const std::vector<ProcessEntry>& processes, const std::u16string& executable,
                           DWORD* ids = nullptr, size_t maxIds = 0);
