// The clock description attributes 102 to 105 of the time synchronization object (class 67).
#include "attributes/SpecialAttributes.h"
#include "attributes/StructureCodec.h"
#include "attributes/WireCursor.h"

namespace {

// Passed to the WireReader of all four decoders; the encoders are bounded by the caller's room
// instead.
constexpr size_t kMaxClockSourceBytes = 4096;

enum ClockAttribute : WORD { kPortIdentity = 102, kClockData = 103, kPortData = 104, kUserData = 105 };

// Size 0 marks an attribute that is not served here. Decode and Encode answer 0 for the same
// numbers, so a new attribute has to be added to all three switches.
size_t StructureSize(WORD attribute) {
  switch (attribute) {
    case kPortIdentity: return sizeof(OaClockPortIdentity);
    case kClockData: return sizeof(OaClockData);
    case kPortData: return sizeof(OaClockPortData);
    case kUserData: return sizeof(OaClockUserData);
    default: return 0;
  }
}

// Decodes wire data of an attribute into the byte image of its structure.
size_t Decode(WORD attribute, const BYTE* wire, size_t length, BYTE* structure) {
  // The casts rely on `structure` having at least StructureSize(attribute) bytes, because each
  // decoder clears the whole structure before it reads.
  switch (attribute) {
    case kPortIdentity:
      return oa_DecodeClockPortIdentity(wire, length, *reinterpret_cast<OaClockPortIdentity*>(structure));
    case kClockData: return oa_DecodeClockData(wire, length, *reinterpret_cast<OaClockData*>(structure));
    case kPortData: return oa_DecodeClockPortData(wire, length, *reinterpret_cast<OaClockPortData*>(structure));
    case kUserData: return oa_DecodeClockUserData(wire, length, *reinterpret_cast<OaClockUserData*>(structure));
    default: return 0;
  }
}

size_t Encode(WORD attribute, BYTE* wire, size_t room, const BYTE* structure) {
  switch (attribute) {
    case kPortIdentity:
      return oa_EncodeClockPortIdentity(wire, room, *reinterpret_cast<const OaClockPortIdentity*>(structure));
    case kClockData: return oa_EncodeClockData(wire, room, *reinterpret_cast<const OaClockData*>(structure));
    case kPortData: return oa_EncodeClockPortData(wire, room, *reinterpret_cast<const OaClockPortData*>(structure));
    case kUserData: return oa_EncodeClockUserData(wire, room, *reinterpret_cast<const OaClockUserData*>(structure));
    default: return 0;
  }
}

}  // namespace

size_t oa_DecodeClockPortIdentity(const BYTE* wire, size_t length, OaClockPortIdentity& out) {
  // Cleared first, so members that a short input does not reach stay zero. The other decoders do
  // the same.
  out = {};
  WireReader in(wire, length, kMaxClockSourceBytes);
  // The port is read only when the identity was complete. A full structure takes 8 + 2 = 10 bytes.
  if (in.Bytes(out.clockIdentity, 8)) in.Bytes(out.clockPort, 2);
  return in.Position();
}

size_t oa_DecodeClockData(const BYTE* wire, size_t length, OaClockData& out) {
  out = {};
  WireReader in(wire, length, kMaxClockSourceBytes);
  // The fixed head is 8 + 2 + 4 = 14 bytes. Decoding stops at the first part that is missing,
  // before any text is tried.
  if (!in.Bytes(out.clockIdentity, 8) || !in.Bytes(out.clockType, 2) || !in.Bytes(out.manufactureIdentity, 4))
    return in.Position();
  // The six texts are read in wire order, each starting where the one before it ended. The order
  // must match oa_EncodeClockData, or values would land in the wrong members.
  in.ShortText(out.manufacture);
  in.ShortText(out.model);
  in.ShortText(out.serialNumber);
  in.ShortText(out.hardwareRevision);
  in.ShortText(out.firmwareRevision);
  in.ShortText(out.softwareRevision);
  // This follows texts of varying length, so it has no fixed offset in the wire data.
  in.Bytes(out.profileIdentity, 6);
  return in.Position();
}

size_t oa_DecodeClockPortData(const BYTE* wire, size_t length, OaClockPortData& out) {
  out = {};
  WireReader in(wire, length, kMaxClockSourceBytes);
  if (!in.Bytes(out.clockIdentity, 8)) return in.Position();
  // Ends decoding unless the two bytes of the port are there; the port and all that follows it
  // then stay zero.
  if (!in.Has(2)) return in.Position();
  in.Bytes(out.clockPort, 2);
  in.ShortText(out.physicalLayerProtocol);
  in.Counted(out.physicalAddress);
  // Reached only after two items of varying length. Without a network protocol there is no
  // protocol address either, and both members stay zero.
  if (!in.Has(2)) return in.Position();
  in.Bytes(out.networkProtocol, 2);
  in.Counted(out.protocolAddress);
  return in.Position();
}

size_t oa_DecodeClockUserData(const BYTE* wire, size_t length, OaClockUserData& out) {
  out = {};
  WireReader in(wire, length, kMaxClockSourceBytes);
  if (!in.Bytes(out.clockIdentity, 8)) return in.Position();
  in.ShortText(out.name);
  in.ShortText(out.location);
  return in.Position();
}

size_t oa_EncodeClockPortIdentity(BYTE* wire, size_t room, const OaClockPortIdentity& in) {
  WireWriter out(wire, room);
  // Mirrors the decoder: the port goes out only behind a complete identity, and the answer is the
  // writer's position.
  if (out.Bytes(in.clockIdentity, 8)) out.Bytes(in.clockPort, 2);
  return out.Position();
}

size_t oa_EncodeClockData(BYTE* wire, size_t room, const OaClockData& in) {
  WireWriter out(wire, room);
  // When the room ends within the 14-byte head, no text is written after it.
  if (!out.Bytes(in.clockIdentity, 8) || !out.Bytes(in.clockType, 2) || !out.Bytes(in.manufactureIdentity, 4))
    return out.Position();
  out.ShortText(in.manufacture);
  out.ShortText(in.model);
  out.ShortText(in.serialNumber);
  out.ShortText(in.hardwareRevision);
  out.ShortText(in.firmwareRevision);
  out.ShortText(in.softwareRevision);
  out.Bytes(in.profileIdentity, 6);
  return out.Position();
}

size_t oa_EncodeClockPortData(BYTE* wire, size_t room, const OaClockPortData& in) {
  WireWriter out(wire, room);
  if (!out.Bytes(in.clockIdentity, 8) || !out.Bytes(in.clockPort, 2)) return out.Position();
  out.ShortText(in.physicalLayerProtocol);
  out.Counted(in.physicalAddress);
  // The address is written only when the network protocol in front of it went in, because a
  // decoder expects the two in that order.
  if (out.Bytes(in.networkProtocol, 2)) out.Counted(in.protocolAddress);
  return out.Position();
}

size_t oa_EncodeClockUserData(BYTE* wire, size_t room, const OaClockUserData& in) {
  WireWriter out(wire, room);
  if (!out.Bytes(in.clockIdentity, 8)) return out.Position();
  out.ShortText(in.name);
  out.ShortText(in.location);
  return out.Position();
}

// Bundles the three switches above so that the shared routines in oa_structures can work on
// attributes 102 to 105 without knowing their layouts. The functions must stand in the order of
// the StructureCodec members.
const oa_structures::StructureCodec kCodec{StructureSize, Decode, Encode};

// Goes from wire data to the structure image, using the codec's size and decode functions for the
// attribute.
size_t oa_StoreClockDescription(WORD attribute, BYTE* structure, size_t structureRoom, const BYTE* wire, size_t length,
                                size_t* structureSize) {
  return oa_structures::Store(kCodec, attribute, structure, structureRoom, wire, length, structureSize);
}

// The opposite direction: reads the structure image and produces wire data within `room`.
size_t oa_EncodeClockDescription(WORD attribute, BYTE* wire, size_t room, const BYTE* structure, size_t structureBytes,
                                 size_t* structureSize) {
  return oa_structures::Encode(kCodec, attribute, wire, room, structure, structureBytes, structureSize);
}

// Takes no structure from the caller, only an input with its length and an output with its room.
size_t oa_CopyClockDescription(WORD attribute, BYTE* wire, size_t room, const BYTE* in, size_t length, size_t* taken) {
  return oa_structures::Copy(kCodec, attribute, wire, room, in, length, taken);
}
