// The port data of the port object (class 244), the connection time-outs of class 192 attribute 19, and the
// lists of sized paths of class 105 attribute 29 and class 244 attribute 11.
#include <cstring>

#include "attributes/SpecialAttributes.h"
#include "attributes/WireCursor.h"
#include "cip/CipConstants.h"
#include "cip/PortSegment.h"

namespace {

// These numbers hold at instance level. 9 is used again for the class attribute below with another
// layout, so a number means nothing without its level.
enum PortAttribute : WORD { kLinkPath = 3, kNodeAddress = 7, kPortKey = 9 };
constexpr WORD kPortAttributesPortInstanceInfo = 9;  // class attribute
constexpr size_t kNodeAddressBytes = sizeof(OaPortNodeAddress::segment);
constexpr size_t kTimeouts = 32;
// Stands in the count field in place of a number and says that no lists follow.
constexpr WORD kNoTimeouts = 0xFFFF;

// The bytes the port segment at `segment` takes, pad byte included (`cip/PortSegment.h`); 0 when the bytes
// present do not say.
size_t PortSegmentBytes(const BYTE* segment, size_t bytes) {
  // Two bytes are enough to take the length even when the read as a whole fails, because the size
  // byte, if there is one, is the second byte. The result can therefore exceed `bytes`, and
  // callers have to compare it with what they hold.
  DecodedPortSegment decoded;
  if (ReadPortSegment(segment, bytes, decoded) == PortSegmentRead::kOk || bytes >= 2) return decoded.length;
  // The segment byte alone gives the length of a segment with a one-byte link address only.
  return bytes == 1 && (segment[0] & cip::port_segment::kExtendedLinkAddressSize) == 0 ? decoded.length : 0;
}

// On the wire the node address is the port segment itself; it is held with its size in words.
size_t DecodeNodeAddress(const BYTE* wire, size_t length, OaPortNodeAddress& out) {
  out = {};
  WireReader in(wire, length);
  const size_t segmentBytes = PortSegmentBytes(in.Here(), in.Remaining());
  // A segment whose length is unknown or runs past the data is refused whole: `out` stays zeroed
  // and 0 bytes are taken.
  if (segmentBytes == 0 || segmentBytes > in.Remaining()) {
    as_DebugStop("");
    return 0;
  }
  size_t kept = segmentBytes;
  if (kept > kNodeAddressBytes) {
    as_DebugStop("");
    kept = kNodeAddressBytes;
  }
  in.Bytes(out.segment, kept);
  // The size is held in words, so a 4-byte segment is stored as 2.
  StoreU16(out.words, static_cast<WORD>(kept / 2));
  // Steps over the part that did not fit the field, so the returned length covers the whole
  // segment and whatever follows it on the wire is found at the right place.
  in.SkipAtMost(segmentBytes - kept);
  return in.Position();
}

// The word count itself is not sent; it only says how many segment bytes to write. A count that
// disagrees with the length the segment gives for itself calls the debug hook, and the bytes are
// then written by the count.
size_t EncodeNodeAddress(BYTE* wire, size_t room, const OaPortNodeAddress& in) {
  WireWriter out(wire, room);
  size_t bytes = 2 * static_cast<size_t>(LoadU16(in.words));
  if (bytes > kNodeAddressBytes) {
    as_DebugStop("");
    bytes = kNodeAddressBytes;
  }
  if (PortSegmentBytes(in.segment, bytes) != bytes) as_DebugStop("");
  out.Bytes(in.segment, bytes);
  return out.Position();
}

// Adds up a leading count of `countBytes` bytes, then for each path a size byte and that many
// words. With a one-byte count, 02 01 20 04 00 is two paths, of one word and of none: 1 + 3 + 1 =
// 5 bytes. Data that ends early gives 0, and so does a list that reaches `limit` exactly, so 5
// bytes need a limit of at least 6.
size_t PathListLength(const BYTE* wire, size_t length, size_t limit, size_t countBytes) {
  ByteReader in(wire, length);
  ULONGLONG count = 0;
  if (!in.Uint(count, countBytes) || in.Position() >= limit) return 0;
  for (ULONGLONG i = 0; i < count; ++i) {
    BYTE words = 0;
    if (!in.U8(words) || !in.Skip(2 * size_t{words}) || in.Position() >= limit) return 0;
  }
  return in.Position();
}

}  // namespace

bool oa_IsPortDataAttribute(bool classLevel, WORD attribute) {
  if (classLevel) return attribute == kPortAttributesPortInstanceInfo;
  return attribute == kLinkPath || attribute == kNodeAddress || attribute == kPortKey;
}

// Turns wire bytes into the held structure and returns the wire bytes taken. The two sizes can
// differ, so the structure's own size goes out through `structureSize`. At instance level that
// size is set before the room is checked, so it is known even when the call then returns 0; a
// refused class list leaves it at 0.
size_t oa_StorePortData(bool classLevel, WORD attribute, BYTE* structure, size_t structureRoom, const BYTE* wire,
                        size_t length, size_t* structureSize) {
  if (structureSize != nullptr) *structureSize = 0;
  if (!oa_IsPortDataAttribute(classLevel, attribute)) return 0;
  if (classLevel) {
    // The port instance list is copied unchanged; a longer one is refused.
    ByteWriter out(structure, structureRoom);
    if (length > kPortInstanceInfoBytes || wire == nullptr || !out.Bytes(wire, length)) {
      as_DebugStop("");
      return 0;
    }
    if (structureSize != nullptr) *structureSize = length;
    return length;
  }
  const size_t size = attribute == kLinkPath      ? sizeof(OaWordPath)
                      : attribute == kNodeAddress ? sizeof(OaPortNodeAddress)
                                                  : kPortKeyBytes;
  if (structureSize != nullptr) *structureSize = size;
  if (structure == nullptr || structureRoom < size) {
    as_DebugStop("");
    return 0;
  }
  switch (attribute) {
    case kLinkPath: return oa_DecodeInterfacePath(wire, length, *reinterpret_cast<OaWordPath*>(structure));
    case kNodeAddress: return DecodeNodeAddress(wire, length, *reinterpret_cast<OaPortNodeAddress*>(structure));
    default: {
      WireReader in(wire, length);
      // Cleared first so that a short wire value leaves zeros in the key and not what the
      // structure held before.
      std::memset(structure, 0, kPortKeyBytes);
      in.Bytes(structure, kPortKeyBytes);
      return in.Position();
    }
  }
}

// The reverse of the store, with one difference at class level: a port instance list that is too
// long is cut to the limit here, not refused. For the instance attributes, a structure smaller
// than its type breaks out of the switch to the shared debug hook and returns 0.
size_t oa_EncodePortData(bool classLevel, WORD attribute, BYTE* wire, size_t room, const BYTE* structure,
                         size_t structureBytes) {
  if (!oa_IsPortDataAttribute(classLevel, attribute) || structure == nullptr) return 0;
  WireWriter out(wire, room);
  if (classLevel) {
    out.Bytes(structure, std::min(structureBytes, kPortInstanceInfoBytes));
    return out.Position();
  }
  switch (attribute) {
    case kLinkPath:
      if (structureBytes < sizeof(OaWordPath)) break;
      return oa_EncodeInterfacePath(wire, room, *reinterpret_cast<const OaWordPath*>(structure));
    case kNodeAddress:
      if (structureBytes < sizeof(OaPortNodeAddress)) break;
      return EncodeNodeAddress(wire, room, *reinterpret_cast<const OaPortNodeAddress*>(structure));
    default:
      if (structureBytes < kPortKeyBytes) break;
      out.Bytes(structure, kPortKeyBytes);
      return out.Position();
  }
  as_DebugStop("");
  return 0;
}

// The wire holds a count, then all the ports, then all values of one direction, then all of the
// other. Data that ends early keeps what was read; the remaining entries stay zero, although the
// stored count still names them.
size_t oa_DecodeConnectionTimeouts(const BYTE* wire, size_t length, OaConnectionTimeouts& out) {
  out = {};
  WireReader in(wire, length);
  WORD count = 0;
  if (!in.U16(count)) return in.Position();
  StoreU16(out.count, count);
  if (count == kNoTimeouts) return in.Position();
  size_t kept = count;
  if (kept > kTimeouts) {
    as_DebugStop("");
    kept = kTimeouts;
  }
  StoreU16(out.count, static_cast<WORD>(kept));
  for (BYTE(*list)[2] : {out.ports, out.originatorToTarget, out.targetToOriginator}) {
    // Runs to the wire's count and not to `kept`, because the next list starts only after the
    // surplus entries. A count of 40 keeps 32 entries per list but reads 2 + 3 * 80 = 242 bytes.
    for (size_t i = 0; i < count; ++i) {
      WORD value = 0;
      if (!in.U16(value)) return in.Position();
      if (i < kept) StoreU16(list[i], value);
    }
  }
  return in.Position();
}

size_t oa_EncodeConnectionTimeouts(BYTE* wire, size_t room, const OaConnectionTimeouts& in) {
  WireWriter out(wire, room);
  const WORD count = LoadU16(in.count);
  // The count is written already limited to 32, so it matches the lists that follow. The no-lists
  // mark goes out unchanged and ends the value after two bytes.
  if (!out.U16(count == kNoTimeouts ? count : static_cast<WORD>(std::min<size_t>(count, kTimeouts))) ||
      count == kNoTimeouts)
    return out.Position();
  if (count > kTimeouts) as_DebugStop("");
  const size_t kept = std::min<size_t>(count, kTimeouts);
  // Each list is written in one piece from its first entry, without the unused tail of its array:
  // a count of 2 gives 2 + 3 * 4 = 14 bytes.
  for (const BYTE(*list)[2] : {in.ports, in.originatorToTarget, in.targetToOriginator})
    if (!out.Bytes(list[0], 2 * kept)) break;
  return out.Position();
}

size_t oa_IOMapPathListLength(const BYTE* wire, size_t length, size_t limit) {
  return PathListLength(wire, length, limit, 2);
}

size_t oa_PortPathListLength(const BYTE* wire, size_t length, size_t limit) {
  return PathListLength(wire, length, limit, 1);
}
