// Message notification: the entry each awaited request has while its completion is due, with the callbacks
// registered on its wait object, and who waits for the completion and then runs them: the synchronous
// caller itself on its own thread, the channel's watch-dog for connected requests under thread optimization,
// or a notify thread per request for the others (and for a caller that gave up waiting).
//
// While an entry exists, the wait object's event field holds the entry's notify event, which the channel's
// completion signals; the object's own event waits in the entry and is given back (and signalled) once the
// callbacks ran. Every notify thread is tracked and joined; the layer's stop completes every waiting entry
// with status 63 and joins them all.
#pragma once
#include <memory>

#include "kpl/base/types.h"
#include "messaging/MsgHandle.h"

struct MessageEvent;
struct NotifyData;
class ReplyWaitTimer;

// The status a notifier ended its wait with, for the callbacks it runs: 0 when the completion arrived, 63
// when the layer stopped, 18 when nobody completed the request in time. 0 outside a callback.
DWORD GetNotifyEndStatus();

// Finds the waiting entry of the wait object (by the object itself) or makes one with its notify event and
// its notify thread, unless `threadFlag` is set with thread optimization on for an object that is not pooled
// (the watch-dog completes it) or the object is the calling thread's synchronous wait object (the caller
// completes it in WaitForThreadMessage).
// On success the entry comes back with its lock held (AddMessageNotifyCallback releases it). E_INVALIDARG,
// E_OUTOFMEMORY, or E_FAIL when no event or thread could be made (the wait object then has its own event).
HRESULT RegisterMessageNotify(MessageEvent* waitObject, std::shared_ptr<NotifyData>* entryOut, DWORD threadFlag);

// Withdraws a callback registered on the wait object (function and user data) while its entry still waits,
// so that what the user data points to may be freed. False when no such callback waits.
bool RemoveMessageNotifyCallback(MessageEvent* waitObject, TzMessageNotifyCallback callback, void* userData);

// The watch-dog's part: waits for the entry of the wait object up to `timeoutMs`, then runs its callbacks
// (with status 18 when the time ran out, 63 when `stopEvent` ends the wait first) and signals the object's own
// event. False when no entry waits.
bool CompleteWatchedMessage(MessageEvent* waitObject, DWORD timeoutMs, HANDLE stopEvent = nullptr);

// The synchronous caller's wait for its own wait object, with `timer`. When the caller completes the entry
// itself, it waits for the notify event and then runs the callbacks on its own thread (WAIT_OBJECT_0 also
// when the layer's stop ended the request); a wait that ends otherwise leaves the entry to a notify thread,
// which completes it when the late completion comes. Otherwise it waits for `ownEvent`. A timer of 0 waits
// for nothing: WAIT_TIMEOUT at once, the entry left to a notify thread.
DWORD WaitForThreadMessage(MessageEvent* waitObject, HANDLE ownEvent, ReplyWaitTimer& timer);

// The caller is done with the wait object: freed now, or by the notifier once it ran, when one still runs.
void ReleaseWaitObjectAfterNotify(MessageEvent* waitObject);

// The layer's stop: every waiting entry completes with status 63 (its callbacks run) and every notify thread
// is joined.
void StopMessageNotify();

// Entries waiting and notify threads not yet joined (for tests and the stop's report).
size_t MessageNotifyEntryCount();
size_t MessageNotifyThreadCount();
