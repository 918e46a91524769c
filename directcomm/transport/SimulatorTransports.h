// The two transports to a controller simulator on this workstation: a shared memory map with a receive and
// a transmit event (interchange port 0), and a named pipe (interchange port 9). Each carries one request
// frame out and one reply frame back per exchange.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// Results of the transport operations (other values are Windows error codes, or E_FAIL for a request
// too long for the transport).
inline constexpr DWORD kSimSuccess = 0;
inline constexpr DWORD kSimNoReply = 18;          // no reply within the time-out, or an unusable reply
inline constexpr DWORD kSimWrongPort = 51;        // the interchange port is not this transport's
inline constexpr DWORD kSimEventFailed = 52;
inline constexpr DWORD kSimMapFailed = 53;
inline constexpr DWORD kSimViewFailed = 54;
inline constexpr DWORD kSimPresent = 55;          // the simulator made the map or owns the pipe

inline constexpr DWORD kSimMapSize = 8192;
inline constexpr DWORD kSimBufferSize = 4092;     // each of the map's two frame buffers
inline constexpr DWORD kSimPipeMessageSize = 4096;

// Byte offsets in the map.
inline constexpr size_t kSimReceiveLengthOffset = 0;
inline constexpr size_t kSimTransmitLengthOffset = 4;
inline constexpr size_t kSimReceiveBufferOffset = 8;
inline constexpr size_t kSimTransmitBufferOffset = 4100;

// Verbose bits of the configuration block that the transports read.
inline constexpr WORD kVerboseRequestBytes = 0x4000;  // trace each request as hex
inline constexpr WORD kVerboseSign = 0x8000;          // trace wait results and the console flush

// The shared-memory transport. Init: 55 when the simulator had made the map, 0 when this process made it
// (no simulator), 51 to 54; every init counts a use, the exit of the last use closes.
DWORD IntrfSimInit();
// One exchange: 0 (reply copied, *replyLength its length), 18 (none in time, or longer than the map's buffer
// or *replyLength), E_FAIL for a request over 4,092 bytes (nothing sent); the result also goes to *status.
DWORD IntrfPacketOutServer(const BYTE* request, DWORD requestLength, BYTE* reply, DWORD* replyLength, DWORD* status,
                           DWORD timeOutMs);
// Waits for one further reply of the exchange under way, without sending (a reply that turned out to belong
// to an earlier exchange was dropped): results as IntrfPacketOutServer's.
DWORD IntrfAwaitServerReply(BYTE* reply, DWORD* replyLength, DWORD* status, DWORD timeOutMs);
void IntrfSimExit();

// The pipe transport. Init: 55 when connected as the simulator's client, 0 when no simulator owns the local
// pipe (this process then holds the server end), 51, or a Windows error code (ERROR_BAD_NETPATH for a pipe
// on another machine).
DWORD IntrfPipeInit();
// One exchange; the reply is awaited at most the time-out. Returns 0 (*status 0 with the reply copied, or 18
// for an empty or over-long reply), 18 (*status 18) when none came in time, E_FAIL for a request over
// 4,092 bytes, or a Windows error code of the write or read.
DWORD IntrfPacketOutServerPipe(const BYTE* request, DWORD requestLength, BYTE* reply, DWORD* replyLength, DWORD* status,
                               DWORD timeOutMs);
// The pipe's counterpart of IntrfAwaitServerReply.
DWORD IntrfAwaitServerReplyPipe(BYTE* reply, DWORD* replyLength, DWORD* status, DWORD timeOutMs);
void IntrfPipeExit();

// The internal service code of a request packet (looked up with the class of its request path) when it is
// neither 0 nor 1,978 or above; else 0.
WORD GetInternalServiceCode(const BYTE* packet, size_t length);
// Shows a reply in the packet log through the reply display (cm_DisplayServiceReply), with the length cut to
// 16 bits; TRUE.
BOOL DisplayTransmitPacket(WORD classId, WORD instance, WORD attribute, DWORD address, const BYTE* data, DWORD length);
