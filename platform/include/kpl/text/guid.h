// GUIDs as text: the braced upper-case registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once
#include <string>
#include <string_view>

#include "kpl/base/types.h"

extern "C" {
// Writes the braced form and its terminator; returns 39, or 0 when the buffer is null or shorter than 39.
KPL_API int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// The braced form in any letter case, or a registered ProgID (looked up as CLSIDFromProgID does); a null text
// gives GUID_NULL. A malformed text or an unknown ProgID fails with CO_E_CLASSSTRING, leaving *clsid, a null
// result pointer with E_INVALIDARG. Defined by the COM module (it reads the registry).
KPL_API HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// The braced form only (any letter case); a null text gives GUID_NULL. A malformed text fails with
// E_INVALIDARG, leaving *iid.
KPL_API HRESULT IIDFromString(LPCOLESTR text, LPGUID iid);
}

namespace kpl::text {
// The braced form (38 characters).
KPL_API std::u16string GuidToText(REFGUID guid);
// Parses exactly the braced form (any letter case); false, leaving `guid` unchanged, for anything else.
KPL_API bool GuidFromText(std::u16string_view text, GUID& guid);
}  // namespace kpl::text
