/*
 * Runs a codec's three functions in a fixed order: the size first, where 0 ends the call with
 * nothing converted, then the room check, then the conversion. Copy needs no caller's structure,
 * as it decodes into a temporary one and encodes from that.
 */
#include "attributes/StructureCodec.h"

#include <vector>

#include "cip/DebugStop.h"

namespace oa_structures {

size_t Store(const StructureCodec& codec, WORD attribute, BYTE* structure, size_t structureRoom, const BYTE* wire,
             size_t length, size_t* structureSize) {
  const size_t size = codec.size(attribute);
  // Reported before the checks, so the caller learns the size even when the structure is too
  // small.
  if (structureSize != nullptr) *structureSize = size;
  if (size == 0) return 0;
  // decode is given no room for the structure, so this is the only bound on its writes.
  if (structure == nullptr || structureRoom < size) {
    as_DebugStop("");
    return 0;
  }
  return codec.decode(attribute, wire, length, structure);
}

size_t Encode(const StructureCodec& codec, WORD attribute, BYTE* wire, size_t room, const BYTE* structure,
              size_t structureBytes, size_t* structureSize) {
  const size_t size = codec.size(attribute);
  if (structureSize != nullptr) *structureSize = size;
  if (size == 0) return 0;
  if (structure == nullptr || structureBytes < size) {
    as_DebugStop("");
    return 0;
  }
  return codec.encode(attribute, wire, room, structure);
}

size_t Copy(const StructureCodec& codec, WORD attribute, BYTE* wire, size_t room, const BYTE* in, size_t length,
            size_t* taken) {
  if (taken != nullptr) *taken = 0;
  const size_t size = codec.size(attribute);
  if (size == 0) return 0;
  // Starts zeroed, so fields the decoder leaves alone are encoded from zeros.
  std::vector<BYTE> structure(size);
  const size_t decoded = codec.decode(attribute, in, length, structure.data());
  const size_t written = codec.encode(attribute, wire, room, structure.data());
  // A difference only triggers the hook; both counts still reach the caller.
  if (written != decoded) as_DebugStop("");
  if (taken != nullptr) *taken = decoded;
  return written;
}

}  // namespace oa_structures
