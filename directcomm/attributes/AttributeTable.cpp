// Queries on one attribute table and the trace dump of a template.
#include <algorithm>

#include "attributes/ClassTemplate.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

// Calls `each` for every entry before the end entry; stops early when `each` answers true.
template <typename Each>
const OaAttributeEntry* FindEntry(const OaAttributeEntry* table, Each each) {
  // A null table acts as an empty one, so the queries built on this need no check of their own.
  if (table == nullptr) return nullptr;
  for (const OaAttributeEntry* entry = table; !oa_IsTableEnd(entry->attribute); ++entry)
    if (each(*entry)) return entry;
  return nullptr;
}

}  // namespace

// Any of these three values ends a table, so none of them can serve as an attribute number in an
// entry.
bool oa_IsTableEnd(SHORT attribute) { return attribute == 0 || attribute == 0x7FFE || attribute == 0x7FFF; }

WORD oa_CountTableEntries(const OaAttributeEntry* table) {
  WORD count = 0;
  // Stopping at 0xFFFF keeps the counter from wrapping to 0.
  FindEntry(table, [&](const OaAttributeEntry&) { return ++count == 0xFFFF; });
  return count;
}

WORD oa_CountGetAllAttributes(const OaAttributeEntry* table) {
  WORD count = 0;
  FindEntry(table, [&](const OaAttributeEntry& entry) {
    // GAP 0 marks an entry without a place in the Get Attributes All reply. Entries sharing a GAP
    // are counted separately here, while oa_ListGetAllOrder keeps one of them.
    if (entry.gap != 0) ++count;
    return false;
  });
  return count;
}

// The table stores a signed SHORT, so the comparison is made as WORD. Otherwise a number from
// 0x8000 up would compare as negative and not match. The first matching entry wins.
const OaAttributeEntry* oa_FindAttributeEntry(const OaAttributeEntry* table, WORD attribute) {
  return FindEntry(table,
                   [&](const OaAttributeEntry& entry) { return static_cast<WORD>(entry.attribute) == attribute; });
}

AdfOpsMask oa_GetAttributeOpsMask(const OaAttributeEntry* table, WORD attribute) {
  const OaAttributeEntry* entry = oa_FindAttributeEntry(table, attribute);
  // A result of 0 can mean an absent attribute or an entry with an empty mask.
  return entry != nullptr ? entry->opsMask : 0;
}

// The index counts from 0, while as_GetAttributeAtIndex counts from 1. An index found here needs 1
// added before it is used there.
WORD as_FindAttributeIndex(const OaAttributeEntry* table, WORD attribute) {
  const OaAttributeEntry* entry = oa_FindAttributeEntry(table, attribute);
  return entry != nullptr ? static_cast<WORD>(entry - table) : kAttributeNotFound;
}

WORD as_FindAttributeByGap(const OaAttributeEntry* table, WORD gap) {
  // Position 0 is shared by the entries outside Get Attributes All, so it does not identify one
  // attribute.
  if (gap == 0) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  // With a repeated GAP this finds the first entry in table order, the same one that
  // oa_ListGetAllOrder keeps.
  const OaAttributeEntry* entry =
      FindEntry(table, [&](const OaAttributeEntry& e) { return static_cast<WORD>(e.gap) == gap; });
  return entry != nullptr ? static_cast<WORD>(entry->attribute) : kAttributeNotFound;
}

// Index 1 is the first entry. An index behind the last entry gives kAttributeNotFound, index 0
// gives 0.
WORD as_GetAttributeAtIndex(const OaAttributeEntry* table, WORD index) {
  if (index == 0) {
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  if (table == nullptr) return kAttributeNotFound;
  WORD position = 0;
  const OaAttributeEntry* entry = FindEntry(table, [&](const OaAttributeEntry&) { return ++position == index; });
  return entry != nullptr ? static_cast<WORD>(entry->attribute) : kAttributeNotFound;
}

WORD oa_ListGetAllOrder(const OaAttributeEntry* table, bool skipUnused, std::vector<WORD>& list) {
  list.clear();
  // The first entry of each GAP position, in position order. Two entries with one GAP: the first wins, and
  // the walk ends at the largest GAP, so it always ends.
  std::vector<const OaAttributeEntry*> positioned;
  FindEntry(table, [&](const OaAttributeEntry& entry) {
    if (entry.gap > 0) positioned.push_back(&entry);
    return false;
  });
  // The sort must be stable, so entries with the same GAP stay in table order and the first one is
  // kept below. GAPs 3, 1, 3 become 1, 3, 3 and then 1, 3.
  std::stable_sort(positioned.begin(), positioned.end(),
                   [](const OaAttributeEntry* a, const OaAttributeEntry* b) { return a->gap < b->gap; });
  // std::unique compares neighbours, so it depends on the sort above.
  positioned.erase(std::unique(positioned.begin(), positioned.end(),
                               [](const OaAttributeEntry* a, const OaAttributeEntry* b) { return a->gap == b->gap; }),
                   positioned.end());
  // The limit is tested before unused entries are dropped. Too many positions give 0 and an empty
  // list, not a shortened one.
  if (positioned.size() > kMaxAttributeList) return 0;
  // Unused entries are dropped after the duplicates, so an unused first entry still hides a later
  // entry with the same GAP.
  for (const OaAttributeEntry* entry : positioned)
    if (!skipUnused || (entry->opsMask & kOpsUnused) == 0) list.push_back(static_cast<WORD>(entry->attribute));
  return static_cast<WORD>(list.size());
}

WORD oa_ListTableOrder(const OaAttributeEntry* table, std::vector<WORD>& list) {
  list.clear();
  FindEntry(table, [&](const OaAttributeEntry& entry) {
    list.push_back(static_cast<WORD>(entry.attribute));
    // Ends the walk when the list is full, so a longer table is cut and not refused.
    return list.size() == kMaxAttributeList;
  });
  const WORD count = static_cast<WORD>(list.size());
  // The end mark is not part of the returned count, so the list holds one element more than the
  // result says.
  list.push_back(kAttributeListEnd);
  return count;
}

// Reports the given field and returns the one after it, so a caller can loop until null. The
// output pointers are optional, and they stay untouched when `field` is null.
const OaFieldDescriptor* ap_NextField(const OaFieldDescriptor* field, const char** name, WORD* count,
                                      AdfTypeCode* type) {
  if (field == nullptr) return nullptr;
  if (name != nullptr) *name = field->name != nullptr ? field->name : "";
  if (count != nullptr) *count = field->count;
  if (type != nullptr) *type = field->type;
  return field->next;
}

void ap_DumpAttributeTable(const OaAttributeEntry* table, WORD entryCount) {
  if (table == nullptr) return;
  as_OutputLine("Attr  GAP Next ADF    Ops Mask    Notify CL");
  // The end entry stops the dump even if `entryCount` is too large, and `entryCount` stops it even
  // if no end entry has been reached.
  for (WORD i = 0; i < entryCount && !oa_IsTableEnd(table[i].attribute); ++i) {
    const OaAttributeEntry& entry = table[i];
    // The pointer column shows the second descriptor of the chain. It is null for an attribute
    // with a single field.
    as_OutputLineF("%3d  %3d  %p    %08x    %016llx", entry.attribute, entry.gap,
                   static_cast<const void*>(entry.field.next), static_cast<unsigned>(entry.opsMask),
                   static_cast<unsigned long long>(entry.notify));
    bool first = true;
    // The first descriptor lies inside the entry itself and the others are linked through `next`.
    // Later named ones get an arrow, and the operations text appears on the first line alone.
    for (const OaFieldDescriptor* field = &entry.field; field != nullptr; field = field->next) {
      std::string line =
          field->name != nullptr
              ? FormatText("%-35s %3d ", ((first ? "" : "--->") + std::string(field->name)).c_str(), field->count)
              : std::string(36, ' ') + FormatText("%3d ", field->count);
      line += FormatText("%-8s%-8s%-16s", ap_TypeSizeName(field->type), ap_TypeBaseName(field->type),
                         ap_TypeFlagName(field->type));
      if (first) line += ap_FormatOpsMask(entry.opsMask);
      as_OutputLine(line.c_str());
      first = false;
    }
  }
}

void ap_DumpClassAttributes(const OaClassTemplate* classTemplate, const char* name) {
  if (classTemplate == nullptr) return;
  as_OutputLine((std::string("Attributes for ASA Class Object - ") + (name != nullptr ? name : "")).c_str());
  // The instance table comes first, then the class table. A null table counts 0 entries and prints
  // nothing.
  ap_DumpAttributeTable(classTemplate->instanceTable, oa_CountTableEntries(classTemplate->instanceTable));
  ap_DumpAttributeTable(classTemplate->classTable, oa_CountTableEntries(classTemplate->classTable));
}
