// The datalink and static-assembly list text readers from any text: at most two (21) numbers kept, the rest
// counted, nothing read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "families/DatalinkListText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t units = size / 2;
  // A buffer of exactly the text's length, so that a read past its end is caught.
  std::unique_ptr<char16_t[]> text(new char16_t[units == 0 ? 1 : units]);
  for (size_t i = 0; i < units; ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std_drive::DatalinkListWords words = std_drive::ReadDatalinkListText(std::u16string_view(text.get(), units));
  if (words.numbersRead < 0 || words.numbersRead > 2 || words.numbersIgnored < 0) abort();
  if (words.numbersIgnored > 0 && words.numbersRead != 2) abort();
  if (static_cast<size_t>(words.numbersRead + words.numbersIgnored) > units + 1) abort();
  const std_drive::StaticAssemblyListWords links =
      std_drive::ReadStaticAssemblyListText(std::u16string_view(text.get(), units));
  if (links.numbersRead < 0 || links.numbersRead > std_drive::kStaticAssemblyWords || links.numbersIgnored < 0) abort();
  if (links.numbersIgnored > 0 && links.numbersRead != std_drive::kStaticAssemblyWords) abort();
  if (static_cast<size_t>(links.numbersRead + links.numbersIgnored) > units + 1) abort();
  return 0;
}
