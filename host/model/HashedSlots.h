// Open-addressing tables for the look-ups among the thousands of modules of a plant. Their slots lie side by side
// in one array of a few bytes each, so that a look-up touches one cache line or two whatever the project's size,
// and an entry added right after a look-up of its key (a module's name and address at an add) finds its slot in
// the line the look-up left in the cache. The standard library's node-based tables took a bucket, a node, the
// key's own text and a list of entries, each a cache miss once the project outgrew the processor's caches, so that
// an add into a project of 10,000 modules cost a quarter more than one into a project of 1,000.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Whether `entries` in `slots` are more than the tables keep: up to seven tenths taken, a look-up of a key not
// there (as an add's of a new module's name) walks a few slots, mostly within the cache line of the first, and the
// slots of a plant's thousands of modules stay in the processor's second-level cache longer than at half.
inline bool SlotsFull(size_t entries, size_t slots) { return entries * 10 > slots * 7; }

// `value` with every bit of it spread over all 64: the standard library hashes a pointer or an integer as the
// value itself, whose low bits (an object's alignment, a UId's sequence) do not pick a slot well.
inline uint64_t SpreadHash(uint64_t value) {
  value ^= value >> 30;
  value *= 0xbf58476d1ce4e5b9ULL;
  value ^= value >> 27;
  value *= 0x94d049bb133111ebULL;
  value ^= value >> 31;
  return value;
}

// Entries by the hash of their key, any number under one hash: a look-up visits every entry entered under the
// hash, in the order entered, and the caller checks each against the key itself (two keys may share a hash).
// Entries are never taken out one by one: the table is cleared and filled again.
template <typename Entry>
class HashedCandidates {
 public:
  void Clear() {
    m_slots.clear();
    m_entries.clear();
  }
  size_t Size() const { return m_entries.size(); }

  void Insert(uint64_t hash, Entry entry) {
    if (SlotsFull(m_entries.size() + 1, m_slots.size())) Grow();
    m_entries.push_back({hash, entry});
    Place(hash, static_cast<uint32_t>(m_entries.size()));
  }

  // `visit(entry)` for each entry entered under `hash`, until it returns false.
  template <typename Visit>
  void ForEach(uint64_t hash, Visit&& visit) const {
    if (m_slots.empty()) return;
    const uint64_t spread = SpreadHash(hash);
    const auto tag = static_cast<uint32_t>(spread);
    for (size_t at = Home(spread);; at = (at + 1) & (m_slots.size() - 1)) {
      const Slot& slot = m_slots[at];
      if (slot.entry == 0) return;
      if (slot.tag == tag && m_entries[slot.entry - 1].hash == hash && !visit(m_entries[slot.entry - 1].entry)) return;
    }
  }

 private:
  struct Slot {
    uint32_t tag = 0;    // the spread hash's low bits: most keys that only share a slot differ here
    uint32_t entry = 0;  // index into m_entries plus one; 0: empty
  };
  struct Stored {
    uint64_t hash;
    Entry entry;
  };

  size_t Home(uint64_t spread) const { return static_cast<size_t>(spread >> m_shift); }
  void Place(uint64_t hash, uint32_t entry) {
    const uint64_t spread = SpreadHash(hash);
    size_t at = Home(spread);
    while (m_slots[at].entry != 0) at = (at + 1) & (m_slots.size() - 1);
    m_slots[at] = {static_cast<uint32_t>(spread), entry};
  }
  // Twice the slots (at least 16), every entry placed again in the order entered, which keeps the order a look-up
  // visits them in: an entry goes after those of its hash placed before it.
  void Grow() {
    const size_t slots = m_slots.empty() ? 16 : m_slots.size() * 2;
    m_slots.assign(slots, Slot{});
    m_shift = 64;
    for (size_t size = slots; size > 1; size >>= 1) --m_shift;
    for (size_t index = 0; index < m_entries.size(); ++index)
      Place(m_entries[index].hash, static_cast<uint32_t>(index + 1));
  }

  std::vector<Slot> m_slots;  // a power of two of them, at most seven tenths taken (SlotsFull)
  std::vector<Stored> m_entries;
  unsigned m_shift = 64;  // 64 less the bits of a slot's index
};

// A set of pointers (never null), at most seven tenths full (SlotsFull); an entry taken out moves the ones after
// it back rather than leaving a mark behind, so that a set that keeps changing stays as quick as a new one.
template <typename Pointer>
class HashedPointerSet {
 public:
  void Clear() {
    m_slots.clear();
    m_size = 0;
  }
  size_t Size() const { return m_size; }

  bool Contains(const Pointer* pointer) const {
    if (m_slots.empty() || pointer == nullptr) return false;
    for (size_t at = Home(pointer);; at = Next(at)) {
      if (m_slots[at] == pointer) return true;
      if (m_slots[at] == nullptr) return false;
    }
  }
  void Insert(const Pointer* pointer) {
    if (pointer == nullptr || Contains(pointer)) return;
    if (SlotsFull(m_size + 1, m_slots.size())) Grow();
    Place(pointer);
    ++m_size;
  }
  void Erase(const Pointer* pointer) {
    if (m_slots.empty() || pointer == nullptr) return;
    size_t at = Home(pointer);
    while (m_slots[at] != pointer) {
      if (m_slots[at] == nullptr) return;
      at = Next(at);
    }
    // Each later entry of the run moves into the hole when its home does not lie between the hole and it: a
    // look-up from its home would otherwise stop at the hole.
    size_t hole = at;
    for (size_t next = Next(hole); m_slots[next] != nullptr; next = Next(next)) {
      const size_t home = Home(m_slots[next]);
      const bool homeAfterHole = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
      if (homeAfterHole) continue;
      m_slots[hole] = m_slots[next];
      hole = next;
    }
    m_slots[hole] = nullptr;
    --m_size;
  }

 private:
  size_t Home(const Pointer* pointer) const {
    return static_cast<size_t>(SpreadHash(reinterpret_cast<uintptr_t>(pointer)) >> m_shift);
  }
  size_t Next(size_t at) const { return (at + 1) & (m_slots.size() - 1); }
  void Place(const Pointer* pointer) {
    size_t at = Home(pointer);
    while (m_slots[at] != nullptr) at = Next(at);
    m_slots[at] = pointer;
  }
  void Grow() {
    std::vector<const Pointer*> old(m_slots.empty() ? 16 : m_slots.size() * 2, nullptr);
    old.swap(m_slots);
    m_shift = 64;
    for (size_t size = m_slots.size(); size > 1; size >>= 1) --m_shift;
    for (const Pointer* pointer : old)
      if (pointer != nullptr) Place(pointer);
  }

  std::vector<const Pointer*> m_slots;  // a power of two of them; null: empty
  size_t m_size = 0;
  unsigned m_shift = 64;
};

}  // namespace host
