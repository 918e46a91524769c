/*
 * Builds strings from printf-style formats, and decimal numbers without the formatter.
 */
#include "cip/TextFormat.h"

#include <cstdio>

std::string FormatTextV(const char* format, va_list args) {
  // Most texts are short: formatted once into a buffer on the stack, and a second time only when longer.
  char shortText[256];
  va_list measure;
  // vsnprintf uses up the list it is given, so the first pass works on a copy and leaves args for
  // the second.
  va_copy(measure, args);
  int length = std::vsnprintf(shortText, sizeof shortText, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  if (static_cast<size_t>(length) < sizeof shortText) return std::string(shortText, static_cast<size_t>(length));
  std::string text(static_cast<size_t>(length), '\0');
  // The added byte is the string's own terminator position, which vsnprintf overwrites with zero.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

void AppendPaddedDecimal(std::string& text, unsigned value, size_t width) {
  // Ten digits hold the largest 32-bit value, 4294967295.
  char digits[10];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t pad = count; pad < width; ++pad) text += '0';
  while (count != 0) text += digits[--count];
}
