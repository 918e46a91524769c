// Where the object attribute library keeps its loaded templates and what it asks of the rest of the layer:
// the class template table (one row per class and revision, holding the template's memory block, whose size
// is not bounded to 16 bits: a template of many attributes exceeds 64 KiB with 64-bit references), the
// class's effective revision (the class revision table), the verbose flags and the folder of the template
// files (the configuration block). Each lookup can be replaced, which the tests do.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "attributes/ClassTemplate.h"

inline constexpr size_t kMaxTemplateRows = 300;
inline constexpr size_t kTemplateNameChars = 39;
inline constexpr WORD kClassOnlySetBase = 4096;  // class-only set n is entered as pseudo-class 4096 + n

struct ApTemplateRow {
  char name[kTemplateNameChars + 1];
  WORD classId;
  WORD revision;
  OaClassTemplate* block;  // counted memory of `size` bytes
  size_t size;
  DWORD cachedClassSize;     // 0 until computed
  DWORD cachedInstanceSize;  // 0 until computed
};

// Results of adding a row.
inline constexpr WORD kRowAdded = 0;
inline constexpr WORD kRowTableFull = 4;
inline constexpr WORD kRowDuplicate = 5;  // same name, class and revision
inline constexpr WORD kRowNameOfOtherClass = 6;

// The lock of the template table and of every load. It is taken after the log file lock and before the
// library data lock.
std::recursive_mutex& ap_TemplateLock();

// Adds a row {name (cut to 39 characters), class, revision} without a block; `index` receives its index.
// With 300 rows present writes "FATAL: Internal Registry Table Too Small!" and answers 4.
WORD ap_AddTemplateRow(const char* name, WORD classId, WORD revision, size_t* index);
void ap_SetTemplateRowBlock(size_t index, OaClassTemplate* block, size_t size);
// The row of a class and revision; revision 0 takes the row of the class with the highest revision. Answers
// the row count when there is none.
size_t ap_FindTemplateRow(WORD classId, WORD revision);
ApTemplateRow* ap_GetTemplateRow(size_t index);
size_t ap_CountTemplateRows();
// Frees every row's block (with its recorded size; those the verification pass loaded are kept for the next
// start, TemplateCache.h) and empties the table.
void ap_ClearTemplateTable();
// The table's rows, copied (the blocks stay the table's).
std::vector<ApTemplateRow> ap_CopyTemplateRows();
// A stop that keeps the table's first rows for the next start: while they are still `rows` (the same class,
// revision and block, in that order) they are taken out as they are now into `rows` (their blocks out of the
// counted memory, the caller's until put back or let go), the rows after them are let go as
// ap_ClearTemplateTable lets them go, and the table is left empty. False, the table untouched, when they
// differ.
bool ap_TakeTemplateRowsAside(std::vector<ApTemplateRow>& rows);
// Puts rows taken aside back as the rows of an empty table (their blocks counted again); false, nothing done,
// when the table holds a row.
bool ap_PutTemplateRowsBack(const std::vector<ApTemplateRow>& rows);
// Lets rows taken aside go as ap_ClearTemplateTable lets its rows go (out of the count as they are), and
// empties `rows`.
void ap_LetTemplateRowsGo(std::vector<ApTemplateRow>& rows);

// The effective revision of a class (never 0): the class revision table's, with revision checking, unless a
// lookup is installed.
using ApRevisionLookup = WORD (*)(WORD classId);
void ap_SetRevisionLookup(ApRevisionLookup lookup);
WORD ap_GetEffectiveRevision(WORD classId);
// The verbose flags of the default configuration block, unless a lookup is installed; flag 0x10 dumps every
// loaded template.
inline constexpr DWORD kVerboseTemplateDump = 0x10;
using ApVerboseLookup = DWORD (*)();
void ap_SetVerboseLookup(ApVerboseLookup lookup);
DWORD ap_GetVerboseFlags();
// True while a revision or verbose lookup of its own is installed.
bool ap_HasOwnLookups();

// The folder of the template files in Windows form with a trailing backslash: the one set here (tests), else
// the configuration's ADF template directory, else the default folder.
void ap_SetTemplateDirectory(const std::string& folder);
std::string ap_GetTemplateDirectory();
// While one lives on a thread, that thread works the template folder out once and reuses it, and looks for
// files in it in one listing of the folder, taken at the first look: a verification pass looks for every
// class's template, and each look would otherwise probe the file system again. The next pin sees the folder
// as it is then.
class ApTemplateDirectoryPin {
 public:
  ApTemplateDirectoryPin();
  ~ApTemplateDirectoryPin();
  ApTemplateDirectoryPin(const ApTemplateDirectoryPin&) = delete;
  ApTemplateDirectoryPin& operator=(const ApTemplateDirectoryPin&) = delete;
};
// True when the Windows-form path names an existing file (not a folder).
bool ap_TemplateFileExists(const std::string& path);
// What tells one version of a file from the next: its size, last write and change times.
struct ApFileStamp {
  ULONGLONG size = 0;
  ULONGLONG lastWrite = 0;
  ULONGLONG created = 0;
  bool operator==(const ApFileStamp&) const = default;
};
// The stamp of a file in the pinned folder, as its listing saw it; false without a pin, for a file outside
// the pinned folder, or for one the listing does not hold.
bool ap_PinnedTemplateStamp(const std::string& path, ApFileStamp& stamp);
// Whether a pin lives on this thread.
bool ap_IsTemplateFolderPinned();
// The listing the pin answers from, by a number no other listing of the process gets (a listing is kept for
// the next pins while its folder's change notification hears nothing, so two pins with the same number saw
// the same stamps); 0 without a pin or a listing that answers.
ULONGLONG ap_PinnedListingGeneration();
// "<host exe dir>\comm\" when that folder holds CIP001R01V01.ADF; empty otherwise.
std::string ap_DefaultTemplateDirectory();
// While one lives on a thread, that thread looks for the default folder once, at the first ask, and reuses the
// answer: a layer start asks at its beginning and, without a configured folder, again in its verification
// pass, and a look that finds nothing lists a folder of the file system. The next scope looks again.
class ApDefaultDirectoryScope {
 public:
  ApDefaultDirectoryScope();
  ~ApDefaultDirectoryScope();
  ApDefaultDirectoryScope(const ApDefaultDirectoryScope&) = delete;
  ApDefaultDirectoryScope& operator=(const ApDefaultDirectoryScope&) = delete;
};
// The folder of the host executable with a trailing backslash, in Windows form.
std::string ap_HostExecutableFolder();
