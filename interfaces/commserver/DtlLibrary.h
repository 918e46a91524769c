// The communication server's client library as its users bind it: entry points looked up by name in a
// library loaded by file name ("ostrand32.dll", the Classic edition; "ostrande.dll", the Enterprise edition).
// These are the types of the entry points; a user casts what it looks up to them.
//
// Statuses are the library's DTL codes (0 success). Records the library and its user share:
//  - DTSA (target address), packed: kind u32 @0 (kDtsaPath, kDtsaConnection), driver id u32 @4, connection id
//    u32 (connection kind) or control word u16 (path kind) @8, path length u32 @10, route path bytes @14 (at
//    most kDtsaMaxPath). Users of the Classic edition make their own (kDtsaClassicSize zeroed bytes); the
//    Enterprise edition's come from DTL_CreateDtsa and go back with DTL_DestroyDtsa.
//  - driver list entry: kDriverListEntrySize bytes, the driver's name at kDriverListNameOffset.
//  - browse target (made by DTL_CreateTargetFromPathString; users copy kTargetRecordSize bytes of it, the size
//    DTL_GetTargetSize reports plus 4): tag u16 @0, size u16 @2, driver id u32 @4, server name text @12
//    (kTargetServerRoom bytes), driver name text @77 (kTargetDriverRoom bytes), route length byte @237, route
//    bytes @238 (at most kDtsaMaxPath), top path string text @kTargetPathTextOffset; the rest is the library's.
#pragma once
#include <cstdint>

namespace dtl {

inline constexpr uint32_t kDtsaPath = 110;
inline constexpr uint32_t kDtsaConnection = 111;
inline constexpr uint32_t kDtsaKindOffset = 0;
inline constexpr uint32_t kDtsaDriverOffset = 4;
inline constexpr uint32_t kDtsaConnectionOffset = 8;
inline constexpr uint32_t kDtsaPathLengthOffset = 10;
inline constexpr uint32_t kDtsaPathOffset = 14;
inline constexpr uint32_t kDtsaMaxPath = 139;
inline constexpr uint32_t kDtsaClassicSize = 256;
inline constexpr uint32_t kDtsaSize = kDtsaPathOffset + kDtsaMaxPath + 1;  // 154
inline constexpr uint32_t kDriverListEntrySize = 64;
inline constexpr uint32_t kDriverListNameOffset = 28;
inline constexpr uint32_t kConnectionParametersSize = 34;
inline constexpr uint32_t kTargetTagOffset = 0;
inline constexpr uint32_t kTargetSizeOffset = 2;
inline constexpr uint32_t kTargetDriverOffset = 4;
inline constexpr uint32_t kTargetServerOffset = 12;
inline constexpr uint32_t kTargetServerRoom = 65;
inline constexpr uint32_t kTargetDriverNameOffset = 77;
inline constexpr uint32_t kTargetDriverRoom = 160;
inline constexpr uint32_t kTargetRouteLengthOffset = 237;
inline constexpr uint32_t kTargetRouteOffset = 238;
inline constexpr uint32_t kTargetPathTextOffset = kTargetRouteOffset + kDtsaMaxPath + 1;  // 378
inline constexpr uint32_t kTargetRecordSize = 496;
inline constexpr uint32_t kTargetPathTextRoom = kTargetRecordSize - 4 - kTargetPathTextOffset;
// The room of a target text the accessors write.
inline constexpr uint32_t kTargetTextBuffer = 512;

// Connection states given to a connection-state callback.
inline constexpr uint32_t kStateOpened = 1;
inline constexpr uint32_t kStateFailed = 3;
inline constexpr uint32_t kStateClosed = 5;

// DTL statuses.
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kTimedOut = 18;
inline constexpr uint32_t kAlreadyInitialised = 39;
inline constexpr uint32_t kCancelled = 63;
inline constexpr uint32_t kBadAsaPath = 138;
inline constexpr uint32_t kDriverBusy = 144;
inline constexpr uint32_t kDriverAlreadyClosed = 155;
inline constexpr uint32_t kDriverHeldOpen = 156;
inline constexpr uint32_t kSendFailed = 181;
inline constexpr uint32_t kInitialisedElsewhere = 185;
inline constexpr uint32_t kTargetNotAnswering = 14;
inline constexpr uint32_t kNoTargetAddress = 24;
inline constexpr uint32_t kBadPathToTarget = 1025;
inline constexpr uint32_t kCipErrorFlag = 0x400;  // | general status: a CIP error reply

}  // namespace dtl

extern "C" {
// The completion of a request: the user's context and the I/O status (0, kCipErrorFlag | general status, or a
// DTL status).
typedef void (*DtlCompletion)(void* context, uint32_t ioStatus);
// A connection's state (dtl::kStateOpened, ...) with up to 512 bytes of data; answers 0.
typedef int32_t (*DtlConnectionStateCallback)(uint32_t connectionId, void* channel, uint32_t state,
                                              const uint8_t* data, uint32_t length);

typedef uint32_t (*DTL_INIT_KMO_EX_Fn)(uint32_t maxDefines, uint32_t accessValue, uint32_t flags);
typedef void (*DTL_UNINIT_Fn)(uint32_t reserved);
// dtsa, service, request path (its size in words, then the path), request data and its length, reply area
// and the reply length (in: room; out: reply data bytes), the reply area again and the length slot (out:
// extended status bytes before the data), time-out in ms, completion and its context. 0 = queued.
typedef uint32_t (*DTL_ASA_MSG_CB_Fn)(void* dtsa, uint32_t service, const uint8_t* path, const uint8_t* data,
                                      uint32_t dataLength, uint8_t* replyArea, uint32_t* replyLength,
                                      uint8_t* replyArea2, uint32_t* lengthSlot, uint32_t timeoutMs,
                                      DtlCompletion completion, void* context);
// path dtsa, header record (5 bytes), connection id out, channel, connection parameters (34 bytes), 0,
// state callback, time-out in ms. 0 = open under way.
typedef uint32_t (*DTL_ASA_OPEN_Fn)(void* dtsa, const uint8_t* header, uint32_t* connectionId, void* channel,
                                    const uint8_t* parameters, uint32_t reserved, DtlConnectionStateCallback callback,
                                    uint32_t timeoutMs);
typedef uint32_t (*DTL_ASA_CLOSE_Fn)(uint32_t connectionId, uint32_t timeoutMs);
typedef void* (*DTL_CreateDtsa_Fn)();
typedef void* (*DTL_CreateDtsaFromTarget_Fn)(void* target, uint32_t* error);
typedef uint32_t (*DTL_DtsaCall_Fn)(void* dtsa);  // DTL_OpenDtsa, DTL_CloseDtsa
typedef void (*DTL_DestroyDtsa_Fn)(void* dtsa);
typedef uint16_t (*DTL_DriverValue_Fn)(const char* driverName);  // ids and network type; 0 = not found
typedef int32_t (*DTL_GetHandleByDriverName_Fn)(const char* driverName);
typedef uint32_t (*DTL_DRIVER_LIST_EX_Fn)(uint8_t* list, uint32_t* count, uint32_t timeoutMs);
typedef uint32_t (*DTL_SetDriverListEntryType_Fn)(uint8_t* list, uint32_t type);
typedef uint32_t (*DTL_MaxDrivers_Fn)();
typedef uint32_t (*DTL_VERSION_Fn)(char* buffer, uint32_t size);
typedef uint32_t (*DTL_ERROR_S_Fn)(uint32_t code, char* buffer, uint32_t size);
typedef int32_t (*Dtsa_GetPathLength_Fn)(void* dtsa, uint32_t* length, uint32_t* error);
// dtsa, service, header record (02 20 01 24 01), 0, 0, request and its length, reply buffer and its length
// (in: room; out: reply bytes), extended status out, time-out in ms. Synchronous; 0 = success.
typedef uint32_t (*DTL_CIP_MESSAGE_SEND_W_Fn)(void* dtsa, uint32_t service, const uint8_t* header, uint32_t reserved1,
                                              uint32_t reserved2, const uint8_t* request, uint32_t requestLength,
                                              uint8_t* reply, uint32_t* replyLength, uint32_t* extendedStatus,
                                              uint32_t timeoutMs);
typedef uint32_t (*DTL_C_CONNECT_Fn)(uint32_t reserved, const char* name, uint32_t flags);
// target record (six u32), command byte, frame and its length, reply buffer and the reply length, PCCC status
// out, time-out in ms, transaction id. Synchronous; 0 = success.
typedef uint32_t (*DTL_PCCC_MSG_Fn)(const uint32_t* target, uint32_t command, const uint8_t* frame, uint32_t length,
                                    uint8_t* reply, uint32_t* replyLength, uint32_t* pcccStatus, uint32_t timeoutMs,
                                    uint32_t transaction);
// path text "server!driver\component\...", error out, flag.
typedef void* (*DTL_CreateTargetFromPathString_Fn)(const char* path, uint32_t* error, uint32_t flag);
typedef void (*DTL_DestroyTarget_Fn)(void* target);
// A target's text into a 512-byte buffer (server name, driver name, top path); 0 = success.
typedef uint32_t (*DTL_TargetText_Fn)(void* target, char* buffer);
// A target's 16-bit value (PLC family, source and destination network types, size); 0 = success.
typedef uint32_t (*DTL_TargetWord_Fn)(void* target, uint16_t* value);
typedef uint32_t (*DTL_DRIVER_OPEN_Fn)(uint32_t driverId, const char* driverName, uint32_t timeoutMs);
typedef uint32_t (*DTL_DRIVER_CLOSE_Fn)(uint32_t driverId, uint32_t timeoutMs);
}
