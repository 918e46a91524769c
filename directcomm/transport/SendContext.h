// The send context of one request of a ControlNet or browse-target channel (`PostReceiveData`), the two
// completion functions the client library calls with it, and the post-receive callbacks that turn what the
// library delivered into the caller's reply.
//
// A context owns the buffer and the two length slots the library writes into, sized to the channel's receive
// buffer (at least 512 bytes); the library is never told more room than that. The request holds its context
// until both its single completion and its post-receive have happened, so a completion that arrives after the
// caller gave up (a layer stop, a watch-dog time-out) finds everything it writes alive and changes nothing the
// caller reads. Asynchronous requests take one of ten contexts of a static table; synchronous ones get their
// own. All of it happens under the send-context lock.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "kpl/base/types.h"

struct AsConfigBlock;
struct MessageEvent;
class ChannelEvent;

inline constexpr DWORD kSendContextTableSize = 10;
inline constexpr DWORD kSendContextBufferMin = 512;
inline constexpr DWORD kNotInSendContextTable = 0xFFFFFFFF;
// Statuses a channel hands its completion itself: the request was not sent; the no-library test mode.
inline constexpr uint32_t kStatusNotSent = 0xFFFFFFFF;
inline constexpr uint32_t kStatusTestMode = 0xFFFFFFFE;
// The library completed without data.
inline constexpr uint32_t kStatusNoData = 237;

enum SendCompleted : DWORD { kCompletedNo = 0, kCompletedNormal = 1, kCompletedNotSent = 2, kCompletedTestMode = 3 };
enum SendCallbackState : DWORD { kCallbackNotYet = 0, kCallbackNormal = 1, kCallbackCanceled = 2, kCallbackTestMode = 3 };

struct PostReceiveData {
  BYTE* replyBuffer = nullptr;       // the caller's; its first 4 bytes become the reply header
  DWORD* replyLength = nullptr;      // the caller's (in: its buffer's size)
  DWORD* lengthSlot = nullptr;       // handed to the library: extended status bytes
  MessageEvent* waitObject = nullptr;
  DWORD ioStatus = 0;                // library status, or 0x400 | CIP general status
  BYTE service = 0;
  DWORD connected = 0;
  std::shared_ptr<ChannelEvent> completedEvent;  // the channel's in-flight event (connected requests)
  AsConfigBlock* config = nullptr;
  DWORD canceled = 0;
  DWORD completed = kCompletedNo;
  DWORD timedOut = 0;
  void* ownerRecord = nullptr;
  DWORD index = kNotInSendContextTable;
  BYTE* receiveBuffer = nullptr;     // the context's own
  DWORD* receiveLength = nullptr;    // handed to the library: reply data bytes (preset: the room)
  DWORD callbackState = kCallbackNotYet;
  DWORD postReceiveCalled = 0;
  WORD packetId = 0x0BAD;

  // Ownership and bounds.
  std::vector<BYTE> buffer;
  DWORD lengthSlotValue = 0;
  DWORD receiveLengthValue = 0;
  DWORD preset = 0;                  // the room the library was told
  int holds = 0;                     // the completion and the post-receive still to come
  bool postReceived = false;
  bool inUse = false;
};

// A context for a request, its buffer sized to `receiveRoom` (at least 512): asynchronous ones from the
// table (null when all ten are in use), synchronous ones new (null without memory).
PostReceiveData* TakeSendContext(bool asynchronous, DWORD receiveRoom);
// Gives up a context whose request never reached the library and whose post-receive was never registered.
void DiscardSendContext(PostReceiveData* context);
// The table's contexts in use (tests and the stop).
DWORD SendContextsInUse();

// The client library's completions: synchronous requests, and asynchronous ones of the table.
void MessageCompletionCallback(void* context, uint32_t ioStatus);
void PooledMessageCompletionCallback(void* context, uint32_t ioStatus);
// What a post-receive does with a completed request (send-context lock held): the library's bytes into the
// caller's reply behind its header, the header and the wait object's status from the context's status;
// `texts` writes the error lines and the reply into the packet log (synchronous requests).
void DeliverSendContextReply(MessageEvent* waitObject, PostReceiveData& context, bool texts);

// Post-receive callbacks on the request's wait object (context as user data); they answer 0.
int PostReceive(MessageEvent* waitObject, void* context);
int PostReceiveAsync(MessageEvent* waitObject, void* context);
