// Test controls of the registry store (kpl/test/registry.h).
#include "kpl/test/registry.h"

#include "reg/store.h"
#include "reg/storefile.h"

namespace kpl::test {

void useInMemoryRegistry() { reg::Store::Instance().UseMemory(); }
void useRegistryDir(const std::string& folder) { reg::Store::Instance().UseFolder(folder); }
void useDefaultRegistry() { reg::Store::Instance().UseDefault(); }
bool reloadRegistry() { return reg::Store::Instance().Reload(); }
void failRegistryRenameOnce() { reg::Store::Instance().SkipNextRename(); }
void setRegistryLockWait(unsigned milliseconds) { reg::SetLockWait(std::chrono::milliseconds(milliseconds)); }
std::string registryStoreFile() { return reg::Store::Instance().StoreFile(); }

// Decodes into a local tree, so the live store is not touched. reason is written only on failure
// and reencoded only on success; either may be null.
bool checkRegistryStoreImage(std::string_view image, std::string* reason, std::string* reencoded) {
  reg::Tree tree;
  std::string why;
  if (!reg::DecodeStore(image, tree, why)) {
    if (reason != nullptr) *reason = why;
    return false;
  }
  // May differ from an accepted input: a version 1 image comes back as version 2, with subkeys
  // sorted by folded name and all five roots present.
  if (reencoded != nullptr) *reencoded = reg::EncodeStore(tree);
  return true;
}

}  // namespace kpl::test
