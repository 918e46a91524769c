// Window handles travel through the host's dialog manager as 32-bit numbers (the width the host's interface
// gives them); handles of the platform fit in that width.
#pragma once
#include <cstdint>

#include "kpl/win32.h"

inline LONG WindowHandleValue(HWND hwnd) {
  return static_cast<LONG>(static_cast<ULONG>(reinterpret_cast<uintptr_t>(hwnd)));
}
inline HWND WindowFromHandleValue(LONG value) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(value)));
}
