// The project file is outside input: any bytes either load or fail with a reason, never crash; what loads
// is saved and loaded again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = SUCCEEDED(CoInitialize(nullptr));
  (void)initialised;
  host::Project project;
  std::string error;
  if (!host::ReadProjectXml(project, std::string_view(reinterpret_cast<const char*>(data), size), &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string saved = host::WriteProjectXml(project);
  project.Close();
  host::Project reloaded;
  if (!host::ReadProjectXml(reloaded, saved, &error)) std::abort();  // what was saved loads
  if (host::WriteProjectXml(reloaded) != saved) std::abort();       // and is the same project
  reloaded.Close();
  return 0;
}
