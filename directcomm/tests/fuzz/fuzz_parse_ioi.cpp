// Request paths parsed from arbitrary bytes: nothing is read beyond the input, every chain is freed, and what
// parses encodes to a canonical path that parses and encodes again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cip/CountedMemory.h"
#include "cip/RequestPath.h"

namespace {

std::vector<BYTE> Encode(const AsIOI* chain, WORD flags) {
  std::vector<BYTE> out(as_MeasureIOI(chain, flags));
  if (!out.empty() && as_EncodeIOI(out.data(), out.size(), chain, flags) != out.size()) std::abort();
  return out;
}

void CheckPath(const std::vector<BYTE>& bytes, WORD flags) {
  AsIOI* chain = as_NewIOI(nullptr);
  if (chain == nullptr) return;
  chain->sequential = 1;
  const size_t consumed = as_ParseIOI(chain, bytes.data(), bytes.size(), flags);
  if (consumed > bytes.size()) std::abort();
  if (consumed != 0) {
    int counted = 0;
    for (const AsIOI* node = chain; node != nullptr; node = node->next)
      for (BYTE order : node->order) counted += order != 0;
    if (counted != chain->segmentCount) std::abort();
    const std::vector<BYTE> canonical = Encode(chain, flags);
    if (!canonical.empty()) {
      AsIOI* again = as_NewIOI(nullptr);
      again->sequential = 1;
      if (as_ParseIOI(again, canonical.data(), canonical.size(), flags) != canonical.size()) std::abort();
      if (Encode(again, flags) != canonical) std::abort();
      as_FreeIOI(again);
      AsIOI* copy = as_CopyIOI(chain);
      if (Encode(copy, flags) != canonical) std::abort();
      as_FreeIOI(copy);
    }
  }
  as_FreeIOI(chain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const DWORD amount = as_GetMemoryCounters().amount;
  // Exactly sized copies, so that any read past the input is caught.
  const std::vector<BYTE> bytes(data, data + size);
  CheckPath(bytes, kIoiByteSize);
  CheckPath(bytes, 0);
  WORD classId = 0, instance = 0, attribute = 0;
  as_GetRequestTargetEx(bytes.data(), bytes.size(), &classId, &instance, &attribute);
  as_FreeIOI(as_ParseIOIFromASA(bytes.data(), bytes.size()));
  if (as_GetMemoryCounters().amount != amount) std::abort();
  return 0;
}
