/*
 * Builds the indented name and value lines of the attribute displays and turns an element's raw
 * bytes into value text. Each finished line is cut to the line limit before it goes to
 * as_OutputLine.
 */
#include "attributes/DisplayLines.h"

#include <cstring>

#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/ValueFormatting.h"

std::string oa_BoundedText(std::string text, size_t limit) {
  if (text.size() > limit) {
    as_DebugStop(kStepShowCalls);
    text.resize(limit);
  }
  return text;
}

void oa_WriteDisplayLine(size_t indent, const std::string& name, const std::string& value) {
  std::string line(indent, ' ');
  line += name;
  if (value.empty()) {
    as_OutputLine(oa_BoundedText(line, kLineChars).c_str());
    return;
  }
  // The column is counted from the line start, so values align at any indent: indent 4 and a
  // 4-character name get 32 blanks. A name reaching the column is followed by its value without a
  // gap.
  const size_t column = indent < kNameColumnChars ? kNameColumnChars : indent;
  if (line.size() < column) line.append(column - line.size(), ' ');
  line += oa_BoundedText(value, kValueTextChars);
  as_OutputLine(oa_BoundedText(line, kLineChars).c_str());
}

void oa_WriteDisplayText(size_t indent, const std::string& text) {
  as_OutputLine(oa_BoundedText(std::string(indent, ' ') + text, kLineChars).c_str());
}

size_t oa_ElementWidth(WORD type) {
  switch (type & 0x0F) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4:
    case 14: return 8;
    default: return 0;
  }
}

std::string oa_ElementText(WORD type, const BYTE* bytes, size_t width) {
  // Room for the widest value and a terminator after it (character elements are shown as text).
  BYTE value[16] = {};
  // At most 8 bytes are copied, so zeros always follow the value.
  std::memcpy(value, bytes, width < 8 ? width : 8);
  char text[kValueTextChars + 1] = "";
  as_FormatValue(text, sizeof text, value, type);
  return text;
}
