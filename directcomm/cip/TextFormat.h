// printf-style formatting into a std::string (heap, sized by the text), and the decimal numbers of texts
// made often enough that the formatter's cost shows.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);
// Appends the decimal digits of a number, zero-padded to at least `width` digits ("%0*u").
void AppendPaddedDecimal(std::string& text, unsigned value, size_t width);
