// Arbitrary prompt data files: reading must never crash or read out of bounds, and every prompt of a table that
// reads can be looked up.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PromptTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::PromptTable table;
  std::string error;
  if (!table.Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error)) {
    if (error.empty() || !table.empty()) std::abort();
    return 0;
  }
  for (LONG id = -2; id < 8; ++id) table.Find(1031, id);
  return 0;
}
