// Attributes 4, 5 and 6 of the TCP/IP interface object (class 245), and the word-counted paths that the port
// object shares with attribute 4.
#include "attributes/SpecialAttributes.h"
#include "attributes/StructureCodec.h"
#include "attributes/WireCursor.h"

namespace {

// Longest path kept, in 16-bit words, so the byte buffer of a path is used up to 2 * 64 = 128
// bytes.
constexpr size_t kMaxWords = 64;
constexpr size_t kTextBytes = 64;
// A domain-name length of this or more means that the name has no length word.
constexpr WORD kDomainWithoutLength = 127;
constexpr size_t kLengthLimit = 1024;

enum InterfaceAttribute : WORD { kInterfaceAttributesPath = 4, kConfiguration = 5, kHostName = 6 };

// Reports a length of 1024 or more but hands it back unchanged; it is a check, not a clamp.
size_t Checked(size_t length) {
  if (length >= kLengthLimit) as_DebugStop("");
  return length;
}

// Copies up to `wanted` bytes of the text that follows; answers how many were present.
size_t CopyWireText(WireReader& in, BYTE* destination, size_t wanted) {
  // Copies from the current position without advancing the reader. Each decoder then skips the
  // declared length itself, so text that was cut short on copying is still stepped over whole.
  const size_t present = std::min(wanted, in.Remaining());
  if (present < wanted) as_DebugStop("");
  in.BytesAt(in.Position(), destination, present);
  return present;
}

// Caps a declared text length at the 64 bytes a structure holds and reports the cut: 64 passes as
// it is, 65 becomes 64.
size_t StoredLength(size_t declared) {
  if (declared <= kTextBytes) return declared;
  as_DebugStop("");
  return kTextBytes;
}

// The three functions from here on are the entries of kInterfaceAttributesCodec and must know the
// same attributes; 0 marks one they do not know.
size_t InterfaceAttributesStructureSize(WORD attribute) {
  switch (attribute) {
    case kInterfaceAttributesPath: return sizeof(OaWordPath);
    case kConfiguration: return sizeof(OaInterfaceConfiguration);
    case kHostName: return sizeof(OaHostName);
    default: return 0;
  }
}

// Gets no size for the structure: each decoder clears the whole of it first, so the caller must
// supply at least InterfaceAttributesStructureSize bytes.
size_t InterfaceAttributesDecode(WORD attribute, const BYTE* wire, size_t length, BYTE* structure) {
  switch (attribute) {
    case kInterfaceAttributesPath: return oa_DecodeInterfacePath(wire, length, *reinterpret_cast<OaWordPath*>(structure));
    case kConfiguration:
      return oa_DecodeInterfaceConfiguration(wire, length, *reinterpret_cast<OaInterfaceConfiguration*>(structure));
    case kHostName: return oa_DecodeHostName(wire, length, *reinterpret_cast<OaHostName*>(structure));
    default: return 0;
  }
}

size_t InterfaceAttributesEncode(WORD attribute, BYTE* wire, size_t room, const BYTE* structure) {
  switch (attribute) {
    case kInterfaceAttributesPath: return oa_EncodeInterfacePath(wire, room, *reinterpret_cast<const OaWordPath*>(structure));
    case kConfiguration:
      return oa_EncodeInterfaceConfiguration(wire, room, *reinterpret_cast<const OaInterfaceConfiguration*>(structure));
    case kHostName: return oa_EncodeHostName(wire, room, *reinterpret_cast<const OaHostName*>(structure));
    default: return 0;
  }
}

}  // namespace

// A 16-bit size in words and the words; more than 64 words keep the first 64.
size_t oa_DecodeInterfacePath(const BYTE* wire, size_t length, OaWordPath& out) {
  out = {};
  WireReader in(wire, length);
  WORD words = 0;
  // Without a complete count word the path stays empty, cleared above.
  if (!in.U16(words)) return in.Position();
  size_t kept = words;
  if (kept > kMaxWords) {
    as_DebugStop("");
    kept = kMaxWords;
  }
  // An odd byte at the end of short data is not counted: with 3 words declared and 5 bytes
  // present, 5 is rounded down to 4 and the stored count becomes 2.
  const size_t copied = CopyWireText(in, out.path, 2 * kept) & ~static_cast<size_t>(1);
  StoreU16(out.words, static_cast<WORD>(copied / 2));
  // Skips by the declared count, not the kept one: 70 declared words store 64 but move the reader
  // 140 bytes, to position 142.
  in.SkipAtMost(2 * static_cast<size_t>(words));
  return Checked(in.Position());
}

size_t oa_EncodeInterfacePath(BYTE* wire, size_t room, const OaWordPath& in) {
  WireWriter out(wire, room);
  size_t words = LoadU16(in.words);
  if (words > kMaxWords) {
    as_DebugStop("");
    words = kMaxWords;
  }
  // The words are written only after their count fitted; the answer is the writer's position
  // either way.
  if (out.U16(static_cast<WORD>(words))) out.Bytes(in.path, 2 * words);
  return Checked(out.Position());
}

size_t oa_DecodeInterfaceConfiguration(const BYTE* wire, size_t length, OaInterfaceConfiguration& out) {
  out = {};
  WireReader in(wire, length);
  // The wire order of the five addresses. Data that ends early leaves the remaining ones zero and
  // answers the position reached.
  for (BYTE* address : {out.ipAddress, out.networkMask, out.gateway, out.nameServer, out.nameServer2})
    if (!in.Bytes(address, 4)) return in.Position();
  // The addresses alone, 20 bytes, are a complete value; the domain name then stays empty.
  if (in.Remaining() == 0) return in.Position();
  WORD declared = 0;
  // Only looks at the word, because it may already be text: two nonzero bytes read as at least
  // 257, which is above the 127 that separates the two forms.
  if (!in.U16At(in.Position(), declared)) return in.Position();
  size_t nameBytes;
  if (declared < kDomainWithoutLength) {
    in.SkipAtMost(2);
    nameBytes = declared;
    StoreU16(out.domainNameLength, static_cast<WORD>(CopyWireText(in, out.domainName, StoredLength(declared))));
  } else {
    // No length word: the name starts where the word would be and runs to the end of the data. The stored
    // length keeps the name's full length (127 or more marks this form); the first 64 bytes are held.
    nameBytes = in.Remaining();
    CopyWireText(in, out.domainName, StoredLength(nameBytes));
    StoreU16(out.domainNameLength, static_cast<WORD>(nameBytes));
  }
  // Steps over the pad byte of an odd name as well. A declared length of 5 moves the reader 2 + 5
  // + 1 bytes, from 20 to 28.
  in.SkipAtMost(nameBytes + (nameBytes & 1));
  return Checked(in.Position());
}

// Reverses the decoder: the stored length decides whether a length word goes in front of the name.
size_t oa_EncodeInterfaceConfiguration(BYTE* wire, size_t room, const OaInterfaceConfiguration& in) {
  WireWriter out(wire, room);
  for (const BYTE* address : {in.ipAddress, in.networkMask, in.gateway, in.nameServer, in.nameServer2})
    if (!out.Bytes(address, 4)) return out.Position();
  const WORD stored = LoadU16(in.domainNameLength);
  size_t nameBytes;
  if (stored < kDomainWithoutLength) {
    nameBytes = StoredLength(stored);
    if (!out.U16(static_cast<WORD>(nameBytes))) return out.Position();
  } else {
    // The stored length can exceed the bytes held here, so the name is measured in the buffer
    // instead, up to its first zero byte or 64.
    nameBytes = strnlen(reinterpret_cast<const char*>(in.domainName), kTextBytes);
  }
  // The pad byte evens out the name and is not included in the length word.
  if (out.Bytes(in.domainName, nameBytes) && (nameBytes & 1) != 0) out.U8(0);
  return Checked(out.Position());
}

size_t oa_DecodeHostName(const BYTE* wire, size_t length, OaHostName& out) {
  out = {};
  WireReader in(wire, length);
  WORD declared = 0;
  if (!in.U16(declared)) return in.Position();
  // Stores the number of bytes really present, so a later encode does not claim more text than was
  // received: 9 declared with 4 present gives a length of 4.
  const size_t copied = CopyWireText(in, out.name, StoredLength(declared));
  StoreU16(out.length, static_cast<WORD>(copied));
  in.SkipAtMost(static_cast<size_t>(declared) + (declared & 1));
  return Checked(in.Position());
}

size_t oa_EncodeHostName(BYTE* wire, size_t room, const OaHostName& in) {
  WireWriter out(wire, room);
  const size_t nameBytes = StoredLength(LoadU16(in.length));
  // Each write depends on the one before; the pad follows only a name that was written in full.
  if (out.U16(static_cast<WORD>(nameBytes)) && out.Bytes(in.name, nameBytes) && (nameBytes & 1) != 0) out.U8(0);
  return Checked(out.Position());
}

const oa_structures::StructureCodec kInterfaceAttributesCodec{InterfaceAttributesStructureSize, InterfaceAttributesDecode, InterfaceAttributesEncode};

// From wire to structure: the answer counts wire bytes taken, and structureSize receives the
// structure's size. The dispatcher in OwnConverters.cpp reads an answer of 0 as nothing stored.
size_t oa_StoreInterfaceAttribute(WORD attribute, BYTE* structure, size_t structureRoom, const BYTE* wire,
                                  size_t length, size_t* structureSize) {
  return oa_structures::Store(kInterfaceAttributesCodec, attribute, structure, structureRoom, wire, length, structureSize);
}

size_t oa_EncodeInterfaceAttribute(WORD attribute, BYTE* wire, size_t room, const BYTE* structure,
                                   size_t structureBytes, size_t* structureSize) {
  return oa_structures::Encode(kInterfaceAttributesCodec, attribute, wire, room, structure, structureBytes, structureSize);
}

size_t oa_CopyInterfaceAttribute(WORD attribute, BYTE* wire, size_t room, const BYTE* in, size_t length,
                                 size_t* taken) {
  return oa_structures::Copy(kInterfaceAttributesCodec, attribute, wire, room, in, length, taken);
}
