// The language rules of resource lookups (described in kpl/res/resource.h).
#include "res/lookup.h"

#include "kpl/base/errors.h"
#include "kpl/res/resource.h"
#include "kpl/text/localeinfo.h"
#include "kpl/text/message.h"
#include "res/module_link.h"

namespace kpl::res {
namespace {

// Picks one entry among the language variants of a resource. FindModuleResource turns a module
// into its bundle and hands over to FindBundleResource, which gathers the variants of a type and
// name and tries the matchers in a fixed order until one hits. A request without a specific
// language ends with some variant as long as there is one, while a request for a specific language
// can fail although others exist.
constexpr LANGID kEnglishUs = 0x0409;

const ResourceEntry* Exact(const std::vector<const ResourceEntry*>& all, LANGID language) {
  for (const ResourceEntry* e : all)
    if (e->language == language) return e;
  return nullptr;
}

// Takes the first entry with the same primary language, whatever its sublanguage: a request for
// 0x0809 accepts 0x0409, as both have the primary language 0x09. A neutral request matches nothing
// here.
const ResourceEntry* SamePrimary(const std::vector<const ResourceEntry*>& all, LANGID language) {
  for (const ResourceEntry* e : all)
    if (PRIMARYLANGID(e->language) == PRIMARYLANGID(language) && PRIMARYLANGID(language) != LANG_NEUTRAL) return e;
  return nullptr;
}

const ResourceEntry* DefaultOrder(const std::vector<const ResourceEntry*>& all) {
  const LANGID thread = LANGIDFROMLCID(GetThreadLocale());
  for (LANGID wanted : {LANGID{0}, thread})
    if (const ResourceEntry* e = Exact(all, wanted)) return e;
  if (const ResourceEntry* e = SamePrimary(all, thread)) return e;
  if (const ResourceEntry* e = Exact(all, kEnglishUs)) return e;
  if (const ResourceEntry* e = SamePrimary(all, kEnglishUs)) return e;
  // The list must not be empty; FindBundleResource returns before it gets here when it is.
  return all.front();
}

}  // namespace

std::optional<FoundResource> FindBundleResource(std::shared_ptr<const Bundle> bundle, const ResName& type,
                                                const ResName& name, std::optional<LANGID> language) {
  if (!bundle) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  const std::vector<const ResourceEntry*> all = bundle->Languages(type, name);
  if (all.empty()) {
    SetLastError(bundle->HasType(type) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
  }
  const ResourceEntry* entry = nullptr;
  // The test looks at the primary part only, so 0x0400 also takes the default order.
  if (!language || PRIMARYLANGID(*language) == LANG_NEUTRAL) {
    entry = DefaultOrder(all);
  } else {
    entry = Exact(all, *language);
    if (entry == nullptr) entry = SamePrimary(all, *language);
    // The neutral entry is the last resort here: a French request against German entries alone
    // fails and does not fall back to English or to the first entry.
    if (entry == nullptr) entry = Exact(all, 0);
    if (entry == nullptr) {
      SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
      return std::nullopt;
    }
  }
  return FoundResource{std::move(bundle), entry};
}

std::optional<FoundResource> FindModuleResource(HMODULE module, const ResName& type, const ResName& name,
                                                std::optional<LANGID> language) {
  return FindBundleResource(ModuleResources(module), type, name, language);
}

std::shared_ptr<const Bundle> ModuleResources(HMODULE module) {
  return module == nullptr ? FrameworkResources() : detail::ModuleBundle(module);
}

}  // namespace kpl::res
