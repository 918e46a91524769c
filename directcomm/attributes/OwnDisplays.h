// The attributes whose displays do not follow their templates: clock descriptions, path lists, the
// connection time-outs, the port data of class 244, the link paths of classes 244 and 245 and the
// download state of class 142.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// Shows the attribute when it has a display of its own (answers true with the bytes used).
bool oa_DisplayOwnAttribute(WORD classId, WORD instance, WORD attribute, const BYTE* data, size_t length,
                            size_t* used);
