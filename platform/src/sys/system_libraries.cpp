// The system's own libraries that lower modules implement: LoadLibrary finds them by name like any other.
#include "kpl/fs/shell.h"
#include "sys/modules.h"

namespace {
// The shell-folder library: LoadLibrary("shfolder.dll") finds its export.
const bool g_shellFolderModuleRegistered = [] {
  kpl::dl::RegisterPseudoModule(u"shfolder.dll",
                                {{"SHGetFolderPathW", reinterpret_cast<void*>(&SHGetFolderPathW)}});
  return true;
}();
}  // namespace
