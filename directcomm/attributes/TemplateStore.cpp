// The class template table and the lookups the loader is given.
#include "attributes/TemplateStore.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "attributes/TemplateCache.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/RowIndex.h"
#include "cip/Output.h"

namespace {

std::array<ApTemplateRow, kMaxTemplateRows> templateStoreG_rows{};
size_t g_rowCount = 0;
// Beside each row, its class and revision in one word (what the index below compares) and a hash of its name
// (adding a row looks for its name among the others: scanning these packed words is a small part of
// scanning the rows).
std::array<DWORD, kMaxTemplateRows> g_rowKeys{};
std::array<DWORD, kMaxTemplateRows> g_rowNameHashes{};

DWORD RowKey(WORD classId, WORD revision) { return (DWORD{classId} << 16) | revision; }

// The rows by class and revision (the first row of them) and by class alone (the first row of its highest
// revision), over more than three times the most rows: a start looks up the row of each class many times.
RowIndex<10, WORD> g_rowByKey;
RowIndex<10, WORD> g_rowByClass;
static_assert(RowIndex<10, WORD>::kSlots >= 3 * kMaxTemplateRows);

WORD& KeySlot(DWORD key) {
  return g_rowByKey.SlotFor(key, [key](size_t row) { return g_rowKeys[row] == key; });
}

WORD& ClassSlot(WORD classId) {
  return g_rowByClass.SlotFor(classId, [classId](size_t row) { return templateStoreG_rows[row].classId == classId; });
}

void IndexRow(size_t index) {
  const ApTemplateRow& row = templateStoreG_rows[index];
  const auto value = static_cast<WORD>(index + 1);
  WORD& byKey = KeySlot(g_rowKeys[index]);
  if (byKey == 0) byKey = value;
  WORD& byClass = ClassSlot(row.classId);
  if (byClass == 0 || row.revision > templateStoreG_rows[byClass - 1].revision) byClass = value;
}

DWORD NameHash(const char* name) {
  DWORD hash = 2166136261u;
  for (; *name != '\0'; ++name) hash = (hash ^ static_cast<BYTE>(*name)) * 16777619u;
  return hash;
}

// Enters the next row, its fields set, beside the others (packed key, name hash, indexes) and counts it.
void EnterNextRow(DWORD nameHash) {
  const ApTemplateRow& row = templateStoreG_rows[g_rowCount];
  g_rowKeys[g_rowCount] = RowKey(row.classId, row.revision);
  g_rowNameHashes[g_rowCount] = nameHash;
  IndexRow(g_rowCount);
  ++g_rowCount;
}
std::atomic<ApRevisionLookup> g_revisionLookup{nullptr};
std::atomic<ApVerboseLookup> g_verboseLookup{nullptr};

}  // namespace

std::recursive_mutex& ap_TemplateLock() {
  static std::recursive_mutex lock;
  return lock;
}

WORD ap_AddTemplateRow(const char* name, WORD classId, WORD revision, size_t* index) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  char stored[kTemplateNameChars + 1] = {};
  if (name != nullptr) std::strncpy(stored, name, kTemplateNameChars);
  const DWORD nameHash = NameHash(stored);
  for (size_t i = 0; i < g_rowCount; ++i) {
    if (g_rowNameHashes[i] != nameHash || std::strcmp(templateStoreG_rows[i].name, stored) != 0) continue;
    if (templateStoreG_rows[i].classId != classId) return kRowNameOfOtherClass;
    if (templateStoreG_rows[i].revision == revision) return kRowDuplicate;
  }
  if (g_rowCount == kMaxTemplateRows) {
    as_OutputLine("FATAL: Internal Registry Table Too Small!");
    return kRowTableFull;
  }
  ApTemplateRow& row = templateStoreG_rows[g_rowCount];
  row = ApTemplateRow{};
  std::memcpy(row.name, stored, sizeof(row.name));
  row.classId = classId;
  row.revision = revision;
  if (index != nullptr) *index = g_rowCount;
  EnterNextRow(nameHash);
  return kRowAdded;
}

void ap_SetTemplateRowBlock(size_t index, OaClassTemplate* block, size_t size) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  if (index >= g_rowCount) return;
  templateStoreG_rows[index].block = block;
  templateStoreG_rows[index].size = size;
}

size_t ap_FindTemplateRow(WORD classId, WORD revision) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  const WORD value = revision != 0 ? KeySlot(RowKey(classId, revision)) : ClassSlot(classId);
  return value != 0 ? size_t{value} - 1 : g_rowCount;
}

ApTemplateRow* ap_GetTemplateRow(size_t index) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  return index < g_rowCount ? &templateStoreG_rows[index] : nullptr;
}

size_t ap_CountTemplateRows() {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  return g_rowCount;
}

namespace {

// Lets a row's block go as a stop does: kept for the next start (TemplateCache.h) or freed. `counted` false:
// a block set aside, out of the count already.
void LetBlockGo(const ApTemplateRow& row, bool counted = true) {
  if (row.block == nullptr ||
      ap_KeepTemplateBlock(row.block, row.classId, row.revision, row.cachedClassSize, row.cachedInstanceSize, counted))
    return;
  if (counted)
    as_Free(row.block, static_cast<DWORD>(row.size));
  else
    as_FreeUncounted(row.block);
}

// Empties the table (its blocks let go or taken by the caller already).
void EmptyTable() {
  // Only the rows in use are emptied (those past them are empty already): the layer stops at every call, and
  // the whole table is several times what a start touches.
  std::fill_n(templateStoreG_rows.begin(), g_rowCount, ApTemplateRow{});
  std::fill_n(g_rowKeys.begin(), g_rowCount, DWORD{0});
  std::fill_n(g_rowNameHashes.begin(), g_rowCount, DWORD{0});
  g_rowByKey.Clear();
  g_rowByClass.Clear();
  g_rowCount = 0;
}

}  // namespace

void ap_ClearTemplateTable() {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  // Blocks the verification pass loaded are kept for the next start.
  for (size_t i = 0; i < g_rowCount; ++i) LetBlockGo(templateStoreG_rows[i]);
  EmptyTable();
}

std::vector<ApTemplateRow> ap_CopyTemplateRows() {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  return std::vector<ApTemplateRow>(templateStoreG_rows.begin(), templateStoreG_rows.begin() + g_rowCount);
}

bool ap_TakeTemplateRowsAside(std::vector<ApTemplateRow>& rows) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  if (rows.size() > g_rowCount) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ApTemplateRow& now = templateStoreG_rows[i];
    if (now.classId != rows[i].classId || now.revision != rows[i].revision || now.block != rows[i].block ||
        now.size != rows[i].size)
      return false;
  }
  DWORD blocks = 0, bytes = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i] = templateStoreG_rows[i];  // with the data sizes worked out since
    if (rows[i].block == nullptr) continue;
    ++blocks;
    bytes += static_cast<DWORD>(rows[i].size);
  }
  as_UncountBlocks(blocks, bytes);
  for (size_t i = rows.size(); i < g_rowCount; ++i) LetBlockGo(templateStoreG_rows[i]);
  EmptyTable();
  return true;
}

bool ap_PutTemplateRowsBack(const std::vector<ApTemplateRow>& rows) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  if (g_rowCount != 0 || rows.size() > kMaxTemplateRows) return false;
  DWORD blocks = 0, bytes = 0;
  for (const ApTemplateRow& row : rows) {
    templateStoreG_rows[g_rowCount] = row;
    EnterNextRow(NameHash(row.name));
    if (row.block != nullptr) {
      ++blocks;
      bytes += static_cast<DWORD>(row.size);
    }
  }
  as_CountBlocks(blocks, bytes);
  return true;
}

void ap_LetTemplateRowsGo(std::vector<ApTemplateRow>& rows) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  for (const ApTemplateRow& row : rows) LetBlockGo(row, false);
  rows.clear();
}

void ap_SetRevisionLookup(ApRevisionLookup lookup) { g_revisionLookup = lookup; }

bool ap_HasOwnLookups() { return g_revisionLookup.load() != nullptr || g_verboseLookup.load() != nullptr; }

WORD ap_GetEffectiveRevision(WORD classId) {
  ApRevisionLookup lookup = g_revisionLookup.load();
  const WORD revision = lookup != nullptr ? lookup(classId) : as_GetEnabledClassRevision(classId, TRUE);
  return revision != 0 ? revision : 1;
}

void ap_SetVerboseLookup(ApVerboseLookup lookup) { g_verboseLookup = lookup; }

DWORD ap_GetVerboseFlags() {
  ApVerboseLookup lookup = g_verboseLookup.load();
  return lookup != nullptr ? lookup() : as_GetVerbose(nullptr);
}
