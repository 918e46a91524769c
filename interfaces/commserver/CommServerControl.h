// The test control of the communication server stand-in: exports of each edition's library beside its DTL
// entry points, found with dlsym (GetProcAddress) by tests and drivehost. Each loaded library holds its own
// simulated network, faults, request log and counters; loading the library starts with the default network.
#pragma once
#include <cstdint>

extern "C" {

// Network of simulated devices (the devicesim file format). 0 when loaded; else 1 with the reason in `error`
// (cut to `errorSize` bytes with a terminator). The default network is devicesim's, which the drive database
// stand-in binds to.
typedef uint32_t (*CsCtl_LoadNetworkText_Fn)(const char16_t* xml, char* error, uint32_t errorSize);
typedef uint32_t (*CsCtl_LoadNetworkFile_Fn)(const char16_t* windowsPath, char* error, uint32_t errorSize);
typedef void (*CsCtl_LoadDefaultNetwork_Fn)();
// The devicesim::Network now in use (valid until the next load or the library's unload), for scripting.
typedef void* (*CsCtl_Network_Fn)();

// A fault for one request: `request` is the request's number (1 = the first since the last load or reset) or
// 0 for the next request to arrive. One fault of each kind per request.
enum CsFaultKind : uint32_t {
  kCsFaultSubmitReturn = 1,      // the submit answers `value`; nothing is queued
  kCsFaultCompletionStatus = 2,  // completes with I/O status `value` and no reply data
  kCsFaultDelay = 3,             // completes after `value` ms; at or past the request's time-out, with 18
  kCsFaultNeverComplete = 4,     // completes only when the library is uninitialised (with 63)
  kCsFaultLateCompletion = 5,    // completes with its reply after `value` ms, whatever the time-out
  kCsFaultTruncateReply = 6,     // keeps only the first `value` reply data bytes
  kCsFaultOverstateLength = 7,   // reports `value` more reply bytes than it wrote
  kCsFaultRawReply = 8,          // answers `bytes`: a Message Router reply {service|0x80, 0, status, size, ...}
  kCsFaultUnsignedReply = 9,     // a signed request that holds gets a bare success reply, unsigned
  kCsFaultWrongSequence = 10,    // ... a reply signed with the next count instead of the request's
  kCsFaultWrongHash = 11,        // ... a reply whose keyed hash is spoilt
};
// The PCCC call (synchronous) takes these faults too: kCsFaultSubmitReturn is its return (a DTL error),
// kCsFaultNeverComplete no answer (18), kCsFaultCompletionStatus the reply frame's PCCC status byte,
// kCsFaultRawReply the CIP reply inside the reply frame.
struct CsFault {
  uint32_t request;
  uint32_t kind;
  uint32_t value;
  const uint8_t* bytes;
  uint32_t length;
};
typedef uint32_t (*CsCtl_AddFault_Fn)(const CsFault* fault);  // 0 added; 1 for an unknown kind or no bytes
typedef void (*CsCtl_ClearFaults_Fn)();
// Answers of the calls without a request: DTL_INIT_KMO_EX's answer while initialised (0 = normal: 39),
// DTL_CloseDtsa's (0, 155 or 156), the state a connection open reports (1 opened, 3 failed).
typedef void (*CsCtl_SetInitAnswer_Fn)(uint32_t status);
typedef void (*CsCtl_SetCloseDtsaAnswer_Fn)(uint32_t status);
typedef void (*CsCtl_SetOpenState_Fn)(uint32_t state);
// The key of signed requests on connections (services 0x36 to 0x3A): each must carry a count above the
// connection's last and the HMAC-SHA1 of its bytes, else it is answered with general status 0x0F and extended
// status 0x020F; replies are signed with the request's count. A null or empty key signs nothing. The key is
// kept in memory only.
typedef void (*CsCtl_SetSigningKey_Fn)(const uint8_t* key, uint32_t length);
// Non-zero: completions and state callbacks are made inside the call, on the caller's thread.
typedef void (*CsCtl_SetSynchronous_Fn)(uint32_t on);

// Browse targets: CsCtl_RetireTargets makes every target made so far refuse to become a DTSA (error 1025, as
// when its device moved), new ones from the same path text work; CsCtl_SetIncompleteTargets makes targets with
// an empty top path string while on; CsCtl_ThrowOnNextTarget makes the next DTL_CreateTargetFromPathString
// throw a C++ exception; CsCtl_HoldDriverOpen makes DTL_OpenDtsa of that driver's DTSAs answer 156 until
// DTL_DRIVER_CLOSE of the driver. CsCtl_Reset ends the last three.
typedef void (*CsCtl_RetireTargets_Fn)();
typedef void (*CsCtl_SetIncompleteTargets_Fn)(uint32_t on);
typedef void (*CsCtl_ThrowOnNextTarget_Fn)();
typedef void (*CsCtl_HoldDriverOpen_Fn)(uint32_t driverId);
// While on, the completions of requests that would complete at once are held back (as when a reply is slow to
// come); switching it off delivers them (on the caller's thread, before it returns, while CsCtl_SetSynchronous
// is on). Uninitialising the library cancels held ones (63); CsCtl_Reset ends it.
typedef void (*CsCtl_HoldCompletions_Fn)(uint32_t on);

struct CsCounters {
  uint32_t initCalls;
  uint32_t uninitCalls;
  uint32_t initNesting;
  uint32_t opens;
  uint32_t closes;
  uint32_t requests;
  uint32_t outstanding;  // requests and state callbacks not yet delivered
};
typedef void (*CsCtl_GetCounters_Fn)(CsCounters* counters);

// The request log, oldest first. Parts of a logged request's bytes.
enum CsRequestPart : uint32_t { kCsPartRoute = 0, kCsPartPath = 1, kCsPartData = 2, kCsPartReply = 3 };
struct CsLoggedRequest {
  uint32_t dtsaKind;      // 110 path, 111 connection
  uint32_t driver;        // the DTSA's driver id
  uint32_t service;
  uint32_t connectionId;  // 0 for unconnected requests
  uint32_t status;        // the I/O status the request completed with (or will)
};
typedef uint32_t (*CsCtl_RequestCount_Fn)();
typedef uint32_t (*CsCtl_GetRequest_Fn)(uint32_t index, CsLoggedRequest* request);  // 0 found, 1 not
// Copies up to `size` bytes of the part and answers the part's full length. The reply is the Message Router
// reply {service|0x80, 0, general status, extended size, extended status, data}.
typedef uint32_t (*CsCtl_GetRequestBytes_Fn)(uint32_t index, uint32_t part, uint8_t* buffer, uint32_t size);
typedef void (*CsCtl_ClearRequestLog_Fn)();
// Writes the log as text2pcap input into the POSIX folder: per request "NNNN-request.txt" (an EtherNet/IP
// SendRRData carrying an Unconnected Send with the request's route) and "NNNN-reply.txt" (its reply; a request
// that failed on its route gets the Unconnected Send's own error reply). Answers the number of requests
// written, or -1 when the folder cannot be written.
typedef int32_t (*CsCtl_ExportRequestLog_Fn)(const char* folder);
// Block Command transfers (fragments of service 0x32 to the message router): reply parts that say "more
// follows" for ever (1) or not (0); a Message Router reply the next whole request gets instead of the device's
// (each call queues one); a device that answers every whole request with success and `data` (on 1; 0: the
// device's own answers again); the whole requests reassembled, oldest first: copies up to `size` bytes of
// request `index` and answers its full length (0 when there is none).
typedef void (*CsCtl_SetBlockReplyEndless_Fn)(uint32_t on);
typedef void (*CsCtl_ScriptBlockReply_Fn)(const uint8_t* reply, uint32_t length);
typedef void (*CsCtl_SetBlockAnswerData_Fn)(const uint8_t* data, uint32_t length, uint32_t on);
typedef uint32_t (*CsCtl_GetBlockRequest_Fn)(uint32_t index, uint8_t* buffer, uint32_t size);
// Back to the state after loading: default network, no faults, empty log, counters 0 (not while initialised).
typedef uint32_t (*CsCtl_Reset_Fn)();
}
