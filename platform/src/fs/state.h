// The process-wide state of the file module: the root folder and the current directory.
#pragma once
#include <string>

#include "fs/pathtext.h"

namespace kpl::fs {

struct FileSystemState {
  std::string root;               // real path of the root; empty when no usable root could be set up
  PathParts currentDirectory;     // "C:\" at start
};

// A copy of the state; the root is set up (created 0700) at first use.
FileSystemState CurrentState();
void SetCurrentDirectoryParts(const PathParts& parts);

// What the test hook configured ("" = the default); SetConfiguredRoot also resets the current directory.
std::string ConfiguredRoot();
bool SetConfiguredRoot(const std::string& path);

}  // namespace kpl::fs
