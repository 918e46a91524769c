// Module records behind HMODULE values: built-in pseudo-modules, the host executable, real libraries opened
// with dlopen, and data modules (resource bundles). The hooks through which the resource module, which
// sits above this one, reads bundles; the attachment of libraries that were linked at build time.
#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::res {
class Bundle;
}

namespace kpl::dl {

struct Export {
  std::string name;
  void* address;
};

// Makes a built-in module answer LoadLibrary under `fileName` (e.g. u"shfolder.dll") with these exports. A
// second registration of the same name replaces the exports. Other platform modules call this at start-up;
// tests install and remove optional ones.
KPL_API void RegisterPseudoModule(std::u16string_view fileName, std::vector<Export> exports);
// Later loads of the name fail; handles already loaded stay valid until their last FreeLibrary.
KPL_API void UnregisterPseudoModule(std::u16string_view fileName);

// Reading resource bundles. `openFile` gets the POSIX path of a file that is not a library and answers its
// bundle, or null when the file is not one. `openMemory` gets the resource image that a library carries in
// its exports "KplModuleResources" (the bytes) and "KplModuleResourcesSize" (a size_t); the bytes belong to
// the library and stay mapped only until its last FreeLibrary, when the record drops its bundle (before the
// library is closed). The resource module installs both at start-up; until then bundles are not
// recognised and libraries carry no resources.
using OpenBundleFile = std::function<std::shared_ptr<kpl::res::Bundle>(const std::string& posixPath)>;
using OpenBundleMemory = std::function<std::shared_ptr<kpl::res::Bundle>(const void* data, size_t size)>;
// Answers the hooks installed before (so that a test can put them back).
KPL_API std::pair<OpenBundleFile, OpenBundleMemory> SetBundleHooks(OpenBundleFile openFile,
                                                                   OpenBundleMemory openMemory);
// The resources of a loaded module (a data module's bundle, a library's own), or null.
KPL_API std::shared_ptr<kpl::res::Bundle> ModuleResources(HMODULE module);

// The entry point of a module: DllMain(instance, reason, reserved).
using DllEntry = BOOL (*)(HINSTANCE, DWORD, LPVOID);
// Attaches the module that holds `address` when nobody has yet: a library linked at build time (or opened
// by someone other than LoadLibrary) gets a record, pinned for the life of the process, and `entry` is
// called with DLL_PROCESS_ATTACH once; for the executable itself the host's record is used. A FALSE answer
// is journaled ("module", "DllMain") and the module stays attached, as it cannot refuse to be linked.
// Returns the module's handle, null when the address lies in no loaded object.
KPL_API HMODULE AttachModuleAt(const void* address, DllEntry entry);

enum class ModuleKind {
  Pseudo,   // built into the platform
  Host,     // the host executable (GetModuleHandleW(NULL))
  Library,  // a shared library opened with dlopen
  Data,     // a resource bundle loaded as a data module
};

struct ModuleRecord {
  uint32_t id;              // the HMODULE value
  ModuleKind kind;
  std::u16string fileName;  // pseudo-modules: as registered; files: the Windows-form path
  std::u16string key;       // the file name without folder, in lower case, with an extension
  int loadCount = 0;        // LoadLibrary references; the module is loaded while positive
  bool registered = false;  // pseudo-modules: loadable by name
  std::map<std::string, void*, std::less<>> exports;  // pseudo-modules
  // Files.
  std::string posixPath;
  dev_t device = 0;
  ino_t inode = 0;
  void* library = nullptr;  // the dlopen handle; null while a library is loaded for its resources only
  bool attached = false;    // DllMain answered DLL_PROCESS_ATTACH; DLL_PROCESS_DETACH is owed
  bool pinned = false;      // linked at build time (or the host): never unloaded
  std::shared_ptr<kpl::res::Bundle> resources;
};

// The lookup key of a module name: "C:\Windows\SHFOLDER" -> "shfolder.dll".
std::u16string ModuleKey(std::u16string_view fileName);

}  // namespace kpl::dl
