/*
 * Computes sizes and offsets inside the packed image of a class object or instance from the
 * class's template. Descriptor chains give the bytes of one item, the repeat count turns that into
 * the attribute's size, and the sizes of the attributes listed before it give its offset. The
 * locator therefore relies on the same list order and sizes as the set size, which is kept in the
 * template cache once computed. Sizes are worked out in 64 bits and held at the 32-bit maximum.
 */
#include "attributes/AttributeLayout.h"

#include "attributes/ConversionStatus.h"
#include "attributes/TemplateLoader.h"
#include "cip/CipConstants.h"
#include "cip/DebugStop.h"

namespace {

constexpr DWORD kSizeLimit = 0xFFFFFFFF;
constexpr WORD kPortInstanceInfo = 9;

// Clamping keeps an oversized template from wrapping round to a small size. With both factors
// clamped or 16-bit, the products below stay well inside 64 bits.
ULONGLONG Saturated(ULONGLONG value) { return value > kSizeLimit ? kSizeLimit : value; }

}  // namespace

// With a 2-byte size code, a count of 3 gives 6 bytes and a count of 0 gives 256.
DWORD oa_FieldBytes(WORD count, WORD sizeCode) {
  return static_cast<DWORD>(as_BytesOfSizeCode(sizeCode)) * (count != 0 ? count : 128u);
}

// Example: marker with count 3, a 2-byte field, marker with count 5, a 4-byte field. The segments
// become {2, 1} and {4, 5}, the size 2 + 5 * 4 = 22, and `repeatCount` 3. That outer count is not
// multiplied in; oa_GetAttributeDataSize does so and gets 66.
DWORD oa_FieldChainSize(const OaFieldDescriptor* first, WORD* repeatCount) {
  if (repeatCount != nullptr) *repeatCount = 0;
  // The first marker of a walk gives the repeat count; the next one repeats the rest of the chain, which is
  // sized the same way (its own first marker only marks its start): size = s0 + c1 * (s1 + c2 * (s2 + ...)).
  // Walked without recursion, segment by segment.
  struct Segment {
    ULONGLONG sum;
    WORD times;
  };
  std::vector<Segment> segments{{0, 1}};
  bool startSeen = false;
  for (const OaFieldDescriptor* field = first; field != nullptr; field = field->next) {
    if ((field->type & kAdfStructure) == 0) {
      // The low four bits of the type hold the size code; the other bits do not affect the width.
      segments.back().sum = Saturated(segments.back().sum + oa_FieldBytes(field->count, field->type & 0x0F));
    } else if (!startSeen) {
      startSeen = true;
      // Only the outermost segment reports its count; a start marker in a later segment must not
      // overwrite it.
      if (segments.size() == 1 && repeatCount != nullptr) *repeatCount = field->count;
    } else {
      segments.push_back({0, field->count});
      startSeen = false;
    }
  }
  // Runs from the innermost segment outwards, since each sum needs the finished size of the
  // segment behind it.
  ULONGLONG size = 0;
  for (size_t i = segments.size(); i-- > 0;) {
    const ULONGLONG inner = i + 1 < segments.size() ? Saturated(segments[i + 1].times * size) : 0;
    size = Saturated(segments[i].sum + inner);
  }
  return static_cast<DWORD>(size);
}

WORD oa_ListAttributes(WORD classId, WORD set, std::vector<WORD>& list) {
  return as_ListTemplateAttributes(classId, 0, set, list);
}

WORD oa_ListGetAllAttributes(WORD classId, WORD set, std::vector<WORD>& list) {
  return as_ListGetAllAttributes(classId, 0, set, list);
}

WORD oa_ListUsedGetAllAttributes(WORD classId, WORD set, std::vector<WORD>& list) {
  return as_ListGetAllAttributesFiltered(classId, 0, set, list);
}

const OaFieldDescriptor* oa_FindAttributeDescriptor(WORD classId, WORD set, WORD attribute) {
  return as_FindTemplateAttribute(classId, 0, set, attribute);
}

const OaFieldDescriptor* oa_NextFieldDescriptor(const OaFieldDescriptor* field, const char** name, WORD* count,
                                                WORD* formatWord) {
  return ap_NextField(field, name, count, formatWord);
}

// `count` is written even when the attribute is missing, and then holds 1, so the answer is the
// only sign of a missing descriptor.
WORD oa_GetAttributeRepeatCount(WORD classId, WORD set, WORD attribute, WORD* count) {
  WORD items = 1;
  const OaFieldDescriptor* first = oa_FindAttributeDescriptor(classId, set, attribute);
  if (first != nullptr && (first->type & kAdfStructure) != 0) items = first->count;
  // The port object's instance list is one block whatever its template says.
  if (classId == cip::class_id::kPort && set == kClassAttributeSet && attribute == kPortInstanceInfo) items = 1;
  if (count != nullptr) *count = items;
  return first != nullptr ? 1 : 0;
}

DWORD oa_GetAttributeItemSize(WORD classId, WORD set, WORD attribute) {
  WORD ignored = 0;
  return oa_FieldChainSize(oa_FindAttributeDescriptor(classId, set, attribute), &ignored);
}

// A missing attribute has an empty chain and so size 0; a repeat count of 0 is sized as one item.
DWORD oa_GetAttributeDataSize(WORD classId, WORD set, WORD attribute) {
  const DWORD item = oa_GetAttributeItemSize(classId, set, attribute);
  WORD items = 0;
  oa_GetAttributeRepeatCount(classId, set, attribute, &items);
  return static_cast<DWORD>(Saturated(static_cast<ULONGLONG>(item) * (items != 0 ? items : 1)));
}

DWORD oa_GetAttributeSetSize(WORD classId, WORD set) {
  // 0 stands for "not cached yet", which is why a total of 0 is worked out again on each call.
  if (const DWORD cached = ap_GetCachedDataSize(classId, 0, set); cached != 0) return cached;
  std::vector<WORD> attributes;
  oa_ListAttributes(classId, set, attributes);
  ULONGLONG total = 0;
  for (WORD attribute : attributes)
    if (attribute != kAttributeListEnd) total = Saturated(total + oa_GetAttributeDataSize(classId, set, attribute));
  if (total != 0) ap_SetCachedDataSize(classId, 0, set, static_cast<DWORD>(total));
  return static_cast<DWORD>(total);
}

// Example: attributes of 2 and 4 bytes come first and the wanted one has 6-byte items. Item 2 lies
// at 2 + 4 + 2 * 6 = 18, and a `remaining` of 40 becomes 22. An offset equal to `remaining` still
// gives an address, with 0 bytes left, so callers must heed the reduced value.
BYTE* oa_LocateAttributeElement(BYTE* structure, LONG* remaining, WORD classId, WORD set, WORD elementIndex,
                                WORD attribute) {
  if (attribute == 0 || remaining == nullptr || *remaining <= 0 || structure == nullptr) return nullptr;
  std::vector<WORD> attributes;
  oa_ListAttributes(classId, set, attributes);
  // Kept in 64 bits so that large attribute sizes cannot wrap before the comparison with
  // `remaining`; once that has passed, the offset fits a LONG.
  LONGLONG offset = 0;
  bool found = false;
  for (WORD listed : attributes) {
    if (listed == kAttributeListEnd) break;
    if (listed == attribute) {
      found = true;
      break;
    }
    offset += oa_GetAttributeDataSize(classId, set, listed);
  }
  if (!found) {
    as_DebugStop(kStepShowCalls);
    return nullptr;
  }
  if (elementIndex != 0) {
    WORD items = 0;
    oa_GetAttributeRepeatCount(classId, set, attribute, &items);
    if (elementIndex > items) {
      as_DebugStop(kStepShowCalls);
      return nullptr;
    }
    offset += static_cast<LONGLONG>(oa_GetAttributeItemSize(classId, set, attribute)) * elementIndex;
  }
  // A place beyond the structure's end gives no address.
  if (offset > *remaining) return nullptr;
  *remaining -= static_cast<LONG>(offset);
  return structure + offset;
}
