// Message wait objects: the small record with an event on which a caller waits for the reply of one request,
// and the pool of ten of them that asynchronous requests use. A pooled object is taken again only once it was
// released and both events that may have stood in its event field are closed.
#pragma once
#include "kpl/base/errors.h"
#include "kpl/base/types.h"

class ReplyWaitTimer;

struct MessageEvent {
  BYTE poolMarker;          // set on pool objects
  BYTE abandoned;           // the caller no longer waits
  BYTE pooled;              // the object belongs to the pool
  BYTE released;            // set by ReleaseMessageEvent
  BYTE ownEventClosed;
  BYTE notifyEventClosed;
  BYTE ownEventInPlace;     // `event` holds the object's own event (cleared while a notify event stands in)
  WORD spare;
  HANDLE event;             // auto-reset, initially not signalled
  WORD packetId;            // the packet log's transmit entry; kNoPacketId when none
  DWORD status;             // communication server status (0 new, 1 taken from the pool)
  ReplyWaitTimer* timer;    // the request's reply wait timer, null at creation
};

inline constexpr WORD kNoPacketId = 0x0BAD;
inline constexpr int kMessageEventPoolSize = 10;

// A wait object with a fresh event: from the pool (E_OUTOFMEMORY when none is free) or newly allocated.
HRESULT CreateMessageEvent(MessageEvent** out, bool pooled);
// Marks the object released and closes the event it holds (once); a pooled object stays in the pool, any
// other is freed.
HRESULT ReleaseMessageEvent(MessageEvent* event);
// The first pool object without an event, marked taken (status 1); released objects whose events are both
// closed are reset on the way. Null when none is free.
MessageEvent* TakePooledMessageEvent();
// Resets a pool object whose events are both closed, so it can be taken again.
void ReturnPooledMessageEvent(MessageEvent* event);
// The lock of the pool, made and deleted with the channel locks.
void InitEventPoolLock();
void DeleteEventPoolLock();
