// Datalink and static-assembly list texts come from the drive database server: whatever the text, the reader
// fills at most the layout's words (two, sixteen or twenty-one), never writes past them, and leaves the words
// it does not reach as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/DatalinkWords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text(data, data + size);
  for (int layout : {2, 16, 21}) {
    // A guard word on each side of the layout catches a write outside it.
    int words[23];
    for (int& word : words) word = 0x5A5A5A5A;
    const int filled = drive_model::FillListWords(text, words + 1, layout);
    if (filled < 0 || filled > layout) std::abort();
    if (words[0] != 0x5A5A5A5A || words[layout + 1] != 0x5A5A5A5A) std::abort();
    for (int i = filled; i < layout; ++i)
      if (words[i + 1] != 0x5A5A5A5A) std::abort();
    if (drive_model::ReadListNumbers(text, layout).size() != static_cast<size_t>(filled)) std::abort();
  }
  return 0;
}
