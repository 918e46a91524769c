// String table blocks (the layout is described in kpl/res/strings.h). Used by the platform and by kplrc.
#include "kpl/res/strings.h"

#include "res/bytes.h"

namespace kpl::res {

// Packs strings into blocks of sixteen and reads single ones back. BuildStringBlocks makes a block
// only where at least one id falls into it and writes sixteen texts, each a length word followed
// by its characters without a terminator. StringFromBlock steps over the earlier lengths to reach
// its slot. A missing id and an empty string look the same once stored.
std::map<uint16_t, std::vector<uint8_t>> BuildStringBlocks(const std::map<uint16_t, std::u16string>& strings,
                                                           std::string* error) {
  std::map<uint16_t, std::map<unsigned, const std::u16string*>> blocks;
  for (const auto& [id, text] : strings) {
    if (text.size() > 0xFFFF) return Refuse<std::map<uint16_t, std::vector<uint8_t>>>(error, "string too long");
    blocks[StringBlockId(id)][id % 16] = &text;
  }
  std::map<uint16_t, std::vector<uint8_t>> out;
  for (const auto& [blockId, entries] : blocks) {
    ByteWriter w;
    for (unsigned index = 0; index < 16; ++index) {
      auto it = entries.find(index);
      const std::u16string empty;
      const std::u16string& text = it == entries.end() ? empty : *it->second;
      w.U16(static_cast<uint16_t>(text.size()));
      for (char16_t c : text) w.U16(c);
    }
    out[blockId] = w.Take();
  }
  return out;
}

std::optional<std::u16string_view> StringFromBlock(const void* data, size_t size, unsigned index) {
  // The view points into `data`, which must therefore be aligned and outlive it. The steps below
  // are whole 16-bit units, so checking the start is enough.
  if (index >= 16 || reinterpret_cast<uintptr_t>(data) % alignof(char16_t) != 0) return std::nullopt;
  ByteReader r(data, size);
  for (unsigned i = 0; i < index; ++i) r.Skip(size_t{r.U16()} * 2);
  const uint16_t length = r.U16();
  const uint8_t* chars = r.Bytes(size_t{length} * 2);
  if (r.Failed()) return std::nullopt;
  return std::u16string_view(reinterpret_cast<const char16_t*>(chars), length);
}

}  // namespace kpl::res
