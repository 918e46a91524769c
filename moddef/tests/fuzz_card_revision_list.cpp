// The safety card's revision list reader from any text: at most 50 revisions kept, each of a major and a minor
// below 100000, nothing read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "families/CardRevisionList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t units = size / 2;
  // A buffer of exactly the text's length, so that a read past its end is caught.
  std::unique_ptr<char16_t[]> text(new char16_t[units == 0 ? 1 : units]);
  for (size_t i = 0; i < units; ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const safety_card::CardRevisions read = safety_card::ReadCardRevisionList(std::u16string_view(text.get(), units), 50, 6);
  if (read.revisions.size() > 50 || read.skippedFields < 0 || read.ignoredRevisions < 0) abort();
  if (read.ignoredRevisions > 0 && read.revisions.size() != 50) abort();
  for (const auto& [major, minor] : read.revisions)
    if (major < 0 || major > 99999 || minor < 0 || minor > 99999) abort();
  return 0;
}
