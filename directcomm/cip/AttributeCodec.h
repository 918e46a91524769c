// The attribute library's encoders and stores, as the request builders and reply parsers use them: values
// move between the wire and a class's value structure by the class's attribute template. The attribute
// library installs its functions when the library starts; until then (and in tests, until a test installs
// its own) every entry is null, and an operation that needs a missing entry refuses its work.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

struct CmAttributeCodec {
  // The attribute's value as wire data; answers its length (0: nothing encoded).
  size_t (*encodeAttribute)(WORD classId, WORD instance, WORD attribute, const void* values, size_t valuesSize,
                            BYTE* destination, size_t room);
  // Set Attributes All data: every settable attribute in Get Attributes All order; attributes that give no data
  // are counted in `failures`. Answers the length.
  size_t (*encodeSettableAttributes)(WORD classId, WORD instance, const void* values, size_t valuesSize,
                                     BYTE* destination, size_t room, WORD* failures);
  // Attribute-list data (a 16-bit count, then number and value of each listed attribute) within the limit in
  // `*inOutRoom`; an entry that does not fit is left out and sets `*overflow` to -1, and `*inOutRoom` receives
  // the size all entries would need. Answers the length.
  size_t (*encodeAttributeListChecked)(WORD classId, WORD instance, const WORD* list, const void* values,
                                       size_t valuesSize, BYTE* destination, size_t* inOutRoom, int* overflow);
  // The same without limit beyond `room`; attributes without value are dropped and not counted.
  size_t (*encodeAttributeList)(WORD classId, WORD instance, const WORD* list, const void* values,
                                size_t valuesSize, BYTE* destination, size_t room);
  // Appends number and value of one attribute to attribute-list data of `length` bytes and raises its count;
  // answers the new length (the old one when nothing was appended).
  size_t (*appendAttributeValue)(WORD classId, WORD instance, WORD attribute, const void* values,
                                 size_t valuesSize, BYTE* listData, size_t length, size_t room);
  // Stores Get Attributes All data; attributes that store nothing are counted in `failures`. Answers the bytes
  // taken from the data.
  size_t (*storeAttributesAll)(WORD classId, WORD instance, const BYTE* data, size_t length, void* values,
                               size_t valuesSize, WORD* failures);
  // Stores one attribute's value; `taken` receives the bytes taken from the data. Answers the bytes stored.
  size_t (*storeAttributeData)(WORD classId, WORD instance, WORD attribute, const BYTE* data, size_t length,
                               void* values, size_t valuesSize, size_t* taken);
  // Splits Get Attribute List reply data into the values of the attributes whose status is 0 (`values`), the
  // status list (a 16-bit length placeholder, the count, then number and status of each attribute) and the
  // numbers of the attributes with values (`numbers`: count first). Answers the value bytes written.
  size_t (*parseAttributeListReply)(WORD classId, WORD instance, const BYTE* data, size_t length, BYTE* values,
                                    size_t valuesRoom, BYTE* statuses, size_t statusRoom, WORD* numbers,
                                    size_t numbersRoom);
  // The attribute numbers of the class's Get Attributes All layout at the instance; answers their count.
  WORD (*listGetAllAttributes)(WORD classId, WORD instance, WORD* numbers, size_t room);
  bool (*isAttributeSettable)(WORD classId, WORD instance, WORD attribute);
  // The length of the data table header that opens the data of a data table read reply.
  size_t (*dataTableHeaderLength)(const BYTE* data, size_t length);
};

// Installs the functions (a copy is kept); null installs none.
void cm_SetAttributeCodec(const CmAttributeCodec* codec);
const CmAttributeCodec& cm_GetAttributeCodec();
