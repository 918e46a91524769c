/*
 * Plays the simulator's end of the link to a communication layer, over shared memory with two
 * events or over a named pipe. Open creates the named objects, Start runs a server thread on them,
 * and Close stops that thread before it frees them, so the calls belong in that order. The thread
 * hands each request to the answer callback, which therefore runs on that thread, and writes back
 * what it returns.
 */
#include "devicesim/SimulatorPeer.h"

#include <chrono>
#include <cstring>

#include "kpl/win32.h"

namespace devicesim {
namespace {

constexpr DWORD kMapSize = 8192;
constexpr size_t kBufferSize = 4092;
constexpr size_t kReceiveLength = 0;
constexpr size_t kTransmitLength = 4;
constexpr size_t kReceiveBuffer = 8;
// The two areas fill the map exactly: 8 + 4092 = 4100 and 4100 + 4092 = 8192.
constexpr size_t kTransmitBuffer = 4100;
constexpr DWORD kPipeMessageSize = 4096;

uint16_t LoadU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
void StoreU16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

// Makes a named event that must be new (the peer comes first).
HANDLE NewEvent(const char16_t* name) {
  // A manual-reset event, created unsignalled: it stays set until someone calls ResetEvent.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
  if (event != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(event);
    // CloseHandle may change the last error, so it is set again for the caller.
    SetLastError(ERROR_ALREADY_EXISTS);
    return nullptr;
  }
  return event;
}

}  // namespace

bool SimulatorPeer::Open() {
  if (transport_ == Transport::Pipe) {
    pipe_ = CreateNamedPipeW(u"\\\\.\\pipe\\Quandel", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                             kPipeMessageSize, kPipeMessageSize, 150, nullptr);
    return pipe_ != INVALID_HANDLE_VALUE;
  }
  receiveEvent_ = NewEvent(u"AsaSimRxEvent");
  transmitEvent_ = NewEvent(u"AsaSimTxEvent");
  map_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMapSize, u"AsaSimMapFile");
  // For a name that exists already the call still returns a handle; only the last error tells, so
  // it must be read before any other call.
  const bool mapIsNew = map_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  if (mapIsNew) view_ = static_cast<uint8_t*>(MapViewOfFile(map_, FILE_MAP_WRITE, 0, 0, 0));
  if (receiveEvent_ == nullptr || transmitEvent_ == nullptr || view_ == nullptr) {
    // Kept aside because the calls in Close may overwrite it.
    const DWORD error = mapIsNew ? GetLastError() : ERROR_ALREADY_EXISTS;
    Close();
    SetLastError(error);
    return false;
  }
  return true;
}

void SimulatorPeer::Start(SimulatorAnswer answer) {
  answer_ = std::move(answer);
  stop_.store(false);
  server_ = std::thread([this] { transport_ == Transport::Pipe ? ServePipe() : ServeMap(); });
}

void SimulatorPeer::ServeMap() {
  for (;;) {
    WaitForSingleObject(transmitEvent_, INFINITE);
    ResetEvent(transmitEvent_);  // the layer never resets it
    // Close wakes the wait with the same event a request uses, so the flag is tested before the
    // buffer is read.
    if (stop_.load()) return;
    const uint16_t length = LoadU16(view_ + kTransmitLength);
    std::vector<uint8_t> request(view_ + kTransmitBuffer,
                                 view_ + kTransmitBuffer + (length <= kBufferSize ? length : kBufferSize));
    ++requests_;
    std::optional<SimulatorReply> reply = answer_(request);
    // No reply means silence: the layer is left waiting, and the server goes on to the next
    // request.
    if (!reply) continue;
    if (reply->lateBefore && !SendLateMapReply(*reply->lateBefore)) return;
    const size_t copied = reply->bytes.size() <= kBufferSize ? reply->bytes.size() : kBufferSize;
    if (copied > 0) std::memcpy(view_ + kReceiveBuffer, reply->bytes.data(), copied);
    // The length may be scripted to differ from the bytes copied. It is written after them and
    // before the event, so the layer finds a complete reply when it wakes.
    StoreU16(view_ + kReceiveLength, reply->statedLength.value_or(static_cast<uint16_t>(copied)));
    SetEvent(receiveEvent_);
  }
}

bool SimulatorPeer::SendLateMapReply(const std::vector<uint8_t>& bytes) {
  const size_t copied = bytes.size() <= kBufferSize ? bytes.size() : kBufferSize;
  if (copied > 0) std::memcpy(view_ + kReceiveBuffer, bytes.data(), copied);
  StoreU16(view_ + kReceiveLength, static_cast<uint16_t>(copied));
  SetEvent(receiveEvent_);
  // The layer clears the receive length once it took the reply.
  while (LoadU16(view_ + kReceiveLength) != 0) {
    // Ends the wait when the layer never takes the late reply; false makes ServeMap return as
    // well.
    if (stop_.load()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void SimulatorPeer::ServePipe() {
  if (!ConnectNamedPipe(pipe_, nullptr) || stop_.load()) return;
  // Reads without waiting, so that Close can stop the server while the layer keeps its end open.
  DWORD mode = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
  SetNamedPipeHandleState(pipe_, &mode, nullptr, nullptr);
  std::vector<uint8_t> buffer(kPipeMessageSize * 2);
  while (!stop_.load()) {
    DWORD read = 0;
    if (!ReadFile(pipe_, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      // In no-wait mode this error only means that no message has arrived yet, so the loop sleeps
      // briefly and tries again.
      if (GetLastError() != ERROR_NO_DATA) return;  // the layer closed its end
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    ++requests_;
    std::optional<SimulatorReply> reply = answer_(std::vector<uint8_t>(buffer.begin(), buffer.begin() + read));
    if (!reply) continue;
    DWORD written = 0;
    if (reply->lateBefore)
      WriteFile(pipe_, reply->lateBefore->data(), static_cast<DWORD>(reply->lateBefore->size()), &written, nullptr);
    WriteFile(pipe_, reply->bytes.data(), static_cast<DWORD>(reply->bytes.size()), &written, nullptr);
  }
}

void SimulatorPeer::Close() {
  // Set before the server is woken; otherwise it could find the flag still clear and wait again.
  stop_.store(true);
  if (server_.joinable()) {
    if (transport_ == Transport::SharedMemory) {
      SetEvent(transmitEvent_);
    } else {
      // A server still waiting for its client is released by a client of its own.
      HANDLE wake = CreateFileW(u"\\\\.\\pipe\\Quandel", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
      // Joined while the wake handle is still open. If the layer holds the single pipe instance,
      // the open fails, and the server ends through its polling of the flag.
      server_.join();
      if (wake != INVALID_HANDLE_VALUE) CloseHandle(wake);
    }
    if (server_.joinable()) server_.join();
  }
  // Unmapped only after the join, since ServeMap works directly in this memory.
  if (view_ != nullptr) UnmapViewOfFile(view_);
  view_ = nullptr;
  for (HANDLE* h : {&map_, &receiveEvent_, &transmitEvent_})
    if (*h != nullptr) CloseHandle(*h);
  // Cleared handles make a second Close harmless.
  map_ = receiveEvent_ = transmitEvent_ = nullptr;
  if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  pipe_ = INVALID_HANDLE_VALUE;
}

}  // namespace devicesim
