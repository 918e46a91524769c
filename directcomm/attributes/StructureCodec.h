// Attributes whose values are structures (clock descriptions, interface attributes): the checks around
// decoding into, encoding from and copying through the structure, shared by each family's codec.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

namespace oa_structures {

struct StructureCodec {
  size_t (*size)(WORD attribute);  // 0: not an attribute of this family
  size_t (*decode)(WORD attribute, const BYTE* wire, size_t length, BYTE* structure);
  size_t (*encode)(WORD attribute, BYTE* wire, size_t room, const BYTE* structure);
};

// Decodes the wire value into `structure`; the bytes taken (0 for an unknown attribute or too small a structure).
size_t Store(const StructureCodec& codec, WORD attribute, BYTE* structure, size_t structureRoom, const BYTE* wire,
             size_t length, size_t* structureSize);
// Encodes `structure` onto the wire; the bytes written.
size_t Encode(const StructureCodec& codec, WORD attribute, BYTE* wire, size_t room, const BYTE* structure,
              size_t structureBytes, size_t* structureSize);
// Decodes and encodes again; the bytes written, and in *taken those read.
size_t Copy(const StructureCodec& codec, WORD attribute, BYTE* wire, size_t room, const BYTE* in, size_t length,
            size_t* taken);

}  // namespace oa_structures
