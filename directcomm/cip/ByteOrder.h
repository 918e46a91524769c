// The readers and writers every wire field of the layer goes through: little-endian, unaligned. Each answers
// the number of bytes it read or wrote.
#pragma once
#include "kpl/base/types.h"

// One byte, widened to 16 bits.
inline int as_ReadU8(WORD* value, const BYTE* bytes) {
  *value = bytes[0];
  return 1;
}
inline int as_ReadU16(WORD* value, const BYTE* bytes) {
  *value = static_cast<WORD>(bytes[0] | bytes[1] << 8);
  return 2;
}
inline int as_ReadU32(DWORD* value, const BYTE* bytes) {
  *value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
           static_cast<DWORD>(bytes[3]) << 24;
  return 4;
}

inline int as_WriteU8(BYTE* bytes, BYTE value) {
  bytes[0] = value;
  return 1;
}
inline int as_WriteU16(BYTE* bytes, WORD value) {
  bytes[0] = static_cast<BYTE>(value);
  bytes[1] = static_cast<BYTE>(value >> 8);
  return 2;
}
inline int as_WriteU32(BYTE* bytes, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
  return 4;
}
inline int as_WriteU64(BYTE* bytes, ULONGLONG value) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
  return 8;
}
