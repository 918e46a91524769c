// Reply data into OA structures: Get Attribute Single, Get Attributes All and Get Attribute List replies,
// the identity record, and the measuring of attribute-list data.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "attributes/AttributeConversion.h"
#include "attributes/AttributeLayout.h"
#include "attributes/ClassRegistry.h"
#include "attributes/TemplateLoader.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/Locks.h"
#include "cip/Output.h"

namespace {

constexpr size_t kAttributeStoringScratchBytes = 8192;
constexpr size_t kIdentityFixedBytes = 14;  // vendor to serial number
// Written as the first word of a long-form status list. In the short form that word holds the
// length instead.
constexpr WORD kLongStatusMarker = 0xFFFF;

// Atomic, so one thread can install a query while another is parsing a reply. Null selects the
// built-in oa_IsClassRegistered.
std::atomic<OaRegisteredQuery> g_registeredQuery{nullptr};

// Instance 0 addresses the class itself, so its attributes come from the class table and not from
// the instance table.
WORD AttributeStoringSetOf(WORD instance) { return instance != 0 ? kInstanceAttributeSet : kClassAttributeSet; }

bool IsRegistered(WORD classId) {
  // The pointer is loaded once, so the null test and the call see the same value even if
  // oa_SetRegisteredQuery swaps it in between.
  OaRegisteredQuery query = g_registeredQuery.load();
  return query != nullptr ? query(classId) : oa_IsClassRegistered(classId);
}

// One Get Attribute List reply into the status list and the value buffer; `headerBytes` is 4 for the short
// form (16-bit length, count) and 8 for the long form (0xFFFF, 32-bit length, count).
size_t ParseListReply(WORD classId, WORD instance, const BYTE* reply, size_t replyLength, BYTE* values,
                      size_t valuesSize, BYTE* statusList, size_t statusSize, std::vector<WORD>* attributes,
                      size_t headerBytes) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  // Element 0 holds the number of attributes and the attribute numbers follow. It is set before
  // the checks, so an early return still leaves a valid empty list.
  if (attributes != nullptr) attributes->assign(1, 0);
  if (!logFile.Held() || reply == nullptr || replyLength < 2 || statusList == nullptr || statusSize < headerBytes)
    return 0;
  ByteReader in(reply, replyLength);
  WORD count = 0;
  in.U16(count);
  ByteWriter statuses(statusList, statusSize);
  // Length and count are known after the loop, so their room is reserved here and written with
  // U16At and UintAt at the end.
  statuses.Zeros(headerBytes);  // filled in at the end
  size_t valueLength = 0;
  WORD listed = 0;
  WORD previous = 0;
  bool failed = false;
  for (WORD i = 0; i < count && !failed; ++i) {
    // Number, general status, additional status size in words and the additional status must be present.
    const size_t start = in.Position();
    WORD number = 0;
    BYTE general = 0, additionalWords = 0;
    // A reply that ends inside an entry is not a failure: the loop stops and the entries before it
    // are kept.
    if (!in.U16(number) || !in.U8(general) || !in.U8(additionalWords)) break;
    // Attribute number 0 is taken as a sign that the position in the reply is lost, so the whole
    // parse fails instead of storing misplaced values.
    if (number == 0) {
      as_OutputLineF("ERROR: CIP Object %s : Attribute Number = %5d - Previous = %5d",
                     oa_ClassDisplayName(classId).c_str(), 0, previous);
      failed = true;
      break;
    }
    // With one additional status word an entry takes 2 + 2 + 2 = 6 bytes, with none it takes 4.
    const size_t statusBytes = 2 + 2 + 2 * static_cast<size_t>(additionalWords);
    // Checked against the reply and the status buffer before copying, so a status record is stored
    // whole or not at all.
    if (in.Length() - start < statusBytes || statuses.Remaining() < statusBytes) break;
    statuses.Bytes(reply + start, statusBytes);
    // The reader already stands 4 bytes into the entry. This passes the additional status, and the
    // value, if there is one, starts there.
    in.Skip(statusBytes - 4);
    ++listed;
    // A value follows an entry with general status 0. After an error status the next entry begins
    // at once.
    if (general == 0) {
      size_t taken = 0;
      const size_t decoded =
          oa_ConvertAttributeData(classId, instance, number, in.Here(), in.Remaining(),
                                  values != nullptr ? values + valueLength : nullptr,
                                  values != nullptr ? valuesSize - valueLength : 0, &taken, kConvertToFlat);
      // Zero decoded bytes alone are not an error. If the converter consumed something, the next
      // entry can still be found.
      if (decoded == 0 && taken == 0) {
        // Nothing decodes: the rest of the reply cannot be placed.
        if (count > 1 && IsRegistered(classId))
          as_OutputLineF("ERROR: CIP Object %s : Attribute Number = %5d - Previous = %5d",
                         oa_ClassDisplayName(classId).c_str(), number, previous);
        failed = true;
        break;
      }
      // Two positions advance separately: the value buffer by the bytes decoded, the reply by the
      // bytes consumed. The two sizes may differ.
      valueLength += decoded;
      in.SkipAtMost(taken);
      if (attributes != nullptr) {
        attributes->push_back(number);
        ++(*attributes)[0];
      }
    }
    previous = number;
  }
  // Includes the reserved header. One entry without additional status gives 4 + 4 = 8 in the short
  // form and 8 + 4 = 12 in the long form.
  const size_t statusLength = statuses.Position();
  if (headerBytes == 4) {
    // The length does not count its own two bytes, so a position of 8 is written as 6.
    statuses.U16At(0, static_cast<WORD>(statusLength - 2));
  } else {
    statuses.U16At(0, kLongStatusMarker);
    // Marker and 32-bit length take 6 bytes and are not counted, so a position of 12 is written as
    // 6.
    statuses.UintAt(2, statusLength - 6, 4);
  }
  // The count is the last header word, at offset 2 or 6. It tells the status records copied,
  // including those with an error status, and can be smaller than the count in the reply.
  statuses.U16At(headerBytes - 2, listed);
  // After a failure the status list still holds the records read so far, but the attribute list is
  // emptied and the value length is reported as 0.
  if (failed && attributes != nullptr) attributes->assign(1, 0);
  return failed ? 0 : valueLength;
}

}  // namespace

void oa_SetRegisteredQuery(OaRegisteredQuery query) { g_registeredQuery = query; }

// Stores one attribute, item by item for a repeated one, and returns the bytes stored. `taken`
// gets the bytes consumed from the reply, which oa_StoreAttributesAll needs to find the next
// attribute. That caller already holds the log file lock, so the guard has to allow nesting on one
// thread.
size_t oa_StoreAttributeData(WORD classId, WORD instance, WORD attribute, const BYTE* reply, size_t replyLength,
                             BYTE* structure, size_t structureSize, size_t* taken) {
  if (taken != nullptr) *taken = 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || structure == nullptr || reply == nullptr) return 0;
  const WORD set = AttributeStoringSetOf(instance);
  WORD items = 0;
  if (oa_GetAttributeRepeatCount(classId, set, attribute, &items) == 0) return 0;
  // A template-driven store stays inside its item; the special structures check their own size.
  const size_t itemSize = oa_HasOwnConverter(classId, instance, attribute)
                              ? static_cast<size_t>(-1)
                              : oa_GetAttributeItemSize(classId, set, attribute);
  size_t stored = 0, used = 0;
  // A repeat count of 0 is handled as one item. A reply that ends early leaves the later items
  // untouched.
  for (WORD item = 0; item < (items != 0 ? items : 1) && used < replyLength; ++item) {
    // Set anew for each item because the locate call gets its address and the value is then used
    // as the room at `place`. The cap keeps a large structure size from turning negative in a
    // LONG.
    LONG remaining = static_cast<LONG>(std::min<size_t>(structureSize, 0x7FFFFFFF));
    BYTE* place = oa_LocateAttributeElement(structure, &remaining, classId, set, item, attribute);
    if (place == nullptr) break;
    size_t itemTaken = 0;
    stored += oa_ConvertAttributeData(classId, instance, attribute, reply + used, replyLength - used, place,
                                      std::min(static_cast<size_t>(remaining), itemSize), &itemTaken, kConvertStore);
    used += itemTaken;
    // Without progress the next item would decode the same bytes again.
    if (itemTaken == 0) break;
  }
  if (taken != nullptr) *taken = used;
  return stored;
}

// Walks the Get Attributes All order of the class and hands the unread rest of the reply to
// oa_StoreAttributeData for each attribute. The result is the number of reply bytes consumed, not
// the number of bytes stored.
size_t oa_StoreAttributesAll(WORD classId, WORD instance, const BYTE* reply, size_t replyLength, BYTE* structure,
                             size_t structureSize, WORD* failures) {
  if (failures != nullptr) *failures = 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || reply == nullptr || structure == nullptr) return 0;
  std::vector<WORD> order;
  // Without a known order the reply cannot be split into attributes. Instance 1 of the identity
  // class is the exception, as its record has a fixed layout.
  if (oa_ListGetAllAttributes(classId, AttributeStoringSetOf(instance), order) == 0) {
    if (classId == cip::class_id::kIdentity && instance == 1)
      return oa_CopyIdentityRecord(reply, replyLength, structure, structureSize);
    return 0;
  }
  size_t used = 0;
  for (WORD attribute : order) {
    size_t taken = 0;
    const size_t stored = oa_StoreAttributeData(classId, instance, attribute, reply + used, replyLength - used,
                                                structure, structureSize, &taken);
    // Attributes left over after the reply has ended store nothing and count as failures too.
    if (stored == 0 && failures != nullptr) ++*failures;
    used += taken;
  }
  return used;
}

size_t oa_ParseAttributeListReply(WORD classId, WORD instance, const BYTE* reply, size_t replyLength, BYTE* values,
                                  size_t valuesSize, BYTE* statusList, size_t statusSize,
                                  std::vector<WORD>* attributes) {
  return ParseListReply(classId, instance, reply, replyLength, values, valuesSize, statusList, statusSize, attributes,
                        4);
}

size_t oa_ParseAttributeListReplyLong(WORD classId, WORD instance, const BYTE* reply, size_t replyLength, BYTE* values,
                                      size_t valuesSize, BYTE* statusList, size_t statusSize,
                                      std::vector<WORD>* attributes) {
  return ParseListReply(classId, instance, reply, replyLength, values, valuesSize, statusList, statusSize, attributes,
                        8);
}

// Finds how many bytes a counted list of attribute numbers and values takes by decoding each value
// into a scratch buffer and adding up what was consumed. A count of 1 with a 4-byte value gives 2
// + 2 + 4 = 8.
size_t oa_MeasureAttributeList(WORD classId, WORD instance, const BYTE* list, size_t length) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || list == nullptr || length < 2) return 0;
  ByteReader in(list, length);
  WORD count = 0;
  in.U16(count);
  std::vector<BYTE> scratch(kAttributeStoringScratchBytes);
  for (WORD i = 0; i < count; ++i) {
    WORD attribute = 0;
    if (!in.U16(attribute)) break;
    size_t taken = 0;
    oa_ConvertAttributeData(classId, instance, attribute, in.Here(), in.Remaining(), scratch.data(), scratch.size(),
                            &taken, kConvertToFlat);
    // The 2 bytes taken back are the attribute number just read, so the result ends behind the
    // last complete entry.
    if (taken == 0) return in.Position() - 2;  // a value that cannot be sized ends the list
    in.SkipAtMost(taken);
  }
  return in.Position();
}

size_t oa_CopyIdentityRecord(const BYTE* reply, size_t replyLength, BYTE* record, size_t recordSize) {
  if (record == nullptr) return 0;
  // Cleared before the other checks, so a missing or short reply leaves zeros and not old data.
  std::memset(record, 0, std::min(recordSize, kIdentityRecordBytes));
  // The record must have room for the fixed part, the length byte and the full name area, whatever
  // the length of the actual name.
  if (reply == nullptr || recordSize < kIdentityFixedBytes + 1 + kIdentityNameChars) return 0;
  ByteReader in(reply, replyLength);
  in.Bytes(record, std::min(replyLength, kIdentityFixedBytes));
  BYTE nameLength = 0;
  // A reply that ends within or right after the fixed part has no name. What was there has been
  // copied, and the whole reply counts as consumed.
  if (!in.U8(nameLength)) return replyLength;
  record[kIdentityFixedBytes] = nameLength;
  in.Bytes(record + kIdentityFixedBytes + 1, std::min({size_t{nameLength}, kIdentityNameChars, in.Remaining()}));
  // A name of 10 characters gives 14 + 1 + 10 = 25 bytes consumed, or the reply length if that is
  // smaller.
  return std::min(kIdentityFixedBytes + 1 + nameLength, replyLength);
}
