// Encoding request path chains as CIP EPATHs, in the fixed or the recorded segment order.
#include "cip/ByteOrder.h"
#include "cip/DebugStop.h"
#include "cip/RequestPath.h"

namespace {

// Counts every byte and stores those that fit; without output it only measures.
class PathWriter {
 public:
  PathWriter(BYTE* output, size_t room) : output_(output), room_(room) {}
  void Byte(BYTE value) {
    if (output_ != nullptr && written_ < room_) output_[written_] = value;
    ++written_;
  }
  void U16(WORD value) {
    BYTE bytes[2];
    as_WriteU16(bytes, value);
    Byte(bytes[0]);
    Byte(bytes[1]);
  }
  void U32(DWORD value) {
    BYTE bytes[4];
    as_WriteU32(bytes, value);
    for (BYTE b : bytes) Byte(b);
  }
  void Bytes(const BYTE* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) Byte(bytes[i]);
  }
  size_t Written() const { return written_; }

 private:
  BYTE* output_;
  size_t room_;
  size_t written_ = 0;
};

// A class, instance, connection point or attribute: 8-bit form up to 255, else the 16-bit form.
void WriteLogical(PathWriter& out, BYTE segment, WORD value) {
  if (value <= 0xFF) {
    out.Byte(segment);
    out.Byte(static_cast<BYTE>(value));
  } else {
    out.Byte(static_cast<BYTE>(segment + 1));
    out.Byte(0);
    out.U16(value);
  }
}

void WriteMember(PathWriter& out, DWORD value) {
  if (value <= 0xFF) {
    out.Byte(0x28);
    out.Byte(static_cast<BYTE>(value));
  } else if (value <= 0xFFFF) {
    out.Byte(0x29);
    out.Byte(0);
    out.U16(static_cast<WORD>(value));
  } else {
    out.Byte(0x2A);
    out.Byte(0);
    out.U32(value);
  }
}

// False when the segment has no encoding (counted as an internal error).
bool WritePort(PathWriter& out, const AsIOI& node) {
  const size_t size = node.linkAddressSize;
  if (size == 0 || size > kIoiLinkAddressMax) {
    as_DebugStop(kStepShowCalls);
    return false;
  }
  const bool extendedPort = node.port >= 15;
  const bool longAddress = size > 1;
  out.Byte(static_cast<BYTE>((extendedPort ? 15 : node.port) | (longAddress ? 0x10 : 0)));
  if (longAddress) out.Byte(static_cast<BYTE>(size));
  if (extendedPort) out.U16(node.port);
  out.Bytes(node.linkAddress, size);
  const size_t length = 1 + (longAddress ? 1 : 0) + (extendedPort ? 2 : 0) + size;
  if (length % 2 != 0) out.Byte(0);
  return true;
}

bool WriteSymbol(PathWriter& out, const AsIOI& node) {
  const size_t bytes = static_cast<size_t>(node.symbolLength) * node.symbolWidth;
  if (node.symbolWidth == 0 || node.symbolWidth > 2 || node.symbol == nullptr || bytes > node.symbolSize ||
      node.symbolLength > 0xFF) {
    as_DebugStop(kStepShowCalls);
    return false;
  }
  out.Byte(static_cast<BYTE>(0x90 + node.symbolWidth));
  out.Byte(static_cast<BYTE>(node.symbolLength));
  out.Bytes(node.symbol, bytes);
  if (bytes % 2 != 0) out.Byte(0);
  return true;
}

bool WriteSegment(PathWriter& out, const AsIOI& node, WORD kind) {
  switch (kind) {
    case kIoiClass: WriteLogical(out, 0x20, node.classId); return true;
    case kIoiInstance: WriteLogical(out, 0x24, node.instance); return true;
    case kIoiMember: WriteMember(out, node.member); return true;
    case kIoiConnectionPoint: WriteLogical(out, 0x2C, node.connectionPoint); return true;
    case kIoiAttribute: WriteLogical(out, 0x30, node.attribute); return true;
    case kIoiKey:
      out.Byte(0x34);
      out.Byte(0x04);
      out.U16(node.vendor);
      out.U16(node.deviceType);
      out.U16(node.productCode);
      out.Byte(node.majorRevision);
      out.Byte(node.minorRevision);
      return true;
    case kIoiPort: return WritePort(out, node);
    case kIoiNetwork:
      out.Byte(0x40);
      out.Byte(0x00);
      out.Byte(node.network8[0]);
      out.Byte(node.network8[1]);
      out.U16(node.network16[0]);
      out.U16(node.network16[1]);
      return true;
    case kIoiData:
      if (node.data == nullptr || node.dataLength == 0 || node.dataLength > node.dataSize) {
        as_DebugStop(kStepShowCalls);
        return false;
      }
      out.Byte(0x80);
      out.Bytes(node.data, node.dataLength);
      return true;
    case kIoiSymbol: return WriteSymbol(out, node);
    default: as_DebugStop(kStepShowCalls); return false;
  }
}

constexpr WORD kFixedOrder[] = {kIoiKey,  kIoiClass,   kIoiInstance, kIoiMember, kIoiConnectionPoint,
                                kIoiAttribute, kIoiPort, kIoiNetwork, kIoiData, kIoiSymbol};
constexpr WORD kKindOfIndex[] = {0,       kIoiClass,  kIoiInstance, kIoiMember, kIoiConnectionPoint,
                                 kIoiAttribute, kIoiKey, kIoiSymbol, kIoiPort,   kIoiNetwork, kIoiData};

bool WriteFixedOrder(PathWriter& out, const AsIOI* first) {
  for (const AsIOI* node = first; node != nullptr; node = node->next)
    for (WORD kind : kFixedOrder)
      if ((node->kinds & kind) != 0 && !WriteSegment(out, *node, kind)) return false;
  return true;
}

bool WriteRecordedOrder(PathWriter& out, const AsIOI* first) {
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
      return true;
    }
    if ((holder->kinds & kind) == 0) as_DebugStop(kStepShowCalls);
    if (!WriteSegment(out, *holder, kind)) return false;
  }
  return true;
}

// The path bytes without the size field; false when the chain cannot be encoded.
bool WritePath(PathWriter& out, const AsIOI* first) {
  return first->sequential != 0 ? WriteRecordedOrder(out, first) : WriteFixedOrder(out, first);
}

}  // namespace

size_t as_MeasureIOI(const AsIOI* first, WORD flags) {
  if (first == nullptr) return 0;
  if (first->previous != nullptr) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  PathWriter measure(nullptr, 0);
  if (!WritePath(measure, first)) return 0;
  const size_t pathBytes = measure.Written();
  if (pathBytes % 2 != 0) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  const size_t words = pathBytes / 2;
  if ((flags & kIoiByteSize) != 0 ? words > 0xFF : words > 0xFFFF) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  return ((flags & kIoiByteSize) != 0 ? 1 : 2) + pathBytes;
}

size_t as_EncodeIOI(BYTE* output, size_t outputSize, const AsIOI* first, WORD flags) {
  const size_t needed = as_MeasureIOI(first, flags);
  if (needed == 0 || output == nullptr || outputSize < needed) return 0;
  PathWriter out(output, outputSize);
  const size_t words = (needed - ((flags & kIoiByteSize) != 0 ? 1 : 2)) / 2;
  if ((flags & kIoiByteSize) != 0)
    out.Byte(static_cast<BYTE>(words));
  else
    out.U16(static_cast<WORD>(words));
  WritePath(out, first);
  return out.Written();
}
