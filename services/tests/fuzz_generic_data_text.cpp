// The data text of a generic message comes from the pages and the user: reading it must survive any text, and
// what it accepts is at most 128 bytes that read back the same from their own text form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/GenericDataText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CString text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text += CString(&unit, 1);
  }
  std::vector<BYTE> bytes{7};
  if (!drive_model::ParseGenericDataText(text, &bytes)) {
    if (bytes != std::vector<BYTE>{7}) __builtin_trap();  // a refused text gives nothing back
    return 0;
  }
  if (bytes.size() > static_cast<size_t>(drive_model::kMaxGenericBytes)) __builtin_trap();
  std::vector<BYTE> again;
  if (!drive_model::ParseGenericDataText(drive_model::FormatGenericDataText(bytes.data(), bytes.size()), &again) ||
      again != bytes)
    __builtin_trap();
  return 0;
}
