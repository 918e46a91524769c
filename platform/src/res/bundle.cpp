// Reading bundle images (the layout is described in kpl/res/bundle.h). The image is outside input: every
// field is checked before it is used, and a bundle with any fault is refused as a whole.
#include <algorithm>
#include <cstring>

#include "base/handles.h"
#include "kpl/base/errors.h"
#include "kpl/res/bundle.h"
#include "res/bytes.h"
#include "res/resource_handle.h"

namespace kpl::res {
namespace {

// Decodes a type or name field. With the top bit clear it is a number from 1 to 0xFFFF; with it
// set, the low 31 bits are an offset into the pool: 0x80000010 reads a 16-bit length at pool byte
// 16, then that many UTF-16 units.
bool ReadName(const std::vector<uint8_t>& image, size_t poolOffset, size_t poolSize, uint32_t field, ResName* out,
              std::string* error) {
  if ((field & 0x80000000u) == 0) {
    if (field == 0 || field > 0xFFFF) return Refuse(error, "resource number out of range", false);
    *out = ResName(static_cast<uint16_t>(field));
    return true;
  }
  const size_t offset = field & 0x7FFFFFFFu;
  ByteReader pool(image.data() + poolOffset, poolSize);
  if (!pool.Seek(offset)) return Refuse(error, "resource name outside the name pool", false);
  const uint16_t length = pool.U16();
  const uint8_t* chars = pool.Bytes(size_t{length} * 2);
  if (pool.Failed()) return Refuse(error, "resource name runs past the name pool", false);
  if (length == 0) return Refuse(error, "empty resource name", false);
  std::u16string text(length, u'\0');
  for (size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char16_t>(chars[2 * i] | (chars[2 * i + 1] << 8));
    if (text[i] == 0) return Refuse(error, "resource name holds a NUL character", false);
  }
  *out = ResName(std::move(text));
  return true;
}

// Sort order of the entry table: type, then name, then language. HasType and Languages search by
// the leading parts of this key, so type and name must stay first.
int CompareEntries(const ResourceEntry& a, const ResourceEntry& b) {
  if (int c = ResName::Compare(a.type, b.type)) return c;
  if (int c = ResName::Compare(a.name, b.name)) return c;
  return a.language < b.language ? -1 : (a.language > b.language ? 1 : 0);
}

}  // namespace

std::shared_ptr<Bundle> Bundle::FromImage(std::vector<uint8_t> image, std::string* error) {
  using Result = std::shared_ptr<Bundle>;
  ByteReader header(image.data(), image.size());
  if (image.size() < kBundleHeaderSize) return Refuse<Result>(error, "shorter than a bundle header");
  if (std::memcmp(image.data(), kBundleMagic, sizeof kBundleMagic) != 0) return Refuse<Result>(error, "not a bundle");
  if (image.size() > kMaxBundleSize) return Refuse<Result>(error, "bundle too large");
  header.Skip(sizeof kBundleMagic);
  if (header.U16() != kBundleFormatVersion) return Refuse<Result>(error, "unsupported bundle format version");
  if (header.U16() != kBundleHeaderSize) return Refuse<Result>(error, "unexpected bundle header size");
  if (header.U32() != image.size()) return Refuse<Result>(error, "image size does not match the header");
  // Widened to 64 bits so that the sums and the product below cannot wrap: an offset of 0xFFFFFFF0
  // plus a size of 0x20 gives 0x100000010 and is refused, where 32 bits would give 0x10.
  const uint64_t count = header.U32();
  const uint64_t entriesOffset = header.U32();
  const uint64_t poolOffset = header.U32();
  const uint64_t poolSize = header.U32();
  if (entriesOffset < kBundleHeaderSize || entriesOffset % 4 != 0 ||
      entriesOffset + count * kBundleEntrySize > image.size())
    return Refuse<Result>(error, "entry table outside the image");
  if (poolOffset + poolSize > image.size()) return Refuse<Result>(error, "name pool outside the image");

  std::vector<std::pair<ResourceEntry, uint32_t>> read;  // each entry with its data offset
  // The table check above has already bounded count by the image size, and with it this
  // allocation.
  read.reserve(count);
  ByteReader table(image.data(), image.size());
  table.Seek(entriesOffset);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t typeField = table.U32();
    const uint32_t nameField = table.U32();
    ResourceEntry entry;
    entry.language = table.U16();
    const uint16_t reserved = table.U16();
    const uint64_t dataOffset = table.U32();
    const uint64_t dataSize = table.U32();
    if (!ReadName(image, poolOffset, poolSize, typeField, &entry.type, error)) return nullptr;
    if (!ReadName(image, poolOffset, poolSize, nameField, &entry.name, error)) return nullptr;
    if (reserved != 0) return Refuse<Result>(error, "reserved entry field is not 0");
    if (dataOffset % 4 != 0) return Refuse<Result>(error, "resource data not 4-byte aligned");
    if (dataOffset + dataSize > image.size()) return Refuse<Result>(error, "resource data outside the image");
    entry.size = static_cast<uint32_t>(dataSize);
    read.emplace_back(std::move(entry), static_cast<uint32_t>(dataOffset));
  }
  // The image need not be sorted: lookups rely on the order made here, which also puts equal keys
  // side by side for the check below.
  std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return CompareEntries(a.first, b.first) < 0; });
  for (size_t i = 1; i < read.size(); ++i)
    if (CompareEntries(read[i - 1].first, read[i].first) == 0)
      return Refuse<Result>(error, "two resources of the same type, name and language");

  // HandleOf calls weak_from_this, which needs a shared_ptr as owner.
  std::shared_ptr<Bundle> bundle(new Bundle);
  // Data pointers are taken only after the image has its final owner; they stay valid as long as
  // image_ is not changed.
  bundle->image_ = std::move(image);
  bundle->entries_.reserve(read.size());
  for (auto& [entry, offset] : read) {
    entry.data = bundle->image_.data() + offset;
    bundle->entries_.push_back(std::move(entry));
  }
  bundle->handles_.assign(bundle->entries_.size(), nullptr);
  bundle->handleObjects_.assign(bundle->entries_.size(), nullptr);
  return bundle;
}

// A handle that still stands for this bundle's entry: one closed by mistake (CloseHandle) may since have been
// given to another object, which must be left alone.
static bool StillOurs(HANDLE h, const void* object) { return h != nullptr && handles::Lookup(h).get() == object; }

// The last error is saved and restored so that releasing a bundle leaves it as it was, whatever
// the handle calls do.
Bundle::~Bundle() {
  const DWORD lastError = GetLastError();
  for (size_t i = 0; i < handles_.size(); ++i)
    if (StillOurs(handles_[i], handleObjects_[i])) handles::Remove(handles_[i]);
  SetLastError(lastError);
}

// Searching by type alone works because type is the first sort key. The search yields the first
// entry not below the type, hence the equality test.
bool Bundle::HasType(const ResName& type) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), type,
                             [](const ResourceEntry& e, const ResName& t) { return ResName::Compare(e.type, t) < 0; });
  return it != entries_.end() && it->type == type;
}

// Finds the first match and walks on while type and name agree, so the result is in ascending
// language order and empty when nothing matches. The pointers lead into entries_ and last as long
// as the bundle.
std::vector<const ResourceEntry*> Bundle::Languages(const ResName& type, const ResName& name) const {
  auto before = [](const ResourceEntry& e, const std::pair<const ResName*, const ResName*>& key) {
    if (int c = ResName::Compare(e.type, *key.first)) return c < 0;
    return ResName::Compare(e.name, *key.second) < 0;
  };
  std::vector<const ResourceEntry*> found;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(&type, &name), before);
  for (; it != entries_.end() && it->type == type && it->name == name; ++it) found.push_back(&*it);
  return found;
}

// Makes the handle on first use and returns the same one until it is closed, then a new one. entry
// must be an element of this bundle's entries_, such as Languages returns, not a copy: the index
// comes from its address.
HRSRC Bundle::HandleOf(const ResourceEntry& entry) const {
  const size_t index = static_cast<size_t>(&entry - entries_.data());
  // The lock keeps two threads from making two handles for one entry.
  std::lock_guard<std::mutex> guard(handleLock_);
  if (!StillOurs(handles_[index], handleObjects_[index])) {
    auto object = std::make_shared<ResourceHandle>(weak_from_this(), index);
    // Taken before the move below empties object.
    handleObjects_[index] = object.get();
    handles_[index] = handles::Insert(std::move(object));
  }
  return static_cast<HRSRC>(handles_[index]);
}

}  // namespace kpl::res
