// The in-memory registry: one tree of keys per predefined root, each key with its typed values.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::reg {

// The predefined roots in store order: the low 32 bits of their handle value and their name.
struct RootInfo {
  uint32_t value;
  const char16_t* name;
};
constexpr int kRootCount = 5;
extern const RootInfo kRoots[kRootCount];
// The index in kRoots of a root value, -1 when it is none.
int RootIndexFromValue(uint32_t value);

// Ids of the root keys are 1..kRootCount; every other key gets the next free id from kFirstKeyId on. Ids
// are never reused, so that a handle to a deleted key cannot reach a newer key.
constexpr uint64_t kFirstKeyId = 16;

struct Value {
  std::u16string name;  // as first written ("" is the default value)
  std::u16string folded;
  DWORD type = 0;
  std::vector<uint8_t> data;
};

struct Key {
  uint64_t id = 0;
  std::u16string name;  // as first written ("" for a root)
  std::u16string folded;
  Key* parent = nullptr;
  unsigned depth = 0;                         // 0 for a root
  std::vector<std::unique_ptr<Key>> subkeys;  // sorted by folded name
  std::vector<Value> values;                  // in the order first written

  Key* FindSubkey(std::u16string_view name) const;
  Value* FindValue(std::u16string_view name);
  const Value* FindValue(std::u16string_view name) const;
  // Replaces the data and type of a value, or appends a new value.
  void SetValue(std::u16string_view name, DWORD type, std::vector<uint8_t> data);
  bool DeleteValue(std::u16string_view name);
};

class Tree {
 public:
  Tree();  // five empty roots, no other key
  Tree(Tree&&) = default;
  Tree& operator=(Tree&&) = default;

  Key* Root(int index) const { return roots_[index].get(); }
  // The live key with this id, or null when it was deleted (or never existed).
  Key* FindById(uint64_t id) const;
  // Follows a path of names from `from`; null when a key on the way is missing.
  Key* FindPath(Key* from, const std::vector<std::u16string_view>& path) const;
  // Adds a subkey that does not exist yet, with a fresh id.
  Key* CreateSubkey(Key* parent, std::u16string_view name);
  // Follows a path from `from`, creating the keys that are missing; null (and nothing created) when the
  // path would go deeper than KPL_REG_MAX_DEPTH.
  Key* FindOrCreatePath(Key* from, const std::vector<std::u16string_view>& path, bool& created);
  // Removes a key (never a root) with everything below it.
  void DeleteSubkey(Key* key);
  // Removes every subkey and value of a key.
  void Clear(Key* key);

  // For the store loader: installs a root built from a file, then rebuilds the id index once all roots
  // are in place (false when two keys share an id).
  void ReplaceRoot(int index, std::unique_ptr<Key> root);
  bool RebuildIndex();

  uint64_t nextId = kFirstKeyId;
  uint64_t generation = 0;  // counts the writes of the store file
  uint64_t nonce = 0;       // tells stores apart that happen to have the same generation

 private:
  bool Index(Key* key);
  void Unindex(Key* key);

  std::unique_ptr<Key> roots_[kRootCount];
  std::unordered_map<uint64_t, Key*> byId_;
};

}  // namespace kpl::reg
