// Reads and offset reads of object data, with their continuations after a partial reply.
#include <new>

#include "attributes/StructureSizes.h"
#include "cip/AttributeCodec.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ClassRevisions.h"
#include "cip/DebugStop.h"
#include "cip/ObjectData.h"
#include "cip/ObjectDataSupport.h"
#include "cip/Output.h"
#include "cip/RequestPath.h"

using namespace objectdata;

namespace {

constexpr BYTE kRead = 0x4C;
constexpr BYTE kRead4B = 0x4B;
constexpr BYTE kOffsetRead = 0x4F;
constexpr BYTE kAlarmOffsetRead = 0x60;
constexpr BYTE kReadByOffset = 0x53;  // class 114 without a memory address
constexpr WORD kExecutableClass = 109;
// These are the two 16-bit words that close the data of a partial change log reply. ReadChangeLog
// refuses a reply with less data than this, because WordFromEnd measures from the end of the whole
// reply and would otherwise take header bytes for the parameters.
constexpr size_t kContinuationParameters = 4;

// These two classes share three differences in BuildOffsetRead: they use service 0x60, carry an
// extra 16-bit field and keep the path's class as the caller gave it.
bool IsAlarmClass(WORD classId) { return classId == 817 || classId == 818; }

// The read service of class 172 by its object revision.
BYTE ChangeLogService(WORD revision) { return revision >= 5 ? kOffsetRead : revision >= 3 ? kRead4B : kRead; }

// Moves an offset (or address) forward and a count back by what a partial reply delivered; false when the
// reply delivered more than was asked.
bool Advance(DWORD& position, WORD& count, size_t positionStep, size_t countStep) {
  // The test comes before both updates, so a refused step leaves position and count as they were
  // and the 16-bit count cannot wrap below zero.
  if (countStep > count) return false;
  position += static_cast<DWORD>(positionStep);
  count = static_cast<WORD>(count - countStep);
  return true;
}

WORD ReadChangeLog(AsIOI* path, Items& items, const Continuation& continuation, const CmRequestContext& context) {
  BYTE service = ChangeLogService(as_GetClassRevision(172));
  WORD first = 0;
  // Only a refused offset ends the build here. An absent one leaves first at 0, and the read
  // starts from there.
  if (items.Offset16(&first) == Items::Got::Refused) return kCmItemMissing;
  WORD second = items.Word(0x1000);
  if (continuation.active) {
    // The device ends a partial reply with the parameters that continue it.
    if (continuation.received() < kContinuationParameters || !continuation.WordFromEnd(4, first) ||
        !continuation.WordFromEnd(2, second))
      return kCmInvalidReply;
    // A running transfer goes on with the service its reply answered, not with the one the object
    // revision would select.
    service = continuation.service;
  }
  RequestData data;
  data.U16(first);
  data.U16(second);
  as_SetIOITargetClass(path, 172);
  return Frame(service, path, data, context);
}

// Reads of the classes whose request data is a position and a 16-bit count.
WORD ReadPositioned(WORD classId, BYTE service, AsIOI* path, Items& items, WORD length,
                    const Continuation& continuation, const CmRequestContext& context) {
  // Class 142 reaches this point with service 0x4C and so goes by address. Class 114 does so only
  // when item 0x0002 is present, since BuildRead otherwise switches it to 0x53.
  const bool byAddress = service == kRead && (classId == 114 || classId == 142);
  DWORD position = items.Dword(byAddress ? 0x0002 : 0x0080);
  if (continuation.active) {
    const size_t received = continuation.received();
    bool fits = true;
    switch (classId) {
      case 108:
        // Class 108 counts bytes on both sides: offset 0 and count 500 after 100 received bytes
        // become offset 100 and count 400.
        fits = Advance(position, length, received, received);
        break;
      case 110:
        if (received % 4 != 0) as_DebugStop(kStepShowCalls);
        // Offset and count are in 32-bit words, and the division drops an incomplete one: 10
        // received bytes move both by 2.
        fits = Advance(position, length, received / 4, received / 4);
        break;
      default:  // 114 and 142: by address in bytes, by offset in 32-bit words
        // The count is in words in either form, while the position follows its own unit. With 100
        // words asked and 200 bytes received, address 0x1000 becomes 0x10C8, but offset 0 becomes
        // 50; the count left is 50 in both cases.
        fits = Advance(position, length, byAddress ? received : received / 4, received / 4);
        break;
    }
    if (!fits) return kCmInvalidReply;
  }
  RequestData data;
  data.U32(position);
  data.U16(length);
  as_SetIOITargetClass(path, classId);
  return Frame(service, path, data, context);
}

// Any other class: the member number of the path's first node and the count.
WORD ReadMember(AsIOI* path, WORD length, const CmRequestContext& context) {
  DWORD member = 0;
  as_GetIOIValue32(path, &member, kIoiMember);
  WORD firstClass = 0;
  as_GetIOIValue(path, &firstClass, kIoiClass);
  RequestData data;
  // The member number takes 2 bytes for class 109 and 4 bytes for the others, so the request data
  // is 4 or 6 bytes long with the count.
  if (firstClass == kExecutableClass)
    data.U16(static_cast<WORD>(member));
  else
    data.U32(member);
  data.U16(length);
  return Frame(kRead, path, data, context);
}

WORD BuildRead(const AsIOI* path, const CmRwData* block, const CmRequestContext& context) {
  // The path's class decides which items are required, which service is sent and who lays out the
  // request data. The checks run before the path is copied, so a refused call has written nothing
  // to the request buffer.
  const WORD classId = RequestClass(path);
  // A change log read whose last reply reported an object state conflict is not built again,
  // neither as a fresh read nor as a continuation.
  if (classId == 172 && context.lastGeneralStatus != nullptr && *context.lastGeneralStatus == cip::status::kObjectStateConflict)
    return kCmRefused;
  const Continuation continuation = ContinuationOf(context);
  if (!continuation.valid) return kCmInvalidReply;
  Items items(block);
  // The service sent and the service whose item rules apply are kept apart, because they differ
  // for class 172: from revision 5 on it sends 0x4F but is checked by the rules of 0x4B. Revisions
  // 3 and 4 use 0x4B for both, lower ones 0x4C.
  BYTE service = kRead;
  WORD checked = kRead;
  if (classId == 114 && !items.Has(0x0002)) service = checked = kReadByOffset;
  if (classId == 172) {
    service = ChangeLogService(as_GetClassRevision(172));
    checked = service == kOffsetRead ? kRead4B : service;
  }
  // Item 0x0001 is masked out for class 106, so a block that also carries a type passes the same
  // check as one without it.
  if (const WORD status = items.Check(classId, checked, classId == 106 ? 0x0001 : 0); status != kCmOk) return status;
  WORD length = 0;
  // Classes 172 and 178 do without a length. For the others an absent length fails just like a
  // refused one.
  if (classId != 172 && classId != 178 && items.Length(&length) != Items::Got::Present) return kCmItemMissing;

  PathCopy copy(path);
  if (copy.get() == nullptr) return kCmNoMemory;
  switch (classId) {
    case 106: {
      // Presence is read in a statement of its own because Dword consumes the item and C++ leaves
      // the order in which call arguments are evaluated open. Inside one call, Has could run
      // second and report the offset as missing.
      const bool offsetGiven = items.Has(0x0080);
      MemberFromOffset(copy.get(), offsetGiven, items.Dword(0x0080));
      // The continuation is worked out again in there, from the same context. Here it only had to
      // be valid, and the copy still names the element where the whole transfer began.
      return cm_AifReadData(copy.get(), length, items.BytesPerElement(), &context);
    }
    case 108:
    case 110:
    case 114:
    case 142:
      return ReadPositioned(classId, service, copy.get(), items, length, continuation, context);
    case 172:
      return ReadChangeLog(copy.get(), items, continuation, context);
    case 178:
      as_SetIOITargetClass(copy.get(), 178);
      return Frame(kRead, copy.get(), RequestData(), context);
    default:
      return ReadMember(copy.get(), length, context);
  }
}

WORD BuildOffsetRead(const AsIOI* path, const CmRwData* block, const CmRequestContext& context) {
  const WORD classId = RequestClass(path);
  // The class test comes first, so an unsupported class gives 0x203 whatever the block or the last
  // reply holds.
  if (classId != 106 && classId != 794 && !IsAlarmClass(classId)) return kCmClassNotSupported;
  const Continuation continuation = ContinuationOf(context);
  if (!continuation.valid) return kCmInvalidReply;
  Items items(block);
  const BYTE service = IsAlarmClass(classId) ? kAlarmOffsetRead : kOffsetRead;
  if (const WORD status = items.Check(classId, service); status != kCmOk) return status;
  WORD length = 0;
  if (items.Length(&length) != Items::Got::Present) return kCmItemMissing;
  DWORD offset = items.Dword(0x0080);
  if (continuation.active) {
    // The length counts bytes. For class 106, offset 100 and length 500 after 200 bytes become 300
    // and 300. For class 794, a reply with 202 data bytes takes 200 off the length, and one
    // shorter than 2 is refused before the subtraction could wrap.
    const size_t received = continuation.received();
    // Class 794 keeps its offset: the device carries its own position, and its replies open with 2 bytes.
    const bool fits = classId == 794 ? received >= 2 && Advance(offset, length, 0, received - 2)
                                     : Advance(offset, length, received, received);
    if (!fits) return kCmInvalidReply;
  }
  RequestData data;
  data.U32(offset);
  data.U16(length);
  // This third field makes the data 8 bytes long instead of 6. It is sent as 0 when the item is
  // absent.
  if (IsAlarmClass(classId)) data.U16(items.Word(0x2000));
  PathCopy copy(path);
  if (copy.get() == nullptr) return kCmNoMemory;
  if (!IsAlarmClass(classId)) as_SetIOITargetClass(copy.get(), classId);
  return Frame(service, copy.get(), data, context);
}

// The element size and the elements delivered by the partial replies of a data table read.
WORD DeliveredElements(const Continuation& continuation, WORD bytesPerElement, size_t* elements) {
  const CmAttributeCodec& codec = cm_GetAttributeCodec();
  // Without the codec there is no way to tell where the table's type ends and the elements begin,
  // so the read cannot be continued. A first read does not come here and needs no codec.
  if (codec.dataTableHeaderLength == nullptr) return kCmRefused;
  const BYTE* data = continuation.data();
  const size_t received = continuation.received();
  // The reply data opens with the table's type: a 16-bit type, or a 16-bit structure marker and its handle.
  const size_t header = codec.dataTableHeaderLength(data, received);
  // Only these two lengths match the layouts described above, and a header longer than the
  // received data would make the later subtraction wrap.
  if ((header != 2 && header != 4) || header > received) return kCmInvalidReply;
  WORD formalType = 0;
  // The last two header bytes are taken: offset 0 for a plain type, offset 2 for a structure,
  // where they hold the handle and not the marker.
  if (!ByteReader(data, received).U16At(header - 2, formalType)) return kCmInvalidReply;
  const WORD typeSize = oa_SplitCipTypeWord(formalType, nullptr, nullptr, nullptr);
  WORD elementSize = typeSize;
  if (bytesPerElement != 0 && bytesPerElement != typeSize) {
    if ((formalType & 0x8000) == 0)
      as_OutputLineF("INFO: cm_AifReadData Table: FormalType %04x - BytesPerElement %d - bpeValue (DTType_decode) %d",
                     formalType, bytesPerElement, typeSize);
    // The caller's size wins over the one derived from the type. The trace above is written only
    // when bit 15 of the type word is clear.
    elementSize = bytesPerElement;
  }
  *elements = (received - header) / elementSize;
  return kCmOk;
}

WORD AifReadData(const AsIOI* path, WORD length, WORD bytesPerElement, const CmRequestContext& context) {
  const Continuation continuation = ContinuationOf(context);
  if (!continuation.valid) return kCmInvalidReply;
  PathCopy copy(path);
  if (copy.get() == nullptr) return kCmNoMemory;
  as_SetIOITargetClass(copy.get(), 106);
  // A continued read moves the element number in the path and shortens the count. Starting at
  // element 10 with length 100, a reply of 202 data bytes with a 2-byte header and 4-byte elements
  // delivered 50, so the next request names element 60 and asks for 50.
  if (continuation.active) {
    size_t elements = 0;
    if (const WORD status = DeliveredElements(continuation, bytesPerElement, &elements); status != kCmOk) return status;
    if (elements > length) return kCmInvalidReply;
    const DWORD element = as_GetIOIMember(copy.get(), kIoiLastNode);
    as_SetIOIMember(copy.get(), element + static_cast<DWORD>(elements), kIoiLastNode);
    length = static_cast<WORD>(length - elements);
  }
  // The count is the whole request data, because the start element travels in the path.
  RequestData data;
  data.U16(length);
  return Frame(kRead, copy.get(), data, context);
}

}  // namespace

// The context is tested before it is dereferenced. Growing the request data can throw, and the
// catch turns that into a status, so callers need no handler for a failed allocation.
WORD cm_BuildRead(const AsIOI* path, const CmRwData* block, const CmRequestContext* context) {
  if (!Usable(context)) return kCmNullArgument;
  try {
    return BuildRead(path, block, *context);
  } catch (const std::bad_alloc&) {
    return kCmNoMemory;
  }
}

WORD cm_BuildOffsetRead(const AsIOI* path, const CmRwData* block, const CmRequestContext* context) {
  if (!Usable(context)) return kCmNullArgument;
  try {
    return BuildOffsetRead(path, block, *context);
  } catch (const std::bad_alloc&) {
    return kCmNoMemory;
  }
}

// BuildRead calls this entry for class 106 as well, so the checks here must hold for a direct call
// and for one from inside.
WORD cm_AifReadData(const AsIOI* path, WORD length, WORD bytesPerElement, const CmRequestContext* context) {
  if (!Usable(context)) return kCmNullArgument;
  try {
    return AifReadData(path, length, bytesPerElement, *context);
  } catch (const std::bad_alloc&) {
    return kCmNoMemory;
  }
}
