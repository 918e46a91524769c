// Named pipes between the user's processes: one server end, one client at a time, whole messages.
//
// The server end "\\.\pipe\<name>" is made by CreateNamedPipeW; ConnectNamedPipe waits for the client, who
// opens the pipe with CreateFileW (GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING). Each WriteFile is one
// message and each ReadFile takes one (a message longer than the buffer: the part that fits, FALSE with
// ERROR_MORE_DATA, and the rest for the next reads). Both ends check that the other runs as the same
// user and refuse anyone else (ERROR_ACCESS_DENIED). Only this machine's pipes exist: a client path
// naming another machine fails with ERROR_BAD_NETPATH.
#pragma once
#include "kpl/base/types.h"
#include "kpl/fs/files.h"

#define PIPE_ACCESS_INBOUND 0x00000001
#define PIPE_ACCESS_OUTBOUND 0x00000002
#define PIPE_ACCESS_DUPLEX 0x00000003

#define PIPE_WAIT 0x00000000
#define PIPE_NOWAIT 0x00000001
#define PIPE_READMODE_MESSAGE 0x00000002
#define PIPE_TYPE_MESSAGE 0x00000004
#define PIPE_UNLIMITED_INSTANCES 255

#define NMPWAIT_USE_DEFAULT_WAIT 0x00000000

extern "C" {
// The server end. ERROR_PIPE_BUSY when a server end of that name exists (in any of the user's processes),
// ERROR_INVALID_NAME for a name that is not "\\.\pipe\<name>", ERROR_NOT_SUPPORTED for more than one
// instance. Buffer sizes and the default time-out are accepted and not used.
KPL_API HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                                DWORD inBufferSize, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES attributes);
// Waits until a client opens the pipe. FALSE with ERROR_PIPE_CONNECTED when one is connected already,
// ERROR_ACCESS_DENIED when the client runs as another user (it is sent away).
KPL_API BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
// Without taking anything: copies up to `bufferSize` bytes of the next message, and tells its length
// (`totalBytesAvail`, 0 when no message waits) and how much of it does not fit (`bytesLeftThisMessage`).
// Never waits. FALSE with ERROR_BROKEN_PIPE when the other end has gone and nothing waits.
// Sets the wait mode of reads on this end (`mode` holds PIPE_WAIT or PIPE_NOWAIT; the read mode must be
// PIPE_READMODE_MESSAGE when given; collection count and time-out must be null). With PIPE_NOWAIT a
// ReadFile that finds no message answers FALSE with ERROR_NO_DATA at once, while an empty message is read
// as TRUE with 0 bytes.
KPL_API BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout);
KPL_API BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD totalBytesAvail,
                           LPDWORD bytesLeftThisMessage);
}

#define CreateNamedPipe CreateNamedPipeW
