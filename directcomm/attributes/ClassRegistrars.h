// The class registrars: one routine per CIP class that the object attribute library models. A registrar
// records the attribute property flags and member element counts that the class's templates leave open,
// registers the class's structure sizes and sample-data filler, sets its attribute locator and, for a few
// classes, names write services whose fragmented data travels in the request only. The OACOF table maps a
// class number to its registrar.
#pragma once
#include <cstddef>
#include <string>

#include "kpl/base/types.h"

// Takes no arguments; 0 for success, any other value for failure.
using OaRegistrar = int (*)();

struct OaRegistrarEntry {
  WORD classId;
  OaRegistrar registrar;
};

inline constexpr size_t kRegistrarRows = 72;

// The OACOF table, 72 rows in its fixed order; `rows` receives 72.
const OaRegistrarEntry* oa_GetRegistrarTable(size_t* rows);
// The registrar of the first row with the class, null when no row has it.
OaRegistrar oa_FindRegistrar(WORD classId, const OaRegistrarEntry* table, size_t rows);

// The write services whose fragmented data travels in the request only (internal service codes). Adding:
// 0xFFFF for code 0 or a full list (19 codes), else 0 (a listed code is not added again). The list lives as
// long as the process.
inline constexpr size_t kMaxFragmentedWriteServices = 19;
WORD oa_AddFragmentedWriteService(WORD serviceCode);
WORD oa_IsFragmentedWriteService(WORD serviceCode);
// Empties the list (tests).
void oa_ResetFragmentedWriteServices();

// Registers the identity object (class 1) outside the table. The first call while no model text is kept
// keeps the text (at most 79 characters): the sample identity is chosen by it. Class 1 gets its structure
// sizes and filler and, when that registration succeeded, its locator.
void oa_RegisterIdentityObject(const char* modelText);
// The kept model text (empty until the identity object was registered).
std::string oa_GetKeptModelText();
// Forgets the kept model text (tests).
void oa_ForgetKeptModelText();
