// The line form every attribute display shares: the indentation, the name left-aligned in the rest of the
// 40-character name column, then the value. Lines and value texts are bounded by the display's buffers; a
// text cut to them counts as an internal error.
#pragma once
#include <cstddef>
#include <string>

#include "kpl/base/types.h"

inline constexpr size_t kNameColumnChars = 40;
inline constexpr size_t kValueTextChars = 2048;
inline constexpr size_t kLineChars = 512;

// The text cut to `limit` characters (internal-error hook when it was longer).
std::string oa_BoundedText(std::string text, size_t limit);
// One line: `indent` blanks, the name padded to the column, the value.
void oa_WriteDisplayLine(size_t indent, const std::string& name, const std::string& value);
// One line as it stands (indented), cut to the line buffer.
void oa_WriteDisplayText(size_t indent, const std::string& text);
// The text of one element of a template type (its format word) read from `bytes` (width bytes, at most 8).
std::string oa_ElementText(WORD type, const BYTE* bytes, size_t width);
// Bytes of one element by the size bits of a type; 0 for the sizes that transfer nothing.
size_t oa_ElementWidth(WORD type);
