// Test control of the registry store. For tests and drivehost only.
//
// Without these calls the registry lives in the folder named by KPL_REGISTRY_DIR, or, when that is unset,
// in "kpl-registry-<uid>" under $TMPDIR (else /tmp), created private (0700) to the user; a folder of that
// name that is not private to the user is refused (every call fails with ERROR_ACCESS_DENIED).
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl::test {

// Switches to an empty registry held only in memory. Handles opened before no longer count.
KPL_API void useInMemoryRegistry();
// Switches to the store in `folder` (created when missing), dropping what is in memory as a process
// restart would: the store file is read at the next call, and handles opened before no longer count.
KPL_API void useRegistryDir(const std::string& folder);
// Switches back to the folder chosen at start, reading KPL_REGISTRY_DIR and TMPDIR again (a restart too).
KPL_API void useDefaultRegistry();
// Reads the store file again now. False when it is unreadable or malformed (journaled under "registry";
// the registry then stays as it was).
KPL_API bool reloadRegistry();
// The next write of the store file stops after the temporary file is written and synced, before it is
// renamed over the store file, as a writer killed at that point would. The call that wanted to write
// fails with ERROR_CANTWRITE and the registry returns to what the store file holds.
KPL_API void failRegistryRenameOnce();
// How long a change waits for another process that holds the registry folder's lock before it fails (naming
// the lock and that process); 30 seconds unless set.
KPL_API void setRegistryLockWait(unsigned milliseconds);
// Path of the store file ("" in memory).
KPL_API std::string registryStoreFile();

// A readable listing (UTF-8) of a key and everything below it, "" when the key does not exist:
//   HKEY_LOCAL_MACHINE\Software\Example
//     @ = REG_SZ "default value"
//     "Count" = REG_DWORD 0x00000010
//     "Blob" = REG_BINARY 01 02 0a
//     "List" = REG_MULTI_SZ "a" "b"
//   HKEY_LOCAL_MACHINE\Software\Example\Child
// Keys are listed in enumeration order, each followed by its values in their order.
KPL_API std::string dumpRegistry(HKEY root, std::u16string_view path = u"");

// Decodes a store file image the way loading does, without touching the registry. True when it is well
// formed; then `reencoded` (when given) receives the image written back from what was decoded.
KPL_API bool checkRegistryStoreImage(std::string_view image, std::string* reason = nullptr,
                                     std::string* reencoded = nullptr);

}  // namespace kpl::test
