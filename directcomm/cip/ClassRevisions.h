// The class revision table: per CIP class the revision of the attribute template to use and where it came
// from (built-in table, registry value "CIPnnnRevision", '#' option, device, layer), the list of known
// classes, and the class template table that holds the loaded attribute templates.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

inline constexpr WORD kClassRevisionRows = 50;
inline constexpr WORD kClassTemplateRows = 300;
inline constexpr WORD kHighestKnownClassLimit = 1279;

// Sources of a revision.
inline constexpr WORD kRevisionFromTable = 0;  // the table (or the registry)
inline constexpr WORD kRevisionFromOption = 1;  // a '#' option ("CLA")
inline constexpr WORD kRevisionFromDevice = 2;  // read from the device ("Auto")
inline constexpr WORD kRevisionFromLayer = 3;   // chosen by the communication layer
inline constexpr WORD kRevisionFromRegistry = 4;  // reported by as_GetClassRevisionRow only

// The effective revision (explicit when a source is set, else the registry's when not 0, else the table's);
// 0 for a class without row.
WORD as_GetClassRevision(WORD classId);
// 1 when checking is off or the class is 0; else the effective revision, 1 without row.
WORD as_GetEnabledClassRevision(WORD classId, BOOL checking);
// The built-in revision (1 for classes outside the table, 0 for 0xFFFF); 1 when not enabled.
WORD as_GetBuiltInClassRevision(WORD classId, BOOL enabled);
BYTE as_IsExactRevisionRequired(WORD classId);
// Copies the class of every row (0 for free rows) when given an array of 50; answers 50.
WORD as_ListRevisionClasses(WORD* classes);
// What is asked of a row; an index of 50 or more leaves every output 0 (the name null).
void as_GetClassRevisionRow(WORD index, WORD* classId, WORD* revision, WORD* source, WORD* registryRevision,
                            BYTE* exact, BYTE* safe, const char** registryName);
// A revision read from the device: kept unless an option or the layer set one (that source is answered);
// answers the source, or 50 for a class without row.
WORD as_SetAutoClassRevision(WORD classId, WORD revision);
// A revision chosen by the layer; a class without row takes the first free row.
void as_SetLayerClassRevision(WORD classId, WORD revision);
// Reads the registry revisions of every named row, once per process.
void as_LoadClassRevisionsFromRegistry();
// The '#' options ("#106_7": class 106, revision 7) of the arguments from position 1.
void as_ApplyClassRevisionOptions(int argc, const char* const* argv);
void as_DumpClassRevisionTable();
// For a class below 1,279 the number just below the next known class above it; else 1,279.
WORD as_FindNextKnownClass(WORD classId);
// Back to the built-in table (registry revisions unread, warnings clear).
void as_ResetClassRevisionTable();

// ---- Class template table ----
struct AsClassTemplate {
  char className[41];
  WORD classId;
  WORD revision;
  void* attributes;  // counted memory of attributeListSize bytes, owned by the table
  WORD attributeListSize;
  WORD classDataSize;
  WORD instanceDataSize;
};
// Adds a row that takes ownership of the attribute list; answers its index, or 0xFFFF when the table is full
// (the list is then freed).
WORD as_AddClassTemplate(const char* className, WORD classId, WORD revision, void* attributes,
                         WORD attributeListSize);
// The row's index; revision 0 takes the row of the class with the highest revision; the row count when none.
WORD as_FindClassTemplate(WORD classId, WORD revision);
AsClassTemplate* as_GetClassTemplate(WORD index);
WORD as_GetClassTemplateCount();
const char* as_GetClassTemplateName(WORD classId, WORD revision);
// Frees every row's attribute list and empties the table.
void as_ClearClassTemplateTable();
