// Writing bundle images (the layout is described in kpl/res/bundle.h). Used by the platform and by kplrc.
#include <algorithm>
#include <map>

#include "kpl/res/bundle.h"
#include "res/bytes.h"

namespace kpl::res {
namespace {
// Collects resources in memory and lays them out as one image: header, sorted entry table, name
// pool, then the data blocks. Add keeps out duplicates and names the pool cannot hold, and Image
// relies on that. The header and entries come first but give offsets into what follows, so Image
// builds the pool and works out its place before it writes any output. The items stay in place, so
// Image can be called again after further calls to Add.
bool SameResource(const ResName& type, const ResName& name, LANGID language, const ResName& t, const ResName& n,
                  LANGID l) {
  return language == l && type == t && name == n;
}
}  // namespace

bool BundleWriter::Contains(const ResName& type, const ResName& name, LANGID language) const {
  return std::any_of(items_.begin(), items_.end(), [&](const Item& item) {
    return SameResource(type, name, language, item.type, item.name, item.language);
  });
}

bool BundleWriter::Add(const ResName& type, const ResName& name, LANGID language, std::vector<uint8_t> data) {
  if (!type.IsValid() || !name.IsValid() || Contains(type, name, language)) return false;
  // The pool stores a text behind a 16-bit length, so 65535 units is the longest it can hold.
  if (type.Text().size() > 0xFFFF || name.Text().size() > 0xFFFF) return false;
  if (type.Text().find(u'\0') != std::u16string::npos || name.Text().find(u'\0') != std::u16string::npos) return false;
  items_.push_back({type, name, language, std::move(data)});
  return true;
}

std::vector<uint8_t> BundleWriter::Image() const {
  std::vector<const Item*> order;
  for (const Item& item : items_) order.push_back(&item);
  std::sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
    if (int c = ResName::Compare(a->type, b->type)) return c < 0;
    if (int c = ResName::Compare(a->name, b->name)) return c < 0;
    if (a->language != b->language) return a->language < b->language;
    // Names equal but for letter case are one resource to the reader; Add refuses them, so this is not reached.
    return a->type.Text() < b->type.Text();
  });

  // The name pool, each distinct text once.
  ByteWriter pool;
  std::map<std::u16string, uint32_t> nameOffsets;
  // Gives the 32-bit name field of an entry: an id as it is, a text as its offset in the pool with
  // the top bit set. A text first stored at pool offset 12 gives 0x8000000C, and so does each
  // later use of it.
  auto nameField = [&](const ResName& n) -> uint32_t {
    if (n.IsId()) return n.Id();
    auto it = nameOffsets.find(n.Text());
    if (it == nameOffsets.end()) {
      it = nameOffsets.emplace(n.Text(), static_cast<uint32_t>(pool.Size())).first;
      pool.U16(static_cast<uint16_t>(n.Text().size()));
      for (char16_t c : n.Text()) pool.U16(c);
    }
    return 0x80000000u | it->second;
  };
  std::vector<std::pair<uint32_t, uint32_t>> fields;
  for (const Item* item : order) fields.emplace_back(nameField(item->type), nameField(item->name));

  const size_t entriesOffset = kBundleHeaderSize;
  const size_t poolOffset = entriesOffset + order.size() * kBundleEntrySize;
  // Rounded up to a multiple of four: a pool that ends at 82 puts the first data block at 84. This
  // must match the out.Align(4) calls below, or the entries would point beside their data.
  size_t dataOffset = (poolOffset + pool.Size() + 3) & ~size_t{3};

  ByteWriter out;
  out.Bytes(kBundleMagic, sizeof kBundleMagic);
  out.U16(kBundleFormatVersion);
  out.U16(static_cast<uint16_t>(kBundleHeaderSize));
  const size_t sizeField = out.Size();
  out.U32(0);  // image size, patched below
  out.U32(static_cast<uint32_t>(order.size()));
  out.U32(static_cast<uint32_t>(entriesOffset));
  out.U32(static_cast<uint32_t>(poolOffset));
  out.U32(static_cast<uint32_t>(pool.Size()));
  for (size_t i = 0; i < order.size(); ++i) {
    out.U32(fields[i].first);
    out.U32(fields[i].second);
    out.U16(order[i]->language);
    out.U16(0);
    out.U32(static_cast<uint32_t>(dataOffset));
    out.U32(static_cast<uint32_t>(order[i]->data.size()));
    dataOffset = (dataOffset + order[i]->data.size() + 3) & ~size_t{3};
  }
  out.Bytes(pool.Data());
  for (const Item* item : order) {
    out.Align(4);
    out.Bytes(item->data);
  }
  out.PatchU32(sizeField, static_cast<uint32_t>(out.Size()));
  return out.Take();
}

}  // namespace kpl::res
