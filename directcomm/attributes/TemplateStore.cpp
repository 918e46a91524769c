// The class template table and the lookups the loader is given.
#include "attributes/TemplateStore.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "attributes/TemplateCache.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/CountedMemory.h"
#include "cip/Output.h"

namespace {

std::array<ApTemplateRow, kMaxTemplateRows> templateStoreG_rows{};
size_t g_rowCount = 0;
// Where the rows are, so that the lookups every class's verification makes at every start do not walk the
// table: the first row of a class and revision, the row of a class's highest revision (the first of equals),
// and the rows of a name in table order (keyed by the row's own stored name).
std::unordered_map<DWORD, size_t> g_rowOfClassAndRevision;
std::unordered_map<WORD, size_t> g_latestRowOfClass;
std::unordered_map<std::string_view, std::vector<size_t>> g_rowsOfName;

DWORD ClassAndRevision(WORD classId, WORD revision) { return (DWORD{classId} << 16) | revision; }

void IndexRow(size_t index) {
  const ApTemplateRow& row = templateStoreG_rows[index];
  g_rowOfClassAndRevision.emplace(ClassAndRevision(row.classId, row.revision), index);
  const auto [latest, fresh] = g_latestRowOfClass.emplace(row.classId, index);
  if (!fresh && row.revision > templateStoreG_rows[latest->second].revision) latest->second = index;
  g_rowsOfName[std::string_view(row.name)].push_back(index);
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
  if (const auto named = g_rowsOfName.find(std::string_view(stored)); named != g_rowsOfName.end()) {
    for (const size_t i : named->second) {
      if (templateStoreG_rows[i].classId != classId) return kRowNameOfOtherClass;
      if (templateStoreG_rows[i].revision == revision) return kRowDuplicate;
    }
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
  IndexRow(g_rowCount++);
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
  if (revision == 0) {
    const auto latest = g_latestRowOfClass.find(classId);
    return latest != g_latestRowOfClass.end() ? latest->second : g_rowCount;
  }
  const auto found = g_rowOfClassAndRevision.find(ClassAndRevision(classId, revision));
  return found != g_rowOfClassAndRevision.end() ? found->second : g_rowCount;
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
    if (row.block != nullptr && !ap_KeepTemplateBlock(row.block, row.cachedClassSize, row.cachedInstanceSize))
      as_Free(row.block, static_cast<DWORD>(row.size));
  }
  std::fill_n(templateStoreG_rows.begin(), g_rowCount, ApTemplateRow{});
  g_rowCount = 0;
  g_rowOfClassAndRevision.clear();
  g_latestRowOfClass.clear();
  g_rowsOfName.clear();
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
