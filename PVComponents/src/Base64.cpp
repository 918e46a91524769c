/*
 * Turns bytes into Base64 text and back, four characters for every three bytes. Encode maps 6-bit
 * values through kAlphabet, and Decode reverses that with ValueOf, whose ranges must stay in step
 * with the alphabet. Nothing is kept between calls.
 */
#include "Base64.h"

namespace base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLine = 76;

int ValueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Encode(std::string_view bytes) {
  std::string out;
  size_t column = 0;
  // The column runs on across groups. As 76 is a multiple of 4, a break falls between groups, and
  // a shorter last line gets none.
  auto put = [&](char c) {
    out += c;
    if (++column == kLine) {
      out += "\r\n";
      column = 0;
    }
  };
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    // Missing bytes count as zero: the single byte 0x4D gives the group 0x4D0000 and the text
    // TQ==.
    for (size_t k = 0; k < 3; ++k)
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    put(kAlphabet[(group >> 18) & 63]);
    put(kAlphabet[(group >> 12) & 63]);
    put(n > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    put(n > 2 ? kAlphabet[group & 63] : '=');
  }
  return out;
}

bool Decode(std::string_view text, std::string& bytes) {
  std::string clean;
  for (char c : text)
    if (c != '\r' && c != '\n') clean += c;
  if (clean.size() % 4 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < clean.size(); i += 4) {
    bool last = i + 4 == clean.size();
    int padding = (clean[i + 3] == '=') + (clean[i + 2] == '=');
    // Padding may stand only in the last group, and '=' in third place needs another in fourth.
    if (padding > 0 && (!last || (clean[i + 2] == '=' && clean[i + 3] != '='))) return false;
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      int v = k >= 4 - static_cast<size_t>(padding) ? 0 : ValueOf(clean[i + k]);
      if (v < 0) return false;
      group = (group << 6) | static_cast<uint32_t>(v);
    }
    bytes += static_cast<char>((group >> 16) & 0xFF);
    if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return true;
}

}  // namespace base64
