/*
 * Builds the parameter block of a connection and passes the library's connection-state callbacks
 * to the channels they belong to. Live channels are kept in a set; a callback looks its channel up
 * there by pointer, stores the new state in it and signals its status event. One mutex covers
 * registration, removal, event closing and delivery, so none of them overlaps another.
 */
#include "transport/DtlCallbacks.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "cip/ByteCursor.h"
#include "cip/Output.h"
#include "commserver/DtlLibrary.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/sync.h"
#include "messaging/LayerStart.h"

namespace {

constexpr DWORD kParameterWord0 = 256;
constexpr WORD kParameterWord4 = 0x0201;
constexpr BYTE kParameterByte6 = 3;
constexpr WORD kDirectionWord = 2;
constexpr BYTE kDirectionByte = 1;

// One direction: u16 2, u8 1, connection size, requested packet interval, u32 0 (from `at`).
void FillDirection(BYTE* at, WORD connectionSize, DWORD requestedPacketInterval) {
  StoreU16(at, kDirectionWord);
  at[2] = kDirectionByte;
  StoreU16(at + 3, connectionSize);
  StoreLittleEndian(at + 5, requestedPacketInterval, 4);
  StoreLittleEndian(at + 9, 0, 4);
}

}  // namespace

// The block needs 34 writable bytes; a null one is ignored. The head takes 4 + 2 + 1 + 1 = 8 bytes
// and each direction 13, giving 8 + 13 = 21 and 21 + 13 = 34. Both directions get the same size
// and interval.
void FillConnectionParameters(BYTE* block, WORD connectionSize, DWORD requestedPacketInterval, BYTE timeoutMultiplier) {
  if (block == nullptr) return;
  StoreLittleEndian(block, kParameterWord0, 4);
  StoreU16(block + 4, kParameterWord4);
  block[6] = kParameterByte6;
  block[7] = timeoutMultiplier;
  FillDirection(block + 8, connectionSize, requestedPacketInterval);
  // The second direction starts at 21 and ends at 34 with its own u32 0.
  FillDirection(block + 21, connectionSize, requestedPacketInterval);
}

namespace {

std::mutex& HolderLock() {
  static std::mutex lock;
  return lock;
}

std::set<ConnectionStatusHolder*>& LiveHolders() {
  static std::set<ConnectionStatusHolder*> holders;
  return holders;
}

}  // namespace

void RegisterConnectionStatusHolder(ConnectionStatusHolder* holder) {
  std::lock_guard<std::mutex> guard(HolderLock());
  LiveHolders().insert(holder);
}

// Waits for a delivery in progress; once it returns, no callback uses the holder, so call it
// before the holder is destroyed.
void UnregisterConnectionStatusHolder(ConnectionStatusHolder* holder) {
  std::lock_guard<std::mutex> guard(HolderLock());
  LiveHolders().erase(holder);
}

void CloseConnectionStatusEvent(ConnectionStatusHolder* holder) {
  if (holder == nullptr) return;
  std::lock_guard<std::mutex> guard(HolderLock());
  // Closing the handle and clearing it happen under one lock, so a callback can't signal a closed
  // event.
  ConnectionStatus status = holder->ReadConnectionStatus();
  if (status.statusEvent == nullptr) return;
  CloseHandle(status.statusEvent);
  status.statusEvent = nullptr;
  holder->WriteConnectionStatus(status);
}

int32_t ConnectionStateCallback(uint32_t connectionId, void* channel, uint32_t state, const uint8_t* data,
                                uint32_t length) {
  if (channel == nullptr ||
      (state != dtl::kStateOpened && state != dtl::kStateFailed && state != dtl::kStateClosed)) {
    return 0;
  }
  auto* holder = static_cast<ConnectionStatusHolder*>(channel);
  std::lock_guard<std::mutex> guard(HolderLock());
  ConnectionStatus status;
  // The pointer is only compared until the set confirms it, since the channel may already be
  // destroyed.
  if (LiveHolders().count(holder) != 0) status = holder->ReadConnectionStatus();
  if (LiveHolders().count(holder) == 0 || status.statusEvent == nullptr) {
    as_OutputLineF("WARNING: ConnectionStateCallback() - state %u of connection %08x for a channel that is gone, dropped",
                   static_cast<unsigned>(state), static_cast<unsigned>(connectionId));
    return 0;
  }
  status.state = state;
  status.connectionId = connectionId;
  // Data beyond kConnectionDataMax is dropped, and null data counts as length 0.
  status.length = data != nullptr ? std::min(length, kConnectionDataMax) : 0;
  if (status.length != 0) std::memcpy(status.data, data, status.length);
  holder->WriteConnectionStatus(status);
  // Signalled after the write, so a woken waiter finds the new state.
  SetEvent(status.statusEvent);
  return 0;
}
