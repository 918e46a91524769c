/*
 * Formats into fixed stack buffers and returns string copies, so an overlong text is cut and the
 * caller owns the result.
 */
#include "transport/DtlTexts.h"

#include <cstdarg>
#include <cstdio>

#include "transport/DtlForwarders.h"

std::string FormatDtlLine(const char* format, ...) {
  char text[1200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string DtlCodeText(DWORD code) {
  char text[256] = {};
  DtlErrorString(code, text, sizeof text);
  return text;
}
