// The module catalogue is a data file: any bytes either load or fail with a reason, never crash. (The host
// only reads the catalogue; it has no form to save it in.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  if (!host::Catalogue::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error) && error.empty())
    std::abort();  // a refusal always says why
  return 0;
}
