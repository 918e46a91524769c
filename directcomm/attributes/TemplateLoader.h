// Loading class templates on demand and reading their tables by class, revision and attribute set.
// Revision 0 everywhere means the class's effective revision; `instanceFlag` non-zero selects the instance
// attributes, 0 the class attributes.
#pragma once
#include <string>
#include <vector>

#include "attributes/ClassTemplate.h"
#include "attributes/TemplateParser.h"

// Results of ap_LoadClassTemplate (besides 4, 5 and 6 from the class template table).
inline constexpr WORD kLoadDone = 0;
inline constexpr WORD kLoadExists = 1;
inline constexpr WORD kLoadFailed = 0xFFFF;

// Called with the class number after every successful load (the object library registers the class).
using ApRegistrationHook = void (*)(WORD classId);
void ap_SetRegistrationHook(ApRegistrationHook hook);
ApRegistrationHook ap_GetRegistrationHook();

// The template of a class at a revision, loaded first when the table has no row for it; null when the load
// fails.
const OaClassTemplate* ap_GetClassTemplate(WORD classId, WORD revision);
// Loads one template and enters it in the table: 0 loaded, 1 already there (nothing read), 0xFFFF missing,
// unreadable or fatally wrong, or 4, 5, 6 from the table. Calls the registration hook after a load.
WORD ap_LoadClassTemplate(WORD classId, WORD revision);
// The two passes over one file. `classObject` true names the file after the class, false after class-only
// set `classId`. Gives the template block, its size and the template's name. 0 or 0xFFFF.
WORD ap_LoadAttributeFile(WORD classId, WORD revision, bool classObject, OaClassTemplate** block, size_t* size,
                          std::string* name, ApClassOnlySet* set);
// Both passes over a template text held in memory: the first checks and counts, the second fills one block
// of counted memory sized by the first. Gives the block, its size and the ".ASANAME" text; 0 or 0xFFFF.
WORD ap_ParseTemplateText(const ApTemplateText& text, ApClassOnlySet& set, OaClassTemplate** block, size_t* size,
                          std::string* displayName);
// The file name and extension of a template; 0 when the file exists in the template folder (the name is
// written to the trace), 0xFFFF without a message when it does not.
WORD ap_BuildTemplateFileName(std::string& name, std::string& extension, WORD classId, WORD revision, bool classObject);

const OaAttributeEntry* oa_GetAttributeTable(WORD classId, WORD revision, WORD instanceFlag);
WORD oa_CountAttributes(WORD classId, WORD revision, WORD instanceFlag);
WORD oa_CountClassAttributes(WORD classId, WORD instanceFlag);
AdfOpsMask oa_GetClassAttributeOpsMask(WORD classId, WORD revision, WORD instanceFlag, WORD attribute);
// The attribute's first field, null when absent.
const OaFieldDescriptor* as_FindTemplateAttribute(WORD classId, WORD revision, WORD instanceFlag, WORD attribute);
// Attribute numbers in Get Attributes All order (the filtered form without attributes flagged UN), and in
// table order closed by 0x7FFF; each answers how many numbers it listed (without the 0x7FFF).
WORD as_ListGetAllAttributes(WORD classId, WORD revision, WORD instanceFlag, std::vector<WORD>& list);
WORD as_ListGetAllAttributesFiltered(WORD classId, WORD revision, WORD instanceFlag, std::vector<WORD>& list);
WORD as_ListTemplateAttributes(WORD classId, WORD revision, WORD instanceFlag, std::vector<WORD>& list);

// The cached data size of the class (instanceFlag 0) or instance attributes of a template row: 0 when there
// is no row or nothing is cached. Setting answers 0 when there is no row, else 1.
DWORD ap_GetCachedDataSize(WORD classId, WORD revision, WORD instanceFlag);
WORD ap_SetCachedDataSize(WORD classId, WORD revision, WORD instanceFlag, DWORD size);

// The display name of a class: its template's name, else "Class(<number>)".
std::string oa_ClassDisplayName(WORD classId);
