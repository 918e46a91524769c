// The fields of a stored browse target the layer reads itself when no client library is at hand (test mode
// 1): the record's layout is the client library's (commserver/DtlLibrary.h). Stored bytes come from the
// configuration and are read only within their count.
#pragma once
#include <cstddef>
#include <string>

#include "commserver/DtlLibrary.h"
#include "kpl/base/types.h"

struct StoredTargetFields {
  DWORD driverId = 0;  // at byte 4, or at byte 8 when that is 0
  std::string serverName;
  std::string driverName;
  BYTE pathLength = 0;
  BYTE path[dtl::kDtsaMaxPath] = {};
};

// S_OK, or E_FAIL (fields untouched) for null bytes, a field beyond `count`, or a path longer than a DTSA
// holds. Each name ends at its terminator, its room or the stored bytes, whichever comes first.
HRESULT ReadStoredTarget(const BYTE* bytes, size_t count, StoredTargetFields* fields);

// The server the record names, or the edition's own server when it names none.
std::string StoredTargetServer(const StoredTargetFields& fields);
// A layer DTSA of the path kind with the record's driver id, control 0 and path bytes; null when none can be
// made. Freed with FreeDtsa.
void* CreateStoredTargetDtsa(const StoredTargetFields& fields);
