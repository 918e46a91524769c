/*
 * Holds the process-wide address table of the client library's entry points, and the name table
 * that says what to look up for each. A DtlName value is the index into both, so the row order
 * must follow the enum. A binder can take the text from DtlNameText, ask DtlNameInSet whether the
 * edition has the name, and store the address with SetDtlEntryPoint. Readers load single slots
 * without a lock, and a null slot means not bound.
 */
#include "transport/DtlEntryPoints.h"

#include <atomic>

namespace {

struct NameRow {
  const char* text;
  bool classicOnly;
};

// In the order of DtlName, which is the order both sets bind in.
constexpr NameRow kNames[kDtlNameCount] = {
    {"DTL_INIT_KMO", false},
    {"DTL_INIT_KMO_EX", false},
    {"DTL_INIT", false},
    {"DTL_UNINIT", false},
    {"DTL_ASA_MSG_CB", false},
    {"DTL_CIP_MESSAGE_SEND_CB", false},
    {"DTL_CIP_MESSAGE_SEND_W", false},
    {"DTL_ASA_OPEN", false},
    {"DTL_ASA_CLOSE", false},
    {"DTL_CIP_LARGE_CONNECTION_OPEN", false},
    {"DTL_CIP_LARGE_CONNECTION_CLOSE", false},
    {"DTL_CreateTargetFromPathObject", true},
    {"DTL_CreateTarget", true},
    {"DTL_GetTargetType", true},
    {"DTL_SetTargetPlcFamily", true},
    {"DTL_C_CONNECT", true},
    {"DTL_PCCC_MSG", true},
    {"DTL_CreateTargetFromPathString", false},
    {"DTL_DestroyTarget", false},
    {"DTL_GetTargetSrvrName", false},
    {"DTL_GetTargetDrvrName", false},
    {"DTL_GetTargetPlcFamily", false},
    {"DTL_GetTargetSrcNetType", false},
    {"DTL_GetTargetDstNetType", false},
    {"DTL_GetTargetTopPathString", false},
    {"DTL_GetTargetTopPathStringPtr", false},
    {"DTL_GetTargetSize", false},
    {"DTL_CreateDtsaFromTarget", false},
    {"DTL_CreateDtsa", false},
    {"DTL_OpenDtsa", false},
    {"DTL_CloseDtsa", false},
    {"DTL_DestroyDtsa", false},
    {"DTL_SetDtsaPathData", false},
    {"DTL_SetDtsaPathLength", false},
    {"DTL_GetNetwickDriverID", false},
    {"DTL_GetDriverIDByDriverName", false},
    {"DTL_GetDstDriverIDByDriverName", false},
    {"DTL_GetNetworkTypeByDriverName", false},
    {"DTL_GetHandleByDriverName", false},
    {"DTL_SetDriverListEntryType", false},
    {"DTL_DRIVER_LIST_EX", false},
    {"DTL_DRIVER_OPEN", false},
    {"DTL_DRIVER_CLOSE", false},
    {"DTL_MaxDrivers", false},
    {"DTL_VERSION", false},
    {"DTL_ERROR_S", false},
    {"Dtsa_GetPathLength", false},
    {"Dtsa_GetPathDataPtr", false},
    {"DTL_GET_DTSA_SIZE_MAX", false},
};

// Static storage starts out null, so before the first binding every entry reads as not bound.
std::atomic<FARPROC> g_entryPoints[kDtlNameCount];

// There is no range check: the name must be one of the enumerators, since the result indexes both
// arrays directly.
size_t Index(DtlName name) { return static_cast<size_t>(name); }

}  // namespace

const char* DtlNameText(DtlName name) { return kNames[Index(name)].text; }

// A code other than 1 or 2, such as kEditionNone, holds no name, which is why DtlSetSize counts 0
// for it.
bool DtlNameInSet(DtlName name, DWORD edition) {
  if (edition == kEditionClassic) return true;
  if (edition == kEditionEnterprise) return !kNames[Index(name)].classicOnly;
  return false;
}

size_t DtlSetSize(DWORD edition) {
  size_t count = 0;
  for (size_t i = 0; i < kDtlNameCount; ++i) count += DtlNameInSet(static_cast<DtlName>(i), edition) ? 1 : 0;
  return count;
}

// The acquire load pairs with the release stores below: a thread that sees an address also sees
// what the binder wrote before storing it.
FARPROC DtlEntryPoint(DtlName name) { return g_entryPoints[Index(name)].load(std::memory_order_acquire); }

void SetDtlEntryPoint(DtlName name, FARPROC address) {
  g_entryPoints[Index(name)].store(address, std::memory_order_release);
}

// Slots are cleared one after another, so a concurrent reader can find one entry null and another
// still bound.
void ClearDtlEntryPoints() {
  for (auto& entry : g_entryPoints) entry.store(nullptr, std::memory_order_release);
}
