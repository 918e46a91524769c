/*
 * Holds a fixed table of controller models and answers lookups by model name or product code. A
 * lookup by name falls back to the first row, while one by product code can give null. A row then
 * leads to its counted object list, its own or the shared default. The tables are constants, so
 * the pointers and references handed out stay valid for the whole run and callers must not free
 * them.
 */
#include "attributes/ControllerModels.h"

#include <cstring>
#include <iterator>

#include "cip/Locks.h"

namespace {

// clang-format off
constexpr WORD kDefaultObjectList[] = {
    kDefaultObjectListCount,
    142, 116, 100, 2,   6,   104, 106, 107, 109, 140, 108, 110, 112, 114, 115, 172, 105, 126, 111, 162,
    163, 67,  119, 139, 141, 102, 127, 242, 103, 177, 176, 178, 255, 772, 192, 193, 794, 793, 791, 792,
    790, 811, 813, 820, 824, 817, 818, 874, 113, 1278, 841, 878, 893, 888, 934, 936, 240, 164, 165, 166,
    170, 168, 128, 124, 133, 71,  245, 246, 768, 826, 244};
// clang-format on
static_assert(std::size(kDefaultObjectList) == kDefaultObjectListCount + 1);

// Sample rows: two controllers that register the default list, a client without objects and a client that
// registers only the network objects. Device type 14 is the programmable controller profile, 0 the generic
// device.
constexpr WORD kNoObjects[] = {0};
// The leading 5 is the count and is not a class number; it must change with the entries, as no
// assertion checks it here.
constexpr WORD kNetworkObjects[] = {5, 2, 6, 244, 245, 246};

constexpr OaControllerModel kModels[] = {
    {14, 1, "Sample Controller 1", "Controller-1", 1, 1, 0x00BAD001, nullptr},
    {14, 2, "Sample Controller 2", "Controller-2", 2, 1, 0x00BAD002, nullptr},
    {0, 3, "Sample Client Without Objects", "Client-None", 1, 0, 0x00BAD003, kNoObjects},
    {0, 4, "Sample Network Client", "Client-Network", 1, 0, 0x00BAD004, kNetworkObjects},
};

// The revision of the sample identity.
constexpr BYTE kSampleMajorRevision = 0;
constexpr BYTE kSampleMinorRevision = 7;

// Answers 0 when the lock is not held, so a caller cannot tell that case from a stored 0.
BYTE ReadLocked(BYTE value) {
  AsLockGuard lock;
  return lock.Held() ? value : 0;
}

}  // namespace

const WORD* oa_GetDefaultObjectList() { return kDefaultObjectList; }

// A null or unknown name gives the same row as "Controller-1"; only the flag behind the matched
// pointer tells the two apart. The comparison is case-sensitive.
const OaControllerModel& oa_FindControllerModel(const char* modelName, bool* matched) {
  for (const OaControllerModel& model : kModels) {
    if (modelName != nullptr && std::strcmp(model.modelName, modelName) == 0) {
      if (matched != nullptr) *matched = true;
      return model;
    }
  }
  if (matched != nullptr) *matched = false;
  return kModels[0];
}

// The code is compared at its full 32 bits, so 0x10001 does not find the row with code 1.
const OaControllerModel* oa_FindControllerModelByProductCode(DWORD productCode) {
  for (const OaControllerModel& model : kModels)
    if (model.productCode == productCode) return &model;
  return nullptr;
}

// Only a null list selects the default; a list whose count is 0, as in the third row, is kept and
// means no objects.
const WORD* oa_GetModelObjectList(const OaControllerModel& model) {
  return model.objectList != nullptr ? model.objectList : kDefaultObjectList;
}

BYTE oa_GetSampleMajorRevision() { return ReadLocked(kSampleMajorRevision); }
BYTE oa_GetSampleMinorRevision() { return ReadLocked(kSampleMinorRevision); }
