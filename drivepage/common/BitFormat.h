// The bit helpers of the datalink-enable texts: a power of two in 32 unsigned bits and the eight binary digits
// of an enable value as the comparison dialogs show them.
#pragma once
#include <cstdint>

#include "kpl/afx.h"

// 2 to the power n in 32 unsigned bits: 31 gives 0x80000000, 32 and above give 0.
uint32_t PowerOfTwo(unsigned n);

// Eight characters '0' or '1', bit 7 first. Values 0 to 255 give their binary form; a larger value gives
// "11111111" and a negative one "00000000" (each digit is set while the remaining value still holds its weight).
CString FormatBits8(int value);
