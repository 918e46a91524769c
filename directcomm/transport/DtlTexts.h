// Texts the channels write about the communication server's client library: printf-style lines and the
// library's own text for a return code.
#pragma once
#include <string>

#include "kpl/base/types.h"

// The formatted line, cut at 1,199 characters.
std::string FormatDtlLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The client library's text for a return code (at most 255 characters; empty when the library has none).
std::string DtlCodeText(DWORD code);
