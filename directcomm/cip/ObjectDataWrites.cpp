// Writes and offset writes of object data. Unmasked writes that do not fit the request buffer are shortened
// to what fits and answer 0x224 once built, so that the caller sends the rest later.
#include <algorithm>
#include <new>

#include "attributes/StructureSizes.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"
#include "cip/ObjectData.h"
#include "cip/ObjectDataSupport.h"
#include "cip/Output.h"
#include "cip/RequestPath.h"

using namespace objectdata;

namespace {

constexpr BYTE kWrite = 0x4D;
constexpr BYTE kMaskedWrite = 0x4E;
constexpr BYTE kWrite4B = 0x4B;
constexpr BYTE kWriteByOffset = 0x54;  // class 114 without a memory address
constexpr BYTE kOffsetWrite = 0x50;
constexpr BYTE kMaskedOffsetWrite = 0x51;
constexpr BYTE kAlarmOffsetWrite = 0x61;
constexpr WORD kMaxUserMemoryWords = 0x3FFF;
constexpr size_t kMaskWords = 3;      // a mask item holds three 32-bit words
// The position takes 4 bytes and the count 2.
constexpr size_t kWordFields = 6;     // offset or address and the count ahead of the data
// The fields in use take 7 bytes for class 106 (offset 4, mode 1, count 2) and 6 for the other
// classes; the remainder is the spare.
constexpr size_t kOffsetFields = 10;  // offset, mode, count and spare ahead of offset write data
constexpr size_t kTrailingBlockBytes = 254;

bool ObjectDataWritesIsAlarmClass(WORD classId) { return classId == 817 || classId == 818; }

// The masks hold three words each; a longer masked write has no mask data to send.
WORD RefuseLongMask() {
  as_OutputLine("ERROR: Length param too large!");
  as_DebugStop(kStepShowCalls);
  return kCmRefused;
}

// The mask words as wire bytes.
void MaskBytes(const DWORD (&mask)[kMaskWords], BYTE (&bytes)[4 * kMaskWords]) {
  ByteWriter out(bytes, sizeof bytes);
  for (DWORD word : mask) out.U32(word);
}

// 0x224 for a request that was shortened and then built.
WORD Finish(WORD status, bool shortened) { return status == kCmOk && shortened ? kCmPartialWrite : status; }

WORD WriteDataTable(AsIOI* path, Items& items, WORD count, const CmRequestContext& context) {
  // This must be read before Dword takes the offset out of the block, or the element number would
  // not reach the path.
  const bool offsetGiven = items.Has(0x0080);
  MemberFromOffset(path, offsetGiven, items.Dword(0x0080));
  as_SetIOITargetClass(path, 106);
  const WORD type = items.Word(0x0001);
  size_t elementSize = oa_SplitCipTypeWord(type, nullptr, nullptr, nullptr);
  const WORD bytesPerElement = items.BytesPerElement();
  // A size given by the caller replaces the one derived from the type, and it then governs both
  // the shortening and the number of bytes copied.
  if (bytesPerElement != 0 && bytesPerElement != elementSize) {
    as_DebugStop(kStepShowCalls);
    elementSize = bytesPerElement;
  }
  const BYTE* source = items.DataPointer();
  bool shortened = false;
  // The path is measured only after its member and class have been set, since both can change its
  // encoded size.
  const size_t room = DataRoom(path, context);
  if (room != 0 && elementSize * count > room) {
    // The division keeps whole elements only: with room for 472 bytes and 88-byte elements, 5
    // elements or 440 bytes go out. The type and count ahead of them take 4 of the 8 bytes that
    // DataRoom sets aside.
    count = static_cast<WORD>(room / elementSize);
    shortened = true;
  }
  RequestData data;
  // Only the low 12 bits of the type are sent, for example 0x00C4 for 0x80C4, while the element
  // size above was derived from the full word.
  data.U16(static_cast<WORD>(type & 0x0FFF));
  data.U16(count);
  data.Bytes(source, elementSize * count);
  return Finish(Frame(kWrite, path, data, context), shortened);
}

WORD WriteMasked(AsIOI* path, Items& items, WORD length, const CmRequestContext& context) {
  // Here the length counts 32-bit words, and this test keeps the loops below inside the mask
  // arrays.
  if (length > kMaskWords) return RefuseLongMask();
  DWORD andMask[kMaskWords] = {}, orMask[kMaskWords] = {};
  items.Masks(andMask, orMask);
  RequestData data;
  // The count goes out in bytes. A length of 2 gives the count 8, two AND words and then two OR
  // words, 18 bytes in all.
  data.U16(static_cast<WORD>(4 * length));
  for (WORD i = 0; i < length; ++i) data.U32(andMask[i]);
  for (WORD i = 0; i < length; ++i) data.U32(orMask[i]);
  as_SetIOITargetClass(path, 106);
  return Frame(kMaskedWrite, path, data, context);
}

// Class 108 writes bytes; classes 110, 114, 142 and any other class write 32-bit words.
WORD WritePositioned(WORD classId, AsIOI* path, Items& items, WORD count, const CmRequestContext& context) {
  // Class 142 has no offset form; BuildWrite has already refused it without item 0x0002.
  const bool byAddress = classId == 142 || (classId == 114 && items.Has(0x0002));
  // The limit of 16,383 words (65,532 bytes) applies to the offset form of class 114 alone. It is
  // tested on the count the caller asked for, before any shortening, so a larger write is refused
  // and not cut down.
  if (classId == 114 && !byAddress && count > kMaxUserMemoryWords) {
    as_DebugStop(kStepShowCalls);
    return kCmRefused;
  }
  const DWORD position = items.Dword(byAddress ? 0x0002 : 0x0080);
  const BYTE* source = items.DataPointer();
  // Other classes keep the path as given and are not shortened, so Frame alone decides whether
  // their request fits.
  const bool specific = classId == 108 || classId == 110 || classId == 114 || classId == 142;
  if (specific) as_SetIOITargetClass(path, classId);
  bool shortened = false;
  const size_t room = DataRoom(path, context);
  if (specific && room != 0) {
    size_t fits = 0;
    switch (classId) {
      case 108:
        // The count is in bytes here, so no rounding is needed: room for 472 bytes leaves 466 for
        // data.
        fits = room > kWordFields ? room - kWordFields : 0;
        break;
      case 110:
        // The 466 bytes left after the fields are rounded down to 464, which gives 116 words.
        fits = (room > kWordFields ? (room - kWordFields) & ~size_t{3} : 0) / 4;
        break;
      default:
        // Classes 114 and 142 use the whole room, 118 words for 472 bytes. Their 6 bytes of
        // position and count come out of the 8 that DataRoom sets aside.
        fits = room / 4;
        break;
    }
    if (fits < count) {
      count = static_cast<WORD>(fits);
      shortened = true;
    }
  }
  RequestData data;
  data.U32(position);
  data.U16(count);
  // The count stands for bytes in class 108 and for words elsewhere, so the copied size has to
  // follow the class, as the shortening above does.
  data.Bytes(source, classId == 108 ? count : 4 * size_t{count});
  BYTE service = kWrite;
  if (classId == 114) service = byAddress ? kWrite4B : kWriteByOffset;
  return Finish(Frame(service, path, data, context), shortened);
}

WORD BuildWrite(const AsIOI* path, const CmRwData* block, const CmRequestContext& context) {
  const WORD classId = RequestClass(path);
  Items items(block);
  // Either mask item makes this a masked write. A block with only one of them is then refused
  // further down and does not fall back to a plain write.
  const bool masked = items.Has(0x0010) || items.Has(0x0020);
  BYTE checked = kWrite;
  if (masked)
    checked = kMaskedWrite;
  else if (classId == 114 && !items.Has(0x0002))
    checked = kWriteByOffset;
  // The service checked here selects the item rules only. WritePositioned picks the one that is
  // sent, so class 114 with an address is checked as 0x4D but goes out as 0x4B.
  if (const WORD status = items.Check(classId, checked); status != kCmOk) return status;
  WORD length = 0;
  // An absent length passes this line and leaves the count at 0.
  if (items.Length(&length) == Items::Got::Refused) return kCmItemMissing;
  if (masked ? !(items.Has(0x0010) && items.Has(0x0020)) : !items.Has(0x0100)) return kCmItemMissing;
  // WriteDataTable needs the type both for the element size and as the first field of the request.
  if (classId == 106 && !masked && !items.Has(0x0001)) return kCmItemMissing;
  if (classId == 142 && !items.Has(0x0002)) return kCmItemMissing;

  PathCopy copy(path);
  if (copy.get() == nullptr) return kCmNoMemory;
  if (masked) return WriteMasked(copy.get(), items, length, context);
  if (classId == 106) return WriteDataTable(copy.get(), items, length, context);
  return WritePositioned(classId, copy.get(), items, length, context);
}

WORD BuildOffsetWrite(const AsIOI* path, const CmRwData* block, const CmRequestContext& context) {
  const WORD classId = RequestClass(path);
  if (classId != 106 && classId != 794 && !ObjectDataWritesIsAlarmClass(classId)) return kCmClassNotSupported;
  Items items(block);
  const bool masked = items.Has(0x0010) || items.Has(0x0020);
  BYTE service = ObjectDataWritesIsAlarmClass(classId) ? kAlarmOffsetWrite : kOffsetWrite;
  if (masked) service = kMaskedOffsetWrite;
  // The data table's mode byte and trailing block are taken when given, never required.
  if (const WORD status = items.Check(classId, service, classId == 106 ? 0x000C : 0); status != kCmOk) return status;
  WORD length = 0;
  if (items.Length(&length) == Items::Got::Refused) return kCmItemMissing;
  if (masked ? !(items.Has(0x0010) && items.Has(0x0020)) : !items.Has(0x0100)) return kCmItemMissing;
  // In offset writes the length counts bytes, so the three mask words allow up to 12, where
  // WriteMasked allows a length of 3.
  if (masked && length > 4 * kMaskWords) return RefuseLongMask();

  PathCopy copy(path);
  if (copy.get() == nullptr) return kCmNoMemory;
  if (!ObjectDataWritesIsAlarmClass(classId)) as_SetIOITargetClass(copy.get(), classId);
  bool shortened = false;
  const size_t room = DataRoom(copy.get(), context);
  // Masked writes are left whole; with at most 12 bytes per mask there is little to split. A plain
  // write with room for 472 bytes is cut to 462.
  if (!masked && room != 0) {
    const size_t fits = room > kOffsetFields ? room - kOffsetFields : 0;
    if (fits < length) {
      length = static_cast<WORD>(fits);
      shortened = true;
    }
  }
  RequestData data;
  data.U32(items.Dword(0x0080));
  // Only class 106 has this byte. It sits between offset and length, so the length starts at byte
  // 5 there and at byte 4 for the other classes.
  if (classId == 106) data.U8(items.WriteMode());
  data.U16(length);
  if (masked) {
    DWORD andMask[kMaskWords] = {}, orMask[kMaskWords] = {};
    items.Masks(andMask, orMask);
    BYTE andBytes[4 * kMaskWords], orBytes[4 * kMaskWords];
    // The masks are turned into bytes because the length may end inside a word: a length of 5
    // sends the first word and one byte of the second, in wire order, from each mask.
    MaskBytes(andMask, andBytes);
    MaskBytes(orMask, orBytes);
    data.Bytes(andBytes, length);
    data.Bytes(orBytes, length);
  } else {
    data.Bytes(items.DataPointer(), length);
  }
  // The trailing block follows the data or the masks, and its bytes are not part of the length
  // field sent above.
  if (classId == 106) {
    if (const BYTE* trailing = items.TrailingBlock()) {
      // The block's 16-bit length, then its bytes.
      data.Bytes(trailing, 2 + std::min<size_t>(LoadU16(trailing), kTrailingBlockBytes));
    }
  }
  return Finish(Frame(service, copy.get(), data, context), shortened);
}

}  // namespace

// The path and the block stay as the caller passed them, since the builder changes only its own
// copies. That lets the caller use the same path again for the rest of a shortened write.
WORD cm_BuildWrite(const AsIOI* path, const CmRwData* block, const CmRequestContext* context) {
  if (!Usable(context)) return kCmNullArgument;
  try {
    return BuildWrite(path, block, *context);
  } catch (const std::bad_alloc&) {
    return kCmNoMemory;
  }
}

WORD cm_BuildOffsetWrite(const AsIOI* path, const CmRwData* block, const CmRequestContext* context) {
  if (!Usable(context)) return kCmNullArgument;
  try {
    return BuildOffsetWrite(path, block, *context);
  } catch (const std::bad_alloc&) {
    return kCmNoMemory;
  }
}
