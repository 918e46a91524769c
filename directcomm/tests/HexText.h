// Byte strings written as hexadecimal text in tests ("20 6b 24 01").
#pragma once
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kpl/base/types.h"

// Tokens are split at white space, so an empty text gives no bytes. A token that is no hexadecimal
// number makes std::stoul throw, and one above ff keeps its low byte.
inline std::vector<BYTE> HexBytes(const std::string& text) {
  std::vector<BYTE> bytes;
  std::istringstream in(text);
  for (std::string pair; in >> pair;) bytes.push_back(static_cast<BYTE>(std::stoul(pair, nullptr, 16)));
  return bytes;
}

inline std::string HexText(const BYTE* bytes, size_t count) {
  std::string text;
  char pair[4];
  for (size_t i = 0; i < count; ++i) {
    // The longest piece, a space and two digits, fills all four characters with its terminator.
    std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : " %02x", bytes[i]);
    text += pair;
  }
  return text;
}

inline std::string HexText(const std::vector<BYTE>& bytes) { return HexText(bytes.data(), bytes.size()); }
