// The cached browse targets: the last four targets resolved from path texts, with the identity of each
// target's device, so that repeated lookups of a path do not ask the communication server again. One cache
// manager per process, made on first use and freed when an empty update has emptied it; it is reached through
// a shared handle, so a caller that holds it keeps it alive while another empties the cache.
#pragma once
#include <string>
#include <vector>

#include "kpl/base/types.h"

inline constexpr DWORD kCachedTargetEntries = 4;
inline constexpr size_t kIdentityNameMax = 32;

#pragma pack(push, 1)
// The identity of a target's device (90 bytes), as the Identity object's Get Attributes All answers it.
struct ScoutlistIdentity {
  WORD vendorId;
  WORD deviceType;
  WORD productCode;
  BYTE majorRevision;
  BYTE minorRevision;
  WORD status;
  DWORD serialNumber;
  BYTE productNameLength;
  char productName[kIdentityNameMax];
  BYTE reserved[43];
};
#pragma pack(pop)
static_assert(sizeof(ScoutlistIdentity) == 90);

// The entry number (1 to 4) that holds the path (any case), 0 for none or an empty path. When the path's
// alias is cached with the same vendor id and serial number as the path's entry, the alias's entry number.
DWORD FindCachedTarget(const char* path);
// Stores the target bytes in the next entry (cyclically) and identifies its device; with a bridge alias of
// the same device, the alias target too. 0, or 1 when the same path, size and bytes are already cached.
// (null, 0, "") empties every entry and frees the manager.
DWORD UpdateCachedTarget(const BYTE* target, WORD size, const char* path);
// A copy of the bytes of entry `index` (0 to 3); false (bytes emptied) for an empty entry or another index.
bool GetCachedTargetData(DWORD index, std::vector<BYTE>* bytes);
// Whether a cache manager exists.
bool IsCachedTargetManagerAlive();

// Sends Get Attributes All to the target's Identity object and fills `identity`: 0, or a DTL status with
// the error text and the extended status (25 for null arguments, 24 when no DTSA could be made and the
// library gave no error).
DWORD PingTarget(void* target, ScoutlistIdentity* identity, std::string* errorText, DWORD* extendedStatus);
// The text of a CIP error status (0x400 | general status) with its extended status.
std::string PingCipErrorText(DWORD status, DWORD extendedStatus);

// Resolves a path text into a target of the client library (the caller destroys it with DtlDestroyTarget):
// 0, E_INVALIDARG, 0x80042509 for no usable target, 0x8004254E when the library raised an exception.
HRESULT TzOnlineCreateTargetFromPathString(void** target, const char* path, DWORD* dtlError, DWORD flag);
// The size of the path's target (the library's size + 4), from the cache when it holds the path.
HRESULT TzOnlineGetTargetSize(const char* path, DWORD* size);
// The path's target bytes into the buffer: 0x80042517 when they do not fit.
HRESULT TzOnlineGetTargetData(const char* path, BYTE* buffer, DWORD size);
