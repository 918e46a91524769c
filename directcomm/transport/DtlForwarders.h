// One forwarder per entry point of the client library that the layer calls: same arguments and result as
// the entry point. Each makes the wrapper manager when there is none (which binds the library), and answers a
// fixed result without calling when its own entry point is not bound: 45 for status results, 0xFFFF for the
// driver values, -1 for the driver handle, 0 for the driver count and the path length, null for targets and
// DTSAs, nothing done for the calls without result.
#pragma once
#include <cstdint>

#include "commserver/DtlLibrary.h"

// The result of a status-returning forwarder whose entry point is not bound.
inline constexpr uint32_t kDtlMissingEntry = 45;
inline constexpr uint16_t kDtlMissingValue = 0xFFFF;
inline constexpr int32_t kDtlMissingHandle = -1;
// The access value the layer hands to DTL_INIT_KMO_EX at every call; it is never logged.
inline constexpr uint32_t kDtlAccessValue = 0;
// The text of the DTL_VERSION forwarder when the Enterprise library answers the call with a failure.
inline constexpr char kEnterpriseFallbackVersion[] = "Vosk Enterprise 5.80.3000.20\nLibrary   ostrande.dll  12/17/2015   5:54PM";

uint32_t DtlInitKmoEx(uint32_t maxDefines, uint32_t accessValue, uint32_t flags);
void DtlUninit(uint32_t reserved);
uint32_t DtlAsaMsgCb(void* dtsa, uint32_t service, const uint8_t* path, const uint8_t* data, uint32_t dataLength,
                     uint8_t* replyArea, uint32_t* replyLength, uint8_t* replyArea2, uint32_t* lengthSlot,
                     uint32_t timeoutMs, DtlCompletion completion, void* context);
uint32_t DtlCipMessageSendCb(void* dtsa, uint32_t service, const uint8_t* path, const uint8_t* data,
                             uint32_t dataLength, uint8_t* replyArea, uint32_t* replyLength, uint8_t* replyArea2,
                             uint32_t* lengthSlot, uint32_t timeoutMs, DtlCompletion completion, void* context);
uint32_t DtlCipMessageSendW(void* dtsa, uint32_t service, const uint8_t* header, uint32_t reserved1,
                            uint32_t reserved2, const uint8_t* request, uint32_t requestLength, uint8_t* reply,
                            uint32_t* replyLength, uint32_t* extendedStatus, uint32_t timeoutMs);
uint32_t DtlAsaOpen(void* dtsa, const uint8_t* header, uint32_t* connectionId, void* channel,
                    const uint8_t* parameters, uint32_t reserved, DtlConnectionStateCallback callback,
                    uint32_t timeoutMs);
uint32_t DtlCipLargeConnectionOpen(void* dtsa, const uint8_t* header, uint32_t* connectionId, void* channel,
                                   const uint8_t* parameters, uint32_t reserved, DtlConnectionStateCallback callback,
                                   uint32_t timeoutMs);
uint32_t DtlAsaClose(uint32_t connectionId, uint32_t timeoutMs);
uint32_t DtlCipLargeConnectionClose(uint32_t connectionId, uint32_t timeoutMs);
uint32_t DtlCConnect(uint32_t reserved, const char* name, uint32_t flags);
uint32_t DtlPcccMsg(const uint32_t* target, uint32_t command, const uint8_t* frame, uint32_t length, uint8_t* reply,
                    uint32_t* replyLength, uint32_t* pcccStatus, uint32_t timeoutMs, uint32_t transaction);
void* DtlCreateTargetFromPathString(const char* path, uint32_t* error, uint32_t flag);
void DtlDestroyTarget(void* target);
// Answering 0 with an empty name, the entry point gets the edition's server name written for it.
uint32_t DtlGetTargetSrvrName(void* target, char* buffer);
uint32_t DtlGetTargetDrvrName(void* target, char* buffer);
uint32_t DtlGetTargetPlcFamily(void* target, uint16_t* value);
uint32_t DtlGetTargetSrcNetType(void* target, uint16_t* value);
uint32_t DtlGetTargetDstNetType(void* target, uint16_t* value);
uint32_t DtlGetTargetTopPathString(void* target, char* buffer);
uint32_t DtlGetTargetSize(void* target, uint16_t* size);
void* DtlCreateDtsaFromTarget(void* target, uint32_t* error);
void* DtlCreateDtsa();
uint32_t DtlOpenDtsa(void* dtsa);
uint32_t DtlCloseDtsa(void* dtsa);
void DtlDestroyDtsa(void* dtsa);
uint16_t DtlGetDriverIdByDriverName(const char* driverName);
uint16_t DtlGetDstDriverIdByDriverName(const char* driverName);
uint16_t DtlGetNetworkTypeByDriverName(const char* driverName);
int32_t DtlGetHandleByDriverName(const char* driverName);
uint32_t DtlSetDriverListEntryType(uint8_t* list, uint32_t type);
uint32_t DtlDriverListEx(uint8_t* list, uint32_t* count, uint32_t timeoutMs);
uint32_t DtlDriverOpen(uint32_t driverId, const char* driverName, uint32_t timeoutMs);
uint32_t DtlDriverClose(uint32_t driverId, uint32_t timeoutMs);
uint32_t DtlMaxDrivers();
// A failure of the Enterprise library's entry point leaves kEnterpriseFallbackVersion in the buffer.
uint32_t DtlVersion(char* buffer, uint32_t size);
// Zeroes the whole buffer first: a missing entry point leaves an empty text.
uint32_t DtlErrorString(uint32_t code, char* buffer, uint32_t size);
int32_t DtsaGetPathLength(void* dtsa, uint32_t* length, uint32_t* error);
