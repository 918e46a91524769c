/*
 * Small path and time helpers without shared state: the path functions split or compare text, and
 * only RealPath asks the file system.
 */
#include "fs/posix.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace kpl::fs {

std::string RealPath(const std::string& path) {
  // With a null buffer realpath allocates the result with malloc, so it has to be released with
  // free.
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : std::string();
}

bool IsInsideRoot(std::string_view path, std::string_view root) {
  if (root.empty() || path.size() < root.size() || path.substr(0, root.size()) != root) return false;
  // The next character decides: with root "/r", "/r/a" is inside but "/rs" is not.
  return path.size() == root.size() || path[root.size()] == '/';
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string DirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

FILETIME FileTimeFromTimespec(const struct timespec& t) {
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
  int64_t ticks = (static_cast<int64_t>(t.tv_sec) + kSecondsFrom1601To1970) * 10000000LL + t.tv_nsec / 100;
  // Times before 1601 would wrap to huge unsigned values, so they become 0.
  if (ticks < 0) ticks = 0;
  uint64_t u = static_cast<uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

}  // namespace kpl::fs
