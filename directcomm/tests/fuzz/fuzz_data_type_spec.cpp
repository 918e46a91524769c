// Data type specification texts from arbitrary bytes, into buffers of every size: no read beyond the
// specification, no write beyond the buffer, the text always terminated.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "attributes/AttributeDisplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const size_t room = input.Byte() * 8 + 1;
  const WORD flags = input.Byte() & 1;
  const std::vector<uint8_t> specification = input.Rest();
  std::vector<char> text(room, 'x');
  if (oa_FormatDataTypeSpec(text.data(), text.size(), specification.data(), specification.size(), flags) >
      specification.size())
    std::abort();
  if (std::memchr(text.data(), '\0', text.size()) == nullptr) std::abort();
  if (specification.size() >= 2) oa_TypeWordText(static_cast<WORD>(specification[0] | specification[1] << 8));
  return 0;
}
