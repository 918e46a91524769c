#include "attributes/KeptStart.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "attributes/ClassRegistrars.h"
#include "attributes/ClassRegistry.h"
#include "attributes/ObjectRegistration.h"
#include "attributes/StructureSizes.h"
#include "attributes/TemplateStore.h"
#include "cip/ClassRevisions.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"

namespace {

// What a start's registration and verification depend on.
struct StartInputs {
  std::string directory;
  ULONGLONG listing = 0;  // the pinned listing of a folder (none for no folder)
  std::vector<DWORD> revisions;  // each revision table row: class and effective revision, then the exact flag
  std::vector<WORD> objects;
  std::string keptModelText;
  DWORD verbose = 0;
  bool operator==(const StartInputs&) const = default;
};

// False when the start cannot be compared with another: its folder listing cannot answer, lookups of a
// test's own decide, loaded templates are dumped, or the hook is set (the pass counts an internal error).
// Reads under the caller's folder pin.
bool ReadInputs(StartInputs& inputs) {
  if (ap_HasOwnLookups() || oa_IsRegistrationHookSet()) return false;
  inputs.verbose = ap_GetVerboseFlags();
  if ((inputs.verbose & kVerboseTemplateDump) != 0) return false;
  inputs.directory = ap_GetTemplateDirectory();
  if (!inputs.directory.empty()) {
    inputs.listing = ap_PinnedListingGeneration();
    if (inputs.listing == 0) return false;
  }
  inputs.revisions.reserve(2 * kClassRevisionRows);
  for (WORD row = 0; row < kClassRevisionRows; ++row) {
    WORD classId = 0, revision = 0;
    BYTE exact = 0;
    as_GetClassRevisionRow(row, &classId, &revision, nullptr, nullptr, &exact, nullptr, nullptr);
    inputs.revisions.push_back((DWORD{classId} << 16) | revision);
    inputs.revisions.push_back(exact);
  }
  inputs.objects = oa_GetCurrentObjectList();
  inputs.keptModelText = oa_GetKeptModelText();
  return true;
}

struct Kept {
  enum class State { None, Live, Aside };
  State state = State::None;
  StartInputs inputs;
  std::vector<OaClassRegistration> registrations;
  std::vector<ApTemplateRow> templateRows;  // Live: the table's first rows; Aside: taken out of the table
  std::vector<std::string> findings;

  ~Kept() {
    // At the process's end: the blocks set aside are nobody else's.
    if (state == State::Aside)
      for (const ApTemplateRow& row : templateRows) as_FreeUncounted(row.block);
  }
  void Forget() {
    if (state == State::Aside) ap_LetTemplateRowsGo(templateRows);
    state = State::None;
    inputs = StartInputs{};
    registrations.clear();
    templateRows.clear();
    findings.clear();
  }
};

std::mutex g_keptLock;

Kept& TheKept() {
  static Kept kept;
  return kept;
}

// Puts the kept start back into the empty tables; false (nothing changed) when they are not empty.
bool PutBack(const Kept& kept) {
  if (oa_CountClassRegistrations() != 0 || !ap_PutTemplateRowsBack(kept.templateRows)) return false;
  oa_PutClassRegistrationsBack(kept.registrations);
  as_OutputLinesWithTemporaryOutput(kept.findings);
  oa_EnableRegistrationHook();
  return true;
}

}  // namespace

void oa_RegisterAndVerifyAtStart() {
  std::lock_guard<std::mutex> lock(g_keptLock);
  // One folder and one listing for the comparison and the pass.
  ApTemplateDirectoryPin pin;
  StartInputs inputs;
  const bool comparable = ReadInputs(inputs);
  Kept& kept = TheKept();
  if (kept.state == Kept::State::Aside && comparable && inputs == kept.inputs && PutBack(kept)) {
    kept.state = Kept::State::Live;
    return;
  }
  kept.Forget();

  const bool emptyBefore = oa_CountClassRegistrations() == 0 && ap_CountTemplateRows() == 0;
  const WORD internalErrors = as_GetInternalErrorCount();
  const DWORD texts = as_CountTextsOffered();
  oa_RegisterControllerObjects();
  // A registration that had anything to say (a registrar missing or failing) is done again at every start.
  const bool quietRegistration = as_CountTextsOffered() == texts;
  std::vector<std::string> findings;
  // The rows are copied as the pass leaves them: no other thread's load comes between.
  std::lock_guard<std::recursive_mutex> templates(ap_TemplateLock());
  oa_VerifyAllClassTemplates(&oa_CheckClassStructureSizes, &findings);
  if (!comparable || !emptyBefore || !quietRegistration || as_GetInternalErrorCount() != internalErrors) return;
  inputs.keptModelText = oa_GetKeptModelText();  // the first registration of the process keeps it
  kept.state = Kept::State::Live;
  kept.inputs = std::move(inputs);
  kept.registrations = oa_CopyClassRegistrations();
  kept.templateRows = ap_CopyTemplateRows();
  kept.findings = std::move(findings);
}

void oa_PutStartAside() {
  std::lock_guard<std::mutex> lock(g_keptLock);
  Kept& kept = TheKept();
  if (kept.state == Kept::State::Live && ap_TakeTemplateRowsAside(kept.templateRows)) {
    kept.state = Kept::State::Aside;
    return;
  }
  kept.Forget();
}

void oa_ForgetKeptStart() {
  std::lock_guard<std::mutex> lock(g_keptLock);
  TheKept().Forget();
}

bool oa_IsStartSetAside() {
  std::lock_guard<std::mutex> lock(g_keptLock);
  return TheKept().state == Kept::State::Aside;
}
