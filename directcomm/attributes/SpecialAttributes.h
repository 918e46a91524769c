// Attributes whose wire form a template cannot describe: texts with their own length, the clock description
// attributes 102-105 of class 67, attributes 4-6 of the TCP/IP interface object (class 245), the port data of
// class 244, the connection time-outs of class 192 attribute 19, and lists of sized paths. Their structures
// are byte images (numbers little-endian, no padding). Every routine is given the bytes present and the room
// it may write; a field that does not fit ends it with the internal-error hook, and it answers the position
// reached, never more than the bytes it was given.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

#pragma pack(push, 1)
template <size_t Capacity>
struct OaShortText {  // length byte, then the text
  BYTE length;
  BYTE text[Capacity];
};
template <size_t Capacity>
struct OaCountedBytes {  // 16-bit length, then the bytes
  BYTE length[2];
  BYTE bytes[Capacity];
};

struct OaClockPortIdentity {
  BYTE clockIdentity[8];
  BYTE clockPort[2];
};
struct OaClockData {
  BYTE clockIdentity[8];
  BYTE clockType[2];
  BYTE manufactureIdentity[4];
  OaShortText<64> manufacture, model, serialNumber;
  OaShortText<32> hardwareRevision, firmwareRevision, softwareRevision;
  BYTE profileIdentity[6];
};
struct OaClockPortData {
  BYTE clockIdentity[8];
  BYTE clockPort[2];
  OaShortText<32> physicalLayerProtocol;
  OaCountedBytes<16> physicalAddress;
  BYTE networkProtocol[2];
  OaCountedBytes<16> protocolAddress;
};
struct OaClockUserData {
  BYTE clockIdentity[8];
  OaShortText<128> name, location;
};

struct OaWordPath {  // a 16-bit size in words and up to 64 words (TCP/IP attribute 4, port attribute 3)
  BYTE words[2];
  BYTE path[128];
};
struct OaInterfaceConfiguration {
  BYTE ipAddress[4], networkMask[4], gateway[4], nameServer[4], nameServer2[4];
  BYTE domainNameLength[2];
  BYTE domainName[64];
};
struct OaHostName {
  BYTE length[2];
  BYTE name[64];
};
struct OaPortNodeAddress {  // a port segment (on the wire the segment alone): its size in words, up to 20 bytes
  BYTE words[2];
  BYTE segment[20];
};
struct OaConnectionTimeouts {  // count (0xFFFF none), then up to 32 ports and time-outs each way
  BYTE count[2];
  BYTE ports[32][2];
  BYTE originatorToTarget[32][2];
  BYTE targetToOriginator[32][2];
};
#pragma pack(pop)

static_assert(sizeof(OaClockPortIdentity) == 10 && sizeof(OaClockData) == 314 && sizeof(OaClockPortData) == 81 &&
              sizeof(OaClockUserData) == 266);
static_assert(sizeof(OaWordPath) == 130 && sizeof(OaInterfaceConfiguration) == 86 && sizeof(OaHostName) == 66);
static_assert(sizeof(OaPortNodeAddress) == 22 && sizeof(OaConnectionTimeouts) == 194);

inline constexpr size_t kPortKeyBytes = 10;
inline constexpr size_t kPortInstanceInfoBytes = 128;

// Bounded texts.
// 0 when position + length fits within the limit; else the internal-error hook and 1.
WORD oa_CheckRoom(size_t length, size_t position, size_t limit);
// A short text (length byte) or counted bytes (16-bit length) from wire data into a field of `capacity`
// bytes: a longer text is cut to the capacity; a length beyond the source bytes copies nothing and stores
// length 0 (both with the internal-error hook). Answers the length field plus the declared length.
size_t oa_ReadShortString(BYTE* length, BYTE* destination, size_t capacity, const BYTE* source, size_t sourceBytes);
size_t oa_ReadCountedBytes(BYTE* length, BYTE* destination, size_t capacity, const BYTE* source, size_t sourceBytes);
// Writes the length and the bytes; without room for them writes an empty text (internal-error hook).
size_t oa_WriteShortString(size_t room, BYTE* destination, size_t length, const BYTE* bytes);
size_t oa_WriteCountedBytes(size_t room, BYTE* destination, size_t length, const BYTE* bytes);

bool oa_IsClockDescriptionAttribute(WORD attribute);  // 102 to 105
bool oa_IsInterfaceAttribute(WORD attribute);         // 4 to 6

// Clock descriptions (each decode reads at most 4,096 bytes).
size_t oa_DecodeClockPortIdentity(const BYTE* wire, size_t length, OaClockPortIdentity& out);
size_t oa_DecodeClockData(const BYTE* wire, size_t length, OaClockData& out);
size_t oa_DecodeClockPortData(const BYTE* wire, size_t length, OaClockPortData& out);
size_t oa_DecodeClockUserData(const BYTE* wire, size_t length, OaClockUserData& out);
size_t oa_EncodeClockPortIdentity(BYTE* wire, size_t room, const OaClockPortIdentity& in);
size_t oa_EncodeClockData(BYTE* wire, size_t room, const OaClockData& in);
size_t oa_EncodeClockPortData(BYTE* wire, size_t room, const OaClockPortData& in);
size_t oa_EncodeClockUserData(BYTE* wire, size_t room, const OaClockUserData& in);

// The conversion modes of one special attribute: storing wire data into its structure (answers the bytes
// taken), encoding the structure (answers the bytes written) and copying wire data through the structure
// (answers the bytes written; the bytes taken go to `taken`). `structureSize` receives the structure's size.
// An attribute the family does not hold gives 0.
size_t oa_StoreClockDescription(WORD attribute, BYTE* structure, size_t structureRoom, const BYTE* wire, size_t length,
                                size_t* structureSize);
size_t oa_EncodeClockDescription(WORD attribute, BYTE* wire, size_t room, const BYTE* structure, size_t structureBytes,
                                 size_t* structureSize);
size_t oa_CopyClockDescription(WORD attribute, BYTE* wire, size_t room, const BYTE* in, size_t length, size_t* taken);

// TCP/IP interface attributes 4 (path), 5 (interface configuration) and 6 (host name).
size_t oa_DecodeInterfacePath(const BYTE* wire, size_t length, OaWordPath& out);
size_t oa_EncodeInterfacePath(BYTE* wire, size_t room, const OaWordPath& in);
size_t oa_DecodeInterfaceConfiguration(const BYTE* wire, size_t length, OaInterfaceConfiguration& out);
size_t oa_EncodeInterfaceConfiguration(BYTE* wire, size_t room, const OaInterfaceConfiguration& in);
size_t oa_DecodeHostName(const BYTE* wire, size_t length, OaHostName& out);
size_t oa_EncodeHostName(BYTE* wire, size_t room, const OaHostName& in);
size_t oa_StoreInterfaceAttribute(WORD attribute, BYTE* structure, size_t structureRoom, const BYTE* wire,
                                  size_t length, size_t* structureSize);
size_t oa_EncodeInterfaceAttribute(WORD attribute, BYTE* wire, size_t room, const BYTE* structure,
                                   size_t structureBytes, size_t* structureSize);
size_t oa_CopyInterfaceAttribute(WORD attribute, BYTE* wire, size_t room, const BYTE* in, size_t length, size_t* taken);

// Port data of class 244: instance attributes 3 (link path), 7 (node address) and 9 (port key), and the
// class attribute 9 (port instance list, at most 128 bytes). `classLevel` selects the class attribute.
size_t oa_StorePortData(bool classLevel, WORD attribute, BYTE* structure, size_t structureRoom, const BYTE* wire,
                        size_t length, size_t* structureSize);
size_t oa_EncodePortData(bool classLevel, WORD attribute, BYTE* wire, size_t room, const BYTE* structure,
                         size_t structureBytes);
bool oa_IsPortDataAttribute(bool classLevel, WORD attribute);

// Connection time-outs (class 192 attribute 19): on the wire a 16-bit count (0xFFFF none), then the ports,
// the originator-to-target and the target-to-originator time-outs, count 16-bit values each.
size_t oa_DecodeConnectionTimeouts(const BYTE* wire, size_t length, OaConnectionTimeouts& out);
size_t oa_EncodeConnectionTimeouts(BYTE* wire, size_t room, const OaConnectionTimeouts& in);

// The byte length of a list of sized paths (count, then entries of a size byte in words and the words): a
// 16-bit count for class 105 attribute 29, an 8-bit count for class 244 attribute 11. 0 when the list runs
// past the data or reaches `limit` (the attribute's size in the OA structure).
size_t oa_IOMapPathListLength(const BYTE* wire, size_t length, size_t limit);
size_t oa_PortPathListLength(const BYTE* wire, size_t length, size_t limit);

// Trace displays of the clock descriptions: a heading, then each field by its label (byte arrays byte by
// byte, numbers, texts converted to the ANSI code page or "<null>"). An attribute outside 102 to 105 shows
// nothing and gives 0; otherwise the bytes decoded.
size_t oa_DisplayClockDescriptionAttribute(WORD attribute, const BYTE* data, size_t length);
// The reply of Request Clock Description: shown as a port identity when it holds more than 9 bytes.
size_t oa_DisplayClockDescription(const BYTE* reply, size_t length);
