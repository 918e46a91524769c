// The multi-drive slot list readers from any text: a slot's I/O text and the allowed families; nothing read past
// the text, every result within what the text can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "families/MultiDriveSlotText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t units = size / 2;
  // A buffer of exactly the text's length, so that a read past its end is caught.
  std::unique_ptr<char16_t[]> buffer(new char16_t[units == 0 ? 1 : units]);
  for (size_t i = 0; i < units; ++i) buffer[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::u16string_view text(buffer.get(), units);

  if (const auto io = multi_drive::ReadSlotIoText(text)) {
    size_t total = 0;
    for (const std::u16string& field : io->fields) total += field.size();
    if (total > units) abort();
  }
  int rejected = 0;
  const std::set<int> families = multi_drive::ReadAllowedFamilies(text, &rejected);
  if (families.size() + static_cast<size_t>(rejected) > units) abort();
  int caret = static_cast<int>(units);
  const std::u16string name = multi_drive::FilterDriveName(text, &caret);
  if (caret < 0 || caret > static_cast<int>(name.size())) abort();
  return 0;
}
