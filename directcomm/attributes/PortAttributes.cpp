// The port data of the port object (class 244), the connection time-outs of class 192 attribute 19, and the
// lists of sized paths of class 105 attribute 29 and class 244 attribute 11.
#include <cstring>

#include "attributes/SpecialAttributes.h"
#include "attributes/WireCursor.h"

namespace {

enum PortAttribute : WORD { kLinkPath = 3, kNodeAddress = 7, kPortKey = 9 };
constexpr WORD kPortInstanceInfo = 9;  // class attribute
constexpr size_t kNodeAddressBytes = sizeof(OaPortNodeAddress::segment);
constexpr size_t kTimeouts = 32;
constexpr WORD kNoTimeouts = 0xFFFF;

// The bytes a port segment takes: a one-byte link address 2; an extended one 2, its size and a pad byte
// for an odd size. 0 when the bytes present do not say.
size_t PortSegmentLength(const BYTE* segment, size_t bytes) {
  if (bytes == 0) return 0;
  if ((segment[0] & 0x10) == 0) return 2;
  if (bytes < 2) return 0;
  return 2 + segment[1] + (segment[1] & 1);
}

// On the wire the node address is the port segment itself; it is held with its size in words.
size_t DecodeNodeAddress(const BYTE* wire, size_t length, OaPortNodeAddress& out) {
  out = {};
  WireReader in(wire, length);
  const size_t segmentBytes = PortSegmentLength(in.Here(), in.Remaining());
  if (segmentBytes == 0 || segmentBytes > in.Remaining()) {
    as_DebugStop("");
    return 0;
  }
  size_t kept = segmentBytes;
  if (kept > kNodeAddressBytes) {
    as_DebugStop("");
    kept = kNodeAddressBytes;
  }
  std::memcpy(out.segment, in.Here(), kept);
  WriteWord(out.words, static_cast<WORD>(kept / 2));
  in.Skip(segmentBytes);
  return in.Position();
}

size_t EncodeNodeAddress(BYTE* wire, size_t room, const OaPortNodeAddress& in) {
  WireWriter out(wire, room);
  size_t bytes = 2 * static_cast<size_t>(ReadWord(in.words));
  if (bytes > kNodeAddressBytes) {
    as_DebugStop("");
    bytes = kNodeAddressBytes;
  }
  if (PortSegmentLength(in.segment, bytes) != bytes) as_DebugStop("");
  out.Fixed(in.segment, bytes);
  return out.Position();
}

size_t PathListLength(const BYTE* wire, size_t length, size_t limit, size_t countBytes) {
  if (wire == nullptr || length < countBytes) return 0;
  const size_t count = static_cast<size_t>(ReadLittleEndian(wire, countBytes));
  size_t position = countBytes;
  if (position >= limit) return 0;
  for (size_t i = 0; i < count; ++i) {
    if (position >= length) return 0;
    position += 1 + 2 * static_cast<size_t>(wire[position]);
    if (position >= limit) return 0;
  }
  return position <= length ? position : 0;
}

}  // namespace

bool oa_IsPortDataAttribute(bool classLevel, WORD attribute) {
  if (classLevel) return attribute == kPortInstanceInfo;
  return attribute == kLinkPath || attribute == kNodeAddress || attribute == kPortKey;
}

size_t oa_StorePortData(bool classLevel, WORD attribute, BYTE* structure, size_t structureRoom, const BYTE* wire,
                        size_t length, size_t* structureSize) {
  if (structureSize != nullptr) *structureSize = 0;
  if (!oa_IsPortDataAttribute(classLevel, attribute)) return 0;
  if (classLevel) {
    // The port instance list is copied unchanged; a longer one is refused.
    if (length > kPortInstanceInfoBytes || structureRoom < length || wire == nullptr) {
      as_DebugStop("");
      return 0;
    }
    std::memcpy(structure, wire, length);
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
      std::memset(structure, 0, kPortKeyBytes);
      in.Fixed(structure, kPortKeyBytes);
      return in.Position();
    }
  }
}

size_t oa_EncodePortData(bool classLevel, WORD attribute, BYTE* wire, size_t room, const BYTE* structure,
                         size_t structureBytes) {
  if (!oa_IsPortDataAttribute(classLevel, attribute) || structure == nullptr) return 0;
  WireWriter out(wire, room);
  if (classLevel) {
    out.Fixed(structure, std::min(structureBytes, kPortInstanceInfoBytes));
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
      out.Fixed(structure, kPortKeyBytes);
      return out.Position();
  }
  as_DebugStop("");
  return 0;
}

size_t oa_DecodeConnectionTimeouts(const BYTE* wire, size_t length, OaConnectionTimeouts& out) {
  out = {};
  WireReader in(wire, length);
  WORD count = 0;
  if (!in.Word(count)) return in.Position();
  WriteWord(out.count, count);
  if (count == kNoTimeouts) return in.Position();
  size_t kept = count;
  if (kept > kTimeouts) {
    as_DebugStop("");
    kept = kTimeouts;
  }
  WriteWord(out.count, static_cast<WORD>(kept));
  for (BYTE(*list)[2] : {out.ports, out.originatorToTarget, out.targetToOriginator}) {
    for (size_t i = 0; i < count; ++i) {
      WORD value = 0;
      if (!in.Word(value)) return in.Position();
      if (i < kept) WriteWord(list[i], value);
    }
  }
  return in.Position();
}

size_t oa_EncodeConnectionTimeouts(BYTE* wire, size_t room, const OaConnectionTimeouts& in) {
  WireWriter out(wire, room);
  const WORD count = ReadWord(in.count);
  if (!out.Word(count == kNoTimeouts ? count : static_cast<WORD>(std::min<size_t>(count, kTimeouts))) ||
      count == kNoTimeouts)
    return out.Position();
  if (count > kTimeouts) as_DebugStop("");
  const size_t kept = std::min<size_t>(count, kTimeouts);
  for (const BYTE(*list)[2] : {in.ports, in.originatorToTarget, in.targetToOriginator})
    if (!out.Fixed(list[0], 2 * kept)) break;
  return out.Position();
}

size_t oa_IOMapPathListLength(const BYTE* wire, size_t length, size_t limit) {
  return PathListLength(wire, length, limit, 2);
}

size_t oa_PortPathListLength(const BYTE* wire, size_t length, size_t limit) {
  return PathListLength(wire, length, limit, 1);
}
