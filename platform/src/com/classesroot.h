// Reading the class registrations under HKEY_CLASSES_ROOT.
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/errors.h"
#include "kpl/base/types.h"

namespace kpl::com {

// The default value of HKCR\<path> when it is a text (REG_SZ or REG_EXPAND_SZ, unexpanded), without its
// terminator. ERROR_FILE_NOT_FOUND when the key or the value is missing or is not a text; other registry
// failures as the registry reports them.
LSTATUS ReadClassesRootText(std::u16string_view path, std::u16string& text);

// "CLSID\{...}" and its subkey.
std::u16string ClassKeyPath(REFCLSID clsid, std::u16string_view subKey = u"");

}  // namespace kpl::com
