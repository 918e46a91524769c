// Attribute values as request data: Set Attribute Single, Set Attribute List and Set Attributes All.
#include <cstring>

#include "attributes/AttributeConversion.h"
#include "attributes/AttributeLayout.h"
#include "attributes/TemplateLoader.h"
#include "attributes/WireBytes.h"
#include "cip/Locks.h"

namespace {

constexpr size_t kScratchBytes = 8192;
constexpr WORD kClassWithEvenSetAll = 102;

WORD SetOf(WORD instance) { return instance != 0 ? kInstanceAttributeSet : kClassAttributeSet; }

}  // namespace

bool oa_IsAttributeSettable(WORD classId, WORD instance, WORD attribute) {
  return (oa_GetClassAttributeOpsMask(classId, 0, SetOf(instance), attribute) & kOpsNotSettable) == 0;
}

size_t oa_EncodeAttribute(WORD classId, WORD instance, WORD attribute, const BYTE* structure, size_t structureSize,
                          BYTE* destination, size_t destinationSize) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || structure == nullptr || destination == nullptr) return 0;
  WORD items = 0;
  if (oa_GetAttributeRepeatCount(classId, SetOf(instance), attribute, &items) == 0) return 0;
  size_t length = 0;
  for (WORD item = 0; item < (items != 0 ? items : 1); ++item) {
    LONG remaining = static_cast<LONG>(std::min<size_t>(structureSize, 0x7FFFFFFF));
    const BYTE* place =
        oa_LocateAttributeElement(const_cast<BYTE*>(structure), &remaining, classId, SetOf(instance), item, attribute);
    if (place == nullptr) break;
    size_t taken = 0;
    length += oa_ConvertAttributeData(classId, instance, attribute, place, static_cast<size_t>(remaining),
                                      destination + length, destinationSize - length, &taken, kConvertEncode);
  }
  return length;
}

size_t oa_AppendAttributeValue(WORD classId, WORD instance, WORD attribute, const BYTE* structure, size_t structureSize,
                               BYTE* list, size_t listSize) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || list == nullptr || listSize < 2) return 0;
  const size_t length = oa_MeasureAttributeList(classId, instance, list, listSize);
  if (length < 2 || BytesAfter(length, listSize) < 2) return length;
  const size_t value = oa_EncodeAttribute(classId, instance, attribute, structure, structureSize, list + length + 2,
                                          listSize - length - 2);
  if (value == 0) return length;
  WriteWord(list + length, attribute);
  WriteWord(list, static_cast<WORD>(ReadWord(list) + 1));
  return length + 2 + value;
}

size_t oa_EncodeAttributeList(WORD classId, WORD instance, const WORD* attributes, WORD count, const BYTE* structure,
                              size_t structureSize, BYTE* destination, size_t destinationSize) {
  size_t size = destinationSize;
  int overflow = 0;
  const size_t length = oa_EncodeAttributeListChecked(classId, instance, attributes, count, structure, structureSize,
                                                      destination, &size, &overflow);
  return length;
}

size_t oa_EncodeAttributeListChecked(WORD classId, WORD instance, const WORD* attributes, WORD count,
                                     const BYTE* structure, size_t structureSize, BYTE* destination, size_t* size,
                                     int* overflow) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || size == nullptr || (attributes == nullptr && count != 0)) return 0;
  const size_t limit = destination != nullptr ? *size : 0;
  size_t needed = 2;
  size_t length = 2;
  WORD listed = 0;
  std::vector<BYTE> scratch(kScratchBytes);
  for (WORD i = 0; i < count; ++i) {
    const size_t value =
        oa_EncodeAttribute(classId, instance, attributes[i], structure, structureSize, scratch.data(), scratch.size());
    if (value == 0) continue;  // no value: dropped, not counted
    needed += 2 + value;
    if (length + 2 + value > limit) {
      if (overflow != nullptr) *overflow = -1;
      continue;
    }
    WriteWord(destination + length, attributes[i]);
    std::memcpy(destination + length + 2, scratch.data(), value);
    length += 2 + value;
    ++listed;
  }
  *size = needed;
  if (limit < 2) {
    if (overflow != nullptr) *overflow = -1;
    return 0;
  }
  WriteWord(destination, listed);
  return length;
}

size_t oa_EncodeSettableAttributes(WORD classId, WORD instance, const BYTE* structure, size_t structureSize,
                                   BYTE* destination, size_t destinationSize, WORD* failures) {
  if (failures != nullptr) *failures = 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || destination == nullptr) return 0;
  std::vector<WORD> order;
  oa_ListGetAllAttributes(classId, SetOf(instance), order);
  size_t length = 0;
  for (WORD attribute : order) {
    if (!oa_IsAttributeSettable(classId, instance, attribute)) continue;
    const size_t value = oa_EncodeAttribute(classId, instance, attribute, structure, structureSize,
                                            destination + length, destinationSize - length);
    if (value == 0 && failures != nullptr) ++*failures;
    length += value;
  }
  if (classId == kClassWithEvenSetAll && (length & 1) != 0 && length < destinationSize) destination[length++] = 0;
  return length;
}
