// The per-attribute property flags and element counts that class registrars record.
#include <mutex>
#include <vector>

#include "attributes/AttributeConversion.h"
#include "attributes/KeptStart.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"

namespace {

constexpr size_t kMaxProperties = 256;
constexpr size_t kMaxElementCounts = 80;
// Answered by the add functions when a new row finds no room; 0 means the row is there, whether
// new or old.
constexpr WORD kTableFull = 0xFFFF;

struct PropertyRow {
  WORD classId, instanceFlag, attribute, flags;
};
struct ElementCountRow {
  WORD classId, instanceFlag, attribute, member, elementCount;
};

// Guards both tables. It is not recursive, so the helpers in this namespace leave locking to the
// public functions, each of which takes it once around its whole lookup or change.
std::mutex g_lock;
std::vector<PropertyRow> g_properties;
std::vector<ElementCountRow> g_elementCounts;

// Not symmetric: a query with a nonzero flag accepts any row, while a query with 0 accepts only
// rows recorded with 0. Class rows thus also answer for instances.
bool FlagsMatch(WORD rowFlag, WORD asked) { return asked != 0 || rowFlag == 0; }

// The first match in registration order wins: if a row with flag 0 was added before one with flag
// 1, a query with 1 gets the earlier row. The pointer is good only while g_lock is held, as adding
// a row can move the table.
const PropertyRow* FindProperty(WORD classId, WORD instanceFlag, WORD attribute) {
  for (const PropertyRow& row : g_properties)
    if (row.classId == classId && row.attribute == attribute && FlagsMatch(row.instanceFlag, instanceFlag)) return &row;
  return nullptr;
}

const ElementCountRow* FindCount(WORD classId, WORD instanceFlag, WORD attribute, WORD member) {
  for (const ElementCountRow& row : g_elementCounts)
    if (row.classId == classId && row.attribute == attribute && row.member == member &&
        FlagsMatch(row.instanceFlag, instanceFlag))
      return &row;
  return nullptr;
}

// The following run under g_lock.

WORD AddProperty(WORD classId, WORD instanceFlag, WORD attribute, WORD flags) {
  // Duplicates are found by exact flag, unlike lookups, so class and instance rows can stand side
  // by side. The first registration stays; a repeat answers 0 even if its flags differ.
  for (const PropertyRow& row : g_properties)
    if (row.classId == classId && row.instanceFlag == instanceFlag && row.attribute == attribute) return 0;
  // Tested after the duplicate search, so repeating a known row succeeds even in a full table.
  if (g_properties.size() == kMaxProperties) return kTableFull;
  g_properties.push_back({classId, instanceFlag, attribute, flags});
  return 0;
}

// 0 means either no row or a row without flags; the two cannot be told apart here.
WORD PropertyFlags(WORD classId, WORD instanceFlag, WORD attribute) {
  const PropertyRow* row = FindProperty(classId, instanceFlag, attribute);
  return row != nullptr ? row->flags : 0;
}

WORD AddCount(WORD classId, WORD instanceFlag, WORD attribute, WORD member, WORD elementCount) {
  for (const ElementCountRow& row : g_elementCounts)
    if (row.classId == classId && row.instanceFlag == instanceFlag && row.attribute == attribute &&
        row.member == member)
      return 0;
  if (g_elementCounts.size() == kMaxElementCounts) return kTableFull;
  g_elementCounts.push_back({classId, instanceFlag, attribute, member, elementCount});
  return 0;
}

// The answer tells a recorded count of 0 from a missing row, since `elementCount` is 0 in both
// cases.
bool CountFound(WORD classId, WORD instanceFlag, WORD attribute, WORD member, WORD* elementCount) {
  const ElementCountRow* row = FindCount(classId, instanceFlag, attribute, member);
  if (elementCount != nullptr) *elementCount = row != nullptr ? row->elementCount : 0;
  return row != nullptr;
}

}  // namespace

WORD oa_AddAttributeProperty(WORD classId, WORD instanceFlag, WORD attribute, WORD flags) {
  std::lock_guard<std::mutex> lock(g_lock);
  return AddProperty(classId, instanceFlag, attribute, flags);
}

WORD oa_GetAttributeProperties(WORD classId, WORD instanceFlag, WORD attribute) {
  std::lock_guard<std::mutex> lock(g_lock);
  return PropertyFlags(classId, instanceFlag, attribute);
}

// Adds and reads under one hold of the lock, so no other thread can clear the tables in between.
// The answer is what a lookup finds, which may be an earlier registration's flags.
WORD oa_AddAttributePropertyAndRead(WORD classId, WORD instanceFlag, WORD attribute, WORD flags) {
  std::lock_guard<std::mutex> lock(g_lock);
  AddProperty(classId, instanceFlag, attribute, flags);
  return PropertyFlags(classId, instanceFlag, attribute);
}

// Answers 1 at the first attribute whose flags do not read back as given, and leaves those before
// it registered.
WORD oa_SetAttributeListProperties(WORD classId, WORD instanceFlag, const WORD* attributes, WORD count, WORD flags) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held() || (attributes == nullptr && count != 0)) return 1;
  for (WORD i = 0; i < count; ++i) {
    oa_AddAttributeProperty(classId, instanceFlag, attributes[i], flags);
    // Reading back catches what the ignored add result cannot show: an earlier matching row with
    // other flags, which the add reports as 0.
    if (oa_GetAttributeProperties(classId, instanceFlag, attributes[i]) != flags) {
      as_DebugStop(kStepShowCalls);
      return 1;
    }
  }
  return 0;
}

WORD oa_AddElementCount(WORD classId, WORD instanceFlag, WORD attribute, WORD member, WORD elementCount) {
  std::lock_guard<std::mutex> lock(g_lock);
  return AddCount(classId, instanceFlag, attribute, member, elementCount);
}

bool oa_FindElementCount(WORD classId, WORD instanceFlag, WORD attribute, WORD member, WORD* elementCount) {
  std::lock_guard<std::mutex> lock(g_lock);
  return CountFound(classId, instanceFlag, attribute, member, elementCount);
}

// False only when the table was full and no existing row matches; `found` may hold an older row's
// count instead of the one passed.
bool oa_AddElementCountAndRead(WORD classId, WORD instanceFlag, WORD attribute, WORD member, WORD elementCount,
                               WORD* found) {
  std::lock_guard<std::mutex> lock(g_lock);
  AddCount(classId, instanceFlag, attribute, member, elementCount);
  return CountFound(classId, instanceFlag, attribute, member, found);
}

void oa_ClearAttributeTables() {
  // A kept start's registration would not add them again.
  oa_ForgetKeptStart();
  // Taken only after the kept start is forgotten, so that call runs without g_lock; both tables
  // are then emptied under one hold.
  std::lock_guard<std::mutex> lock(g_lock);
  g_properties.clear();
  g_elementCounts.clear();
}
