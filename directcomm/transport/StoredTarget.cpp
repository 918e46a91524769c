/*
 * Decodes a stored browse target from raw bytes and builds a path-kind DTSA from the result.
 * ReadStoredTarget gathers everything in a local record and hands it over only once complete, so a
 * failed read leaves the caller's fields as they were. The other two functions work on that record
 * alone and rely on its path length having been held to the size of the path array.
 */
#include "transport/StoredTarget.h"

#include <cstring>

#include "kpl/base/errors.h"
#include "transport/ControlNetChannel.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtsaAccess.h"

namespace {

// Where the driver id stands when its usual place holds 0.
constexpr size_t kStoredTargetSecondDriverOffset = 8;

// The offset must not exceed the count: the difference is unsigned and would wrap to a huge
// length.
std::string StoredTargetText(const BYTE* bytes, size_t count, size_t offset, size_t room) {
  const size_t available = count - offset < room ? count - offset : room;
  const char* text = reinterpret_cast<const char*>(bytes + offset);
  return std::string(text, strnlen(text, available));
}

}  // namespace

HRESULT ReadStoredTarget(const BYTE* bytes, size_t count, StoredTargetFields* fields) {
  if (bytes == nullptr || fields == nullptr || count <= dtl::kTargetRouteLengthOffset) return E_FAIL;
  const BYTE pathLength = bytes[dtl::kTargetRouteLengthOffset];
  // A route that ends exactly at the last stored byte is accepted, and so is one of length 0.
  if (pathLength > dtl::kDtsaMaxPath || dtl::kTargetRouteOffset + size_t{pathLength} > count) return E_FAIL;
  StoredTargetFields read;
  std::memcpy(&read.driverId, bytes + dtl::kTargetDriverOffset, sizeof read.driverId);
  if (read.driverId == 0) std::memcpy(&read.driverId, bytes + kStoredTargetSecondDriverOffset, sizeof read.driverId);
  read.serverName = StoredTargetText(bytes, count, dtl::kTargetServerOffset, dtl::kTargetServerRoom);
  read.driverName = StoredTargetText(bytes, count, dtl::kTargetDriverNameOffset, dtl::kTargetDriverRoom);
  read.pathLength = pathLength;
  std::memcpy(read.path, bytes + dtl::kTargetRouteOffset, pathLength);
  *fields = read;
  return S_OK;
}

std::string StoredTargetServer(const StoredTargetFields& fields) {
  return fields.serverName.empty() ? GetEditionServerName() : fields.serverName;
}

void* CreateStoredTargetDtsa(const StoredTargetFields& fields) {
  void* made = CreateDtsa();
  if (made == nullptr) return nullptr;
  SetDtsaType(made, dtl::kDtsaPath);
  SetDtsaDriverId(made, fields.driverId);
  SetDtsaControl(made, 0);
  if (fields.pathLength != 0) SetDtsaPathData(made, fields.path, fields.pathLength);
  return made;
}
