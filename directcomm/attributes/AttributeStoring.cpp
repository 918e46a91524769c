// Reply data into OA structures: Get Attribute Single, Get Attributes All and Get Attribute List replies,
// the identity record, and the measuring of attribute-list data.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "attributes/AttributeConversion.h"
#include "attributes/AttributeLayout.h"
#include "attributes/ClassRegistry.h"
#include "attributes/TemplateLoader.h"
#include "attributes/WireBytes.h"
#include "cip/Locks.h"
#include "cip/Output.h"

namespace {

constexpr size_t kScratchBytes = 8192;
constexpr size_t kIdentityFixedBytes = 14;  // vendor to serial number
constexpr WORD kIdentityClass = 1;
constexpr WORD kLongStatusMarker = 0xFFFF;

std::atomic<OaRegisteredQuery> g_registeredQuery{nullptr};

WORD SetOf(WORD instance) { return instance != 0 ? kInstanceAttributeSet : kClassAttributeSet; }

bool IsRegistered(WORD classId) {
  OaRegisteredQuery query = g_registeredQuery.load();
  return query != nullptr ? query(classId) : oa_IsClassRegistered(classId);
}

// One Get Attribute List reply into the status list and the value buffer; `headerBytes` is 4 for the short
// form (16-bit length, count) and 8 for the long form (0xFFFF, 32-bit length, count).
size_t ParseListReply(WORD classId, WORD instance, const BYTE* reply, size_t replyLength, BYTE* values,
                      size_t valuesSize, BYTE* statusList, size_t statusSize, std::vector<WORD>* attributes,
                      size_t headerBytes) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (attributes != nullptr) attributes->assign(1, 0);
  if (!logFile.Held() || reply == nullptr || replyLength < 2 || statusList == nullptr || statusSize < headerBytes)
    return 0;
  const WORD count = ReadWord(reply);
  size_t position = 2;
  size_t statusLength = headerBytes;
  size_t valueLength = 0;
  WORD listed = 0;
  WORD previous = 0;
  bool failed = false;
  for (WORD i = 0; i < count && !failed; ++i) {
    // Number, general status, additional status size in words and the additional status must be present.
    if (BytesAfter(position, replyLength) < 4) break;
    const WORD number = ReadWord(reply + position);
    if (number == 0) {
      as_OutputLineF("ERROR: CIP Object %s : Attribute Number = %5d - Previous = %5d",
                     oa_ClassDisplayName(classId).c_str(), 0, previous);
      failed = true;
      break;
    }
    const BYTE general = reply[position + 2];
    const BYTE additionalWords = reply[position + 3];
    const size_t statusBytes = 2 + 2 + 2 * static_cast<size_t>(additionalWords);
    if (BytesAfter(position, replyLength) < statusBytes || BytesAfter(statusLength, statusSize) < statusBytes) break;
    std::memcpy(statusList + statusLength, reply + position, statusBytes);
    statusLength += statusBytes;
    position += statusBytes;
    ++listed;
    if (general == 0) {
      size_t taken = 0;
      const size_t decoded =
          oa_ConvertAttributeData(classId, instance, number, reply + position, replyLength - position,
                                  values != nullptr ? values + valueLength : nullptr,
                                  values != nullptr ? valuesSize - valueLength : 0, &taken, kConvertToFlat);
      if (decoded == 0 && taken == 0) {
        // Nothing decodes: the rest of the reply cannot be placed.
        if (count > 1 && IsRegistered(classId))
          as_OutputLineF("ERROR: CIP Object %s : Attribute Number = %5d - Previous = %5d",
                         oa_ClassDisplayName(classId).c_str(), number, previous);
        failed = true;
        break;
      }
      valueLength += decoded;
      position += taken;
      if (attributes != nullptr) {
        attributes->push_back(number);
        ++(*attributes)[0];
      }
    }
    previous = number;
  }
  if (headerBytes == 4) {
    WriteWord(statusList, static_cast<WORD>(statusLength - 2));
  } else {
    WriteWord(statusList, kLongStatusMarker);
    WriteLittleEndian(statusList + 2, statusLength - 6, 4);
  }
  WriteWord(statusList + headerBytes - 2, listed);
  if (failed && attributes != nullptr) attributes->assign(1, 0);
  return failed ? 0 : valueLength;
}

}  // namespace

void oa_SetRegisteredQuery(OaRegisteredQuery query) { g_registeredQuery = query; }

size_t oa_StoreAttributeData(WORD classId, WORD instance, WORD attribute, const BYTE* reply, size_t replyLength,
                             BYTE* structure, size_t structureSize, size_t* taken) {
  if (taken != nullptr) *taken = 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || structure == nullptr || reply == nullptr) return 0;
  const WORD set = SetOf(instance);
  WORD items = 0;
  if (oa_GetAttributeRepeatCount(classId, set, attribute, &items) == 0) return 0;
  // A template-driven store stays inside its item; the special structures check their own size.
  const size_t itemSize = oa_HasOwnConverter(classId, instance, attribute)
                              ? static_cast<size_t>(-1)
                              : oa_GetAttributeItemSize(classId, set, attribute);
  size_t stored = 0, used = 0;
  for (WORD item = 0; item < (items != 0 ? items : 1) && used < replyLength; ++item) {
    LONG remaining = static_cast<LONG>(std::min<size_t>(structureSize, 0x7FFFFFFF));
    BYTE* place = oa_LocateAttributeElement(structure, &remaining, classId, set, item, attribute);
    if (place == nullptr) break;
    size_t itemTaken = 0;
    stored += oa_ConvertAttributeData(classId, instance, attribute, reply + used, replyLength - used, place,
                                      std::min(static_cast<size_t>(remaining), itemSize), &itemTaken, kConvertStore);
    used += itemTaken;
    if (itemTaken == 0) break;
  }
  if (taken != nullptr) *taken = used;
  return stored;
}

size_t oa_StoreAttributesAll(WORD classId, WORD instance, const BYTE* reply, size_t replyLength, BYTE* structure,
                             size_t structureSize, WORD* failures) {
  if (failures != nullptr) *failures = 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || reply == nullptr || structure == nullptr) return 0;
  std::vector<WORD> order;
  if (oa_ListGetAllAttributes(classId, SetOf(instance), order) == 0) {
    if (classId == kIdentityClass && instance == 1)
      return oa_CopyIdentityRecord(reply, replyLength, structure, structureSize);
    return 0;
  }
  size_t used = 0;
  for (WORD attribute : order) {
    size_t taken = 0;
    const size_t stored = oa_StoreAttributeData(classId, instance, attribute, reply + used, replyLength - used,
                                                structure, structureSize, &taken);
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

size_t oa_MeasureAttributeList(WORD classId, WORD instance, const BYTE* list, size_t length) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || list == nullptr || length < 2) return 0;
  const WORD count = ReadWord(list);
  std::vector<BYTE> scratch(kScratchBytes);
  size_t position = 2;
  for (WORD i = 0; i < count && BytesAfter(position, length) >= 2; ++i) {
    const WORD attribute = ReadWord(list + position);
    size_t taken = 0;
    oa_ConvertAttributeData(classId, instance, attribute, list + position + 2, length - position - 2, scratch.data(),
                            scratch.size(), &taken, kConvertToFlat);
    if (taken == 0) break;  // a value that cannot be sized ends the list
    position += 2 + taken;
  }
  return position;
}

size_t oa_CopyIdentityRecord(const BYTE* reply, size_t replyLength, BYTE* record, size_t recordSize) {
  if (record == nullptr) return 0;
  std::memset(record, 0, std::min(recordSize, kIdentityRecordBytes));
  if (reply == nullptr || recordSize < kIdentityFixedBytes + 1 + kIdentityNameChars) return 0;
  std::memcpy(record, reply, std::min(replyLength, kIdentityFixedBytes));
  if (replyLength <= kIdentityFixedBytes) return replyLength;
  const size_t nameLength = reply[kIdentityFixedBytes];
  record[kIdentityFixedBytes] = static_cast<BYTE>(nameLength);
  const size_t present = std::min({nameLength, kIdentityNameChars, replyLength - kIdentityFixedBytes - 1});
  std::memcpy(record + kIdentityFixedBytes + 1, reply + kIdentityFixedBytes + 1, present);
  return std::min(kIdentityFixedBytes + 1 + nameLength, replyLength);
}
