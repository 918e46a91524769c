// Attribute values as request data: Set Attribute Single, Set Attribute List and Set Attributes All.
#include "attributes/AttributeConversion.h"
#include "attributes/AttributeLayout.h"
#include "attributes/TemplateLoader.h"
#include "cip/ByteCursor.h"
#include "cip/Locks.h"

namespace {

// Bounds a single encoded value in the checked list builder, where each value is built here before
// it is known to fit the destination.
constexpr size_t kScratchBytes = 8192;
constexpr WORD kClassWithEvenSetAll = 102;

// Instance 0 addresses the class object itself, so it selects the class attribute set; any other
// number selects the one template set that instances share.
WORD SetOf(WORD instance) { return instance != 0 ? kInstanceAttributeSet : kClassAttributeSet; }

}  // namespace

// Settable means that the template's mask lacks the not-settable bit, so an attribute whose mask
// is 0 counts as settable.
bool oa_IsAttributeSettable(WORD classId, WORD instance, WORD attribute) {
  return (oa_GetClassAttributeOpsMask(classId, 0, SetOf(instance), attribute) & kOpsNotSettable) == 0;
}

// Walks the attribute's items in the packed structure and converts each to wire form, one directly
// behind the other. Answers 0 when the log file lock is not held, a pointer is null or the
// template has no such attribute, which the list builders below take as "no value".
size_t oa_EncodeAttribute(WORD classId, WORD instance, WORD attribute, const BYTE* structure, size_t structureSize,
                          BYTE* destination, size_t destinationSize) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || structure == nullptr || destination == nullptr) return 0;
  WORD items = 0;
  if (oa_GetAttributeRepeatCount(classId, SetOf(instance), attribute, &items) == 0) return 0;
  size_t length = 0;
  // A repeat count of 0 still encodes one item, in step with how the layout code sizes such an
  // attribute.
  for (WORD item = 0; item < (items != 0 ? items : 1); ++item) {
    // Set afresh for each item, because locating reduces it by the distance from the structure's
    // start. The cap keeps a larger size_t from turning negative as a LONG.
    LONG remaining = static_cast<LONG>(std::min<size_t>(structureSize, 0x7FFFFFFF));
    const BYTE* place =
        oa_LocateAttributeElement(const_cast<BYTE*>(structure), &remaining, classId, SetOf(instance), item, attribute);
    // The structure ends before this item; the items already encoded still count.
    if (place == nullptr) break;
    size_t taken = 0;
    length += oa_ConvertAttributeData(classId, instance, attribute, place, static_cast<size_t>(remaining),
                                      destination + length, destinationSize - length, &taken, kConvertEncode);
  }
  return length;
}

// Adds one number and value pair behind an existing list and raises its leading count. When
// nothing can be added, it answers the measured length and leaves the count as it was.
size_t oa_AppendAttributeValue(WORD classId, WORD instance, WORD attribute, const BYTE* structure, size_t structureSize,
                               BYTE* list, size_t listSize) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || list == nullptr || listSize < 2) return 0;
  const size_t length = oa_MeasureAttributeList(classId, instance, list, listSize);
  ByteWriter out(list, listSize);
  if (length < 2 || !out.Advance(length) || out.Remaining() < 2) return length;
  // The value goes two bytes ahead of the write position, leaving a gap for the attribute number.
  // The number and the new count are written only once a value exists, and Advance then steps over
  // the bytes already in place.
  const size_t value = oa_EncodeAttribute(classId, instance, attribute, structure, structureSize, out.Here() + 2,
                                          out.Remaining() - 2);
  if (value == 0) return length;
  out.U16(attribute);
  out.Advance(value);
  out.U16At(0, static_cast<WORD>(LoadU16(list) + 1));
  return out.Position();
}

size_t oa_EncodeAttributeList(WORD classId, WORD instance, const WORD* attributes, WORD count, const BYTE* structure,
                              size_t structureSize, BYTE* destination, size_t destinationSize) {
  // A local copy takes the needed size, so callers of this form learn only the length written, not
  // that values were left out.
  size_t size = destinationSize;
  int overflow = 0;
  const size_t length = oa_EncodeAttributeListChecked(classId, instance, attributes, count, structure, structureSize,
                                                      destination, &size, &overflow);
  return length;
}

// `size` brings the room in and takes the bytes the full list needs out. With room 8 and values of
// 2 and 4 bytes, the first pair fills the list to 6, the second needs 6 with 2 left, so the answer
// is 6, `size` becomes 12 and `overflow` -1. `overflow` is never reset here, so the caller must
// clear it first.
size_t oa_EncodeAttributeListChecked(WORD classId, WORD instance, const WORD* attributes, WORD count,
                                     const BYTE* structure, size_t structureSize, BYTE* destination, size_t* size,
                                     int* overflow) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || size == nullptr || (attributes == nullptr && count != 0)) return 0;
  ByteWriter out(destination, *size);
  out.Zeros(2);  // the count, filled in at the end
  size_t needed = 2;
  WORD listed = 0;
  std::vector<BYTE> scratch(kScratchBytes);
  for (WORD i = 0; i < count; ++i) {
    const size_t value =
        oa_EncodeAttribute(classId, instance, attributes[i], structure, structureSize, scratch.data(), scratch.size());
    if (value == 0) continue;  // no value: dropped, not counted
    needed += 2 + value;
    // Checked before writing, so a pair goes in whole or not at all. The loop carries on to
    // complete the needed size, and a later, shorter value may still be listed.
    if (!out.Ok() || out.Remaining() < 2 + value) {
      if (overflow != nullptr) *overflow = -1;
      continue;
    }
    out.U16(attributes[i]);
    out.Bytes(scratch.data(), value);
    ++listed;
  }
  *size = needed;
  if (!out.U16At(0, listed)) {
    if (overflow != nullptr) *overflow = -1;
    return 0;
  }
  return out.Position();
}

size_t oa_EncodeSettableAttributes(WORD classId, WORD instance, const BYTE* structure, size_t structureSize,
                                   BYTE* destination, size_t destinationSize, WORD* failures) {
  if (failures != nullptr) *failures = 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || destination == nullptr) return 0;
  std::vector<WORD> order;
  oa_ListGetAllAttributes(classId, SetOf(instance), order);
  size_t length = 0;
  // Values follow each other in Get Attributes All order without numbers, so one that encodes to
  // nothing shifts those behind it; `failures` lets the caller notice.
  for (WORD attribute : order) {
    if (!oa_IsAttributeSettable(classId, instance, attribute)) continue;
    const size_t value = oa_EncodeAttribute(classId, instance, attribute, structure, structureSize,
                                            destination + length, destinationSize - length);
    if (value == 0 && failures != nullptr) ++*failures;
    length += value;
  }
  ByteWriter out(destination, destinationSize);
  out.Advance(length);
  // This class's data is padded to an even length: 7 bytes become 8.
  if (classId == kClassWithEvenSetAll && (length & 1) != 0) out.U8(0);
  return out.Position();
}
