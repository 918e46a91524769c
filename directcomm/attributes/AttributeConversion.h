// Moving attribute values between wire data (request and reply data) and OA structures by walking the
// attribute's fields in its template: one item of one attribute (oa_ConvertAttributeData), and on top of it
// the Set Attribute Single/All/List encoders, the Get Attributes All/List storers and the normalising of a
// Get Attribute List reply. Wire data and OA structures are little-endian. Reply data is outside input:
// every count and length in it is checked against the bytes present, and no routine reads or writes past
// the lengths it is given. Every operation runs under the log file lock.
#pragma once
#include <cstddef>
#include <vector>

#include "kpl/base/types.h"

// Directions of oa_ConvertAttributeData.
inline constexpr WORD kConvertToFlat = 0;  // wire data to a flat buffer (decoding)
inline constexpr WORD kConvertStore = 1;   // wire data into the OA structure
inline constexpr WORD kConvertEncode = 2;  // OA structure to wire data
inline constexpr WORD kConvertSize = 3;    // the item's bytes in the OA structure

// Transfers one item of one attribute (`instance` 0 is the class object). Answers the bytes written to the
// destination (in mode 3 the bytes the item takes in the OA structure); `taken` receives the bytes taken from
// the source. 0 when the attribute has no template entry and no converter of its own. In mode 3 the
// destination may be null.
size_t oa_ConvertAttributeData(WORD classId, WORD instance, WORD attribute, const BYTE* source, size_t sourceLength,
                               BYTE* destination, size_t destinationSize, size_t* taken, WORD mode);
// True for the attributes that the special structure codecs convert.
bool oa_HasOwnConverter(WORD classId, WORD instance, WORD attribute);

// Property flags of an attribute, added by the class registrars.
inline constexpr WORD kPropertyCountPlusOne = 0x0002;     // a group count is one less than the repetitions
inline constexpr WORD kPropertyCountInBits = 0x0008;      // an array's count is given in bits
inline constexpr WORD kPropertyFirstArrayCount = 0x0020;  // the first array's count holds for later arrays
inline constexpr WORD kPropertyAllOnesIsZero = 0x0040;    // with 0x20: a count of 0xFFFF is 0
inline constexpr WORD kPropertyArrayList = 0x0200;        // marker, count field and slots; the counted travel

// Property table (256 rows) and element-count table (80 rows). Adding answers 0 (a row already present is
// kept unchanged) or 0xFFFF when the table is full. A lookup with a non-zero instance flag matches rows of
// either flag; with flag 0 only rows of flag 0.
WORD oa_AddAttributeProperty(WORD classId, WORD instanceFlag, WORD attribute, WORD flags);
WORD oa_GetAttributeProperties(WORD classId, WORD instanceFlag, WORD attribute);
// Adds the flags for each attribute of the list and reads them back; 1 (and the internal-error hook) at the
// first mismatch, else 0.
WORD oa_SetAttributeListProperties(WORD classId, WORD instanceFlag, const WORD* attributes, WORD count, WORD flags);
WORD oa_AddElementCount(WORD classId, WORD instanceFlag, WORD attribute, WORD member, WORD elementCount);
// The element count of a member (its index in the attribute's field walk); false when there is no row.
bool oa_FindElementCount(WORD classId, WORD instanceFlag, WORD attribute, WORD member, WORD* elementCount);
// An add and the look-up that reads it back, under one hold of the tables' lock (the class registrars check
// each row they add, at every start of the layer): the flags found, and the count found (false: none).
WORD oa_AddAttributePropertyAndRead(WORD classId, WORD instanceFlag, WORD attribute, WORD flags);
bool oa_AddElementCountAndRead(WORD classId, WORD instanceFlag, WORD attribute, WORD member, WORD elementCount,
                               WORD* found);
// Empties both tables (library stop).
void oa_ClearAttributeTables();

// Whether a class is registered with the object library: the class registry answers unless a query is
// installed (tests); null goes back to the registry.
using OaRegisteredQuery = bool (*)(WORD classId);
void oa_SetRegisteredQuery(OaRegisteredQuery query);

// True when the attribute's Ops Mask lacks NS.
bool oa_IsAttributeSettable(WORD classId, WORD instance, WORD attribute);

// The attribute's value as wire data, all its items. Answers its length.
size_t oa_EncodeAttribute(WORD classId, WORD instance, WORD attribute, const BYTE* structure, size_t structureSize,
                          BYTE* destination, size_t destinationSize);
// Appends the attribute's number and value to attribute-list data (a 16-bit count, then the entries) and
// raises the count; answers the new length of the list data.
size_t oa_AppendAttributeValue(WORD classId, WORD instance, WORD attribute, const BYTE* structure, size_t structureSize,
                               BYTE* list, size_t listSize);
// A 16-bit count, then number and value of each attribute; attributes without a value are dropped.
size_t oa_EncodeAttributeList(WORD classId, WORD instance, const WORD* attributes, WORD count, const BYTE* structure,
                              size_t structureSize, BYTE* destination, size_t destinationSize);
// The same within a size limit: an entry that does not fit is left out and `overflow` becomes -1; the size
// receives what all entries would need.
size_t oa_EncodeAttributeListChecked(WORD classId, WORD instance, const WORD* attributes, WORD count,
                                     const BYTE* structure, size_t structureSize, BYTE* destination, size_t* size,
                                     int* overflow);
// Set Attributes All data: every attribute without NS in Get Attributes All order; attributes that give no
// data are counted in `failures`. Class 102 pads an odd length with a zero byte.
size_t oa_EncodeSettableAttributes(WORD classId, WORD instance, const BYTE* structure, size_t structureSize,
                                   BYTE* destination, size_t destinationSize, WORD* failures);

// Stores one attribute's value (all its items while data remains); answers the bytes stored.
size_t oa_StoreAttributeData(WORD classId, WORD instance, WORD attribute, const BYTE* reply, size_t replyLength,
                             BYTE* structure, size_t structureSize, size_t* taken);
// Stores Get Attributes All data in Get Attributes All order; attributes that store nothing are counted in
// `failures`. A class without such attributes takes class 1 instance 1 data as the identity record. Answers
// the bytes taken.
size_t oa_StoreAttributesAll(WORD classId, WORD instance, const BYTE* reply, size_t replyLength, BYTE* structure,
                             size_t structureSize, WORD* failures);
// Normalises a Get Attribute List reply: the status list gets a 16-bit length (long form: 0xFFFF and a 32-bit
// length), the attribute count and per attribute its number, general status, additional status size in
// words and the additional status; each attribute with status 0 is decoded into the value buffer and its
// number appended to `attributes` (whose first entry is their count). Answers the bytes written to the value
// buffer; 0 when the walk ended on an error.
size_t oa_ParseAttributeListReply(WORD classId, WORD instance, const BYTE* reply, size_t replyLength, BYTE* values,
                                  size_t valuesSize, BYTE* statusList, size_t statusSize,
                                  std::vector<WORD>* attributes);
size_t oa_ParseAttributeListReplyLong(WORD classId, WORD instance, const BYTE* reply, size_t replyLength, BYTE* values,
                                      size_t valuesSize, BYTE* statusList, size_t statusSize,
                                      std::vector<WORD>* attributes);
// The length of attribute-list data, each value sized by decoding it.
size_t oa_MeasureAttributeList(WORD classId, WORD instance, const BYTE* list, size_t length);

inline constexpr size_t kIdentityRecordBytes = 90;
inline constexpr size_t kIdentityNameChars = 32;
// Clears the record and copies vendor to serial number (14 bytes), the name length and up to 32 name
// characters of a Get Attributes All reply of the identity object. Answers 15 plus the name length, at most
// the reply's length.
size_t oa_CopyIdentityRecord(const BYTE* reply, size_t replyLength, BYTE* record, size_t recordSize);
