// The open-addressing tables under the project's look-ups and the set of live modules: what they answer against a
// plain standard container fed the same steps, through growth, runs of entries that share a slot or a hash, and
// runs that wrap around the end of the slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HashedSlots.h"

namespace host::test {
namespace {

// Entries by hash: every hash's entries visited in the order entered, and no other, whatever the table grew
// through; a visit that returns false ends the look-up.
TEST(HashedSlotsTest, CandidatesAnswerEveryEntryOfAHashInTheOrderEntered) {
  struct Case {
    const char* what;
    int entries;
    uint64_t distinctHashes;  // entry i is entered under hash (i % distinctHashes) * stride
    uint64_t stride;
  };
  const Case cases[] = {
      {"one hash for every entry", 100, 1, 1},
      {"a few hashes, many entries each", 500, 7, 1},
      {"every entry its own hash", 3000, 3000, 1},
      {"hashes far apart in their low bits only", 2000, 2000, uint64_t{1} << 40},
  };
  for (const Case& c : cases) {
    HashedCandidates<int> table;
    std::map<uint64_t, std::vector<int>> expected;
    for (int i = 0; i < c.entries; ++i) {
      const uint64_t hash = (static_cast<uint64_t>(i) % c.distinctHashes) * c.stride;
      table.Insert(hash, i);
      expected[hash].push_back(i);
    }
    EXPECT_EQ(table.Size(), static_cast<size_t>(c.entries)) << c.what;
    for (const auto& [hash, entries] : expected) {
      std::vector<int> visited;
      table.ForEach(hash, [&](int entry) {
        visited.push_back(entry);
        return true;
      });
      ASSERT_EQ(visited, entries) << c.what << ", hash " << hash;
    }
    std::vector<int> none;
    table.ForEach(c.distinctHashes * c.stride + 1, [&](int entry) {
      none.push_back(entry);
      return true;
    });
    EXPECT_TRUE(none.empty()) << c.what << ": a hash never entered";
    int visits = 0;
    table.ForEach(0, [&](int) { return ++visits < 2; });
    EXPECT_EQ(visits, expected[0].size() < 2 ? static_cast<int>(expected[0].size()) : 2) << c.what << ": stopped";
    table.Clear();
    visits = 0;
    table.ForEach(0, [&](int) { return ++visits, true; });
    EXPECT_EQ(visits, 0) << c.what << ": cleared";
    EXPECT_EQ(table.Size(), 0u) << c.what;
  }
}

// A set of pointers against std::set through inserts and erases: erasing from the middle of runs of entries that
// share slots (a full set of many pointers in few slots) and across the end of the slots.
TEST(HashedSlotsTest, PointerSetAgreesWithAStandardSetThroughInsertsAndErases) {
  struct Case {
    const char* what;
    int pointers;
    int rounds;  // rounds of: insert a stretch, erase every `eraseEvery`-th of what is in
    int eraseEvery;
  };
  const Case cases[] = {
      {"a few, erased one by one", 9, 4, 1},
      {"many, every other erased", 5000, 3, 2},
      {"many, every third erased, then filled again", 3000, 6, 3},
  };
  for (const Case& c : cases) {
    std::vector<int> objects(static_cast<size_t>(c.pointers));
    HashedPointerSet<int> set;
    std::set<const int*> expected;
    uint32_t random = 12345;
    const auto next = [&random] { return random = random * 1103515245u + 12345u; };
    for (int round = 0; round < c.rounds; ++round) {
      for (int i = 0; i < c.pointers / 2; ++i) {
        const int* pointer = &objects[next() % objects.size()];
        set.Insert(pointer);
        expected.insert(pointer);
      }
      int index = 0;
      for (auto it = expected.begin(); it != expected.end();) {
        if (index++ % c.eraseEvery != 0) {
          ++it;
          continue;
        }
        set.Erase(*it);
        it = expected.erase(it);
      }
      ASSERT_EQ(set.Size(), expected.size()) << c.what << ", round " << round;
      std::string wrong;
      for (const int& object : objects)
        if (set.Contains(&object) != (expected.count(&object) != 0))
          wrong += " " + std::to_string(&object - objects.data());
      ASSERT_EQ(wrong, "") << c.what << ", round " << round << ": objects answered wrongly";
    }
    set.Erase(nullptr);
    EXPECT_FALSE(set.Contains(nullptr)) << c.what;
  }
}

}  // namespace
}  // namespace host::test
