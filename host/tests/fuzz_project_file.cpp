// The project file is outside input: any bytes either load or fail with a reason, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = SUCCEEDED(CoInitialize(nullptr));
  (void)initialised;
  host::Project project;
  std::string error;
  host::ReadProjectXml(project, std::string_view(reinterpret_cast<const char*>(data), size), &error);
  return 0;
}
