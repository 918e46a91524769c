// The attributes whose values the special structure codecs convert instead of the template walk.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// Converts the attribute in `mode` when it has a converter of its own (answers true, with the bytes written
// and taken); false when it has none.
bool oa_ConvertOwn(WORD classId, WORD instance, WORD attribute, const BYTE* source, size_t sourceLength,
                   BYTE* destination, size_t destinationSize, WORD mode, size_t* written, size_t* taken);
