// libFuzzer target: the dialog template reader must refuse any malformed template cleanly, and what it accepts
// must write back to bytes that read as the same template.
#include <cstdint>
#include <cstdlib>

#include "kpl/res/dlgtemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto parsed = kpl::res::ParseDialogTemplate(data, size, &error);
  if (!parsed) {
    if (error.empty()) abort();
    return 0;
  }
  const std::vector<uint8_t> rebuilt = kpl::res::BuildDialogTemplate(*parsed, &error);
  if (rebuilt.empty()) abort();
  auto again = kpl::res::ParseDialogTemplate(rebuilt.data(), rebuilt.size(), &error);
  if (!again || !(*again == *parsed)) abort();
  return 0;
}
