// Test control of the file module: the root folder that stands for the drives, and the environment table.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

#include "kpl/base/types.h"

namespace kpl::test {

// Points the root (drive X: is <path>/X) at `path`, creating it 0700 when missing; an empty path returns
// to the default ($KPL_ROOT, else the per-user temporary folder). The current directory becomes "C:\".
// false when the folder cannot be used (the root is then unchanged).
KPL_API bool setFileRoot(const std::string& path);
// The root in use (its real path).
KPL_API std::string fileRoot();

// Forgets every change made through SetEnvironmentVariableW and every host value read so far.
KPL_API void resetEnvironment();

// A fresh temporary folder as the root while the object lives; the previous root comes back and the
// folder is deleted afterwards.
class KPL_API ScopedFileRoot {
 public:
  ScopedFileRoot();
  ~ScopedFileRoot();
  ScopedFileRoot(const ScopedFileRoot&) = delete;
  ScopedFileRoot& operator=(const ScopedFileRoot&) = delete;
  // The POSIX path of the root folder.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Puts a built file at `to` for a test's machine: a hard link where the file system allows one (the built
// libraries are large and every test installs them afresh), else a copy. The loader takes two links of one
// file for one library, so a library that a test loads under two names at once must be copied instead.
inline bool installBuiltFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
  error.clear();
  std::filesystem::remove(to, error);
  error.clear();
  std::filesystem::create_hard_link(from, to, error);
  if (!error) return true;
  error.clear();
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

}  // namespace kpl::test
