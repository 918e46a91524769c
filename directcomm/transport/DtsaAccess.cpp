/*
 * Reads and writes the fields of a caller's DTSA record at fixed byte offsets. The field accessors
 * check the kind first, because the bytes at one offset mean different things under different
 * kinds, so SetDtsaType has to come before the other setters when a record is built.
 */
#include "transport/DtsaAccess.h"

#include <cstring>

#include "cip/ByteCursor.h"
#include "commserver/DtlLibrary.h"

namespace {

const BYTE* DtsaAccessBytes(const void* dtsa) { return static_cast<const BYTE*>(dtsa); }
BYTE* DtsaAccessBytes(void* dtsa) { return static_cast<BYTE*>(dtsa); }

DWORD LoadU32At(const void* dtsa, size_t offset) {
  return static_cast<DWORD>(LoadLittleEndian(DtsaAccessBytes(dtsa) + offset, 4));
}

void StoreU32At(void* dtsa, size_t offset, DWORD value) { StoreLittleEndian(DtsaAccessBytes(dtsa) + offset, value, 4); }

bool IsKind(const void* dtsa, DWORD kind) { return dtsa != nullptr && GetDtsaType(dtsa) == kind; }

bool HasDriver(const void* dtsa) { return IsKind(dtsa, dtl::kDtsaPath) || IsKind(dtsa, dtl::kDtsaConnection); }

}  // namespace

DWORD GetDtsaType(const void* dtsa) { return dtsa != nullptr ? LoadU32At(dtsa, dtl::kDtsaKindOffset) : 0; }

DWORD GetDtsaDriverId(const void* dtsa) { return HasDriver(dtsa) ? LoadU32At(dtsa, dtl::kDtsaDriverOffset) : 0; }

DWORD GetDtsaConnectionId(const void* dtsa) {
  return IsKind(dtsa, dtl::kDtsaConnection) ? LoadU32At(dtsa, dtl::kDtsaConnectionOffset) : 0;
}

WORD GetDtsaControl(const void* dtsa) {
  // Shares its offset with the connection id but takes two bytes, not four; the kind check keeps
  // the two apart.
  return IsKind(dtsa, dtl::kDtsaPath) ? LoadU16(DtsaAccessBytes(dtsa) + dtl::kDtsaConnectionOffset) : 0;
}

DWORD GetDtsaPathData(const void* dtsa, BYTE* buffer, DWORD* length) {
  if (!IsKind(dtsa, dtl::kDtsaPath) || length == nullptr) return 1;
  const DWORD stored = LoadU32At(dtsa, dtl::kDtsaPathLengthOffset);
  // Saved before *length is overwritten, so a caller with too little room learns the size needed:
  // room 20 and a stored 50 give *length 50, no copy and the answer 0.
  const DWORD room = *length;
  *length = stored;
  // A stored length above the record's room is not the layer's own record: nothing is copied from it.
  if (room < stored || stored > dtl::kDtsaMaxPath || (buffer == nullptr && stored != 0)) return 0;
  if (stored != 0) std::memcpy(buffer, DtsaAccessBytes(dtsa) + dtl::kDtsaPathOffset, stored);
  return 1;
}

// Changes the kind word alone; the remaining bytes stay and are read under the new kind.
void SetDtsaType(void* dtsa, DWORD kind) {
  if (dtsa != nullptr) StoreU32At(dtsa, dtl::kDtsaKindOffset, kind);
}

void SetDtsaDriverId(void* dtsa, DWORD driverId) {
  if (HasDriver(dtsa)) StoreU32At(dtsa, dtl::kDtsaDriverOffset, driverId);
}

void SetDtsaConnectionId(void* dtsa, DWORD connection) {
  if (IsKind(dtsa, dtl::kDtsaConnection)) StoreU32At(dtsa, dtl::kDtsaConnectionOffset, connection);
}

void SetDtsaControl(void* dtsa, WORD control) {
  if (IsKind(dtsa, dtl::kDtsaPath)) StoreU16(DtsaAccessBytes(dtsa) + dtl::kDtsaConnectionOffset, control);
}

DWORD SetDtsaPathData(void* dtsa, const BYTE* bytes, DWORD length) {
  if (!IsKind(dtsa, dtl::kDtsaPath)) return 1;
  // Null bytes are refused even with length 0; an empty path needs a non-null pointer and length
  // 0.
  if (length > dtl::kDtsaMaxPath || bytes == nullptr) return 0;
  StoreU32At(dtsa, dtl::kDtsaPathLengthOffset, length);
  std::memcpy(DtsaAccessBytes(dtsa) + dtl::kDtsaPathOffset, bytes, length);
  return 1;
}
