// Test helpers of the file module (kpl/test/files.h) beyond the root switch itself.
#include <stdlib.h>

#include <filesystem>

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
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
}

}  // namespace kpl::test
