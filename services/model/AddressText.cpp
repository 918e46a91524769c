#include "model/AddressText.h"

#include <string>

#include "kpl/text/wcs.h"

namespace address_text {

bool SplitDottedAddress(std::u16string_view text, int (&segments)[4]) {
  size_t dots[3] = {};
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'.') continue;
    if (count == 3) return false;
    dots[count++] = i;
  }
  if (count != 3 || dots[0] == 0) return false;
  const size_t begins[4] = {0, dots[0] + 1, dots[1] + 1, dots[2] + 1};
  const size_t ends[4] = {dots[0], dots[1], dots[2], text.size()};
  int read[4] = {};
  for (int i = 0; i < 4; ++i) {
    // A part of its own, terminated, so that the conversion cannot run on into the next one.
    const std::u16string part(text.substr(begins[i], ends[i] - begins[i]));
    read[i] = _wtoi(part.c_str());
  }
  for (int i = 0; i < 4; ++i) segments[i] = read[i];
  return true;
}

}  // namespace address_text
