// The reading of an address text the host project holds for a module: four decimal numbers separated by dots.
#pragma once
#include <string_view>

namespace address_text {

// Splits `text` at its dots and reads each of the four parts as a decimal number (leading blanks and a sign
// allowed, stopping at the first other character, saturating at the limits of int). A text without exactly
// three dots, or with an empty first part, is not an address: false, and `segments` is left as it was.
bool SplitDottedAddress(std::u16string_view text, int (&segments)[4]);

}  // namespace address_text
