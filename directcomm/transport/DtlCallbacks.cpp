#include "transport/DtlCallbacks.h"

#include <algorithm>
#include <cstring>

#include "cip/ByteCursor.h"
#include "commserver/DtlLibrary.h"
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

void MessageCompletionCallback(void* context, uint32_t ioStatus) {
  auto* record = static_cast<DtlCompletionContext*>(context);
  if (record == nullptr) return;
  if (record->notify && !IsThreadOptimizationOn()) SetEvent(record->notifyEvent);
  DtlCompletionWaiter* waiter = record->waiter;
  if (waiter == nullptr) return;
  if (ioStatus == kNoIoStatus) waiter->status = record->status;
  record->status = ioStatus;
  SetEvent(waiter->event);
}

int32_t ConnectionStateCallback(uint32_t connectionId, void* channel, uint32_t state, const uint8_t* data,
                                uint32_t length) {
  if (channel == nullptr ||
      (state != dtl::kStateOpened && state != dtl::kStateFailed && state != dtl::kStateClosed)) {
    return 0;
  }
  auto* holder = static_cast<ConnectionStatusHolder*>(channel);
  ConnectionStatus status = holder->ReadConnectionStatus();
  status.state = state;
  status.connectionId = connectionId;
  status.length = data != nullptr ? std::min(length, kConnectionDataMax) : 0;
  if (status.length != 0) std::memcpy(status.data, data, status.length);
  holder->WriteConnectionStatus(status);
  SetEvent(status.statusEvent);
  return 0;
}
