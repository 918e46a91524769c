// The module catalogue is a data file: any bytes either load or fail with a reason, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  host::Catalogue::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  return 0;
}
