#include "attributes/StructureSizes.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "attributes/AttributeLayout.h"
#include "attributes/ClassRegistry.h"
#include "attributes/ObjectRegistration.h"
#include "attributes/TemplateLoader.h"
#include "attributes/TemplateStore.h"
#include "cip/CipConstants.h"
#include "cip/ClassNames.h"
#include "cip/ClassRevisions.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

constexpr WORD kLargestStructure = 8192;

// Errors counted by the checks since the last full run.
std::atomic<unsigned> g_errorTotal{0};

struct BuiltInSizes {
  WORD classId, classSize, instanceSize;
};
constexpr BuiltInSizes kBuiltIn[] = {
    {1, 2, 90},      {2, 0, 258},    {6, 4, 60},    {67, 6, 1894},  {100, 2, 1758}, {104, 20, 4194}, {105, 20, 878},
    {106, 10, 286},  {107, 10, 589}, {108, 14, 21}, {109, 10, 189}, {110, 10, 10},  {111, 2, 44},    {112, 10, 4372},
    {113, 0, 0},     {114, 10, 552}, {115, 2, 496}, {116, 2, 10},   {126, 10, 793}, {127, 2, 48},    {140, 6, 268},
    {141, 10, 318},  {142, 2, 103},  {162, 2, 132}, {163, 2, 60},   {172, 2, 32},   {176, 10, 1280}, {177, 10, 3666},
    {255, 14, 1765}, {790, 2, 62},   {791, 2, 141}, {792, 2, 101},  {793, 2, 64},   {794, 6, 25},
};
constexpr WORD kMessageClass = 141;

// The findings of the verification pass running on this thread, gathered to be written together at its end:
// written one by one, each took the library data lock twice, for every class at every start of the layer.
thread_local std::vector<std::string>* t_passFindings = nullptr;

// A finding is written even while the check keeps trace output suspended.
void WriteFinding(const std::string& line) {
  if (t_passFindings != nullptr) {
    try {
      t_passFindings->push_back(line);
      return;
    } catch (const std::bad_alloc&) {
      // Written at once: the lines gathered so far come after it.
    }
  }
  as_OutputLineWithTemporaryOutput(line.c_str());
}

// Gathers the findings of a pass on this thread while it lives (room made for about one a class); Write writes
// them in their order.
class GatheredFindings {
 public:
  explicit GatheredFindings(size_t classes) : outer_(t_passFindings) {
    try {
      lines_.reserve(classes);
    } catch (const std::bad_alloc&) {
      // Grown as the findings come.
    }
    t_passFindings = &lines_;
  }
  ~GatheredFindings() { t_passFindings = outer_; }
  GatheredFindings(const GatheredFindings&) = delete;
  GatheredFindings& operator=(const GatheredFindings&) = delete;
  // Writes the lines; `written` (when given) receives them.
  void Write(std::vector<std::string>* written) {
    t_passFindings = outer_;
    as_OutputLinesWithTemporaryOutput(lines_);
    if (written != nullptr) *written = std::move(lines_);
    lines_.clear();
  }

 private:
  std::vector<std::string>* outer_;
  std::vector<std::string> lines_;
};

// The element bytes of a known base type, 0 for any other.
WORD KnownElementBytes(WORD baseType) {
  switch (baseType) {
    case 0xC1:
    case 0xC2:
    case 0xD1:
    case 0xF80:
      return 1;  // BOOL, SINT, BYTE
    case 0xC3:
    case 0xD2:
      return 2;  // INT, WORD
    case 0xC4:
    case 0xCA:
    case 0xD3:
      return 4;  // DINT, REAL, DWORD
    case 0xC5:
    case 0xCB:
      return 8;  // LINT, LREAL
    case 0xF81:
    case 0xF82:
    case 0xF83:
      return 12;
    default:
      return 0;
  }
}

// The check of one class with the checker's sizes; answers the errors it added to the total.
unsigned CheckClass(OaStructureSizeChecker checker, WORD classId) {
  const unsigned before = g_errorTotal.load();
  WORD classSize = 0, instanceSize = 0;
  (checker != nullptr ? checker : &oa_CheckClassStructureSizes)(classId, &classSize, &instanceSize);
  if (classSize != 0 || instanceSize != 0) g_errorTotal += oa_VerifyStructureSizes(classId, classSize, instanceSize);
  return g_errorTotal.load() - before;
}

// Suspends trace output for a check when it is on.
class QuietCheck {
 public:
  QuietCheck() : suspended_(as_IsOutputEnabled() != 0) {
    if (suspended_) as_SuspendOutput();
  }
  ~QuietCheck() {
    if (suspended_) as_ResumeOutput();
  }
  QuietCheck(const QuietCheck&) = delete;
  QuietCheck& operator=(const QuietCheck&) = delete;

 private:
  bool suspended_;
};

WORD Clamp(unsigned errors) { return errors > 0xFFFF ? 0xFFFF : static_cast<WORD>(errors); }

}  // namespace

WORD oa_VerifyAllClassTemplates(OaStructureSizeChecker checker, std::vector<std::string>* findingsWritten) {
  if (oa_IsRegistrationHookSet()) {
    as_DebugStop(kStepShowCalls);
    oa_DisableRegistrationHook();
  }
  unsigned errors = 0;
  {
    QuietCheck quiet;
    ApTemplateDirectoryPin oneFolderForThePass;
    // Held for the whole pass: each class's load and size lookups take the template lock a dozen times, and
    // taking it again on the thread that holds it costs nothing. (The pass's findings take the library data
    // lock, which comes after this one.)
    std::lock_guard<std::recursive_mutex> templates(ap_TemplateLock());
    g_errorTotal = 0;
    const std::vector<WORD> list = oa_GetCurrentObjectList();
    GatheredFindings findings(list.size());
    errors += CheckClass(checker, cip::class_id::kIdentity);
    for (size_t i = 1; i < list.size(); ++i) errors += CheckClass(checker, list[i]);
    findings.Write(findingsWritten);
  }
  oa_EnableRegistrationHook();
  return Clamp(errors);
}

WORD oa_VerifyClassTemplate(OaStructureSizeChecker checker, WORD classId) {
  QuietCheck quiet;
  return Clamp(CheckClass(checker, classId));
}

void oa_CheckClassStructureSizes(WORD classId, WORD* classSize, WORD* instanceSize) {
  WORD registeredClass = 0, registeredInstance = 0;
  oa_GetRegisteredStructureSizes(classId, &registeredClass, &registeredInstance);
  if (classSize != nullptr) *classSize = registeredClass;
  if (instanceSize != nullptr) *instanceSize = registeredInstance;
  if (registeredClass == 0 && registeredInstance == 0) return;
  if (registeredClass >= kLargestStructure || registeredInstance >= kLargestStructure) as_DebugStop(kStepShowCalls);
  WORD builtInClass = 0, builtInInstance = 0;
  oa_BuiltInStructureSizes(classId, &builtInClass, &builtInInstance);
  const bool classLarger = builtInClass != 0 && registeredClass > builtInClass;
  const bool instanceLarger = builtInInstance != 0 && registeredInstance > builtInInstance;
  if (!classLarger && !instanceLarger) return;
  const WORD errors = oa_VerifyStructureSizes(classId, builtInClass, builtInInstance);
  if (errors == 0) return;
  oa_ReportRevisionSafety(classId);
  g_errorTotal += errors;
}

void oa_BuiltInStructureSizes(WORD classId, WORD* classSize, WORD* instanceSize) {
  WORD classBytes = 0, instanceBytes = 0;
  for (const BuiltInSizes& row : kBuiltIn) {
    if (row.classId != classId) continue;
    classBytes = row.classSize;
    instanceBytes = row.instanceSize;
    if (classId == kMessageClass && ap_GetEffectiveRevision(classId) >= 3) instanceBytes = 354;
  }
  if (classSize != nullptr) *classSize = classBytes;
  if (instanceSize != nullptr) *instanceSize = instanceBytes;
}

WORD oa_VerifyStructureSizes(WORD classId, WORD classSize, WORD instanceSize) {
  // A class without a template has the size 0 in both parts: its template is looked for once, not per part.
  const bool hasTemplate = ap_GetClassTemplate(classId, 0) != nullptr;
  const DWORD templateClass = hasTemplate ? oa_GetAttributeSetSize(classId, kClassAttributeSet) : 0;
  const DWORD templateInstance = hasTemplate ? oa_GetAttributeSetSize(classId, kInstanceAttributeSet) : 0;
  WORD errors = 0;
  const struct {
    const char* part;
    WORD given;
    DWORD needed;
  } parts[] = {{"Class", classSize, templateClass}, {"Instance", instanceSize, templateInstance}};
  for (const auto& part : parts) {
    if (part.given >= part.needed) continue;
    // The class's name is looked up only for a finding: most classes pass.
    const std::string head = FormatText("Error - %s %s:", as_ClassNameOrNumber(classId).c_str(), part.part);
    WriteFinding(FormatText("%-35s OA Structure Template %u - OALIB Table %u", head.c_str(), part.given,
                            static_cast<unsigned>(part.needed)));
    ++errors;
  }
  if (templateClass == 0 && templateInstance == 0) {
    // Written for most classes at every start when no template is installed: made without the formatter.
    std::string line = "CIP ";
    AppendPaddedDecimal(line, classId, 3);
    line += " Revision ";
    AppendPaddedDecimal(line, ap_GetEffectiveRevision(classId), 1);
    line += " ADF Template is Missing. CA & IA TableSize is 0!";
    WriteFinding(line);
  }
  return errors;
}

void oa_ReportRevisionSafety(WORD classId) {
  WriteFinding(FormatText("        Test Driver is%sRevision Safe!",
                          as_IsExactRevisionRequired(classId) != 0 ? " " : " * NOT * "));
}

WORD oa_SplitCipTypeWord(WORD typeWord, WORD* baseType, WORD* dimensionBits, WORD* structureBit) {
  const WORD base = typeWord & 0x1FFF;
  if (baseType != nullptr) *baseType = base;
  if (dimensionBits != nullptr) *dimensionBits = typeWord & 0x6000;
  if (structureBit != nullptr) *structureBit = typeWord & 0x8000;
  const WORD bytes = KnownElementBytes(base);
  return bytes != 0 ? bytes : 2;
}

WORD oa_BytesPerCipType(WORD typeWord) {
  const WORD bytes = KnownElementBytes(typeWord & 0x1FFF);
  if (bytes != 0) return bytes;
  as_DebugStop(kStepShowCalls);
  return 2;
}

bool oa_IsRevisionAbove5(const BYTE* identityRecord) {
  if (identityRecord == nullptr) return true;
  const BYTE major = identityRecord[6];
  const BYTE minor = identityRecord[7];
  return major > 5 || (major == 5 && minor >= 1);
}
