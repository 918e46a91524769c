/*
 * Turns comma-separated number texts into ints; FillListWords passes its word count to
 * ReadListNumbers as the limit, so the copy stays within the caller's array.
 */
#include "model/DatalinkWords.h"

#include <string>

#include "kpl/text/wcs.h"

namespace drive_model {

std::vector<int> ReadListNumbers(std::u16string_view text, int nMaxNumbers) {
  std::vector<int> numbers;
  size_t start = 0;
  while (start < text.size() && static_cast<int>(numbers.size()) < nMaxNumbers) {
    size_t end = text.find(u',', start);
    if (end == std::u16string_view::npos) end = text.size();
    // _wtoi needs a terminated text: the field is copied, whatever its length.
    const std::u16string field(text.substr(start, end - start));
    numbers.push_back(_wtoi(field.c_str()));
    // Stepping past the comma ends the loop after a final one: "300,301," has length 8, so start
    // goes 0, 4, 8 and two numbers result.
    start = end + 1;
  }
  return numbers;
}

int FillListWords(std::u16string_view text, int* pnWords, int nWordCount) {
  if (pnWords == nullptr || nWordCount <= 0) return 0;
  const std::vector<int> numbers = ReadListNumbers(text, nWordCount);
  for (size_t i = 0; i < numbers.size(); ++i) pnWords[i] = numbers[i];
  return static_cast<int>(numbers.size());
}

}  // namespace drive_model
