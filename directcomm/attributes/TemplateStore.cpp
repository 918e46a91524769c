// The class template table and the lookups the loader is given.
#include "attributes/TemplateStore.h"

#include <array>
#include <atomic>
#include <cstring>

#include "attributes/TemplateCache.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/Output.h"

namespace {

std::array<ApTemplateRow, kMaxTemplateRows> templateStoreG_rows{};
size_t g_rowCount = 0;
// Beside each row, its class and revision in one word and a hash of its name: a verification pass looks up
// and adds a row for every class, and scanning these packed words is a small part of scanning the rows.
std::array<DWORD, kMaxTemplateRows> g_rowKeys{};
std::array<DWORD, kMaxTemplateRows> g_rowNameHashes{};

DWORD RowKey(WORD classId, WORD revision) { return (DWORD{classId} << 16) | revision; }

DWORD NameHash(const char* name) {
  DWORD hash = 2166136261u;
  for (; *name != '\0'; ++name) hash = (hash ^ static_cast<BYTE>(*name)) * 16777619u;
  return hash;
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
  g_rowKeys[g_rowCount] = RowKey(classId, revision);
  g_rowNameHashes[g_rowCount] = nameHash;
  if (index != nullptr) *index = g_rowCount;
  ++g_rowCount;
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
  if (revision != 0) {
    const DWORD key = RowKey(classId, revision);
    for (size_t i = 0; i < g_rowCount; ++i)
      if (g_rowKeys[i] == key) return i;
    return g_rowCount;
  }
  size_t found = g_rowCount;
  for (size_t i = 0; i < g_rowCount; ++i) {
    if (templateStoreG_rows[i].classId != classId) continue;
    if (found == g_rowCount || templateStoreG_rows[i].revision > templateStoreG_rows[found].revision) found = i;
  }
  return found;
}

ApTemplateRow* ap_GetTemplateRow(size_t index) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  return index < g_rowCount ? &templateStoreG_rows[index] : nullptr;
}

size_t ap_CountTemplateRows() {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  return g_rowCount;
}

void ap_ClearTemplateTable() {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  // Blocks the verification pass loaded are kept for the next start.
  for (size_t i = 0; i < g_rowCount; ++i) {
    ApTemplateRow& row = templateStoreG_rows[i];
    if (row.block != nullptr && !ap_KeepTemplateBlock(row.block, row.classId, row.revision, row.cachedClassSize,
                                                      row.cachedInstanceSize))
      as_Free(row.block, static_cast<DWORD>(row.size));
  }
  templateStoreG_rows.fill(ApTemplateRow{});
  g_rowKeys.fill(0);
  g_rowNameHashes.fill(0);
  g_rowCount = 0;
}

void ap_SetRevisionLookup(ApRevisionLookup lookup) { g_revisionLookup = lookup; }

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
