// Building request and reply data for the packet log displays, and reading back the lines they wrote.
#pragma once
#include <string>
#include <vector>

#include "kpl/base/types.h"

namespace display_test {

using Bytes = std::vector<BYTE>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes Word(WORD value) { return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)}; }
inline Bytes Dword(DWORD value) { return Word(static_cast<WORD>(value)) + Word(static_cast<WORD>(value >> 16)); }
inline Bytes Qword(ULONGLONG value) {
  return Dword(static_cast<DWORD>(value)) + Dword(static_cast<DWORD>(value >> 32));
}
inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
// A counted UTF-16 text: the character count, then the characters.
inline Bytes WideText(const std::u16string& text) {
  Bytes bytes = Word(static_cast<WORD>(text.size()));
  for (char16_t character : text) bytes = bytes + Word(character);
  return bytes;
}
inline Bytes WideText(const std::string& text) { return WideText(std::u16string(text.begin(), text.end())); }

// The trace's lines: every line starts with "\r\n", a continuation stays on its line.
inline std::vector<std::string> Lines(const std::string& trace) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= trace.size()) {
    const size_t end = trace.find("\r\n", start);
    lines.push_back(trace.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  return lines;
}

// A name padded to a column, then the value.
inline std::string Padded(const std::string& name, size_t width) {
  return name + std::string(name.size() < width ? width - name.size() : 0, ' ');
}

}  // namespace display_test
