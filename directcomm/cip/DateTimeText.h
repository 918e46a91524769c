// The local date and time as the layer's log headers show it: "Fri Dec 11, 2026 at 9:05:07 am".
#pragma once
#include <string>

#include "kpl/base/types.h"

std::string as_GetDateTimeText();
// The text of given local fields; out-of-range fields show as question marks.
std::string FormatDateTimeText(const SYSTEMTIME& local);
