// Windows attributes and times of a file-system object.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl::fs {

struct FileInfo {
  DWORD attributes;
  FILETIME creation;  // the last status change: Linux keeps no creation time every file system reports
  FILETIME lastAccess;
  FILETIME lastWrite;
  uint64_t size;  // 0 for folders
};

// `name` is the object's name on disk (hidden when it begins with "."); `st` its status.
DWORD AttributesOf(std::string_view name, const struct stat& st);
FileInfo InfoOf(std::string_view name, const struct stat& st);

}  // namespace kpl::fs
