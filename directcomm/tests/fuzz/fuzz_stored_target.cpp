// Stored browse target bytes come from the configuration (registry or a settings file): the layer's own
// reader of their fields and the settings dump must read them within their count, whatever they hold. The
// first two bytes are the stored count (it may claim more than was stored); the rest the stored bytes, in a
// buffer of exactly their size.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "cip/ConfigBlock.h"
#include "cip/ConfigLoad.h"
#include "cip/Output.h"
#include "kpl/base/errors.h"
#include "transport/StoredTarget.h"

namespace {

void DiscardStoredTargetText(const char*) {}

bool PrepareStoredTarget() {
  as_SetOutputSink(0, &DiscardStoredTargetText);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = PrepareStoredTarget();
  (void)prepared;
  FuzzInput in(data, size);
  const WORD claimed = in.Word();
  const std::vector<uint8_t> stored = in.Rest();

  StoredTargetFields fields;
  if (ReadStoredTarget(stored.data(), stored.size(), &fields) == S_OK) {
    if (fields.pathLength > dtl::kDtsaMaxPath || fields.serverName.size() > dtl::kTargetServerRoom ||
        fields.driverName.size() > dtl::kTargetDriverRoom)
      std::abort();
  }

  AsConfigBlock block{};
  as_InitConfigBlock(&block);
  block.protocol = kProtocolAsa;
  block.commType = kCommTypeScoutlist;
  block.scoutlistData.count = claimed;
  if (!stored.empty())
    std::memcpy(block.scoutlistData.bytes, stored.data(), std::min(stored.size(), sizeof block.scoutlistData.bytes));
  as_DumpConfiguration(&block);
  return 0;
}
