// The project's address text comes from the host project: reading it must survive any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/AddressText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  int segments[4] = {7, 7, 7, 7};
  if (!address_text::SplitDottedAddress(text, segments)) {
    for (int value : segments)
      if (value != 7) __builtin_trap();  // a refused text leaves the outputs alone
  }
  return 0;
}
