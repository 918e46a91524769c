// The system's English message texts (FORMAT_MESSAGE_FROM_SYSTEM).
#pragma once
#include "kpl/base/types.h"

namespace kpl::text {
// The text of a Win32 code or of an HRESULT the system describes (its own, or a Win32 code in facility 7),
// ending in "\r\n"; null for a code without a text.
const char16_t* SystemMessageText(DWORD code);
}  // namespace kpl::text
