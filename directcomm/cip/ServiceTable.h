// The service table: CIP service codes (with the object class for class-specific codes) mapped to the
// library's internal service codes and to service names, and back. Codes below 0x32 are common services,
// looked up by code alone; codes from 0x32 up are class-specific, looked up by code and class.
//
// The table is built at library start, before the layer's threads run, and read only afterwards; a lookup
// that finds it empty builds it on the caller's thread.
#pragma once
#include "kpl/base/types.h"

inline constexpr WORD kCommonServiceClass = 0xFFFF;  // class of the common services
inline constexpr WORD kFirstClassSpecificService = 0x32;

struct AsServiceEntry {
  WORD externalCode;  // the CIP service code
  WORD internalCode;
  WORD classId;       // 0xFFFF for the common services, 0 for rows that serve no class
  WORD nameIndex;     // into the name array
};

// Adds a row; answers 0, or 0xFFFF when the row contradicts the table (the same service code and class
// twice, or an internal code given to a second service). A contradiction is traced, sets the table's error
// flag and is counted as an internal error; once the flag is set, nothing more is added.
WORD as_AddServiceEntry(WORD externalCode, const char* name, WORD classId, WORD internalCode);
// Builds the whole table (nothing when it has rows); answers 0, or 0xFFFF when it is contradictory: the
// library then refuses to start.
WORD as_BuildServiceTable();
// Frees the table and resets its counts and error flag.
void as_FreeServiceTable();
// The library stop's release: a table of the built-in rows alone stays for the next build (and its lookups
// still answer), its memory out of the count until then; any other table is freed.
void as_ReleaseServiceTable();

// The first row's name for the code (and, from 0x32, the class); "<Unknown Service>" when none.
const char* as_GetServiceName(WORD classId, WORD serviceCode);
// The service code of the first row with that internal code; 0 when none.
WORD as_GetExternalServiceCode(WORD internalCode);
// Below 0x32 the internal code of the first row with the service code; from 0x32, when class-specific codes
// are allowed, that of the row with the code and class; else 0.
WORD as_GetInternalServiceCode(BOOL classSpecificAllowed, WORD classId, WORD serviceCode);
// The internal code of a packet's service byte (reply bit removed) for the class; the service byte goes to
// `service` when given. 0 for an empty packet.
WORD as_GetPacketInternalService(WORD classId, const BYTE* packet, size_t length, BYTE* service);

struct AsServiceTableState {
  WORD rows;
  WORD internalCodes;  // distinct internal codes
  WORD names;          // distinct names
  bool error;
};
AsServiceTableState as_GetServiceTableState();
// The row at an index (null past the end) and its name.
const AsServiceEntry* as_GetServiceEntry(WORD index, const char** name);
