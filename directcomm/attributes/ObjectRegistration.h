// Registering the classes of the configured controller model through their registrars, the registration
// hook of templates loaded later, and the explicit object revision list that replaces the model's classes.
#pragma once
#include <cstddef>
#include <vector>

#include "attributes/ClassRegistrars.h"

// Registers the identity object with the configured model text, then every class of the current object list
// through OACOF. 0, or -1 when there is no list.
int oa_RegisterControllerObjects();
// Registers each class of a counted list in order; 0, or -1 for a list of more than 511 classes (nothing is
// registered then).
inline constexpr WORD kMaxObjectListClasses = 511;
int oa_RegisterObjectList(const WORD* list, const OaRegistrarEntry* table, size_t rows);
// Calls the class's registrar: its result (0 success; a failure is traced), or -1 when no row has the class.
int oa_CallClassRegistrar(WORD classId, const OaRegistrarEntry* table, size_t rows);
// The registration hook: a class registered already gives its number; class 1 registers the identity object
// (0); any other class runs its registrar and, when that succeeded, the size check of the class (the number
// of errors).
int oa_RegisterClassObject(WORD classId);

// The classes to register: the explicit list when one is set, else the configured model's list (the default
// row's when no row has the model text).
std::vector<WORD> oa_GetCurrentObjectList();

// The explicit list: a count followed by that many (class, revision) pairs. Stores the classes as the object
// list and applies the revisions to the class revision table: 0, or 0xFFFF (nothing changed) for 256 pairs
// or more. A list of 0 pairs leaves only the identity object to register. Null is refused (0xFFFF).
inline constexpr WORD kMaxExplicitPairs = 255;
WORD oa_SetObjectRevisionList(const WORD* pairs);
// Sets each pair's revision as the layer's choice for classes the revision table lists, then dumps the table.
void oa_LoadExplicitRevisionTable(const WORD* pairs);
// Forgets the explicit list: the model's list applies again.
void oa_ClearObjectRevisionList();
bool oa_HasExplicitObjectList();
