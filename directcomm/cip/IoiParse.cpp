// Decoding CIP EPATHs into request path chains, and finding the target of a request.
#include <cstring>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/PortSegment.h"
#include "cip/RequestPath.h"

namespace {

// The five fields add up to 1 + 1 + 4 + 1 + 1 + 2 = 10 bytes, so an embedded request starts at
// offset 10. This holds only for a path of two words, such as class and instance in their 8-bit
// forms.
constexpr size_t kUnconnectedSendHeader = 10;  // service, size, 4-byte path, priority, ticks, message length
constexpr size_t kUnconnectedSendLengthField = 8;
// The loop runs while depth <= 4, so at most five requests are parsed: the outer one and four
// nested inside it.
constexpr int kMaxEmbeddedRequests = 4;

constexpr BYTE Logical(BYTE logicalType) { return cip::segment::kLogical | logicalType; }

// The kind of a segment byte: by segment and logical type, else by segment type alone (every other logical
// type reads as a class, every port byte as a port); 0 for none.
WORD KindOfSegment(BYTE segment) {
  // The mask drops the two format bits, so 0x20, 0x21 and 0x22 all match the class case and the
  // width is left to ParseLogical.
  switch (segment & (cip::segment::kTypeMask | cip::logical::kTypeMask)) {
    case cip::segment::kPort: return kIoiPort;
    case Logical(cip::logical::kClassId): return kIoiClass;
    case Logical(cip::logical::kInstanceId): return kIoiInstance;
    case Logical(cip::logical::kMemberId): return kIoiMember;
    case Logical(cip::logical::kConnectionPoint): return kIoiConnectionPoint;
    case Logical(cip::logical::kAttributeId): return kIoiAttribute;
    case Logical(cip::logical::kSpecial): return kIoiKey;
    case cip::segment::kNetwork: return kIoiNetwork;
    // Symbolic segments, and the symbols among the data segments (0x91 and 0x92)
    case cip::segment::kSymbolic:
    // The case value is masked like the switch value: 0x91 and 0x92 both become 0x90.
    case cip::data_segment::kAnsiExtendedSymbol & 0xFC: return kIoiSymbol;
    case cip::data_segment::kSimpleData: return kIoiData;
    default: break;
  }
  // Port segments use these low bits for the port number and the link size flag, so 0x05 or 0x12
  // misses the exact port case above and is caught here.
  switch (segment & cip::segment::kTypeMask) {
    case cip::segment::kPort: return kIoiPort;
    case cip::segment::kLogical: return kIoiClass;
    default: return 0;
  }
}

// Lets a parser log and fail in one statement. Every parser answers the bytes it consumed, and a
// decoded segment takes at least one, so 0 is free to mean failure.
size_t Refuse(const char* reason) {
  as_OutputLineF("IOI ERROR: %s", reason);
  return 0;
}

// A logical segment: format 0 one byte, 1 pad and 16 bits, 2 pad and 32 bits (16 kept except for the
// member), 3 reserved (only the segment byte is consumed).
size_t ParseLogical(AsIOI* first, ByteReader segment, WORD kind) {
  BYTE segmentByte = 0;
  segment.U8(segmentByte);
  DWORD value = 0;
  switch (segmentByte & cip::logical::kFormatMask) {
    case cip::logical::k8BitFormat: {
      BYTE value8 = 0;
      if (!segment.U8(value8)) return Refuse("Truncated Logical Segment!");
      value = value8;
      break;
    }
    case cip::logical::k16BitFormat: {
      WORD value16 = 0;
      // The pad byte keeps the value on an even offset and counts as consumed: segment byte, pad
      // and two value bytes make 4.
      if (!segment.Skip(1) || !segment.U16(value16)) return Refuse("Truncated Logical Segment!");
      value = value16;
      break;
    }
    case cip::logical::k32BitFormat:
      if (!segment.Skip(1) || !segment.U32(value)) return Refuse("Truncated Logical Segment!");
      break;
    // The value stays 0 and is still stored under this kind. Position() is 1, so the next segment
    // is read from the following byte.
    default:
      as_DebugStop(kStepShowCalls);
      break;
  }
  return as_SetIOIValue32(first, value, kind) != nullptr ? segment.Position() : 0;
}

size_t ParseKey(AsIOI* first, ByteReader segment) {
  // Segment byte, format, three 16-bit fields and two revision bytes: 1 + 1 + 6 + 2 = 10. This one
  // check covers all the reads below, which is why their results are not tested.
  if (!segment.Has(10)) return Refuse("Truncated Electronic Key!");
  BYTE format = 0;
  segment.Skip(1);
  segment.U8(format);
  // Another format is only reported; the bytes are still decoded in the same ten-byte layout.
  if (format != cip::logical::kElectronicKeyFormat) {
    as_OutputLine("IOI ERROR: Bad Electronic Key Size!");
    as_DebugStop(kStepShowCalls);
  }
  AsIOI* node = as_AddIOISegment(first, kIoiKey);
  if (node == nullptr) return 0;
  segment.U16(node->vendor);
  segment.U16(node->deviceType);
  segment.U16(node->productCode);
  segment.U8(node->majorRevision);
  segment.U8(node->minorRevision);
  return segment.Position();
}

// A symbol of 1- or 2-byte characters (0x91, 0x92), or with width 0 a format byte that gives width (top
// three bits) and length (low four bits). Padded to an even length.
size_t ParseSymbol(AsIOI* first, ByteReader segment) {
  BYTE segmentByte = 0, lengthByte = 0;
  if (!segment.U8(segmentByte) || !segment.U8(lengthByte)) return Refuse("Truncated Symbol!");
  WORD width = segmentByte & 0x0F;
  WORD length = lengthByte;
  // A segment byte such as 0x60 has no width of its own. A second byte of 0x25 then gives width
  // 0x25 >> 5 = 1 and length 5.
  if (width == 0) {
    as_DebugStop(kStepShowCalls);
    width = lengthByte >> 5;
    length = lengthByte & 0x0F;
  } else if (width > 2) {
    as_DebugStop(kStepShowCalls);
    width = 1;
  }
  // The length counts characters, not bytes: 0x92 with length 5 takes 10 bytes.
  const size_t bytes = static_cast<size_t>(length) * width;
  const WORD bufferSize = width <= 1 ? kIoiSymbolBuffer1 : kIoiSymbolBuffer2;
  // The buffer keeps room for a terminating character.
  if (bytes + (width != 0 ? width : 1) > bufferSize) return Refuse("Symbol Longer than its Buffer!");
  // The pad byte must be present too. 0x91 with length 5 needs 5 + 1 bytes here and consumes 8
  // with its two leading bytes. All checks come before the node is added, so a refused symbol
  // leaves nothing in the chain.
  if (!segment.Has(bytes + (bytes % 2))) return Refuse("Truncated Symbol!");
  AsIOI* node = as_AddIOISegment(first, kIoiSymbol);
  if (node == nullptr) return 0;
  // If this fails, the node stays in the chain without a symbol; the 0 makes as_ParseIOIFromASA
  // free the whole chain.
  node->symbol = static_cast<BYTE*>(as_Alloc(bufferSize));
  if (node->symbol == nullptr) return 0;
  node->symbolSize = bufferSize;
  segment.Bytes(node->symbol, bytes);
  segment.Skip(bytes % 2);
  node->symbolLength = length;
  node->symbolWidth = width;
  return segment.Position();
}

// A simple data segment: the word-count byte and the words are kept together.
size_t ParseData(AsIOI* first, ByteReader segment) {
  BYTE words = 0;
  // U8At reads the count without moving the reader, so Bytes below copies the count together with
  // the words.
  if (!segment.Skip(1) || !segment.U8At(1, words)) return Refuse("Truncated Data Segment!");
  // Three words give 1 + 6 = 7 stored bytes, and the segment takes 8. The largest count, 255,
  // gives 511, which still fits the WORD fields.
  const size_t stored = 1 + 2 * static_cast<size_t>(words);
  if (!segment.Has(stored)) return Refuse("Truncated Data Segment!");
  AsIOI* node = as_AddIOISegment(first, kIoiData);
  if (node == nullptr) return 0;
  node->data = static_cast<BYTE*>(as_Alloc(static_cast<DWORD>(stored)));
  if (node->data == nullptr) return 0;
  node->dataSize = static_cast<WORD>(stored);
  node->dataLength = static_cast<WORD>(stored);
  segment.Bytes(node->data, stored);
  return segment.Position();
}

// `room` ends at the declared end of the path, not of the request, so a segment cannot take bytes
// of the service data behind the path. The caller passes at least one byte.
size_t ParseSegment(AsIOI* first, const BYTE* in, size_t room) {
  ByteReader segment(in, room);
  BYTE segmentByte = 0;
  segment.U8At(0, segmentByte);
  const WORD kind = KindOfSegment(segmentByte);
  switch (kind) {
    case kIoiPort: return as_ParsePortSegment(first, in, room);
    case kIoiKey: return ParseKey(first, segment);
    case kIoiSymbol: return ParseSymbol(first, segment);
    case kIoiData: return ParseData(first, segment);
    case kIoiNetwork:
      // Not decoded: the segment byte is passed over.
      as_DebugStop(kStepShowCalls);
      return 1;
    case 0: return Refuse("Unknown Segment Type!");
    default: return ParseLogical(first, segment, kind);
  }
}

}  // namespace

size_t as_ParsePortSegment(AsIOI* node, const BYTE* in, size_t room) {
  if (node == nullptr || in == nullptr || room < 2) return Refuse("Truncated Port Segment!");
  DecodedPortSegment segment;
  const PortSegmentRead read = ReadPortSegment(in, room, segment);
  // The size is tested before the read result, so a segment that fails both ways is reported as a
  // bad address size. The test also limits the memcpy below to kIoiLinkAddressMax bytes.
  if (segment.addressSize == 0 || segment.addressSize > kIoiLinkAddressMax) return Refuse("Bad Link Address Size!");
  if (read != PortSegmentRead::kOk) return Refuse("Truncated Port Segment!");
  AsIOI* target = as_AddIOISegment(node, kIoiPort);
  if (target == nullptr) return 0;
  target->port = static_cast<BYTE>(segment.port);  // kept in 8 bits
  target->linkAddressSize = segment.addressSize;
  std::memcpy(target->linkAddress, segment.address, segment.addressSize);
  return segment.length;
}

// Answers the bytes used, size field included, or 0 on failure. After a failure the chain may
// already hold the segments decoded so far, and freeing it is up to the caller.
size_t as_ParseIOI(AsIOI* first, const BYTE* input, size_t length, WORD flags) {
  if (first == nullptr || input == nullptr) return 0;
  // Only a fresh, unlinked node is accepted, so segments of two paths cannot mix in one chain.
  if (first->previous != nullptr || first->next != nullptr || first->segmentCount != 0) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  ByteReader path(input, length);
  ULONGLONG words = 0;
  if (!path.Uint(words, (flags & kIoiByteSize) != 0 ? 1 : 2)) return Refuse("Truncated Path Size!");
  const size_t sizeField = path.Position();
  // The size counts 16-bit words. For 02 20 06 24 01 with a byte size, sizeField is 1 and end is 1
  // + 2 * 2 = 5, which leaves class 6 and instance 1 to decode. With a size of 0 the loop does not
  // run and the size field alone is the answer.
  const size_t end = sizeField + 2 * static_cast<size_t>(words);
  if (end > length) return Refuse("Path Size Exceeds the Data!");
  for (size_t position = sizeField; position < end;) {
    const size_t consumed = ParseSegment(first, input + position, end - position);
    // Without this exit a refused segment would leave the position unchanged and the loop would
    // not end.
    if (consumed == 0) return 0;
    position += consumed;
  }
  return end;
}

// The caller owns the returned chain and releases it with as_FreeIOI. Null stands for a reply, an
// empty path or a path that does not decode.
AsIOI* as_ParseIOIFromASA(const BYTE* request, size_t length) {
  if (request == nullptr) {
    as_OutputLineF("ERROR: as_ParseIOIFromASA() - ibuf = 0x00000000  length = %d", static_cast<int>(length));
    as_OutputLine(nullptr);
    return nullptr;
  }
  ByteReader header(request, length);
  BYTE service = 0, pathSize = 0, afterSize = 0;
  if (!header.U8(service) || !header.U8(pathSize) || (service & cip::service::kReplyBit) != 0 || pathSize == 0)
    return nullptr;
  WORD flags = kIoiByteSize;
  if (header.U8(afterSize) && afterSize == 0) {
    // A size byte followed by 0 is read as a 16-bit size.
    as_DebugIfLoaded("DebugIfLoaded");
    flags = 0;
  }
  AsIOI* chain = as_NewIOI(nullptr);
  if (chain == nullptr) return nullptr;
  // The service byte is skipped so that the path starts at its size field. Two bytes were read
  // above, so length - 1 is at least 1.
  if (as_ParseIOI(chain, request + 1, length - 1, flags) == 0) {
    as_DebugIfLoaded("DebugIfLoaded");
    as_FreeIOI(chain);
    return nullptr;
  }
  return chain;
}

// Opens nested Unconnected Sends until it reaches a request that is something else, and hands back
// that request's target. Parts the path does not name are 0, and each output pointer may be null.
int as_GetRequestTargetEx(const BYTE* request, size_t length, WORD* classId, WORD* instance, WORD* attribute) {
  WORD found[3] = {0, 0, 0};
  int embedded = 0;
  for (int depth = 0; request != nullptr && length > 2 && depth <= kMaxEmbeddedRequests; ++depth) {
    found[0] = found[1] = found[2] = 0;
    AsIOI* chain = as_ParseIOIFromASA(request, length);
    // The kinds are tested as separate bits, and a later node overrides an earlier one. A path
    // that did not parse gives no nodes, so the target stays 0 and the loop ends at the check
    // below.
    for (const AsIOI* node = chain; node != nullptr; node = node->next) {
      if ((node->kinds & kIoiClass) != 0) found[0] = node->classId;
      if ((node->kinds & kIoiInstance) != 0) found[1] = node->instance;
      if ((node->kinds & kIoiAttribute) != 0) found[2] = node->attribute;
    }
    as_FreeIOI(chain);
    ByteReader header(request, length);
    BYTE service = 0;
    WORD messageLength = 0;
    header.U8(service);
    // When there are too few bytes for an embedded request, the Connection Manager itself remains
    // the answer.
    if (found[0] != cip::class_id::kConnectionManager || found[1] != 1 || service != cip::service::kUnconnectedSend ||
        length <= kUnconnectedSendHeader || !header.U16At(kUnconnectedSendLengthField, messageLength))
      break;
    // The embedded request, as long as its message length says (and the bytes allow).
    length -= kUnconnectedSendHeader;
    // With 30 bytes and a message length of 12, 20 bytes remain after the header and are cut to
    // 12, so the route path behind the message is not taken for request data.
    if (messageLength < length) length = messageLength;
    request += kUnconnectedSendHeader;
    embedded = 1;
    // If the loop ends now, because the embedded request is too short or the depth is used up, the
    // answer is zeros with embedded = 1, not the wrapper's own target.
    found[0] = found[1] = found[2] = 0;
  }
  if (classId != nullptr) *classId = found[0];
  if (instance != nullptr) *instance = found[1];
  if (attribute != nullptr) *attribute = found[2];
  return embedded;
}

int as_GetRequestTarget(const BYTE* request, size_t length, WORD* classId, WORD* instance) {
  return as_GetRequestTargetEx(request, length, classId, instance, nullptr);
}
