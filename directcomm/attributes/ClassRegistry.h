// The class registry of the object attribute library: per CIP class the sizes of its two OA structures (the
// image of one instance and the image of the class object), its sample-data filler and its attribute
// locator, as the class's registrar declared them. Also the registration hook through which a template loaded
// after the library's start registers its class.
#pragma once
#include <cstddef>
#include <vector>

#include "kpl/base/types.h"

// Fills an instance structure (and, when given, the class structure) with recognisable sample values for the
// instance number; true when it wrote anything. Each routine is given the room of both structures.
using OaSampleFiller = bool (*)(BYTE* classStructure, size_t classSize, BYTE* instanceStructure, size_t instanceSize,
                                WORD instance);
// Where the variable-length text of an attribute lies in an instance structure: the addresses of its length
// field and its first character (both null for an attribute the locator does not serve, or without a
// structure), and always the list of attributes it serves with the list's size in bytes.
using OaAttributeLocator = void (*)(WORD attribute, BYTE* structure, BYTE** lengthField, BYTE** text,
                                    const WORD** served, size_t* servedBytes);

struct OaClassRegistration {
  WORD classId;
  WORD instanceSize;  // bytes of the OA structure of one instance
  WORD classSize;     // bytes of the OA structure of the class object
  OaSampleFiller filler;
  OaAttributeLocator locator;  // set at most once
};

inline constexpr size_t kClassRegistryRows = 200;
inline constexpr WORD kRegistryFull = 0xFFFF;

// Registers the class's structure sizes and filler (no locator yet): 0; the class number itself when the
// class is registered already; 0xFFFF when all 200 rows are taken.
WORD oa_RegisterClassStructure(WORD classId, WORD instanceSize, WORD classSize, OaSampleFiller filler);
// 0 when stored; 1 when the class is not registered or has a locator already.
WORD oa_SetClassLocator(WORD classId, OaAttributeLocator locator);
// A copy of the class's row; false when the class is not registered.
bool oa_FindClassRegistration(WORD classId, OaClassRegistration* row);
bool oa_IsClassRegistered(WORD classId);
// 0 with both sizes; 1 (both sizes 0) when the class is not registered.
WORD oa_GetRegisteredStructureSizes(WORD classId, WORD* classSize, WORD* instanceSize);
size_t oa_CountClassRegistrations();
// The rows, copied; and rows put back as the rows of an empty registry (false, nothing done, when a class is
// registered).
std::vector<OaClassRegistration> oa_CopyClassRegistrations();
bool oa_PutClassRegistrationsBack(const std::vector<OaClassRegistration>& rows);
// Empties every row, clears the registration hook and forgets the explicit object list (last library stop).
void oa_ClearClassRegistry();

// The registration hook: while enabled, every template the loader reads registers its class
// (oa_RegisterClassObject).
void oa_EnableRegistrationHook();
void oa_DisableRegistrationHook();
bool oa_IsRegistrationHookSet();
