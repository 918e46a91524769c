// The value forms of the network data file. Each parser answers false for anything else (no partial value).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "devicesim/Device.h"

namespace devicesim {

// A decimal integer (optional "-") or "0x" and hexadecimal digits, within [minimum, maximum].
bool ParseInteger(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value);
// "major.minor", each a decimal 0-255.
bool ParseRevision(std::string_view text, uint8_t& major, uint8_t& minor);
// Hexadecimal byte pairs, optionally separated by blanks ("01 00 ff", "0100ff"); "" is no bytes. At most
// `maximum` bytes.
bool ParseBytes(std::string_view text, size_t maximum, Bytes& bytes);
// Integers separated by commas and/or blanks, each within [minimum, maximum]; "" is an empty list.
bool ParseIntegerList(std::string_view text, int64_t minimum, int64_t maximum, std::vector<int64_t>& values);
// "0"/"1"/"true"/"false".
bool ParseBoolean(std::string_view text, bool& value);

}  // namespace devicesim
