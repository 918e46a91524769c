// The platform's journal (a record of UI calls, shell calls and injected failures, read by tests) and the
// fault-injection hook that every call with a failure branch asks first.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "kpl/base/types.h"

namespace kpl {

struct InjectedFault {
  HRESULT hr;       // the result a COM-style call returns
  DWORD lastError;  // the GetLastError value (and the result of the calls that return a Win32 code)
};

// Consumes one pending failure of the named call ("RegOpenKeyExW", "CreateFileW", ...). When one was
// pending, the failure is journaled, the last error is set to its code, and the fault is returned.
KPL_API std::optional<InjectedFault> TakeFault(std::string_view api);

// Appends an entry to the journal.
KPL_API void Journal(std::string_view category, std::string_view api, std::u16string_view text);

}  // namespace kpl
