/*
 * Connects the attribute conversion functions to the function table through which the builders
 * encode and store attribute values. The small adapters only fit one calling style to the other:
 * untyped value pointers become byte pointers, counted lists are split into count and numbers, and
 * vectors are copied into arrays of limited size. The table is constant and the adapters keep no
 * state between calls.
 */
#include "attributes/AttributeCodecBinding.h"

#include <algorithm>
#include <vector>

#include "attributes/AttributeConversion.h"
#include "attributes/TemplateLoader.h"

namespace {

constexpr WORD kEffectiveRevision = 0;
constexpr BYTE kStructureTypeMarker = 0xA0;

const BYTE* Bytes(const void* values) { return static_cast<const BYTE*>(values); }

// The builders' attribute lists are counted: the first entry is the count.
size_t EncodeListChecked(WORD classId, WORD instance, const WORD* list, const void* values, size_t valuesSize,
                         BYTE* destination, size_t* inOutRoom, int* overflow) {
  // A null list encodes nothing and leaves the room and overflow outputs untouched. A list {2, 1,
  // 7} is passed on as the numbers 1 and 7 with a count of 2.
  if (list == nullptr) return 0;
  return oa_EncodeAttributeListChecked(classId, instance, list + 1, list[0], Bytes(values), valuesSize, destination,
                                       inOutRoom, overflow);
}

size_t EncodeList(WORD classId, WORD instance, const WORD* list, const void* values, size_t valuesSize,
                  BYTE* destination, size_t room) {
  if (list == nullptr) return 0;
  return oa_EncodeAttributeList(classId, instance, list + 1, list[0], Bytes(values), valuesSize, destination, room);
}

size_t EncodeAttribute(WORD classId, WORD instance, WORD attribute, const void* values, size_t valuesSize,
                       BYTE* destination, size_t room) {
  return oa_EncodeAttribute(classId, instance, attribute, Bytes(values), valuesSize, destination, room);
}

size_t EncodeSettable(WORD classId, WORD instance, const void* values, size_t valuesSize, BYTE* destination,
                      size_t room, WORD* failures) {
  return oa_EncodeSettableAttributes(classId, instance, Bytes(values), valuesSize, destination, room, failures);
}

size_t StoreAll(WORD classId, WORD instance, const BYTE* data, size_t length, void* values, size_t valuesSize,
                WORD* failures) {
  return oa_StoreAttributesAll(classId, instance, data, length, static_cast<BYTE*>(values), valuesSize, failures);
}

size_t StoreOne(WORD classId, WORD instance, WORD attribute, const BYTE* data, size_t length, void* values,
                size_t valuesSize, size_t* taken) {
  return oa_StoreAttributeData(classId, instance, attribute, data, length, static_cast<BYTE*>(values), valuesSize,
                               taken);
}

size_t ParseListReply(WORD classId, WORD instance, const BYTE* data, size_t length, BYTE* values, size_t valuesRoom,
                      BYTE* statuses, size_t statusRoom, WORD* numbers, size_t numbersRoom) {
  // Without room for the count nothing is parsed, so values and statuses stay unwritten too.
  if (numbers == nullptr || numbersRoom == 0) return 0;
  std::vector<WORD> attributes;
  const size_t written =
      oa_ParseAttributeListReply(classId, instance, data, length, values, valuesRoom, statuses, statusRoom, &attributes);
  // The count first, then as many numbers as there is room for.
  const size_t kept = attributes.empty() ? 0 : std::min(attributes.size() - 1, numbersRoom - 1);
  // The parsed vector also starts with its count, hence the minus one on both sides. With three
  // numbers parsed and room for three entries, kept is min(3, 2) = 2. The returned size still
  // covers everything the parser wrote, not just the kept numbers.
  numbers[0] = static_cast<WORD>(kept);
  for (size_t i = 1; i <= kept; ++i) numbers[i] = attributes[i];
  return written;
}

WORD ListGetAll(WORD classId, WORD instance, WORD* numbers, size_t room) {
  std::vector<WORD> list;
  // Any instance other than 0 is asked for as 1, so all instances of a class share one list; 0
  // asks for the class attributes.
  as_ListGetAllAttributes(classId, kEffectiveRevision, instance != 0 ? 1 : 0, list);
  // Numbers beyond the room are dropped without notice. Unlike in ParseListReply, no count is put
  // in front; it is the return value.
  const size_t count = std::min(list.size(), room);
  std::copy_n(list.begin(), count, numbers);
  return static_cast<WORD>(count);
}

bool IsSettable(WORD classId, WORD instance, WORD attribute) { return oa_IsAttributeSettable(classId, instance, attribute); }

// A data table's type: 16 bits, or the structure marker and the structure's handle.
size_t DataTableHeader(const BYTE* data, size_t length) {
  // A structure's type is the marker, a second byte and the two-byte handle. Null or shorter data
  // gets 2 as well, so the result does not prove that this many bytes are present.
  if (data != nullptr && length >= 4 && data[0] == kStructureTypeMarker) return 4;
  return 2;
}

}  // namespace

// The table is made once and lives until the program ends, so callers may keep the reference. Its
// entries are matched to the members of CmAttributeCodec by position alone, so both must change
// together.
const CmAttributeCodec& oa_GetAttributeCodec() {
  // A Create's items carry one attribute's value, not a class structure; the library has no encoder for that
  // form, so a Create with attributes is refused (traced by the builder).
  static const CmAttributeCodec codec = {
      EncodeAttribute, EncodeSettable, EncodeListChecked, EncodeList, nullptr,   StoreAll,
      StoreOne,        ParseListReply, ListGetAll,        IsSettable, DataTableHeader,
  };
  return codec;
}
