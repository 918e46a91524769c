/*
 * Keeps the registered classes in a fixed array under one mutex, with the used rows packed at the
 * front and counted. A class must be registered before its locator can be set, and lookups hand
 * out copies, so no caller holds a pointer into the array. The whole set of rows can also be
 * copied out and later put back into an empty registry.
 */
#include "attributes/ClassRegistry.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "attributes/ObjectRegistration.h"
#include "attributes/TemplateLoader.h"

namespace {

// Rows are filled from the first; the registry lock is taken last of all the layer's locks.
std::mutex classRegistryG_lock;
std::array<OaClassRegistration, kClassRegistryRows> g_rows{};
size_t g_count = 0;

// The caller must hold classRegistryG_lock, and may use the pointer only while holding it. Unused
// rows are not searched, so their zeroed class numbers cannot match class 0.
OaClassRegistration* FindLocked(WORD classId) {
  for (size_t i = 0; i < g_count; ++i)
    if (g_rows[i].classId == classId) return &g_rows[i];
  return nullptr;
}

void RegistrationHook(WORD classId) { oa_RegisterClassObject(classId); }

}  // namespace

WORD oa_RegisterClassStructure(WORD classId, WORD instanceSize, WORD classSize, OaSampleFiller filler) {
  std::lock_guard<std::mutex> lock(classRegistryG_lock);
  // Tested before the row limit, so a known class gets its own number back even from a full
  // registry. Its first sizes and filler stay.
  if (FindLocked(classId) != nullptr) return classId;
  if (g_count == kClassRegistryRows) return kRegistryFull;
  g_rows[g_count++] = {classId, instanceSize, classSize, filler, nullptr};
  return 0;
}

WORD oa_SetClassLocator(WORD classId, OaAttributeLocator locator) {
  std::lock_guard<std::mutex> lock(classRegistryG_lock);
  OaClassRegistration* row = FindLocked(classId);
  if (row == nullptr || row->locator != nullptr) return 1;
  row->locator = locator;
  return 0;
}

bool oa_FindClassRegistration(WORD classId, OaClassRegistration* row) {
  std::lock_guard<std::mutex> lock(classRegistryG_lock);
  const OaClassRegistration* found = FindLocked(classId);
  if (found != nullptr && row != nullptr) *row = *found;
  return found != nullptr;
}

bool oa_IsClassRegistered(WORD classId) { return oa_FindClassRegistration(classId, nullptr); }

WORD oa_GetRegisteredStructureSizes(WORD classId, WORD* classSize, WORD* instanceSize) {
  // Zeroed here because a failed lookup leaves the row untouched; that is what makes both sizes 0
  // for an unknown class.
  OaClassRegistration row{};
  const bool found = oa_FindClassRegistration(classId, &row);
  if (classSize != nullptr) *classSize = row.classSize;
  if (instanceSize != nullptr) *instanceSize = row.instanceSize;
  return found ? 0 : 1;
}

size_t oa_CountClassRegistrations() {
  std::lock_guard<std::mutex> lock(classRegistryG_lock);
  return g_count;
}

std::vector<OaClassRegistration> oa_CopyClassRegistrations() {
  std::lock_guard<std::mutex> lock(classRegistryG_lock);
  return std::vector<OaClassRegistration>(g_rows.begin(), g_rows.begin() + g_count);
}

bool oa_PutClassRegistrationsBack(const std::vector<OaClassRegistration>& rows) {
  std::lock_guard<std::mutex> lock(classRegistryG_lock);
  // Checked before anything is copied, so a refusal leaves the registry unchanged.
  if (g_count != 0 || rows.size() > g_rows.size()) return false;
  std::copy(rows.begin(), rows.end(), g_rows.begin());
  g_count = rows.size();
  return true;
}

void oa_ClearClassRegistry() {
  {
    std::lock_guard<std::mutex> lock(classRegistryG_lock);
    g_rows.fill({});
    g_count = 0;
  }
  // Runs after the block above has released the registry lock, so that lock is not held while the
  // loader's hook and the object list are reset.
  oa_DisableRegistrationHook();
  oa_ClearObjectRevisionList();
}

void oa_EnableRegistrationHook() { ap_SetRegistrationHook(&RegistrationHook); }
void oa_DisableRegistrationHook() { ap_SetRegistrationHook(nullptr); }
bool oa_IsRegistrationHookSet() { return ap_GetRegistrationHook() != nullptr; }
