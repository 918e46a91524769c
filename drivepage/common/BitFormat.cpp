#include "common/BitFormat.h"

uint32_t PowerOfTwo(unsigned n) {
  if (n > 31) return 0;
  return uint32_t{1} << n;
}

CString FormatBits8(int value) {
  CString digits;
  int remaining = value;
  for (unsigned bit = 8; bit-- > 0;) {
    const int weight = static_cast<int>(PowerOfTwo(bit));
    if (remaining >= weight) {  // the same as 'remaining - weight is not negative', without overflow
      digits += u'1';
      remaining -= weight;
    } else {
      digits += u'0';
    }
  }
  return digits;
}
