// What the layer hands to the client library beside a request: the connection parameter block of an open,
// and the two callbacks the library calls on its own threads.
#pragma once
#include <cstdint>

#include "kpl/base/types.h"

// Fills the 34-byte connection parameter block (both editions): fixed words, the connection size and the
// requested packet interval for each direction, the time-out multiplier. Nothing for no block.
void FillConnectionParameters(BYTE* block, WORD connectionSize, DWORD requestedPacketInterval, BYTE timeoutMultiplier);

// The waiter of a request: its event is signalled with the status the request ended with.
struct DtlCompletionWaiter {
  HANDLE event = nullptr;
  uint32_t status = 0;
};

// The context record of a request handed to the library with MessageCompletionCallback.
struct DtlCompletionContext {
  bool notify = false;            // signal notifyEvent as well (unless thread optimisation is on)
  HANDLE notifyEvent = nullptr;
  DtlCompletionWaiter* waiter = nullptr;
  uint32_t status = 0;            // the I/O status of the last completion
};

// The I/O status the library gives when it has no status of its own for the completion.
inline constexpr uint32_t kNoIoStatus = 0xFFFFFFFF;

// Signals the notify event (unless thread optimisation is on) and the waiter; a status of -1 leaves the
// waiter the context's earlier status.
void MessageCompletionCallback(void* context, uint32_t ioStatus);

// The connection status record of a channel.
inline constexpr uint32_t kConnectionDataMax = 512;
struct ConnectionStatus {
  HANDLE statusEvent = nullptr;
  uint32_t connectionId = 0;
  uint32_t state = 0;
  BYTE data[kConnectionDataMax] = {};
  uint32_t length = 0;
};

// What a channel offers the connection-state callback. The channel pointer given to the library's open is
// a ConnectionStatusHolder*.
class ConnectionStatusHolder {
 public:
  virtual ConnectionStatus ReadConnectionStatus() = 0;
  virtual void WriteConnectionStatus(const ConnectionStatus& status) = 0;

 protected:
  ~ConnectionStatusHolder() = default;
};

// States 1 (opened), 3 (failed) and 5 (closed) with a channel: the channel's status takes the state, the
// connection id and the first min(length, 512) data bytes, and its status event is signalled. Other states
// are ignored. Answers 0.
int32_t ConnectionStateCallback(uint32_t connectionId, void* channel, uint32_t state, const uint8_t* data,
                                uint32_t length);
