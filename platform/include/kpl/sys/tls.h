// Thread-local storage slots: one pointer per slot and thread, null until the thread sets it.
#pragma once
#include "kpl/base/types.h"

#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define TLS_MINIMUM_AVAILABLE 64

extern "C" {
// A free slot (1088 per process, as on Windows), or TLS_OUT_OF_INDEXES with ERROR_NOT_ENOUGH_MEMORY. A new
// slot reads as null on every thread, also where an earlier user of the same index had set a value.
KPL_API DWORD TlsAlloc();
// The calling thread's value; the last error is 0 on success (so a null value can be told from a failure),
// ERROR_INVALID_PARAMETER for a slot that is not allocated.
KPL_API LPVOID TlsGetValue(DWORD index);
KPL_API BOOL TlsSetValue(DWORD index, LPVOID value);
KPL_API BOOL TlsFree(DWORD index);
}
