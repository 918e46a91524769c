// Small POSIX helpers of the file module.
#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl::fs {

// realpath(3) as a string; empty when the path cannot be resolved.
std::string RealPath(const std::string& path);
// `path` is the root itself or lies inside it (both real paths).
bool IsInsideRoot(std::string_view path, std::string_view root);
// The last component of a POSIX path.
std::string_view BaseName(std::string_view path);
// The folder part of a POSIX path ("/" for "/x").
std::string DirName(std::string_view path);
// 100-nanosecond intervals since 1601 (UTC).
FILETIME FileTimeFromTimespec(const struct timespec& t);

}  // namespace kpl::fs
