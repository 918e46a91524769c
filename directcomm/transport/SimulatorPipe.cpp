// The named-pipe transport to the simulator: "\\.\pipe\Quandel" (a pipe on another machine is refused by
// the platform with ERROR_BAD_NETPATH, so no simulator channel is made for it).
#include <cstring>
#include <mutex>
#include <string>

#include "cip/ConfigBlock.h"
#include "cip/DebugStop.h"
#include "cip/HexBytesOutput.h"
#include "cip/Output.h"
#include "kpl/base/utf.h"
#include "kpl/win32.h"
#include "transport/OpenSecurity.h"
#include "transport/SimulatorDiagnostics.h"
#include "transport/SimulatorTransports.h"

namespace {

constexpr const char16_t* kLocalPipe = u"\\\\.\\pipe\\Quandel";
// How often a waiting exchange looks for the reply, on the platform clock.
constexpr DWORD kReplyPollMs = 10;

struct SimPipe {
  std::mutex lock;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  bool remote = false;
};

SimPipe& ThePipe() {
  static SimPipe* pipe = new SimPipe;  // lives on during static destruction
  return *pipe;
}

// The client path: local, or on the configured pipe machine when that is neither "." nor empty.
std::u16string ClientPath(bool& remote) {
  char machine[kConfigPipeMachineNameSize] = {};
  as_GetPipeMachineName(nullptr, machine, sizeof machine);
  remote = machine[0] != '\0' && std::strcmp(machine, ".") != 0;
  if (!remote) return kLocalPipe;
  return u"\\\\" + kpl::Utf16FromUtf8(machine) + u"\\pipe\\Quandel";
}

// Reads one waiting message into `buffer` without waiting: true with its length, false with the last error
// (ERROR_NO_DATA when none waits; ERROR_MORE_DATA when it is longer than the buffer, its rest read away).
bool ReadWaiting(HANDLE pipe, BYTE* buffer, DWORD size, DWORD& length) {
  length = 0;
  if (ReadFile(pipe, buffer, size, &length, nullptr)) return true;
  if (GetLastError() != ERROR_MORE_DATA) return false;
  BYTE rest[kSimPipeMessageSize];
  DWORD more = 0;
  while (!ReadFile(pipe, rest, sizeof rest, &more, nullptr) && GetLastError() == ERROR_MORE_DATA) {
  }
  SetLastError(ERROR_MORE_DATA);
  return false;
}

// Replies of earlier exchanges that came after their time-out are dropped, so none is taken for this one's.
void DropLateReplies(HANDLE pipe) {
  BYTE buffer[kSimPipeMessageSize];
  DWORD length = 0;
  while (ReadWaiting(pipe, buffer, sizeof buffer, length) || GetLastError() == ERROR_MORE_DATA)
    as_OutputLineF("IntrfPacketOutServerPipe() - late reply of %u bytes dropped", static_cast<unsigned>(length));
}

// Waits (at most the time-out) for the simulator's next reply message and takes it: 0 with the reply copied
// (status 0) or with status 18 for an empty or over-long one, 18 when none came in time, or the read's error.
template <class SetStatus>
DWORD ReceivePipeReply(HANDLE pipe, BYTE* reply, DWORD* replyLength, const SetStatus& setStatus, DWORD timeOutMs) {
  BYTE received[kSimPipeMessageSize];
  DWORD length = 0;
  const DWORD start = GetTickCount();
  while (!ReadWaiting(pipe, received, sizeof received, length)) {
    const DWORD error = GetLastError();
    if (error == ERROR_MORE_DATA) {
      length = kSimPipeMessageSize + 1;  // longer than any reply buffer
      break;
    }
    if (error != ERROR_NO_DATA) {
      *replyLength = 0;
      return error;
    }
    if (GetTickCount() - start >= timeOutMs) {
      as_OutputLineF("IntrfPacketOutServerPipe() - no reply within %u ms", static_cast<unsigned>(timeOutMs));
      *replyLength = 0;
      setStatus(kSimNoReply);
      return kSimNoReply;
    }
    Sleep(kReplyPollMs);
  }
  if (length == 0) {
    setStatus(kSimNoReply);
    as_OutputLine("IntrfPacketOutServerPipe() - 0 receive length!");
    as_DebugStop("");
    *replyLength = 0;
    return kSimSuccess;
  }
  if (length >= *replyLength) as_OutputLine("IntrfPacketOutServerPipe() - receive length exceeds buffer size!");
  if (length > *replyLength || length > kSimPipeMessageSize) {
    setStatus(kSimNoReply);
    *replyLength = 0;
    return kSimSuccess;
  }
  std::memcpy(reply, received, length);
  *replyLength = length;
  return kSimSuccess;
}

}  // namespace

DWORD IntrfPipeInit() {
  if (as_GetDf1Comm(nullptr) != 9) return kSimWrongPort;
  SimPipe& p = ThePipe();
  std::lock_guard<std::mutex> guard(p.lock);
  bool remote = false;
  const std::u16string clientPath = ClientPath(remote);
  OpenSecurity security;
  HANDLE server = CreateNamedPipeW(kLocalPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                   1, kSimPipeMessageSize, kSimPipeMessageSize, 150, security.get());
  if (server == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_PIPE_BUSY && error != ERROR_INVALID_NAME) return PrintSimError("IntrfPipeInit() - Server init.");
  } else if (!remote) {
    p.pipe = server;  // no simulator: the server end stays open until the exit
    return kSimSuccess;
  } else if (!CloseHandle(server)) {
    PrintSimError("IntrfPipeInit() - CloseHandle() Error!");
  }
  HANDLE client = CreateFileW(clientPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, security.get(),
                              OPEN_EXISTING, 0, nullptr);
  if (client == INVALID_HANDLE_VALUE) return PrintSimError("IntrfPipeInit() - Client init.");
  // Replies are looked for without blocking, so that an exchange waits no longer than its time-out.
  DWORD mode = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
  SetNamedPipeHandleState(client, &mode, nullptr, nullptr);
  p.pipe = client;
  p.remote = remote;
  return kSimPresent;
}

DWORD IntrfPacketOutServerPipe(const BYTE* request, DWORD requestLength, BYTE* reply, DWORD* replyLength, DWORD* status,
                               DWORD timeOutMs) {
  auto setStatus = [&](DWORD value) {
    if (status != nullptr) *status = value;
  };
  setStatus(0);
  HANDLE pipe;
  {
    SimPipe& p = ThePipe();
    std::lock_guard<std::mutex> guard(p.lock);
    pipe = p.pipe;
  }
  if ((as_GetVerbose(nullptr) & kVerboseRequestBytes) != 0 && request != nullptr)
    as_OutputHexBytes(request, requestLength);
  if (requestLength > kSimBufferSize || (request == nullptr && requestLength != 0) || reply == nullptr ||
      replyLength == nullptr) {
    as_OutputLineF("IntrfPacketOutServerPipe() - Request Length = %u but Transmit Size %u",
                   static_cast<unsigned>(requestLength), static_cast<unsigned>(kSimBufferSize));
    setStatus(static_cast<DWORD>(E_FAIL));
    return static_cast<DWORD>(E_FAIL);
  }
  DropLateReplies(pipe);
  DWORD written = 0;
  if (!WriteFile(pipe, request, requestLength, &written, nullptr)) return GetLastError();

  return ReceivePipeReply(pipe, reply, replyLength, setStatus, timeOutMs);
}

DWORD IntrfAwaitServerReplyPipe(BYTE* reply, DWORD* replyLength, DWORD* status, DWORD timeOutMs) {
  auto setStatus = [&](DWORD value) {
    if (status != nullptr) *status = value;
  };
  setStatus(0);
  HANDLE pipe;
  {
    SimPipe& p = ThePipe();
    std::lock_guard<std::mutex> guard(p.lock);
    pipe = p.pipe;
  }
  if (pipe == INVALID_HANDLE_VALUE || reply == nullptr || replyLength == nullptr) {
    as_OutputLine("IntrfAwaitServerReplyPipe() - the transport is not open");
    setStatus(static_cast<DWORD>(E_FAIL));
    return static_cast<DWORD>(E_FAIL);
  }
  return ReceivePipeReply(pipe, reply, replyLength, setStatus, timeOutMs);
}

void IntrfPipeExit() {
  as_OutputLine("Calling IntrfPipeExit()...");
  SimPipe& p = ThePipe();
  std::lock_guard<std::mutex> guard(p.lock);
  bool closed = false;
  if (p.pipe != INVALID_HANDLE_VALUE) {
    closed = CloseHandle(p.pipe) != FALSE;
    p.pipe = INVALID_HANDLE_VALUE;
    p.remote = false;
  }
  if (!closed) PrintSimError("IntrfPipeExit() - CloseHandle() Error!");
}
