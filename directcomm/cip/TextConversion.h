// Text conversions between the ANSI code page, UTF-16 and UTF-8. Each clears its output first and answers the
// converted length in characters (without terminator), 0 for an empty or null input. A failed conversion is
// traced with the platform's error and counted as an internal error, and answers 0.
#pragma once
#include "kpl/base/types.h"

// Output sizes are in bytes; the output always keeps room for its terminator.
int as_AnsiToWide(const char* text, WCHAR* wide, size_t sizeBytes);
int as_Utf8ToWide(const char* text, WCHAR* wide, size_t sizeBytes);
int as_WideToAnsi(const WCHAR* wide, char* text, size_t size);
int as_WideToUtf8(const WCHAR* wide, char* text, size_t size);
// Through UTF-16 (a heap buffer of the text's size; no memory leaves the output empty).
int as_AnsiToUtf8(const char* text, char* utf8, size_t size);
int as_Utf8ToAnsi(const char* utf8, char* text, size_t size);
