// Security descriptors: recorded and accepted, never enforced (objects are the user's own).
#include "kpl/base/errors.h"
#include "kpl/sys/security.h"

namespace {
// Fills in a caller's SECURITY_DESCRIPTOR in two steps: initialising it stamps the revision, and
// setting the DACL demands that stamp. Bad arguments to either end here, with the last error set
// and FALSE returned.
BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
}  // namespace

extern "C" BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (descriptor == nullptr || revision != SECURITY_DESCRIPTOR_REVISION) return Refuse();
  *static_cast<SECURITY_DESCRIPTOR*>(descriptor) = SECURITY_DESCRIPTOR{};
  static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
  return TRUE;
}

extern "C" BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                          BOOL daclDefaulted) {
  auto* record = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (record == nullptr || record->Revision != SECURITY_DESCRIPTOR_REVISION) return Refuse();
  record->DaclPresent = daclPresent;
  // Only the pointer is stored, not the list behind it, so the ACL must stay valid for as long as
  // the descriptor is read.
  record->Dacl = dacl;
  record->DaclDefaulted = daclDefaulted;
  return TRUE;
}
