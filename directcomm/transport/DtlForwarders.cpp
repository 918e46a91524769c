/*
 * Passes the layer's calls on to the client library through addresses bound at run time. Each
 * forwarder fetches its entry by DtlName, casts it to the given function type, and either calls it
 * with the caller's arguments or gives a fixed answer. Three do more: the server name and version
 * forwarders can write a substitute text into the caller's buffer, and the error text forwarder
 * zeroes its buffer first. No state is kept here.
 */
#include "transport/DtlForwarders.h"

#include <algorithm>
#include <cstring>

#include "transport/DtlEntryPoints.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtlWrapperManager.h"

namespace {

// The entry point when bound, read once: a switch of editions between the test and the call cannot make it
// null, and a library once loaded stays mapped.
template <class Fn>
Fn Bound(DtlName name) {
  // The cast is unchecked: Fn must match the signature and calling convention of the named entry,
  // because a mismatch still compiles and the call is then undefined.
  return reinterpret_cast<Fn>(BoundDtlEntryPoint(name));
}

// Result is deduced from the missing argument alone, so that argument's type fixes the return
// type. This is why callers write static_cast<void*>(nullptr) and uint32_t{0}; a bare nullptr
// would deduce std::nullptr_t and fail to compile. When the entry is not bound, nothing is written
// through pointer arguments, so out parameters keep what the caller put there. A library result
// equal to the missing value cannot be told apart from an unbound entry.
template <class Fn, class Result, class... Args>
Result Forward(DtlName name, Result missing, Args... args) {
  const Fn entry = Bound<Fn>(name);
  return entry != nullptr ? entry(args...) : missing;
}

// An unbound entry is skipped silently; the caller gets no sign that the call did not happen.
template <class Fn, class... Args>
void ForwardVoid(DtlName name, Args... args) {
  if (const Fn entry = Bound<Fn>(name)) entry(args...);
}

// Upper bound for the server name copy, as DTL_GetTargetSrvrName takes no buffer size. The names
// written today need at most 19 bytes with the terminator.
constexpr uint32_t kTargetTextSize = 512;

// Cuts the text to size - 1 characters and terminates it: with size 4, "Netwick" becomes "Net".
// The test for size 0 must come first, since size - 1 would wrap to a huge count. Bytes after the
// terminator are left as they were, and text must not be null.
void CopyTerminated(const char* text, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  const size_t count = std::min(std::strlen(text), size - 1);
  std::memcpy(buffer, text, count);
  buffer[count] = '\0';
}

}  // namespace

uint32_t DtlInitKmoEx(uint32_t maxDefines, uint32_t accessValue, uint32_t flags) {
  return Forward<DTL_INIT_KMO_EX_Fn>(DtlName::DTL_INIT_KMO_EX, kDtlMissingEntry, maxDefines, accessValue, flags);
}

void DtlUninit(uint32_t reserved) { ForwardVoid<DTL_UNINIT_Fn>(DtlName::DTL_UNINIT, reserved); }

// Answer 45 means that no call was made, so no completion follows from it and the caller must
// dispose of the context itself. The reply pointers are handed over as they are; nothing is
// buffered here.
uint32_t DtlAsaMsgCb(void* dtsa, uint32_t service, const uint8_t* path, const uint8_t* data, uint32_t dataLength,
                     uint8_t* replyArea, uint32_t* replyLength, uint8_t* replyArea2, uint32_t* lengthSlot,
                     uint32_t timeoutMs, DtlCompletion completion, void* context) {
  return Forward<DTL_ASA_MSG_CB_Fn>(DtlName::DTL_ASA_MSG_CB, kDtlMissingEntry, dtsa, service, path, data, dataLength,
                                    replyArea, replyLength, replyArea2, lengthSlot, timeoutMs, completion, context);
}

// Uses the function type of DTL_ASA_MSG_CB, as both entries take the same arguments. A change to
// that type affects both forwarders.
uint32_t DtlCipMessageSendCb(void* dtsa, uint32_t service, const uint8_t* path, const uint8_t* data,
                             uint32_t dataLength, uint8_t* replyArea, uint32_t* replyLength, uint8_t* replyArea2,
                             uint32_t* lengthSlot, uint32_t timeoutMs, DtlCompletion completion, void* context) {
  return Forward<DTL_ASA_MSG_CB_Fn>(DtlName::DTL_CIP_MESSAGE_SEND_CB, kDtlMissingEntry, dtsa, service, path, data,
                                    dataLength, replyArea, replyLength, replyArea2, lengthSlot, timeoutMs,
                                    completion, context);
}

// Takes no completion or context, unlike the two sends above; the status, reply length and
// extended status come back through the arguments.
uint32_t DtlCipMessageSendW(void* dtsa, uint32_t service, const uint8_t* header, uint32_t reserved1,
                            uint32_t reserved2, const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                            uint32_t* replyLength, uint32_t* extendedStatus, uint32_t timeoutMs) {
  return Forward<DTL_CIP_MESSAGE_SEND_W_Fn>(DtlName::DTL_CIP_MESSAGE_SEND_W, kDtlMissingEntry, dtsa, service, header,
                                            reserved1, reserved2, request, requestLength, reply, replyLength,
                                            extendedStatus, timeoutMs);
}

// The channel travels as void*, so the caller must convert it to ConnectionStatusHolder* before
// passing it: a pointer to a derived class may have another address. The holder should be
// registered before this call, because ConnectionStateCallback drops states for holders it does
// not find.
uint32_t DtlAsaOpen(void* dtsa, const uint8_t* header, uint32_t* connectionId, void* channel,
                    const uint8_t* parameters, uint32_t reserved, DtlConnectionStateCallback callback,
                    uint32_t timeoutMs) {
  return Forward<DTL_ASA_OPEN_Fn>(DtlName::DTL_ASA_OPEN, kDtlMissingEntry, dtsa, header, connectionId, channel,
                                  parameters, reserved, callback, timeoutMs);
}

// Same function type and channel rule as DtlAsaOpen; only the bound entry differs.
uint32_t DtlCipLargeConnectionOpen(void* dtsa, const uint8_t* header, uint32_t* connectionId, void* channel,
                                   const uint8_t* parameters, uint32_t reserved, DtlConnectionStateCallback callback,
                                   uint32_t timeoutMs) {
  return Forward<DTL_ASA_OPEN_Fn>(DtlName::DTL_CIP_LARGE_CONNECTION_OPEN, kDtlMissingEntry, dtsa, header,
                                  connectionId, channel, parameters, reserved, callback, timeoutMs);
}

// Both close forwarders share DTL_ASA_CLOSE_Fn, so the compiler cannot catch a swapped name; the
// DtlName alone selects the entry.
uint32_t DtlAsaClose(uint32_t connectionId, uint32_t timeoutMs) {
  return Forward<DTL_ASA_CLOSE_Fn>(DtlName::DTL_ASA_CLOSE, kDtlMissingEntry, connectionId, timeoutMs);
}

uint32_t DtlCipLargeConnectionClose(uint32_t connectionId, uint32_t timeoutMs) {
  return Forward<DTL_ASA_CLOSE_Fn>(DtlName::DTL_CIP_LARGE_CONNECTION_CLOSE, kDtlMissingEntry, connectionId, timeoutMs);
}

// This name is marked Classic-only, as is DTL_PCCC_MSG below, so callers must expect answer 45
// when the Enterprise set is bound.
uint32_t DtlCConnect(uint32_t reserved, const char* name, uint32_t flags) {
  return Forward<DTL_C_CONNECT_Fn>(DtlName::DTL_C_CONNECT, kDtlMissingEntry, reserved, name, flags);
}

uint32_t DtlPcccMsg(const uint32_t* target, uint32_t command, const uint8_t* frame, uint32_t length, uint8_t* reply,
                    uint32_t* replyLength, uint32_t* pcccStatus, uint32_t timeoutMs, uint32_t transaction) {
  return Forward<DTL_PCCC_MSG_Fn>(DtlName::DTL_PCCC_MSG, kDtlMissingEntry, target, command, frame, length, reply,
                                  replyLength, pcccStatus, timeoutMs, transaction);
}

// If the entry is not bound, the result is null and *error stays unwritten, so a caller that reads
// the error should set it beforehand.
void* DtlCreateTargetFromPathString(const char* path, uint32_t* error, uint32_t flag) {
  return Forward<DTL_CreateTargetFromPathString_Fn>(DtlName::DTL_CreateTargetFromPathString, static_cast<void*>(nullptr),
                                                    path, error, flag);
}

void DtlDestroyTarget(void* target) { ForwardVoid<DTL_DestroyTarget_Fn>(DtlName::DTL_DestroyTarget, target); }

// Calls the entry directly instead of through Forward, because the result must be inspected. The
// edition's name is filled in only after status 0 with an empty text; a failure status or a name
// from the library is left alone.
uint32_t DtlGetTargetSrvrName(void* target, char* buffer) {
  const auto entry = Bound<DTL_TargetText_Fn>(DtlName::DTL_GetTargetSrvrName);
  if (entry == nullptr) return kDtlMissingEntry;
  const uint32_t status = entry(target, buffer);
  if (status == 0 && buffer != nullptr && buffer[0] == '\0') {
    CopyTerminated(GetEditionServerName(), buffer, kTargetTextSize);
  }
  return status;
}

// An empty driver name stays empty here; only the server name has a substitute.
uint32_t DtlGetTargetDrvrName(void* target, char* buffer) {
  return Forward<DTL_TargetText_Fn>(DtlName::DTL_GetTargetDrvrName, kDtlMissingEntry, target, buffer);
}

uint32_t DtlGetTargetPlcFamily(void* target, uint16_t* value) {
  return Forward<DTL_TargetWord_Fn>(DtlName::DTL_GetTargetPlcFamily, kDtlMissingEntry, target, value);
}

uint32_t DtlGetTargetSrcNetType(void* target, uint16_t* value) {
  return Forward<DTL_TargetWord_Fn>(DtlName::DTL_GetTargetSrcNetType, kDtlMissingEntry, target, value);
}

uint32_t DtlGetTargetDstNetType(void* target, uint16_t* value) {
  return Forward<DTL_TargetWord_Fn>(DtlName::DTL_GetTargetDstNetType, kDtlMissingEntry, target, value);
}

uint32_t DtlGetTargetTopPathString(void* target, char* buffer) {
  return Forward<DTL_TargetText_Fn>(DtlName::DTL_GetTargetTopPathString, kDtlMissingEntry, target, buffer);
}

uint32_t DtlGetTargetSize(void* target, uint16_t* size) {
  return Forward<DTL_TargetWord_Fn>(DtlName::DTL_GetTargetSize, kDtlMissingEntry, target, size);
}

// As with targets, null can mean an unbound entry, and *error is then untouched.
void* DtlCreateDtsaFromTarget(void* target, uint32_t* error) {
  return Forward<DTL_CreateDtsaFromTarget_Fn>(DtlName::DTL_CreateDtsaFromTarget, static_cast<void*>(nullptr), target,
                                              error);
}

void* DtlCreateDtsa() { return Forward<DTL_CreateDtsa_Fn>(DtlName::DTL_CreateDtsa, static_cast<void*>(nullptr)); }

uint32_t DtlOpenDtsa(void* dtsa) { return Forward<DTL_DtsaCall_Fn>(DtlName::DTL_OpenDtsa, kDtlMissingEntry, dtsa); }

uint32_t DtlCloseDtsa(void* dtsa) { return Forward<DTL_DtsaCall_Fn>(DtlName::DTL_CloseDtsa, kDtlMissingEntry, dtsa); }

void DtlDestroyDtsa(void* dtsa) { ForwardVoid<DTL_DestroyDtsa_Fn>(DtlName::DTL_DestroyDtsa, dtsa); }

// The missing value 0xFFFF is the largest uint16_t, so test for it before using the result as a
// driver id.
uint16_t DtlGetDriverIdByDriverName(const char* driverName) {
  return Forward<DTL_DriverValue_Fn>(DtlName::DTL_GetDriverIDByDriverName, kDtlMissingValue, driverName);
}

uint16_t DtlGetDstDriverIdByDriverName(const char* driverName) {
  return Forward<DTL_DriverValue_Fn>(DtlName::DTL_GetDstDriverIDByDriverName, kDtlMissingValue, driverName);
}

uint16_t DtlGetNetworkTypeByDriverName(const char* driverName) {
  return Forward<DTL_DriverValue_Fn>(DtlName::DTL_GetNetworkTypeByDriverName, kDtlMissingValue, driverName);
}

int32_t DtlGetHandleByDriverName(const char* driverName) {
  return Forward<DTL_GetHandleByDriverName_Fn>(DtlName::DTL_GetHandleByDriverName, kDtlMissingHandle, driverName);
}

uint32_t DtlSetDriverListEntryType(uint8_t* list, uint32_t type) {
  return Forward<DTL_SetDriverListEntryType_Fn>(DtlName::DTL_SetDriverListEntryType, kDtlMissingEntry, list, type);
}

uint32_t DtlDriverListEx(uint8_t* list, uint32_t* count, uint32_t timeoutMs) {
  return Forward<DTL_DRIVER_LIST_EX_Fn>(DtlName::DTL_DRIVER_LIST_EX, kDtlMissingEntry, list, count, timeoutMs);
}

uint32_t DtlDriverOpen(uint32_t driverId, const char* driverName, uint32_t timeoutMs) {
  return Forward<DTL_DRIVER_OPEN_Fn>(DtlName::DTL_DRIVER_OPEN, kDtlMissingEntry, driverId, driverName, timeoutMs);
}

uint32_t DtlDriverClose(uint32_t driverId, uint32_t timeoutMs) {
  return Forward<DTL_DRIVER_CLOSE_Fn>(DtlName::DTL_DRIVER_CLOSE, kDtlMissingEntry, driverId, timeoutMs);
}

// An unbound entry gives 0, the same as a library that reports no drivers.
uint32_t DtlMaxDrivers() { return Forward<DTL_MaxDrivers_Fn>(DtlName::DTL_MaxDrivers, uint32_t{0}); }

// The failure status is still returned when the substitute text is written, so a caller that
// checks the status first never uses that text. An unbound entry returns before this step and
// leaves the buffer unchanged, as does a failure under Classic as far as this function goes.
uint32_t DtlVersion(char* buffer, uint32_t size) {
  const auto entry = Bound<DTL_VERSION_Fn>(DtlName::DTL_VERSION);
  if (entry == nullptr) return kDtlMissingEntry;
  const uint32_t status = entry(buffer, size);
  if (status != 0 && IsEnterpriseEdition()) CopyTerminated(kEnterpriseFallbackVersion, buffer, size);
  return status;
}

// The clearing trusts size, so it must not exceed the real capacity of the buffer; it happens even
// when no entry is bound.
uint32_t DtlErrorString(uint32_t code, char* buffer, uint32_t size) {
  if (buffer != nullptr) std::memset(buffer, 0, size);
  return Forward<DTL_ERROR_S_Fn>(DtlName::DTL_ERROR_S, kDtlMissingEntry, code, buffer, size);
}

// The missing answer is 0 here, not 45, and *length and *error are then not written.
int32_t DtsaGetPathLength(void* dtsa, uint32_t* length, uint32_t* error) {
  return Forward<Dtsa_GetPathLength_Fn>(DtlName::Dtsa_GetPathLength, int32_t{0}, dtsa, length, error);
}
