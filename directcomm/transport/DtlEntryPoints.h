// The entry points of the communication server's client library that the layer binds by name: the Classic
// set (49 names) and the Enterprise set (the 43 without the six Classic-only ones), and the process-wide
// table of their bound addresses. The table is written only while the binding lock is held exclusively
// (DtlWrapperManager.h); forwarders read it atomically from any thread.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"
#include "messaging/InitRecord.h"
#include "kpl/sys/dl.h"

enum class DtlName : int {
  DTL_INIT_KMO,
  DTL_INIT_KMO_EX,
  DTL_INIT,
  DTL_UNINIT,
  DTL_ASA_MSG_CB,
  DTL_CIP_MESSAGE_SEND_CB,
  DTL_CIP_MESSAGE_SEND_W,
  DTL_ASA_OPEN,
  DTL_ASA_CLOSE,
  DTL_CIP_LARGE_CONNECTION_OPEN,
  DTL_CIP_LARGE_CONNECTION_CLOSE,
  DTL_CreateTargetFromPathObject,
  DTL_CreateTarget,
  DTL_GetTargetType,
  DTL_SetTargetPlcFamily,
  DTL_C_CONNECT,
  DTL_PCCC_MSG,
  DTL_CreateTargetFromPathString,
  DTL_DestroyTarget,
  DTL_GetTargetSrvrName,
  DTL_GetTargetDrvrName,
  DTL_GetTargetPlcFamily,
  DTL_GetTargetSrcNetType,
  DTL_GetTargetDstNetType,
  DTL_GetTargetTopPathString,
  DTL_GetTargetTopPathStringPtr,
  DTL_GetTargetSize,
  DTL_CreateDtsaFromTarget,
  DTL_CreateDtsa,
  DTL_OpenDtsa,
  DTL_CloseDtsa,
  DTL_DestroyDtsa,
  DTL_SetDtsaPathData,
  DTL_SetDtsaPathLength,
  DTL_GetNetwickDriverID,
  DTL_GetDriverIDByDriverName,
  DTL_GetDstDriverIDByDriverName,
  DTL_GetNetworkTypeByDriverName,
  DTL_GetHandleByDriverName,
  DTL_SetDriverListEntryType,
  DTL_DRIVER_LIST_EX,
  DTL_DRIVER_OPEN,
  DTL_DRIVER_CLOSE,
  DTL_MaxDrivers,
  DTL_VERSION,
  DTL_ERROR_S,
  Dtsa_GetPathLength,
  Dtsa_GetPathDataPtr,
  DTL_GET_DTSA_SIZE_MAX,
};
inline constexpr size_t kDtlNameCount = 49;

// Edition codes: kEditionClassic (1) and kEditionEnterprise (2) as the initialisation record gives them; the
// binding's own code for "no edition installed".
inline constexpr DWORD kEditionNone = 3;

// The missing-entry count while no library file could be loaded.
inline constexpr DWORD kMissingWithoutLibrary = 86;

// The exported name of an entry point, and whether an edition's set holds it.
const char* DtlNameText(DtlName name);
bool DtlNameInSet(DtlName name, DWORD edition);
// The number of names of an edition's set (49 Classic, 43 Enterprise, 0 otherwise).
size_t DtlSetSize(DWORD edition);

// The bound address of an entry point (null when not bound), read atomically.
FARPROC DtlEntryPoint(DtlName name);
// Writers; the caller holds the binding lock exclusively.
void SetDtlEntryPoint(DtlName name, FARPROC address);
void ClearDtlEntryPoints();
