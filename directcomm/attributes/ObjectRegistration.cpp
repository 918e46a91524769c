/*
 * Decides which classes get registered and runs a registrar for each. The classes come from the
 * explicit list while one is set, otherwise from the model matching the configured text. A start
 * registers the identity object first and then walks the list through the registrar table; a later
 * single registration goes through oa_RegisterClassObject, which adds a template check. The
 * explicit flag and its classes share one lock, and the list has to be set before the start's
 * registration to take effect there.
 */
#include "attributes/ObjectRegistration.h"

#include <mutex>

#include "attributes/ClassRegistry.h"
#include "attributes/ControllerModels.h"
#include "attributes/StructureSizes.h"
#include "attributes/TemplateStore.h"
#include "cip/CipConstants.h"
#include "cip/ClassRevisions.h"
#include "cip/ConfigBlock.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "cip/Output.h"

namespace {

constexpr size_t kObjectRegistrationModelTextChars = 256;

// The classes of the explicit object revision list, set by the application at the layer's start.
std::mutex g_explicitLock;
// Kept apart from the vector because an explicit list of no classes is valid and differs from
// having no explicit list.
bool g_explicitSet = false;
std::vector<WORD> g_explicitClasses;

// Only reports a mismatch; registration goes on afterwards.
void CheckDefaultListSize() {
  if (oa_GetDefaultObjectList()[0] == kDefaultObjectListCount) return;
  as_OutputLine("ERROR: Bad AC Object List size!");
  as_DebugStop(kStepShowCalls);
}

std::string ConfiguredModelText() {
  // Zeroed, so the text is empty if the call writes nothing.
  char text[kObjectRegistrationModelTextChars + 1] = {};
  as_GetVolCommSetup(nullptr, text, sizeof text);
  return text;
}

bool RevisionTableLists(WORD classId) {
  WORD classes[kClassRevisionRows];
  as_ListRevisionClasses(classes);
  for (WORD listed : classes)
    if (listed == classId) return true;
  return false;
}

}  // namespace

std::vector<WORD> oa_GetCurrentObjectList() {
  {
    std::lock_guard<std::mutex> lock(g_explicitLock);
    if (g_explicitSet) {
      // Built in the same counted form as the model lists: classes 1 and 245 give {2, 1, 245}. The
      // caller gets a copy, so it can walk the list after the lock is released.
      std::vector<WORD> list{static_cast<WORD>(g_explicitClasses.size())};
      list.insert(list.end(), g_explicitClasses.begin(), g_explicitClasses.end());
      return list;
    }
  }
  const WORD* list = oa_GetModelObjectList(oa_FindControllerModel(ConfiguredModelText().c_str()));
  // The count word is copied too: a count of 3 yields 4 words.
  return std::vector<WORD>(list, list + 1 + list[0]);
}

int oa_RegisterControllerObjects() {
  CheckDefaultListSize();
  oa_RegisterIdentityObject(ConfiguredModelText().c_str());
  const std::vector<WORD> list = oa_GetCurrentObjectList();
  size_t rows = 0;
  const OaRegistrarEntry* table = oa_GetRegistrarTable(&rows);
  return oa_RegisterObjectList(list.data(), table, rows);
}

int oa_RegisterObjectList(const WORD* list, const OaRegistrarEntry* table, size_t rows) {
  if (list == nullptr) return -1;
  if (list[0] > kMaxObjectListClasses) {
    as_OutputLineF("ERROR: Object list of %u classes is longer than %u!", list[0], kMaxObjectListClasses);
    return -1;
  }
  // Results are ignored here: a missing or failing registrar is traced by the call and the
  // remaining classes still get their turn.
  for (WORD i = 1; i <= list[0]; ++i) oa_CallClassRegistrar(list[i], table, rows);
  return 0;
}

int oa_CallClassRegistrar(WORD classId, const OaRegistrarEntry* table, size_t rows) {
  const OaRegistrar registrar = oa_FindRegistrar(classId, table, rows);
  if (registrar == nullptr) {
    as_OutputLineF("Class Object Number %d not found in OACOF table!", classId);
    return -1;
  }
  const int result = registrar();
  if (result != 0) as_OutputLineF("Class Object Number %d Registration Failed!", classId);
  return result;
}

int oa_RegisterClassObject(WORD classId) {
  if (oa_IsClassRegistered(classId)) return classId;
  // The template lock sits between the two library locks: the size check below reads template rows.
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return -1;
  std::lock_guard<std::recursive_mutex> templates(ap_TemplateLock());
  AsLockGuard data;
  if (!data.Held()) return -1;
  as_OutputLine("Registering Object in OA");
  CheckDefaultListSize();
  if (classId == cip::class_id::kIdentity) {
    oa_RegisterIdentityObject(ConfiguredModelText().c_str());
    return 0;
  }
  size_t rows = 0;
  const OaRegistrarEntry* table = oa_GetRegistrarTable(&rows);
  const int result = oa_CallClassRegistrar(classId, table, rows);
  // A failed registrar's result goes back as it is, and the template is not checked.
  if (result != 0) return result;
  return oa_VerifyClassTemplate(nullptr, classId);
}

WORD oa_SetObjectRevisionList(const WORD* pairs) {
  if (pairs == nullptr || pairs[0] > kMaxExplicitPairs) return 0xFFFF;
  {
    std::lock_guard<std::mutex> lock(g_explicitLock);
    g_explicitSet = true;
    g_explicitClasses.clear();
    // Pair i has its class at 1 + 2 * i and its revision right after: {2, 1, 5, 245, 4} gives the
    // classes 1 and 245.
    for (WORD i = 0; i < pairs[0]; ++i) g_explicitClasses.push_back(pairs[1 + 2 * i]);
  }
  if (pairs[0] != 0) oa_LoadExplicitRevisionTable(pairs);
  return 0;
}

void oa_LoadExplicitRevisionTable(const WORD* pairs) {
  if (pairs == nullptr || pairs[0] > kMaxExplicitPairs) return;
  for (WORD i = 0; i < pairs[0]; ++i) {
    const WORD classId = pairs[1 + 2 * i];
    const WORD revision = pairs[2 + 2 * i];
    // Pairs skipped here change no revision, yet their classes stay in the object list that
    // oa_SetObjectRevisionList stored.
    if (classId != 0 && classId != 0xFFFF && revision != 0 && RevisionTableLists(classId))
      as_SetLayerClassRevision(classId, revision);
  }
  as_OutputLine("");
  as_OutputLine("Explicitly Loading Revision Table...");
  as_OutputLine("");
  as_DumpClassRevisionTable();
}

// Revisions already applied from the list are not taken back here.
void oa_ClearObjectRevisionList() {
  std::lock_guard<std::mutex> lock(g_explicitLock);
  g_explicitSet = false;
  g_explicitClasses.clear();
}

bool oa_HasExplicitObjectList() {
  std::lock_guard<std::mutex> lock(g_explicitLock);
  return g_explicitSet;
}
