#include "transport/SendContext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "cip/ByteCursor.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "commserver/DtlLibrary.h"
#include "kpl/sys/sync.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "transport/Channel.h"
#include "transport/ChannelLocks.h"
#include "transport/DtlForwarders.h"
#include "transport/MessageNotify.h"

namespace {

constexpr DWORD kSendContextReplyHeaderSize = 4;
constexpr BYTE kSendContextReplyBit = 0x80;
constexpr BYTE kConnectionFailure = 0x01;
constexpr BYTE kReplyDataTooLarge = 0x11;
constexpr WORD kUnconnectedTimeout = 0x0204;
constexpr WORD kLinkAddressNotAvailable = 0x0312;
constexpr DWORD kFirstCipErrorLine = 0x401;
constexpr size_t kSendContextLoggedPacketMax = 65535;

// The channels' send-context lock, held for a scope.
class SendContextGuard {
 public:
  SendContextGuard() { EnterSendContextLock(); }
  ~SendContextGuard() { LeaveSendContextLock(); }
  SendContextGuard(const SendContextGuard&) = delete;
  SendContextGuard& operator=(const SendContextGuard&) = delete;
};

std::array<PostReceiveData, kSendContextTableSize>& Table() {
  static std::array<PostReceiveData, kSendContextTableSize> table;
  return table;
}

bool InTable(const PostReceiveData* context) {
  return context >= Table().data() && context < Table().data() + kSendContextTableSize;
}

// Clears a context for its next request; a table context keeps its index, and its buffers are zeroed.
void Clear(PostReceiveData& context) {
  const DWORD index = context.index;
  std::vector<BYTE> buffer = std::move(context.buffer);
  std::fill(buffer.begin(), buffer.end(), BYTE{0});
  context = PostReceiveData{};
  context.index = index;
  context.buffer = std::move(buffer);
}

// One hold given back (send-context lock held); the context goes when nothing holds it any more.
void DropHold(PostReceiveData* context) {
  if (--context->holds > 0) return;
  if (InTable(context)) {
    Clear(*context);
  } else {
    delete context;
  }
}

void WriteErrorText(uint32_t status) {
  char text[256] = {};
  DtlErrorString(status, text, sizeof text);
  if (text[0] != '\0') as_OutputLine(text);
}

// The events a completion signals, set once the send-context lock is let go: the caller woken by its event
// takes that lock at once (its post-receive), and would otherwise wait for the completing thread to leave it.
// A handle closed meanwhile (the layer stopped and completed the request first) is refused by SetEvent; handle
// values are not given again soon.
struct CompletionSignals {
  std::shared_ptr<ChannelEvent> completed;
  HANDLE waitEvent = nullptr;
  ~CompletionSignals() {
    if (completed) SetEvent(completed->Handle());
    if (waitEvent != nullptr) SetEvent(waitEvent);
  }
};

// The completion of either kind (send-context lock held); the events to signal go to `signals`.
void Complete(PostReceiveData* context, uint32_t ioStatus, bool pooled, CompletionSignals& signals) {
  ++context->postReceiveCalled;
  if (context->completed != kCompletedNo) {
    as_OutputLine("ERROR: a request completed twice - the second completion is ignored");
    return;
  }
  if (ioStatus == kStatusNotSent) {
    // The channel ended the request itself: the status it stored goes to the wait object.
    context->completed = kCompletedNotSent;
    if (!context->postReceived && context->waitObject != nullptr) context->waitObject->status = context->ioStatus;
  } else if (ioStatus == kStatusTestMode) {
    context->completed = kCompletedTestMode;
  } else {
    context->completed = kCompletedNormal;
    context->ioStatus = ioStatus;
  }
  if (!context->postReceived) {
    if (!pooled && context->connected && !IsThreadOptimizationOn() && context->completedEvent)
      signals.completed = context->completedEvent;
    if (context->waitObject != nullptr) signals.waitEvent = context->waitObject->event;
  }
  DropHold(context);
}

uint16_t ReadU16(const BYTE* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// Steps shared by both post-receives: the reply header and length from the library's status. `texts`
// writes the error lines (synchronous requests).
void BuildReply(MessageEvent* waitObject, PostReceiveData& context, DWORD status, bool texts) {
  BYTE* reply = context.replyBuffer;
  DWORD& replyLength = *context.replyLength;
  DWORD lengthSlot = context.lengthSlotValue;
  if (status == kStatusNoData) {
    replyLength = 0;
    lengthSlot = 0;
    status = 0;
  }
  waitObject->status = 0;
  reply[0] = static_cast<BYTE>(context.service | kSendContextReplyBit);
  reply[1] = 0;
  replyLength += lengthSlot + kSendContextReplyHeaderSize;
  if ((status & dtl::kCipErrorFlag) != 0) {
    AsLockGuard logLock(AsLockGuard::Which::LogFile);
    if (texts && status == kFirstCipErrorLine) {
      as_OutputLine("");
      as_OutputLineF("ERROR: from Netwick in PostReceive() - iostat = 0x%08x", static_cast<unsigned>(status));
      WriteErrorText(status);
    }
    const BYTE generalStatus = static_cast<BYTE>(status & 0xFF);
    reply[2] = generalStatus;
    reply[3] = static_cast<BYTE>(lengthSlot / 2);
    if (generalStatus == kConnectionFailure && lengthSlot >= 2) {
      const WORD extended = ReadU16(reply + kSendContextReplyHeaderSize);
      if (texts) {
        as_OutputLineF("       extended error = 0x%04x", extended);
        as_OutputLine("       CIP general - CONNECTION_FAILURE");
      }
      if (extended == kUnconnectedTimeout) {
        replyLength = 0;
        waitObject->status = dtl::kTimedOut;
        if (texts) as_OutputLine("          extended - UNCONNECTED_MSG_TIMEOUT");
      } else if (extended == kLinkAddressNotAvailable && texts) {
        as_OutputLine("          extended - LINK_ADDR_NOT_AVAILABLE");
      }
    }
  } else if (status == 0) {
    reply[2] = 0;
    reply[3] = 0;
  } else {
    replyLength = 0;
    waitObject->status = status;
    if (texts) {
      as_OutputLine("");
      as_OutputLineF("ERROR: from Netwick in PostReceive() - iostat = 0x%08x", static_cast<unsigned>(status));
      WriteErrorText(status);
    }
  }
}

// What the library delivered, moved into the caller's reply buffer behind the header, both bounds checked.
// A length the library reports beyond the room it was told is answered as a CIP "reply data too large".
DWORD TakeDelivery(PostReceiveData& context) {
  DWORD status = context.ioStatus;
  const DWORD data = context.receiveLengthValue;
  const DWORD extended = context.lengthSlotValue;
  const uint64_t reported = uint64_t{data} + extended;
  if (reported > context.preset || reported > context.buffer.size()) {
    as_OutputLineF("ERROR: PostReceive() - the reply reports %llu bytes where %lu were room",
                   static_cast<unsigned long long>(reported), static_cast<unsigned long>(context.preset));
    context.lengthSlotValue = 0;
    *context.replyLength = 0;
    return dtl::kCipErrorFlag | kReplyDataTooLarge;
  }
  if (reported != 0) std::memcpy(context.replyBuffer + kSendContextReplyHeaderSize, context.buffer.data(), reported);
  *context.replyLength = data;
  return status;
}

void LogReply(const PostReceiveData& context, MessageEvent* waitObject) {
  TzASADiagnostics* log = GetDiagnostics();
  if (log == nullptr || waitObject->packetId == kNoPacketId) return;
  const DWORD length = *context.replyLength;
  if (length > kSendContextLoggedPacketMax)
    log->AddTransmitNote("WARNING: RECEIVE PACKET TOO LARGE FOR LOGGING MECHANISM.  ONLY THE FIRST 65,535 BYTES LOGGED!",
                         waitObject->packetId, true);
  log->LogReceiveBuffer(context.config, context.replyBuffer, std::min<size_t>(length, kSendContextLoggedPacketMax),
                        waitObject->packetId);
}

// The post-receive of either kind.
int PostReceiveCommon(MessageEvent* waitObject, void* userData, bool asynchronous) {
  auto* context = static_cast<PostReceiveData*>(userData);
  if (context == nullptr || waitObject == nullptr) return 0;
  SendContextGuard guard;
  context->postReceived = true;
  context->callbackState = kCallbackNormal;
  const bool callerGone = waitObject->released || waitObject->abandoned;
  if (context->completed == kCompletedNo) {
    // Nobody completed the request (the layer stopped, or no reply came in time): the caller hears the
    // status the wait ended with, and the late completion will find the context alone.
    const DWORD status = GetNotifyEndStatus() != 0 ? GetNotifyEndStatus() : dtl::kCancelled;
    context->callbackState = kCallbackCanceled;
    context->canceled = status == dtl::kCancelled;
    context->timedOut = status == dtl::kTimedOut;
    if (!callerGone) {
      *context->replyLength = 0;
      waitObject->status = status;
    }
  } else if (context->completed == kCompletedNormal && !callerGone) {
    DeliverSendContextReply(waitObject, *context, !asynchronous);
    if (asynchronous && GetDiagnostics() != nullptr && waitObject->packetId != kNoPacketId)
      GetDiagnostics()->StampReplyTime(waitObject->packetId);
  }
  DropHold(context);
  return 0;
}

}  // namespace

void DeliverSendContextReply(MessageEvent* waitObject, PostReceiveData& context, bool texts) {
  const DWORD status = TakeDelivery(context);
  BuildReply(waitObject, context, status, texts);
  if (texts) LogReply(context, waitObject);
}

PostReceiveData* TakeSendContext(bool asynchronous, DWORD receiveRoom) {
  const size_t size = std::max<size_t>(receiveRoom, kSendContextBufferMin);
  SendContextGuard guard;
  PostReceiveData* context = nullptr;
  if (asynchronous) {
    auto& table = Table();
    for (DWORD i = 0; i < kSendContextTableSize && context == nullptr; ++i) {
      if (table[i].inUse) continue;
      context = &table[i];
      context->index = i;
    }
    if (context == nullptr) return nullptr;
  } else {
    context = new (std::nothrow) PostReceiveData;
    if (context == nullptr) return nullptr;
  }
  try {
    context->buffer.assign(size, 0);
  } catch (const std::bad_alloc&) {
    if (!InTable(context)) delete context;
    return nullptr;
  }
  context->inUse = true;
  context->receiveBuffer = context->buffer.data();
  context->receiveLength = &context->receiveLengthValue;
  context->lengthSlot = &context->lengthSlotValue;
  context->holds = 2;
  return context;
}

void DiscardSendContext(PostReceiveData* context) {
  if (context == nullptr) return;
  SendContextGuard guard;
  context->holds = 1;
  DropHold(context);
}

DWORD SendContextsInUse() {
  SendContextGuard guard;
  return static_cast<DWORD>(std::count_if(Table().begin(), Table().end(),
                                          [](const PostReceiveData& c) { return c.inUse; }));
}

void MessageCompletionCallback(void* context, uint32_t ioStatus) {
  if (context == nullptr) return;
  CompletionSignals signals;
  SendContextGuard guard;
  Complete(static_cast<PostReceiveData*>(context), ioStatus, false, signals);
}

void PooledMessageCompletionCallback(void* context, uint32_t ioStatus) {
  if (context == nullptr) return;
  CompletionSignals signals;
  SendContextGuard guard;
  Complete(static_cast<PostReceiveData*>(context), ioStatus, true, signals);
}

int PostReceive(MessageEvent* waitObject, void* context) { return PostReceiveCommon(waitObject, context, false); }

int PostReceiveAsync(MessageEvent* waitObject, void* context) {
  return PostReceiveCommon(waitObject, context, true);
}
