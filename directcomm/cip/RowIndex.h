// An index of a table's rows by a number of their own (a class, a class and revision): open addressing over
// 2^Bits slots, each holding a row's position + 1 (0: free). The table keeps the rows; the index only finds
// them, through a test of a row's key that the caller gives.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

template <unsigned Bits, class Slot>
class RowIndex {
 public:
  static constexpr size_t kSlots = size_t{1} << Bits;

  // The slot of the first row whose key `matches` accepts, or the free slot where such a row goes; the search
  // starts at the slot `key` hashes to.
  template <class Matches>
  Slot& SlotFor(uint32_t key, Matches matches) {
    size_t slot = static_cast<uint32_t>(key * 2654435761u) >> (32 - Bits);
    while (slots_[slot] != 0 && !matches(static_cast<size_t>(slots_[slot] - 1))) slot = (slot + 1) & (kSlots - 1);
    return slots_[slot];
  }
  void Clear() { slots_.fill(0); }

 private:
  std::array<Slot, kSlots> slots_{};
};
