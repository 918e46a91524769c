// Encoding request path chains as CIP EPATHs, in the fixed or the recorded segment order.
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/DebugStop.h"
#include "cip/PortSegment.h"
#include "cip/RequestPath.h"

namespace {

// A class, instance, connection point or attribute: 8-bit form up to 255, else the 16-bit form.
void WriteLogical(ByteWriter& out, BYTE logicalType, WORD value) {
  // Both forms have an even length, which keeps the path in whole words: 0x6B takes 2 bytes, and
  // 0x012C takes 4 with the zero pad byte ahead of the value.
  const BYTE segment = cip::segment::kLogical | logicalType;
  if (value <= 0xFF) {
    out.U8(segment | cip::logical::k8BitFormat);
    out.U8(static_cast<BYTE>(value));
  } else {
    out.U8(segment | cip::logical::k16BitFormat);
    out.U8(0);
    out.U16(value);
  }
}

// A member id also takes the 32-bit form.
void WriteMember(ByteWriter& out, DWORD value) {
  if (value <= 0xFFFF) {
    WriteLogical(out, cip::logical::kMemberId, static_cast<WORD>(value));
    return;
  }
  // Segment byte, pad byte and 4 value bytes make 6; member 70000 is written this way, 65535 still
  // in 4 bytes.
  out.U8(cip::segment::kLogical | cip::logical::kMemberId | cip::logical::k32BitFormat);
  out.U8(0);
  out.U32(value);
}

// False when the segment has no encoding (counted as an internal error).
bool WritePort(ByteWriter& out, const AsIOI& node) {
  const size_t size = node.linkAddressSize;
  if (size == 0 || size > kIoiLinkAddressMax) {
    as_DebugStop(kStepShowCalls);
    return false;
  }
  WritePortSegment(out, node.port, node.linkAddress, static_cast<BYTE>(size));
  return true;
}

bool WriteSymbol(ByteWriter& out, const AsIOI& node) {
  const size_t bytes = static_cast<size_t>(node.symbolLength) * node.symbolWidth;
  // The length goes out as one byte counting characters, hence the limit of 255; the check against
  // symbolSize keeps the write inside the buffer.
  if (node.symbolWidth == 0 || node.symbolWidth > 2 || node.symbol == nullptr || bytes > node.symbolSize ||
      node.symbolLength > 0xFF) {
    as_DebugStop(kStepShowCalls);
    return false;
  }
  // 0x91 the ANSI extended symbol; 0x92 the same with 2-byte characters.
  out.U8(static_cast<BYTE>(cip::data_segment::kAnsiExtendedSymbol - 1 + node.symbolWidth));
  out.U8(static_cast<BYTE>(node.symbolLength));
  out.Bytes(node.symbol, bytes);
  // The pad is not counted in the length byte. Five single-byte characters take 2 + 5 + 1 = 8
  // bytes.
  if (bytes % 2 != 0) out.U8(0);
  return true;
}

bool WriteSegment(ByteWriter& out, const AsIOI& node, WORD kind) {
  switch (kind) {
    case kIoiClass: WriteLogical(out, cip::logical::kClassId, node.classId); return true;
    case kIoiInstance: WriteLogical(out, cip::logical::kInstanceId, node.instance); return true;
    case kIoiMember: WriteMember(out, node.member); return true;
    case kIoiConnectionPoint: WriteLogical(out, cip::logical::kConnectionPoint, node.connectionPoint); return true;
    case kIoiAttribute: WriteLogical(out, cip::logical::kAttributeId, node.attribute); return true;
    case kIoiKey:
      // The key always takes 10 bytes: two header bytes, three 16-bit ids and two revision bytes.
      out.U8(cip::logical::kElectronicKey);
      out.U8(cip::logical::kElectronicKeyFormat);
      out.U16(node.vendor);
      out.U16(node.deviceType);
      out.U16(node.productCode);
      out.U8(node.majorRevision);
      out.U8(node.minorRevision);
      return true;
    case kIoiPort: return WritePort(out, node);
    case kIoiNetwork:
      out.U8(cip::segment::kNetwork);
      out.U8(0x00);
      out.U8(node.network8[0]);
      out.U8(node.network8[1]);
      out.U16(node.network16[0]);
      out.U16(node.network16[1]);
      return true;
    case kIoiData:
      if (node.data == nullptr || node.dataLength == 0 || node.dataLength > node.dataSize) {
        as_DebugStop(kStepShowCalls);
        return false;
      }
      // The data supplies its own word count as its first byte, and no pad is added. A count of 3
      // with 6 data bytes makes 7, and 8 with the segment byte, so dataLength must be odd for an
      // even path.
      out.U8(cip::data_segment::kSimpleData);
      out.Bytes(node.data, node.dataLength);
      return true;
    case kIoiSymbol: return WriteSymbol(out, node);
    default: as_DebugStop(kStepShowCalls); return false;
  }
}

// Order of the segments within one node when recorded positions are not used.
constexpr WORD kFixedOrder[] = {kIoiKey,  kIoiClass,   kIoiInstance, kIoiMember, kIoiConnectionPoint,
                                kIoiAttribute, kIoiPort, kIoiNetwork, kIoiData, kIoiSymbol};
// Turns an order slot back into its kind, the reverse of as_IoiOrderIndex; entry 0 is a filler
// because the slots count from 1.
constexpr WORD kKindOfIndex[] = {0,       kIoiClass,  kIoiInstance, kIoiMember, kIoiConnectionPoint,
                                 kIoiAttribute, kIoiKey, kIoiSymbol, kIoiPort,   kIoiNetwork, kIoiData};

// Finishes one node before the next, so levels stay together whatever order the segments were
// added in. The first segment that fails ends the write.
bool WriteFixedOrder(ByteWriter& out, const AsIOI* first) {
  for (const AsIOI* node = first; node != nullptr; node = node->next)
    for (WORD kind : kFixedOrder)
      if ((node->kinds & kind) != 0 && !WriteSegment(out, *node, kind)) return false;
  return true;
}

// Positions run through the whole chain, so each one is searched from the head and segments of
// different nodes can alternate. Class added first and key second come out in that order, while
// the fixed order puts the key first.
bool WriteRecordedOrder(ByteWriter& out, const AsIOI* first) {
  const int count = first->segmentCount;
  for (int position = 1; position <= count; ++position) {
    const AsIOI* holder = nullptr;
    WORD kind = 0;
    for (const AsIOI* node = first; node != nullptr && holder == nullptr; node = node->next) {
      for (int index = 1; index <= kIoiOrderSlots; ++index) {
        if (node->order[index - 1] == position) {
          holder = node;
          kind = kKindOfIndex[index];
          break;
        }
      }
    }
    if (holder == nullptr) {
      as_DebugStop(kStepShowCalls);  // positions end before the count
      // A gap in the positions ends the path but still counts as success, so the segments written
      // up to here form the result.
      return true;
    }
    if ((holder->kinds & kind) == 0) as_DebugStop(kStepShowCalls);
    if (!WriteSegment(out, *holder, kind)) return false;
  }
  return true;
}

// The path bytes without the size field; false when the chain cannot be encoded.
bool WritePath(ByteWriter& out, const AsIOI* first) {
  return first->sequential != 0 ? WriteRecordedOrder(out, first) : WriteFixedOrder(out, first);
}

}  // namespace

// Gives the encoded size with the size field, or 0 on failure. A chain without segments is not a
// failure: it measures 1 or 2 bytes, the size field alone.
size_t as_MeasureIOI(const AsIOI* first, WORD flags) {
  if (first == nullptr) return 0;
  if (first->previous != nullptr) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  // The measuring writer goes through the same WritePath as the real one, so the measured size and
  // the written bytes come from one set of rules.
  ByteWriter measure = ByteWriter::Measuring();
  if (!WritePath(measure, first)) return 0;
  const size_t pathBytes = measure.Position();
  if (pathBytes % 2 != 0) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  const size_t words = pathBytes / 2;
  // The field counts 16-bit words, so the one-byte form reaches 255 words, or 510 path bytes.
  if ((flags & kIoiByteSize) != 0 ? words > 0xFF : words > 0xFFFF) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  return ((flags & kIoiByteSize) != 0 ? 1 : 2) + pathBytes;
}

size_t as_EncodeIOI(BYTE* output, size_t outputSize, const AsIOI* first, WORD flags) {
  const size_t needed = as_MeasureIOI(first, flags);
  // Nothing is written unless the whole path fits, so a return of 0 leaves the output untouched.
  if (needed == 0 || output == nullptr || outputSize < needed) return 0;
  ByteWriter out(output, outputSize);
  // Takes the size field off again: 8 bytes needed with a two-byte field leave 6 path bytes,
  // written as 3 words.
  const size_t words = (needed - ((flags & kIoiByteSize) != 0 ? 1 : 2)) / 2;
  if ((flags & kIoiByteSize) != 0)
    out.U8(static_cast<BYTE>(words));
  else
    out.U16(static_cast<WORD>(words));
  // The result can be ignored because measuring the same chain has just succeeded; the chain must
  // not change between the two passes.
  WritePath(out, first);
  return out.Position();
}
