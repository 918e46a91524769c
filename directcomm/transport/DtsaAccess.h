// The accessors of a DTSA record (the client library's address of a target), the same under both editions:
// kind u32 @0 (110 path, 111 connection), driver id u32 @4, connection id u32 (connection kind) or control
// word u16 (path kind) @8, path length u32 @10, path bytes @14 (at most 139).
#pragma once
#include "kpl/base/types.h"

// The kind; 0 for no record.
DWORD GetDtsaType(const void* dtsa);
// Kinds 110 and 111, else 0.
DWORD GetDtsaDriverId(const void* dtsa);
// Kind 111, else 0.
DWORD GetDtsaConnectionId(const void* dtsa);
// Kind 110, else 0.
WORD GetDtsaControl(const void* dtsa);
// Kind 110: *length becomes the stored path length and the bytes are copied when the buffer holds them (1);
// 0 when it is shorter. Other kinds or no record: 1, nothing touched.
DWORD GetDtsaPathData(const void* dtsa, BYTE* buffer, DWORD* length);

void SetDtsaType(void* dtsa, DWORD kind);
void SetDtsaDriverId(void* dtsa, DWORD driverId);      // kinds 110 and 111
void SetDtsaConnectionId(void* dtsa, DWORD connection);  // kind 111
void SetDtsaControl(void* dtsa, WORD control);         // kind 110
// Kind 110: more than 139 bytes or no bytes answer 0 and leave the record as it was; else the length and
// the bytes are stored (1). Other kinds: 1, nothing done.
DWORD SetDtsaPathData(void* dtsa, const BYTE* bytes, DWORD length);
