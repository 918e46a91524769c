// What the client library delivers into a send context (status, lengths, bytes) against any caller's room,
// through the completion and the post-receive of both kinds: never a read or write outside the context's
// buffer or the caller's reply buffer.
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/sync.h"
#include "messaging/MessageEvent.h"
#include "transport/SendContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const bool asynchronous = (input.Byte() & 1) != 0;
  const uint32_t status = input.Byte() | (input.Byte() << 8);
  const DWORD room = input.Word();          // the caller's reply buffer
  const DWORD receiveRoom = input.Word();   // the channel's receive buffer size
  const DWORD reportedData = input.Word() | (input.Word() << 16);
  const DWORD reportedExtended = input.Word() | (input.Word() << 16);
  const std::vector<uint8_t> delivered = input.Rest();

  const DWORD callerRoom = room < 4 ? 4 : room;
  std::vector<BYTE> reply(callerRoom);
  DWORD replyLength = callerRoom - 4;  // as the channel leaves it: the room behind the header
  MessageEvent waitObject{};
  waitObject.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  waitObject.ownEventInPlace = 1;
  PostReceiveData* context = TakeSendContext(asynchronous, receiveRoom);
  if (context == nullptr) {
    CloseHandle(waitObject.event);
    return 0;
  }
  context->replyBuffer = reply.data();
  context->replyLength = &replyLength;
  context->waitObject = &waitObject;
  context->service = 0x0E;
  context->preset = std::min<DWORD>(replyLength, static_cast<DWORD>(context->buffer.size()));
  if (!delivered.empty())
    std::memcpy(context->receiveBuffer, delivered.data(), std::min(delivered.size(), context->buffer.size()));
  *context->receiveLength = reportedData;
  *context->lengthSlot = reportedExtended;
  (asynchronous ? PooledMessageCompletionCallback : MessageCompletionCallback)(context, status);
  (asynchronous ? PostReceiveAsync : PostReceive)(&waitObject, context);
  CloseHandle(waitObject.event);
  return 0;
}
