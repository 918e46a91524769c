/*
 * Turns a whole registry Tree into one binary image and back. EncodeStore writes a header, the
 * roots with their keys depth first, a trailer and a checksum through Writer. DecodeStore parses
 * the same sequence through Reader into its own Tree and replaces the caller's only once the
 * entire image is accepted. Both sides must stay in step field by field, since the format has no
 * field tags. Decoding also restores what the image leaves out: folded names, parent links,
 * depths, sorted subkeys and the id index.
 */
#include "reg/storefile.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kpl/reg/registry.h"
#include "reg/names.h"

namespace kpl::reg {
namespace {

constexpr char kMagic[8] = {'K', 'P', 'L', 'R', 'E', 'G', 'S', 'T'};
constexpr char kTrailer[4] = {'E', 'N', 'D', '.'};
// Version 2 adds a checksum after the trailer; version 1 files are still read.
constexpr uint32_t kVersion = 2;
constexpr uint32_t kVersionWithoutChecksum = 1;
// A value with an empty name and no data still takes 10 bytes. Counts are checked against the
// bytes left divided by this, so a figure above the true minimum would refuse good files.
constexpr size_t kMinValueRecord = 2 + 4 + 4;
constexpr size_t kMinKeyRecord = 8 + 2 + 4 + 4;

class Writer {
 public:
  void Bytes(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
  void U16(uint16_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void U64(uint64_t v) { Le(v, 8); }
  // The length goes out as 16 bits and counts UTF-16 units, not bytes, so a name must stay below
  // 65536 units.
  void Name(const std::u16string& name) {
    U16(static_cast<uint16_t>(name.size()));
    // The whole store is encoded at every change: names go in as one piece rather than a unit at a time.
    const size_t at = out.size();
    out.resize(at + 2 * name.size());
    char* to = out.data() + at;
    for (char16_t c : name) {
      *to++ = static_cast<char>(c & 0xFF);
      *to++ = static_cast<char>(c >> 8);
    }
  }
  std::string out;

 private:
  void Le(uint64_t v, int n) {
    char bytes[8];
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(bytes, static_cast<size_t>(n));
  }
};

void EncodeKey(Writer& w, const Key& key) {
  w.U64(key.id);
  w.Name(key.name);
  w.U32(static_cast<uint32_t>(key.values.size()));
  for (const Value& v : key.values) {
    w.Name(v.name);
    w.U32(v.type);
    w.U32(static_cast<uint32_t>(v.data.size()));
    w.Bytes(v.data.data(), v.data.size());
  }
  w.U32(static_cast<uint32_t>(key.subkeys.size()));
  for (const auto& child : key.subkeys) EncodeKey(w, *child);
}

// CRC-32 (the polynomial of zip and PNG): catches a flipped byte anywhere, value data included.
uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> tableArray = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Eight shift steps per index: 128 shifts down to 1 in seven steps and the eighth yields
      // 0xEDB88320, so that is t[128].
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  const uint32_t* table = tableArray.data();
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Reads the image front to back; every read checks what is left, and the first failure sticks.
class Reader {
 public:
  explicit Reader(std::string_view image) : rest_(image) {}

  // Returns false so that callers can fail and return in one statement. It does not block later
  // reads, so callers have to pass the false on.
  bool Fail(std::string why) {
    if (reason.empty()) reason = std::move(why);
    return false;
  }
  size_t Left() const { return rest_.size(); }
  bool Bytes(void* out, size_t n) {
    if (n > rest_.size()) return Fail("truncated");
    // An empty vector may hand in a null pointer, which memcpy must not get even for zero bytes.
    if (n != 0) memcpy(out, rest_.data(), n);
    rest_.remove_prefix(n);
    return true;
  }
  template <class T>
  bool Number(T& v) {
    uint8_t b[sizeof(T)];
    if (!Bytes(b, sizeof b)) return false;
    uint64_t acc = 0;
    for (size_t i = 0; i < sizeof b; ++i) acc |= static_cast<uint64_t>(b[i]) << (8 * i);
    v = static_cast<T>(acc);
    return true;
  }
  bool Name(std::u16string& out, size_t maxLength) {
    uint16_t length = 0;
    if (!Number(length)) return false;
    if (length > maxLength) return Fail("name too long");
    // Checked before the resize, and it also means that the Number calls in the loop cannot run
    // out of input, so their result is ignored.
    if (size_t(length) * 2 > rest_.size()) return Fail("truncated");
    out.resize(length);
    for (char16_t& c : out) {
      uint16_t unit = 0;
      Number(unit);
      if (unit == 0) return Fail("null character in a name");
      c = unit;
    }
    return true;
  }

  std::string reason;

 private:
  std::string_view rest_;
};

// True when two adjacent names (sorted by their folded form) are equal.
template <class Items, class Folded>
bool HasDuplicate(const Items& items, Folded folded) {
  for (size_t i = 1; i < items.size(); ++i)
    if (folded(items[i - 1]) == folded(items[i])) return true;
  return false;
}

bool DecodeValues(Reader& r, Key& key) {
  uint32_t count = 0;
  if (!r.Number(count)) return false;
  // Bounds the allocation below by the input: with 100 bytes left, at most 10 values can follow.
  if (count > r.Left() / kMinValueRecord) return r.Fail("value count beyond the file");
  key.values.resize(count);
  for (Value& v : key.values) {
    uint32_t size = 0;
    if (!r.Name(v.name, KPL_REG_MAX_VALUE_NAME) || !r.Number(v.type) || !r.Number(size)) return false;
    if (size > KPL_REG_MAX_VALUE_SIZE) return r.Fail("value too large");
    if (size > r.Left()) return r.Fail("truncated");
    v.data.resize(size);
    r.Bytes(v.data.data(), size);
    v.folded = FoldName(v.name);
  }
  // Sorts pointers, not the values, because key.values has to keep the order in the file.
  std::vector<const std::u16string*> names;
  for (const Value& v : key.values) names.push_back(&v.folded);
  std::sort(names.begin(), names.end(), [](auto* a, auto* b) { return *a < *b; });
  if (HasDuplicate(names, [](const std::u16string* s) -> const std::u16string& { return *s; })) return r.Fail("duplicate value name");
  return true;
}

// The caller sets parent and depth first: a null parent marks a root, and depth bounds the
// recursion. Root ids are left to DecodeStore, which knows the root's index.
bool DecodeKey(Reader& r, Key& key, uint64_t nextId) {
  if (!r.Number(key.id)) return false;
  bool isRoot = key.parent == nullptr;
  // A limit of 0 refuses a root with any name.
  if (!r.Name(key.name, isRoot ? 0 : KPL_REG_MAX_KEY_NAME)) return false;
  if (!isRoot) {
    if (key.name.empty()) return r.Fail("empty key name");
    if (key.name.find(u'\\') != std::u16string::npos) return r.Fail("backslash in a key name");
    if (key.id < kFirstKeyId || key.id >= nextId) return r.Fail("key id out of range");
  }
  key.folded = FoldName(key.name);
  if (!DecodeValues(r, key)) return false;
  uint32_t count = 0;
  if (!r.Number(count)) return false;
  // A key at the maximum depth may exist but may not have children, which also limits how deep
  // this function recurses.
  if (count > 0 && key.depth >= KPL_REG_MAX_DEPTH) return r.Fail("keys nested too deep");
  if (count > r.Left() / kMinKeyRecord) return r.Fail("subkey count beyond the file");
  key.subkeys.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto child = std::make_unique<Key>();
    child->parent = &key;
    child->depth = key.depth + 1;
    if (!DecodeKey(r, *child, nextId)) return false;
    key.subkeys.push_back(std::move(child));
  }
  // FindSubkey uses binary search, so the order is established here rather than taken from the
  // file; it also puts equal names side by side for HasDuplicate.
  std::sort(key.subkeys.begin(), key.subkeys.end(), [](auto& a, auto& b) { return a->folded < b->folded; });
  if (HasDuplicate(key.subkeys, [](const std::unique_ptr<Key>& k) -> const std::u16string& { return k->folded; }))
    return r.Fail("duplicate key name");
  return true;
}

}  // namespace

std::string EncodeStore(const Tree& tree, size_t expectedSize) {
  Writer w;
  w.out.reserve(expectedSize);
  // Magic, version, reserved field, nonce and generation take 8 + 4 + 4 + 8 + 8 = 32 bytes, which
  // kStoreStampSize has to match.
  w.Bytes(kMagic, sizeof kMagic);
  w.U32(kVersion);
  w.U32(0);
  w.U64(tree.nonce);
  w.U64(tree.generation);
  w.U64(tree.nextId);
  w.U32(kRootCount);
  for (int i = 0; i < kRootCount; ++i) {
    w.U32(kRoots[i].value);
    EncodeKey(w, *tree.Root(i));
  }
  w.Bytes(kTrailer, sizeof kTrailer);
  w.U32(Crc32(w.out));
  return std::move(w.out);
}

bool DecodeStore(std::string_view image, Tree& tree, std::string& reason) {
  Reader r(image);
  Tree decoded;
  char magic[sizeof kMagic] = {};
  uint32_t version = 0, reserved = 0, rootCount = 0;
  bool ok = [&] {
    if (image.size() > kMaxStoreSize) return r.Fail("file too large");
    if (!r.Bytes(magic, sizeof magic)) return false;
    if (memcmp(magic, kMagic, sizeof magic) != 0) return r.Fail("not a registry store file");
    if (!r.Number(version) || !r.Number(reserved)) return false;
    if (version != kVersion && version != kVersionWithoutChecksum)
      return r.Fail("unknown version " + std::to_string(version));
    if (!r.Number(decoded.nonce) || !r.Number(decoded.generation) || !r.Number(decoded.nextId) ||
        !r.Number(rootCount))
      return false;
    if (decoded.nextId < kFirstKeyId || decoded.nextId > (uint64_t(1) << 62)) return r.Fail("bad next key id");
    // Fewer roots are accepted; those left out stay the empty ones that Tree's constructor made.
    if (rootCount > kRootCount) return r.Fail("too many roots");
    bool seen[kRootCount] = {};
    for (uint32_t i = 0; i < rootCount; ++i) {
      uint32_t value = 0;
      if (!r.Number(value)) return false;
      int index = RootIndexFromValue(value);
      if (index < 0 || seen[index]) return r.Fail("unknown or repeated root");
      seen[index] = true;
      auto root = std::make_unique<Key>();
      if (!DecodeKey(r, *root, decoded.nextId)) return false;
      if (root->id != static_cast<uint64_t>(index + 1)) return r.Fail("bad root id");
      // This destroys the constructor's root while the id index still points to it, so no lookup
      // by id may happen before RebuildIndex.
      decoded.ReplaceRoot(index, std::move(root));
    }
    char trailer[sizeof kTrailer] = {};
    if (!r.Bytes(trailer, sizeof trailer)) return false;
    if (memcmp(trailer, kTrailer, sizeof trailer) != 0) return r.Fail("bad trailer");
    if (version == kVersion) {
      // Bytes consumed so far, trailer included: in an image of 1000 bytes with 4 left, the first
      // 996.
      const size_t covered = image.size() - r.Left();
      uint32_t checksum = 0;
      if (!r.Number(checksum)) return false;
      if (checksum != Crc32(image.substr(0, covered))) return r.Fail("checksum mismatch");
    }
    if (r.Left() != 0) return r.Fail("data after the trailer");
    if (!decoded.RebuildIndex()) return r.Fail("duplicate key id");
    return true;
  }();
  if (!ok) {
    reason = r.reason.empty() ? "malformed" : r.reason;
    return false;
  }
  tree = std::move(decoded);
  return true;
}

}  // namespace kpl::reg
