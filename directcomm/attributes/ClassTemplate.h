// A loaded attribute template: the layer's only description of a CIP class. One memory block holds, in this
// order, the header, the instance table, the class table, the field descriptors and the field names; the
// tables end with a zeroed entry. Templates do not change once loaded.
#pragma once
#include <string>
#include <vector>

#include "attributes/AdfSyntax.h"

// One data field of an attribute. A field of type STRUCTURE marks a repeated group; when it names a structure
// type, `next` leads into that type's members.
struct OaFieldDescriptor {
  const char* name;  // null for a field written with an empty quoted name
  AdfTypeCode type;
  WORD count;  // elements; 0 stands for 128 in sizes and capacities
  const OaFieldDescriptor* next;
};

// One row of an attribute table.
struct OaAttributeEntry {
  SHORT attribute;  // CIP attribute id; 0, 0x7FFE and 0x7FFF end a table
  SHORT gap;        // position in the Get Attributes All data, 1 upwards; 0 = not part of it
  OaFieldDescriptor field;
  AdfOpsMask opsMask;
  ULONGLONG notify;  // carried and shown, not interpreted
};

struct OaClassTemplate {
  const OaAttributeEntry* classTable;     // null when the class has no class attributes
  const OaAttributeEntry* instanceTable;  // null when the class has no instance attributes
};

inline constexpr WORD kAttributeNotFound = 0xFFFF;
inline constexpr WORD kAttributeListEnd = 0x7FFF;
inline constexpr size_t kMaxAttributeList = 1000;

bool oa_IsTableEnd(SHORT attribute);
// Entries before the end entry; 0 for no table.
WORD oa_CountTableEntries(const OaAttributeEntry* table);
// Entries with a non-zero GAP.
WORD oa_CountGetAllAttributes(const OaAttributeEntry* table);
// The entry's Ops Mask; 0 when the attribute is not in the table or there is no table.
AdfOpsMask oa_GetAttributeOpsMask(const OaAttributeEntry* table, WORD attribute);
// The entry of an attribute, null when absent.
const OaAttributeEntry* oa_FindAttributeEntry(const OaAttributeEntry* table, WORD attribute);
// The entry's zero-based index, 0xFFFF when absent.
WORD as_FindAttributeIndex(const OaAttributeEntry* table, WORD attribute);
// The attribute number of the first entry with that GAP, 0xFFFF when none (GAP 0 is an internal error: 0).
WORD as_FindAttributeByGap(const OaAttributeEntry* table, WORD gap);
// The attribute number at a one-based index, 0xFFFF at the end entry (index 0 is an internal error: 0).
WORD as_GetAttributeAtIndex(const OaAttributeEntry* table, WORD index);

// Attribute numbers in Get Attributes All order: GAP positions 1, 2, ... up to the largest GAP, the first
// entry of each position; positions no entry has are passed over. With `skipUnused`, attributes flagged UN
// are left out. Answers the number listed; 0 when the list would exceed 1,000 numbers.
WORD oa_ListGetAllOrder(const OaAttributeEntry* table, bool skipUnused, std::vector<WORD>& list);
// All attribute numbers in table order followed by 0x7FFF; answers their number (at most 1,000).
WORD oa_ListTableOrder(const OaAttributeEntry* table, std::vector<WORD>& list);

// One field's name (empty for none), count and type; answers the next descriptor.
const OaFieldDescriptor* ap_NextField(const OaFieldDescriptor* field, const char** name, WORD* count,
                                      AdfTypeCode* type);

// Trace dumps: the template's name line, then its instance and class tables.
void ap_DumpClassAttributes(const OaClassTemplate* classTemplate, const char* name);
void ap_DumpAttributeTable(const OaAttributeEntry* table, WORD entryCount);
