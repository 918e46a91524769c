// User-defined structure template data from arbitrary bytes, with a given or a counted member count: no read
// beyond the data.
#include <vector>

#include "FuzzInput.h"
#include "attributes/AttributeDisplay.h"
#include "cip/Output.h"

namespace {
void Discard(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sink = (as_SetOutputSink(0, &Discard), true);
  (void)sink;
  FuzzInput input(data, size);
  const WORD members = input.Byte();
  const std::vector<uint8_t> bytes = input.Rest();
  oa_DisplayUserTemplate(bytes.data(), bytes.size(), members);
  oa_DisplayUserTemplate(bytes.data(), bytes.size(), 0);
  return 0;
}
