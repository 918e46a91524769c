// Closing kernel handles (files, searches, threads, events, mutexes, ...).
#pragma once
#include "kpl/base/types.h"

extern "C" {
// Releases the handle; the object itself lives on while other handles or users keep it.
// FALSE with ERROR_INVALID_HANDLE for an unknown handle.
KPL_API BOOL CloseHandle(HANDLE h);
}
