// Texts with their own length in wire data, read and written within given bounds.
#include "attributes/SpecialAttributes.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"

namespace {

// Reads a length field of `fieldBytes` bytes and the bytes it declares.
size_t ReadSized(size_t fieldBytes, BYTE* length, BYTE* destination, size_t capacity, const BYTE* source,
                 size_t sourceBytes) {
  // The length is cleared first, so each failing return leaves an empty text behind.
  StoreLittleEndian(length, 0, fieldBytes);
  ByteReader in(source, sourceBytes);
  ULONGLONG declared = 0;
  if (!in.Uint(declared, fieldBytes)) {
    as_DebugStop("");
    return 0;
  }
  // Nothing is stored, but the declared size is still returned. A one-byte length of 10 with 4
  // bytes left returns 11, so the result can exceed `sourceBytes`.
  if (declared > in.Remaining()) {
    as_DebugStop("");
    return fieldBytes + static_cast<size_t>(declared);
  }
  size_t stored = static_cast<size_t>(declared);
  // A text too long for the destination is cut, but the result covers its full wire size so the
  // next value can be found. With a one-byte length, 20 declared and room for 16, 16 are stored
  // and 21 returned.
  if (stored > capacity) {
    as_DebugStop("");
    stored = capacity;
  }
  in.Bytes(destination, stored);
  StoreLittleEndian(length, stored, fieldBytes);
  return fieldBytes + static_cast<size_t>(declared);
}

size_t WriteSized(size_t fieldBytes, size_t room, BYTE* destination, size_t length, const BYTE* bytes) {
  ByteWriter out(destination, room);
  // A text that does not fit is replaced by an empty one and not cut. The result is then just the
  // size of the length field, if there is room for that.
  if (room < fieldBytes + length) {
    as_DebugStop("");
    out.Uint(0, fieldBytes);
    return out.Position();
  }
  if (out.Uint(length, fieldBytes)) out.Bytes(bytes, length);
  return out.Position();
}

}  // namespace

WORD oa_CheckRoom(size_t length, size_t position, size_t limit) {
  // Answers 0 if the bytes fit. The position is tested first, because `limit - position` would
  // wrap to a huge number if it lay beyond the limit.
  if (position <= limit && length <= limit - position) return 0;
  as_DebugStop("");
  return 1;
}

size_t oa_ReadShortString(BYTE* length, BYTE* destination, size_t capacity, const BYTE* source, size_t sourceBytes) {
  return ReadSized(1, length, destination, capacity, source, sourceBytes);
}

size_t oa_ReadCountedBytes(BYTE* length, BYTE* destination, size_t capacity, const BYTE* source, size_t sourceBytes) {
  return ReadSized(2, length, destination, capacity, source, sourceBytes);
}

size_t oa_WriteShortString(size_t room, BYTE* destination, size_t length, const BYTE* bytes) {
  return WriteSized(1, room, destination, length, bytes);
}

size_t oa_WriteCountedBytes(size_t room, BYTE* destination, size_t length, const BYTE* bytes) {
  return WriteSized(2, room, destination, length, bytes);
}

bool oa_IsClockDescriptionAttribute(WORD attribute) { return attribute >= 102 && attribute <= 105; }
bool oa_IsInterfaceAttribute(WORD attribute) { return attribute >= 4 && attribute <= 6; }
