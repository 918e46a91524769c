// Finding a module's resources by type, name and language, with the last error the resource calls report.
#pragma once
#include <memory>
#include <optional>

#include "kpl/base/types.h"
#include "kpl/res/bundle.h"

namespace kpl::res {

struct FoundResource {
  std::shared_ptr<const Bundle> bundle;  // keeps the entry alive
  const ResourceEntry* entry = nullptr;
};

// Without a language (or with a neutral one): the default language order. Sets the last error and gives
// nothing when the module has no resources or the resource is not there.
std::optional<FoundResource> FindModuleResource(HMODULE module, const ResName& type, const ResName& name,
                                                std::optional<LANGID> language = std::nullopt);
// The same inside one bundle.
std::optional<FoundResource> FindBundleResource(std::shared_ptr<const Bundle> bundle, const ResName& type,
                                                const ResName& name, std::optional<LANGID> language = std::nullopt);

}  // namespace kpl::res
