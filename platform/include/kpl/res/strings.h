// String tables (RT_STRING): strings are kept in blocks of 16; string id n is entry n % 16 of block n / 16 + 1.
// A block is 16 entries of a u16 length in characters followed by that many UTF-16 characters (no NUL).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::res {

inline uint16_t StringBlockId(uint32_t stringId) { return static_cast<uint16_t>(stringId / 16 + 1); }

// The blocks (by block id) holding the given strings; empty, with the reason in `error`, when a text is longer
// than 0xFFFF characters.
KPL_API std::map<uint16_t, std::vector<uint8_t>> BuildStringBlocks(const std::map<uint16_t, std::u16string>& strings,
                                                                    std::string* error = nullptr);
// Entry `index` (0..15) of a block, pointing into the block (not NUL-terminated; empty for an unused entry).
// Nothing when the block ends early or is not 2-byte aligned.
KPL_API std::optional<std::u16string_view> StringFromBlock(const void* data, size_t size, unsigned index);

}  // namespace kpl::res
