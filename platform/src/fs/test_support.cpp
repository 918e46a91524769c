// Test helpers of the file module (kpl/test/files.h) beyond the root switch itself.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "fs/inode_state.h"
#include "fs/state.h"
#include "kpl/test/files.h"

namespace kpl::test {

ScopedFileRoot::ScopedFileRoot() : previous_(fs::ConfiguredRoot()) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string((tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp") + "/kpl-test-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr && setFileRoot(pattern)) path_ = fileRoot();
}

ScopedFileRoot::~ScopedFileRoot() {
  setFileRoot(previous_);
  if (!path_.empty()) {
    // The folder goes without the platform seeing it: attributes recorded for its files are forgotten first, or
    // a later file given one of their inodes would take them over.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      struct stat st;
      if (lstat(it->path().c_str(), &st) == 0) fs::ForgetAttributes(fs::IdOf(st));
    }
    std::filesystem::remove_all(path_, ignored);
  }
}

}  // namespace kpl::test
