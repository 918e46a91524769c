// Decoding CIP EPATHs into request path chains, and finding the target of a request.
#include <cstring>

#include "cip/ByteOrder.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/RequestPath.h"

namespace {

constexpr BYTE kUnconnectedSend = 0x52;
constexpr size_t kUnconnectedSendHeader = 10;  // service, size, 4-byte path, priority, ticks, message length
constexpr int kMaxEmbeddedRequests = 4;

// The kind of a segment byte: by its top six bits, else by its top three (every other logical type reads
// as a class, every port byte as a port); 0 for none.
WORD KindOfSegment(BYTE segment) {
  switch (segment & 0xFC) {
    case 0x00: return kIoiPort;
    case 0x20: return kIoiClass;
    case 0x24: return kIoiInstance;
    case 0x28: return kIoiMember;
    case 0x2C: return kIoiConnectionPoint;
    case 0x30: return kIoiAttribute;
    case 0x34: return kIoiKey;
    case 0x40: return kIoiNetwork;
    case 0x60: case 0x90: return kIoiSymbol;
    case 0x80: return kIoiData;
    default: break;
  }
  switch (segment & 0xE0) {
    case 0x00: return kIoiPort;
    case 0x20: return kIoiClass;
    default: return 0;
  }
}

size_t Refuse(const char* reason) {
  as_OutputLineF("IOI ERROR: %s", reason);
  return 0;
}

// A logical segment: format 0 one byte, 1 pad and 16 bits, 2 pad and 32 bits (16 kept except for the
// member), 3 reserved (only the segment byte is consumed).
size_t ParseLogical(AsIOI* first, const BYTE* in, size_t room, WORD kind) {
  DWORD value = 0;
  size_t consumed = 0;
  switch (in[0] & 0x03) {
    case 0:
      if (room < 2) return Refuse("Truncated Logical Segment!");
      value = in[1];
      consumed = 2;
      break;
    case 1: {
      if (room < 4) return Refuse("Truncated Logical Segment!");
      WORD value16 = 0;
      as_ReadU16(&value16, in + 2);
      value = value16;
      consumed = 4;
      break;
    }
    case 2:
      if (room < 6) return Refuse("Truncated Logical Segment!");
      as_ReadU32(&value, in + 2);
      consumed = 6;
      break;
    default:
      as_DebugStop(kStepShowCalls);
      consumed = 1;
      break;
  }
  return as_SetIOIValue32(first, value, kind) != nullptr ? consumed : 0;
}

size_t ParseKey(AsIOI* first, const BYTE* in, size_t room) {
  if (room < 10) return Refuse("Truncated Electronic Key!");
  if (in[1] != 4) {
    as_OutputLine("IOI ERROR: Bad Electronic Key Size!");
    as_DebugStop(kStepShowCalls);
  }
  AsIOI* node = as_AddIOISegment(first, kIoiKey);
  if (node == nullptr) return 0;
  as_ReadU16(&node->vendor, in + 2);
  as_ReadU16(&node->deviceType, in + 4);
  as_ReadU16(&node->productCode, in + 6);
  node->majorRevision = in[8];
  node->minorRevision = in[9];
  return 10;
}

// A symbol of 1- or 2-byte characters (0x91, 0x92), or with width 0 a format byte that gives width (top
// three bits) and length (low four bits). Padded to an even length.
size_t ParseSymbol(AsIOI* first, const BYTE* in, size_t room) {
  if (room < 2) return Refuse("Truncated Symbol!");
  WORD width = in[0] & 0x0F;
  WORD length = in[1];
  if (width == 0) {
    as_DebugStop(kStepShowCalls);
    width = in[1] >> 5;
    length = in[1] & 0x0F;
  } else if (width > 2) {
    as_DebugStop(kStepShowCalls);
    width = 1;
  }
  const size_t bytes = static_cast<size_t>(length) * width;
  const WORD bufferSize = width <= 1 ? kIoiSymbolBuffer1 : kIoiSymbolBuffer2;
  // The buffer keeps room for a terminating character.
  if (bytes + (width != 0 ? width : 1) > bufferSize) return Refuse("Symbol Longer than its Buffer!");
  const size_t consumed = 2 + bytes + (bytes % 2);
  if (consumed > room) return Refuse("Truncated Symbol!");
  AsIOI* node = as_AddIOISegment(first, kIoiSymbol);
  if (node == nullptr) return 0;
  node->symbol = static_cast<BYTE*>(as_Alloc(bufferSize));
  if (node->symbol == nullptr) return 0;
  node->symbolSize = bufferSize;
  std::memcpy(node->symbol, in + 2, bytes);
  node->symbolLength = length;
  node->symbolWidth = width;
  return consumed;
}

// A simple data segment: the word-count byte and the words are kept together.
size_t ParseData(AsIOI* first, const BYTE* in, size_t room) {
  if (room < 2) return Refuse("Truncated Data Segment!");
  const size_t stored = 1 + 2 * static_cast<size_t>(in[1]);
  if (1 + stored > room) return Refuse("Truncated Data Segment!");
  AsIOI* node = as_AddIOISegment(first, kIoiData);
  if (node == nullptr) return 0;
  node->data = static_cast<BYTE*>(as_Alloc(static_cast<DWORD>(stored)));
  if (node->data == nullptr) return 0;
  node->dataSize = static_cast<WORD>(stored);
  node->dataLength = static_cast<WORD>(stored);
  std::memcpy(node->data, in + 1, stored);
  return 1 + stored;
}

size_t ParseSegment(AsIOI* first, const BYTE* in, size_t room) {
  const WORD kind = KindOfSegment(in[0]);
  switch (kind) {
    case kIoiPort: return as_ParsePortSegment(first, in, room);
    case kIoiKey: return ParseKey(first, in, room);
    case kIoiSymbol: return ParseSymbol(first, in, room);
    case kIoiData: return ParseData(first, in, room);
    case kIoiNetwork:
      // Not decoded: the segment byte is passed over.
      as_DebugStop(kStepShowCalls);
      return 1;
    case 0: return Refuse("Unknown Segment Type!");
    default: return ParseLogical(first, in, room, kind);
  }
}

}  // namespace

size_t as_ParsePortSegment(AsIOI* node, const BYTE* in, size_t room) {
  if (node == nullptr || in == nullptr || room < 2) return Refuse("Truncated Port Segment!");
  size_t position = 1;
  const bool longAddress = (in[0] & 0x10) != 0;
  size_t size = 1;
  if (longAddress) {
    size = in[position++];
    if (size == 0 || size > kIoiLinkAddressMax) return Refuse("Bad Link Address Size!");
  }
  WORD port = in[0] & 0x0F;
  if (port == 15) {
    if (position + 2 > room) return Refuse("Truncated Port Segment!");
    position += as_ReadU16(&port, in + position);
  }
  if (position + size > room) return Refuse("Truncated Port Segment!");
  const BYTE* address = in + position;
  position += size;
  if (position % 2 != 0) ++position;
  if (position > room) return Refuse("Truncated Port Segment!");
  AsIOI* target = as_AddIOISegment(node, kIoiPort);
  if (target == nullptr) return 0;
  target->port = static_cast<BYTE>(port);  // kept in 8 bits
  target->linkAddressSize = static_cast<BYTE>(size);
  std::memcpy(target->linkAddress, address, size);
  return position;
}

size_t as_ParseIOI(AsIOI* first, const BYTE* input, size_t length, WORD flags) {
  if (first == nullptr || input == nullptr) return 0;
  if (first->previous != nullptr || first->next != nullptr || first->segmentCount != 0) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  const size_t sizeField = (flags & kIoiByteSize) != 0 ? 1 : 2;
  if (length < sizeField) return Refuse("Truncated Path Size!");
  WORD words = input[0];
  if (sizeField == 2) as_ReadU16(&words, input);
  const size_t end = sizeField + 2 * static_cast<size_t>(words);
  if (end > length) return Refuse("Path Size Exceeds the Data!");
  for (size_t position = sizeField; position < end;) {
    const size_t consumed = ParseSegment(first, input + position, end - position);
    if (consumed == 0) return 0;
    position += consumed;
  }
  return end;
}

AsIOI* as_ParseIOIFromASA(const BYTE* request, size_t length) {
  if (request == nullptr) {
    as_OutputLineF("ERROR: as_ParseIOIFromASA() - ibuf = 0x00000000  length = %d", static_cast<int>(length));
    as_OutputLine(nullptr);
    return nullptr;
  }
  if (length < 2 || (request[0] & 0x80) != 0 || request[1] == 0) return nullptr;
  WORD flags = kIoiByteSize;
  if (length > 2 && request[2] == 0) {
    // A size byte followed by 0 is read as a 16-bit size.
    as_DebugIfLoaded("DebugIfLoaded");
    flags = 0;
  }
  AsIOI* chain = as_NewIOI(nullptr);
  if (chain == nullptr) return nullptr;
  if (as_ParseIOI(chain, request + 1, length - 1, flags) == 0) {
    as_DebugIfLoaded("DebugIfLoaded");
    as_FreeIOI(chain);
    return nullptr;
  }
  return chain;
}

int as_GetRequestTargetEx(const BYTE* request, size_t length, WORD* classId, WORD* instance, WORD* attribute) {
  WORD found[3] = {0, 0, 0};
  int embedded = 0;
  for (int depth = 0; request != nullptr && length > 2 && depth <= kMaxEmbeddedRequests; ++depth) {
    found[0] = found[1] = found[2] = 0;
    AsIOI* chain = as_ParseIOIFromASA(request, length);
    for (const AsIOI* node = chain; node != nullptr; node = node->next) {
      if ((node->kinds & kIoiClass) != 0) found[0] = node->classId;
      if ((node->kinds & kIoiInstance) != 0) found[1] = node->instance;
      if ((node->kinds & kIoiAttribute) != 0) found[2] = node->attribute;
    }
    as_FreeIOI(chain);
    if (found[0] != 6 || found[1] != 1 || request[0] != kUnconnectedSend || length <= kUnconnectedSendHeader) break;
    // The embedded request, as long as its message length says (and the bytes allow).
    WORD messageLength = 0;
    as_ReadU16(&messageLength, request + 8);
    length -= kUnconnectedSendHeader;
    if (messageLength < length) length = messageLength;
    request += kUnconnectedSendHeader;
    embedded = 1;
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
