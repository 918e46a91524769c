// The templates the start's verification pass loaded, kept for the next start of the process. The layer is
// started and stopped around every call, and each start loads the template of every class: a block whose
// files are unchanged (same folder, class, revision, and the stamps the pinned folder's listing gives the
// template file and the class-only set file it read) is handed back instead of being read and parsed again.
// A kept block leaves the counted memory at the stop and comes back into it when it is handed back. All
// calls are made under ap_TemplateLock().
#pragma once
#include <string>

#include "attributes/ClassTemplate.h"

// A block the table takes back, with what its load gave besides: the row's name, and the class-only set the
// template read itself (`setNumber` then names it) or borrowed (`borrowedSetTable` then is the table).
struct ApKeptTemplate {
  OaClassTemplate* block = nullptr;
  size_t size = 0;
  std::string name;
  int setNumber = 0;
  bool setRead = false;
  const OaAttributeEntry* borrowedSetTable = nullptr;
  // The class and instance data sizes the table worked out from the block (0 until then): they follow from the
  // block alone, so a block handed back brings them and the start's size check does not work them out again.
  DWORD classSize = 0;
  DWORD instanceSize = 0;
};

// Notes a block just loaded under a folder pin, to be kept at the stop: its files' stamps are looked up in
// the pin's listing (nothing is noted when either is missing there, or was written less than 2 s ago: a
// second write within the file system's clock tick would leave the stamp as it is).
void ap_NoteLoadedTemplate(const std::string& directory, WORD classId, WORD revision, const ApKeptTemplate& loaded,
                           const std::string& templateFile, const std::string& setFile);
// The kept block of a class and revision whose files the pin's listing shows unchanged, taken out of the
// keep and counted again (and noted to be kept at the next stop); false when there is none. A block found
// stale is freed.
bool ap_TakeKeptTemplate(const std::string& directory, WORD classId, WORD revision, ApKeptTemplate& kept);
// The table lets a block go (the one of its row for the class and revision), with the data sizes it worked out
// for it: kept (and no longer counted) when it was noted, else false and the caller frees it. `counted` false:
// the block is out of the count already.
bool ap_KeepTemplateBlock(const OaClassTemplate* block, WORD classId, WORD revision, DWORD classSize = 0,
                          DWORD instanceSize = 0, bool counted = true);
// Frees every kept block.
void ap_DropKeptTemplates();
