// Loading templates: two passes over one read of the file, one block per template, the table row, the
// class-only set entered as a template of its own, and the registration hook.
#include "attributes/TemplateLoader.h"

#include <atomic>
#include <cstring>

#include "attributes/TemplateCache.h"
#include "attributes/TemplateStore.h"
#include "cip/CountedMemory.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

// Atomic because ap_SetRegistrationHook and ap_LoadClassTemplate use it without taking the
// template lock. Null, the starting value, means no call is made after a load.
std::atomic<ApRegistrationHook> g_registrationHook{nullptr};

// A revision other than 0 passes through unchanged, so a caller may resolve first and hand the
// result to FindRow, which resolves again.
WORD Resolve(WORD classId, WORD revision) { return revision != 0 ? revision : ap_GetEffectiveRevision(classId); }

const ApTemplateRow* FindRow(WORD classId, WORD revision) {
  return ap_GetTemplateRow(ap_FindTemplateRow(classId, Resolve(classId, revision)));
}

// `name` and `extension` are filled in before the checks, so they are set even when the answer is
// kLoadFailed. An empty directory fails before the disk is asked.
WORD BuildFileName(const std::string& directory, std::string& name, std::string& extension, WORD classId, WORD revision,
                   bool classObject) {
  name = ap_TemplateFileName(classId, revision, classObject);
  extension = kTemplateExtension;
  if (directory.empty() || !ap_TemplateFileExists(directory + name + extension)) return kLoadFailed;
  as_OutputLine((name + extension).c_str());
  return 0;
}

void DumpLoadedTemplate(const ApTemplateRow& row) {
  // The value returned here has to go back to as_EndTemporaryOutput, so nothing between the two
  // calls may return early.
  const WORD temporary = as_BeginTemporaryOutput();
  as_OutputLine("");
  as_OutputLineF("%-39s Class %03u Revision %u Size %zu", row.name, row.classId, row.revision, row.size);
  ap_DumpClassAttributes(row.block, row.name);
  as_EndTemporaryOutput(temporary);
}

// Enters a class-only set read by this load as pseudo-class 4096 + n: a header of its own that lends the
// loading template's class table. Later templates naming the set use it instead of reading the set again.
void EnterClassOnlySet(int number, const OaClassTemplate* loaded) {
  // Failing here or at the row below is silent: the template that read the set stays loaded, and
  // only the shared entry is absent.
  auto* header = static_cast<OaClassTemplate*>(as_Alloc(sizeof(OaClassTemplate)));
  if (header == nullptr) return;
  // The pointer is borrowed, not copied: the set's row is usable only as long as the loading
  // template's block exists.
  header->classTable = loaded->classTable;
  header->instanceTable = nullptr;
  size_t index = 0;
  const std::string name = FormatText("CIP Class Only Attributes #%d", number);
  // Sets are entered at revision 1, the revision SetLendsTable looks for. With a base of 4096, set
  // 3 becomes class 4099.
  if (ap_AddTemplateRow(name.c_str(), static_cast<WORD>(kClassOnlySetBase + number), 1, &index) != kRowAdded) {
    // The header belongs to this function until a row takes it, so a refused row means freeing it
    // here with the size it was allocated with.
    as_Free(header, sizeof(OaClassTemplate));
    return;
  }
  // The recorded size covers the header alone; the class table is part of the other template's
  // block.
  ap_SetTemplateRowBlock(index, header, sizeof(OaClassTemplate));
}

// The table's class-only set `number` lends `table` now (a kept block that borrowed it may come back).
bool SetLendsTable(int number, const OaAttributeEntry* table) {
  const ApTemplateRow* row =
      ap_GetTemplateRow(ap_FindTemplateRow(static_cast<WORD>(kClassOnlySetBase + number), 1));
  // Compares addresses, not contents: a set read again into another block does not match, even
  // with identical attributes.
  return row != nullptr && row->block != nullptr && row->block->classTable == table;
}

// The block the last start loaded for the class, when its files are unchanged and the set it borrowed is the
// same one now.
bool TakeKeptBlock(const std::string& directory, WORD classId, WORD revision, ApKeptTemplate& kept) {
  if (!ap_TakeKeptTemplate(directory, classId, revision, kept)) return false;
  // A block that borrowed no set depends on no other block and can be used at once.
  if (kept.borrowedSetTable == nullptr || SetLendsTable(kept.setNumber, kept.borrowedSetTable)) return true;
  // Its set was loaded anew: the block goes, the template is read again.
  ap_KeepTemplateBlock(kept.block, classId, revision);
  ap_DropKeptTemplates();
  return false;
}

// The caller holds the template lock and has already resolved the revision. A block comes from the
// kept ones or from the file, then gets its row, and only after that is its class-only set
// entered.
WORD LoadLocked(WORD classId, WORD revision) {
  // The search answers an index; one below the row count means the template is already there.
  if (ap_FindTemplateRow(classId, revision) < ap_CountTemplateRows()) return kLoadExists;
  const std::string directory = ap_GetTemplateDirectory();
  ApKeptTemplate loaded;
  const bool fromKeep = !directory.empty() && TakeKeptBlock(directory, classId, revision, loaded);
  ApClassOnlySet set;
  if (!fromKeep) {
    // When TakeKeptBlock refused a block, `loaded` may still hold that block's values. This call
    // resets block and size before anything can fail, and the name and set fields are replaced on
    // success.
    const WORD read = ap_LoadAttributeFile(classId, revision, true, &loaded.block, &loaded.size, &loaded.name, &set);
    if (read != 0) return read;
    loaded.setNumber = set.number;
    loaded.setRead = set.read;
    // Remembered so that a later TakeKeptBlock can check that the set still lends this very table.
    loaded.borrowedSetTable = set.shared ? set.sharedTable : nullptr;
  }
  size_t index = 0;
  const WORD added = ap_AddTemplateRow(loaded.name.c_str(), classId, revision, &index);
  if (added != kRowAdded) {
    // Without a row the block has no owner. A kept block goes back with its cached sizes and is
    // freed only if it is not accepted; a freshly read one is freed directly.
    if (!fromKeep || !ap_KeepTemplateBlock(loaded.block, classId, revision, loaded.classSize, loaded.instanceSize))
      as_Free(loaded.block, static_cast<DWORD>(loaded.size));
    return added;
  }
  ap_SetTemplateRowBlock(index, loaded.block, loaded.size);
  if (fromKeep) {
    // The data sizes cached for a kept block are carried over to its new row.
    ApTemplateRow* row = ap_GetTemplateRow(index);
    row->cachedClassSize = loaded.classSize;
    row->cachedInstanceSize = loaded.instanceSize;
  } else {
    const std::string templateFile = directory + ap_TemplateFileName(classId, revision, true) + kTemplateExtension;
    // Stays empty unless this load read the set file itself; a set shared from the table names no
    // file here.
    const std::string setFile = set.read ? set.text.directory + set.text.name + set.text.extension : std::string();
    ap_NoteLoadedTemplate(directory, classId, revision, loaded, templateFile, setFile);
  }
  if ((ap_GetVerboseFlags() & kVerboseTemplateDump) != 0) DumpLoadedTemplate(*ap_GetTemplateRow(index));
  // Applies to kept blocks too: one that read its set in an earlier load enters the set again,
  // since its own table is the one being lent.
  if (loaded.setRead) EnterClassOnlySet(loaded.setNumber, loaded.block);
  return kLoadDone;
}

}  // namespace

void ap_SetRegistrationHook(ApRegistrationHook hook) { g_registrationHook = hook; }
ApRegistrationHook ap_GetRegistrationHook() { return g_registrationHook.load(); }

WORD ap_BuildTemplateFileName(std::string& name, std::string& extension, WORD classId, WORD revision,
                              bool classObject) {
  return BuildFileName(ap_GetTemplateDirectory(), name, extension, classId, revision, classObject);
}

// Both passes work on the same text and the same `set`, so what the first leaves in `set` is seen
// by the second. The outputs are cleared first, so a failure leaves a null block and size 0.
WORD ap_ParseTemplateText(const ApTemplateText& text, ApClassOnlySet& set, OaClassTemplate** block, size_t* size,
                          std::string* displayName) {
  if (block != nullptr) *block = nullptr;
  if (size != nullptr) *size = 0;
  ApTemplatePass counting(ApTemplatePass::Mode::Counting, text, set);
  if (!counting.Run()) return kLoadFailed;
  as_OutputLineF("%u Lines Processed", static_cast<unsigned>(counting.linesRead()));
  as_OutputLine("Allocating Memory");

  const size_t blockSize = ap_TemplateBlockSize(counting.counts());
  // as_Alloc takes a 32-bit size. A larger one would be cut by the cast and give too small a
  // block, so it is treated like a failed allocation.
  BYTE* memory = blockSize <= 0xFFFFFFFFu ? static_cast<BYTE*>(as_Alloc(static_cast<DWORD>(blockSize))) : nullptr;
  if (memory == nullptr) {
    // Reported through the counting pass because Report prints only in that mode.
    counting.Report("Memory Allocation Failure", kSeverityFatal);
    return kLoadFailed;
  }
  as_OutputLine("Loading Attributes Into Memory");
  ApTemplatePass loading(ApTemplatePass::Mode::Loading, text, set);
  // The second pass needs the block and the first pass's counts before Run starts filling.
  loading.SetBlock(memory, blockSize, counting.counts());
  if (!loading.Run()) {
    as_Free(memory, static_cast<DWORD>(blockSize));
    return kLoadFailed;
  }
  // On success the caller owns the block and frees it with the size given. With a null `block` the
  // text is only checked and the memory is released here.
  if (block != nullptr)
    *block = reinterpret_cast<OaClassTemplate*>(memory);
  else
    as_Free(memory, static_cast<DWORD>(blockSize));
  if (size != nullptr) *size = blockSize;
  if (displayName != nullptr) *displayName = loading.displayName();
  return 0;
}

WORD ap_LoadAttributeFile(WORD classId, WORD revision, bool classObject, OaClassTemplate** block, size_t* size,
                          std::string* name, ApClassOnlySet* set) {
  if (block != nullptr) *block = nullptr;
  if (size != nullptr) *size = 0;
  ApClassOnlySet localSet;
  if (set == nullptr) set = &localSet;
  ApTemplateText text;
  text.directory = ap_GetTemplateDirectory();
  // Without a folder there is no file to look for, nor a name to make (the verification pass at every start
  // asks for every class).
  if (text.directory.empty()) return kLoadFailed;
  if (BuildFileName(text.directory, text.name, text.extension, classId, revision, classObject) != 0) return kLoadFailed;

  as_OutputLineF("PreProcessing File %s%s", text.name.c_str(), text.extension.c_str());
  as_OutputLocked(" for Memory Usage");
  const std::string file = text.directory + text.name + text.extension;
  switch (ap_ReadTemplateText(text)) {
    case ApReadResult::Ok: break;
    case ApReadResult::Missing:
    case ApReadResult::CannotOpen:
      // A pass made only for its Report, in counting mode so that the message is printed. Report
      // cuts the whole line at 127 characters, so a long path may be shortened.
      ApTemplatePass(ApTemplatePass::Mode::Counting, text, *set).Report("Cannot Open File " + file, kSeverityFatal);
      return kLoadFailed;
    case ApReadResult::TooLarge:
      ApTemplatePass(ApTemplatePass::Mode::Counting, text, *set)
          .Report(FormatText("File %s Exceeds %zu Bytes", file.c_str(), kMaxTemplateFileBytes), kSeverityFatal);
      return kLoadFailed;
  }
  std::string displayName;
  if (ap_ParseTemplateText(text, *set, block, size, &displayName) != 0) return kLoadFailed;
  // The name from the text wins. Without one, class 7 becomes "CIP Class Object 007" and
  // class-only set 7 "CIP Class Only Attributes #7".
  if (name != nullptr) {
    *name = !displayName.empty() ? displayName
            : classObject        ? FormatText("CIP Class Object %03u", classId)
                                 : FormatText("CIP Class Only Attributes #%u", classId);
  }
  return 0;
}

WORD ap_LoadClassTemplate(WORD classId, WORD revision) {
  revision = Resolve(classId, revision);
  WORD result;
  {
    // The lock covers the row check and the entry together, so two threads cannot both load the
    // same template. This scope ends before the hook is called.
    std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
    result = LoadLocked(classId, revision);
  }
  // Only a new load calls the hook; kLoadExists does not. The row is complete by then, so the hook
  // can look the class up.
  if (result == kLoadDone)
    if (ApRegistrationHook hook = g_registrationHook.load()) hook(classId);
  return result;
}

const OaClassTemplate* ap_GetClassTemplate(WORD classId, WORD revision) {
  // Resolved once, so that both searches and the load use the same revision.
  revision = Resolve(classId, revision);
  if (const ApTemplateRow* row = FindRow(classId, revision)) return row->block;
  ap_LoadClassTemplate(classId, revision);
  // The second search decides, not the load's result: a template entered meanwhile by another
  // thread is found as well.
  const ApTemplateRow* row = FindRow(classId, revision);
  return row != nullptr ? row->block : nullptr;
}

// Asking for a table may load the template, and the functions below that go through here share
// that effect. The result points into the template's block and is not a copy.
const OaAttributeEntry* oa_GetAttributeTable(WORD classId, WORD revision, WORD instanceFlag) {
  const OaClassTemplate* classTemplate = ap_GetClassTemplate(classId, revision);
  if (classTemplate == nullptr) return nullptr;
  return instanceFlag != 0 ? classTemplate->instanceTable : classTemplate->classTable;
}

WORD oa_CountAttributes(WORD classId, WORD revision, WORD instanceFlag) {
  return oa_CountTableEntries(oa_GetAttributeTable(classId, revision, instanceFlag));
}

WORD oa_CountClassAttributes(WORD classId, WORD instanceFlag) { return oa_CountAttributes(classId, 0, instanceFlag); }

AdfOpsMask oa_GetClassAttributeOpsMask(WORD classId, WORD revision, WORD instanceFlag, WORD attribute) {
  return oa_GetAttributeOpsMask(oa_GetAttributeTable(classId, revision, instanceFlag), attribute);
}

const OaFieldDescriptor* as_FindTemplateAttribute(WORD classId, WORD revision, WORD instanceFlag, WORD attribute) {
  const OaAttributeEntry* entry =
      oa_FindAttributeEntry(oa_GetAttributeTable(classId, revision, instanceFlag), attribute);
  return entry != nullptr ? &entry->field : nullptr;
}

WORD as_ListGetAllAttributes(WORD classId, WORD revision, WORD instanceFlag, std::vector<WORD>& list) {
  return oa_ListGetAllOrder(oa_GetAttributeTable(classId, revision, instanceFlag), false, list);
}

WORD as_ListGetAllAttributesFiltered(WORD classId, WORD revision, WORD instanceFlag, std::vector<WORD>& list) {
  return oa_ListGetAllOrder(oa_GetAttributeTable(classId, revision, instanceFlag), true, list);
}

WORD as_ListTemplateAttributes(WORD classId, WORD revision, WORD instanceFlag, std::vector<WORD>& list) {
  return oa_ListTableOrder(oa_GetAttributeTable(classId, revision, instanceFlag), list);
}

// Looks only at rows already in the table; unlike the attribute functions above, it does not load
// a template.
DWORD ap_GetCachedDataSize(WORD classId, WORD revision, WORD instanceFlag) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  const ApTemplateRow* row = FindRow(classId, revision);
  if (row == nullptr) return 0;
  return instanceFlag != 0 ? row->cachedInstanceSize : row->cachedClassSize;
}

WORD ap_SetCachedDataSize(WORD classId, WORD revision, WORD instanceFlag, DWORD size) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  ApTemplateRow* row = ap_GetTemplateRow(ap_FindTemplateRow(classId, Resolve(classId, revision)));
  if (row == nullptr) return 0;
  (instanceFlag != 0 ? row->cachedInstanceSize : row->cachedClassSize) = size;
  return 1;
}

// The name is copied into the returned string while the lock is held. A class without a row is not
// loaded for its name.
std::string oa_ClassDisplayName(WORD classId) {
  std::lock_guard<std::recursive_mutex> lock(ap_TemplateLock());
  if (const ApTemplateRow* row = ap_GetTemplateRow(ap_FindTemplateRow(classId, 0))) return row->name;
  return FormatText("Class(%u)", classId);
}
