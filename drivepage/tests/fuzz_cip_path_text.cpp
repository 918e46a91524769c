// The path text decoder, the number-list reader and the language-list test over any text: no read out of
// bounds, and a decoded path always begins with its root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/Utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text is UTF-16, two bytes a character, low byte first (a last odd byte is dropped).
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const CString input(text.data(), static_cast<int>(text.size()));

  CString readable = u"stale";
  const BOOL decoded = CUtilities::DecodeCIPPath(input, readable);
  if (!decoded && !readable.IsEmpty()) std::abort();
  if (decoded) {
    // The root: after whichever prefix matched, up to the next "!".
    const size_t rootStart = text.rfind(u"!!!CIPPATH!!!", 0) == 0 ? 13 : 12;
    const size_t bang = text.find(u'!', rootStart);
    const std::u16string root = bang == std::u16string::npos ? std::u16string() : text.substr(rootStart, bang - rootStart);
    if (std::u16string(readable.GetString(), static_cast<size_t>(readable.GetLength())).rfind(root, 0) != 0)
      std::abort();
  }

  std::vector<int> values;
  const NumberListLimits limits{8, -1000, 1000};
  if (CUtilities::ParseNumberList(input, limits, values)) {
    if (values.size() > 8) std::abort();
    for (int value : values)
      if (value < -1000 || value > 1000) std::abort();
  } else if (!values.empty()) {
    std::abort();
  }
  CUtilities::LanguageListHas(input, size > 0 ? data[0] : 0);
  return 0;
}
