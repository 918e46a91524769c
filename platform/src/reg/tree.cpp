/*
 * Keeps registry keys in memory as one ownership tree per root, with an index from id to key
 * beside it. Keys own their subkeys, while parent links and the index are plain pointers, so a key
 * has to leave the index before it is destroyed. Subkeys stay sorted by folded name for binary
 * search; values keep the order of writing and are searched one by one. A loader that swaps roots
 * in has to call RebuildIndex before looking keys up by id.
 */
#include "reg/tree.h"

#include <algorithm>

#include "kpl/reg/registry.h"
#include "reg/names.h"

namespace kpl::reg {

const RootInfo kRoots[kRootCount] = {
    {0x80000000u, u"HKEY_CLASSES_ROOT"}, {0x80000001u, u"HKEY_CURRENT_USER"},
    {0x80000002u, u"HKEY_LOCAL_MACHINE"}, {0x80000003u, u"HKEY_USERS"},
    {0x80000005u, u"HKEY_CURRENT_CONFIG"}};

// Position and value part ways at the end: 0x80000005 is index 4, as no root has 0x80000004.
int RootIndexFromValue(uint32_t value) {
  for (int i = 0; i < kRootCount; ++i)
    if (kRoots[i].value == value) return i;
  return -1;
}

namespace {
bool FoldedLess(const std::unique_ptr<Key>& key, std::u16string_view folded) { return key->folded < folded; }
}  // namespace

Key* Key::FindSubkey(std::u16string_view name) const {
  std::u16string folded = FoldName(name);
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), std::u16string_view(folded), FoldedLess);
  return (it != subkeys.end() && (*it)->folded == folded) ? it->get() : nullptr;
}

const Value* Key::FindValue(std::u16string_view name) const {
  for (const Value& v : values)
    if (NamesEqual(v.name, name)) return &v;
  return nullptr;
}

Value* Key::FindValue(std::u16string_view name) {
  return const_cast<Value*>(static_cast<const Key*>(this)->FindValue(name));
}

// A rewrite keeps the name's first spelling and its place in the list. Appending may move the
// vector's storage, so earlier pointers from FindValue do not survive it.
void Key::SetValue(std::u16string_view name, DWORD type, std::vector<uint8_t> data) {
  Value* existing = FindValue(name);
  if (existing == nullptr) {
    values.push_back(Value{std::u16string(name), FoldName(name), type, {}});
    existing = &values.back();
  }
  existing->type = type;
  existing->data = std::move(data);
}

bool Key::DeleteValue(std::u16string_view name) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (NamesEqual(it->name, name)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

Tree::Tree() {
  for (int i = 0; i < kRootCount; ++i) {
    roots_[i] = std::make_unique<Key>();
    roots_[i]->id = static_cast<uint64_t>(i + 1);
    byId_[roots_[i]->id] = roots_[i].get();
  }
}

Key* Tree::FindById(uint64_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

Key* Tree::FindPath(Key* from, const std::vector<std::u16string_view>& path) const {
  for (std::u16string_view name : path) {
    if (from == nullptr) break;
    from = from->FindSubkey(name);
  }
  return from;
}

// The caller must have made sure that the name is free and the depth allowed, as neither is tested
// here.
Key* Tree::CreateSubkey(Key* parent, std::u16string_view name) {
  auto child = std::make_unique<Key>();
  child->id = nextId++;
  child->name = std::u16string(name);
  child->folded = FoldName(name);
  child->parent = parent;
  child->depth = parent->depth + 1;
  Key* raw = child.get();
  auto at = std::lower_bound(parent->subkeys.begin(), parent->subkeys.end(),
                             std::u16string_view(child->folded), FoldedLess);
  parent->subkeys.insert(at, std::move(child));
  byId_[raw->id] = raw;
  return raw;
}

Key* Tree::FindOrCreatePath(Key* from, const std::vector<std::u16string_view>& path, bool& created) {
  created = false;
  // Checked for the full path before the loop, so a refusal leaves no partly created path behind.
  if (from->depth + path.size() > KPL_REG_MAX_DEPTH) return nullptr;
  for (std::u16string_view name : path) {
    Key* next = from->FindSubkey(name);
    if (next == nullptr) {
      next = CreateSubkey(from, name);
      created = true;
    }
    from = next;
  }
  return from;
}

void Tree::DeleteSubkey(Key* key) {
  Key* parent = key->parent;
  if (parent == nullptr) return;
  // Goes first because it walks the subtree, which the erase below frees.
  Unindex(key);
  auto& siblings = parent->subkeys;
  siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                              [key](const std::unique_ptr<Key>& k) { return k.get() == key; }));
}

void Tree::Clear(Key* key) {
  for (auto& child : key->subkeys) Unindex(child.get());
  key->subkeys.clear();
  key->values.clear();
}

void Tree::ReplaceRoot(int index, std::unique_ptr<Key> root) { roots_[index] = std::move(root); }

bool Tree::RebuildIndex() {
  byId_.clear();
  for (auto& root : roots_)
    if (!Index(root.get())) return false;
  return true;
}

bool Tree::Index(Key* key) {
  // emplace does not overwrite, so a second key with the same id is reported; the index is then
  // incomplete.
  if (!byId_.emplace(key->id, key).second) return false;
  for (auto& child : key->subkeys)
    if (!Index(child.get())) return false;
  return true;
}

void Tree::Unindex(Key* key) {
  byId_.erase(key->id);
  for (auto& child : key->subkeys) Unindex(child.get());
}

}  // namespace kpl::reg
