// Module records behind HMODULE values, and the registration of built-in pseudo-modules.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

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

enum class ModuleKind {
  Pseudo,  // built into the platform
};

struct ModuleRecord {
  uint32_t id;              // the HMODULE value
  ModuleKind kind;
  std::u16string fileName;  // as registered or loaded
  std::u16string key;       // the file name without folder, in lower case, with an extension
  int loadCount = 0;        // LoadLibrary references; the module is loaded while positive
  bool registered = false;  // pseudo-modules: loadable by name
  std::map<std::string, void*, std::less<>> exports;
};

// The lookup key of a module name: "C:\Windows\SHFOLDER" -> "shfolder.dll".
std::u16string ModuleKey(std::u16string_view fileName);

}  // namespace kpl::dl
