// Thread and process ids.
#pragma once
#include "kpl/base/types.h"

extern "C" {
// A small number per thread, handed out in the order threads first ask; never 0.
KPL_API DWORD GetCurrentThreadId();
KPL_API DWORD GetCurrentProcessId();
}
