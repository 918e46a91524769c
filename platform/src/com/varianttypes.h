// What the variant and array code knows about value types.
#pragma once
#include "kpl/com/variant.h"

namespace kpl::com {

// Whether a VARIANT may carry the type (base types with VT_ARRAY and VT_BYREF as allowed).
bool IsValidVariantType(VARTYPE vt);
// Bytes of a plain value type (numbers, truth values, VT_ERROR, VT_CY, VT_DATE); 0 for any other.
size_t ScalarSize(VARTYPE base);
// VT_BSTR, VT_UNKNOWN, VT_DISPATCH and VT_VARIANT: values that own what they point to.
bool IsOwnedPointer(VARTYPE base);
// A copy of `source` into `target` (taken as uninitialised) that owns its own text, reference or array; by-
// reference variants copy the reference. On failure `target` is VT_EMPTY.
HRESULT CopyValue(const VARIANT& source, VARIANT& target);

}  // namespace kpl::com
