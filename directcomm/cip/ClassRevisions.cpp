// The class revision table, the known classes and the class template table.
#include "cip/ClassRevisions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cip/ConfigRegistry.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/RowIndex.h"
#include "kpl/base/errors.h"

namespace {

// Class 0 marks a free row, so the entry for class 0 is kept under this id instead.
constexpr WORD kRowZeroClass = 0xFFFF;
constexpr size_t kRegistryRevisionText = 128;

// Keeps the revisions from the different origins side by side, so that setting one does not lose
// the others; Effective picks which one counts.
struct RevisionRow {
  WORD tableRevision;
  WORD explicitRevision;
  WORD registryRevision;
  WORD classId;  // 0: free row
  // Holds table, option, device or layer. The registry is not stored here as a source;
  // ReportedSource derives it from registryRevision.
  WORD source;
  BYTE exact;
  BYTE safe;
  char registryName[20];  // empty: none
};

struct BuiltInRevision {
  WORD classId;
  WORD revision;
};

// The 0xFFFF entry must stay first, because as_SetLayerClassRevision writes to row 0 directly. The
// order of the other entries carries no meaning.
constexpr BuiltInRevision kClassRevisionsBuiltIn[] = {
    {0xFFFF, 0}, {67, 3},  {100, 6},  {102, 3},  {104, 8},  {105, 12}, {106, 5},  {107, 7},        {108, 5},
    {109, 11},   {111, 2}, {112, 6},  {114, 5},  {116, 3},  {126, 9},  {133, 2},  {139, 4},        {141, 3},
    {142, 13},   {162, 3}, {163, 2},  {172, 5},  {176, 9}, {177, 22}, {178, 3}, {192, 2}, {244, 2},
    {245, 1},    {255, 4}, {768, 3},  {772, 4},  {790, 5},  {791, 5},  {792, 4},  {793, 3},        {794, 5},
    {811, 8},    {813, 2}, {817, 3},  {818, 3},  {820, 4},  {824, 6},  {893, 1},  {934, 1},        {935, 1},
    {936, 1},
};
// 46 of the 50 rows are filled from here, which leaves four for classes added by options or by the
// layer.
static_assert(sizeof kClassRevisionsBuiltIn / sizeof kClassRevisionsBuiltIn[0] == 46);
// Classes whose template revision must match the device's exactly.
constexpr WORD kExactClasses[] = {176, 177};

// The order does not matter, since as_FindNextKnownClass scans the whole list for the smallest id
// above its argument.
constexpr WORD kKnownClasses[] = {
    1,   2,   6,   67,  100, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 114, 115, 116,
    119, 126, 127, 139, 140, 141, 142, 162, 163, 170, 172, 176, 177, 178, 192, 772, 794, 792, 793,
    790, 791, 811, 813, 817, 818, 934, 935, 936, 820, 824, 878, 874, 113, 841, 888, 893, 1278, 255,
    240, 242, 165, 166, 164, 168, 128, 133, 167, 124, 245, 246, 71,  768, 826, 244,
};
static_assert(sizeof kKnownClasses / sizeof kKnownClasses[0] == 73);

RevisionRow g_classRevisionRows[kClassRevisionRows];
bool g_rowsReady = false;

// The rows by class. Rows are taken in order and keep their class until the table is filled again, so the
// index grows over the rows taken since it last looked: a start looks up the revision of every class several
// times.
RowIndex<7, BYTE> g_revisionRowByClass;
static_assert(RowIndex<7, BYTE>::kSlots >= 2 * kClassRevisionRows);
WORD g_indexedRevisionRows = 0;

BYTE& RevisionRowSlot(WORD classId) {
  return g_revisionRowByClass.SlotFor(classId,
                                      [classId](size_t row) { return g_classRevisionRows[row].classId == classId; });
}

// Stops at the first free row, so it depends on rows being taken without gaps. Both places that
// add a class take the first free row, and a row added since the last lookup is picked up by the
// next FindRow.
void IndexNewRevisionRows() {
  while (g_indexedRevisionRows < kClassRevisionRows && g_classRevisionRows[g_indexedRevisionRows].classId != 0) {
    BYTE& slot = RevisionRowSlot(g_classRevisionRows[g_indexedRevisionRows].classId);
    // Slots hold the row number plus one, so that 0 can mean "no row"; 50 rows fit a BYTE easily.
    // If a class stood in two rows, the earlier one would be found.
    if (slot == 0) slot = static_cast<BYTE>(g_indexedRevisionRows + 1);
    ++g_indexedRevisionRows;
  }
}
bool g_registryRead = false;
bool g_lowRevisionIgnored = false;
bool g_noRoomLeft = false;


// Rebuilds the rows and drops the index with them, as old slots would otherwise point at rows that
// may now hold another class or none. Only the built-in rows get a registry name here, so classes
// added later are passed over when the registry is read.
void FillBuiltInRows() {
  // Zero is meaningful in every field: the row is free, its source is the table, and it has no
  // registry revision or name.
  std::memset(g_classRevisionRows, 0, sizeof g_classRevisionRows);
  g_revisionRowByClass.Clear();
  g_indexedRevisionRows = 0;
  for (size_t i = 0; i < sizeof kClassRevisionsBuiltIn / sizeof kClassRevisionsBuiltIn[0]; ++i) {
    RevisionRow& row = g_classRevisionRows[i];
    row.classId = kClassRevisionsBuiltIn[i].classId;
    row.tableRevision = kClassRevisionsBuiltIn[i].revision;
    row.exact = std::find(std::begin(kExactClasses), std::end(kExactClasses), row.classId) != std::end(kExactClasses);
    // Class 67 gives "CIP067Revision", and row zero gives "CIP000Revision" rather than its stored
    // 65535. Even a five-digit class would make 16 characters, which fits the field.
    std::snprintf(row.registryName, sizeof row.registryName, "CIP%03uRevision",
                  row.classId == kRowZeroClass ? 0u : static_cast<unsigned>(row.classId));
  }
}

// Fills the table on first use, so lookups and options work without an explicit setup call.
RevisionRow* Rows() {
  if (!g_rowsReady) {
    FillBuiltInRows();
    g_rowsReady = true;
  }
  return g_classRevisionRows;
}

RevisionRow* FindRow(WORD classId) {
  // Free rows carry class 0, so looking it up could only match an unused row.
  if (classId == 0) return nullptr;
  RevisionRow* rows = Rows();
  IndexNewRevisionRows();
  const BYTE row = RevisionRowSlot(classId);
  return row != 0 ? &rows[row - 1] : nullptr;
}

RevisionRow* FirstFreeRow() {
  RevisionRow* rows = Rows();
  for (WORD i = 0; i < kClassRevisionRows; ++i)
    if (rows[i].classId == 0) return &rows[i];
  return nullptr;
}

// An explicit revision counts even when it is 0, because the source decides and not the value. For
// class 106 the table gives 5; a registry value of 6 makes it 6, and a device revision of 7 then
// makes it 7.
WORD Effective(const RevisionRow& row) {
  if (row.source != kRevisionFromTable) return row.explicitRevision;
  return row.registryRevision != 0 ? row.registryRevision : row.tableRevision;
}

WORD ReportedSource(const RevisionRow& row) {
  return row.source == kRevisionFromTable && row.registryRevision != 0 ? kRevisionFromRegistry : row.source;
}

const char* SourceText(WORD source) {
  switch (source) {
    case kRevisionFromOption: return "  CLA   ";
    case kRevisionFromDevice: return "  Auto  ";
    case kRevisionFromLayer: return "TzOnline";
    case kRevisionFromRegistry: return "Reg Key ";
    default: return " Table  ";
  }
}

// A decimal number of an option into 16 bits; false when it is out of range. No digits read as 0.
bool ParseOptionNumber(const std::string& text, WORD& value) {
  // strtoul sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number. The separate check against 0xFFFF catches values that fit an unsigned long but
  // not 16 bits, such as 70000.
  errno = 0;
  char* end = nullptr;
  const unsigned long number = std::strtoul(text.c_str(), &end, 10);
  if (errno == ERANGE || number > 0xFFFF) return false;
  value = static_cast<WORD>(number);
  return true;
}

// Splits the text after '#' at the first underscore: "#106_7" gives class 106 and revision 7.
// Without an underscore the whole body is the class and the revision stays 0.
void ApplyOption(const char* option) {
  const std::string body(option + 1);
  const size_t underscore = body.find('_');
  WORD classId = 0, revision = 0;
  if (!ParseOptionNumber(body.substr(0, underscore), classId) ||
      (underscore != std::string::npos && !ParseOptionNumber(body.substr(underscore + 1), revision))) {
    as_OutputLineF("Warning: Bad Class Revision Option %s!", option);
    return;
  }
  if (classId == 0) classId = kRowZeroClass;
  // Revision 0 has no effect for an ordinary class, but row zero can be set to 0 explicitly.
  if (revision == 0 && classId != kRowZeroClass) return;
  RevisionRow* rows = Rows();
  // Rows are taken without gaps, so reaching a free row proves that the class has none yet. A
  // single pass therefore either updates the existing row or adds a new one.
  for (WORD i = 0; i < kClassRevisionRows; ++i) {
    RevisionRow& row = rows[i];
    if (row.classId == classId) {
      // The lower limit of 2 applies only to classes being added; a class already in the table
      // accepts revision 1.
      row.explicitRevision = revision;
      row.source = kRevisionFromOption;
      return;
    }
    if (row.classId == 0) {
      if (revision < 2) {
        // Only noted here; as_DumpClassRevisionTable prints the warning along with the table.
        g_lowRevisionIgnored = true;
        return;
      }
      row.classId = classId;
      row.tableRevision = revision;
      row.explicitRevision = revision;
      row.source = kRevisionFromOption;
      return;
    }
  }
  // Reached only when all 50 rows belong to other classes. A revision too low to be added is
  // reported as such, not as a lack of room.
  if (revision < 2)
    g_lowRevisionIgnored = true;
  else
    g_noRoomLeft = true;
}

}  // namespace

WORD as_GetClassRevision(WORD classId) {
  const RevisionRow* row = FindRow(classId);
  return row != nullptr ? Effective(*row) : 0;
}

WORD as_GetEnabledClassRevision(WORD classId, BOOL checking) {
  if (!checking || classId == 0) return 1;
  const RevisionRow* row = FindRow(classId);
  return row != nullptr ? Effective(*row) : 1;
}

WORD as_GetBuiltInClassRevision(WORD classId, BOOL enabled) {
  if (!enabled) return 1;
  // Reads the constant list and not the live rows, so options, registry, device and layer do not
  // affect the answer.
  for (const BuiltInRevision& entry : kClassRevisionsBuiltIn)
    if (entry.classId == classId) return entry.revision;
  return 1;
}

BYTE as_IsExactRevisionRequired(WORD classId) {
  const RevisionRow* row = FindRow(classId);
  return row != nullptr ? row->exact : 0;
}

WORD as_ListRevisionClasses(WORD* classes) {
  const RevisionRow* rows = Rows();
  for (WORD i = 0; classes != nullptr && i < kClassRevisionRows; ++i) classes[i] = rows[i].classId;
  return kClassRevisionRows;
}

void as_GetClassRevisionRow(WORD index, WORD* classId, WORD* revision, WORD* source, WORD* registryRevision,
                            BYTE* exact, BYTE* safe, const char** registryName) {
  // An index out of range becomes a null row, which gives each output its empty value below.
  // Callers may pass null for outputs they do not want.
  const RevisionRow* row = index < kClassRevisionRows ? &Rows()[index] : nullptr;
  if (classId != nullptr) *classId = row != nullptr ? row->classId : 0;
  if (revision != nullptr) *revision = row != nullptr ? Effective(*row) : 0;
  if (source != nullptr) *source = row != nullptr ? ReportedSource(*row) : 0;
  if (registryRevision != nullptr) *registryRevision = row != nullptr ? row->registryRevision : 0;
  if (exact != nullptr) *exact = row != nullptr ? row->exact : 0;
  if (safe != nullptr) *safe = row != nullptr ? row->safe : 0;
  if (registryName != nullptr)
    *registryName = row != nullptr && row->registryName[0] != '\0' ? row->registryName : nullptr;
}

WORD as_SetAutoClassRevision(WORD classId, WORD revision) {
  RevisionRow* row = FindRow(classId);
  if (row == nullptr) return kClassRevisionRows;
  // Choices made by an option or the layer outrank the device. The caller can tell that its
  // revision was not taken because the answer differs from kRevisionFromDevice. An earlier device
  // revision is simply replaced.
  if (row->source == kRevisionFromOption || row->source == kRevisionFromLayer) return row->source;
  row->explicitRevision = revision;
  row->source = kRevisionFromDevice;
  return row->source;
}

void as_SetLayerClassRevision(WORD classId, WORD revision) {
  RevisionRow* row = FindRow(classId);
  if (row == nullptr) {
    // A new row also gets the revision as its table value. It has no registry name, and the index
    // learns of it at the next lookup.
    row = FirstFreeRow();
    if (row == nullptr) {
      as_OutputLine("Special Class Revision Table is Full!");
      return;
    }
    row->classId = classId;
    row->tableRevision = revision;
  }
  row->explicitRevision = revision;
  row->source = kRevisionFromLayer;
  // Each successful layer choice also sets row zero to revision 3, replacing what an option set
  // there. When the table is full the function has already returned, so row zero stays as it was.
  RevisionRow& rowZero = Rows()[0];
  rowZero.explicitRevision = 3;
  rowZero.source = kRevisionFromLayer;
}

void as_LoadClassRevisionsFromRegistry() {
  if (g_registryRead) return;
  // Set before reading, so values that are missing or fail to read are not tried again until
  // as_ResetClassRevisionTable clears the flag.
  g_registryRead = true;
  for (RevisionRow* row = Rows(); row != Rows() + kClassRevisionRows; ++row) {
    if (row->registryName[0] == '\0') continue;
    char text[kRegistryRevisionText];
    DWORD size = sizeof text;
    // Cleared first, so that a missing, empty or out-of-range value leaves the table revision in
    // effect.
    row->registryRevision = 0;
    const LONG result = as_ReadRegistryValue(row->registryName, text, &size);
    // The value did not fit the 128-byte buffer. After the debug stop it is treated as absent,
    // since only ERROR_SUCCESS leads to parsing.
    if (result == ERROR_MORE_DATA) as_DebugStop(kStepShowCalls);
    WORD value = 0;
    if (result == ERROR_SUCCESS && text[0] != '\0' && ParseOptionNumber(text, value)) row->registryRevision = value;
  }
}

void as_ApplyClassRevisionOptions(int argc, const char* const* argv) {
  // Position 0 is skipped as the program name. Options are applied in order, so for "#106_7
  // #106_8" class 106 ends with revision 8.
  for (int i = 1; argv != nullptr && i < argc; ++i)
    if (argv[i] != nullptr && argv[i][0] == '#') ApplyOption(argv[i]);
}

void as_DumpClassRevisionTable() {
  as_OutputLine("Special Class Revision Table");
  as_OutputLine("* Exact Revision Match Required");
  as_OutputLine("+ Test Driver is Revision Safe");
  as_OutputLine("");
  as_OutputLine(" Class    Set From  CIP Object     Key                  Class Revision from");
  as_OutputLine("Revision              Class        Name                 Registry Key");
  // The first free row ends the listing, which again depends on rows being taken without gaps.
  for (const RevisionRow* row = Rows(); row != Rows() + kClassRevisionRows && row->classId != 0; ++row) {
    as_OutputLineF("  %2d      %s    %5d%s%s    %-20s       %d", Effective(*row), SourceText(ReportedSource(*row)),
                   row->classId, row->exact ? " *" : "  ", row->safe ? " +" : "  ", row->registryName,
                   row->registryRevision);
  }
  if (g_lowRevisionIgnored) as_OutputLine("Object Revisions less than 2 are ignored!");
  if (g_noRoomLeft) as_OutputLine("There is no more room for additional CLA entries!");
}

// Answers the end of the gap after the given class: 2 gives 5, because the next known class is 6.
// When the next number is itself known, the class comes back unchanged, so 1 gives 1.
WORD as_FindNextKnownClass(WORD classId) {
  if (classId >= kHighestKnownClassLimit) return kHighestKnownClassLimit;
  // One above the limit serves as "none found". After 1278 no known class remains, so next stays
  // 1280 and the answer is 1279.
  WORD next = kHighestKnownClassLimit + 1;
  for (WORD known : kKnownClasses)
    if (known > classId && known < next) next = known;
  return next > kHighestKnownClassLimit ? kHighestKnownClassLimit : static_cast<WORD>(next - 1);
}

// Besides restoring the rows, this lets the registry be read again, and it drops revisions set by
// options, device and layer. Those must be applied again afterwards if still wanted.
void as_ResetClassRevisionTable() {
  FillBuiltInRows();
  g_rowsReady = true;
  g_registryRead = false;
  g_lowRevisionIgnored = false;
  g_noRoomLeft = false;
}

