// The requests a browse-target channel sends for a packet server whose owner offers cancelling: ten browse
// send contexts of their own, the library's completion (`CancelIoCallback`), the completion both it and the
// user's cancel end in (`IoCallback`), the post-receive with the owner's counters (`PostReceiveOwner`) and
// one cancel thread per request (`CancelMessageThread`).
//
// A context is given back only when both its library completion and its post-receive have happened, so a
// completion that comes after the user cancelled (or after the channel or the layer went) finds its context
// alive and changes nothing the caller reads. A cancel thread ends when its request's completion or the
// user's cancel comes, whichever is first, and is joined.
#pragma once
#include <cstdint>

#include "transport/SendContext.h"

struct TzPacketServerOwner;
struct MessageEvent;

inline constexpr DWORD kBrowseSendContexts = 10;

// Whether the owner offers cancelling (a cancel event that is neither null nor the invalid handle value).
bool OwnerOffersCancel(const TzPacketServerOwner* owner);

// A browse send context for the owner's request, its buffer sized to `receiveRoom` (at least 512); null when
// all ten are in use or without memory. The owner record's index and context follow it.
PostReceiveData* TakeBrowseSendContext(TzPacketServerOwner* owner, DWORD receiveRoom);
// The library was not called for the request: its completion will not come.
void DropBrowseCompletion(PostReceiveData* context);
// Starts the request's cancel thread unless the request already ended (send-context lock taken here).
void StartCancelMessageThread(PostReceiveData* context);

// The library's completion function of owner requests.
void CancelIoCallback(void* context, uint32_t status);
// Ends the request once: the wait object's status and event (status kStatusNotSent hands over the context's
// own status; 63 is the user's cancel).
void IoCallback(PostReceiveData* context, uint32_t status);
int PostReceiveOwner(MessageEvent* waitObject, void* context);

// The channel of the owner goes: its requests in flight are left to their completions, their threads ended.
void AbandonBrowseRequests(const TzPacketServerOwner* owner);
// The layer's stop: lists the contexts in use, cancels every request in flight, ends the cancel threads and
// waits a bounded time for the library's completions.
void StopBrowseRequests();

// For tests: contexts in use, cancel threads running, a context's callback state.
DWORD BrowseSendContextsInUse();
DWORD BrowseCancelThreadsRunning();
DWORD BrowseCallbackState(DWORD index);
