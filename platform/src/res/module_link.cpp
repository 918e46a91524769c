// The link between module handles and their resources.
//
// Resources attached by tests to a module handle come first, then the bundle the module loader keeps in the
// module's record (a bundle file, or the resources embedded in a library), then the resources of the built-in
// modules that this module registers (looked up by their file name).
#include "res/module_link.h"

#include <map>
#include <mutex>
#include <string>

#include "kpl/base/errors.h"
#include "kpl/res/testing.h"
#include "kpl/sys/dl.h"
#include "sys/modules.h"

namespace kpl::res::detail {
namespace {

struct Links {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<const Bundle>> attached;
  std::map<std::u16string, std::shared_ptr<const Bundle>> pseudo;  // by module key
};
Links& TheLinks() {
  static Links* links = new Links;  // never destroyed: modules may be released during static destruction
  return *links;
}

uintptr_t Key(HMODULE module) { return reinterpret_cast<uintptr_t>(module); }

}  // namespace

std::shared_ptr<const Bundle> ModuleBundle(HMODULE module) {
  Links& links = TheLinks();
  std::map<std::u16string, std::shared_ptr<const Bundle>> pseudo;
  {
    std::lock_guard<std::mutex> guard(links.lock);
    auto it = links.attached.find(Key(module));
    if (it != links.attached.end()) return it->second;
    pseudo = links.pseudo;
  }
  if (std::shared_ptr<const Bundle> loaded = dl::ModuleResources(module)) return loaded;
  const DWORD lastError = GetLastError();
  std::shared_ptr<const Bundle> found;
  for (const auto& [name, bundle] : pseudo) {
    if (GetModuleHandleW(name.c_str()) == module) {
      found = bundle;
      break;
    }
  }
  SetLastError(lastError);
  return found;
}

void SetPseudoModuleResources(std::u16string_view fileName, std::shared_ptr<const Bundle> bundle) {
  Links& links = TheLinks();
  const std::u16string key = dl::ModuleKey(fileName);
  std::lock_guard<std::mutex> guard(links.lock);
  if (bundle)
    links.pseudo[key] = std::move(bundle);
  else
    links.pseudo.erase(key);
}

}  // namespace kpl::res::detail

namespace kpl::test {

void attachBundle(HMODULE module, std::shared_ptr<kpl::res::Bundle> bundle) {
  auto& links = kpl::res::detail::TheLinks();
  std::lock_guard<std::mutex> guard(links.lock);
  links.attached[kpl::res::detail::Key(module)] = std::move(bundle);
}

bool attachBundle(HMODULE module, const std::string& posixPath) {
  auto bundle = kpl::res::ReadBundleFile(posixPath, nullptr);
  if (!bundle) return false;
  attachBundle(module, std::move(bundle));
  return true;
}

void detachBundle(HMODULE module) {
  auto& links = kpl::res::detail::TheLinks();
  std::lock_guard<std::mutex> guard(links.lock);
  links.attached.erase(kpl::res::detail::Key(module));
}

}  // namespace kpl::test
