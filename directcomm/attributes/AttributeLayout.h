// The layout of an OA structure: the packed image of a class object (set 0) or of an instance (set 1), its
// attributes one after another in template order, each taking exactly the bytes its fields need. Every query
// works at the class's effective revision.
#pragma once
#include <vector>

#include "attributes/ClassTemplate.h"

inline constexpr WORD kClassAttributeSet = 0;
inline constexpr WORD kInstanceAttributeSet = 1;

// Element width times the element count; a count of 0 stands for 128 elements.
DWORD oa_FieldBytes(WORD count, WORD sizeCode);
// Bytes of a descriptor chain: the first structure marker met gives the repeat count (0 when none); the next
// marker repeats the rest of the chain its element count times, the rest sized the same way (a marker right
// after it marks the rest's start and repeats nothing).
DWORD oa_FieldChainSize(const OaFieldDescriptor* first, WORD* repeatCount);

// All attribute numbers of the set in template order closed by 0x7FFF; answers how many.
WORD oa_ListAttributes(WORD classId, WORD set, std::vector<WORD>& list);
// Attribute numbers in Get Attributes All order; the "used" form leaves out attributes flagged UN.
WORD oa_ListGetAllAttributes(WORD classId, WORD set, std::vector<WORD>& list);
WORD oa_ListUsedGetAllAttributes(WORD classId, WORD set, std::vector<WORD>& list);
const OaFieldDescriptor* oa_FindAttributeDescriptor(WORD classId, WORD set, WORD attribute);
const OaFieldDescriptor* oa_NextFieldDescriptor(const OaFieldDescriptor* field, const char** name, WORD* count,
                                                WORD* formatWord);

// The number of items of an attribute: 1, or the element count of a first descriptor that is a structure
// marker (class 244's class attribute 9 always 1). Answers 0 when the attribute has no descriptor, else 1.
WORD oa_GetAttributeRepeatCount(WORD classId, WORD set, WORD attribute, WORD* count);
// Bytes of one item of an attribute (its chain size), and of the whole attribute.
DWORD oa_GetAttributeItemSize(WORD classId, WORD set, WORD attribute);
DWORD oa_GetAttributeDataSize(WORD classId, WORD set, WORD attribute);
// Bytes of the whole set; computed once and cached in the template row (a size of 0 is not cached).
DWORD oa_GetAttributeSetSize(WORD classId, WORD set);

// The address of item `elementIndex` of an attribute inside an OA structure; `remaining` holds the bytes
// from `structure` to the structure's end and is reduced by the distance moved. Null for attribute 0, for
// no bytes, for an attribute the template lacks or an index beyond the attribute's items (both internal
// errors), and when the place lies beyond the structure's end.
BYTE* oa_LocateAttributeElement(BYTE* structure, LONG* remaining, WORD classId, WORD set, WORD elementIndex,
                                WORD attribute);
