// What the layer hands to the client library beside a request: the connection parameter block of an open,
// and the two callbacks the library calls on its own threads.
#pragma once
#include <cstdint>

#include "kpl/base/types.h"

// Fills the 34-byte connection parameter block (both editions): fixed words, the connection size and the
// requested packet interval for each direction, the time-out multiplier. Nothing for no block.
void FillConnectionParameters(BYTE* block, WORD connectionSize, DWORD requestedPacketInterval, BYTE timeoutMultiplier);

// The completion functions of requests are the send context's (transport/SendContext.h).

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
// a ConnectionStatusHolder*, which the library keeps and may use after the channel is gone: the callback
// reaches only holders registered as live, under the registry's lock, so a holder that unregisters (before
// it goes) never sees a state after that.
class ConnectionStatusHolder {
 public:
  virtual ConnectionStatus ReadConnectionStatus() = 0;
  virtual void WriteConnectionStatus(const ConnectionStatus& status) = 0;

 protected:
  ~ConnectionStatusHolder() = default;
};

void RegisterConnectionStatusHolder(ConnectionStatusHolder* holder);
void UnregisterConnectionStatusHolder(ConnectionStatusHolder* holder);
// Takes the holder's status event away and closes it, so no callback signals it any more.
void CloseConnectionStatusEvent(ConnectionStatusHolder* holder);

// States 1 (opened), 3 (failed) and 5 (closed) with a live channel: the channel's status takes the state, the
// connection id and the first min(length, 512) data bytes, and its status event is signalled. Other states
// are ignored; a state for a channel that is gone, or whose status event is closed, is dropped and traced.
// Answers 0.
int32_t ConnectionStateCallback(uint32_t connectionId, void* channel, uint32_t state, const uint8_t* data,
                                uint32_t length);
