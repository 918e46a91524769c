// The nested start and stop of the request library and of the attribute library above it. Only the first
// start and the last stop do work: the first creates the two library locks, checks the sizes of the basic
// types, builds the service table and registers the controller's class templates; the last frees the tables,
// reports memory and registry keys left open, and closes the locks. Without an open packet log each writes
// what happens into a temporary log, deleted again when nothing followed its header.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// The attribute library: as_InitLibrary / as_ExitLibrary with the name.
WORD InitAttributeLibrary(const char* name);
WORD UninitAttributeLibrary(const char* name);

// 0, or the failure of the request library start (the counters are then left unchanged and nothing stays
// set up): 0xFFFF for a lock that cannot be made or a contradictory service table, else the number of type
// size errors.
WORD as_InitLibrary(const char* name);
// The answer of as_StopLibraryNested; a stopped library answers 0.
WORD as_ExitLibrary(const char* name);

WORD as_StartLibraryNested();
// 1 when memory was left allocated at the last stop, else 0.
WORD as_StopLibraryNested(const char* name);

// One basic type of the library and the size it must have.
struct AsTypeSize {
  const char* name;
  size_t size;
  size_t required;
};
// Writes "Error at <type> - ASLIB Typedef Size is <size> but MUST be <required>" for each row that differs;
// answers their count. Without rows: the library's own types.
WORD as_CheckTypeSizes(const AsTypeSize* rows = nullptr, size_t count = 0);

// The counters of the two libraries (attribute, request).
WORD as_GetAttributeLibraryCount();
WORD as_GetRequestLibraryCount();
