// The store file: the whole registry as one binary image (little-endian).
//
//   header   "KPLREGST", u32 version (2; 1 is still read), u32 reserved (0), u64 nonce, u64 generation, u64 next key id,
//            u32 root count
//   root     u32 root value (0x80000000, ...), key
//   key      u64 id, u16 name length, name (UTF-16LE), u32 value count, values, u32 subkey count, keys
//   value    u16 name length, name (UTF-16LE), u32 type, u32 data size, data
//   trailer  "END.", then (version 2) u32 CRC-32 of every byte before it, and nothing after that
//
// The file is outside input: the decoder checks every length against what is left, bounds nesting and
// sizes, and refuses duplicate names or ids instead of guessing.
#pragma once
#include <string>
#include <string_view>

#include "reg/tree.h"

namespace kpl::reg {

// The leading bytes that change with every write (magic to generation).
constexpr size_t kStoreStampSize = 32;
constexpr size_t kMaxStoreSize = 16u * 1024u * 1024u;

std::string EncodeStore(const Tree& tree, size_t expectedSize = 0);
// Decodes an image into `tree`. False with a reason for anything malformed; `tree` is then untouched.
bool DecodeStore(std::string_view image, Tree& tree, std::string& reason);

}  // namespace kpl::reg
