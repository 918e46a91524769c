// Thread-local storage slots. Each slot has a generation, odd while allocated; a thread's value counts only
// when it was set under the slot's current generation, so a freed and re-allocated index reads as null.
#include <array>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/sys/tls.h"

namespace {
constexpr DWORD kSlotCount = 1088;

struct Slots {
  std::mutex lock;  // serialises allocation and freeing
  std::array<std::atomic<uint32_t>, kSlotCount> generation{};
};
Slots& TheSlots() {
  static Slots* slots = new Slots;  // never destroyed: threads may use their slots during static destruction
  return *slots;
}

thread_local std::vector<std::pair<uint32_t, void*>> t_values;  // per index: generation when set, value

bool IsAllocated(uint32_t generation) { return (generation & 1) != 0; }

// The slot's current generation, or 0 (with ERROR_INVALID_PARAMETER) for an index not allocated.
uint32_t LiveGeneration(DWORD index) {
  uint32_t generation = index < kSlotCount ? TheSlots().generation[index].load() : 0;
  if (!IsAllocated(generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return generation;
}
}  // namespace

extern "C" DWORD TlsAlloc() {
  Slots& slots = TheSlots();
  std::lock_guard<std::mutex> guard(slots.lock);
  for (DWORD i = 0; i < kSlotCount; ++i) {
    if (!IsAllocated(slots.generation[i].load())) {
      slots.generation[i].fetch_add(1);
      return i;
    }
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return TLS_OUT_OF_INDEXES;
}

extern "C" BOOL TlsFree(DWORD index) {
  Slots& slots = TheSlots();
  std::lock_guard<std::mutex> guard(slots.lock);
  if (LiveGeneration(index) == 0) return FALSE;
  slots.generation[index].fetch_add(1);
  return TRUE;
}

extern "C" LPVOID TlsGetValue(DWORD index) {
  const uint32_t generation = LiveGeneration(index);
  if (generation == 0) return nullptr;
  SetLastError(ERROR_SUCCESS);
  if (index >= t_values.size() || t_values[index].first != generation) return nullptr;
  return t_values[index].second;
}

extern "C" BOOL TlsSetValue(DWORD index, LPVOID value) {
  const uint32_t generation = LiveGeneration(index);
  if (generation == 0) return FALSE;
  if (index >= t_values.size()) t_values.resize(index + 1);
  t_values[index] = {generation, value};
  return TRUE;
}
