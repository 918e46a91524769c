// Little-endian values of any width in wire data and OA structures, at any alignment (the fixed widths are
// the request library's readers and writers).
#pragma once
#include <cstddef>

#include "cip/ByteOrder.h"
#include "kpl/base/types.h"

inline ULONGLONG ReadLittleEndian(const BYTE* bytes, size_t width) {
  ULONGLONG value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

inline void WriteLittleEndian(BYTE* bytes, ULONGLONG value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

inline WORD ReadWord(const BYTE* bytes) {
  WORD value = 0;
  as_ReadU16(&value, bytes);
  return value;
}
inline void WriteWord(BYTE* bytes, WORD value) { as_WriteU16(bytes, value); }

// Bytes left after `position` in data of `length` bytes (0 when the position is at or past the end).
inline size_t BytesAfter(size_t position, size_t length) { return position < length ? length - position : 0; }
