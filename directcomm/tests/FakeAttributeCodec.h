// A small stand-in for the attribute library, installed for the lifetime of the object. Its "templates":
// a value structure is an array of 16-bit values indexed by attribute number (index 0 unused), every
// attribute travels as 2 bytes, and the Get Attributes All layout of every class is attributes 1 to 3 (of
// which 2 is not settable), except class 1 (no layout) and class 2 instance 1 and up (a 16-bit count and that
// many 16-bit values). Data table replies open with a 2-byte type header, or a 4-byte one for a structure
// (first byte 0xA0).
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "cip/AttributeCodec.h"
#include "cip/ByteCursor.h"

// Installs a table of static functions as the attribute codec on construction and sets it to null
// on destruction. The functions keep no state between calls: values, packets and counts live in
// the caller's buffers, and each access to a value array depends on the same bounds test.
// Attribute lists are written as a 16-bit count followed by entries of number and value, and list
// replies add a status to each entry.
class FakeAttributeCodec {
 public:
  FakeAttributeCodec() { cm_SetAttributeCodec(&Codec()); }
  // Sets null, not the codec installed before, so the lifetimes of two such objects must not
  // overlap.
  ~FakeAttributeCodec() { cm_SetAttributeCodec(nullptr); }
  FakeAttributeCodec(const FakeAttributeCodec&) = delete;
  FakeAttributeCodec& operator=(const FakeAttributeCodec&) = delete;

  static const CmAttributeCodec& Codec() {
    // Positional initialisation: the order must match the fields of CmAttributeCodec. Being
    // static, the table outlives the object that installed it.
    static const CmAttributeCodec codec = {
        EncodeAttribute, EncodeSettable,    EncodeListChecked, EncodeList,   AppendValue,      StoreAll,
        StoreAttribute,  ParseListReply,    ListGetAll,        IsSettable,   DataTableHeader,
    };
    return codec;
  }

  static constexpr WORD kNotSettable = 2;
  static constexpr WORD kGetAllLayout[] = {1, 2, 3};

 private:
  // Attribute 3 occupies bytes 6 and 7, so it needs a structure of at least 8 bytes.
  static bool HasValue(WORD attribute, size_t valuesSize) {
    return attribute != 0 && (attribute + 1u) * 2 <= valuesSize;
  }
  // Does no bounds check; callers test HasValue first.
  static WORD ValueOf(const void* values, WORD attribute) {
    WORD value = 0;
    std::memcpy(&value, static_cast<const BYTE*>(values) + 2 * attribute, 2);
    return value;
  }
  static size_t EncodeAttribute(WORD, WORD, WORD attribute, const void* values, size_t valuesSize, BYTE* out,
                                size_t room) {
    // Zero stands for both a missing value and too little room; EncodeSettable counts either as a
    // failure.
    if (!HasValue(attribute, valuesSize) || room < 2) return 0;
    StoreU16(out, ValueOf(values, attribute));
    return 2;
  }
  static size_t EncodeSettable(WORD, WORD, const void* values, size_t valuesSize, BYTE* out, size_t room,
                               WORD* failures) {
    size_t length = 0;
    for (WORD attribute : kGetAllLayout) {
      if (attribute == kNotSettable) continue;
      const size_t written = EncodeAttribute(0, 0, attribute, values, valuesSize, out + length, room - length);
      // Only incremented, so the caller must zero it. With 8 bytes of values and room for 2,
      // attribute 1 is written, attribute 3 fails and the result is 2.
      if (written == 0) ++*failures;
      length += written;
    }
    return length;
  }
  static size_t EncodeListChecked(WORD, WORD, const WORD* list, const void* values, size_t valuesSize, BYTE* out,
                                  size_t* inOutRoom, int* overflow) {
    const size_t room = *inOutRoom;
    size_t length = 2, needed = 2;
    WORD count = 0;
    for (WORD i = 1; i <= list[0]; ++i) {
      // An attribute without a value is left out of both the count and the needed size.
      if (!HasValue(list[i], valuesSize)) continue;
      needed += 4;
      // The needed size keeps growing past the room, so the caller learns the full size. Three
      // present attributes with room 8 write one entry (6 bytes), report 14 needed and set
      // overflow to -1.
      if (length + 4 > room) {
        *overflow = -1;
        continue;
      }
      StoreU16(out + length, list[i]);
      StoreU16(out + length + 2, ValueOf(values, list[i]));
      length += 4;
      ++count;
    }
    if (room >= 2) StoreU16(out, count);
    *inOutRoom = needed;
    // With room below 2 not even the count is written, so the result is capped at the room.
    return std::min(length, room);
  }
  static size_t EncodeList(WORD classId, WORD instance, const WORD* list, const void* values, size_t valuesSize,
                           BYTE* out, size_t room) {
    int overflow = 0;
    // The needed size lands in the local copy of room and the overflow mark is dropped: a list
    // that does not fit comes back shortened.
    return EncodeListChecked(classId, instance, list, values, valuesSize, out, &room, &overflow);
  }
  static size_t AppendValue(WORD, WORD, WORD attribute, const void* value, size_t size, BYTE* list, size_t length,
                            size_t room) {
    // An unchanged length tells the caller that nothing was added. The list must already hold its
    // count word, since that is read and incremented below.
    if (length + 2 + size > room) return length;
    StoreU16(list + length, attribute);
    std::memcpy(list + length + 2, value, size);
    const WORD count = LoadU16(list);
    StoreU16(list, static_cast<WORD>(count + 1));
    return length + 2 + size;
  }
  static size_t StoreAll(WORD classId, WORD instance, const BYTE* data, size_t length, void* values,
                         size_t valuesSize, WORD* failures) {
    if (classId == 2 && instance != 0) {  // a count and that many values
      WORD count = 0;
      if (length >= 2) count = LoadU16(data);
      // Only measures the data and stores nothing: a count of 3 takes 8 bytes, or fewer if the
      // data ends sooner.
      return std::min<size_t>(length, 2 + 2 * size_t{count});
    }
    size_t taken = 0;
    for (WORD attribute : kGetAllLayout) {
      // A skipped attribute consumes no data. Four bytes of data fill attributes 1 and 2, and
      // attribute 3 counts as a failure.
      if (taken + 2 > length || !HasValue(attribute, valuesSize)) {
        ++*failures;
        continue;
      }
      std::memcpy(static_cast<BYTE*>(values) + 2 * attribute, data + taken, 2);
      taken += 2;
    }
    return taken;
  }
  static size_t StoreAttribute(WORD, WORD, WORD attribute, const BYTE* data, size_t length, void* values,
                               size_t valuesSize, size_t* taken) {
    *taken = 0;
    if (length < 2 || !HasValue(attribute, valuesSize)) return 0;
    std::memcpy(static_cast<BYTE*>(values) + 2 * attribute, data, 2);
    *taken = 2;
    return 2;
  }
  // Entries: number, 16-bit status, and a 2-byte value when the status is 0.
  static size_t ParseListReply(WORD, WORD, const BYTE* data, size_t length, BYTE* values, size_t valuesRoom,
                               BYTE* statuses, size_t statusRoom, WORD* numbers, size_t numbersRoom) {
    if (length < 2 || statusRoom < 4 || numbersRoom < 1) return 0;
    const WORD count = LoadU16(data);
    size_t offset = 2, written = 0, statusLength = 4;
    numbers[0] = 0;
    // This is the count the reply claims, which may exceed the entries actually recorded.
    StoreU16(statuses + 2, count);
    for (WORD i = 0; i < count && offset + 4 <= length; ++i) {
      const WORD number = LoadU16(data + offset);
      const WORD status = LoadU16(data + offset + 2);
      offset += 4;
      // A full status buffer drops the status but does not stop the values from being collected.
      if (statusLength + 4 <= statusRoom) {
        std::memcpy(statuses + statusLength, data + offset - 4, 4);
        statusLength += 4;
      }
      if (status != 0) continue;
      // Ends the parse with the results so far; this entry's status may already be recorded. One
      // element of numbers holds the count, so room for 4 takes 3 numbers.
      if (offset + 2 > length || written + 2 > valuesRoom || numbers[0] + 1u >= numbersRoom) break;
      std::memcpy(values + written, data + offset, 2);
      written += 2;
      offset += 2;
      numbers[++numbers[0]] = number;
    }
    // The first word gives the bytes after itself: two recorded statuses make 12 bytes, stored as
    // 10.
    StoreU16(statuses, static_cast<WORD>(statusLength - 2));
    return written;
  }
  static WORD ListGetAll(WORD classId, WORD, WORD* numbers, size_t room) {
    if (classId == 1) return 0;
    WORD count = 0;
    for (WORD attribute : kGetAllLayout)
      if (count < room) numbers[count++] = attribute;
    return count;
  }
  static bool IsSettable(WORD, WORD, WORD attribute) { return attribute != kNotSettable; }
  static size_t DataTableHeader(const BYTE* data, size_t length) {
    if (length >= 4 && data[0] == 0xA0) return 4;
    // Never more than the data holds, so a lone byte gives 1, and a structure header cut to 3
    // bytes gives 2.
    return std::min<size_t>(length, 2);
  }
};
