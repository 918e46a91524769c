// Where a module's resources come from: test attachments, built-in modules, and the module loader's records.
#pragma once
#include <memory>
#include <string_view>

#include "kpl/base/types.h"
#include "kpl/res/bundle.h"

namespace kpl::res::detail {

// The resources of a (non-null) module, or null.
std::shared_ptr<const Bundle> ModuleBundle(HMODULE module);
// Gives a built-in module (registered with RegisterPseudoModule under `fileName`) these resources; null
// takes them away.
void SetPseudoModuleResources(std::u16string_view fileName, std::shared_ptr<const Bundle> bundle);

}  // namespace kpl::res::detail
