// Base64 of RFC 4648 (standard alphabet, '=' padding) with a CR LF after every complete line of 76 characters.
#pragma once
#include <string>
#include <string_view>

namespace base64 {
std::string Encode(std::string_view bytes);
// CR and LF are skipped; false for anything else outside the alphabet, misplaced padding or a length that is
// no multiple of 4.
bool Decode(std::string_view text, std::string& bytes);
}  // namespace base64
