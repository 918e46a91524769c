// Small pieces shared by the registry calls.
#pragma once
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/reg/registry.h"

namespace kpl::reg {

// The result of a failure injected into `api`, if one is pending.
inline std::optional<LSTATUS> InjectedFailure(std::string_view api) {
  if (auto fault = TakeFault(api)) return static_cast<LSTATUS>(fault->lastError);
  return std::nullopt;
}

// Whether values of this type hold text (which the narrow calls convert).
inline bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies a name with its terminator into a buffer of `*length` characters; ERROR_MORE_DATA (nothing
// written) when it does not fit. On success *length is the name's length without the terminator.
inline LSTATUS CopyName(const std::u16string& name, WCHAR* buffer, DWORD* length) {
  if (name.size() + 1 > *length) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace kpl::reg
