// Texts of CIP general and extended status codes as the layer's traces and logs show them.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// The text of a general status (its low byte is compared); "*General Error Undefined*" for an unknown one.
// Status 0x0A of a class-specific service (code 0x32 or above, reply bit ignored) to class 841 has its own text.
const char* as_GetGeneralStatusText(WORD generalStatus, WORD classId, WORD requestService);
// That case: an Attribute list error of a class-specific service to the metadata class, whose reply lists one
// status byte per value.
bool as_IsMetadataValueError(WORD generalStatus, WORD classId, WORD requestService);
// The text of an extended status under a general status; "*Extended Error Undefined*" for an unknown one.
const char* as_GetExtendedStatusText(WORD generalStatus, WORD extendedStatus);
// True when the extended status has a text of its own (the undefined text is not one).
bool as_IsExtendedStatusDefined(WORD generalStatus, WORD extendedStatus);

// Copies a status text into a caller's buffer. A text that does not fit is replaced by
// "!Internal Error String Buffer Too Small!", or by nothing when even that does not fit. Answers the length.
size_t as_CopyStatusText(char* buffer, size_t size, const char* text);
