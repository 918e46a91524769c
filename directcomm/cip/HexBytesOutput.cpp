/*
 * Writes a byte buffer to the trace in lowercase hexadecimal, 25 bytes to a line; 30 bytes give
 * two lines, and null or empty input gives none.
 */
#include "cip/HexBytesOutput.h"

#include <string>

#include "cip/Output.h"

void as_OutputHexBytes(const BYTE* bytes, size_t count) {
  static constexpr size_t kBytesPerLine = 25;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t start = 0; bytes != nullptr && start < count; start += kBytesPerLine) {
    std::string line;
    for (size_t i = start; i < count && i < start + kBytesPerLine; ++i) {
      line += kDigits[bytes[i] >> 4];
      line += kDigits[bytes[i] & 0x0F];
      line += ' ';
    }
    as_OutputLine(line.c_str());
  }
}
