/*
 * Runs owner requests through a fixed table of contexts shared by the caller, the library's
 * completion thread and one cancel thread per request, all under the send-context lock.
 * TakeBrowseSendContext fills an entry with two holds and StartCancelMessageThread adds the
 * thread. The first of completion and cancel to reach IoCallback sets callbackState and wakes the
 * caller, whose PostReceiveOwner then builds the reply and updates the owner's counters.
 * Completion and post-receive each give back one hold, in either order, and the second clears the
 * entry. Threads are joined with the lock released unless they have already finished.
 */
#include "transport/ScoutlistOwnerRequests.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "cip/Locks.h"
#include "cip/Output.h"
#include "commserver/DtlLibrary.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/clock.h"
#include "kpl/sys/sync.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/PacketServer.h"
#include "transport/Channel.h"
#include "transport/ChannelLocks.h"
#include "transport/MessageNotify.h"

namespace {

// Put in packetId whenever a context is cleared, so an idle context does not carry the packet id
// of its last request.
constexpr WORD kBrowseIdlePacketId = 0x0BAD;
// The low byte, 0x01, is the general status that BuildReply in SendContext.cpp handles as a
// connection failure.
constexpr DWORD kBrowseConnectionFailure = 0x401;
constexpr DWORD kBrowseStopWaitMs = 1000;
constexpr DWORD kBrowseContextHolds = 2;  // the library's completion and the post-receive

// One table slot. The slot outlives its requests: the events and the buffer's memory are reused,
// while data is reset each time the last hold goes.
struct BrowseSendEntry {
  PostReceiveData data;
  // Goes 2, 1, 0 over a request; a slot with holds left is not handed out again, even if its
  // caller has long finished.
  DWORD holds = 0;
  bool abandoned = false;       // the caller and the owner are gone: only the holds are given back
  HANDLE doneEvent = nullptr;   // manual-reset: the request ended, its cancel thread is to end
  HANDLE releasedEvent = nullptr;  // manual-reset: both holds given back
  // Stays joinable after its function has returned, until someone joins it; cancelRunning tells
  // whether it is still working.
  std::thread cancelThread;
  std::atomic<bool> cancelRunning{false};

  BrowseSendEntry() = default;
  // The library's context pointer is the address of data and the cancel thread keeps a pointer to
  // its entry, so an entry must not move.
  BrowseSendEntry(const BrowseSendEntry&) = delete;
  BrowseSendEntry& operator=(const BrowseSendEntry&) = delete;
  // Threads are joined by the layer's stop and by the next request; one left at the process's exit goes.
  // The two events live as long as the process (the platform may be gone when this runs).
  ~BrowseSendEntry() {
    // Destroying a std::thread that is still joinable would call std::terminate.
    if (cancelThread.joinable()) cancelThread.detach();
  }
};

// Built on first use and never resized, so addresses into it stay valid for the life of the
// process.
std::array<BrowseSendEntry, kBrowseSendContexts>& BrowseTable() {
  static std::array<BrowseSendEntry, kBrowseSendContexts> table;
  return table;
}

class BrowseContextGuard {
 public:
  BrowseContextGuard() { EnterSendContextLock(); }
  ~BrowseContextGuard() { LeaveSendContextLock(); }
  BrowseContextGuard(const BrowseContextGuard&) = delete;
  BrowseContextGuard& operator=(const BrowseContextGuard&) = delete;
};

// Compares addresses and never dereferences context, so a null or foreign pointer simply gives
// null.
BrowseSendEntry* BrowseEntryOf(const void* context) {
  for (BrowseSendEntry& entry : BrowseTable())
    if (&entry.data == context) return &entry;
  return nullptr;
}

// Call with the lock held. The abandoned flag is tested before the owner is dereferenced, because
// the record may no longer exist once that flag is set.
TzPacketServerOwner* LiveOwner(const BrowseSendEntry& entry) {
  auto* owner = static_cast<TzPacketServerOwner*>(entry.data.ownerRecord);
  return !entry.abandoned && owner != nullptr && owner->hasPacketServer != 0 ? owner : nullptr;
}

void PurgeBrowseTransmit(const MessageEvent* waitObject) {
  TzASADiagnostics* log = GetDiagnostics();
  if (log != nullptr && waitObject != nullptr && waitObject->packetId != kNoPacketId)
    log->PurgeTransmitBuffer(waitObject->packetId, false);
}

// Both holds given back: the context is cleared (buffers zeroed) for the next request (lock held).
void DropBrowseHold(BrowseSendEntry& entry) {
  // With no holds left this does nothing, so a surplus call cannot wrap the count; going from 2 to
  // 1 leaves the context untouched for the other side.
  if (entry.holds == 0 || --entry.holds > 0) return;
  auto* owner = static_cast<TzPacketServerOwner*>(entry.data.ownerRecord);
  if (owner != nullptr && !entry.abandoned && owner->postReceiveData == &entry.data) owner->postReceiveData = nullptr;
  const DWORD index = entry.data.index;
  // The buffer is moved out before data is reset and moved back afterwards, so its zeroed memory
  // survives for the next request.
  std::vector<BYTE> buffer = std::move(entry.data.buffer);
  std::fill(buffer.begin(), buffer.end(), BYTE{0});
  entry.data = PostReceiveData{};
  entry.data.index = index;
  entry.data.packetId = kBrowseIdlePacketId;
  entry.data.buffer = std::move(buffer);
  entry.abandoned = false;
  // Wakes StopBrowseRequests, which may be waiting for this slot.
  if (entry.releasedEvent != nullptr) SetEvent(entry.releasedEvent);
}

// Body of a cancel thread. It sleeps until the user's event or doneEvent is set. If both are set,
// WaitForMultipleObjects reports the lower index, the cancel, so terminateCancelThread is checked
// under the lock to drop a cancel that arrives after the reply.
void CancelMessageThread(BrowseSendEntry* entry, HANDLE cancelEvent) {
  HANDLE waits[2] = {cancelEvent, entry->doneEvent};
  const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  bool cancel = false;
  {
    BrowseContextGuard guard;
    const TzPacketServerOwner* owner = LiveOwner(*entry);
    cancel = woke == WAIT_OBJECT_0 && owner != nullptr && owner->terminateCancelThread == 0;
  }
  // Called with the guard released, as IoCallback takes the lock itself. The slot cannot pass to
  // another request meanwhile, because cancelRunning is still true.
  if (cancel) IoCallback(&entry->data, dtl::kCancelled);
  // Consumes the user's cancel, so that it does not also end the owner's next request.
  if (woke == WAIT_OBJECT_0) ResetEvent(cancelEvent);
  // Must stay the last step: TakeBrowseSendContext joins the thread with the lock held once this
  // is false, which would deadlock if the thread still needed the lock.
  entry->cancelRunning = false;
}

// Ends the threads of the entries `pick` chooses (lock not held): each is told its request ended, then joined.
// The threads are taken out of their entries under the lock, so that no one else joins them.
template <class Pick>
void EndCancelThreads(Pick pick) {
  std::vector<std::thread> ending;
  {
    BrowseContextGuard guard;
    for (BrowseSendEntry& entry : BrowseTable()) {
      if (!pick(entry)) continue;
      if (auto* owner = static_cast<TzPacketServerOwner*>(entry.data.ownerRecord); owner != nullptr && !entry.abandoned)
        owner->terminateCancelThread = 1;
      if (entry.doneEvent != nullptr) SetEvent(entry.doneEvent);
      // A thread cannot join itself, so when the caller is the cancel thread, its own handle stays
      // in the entry for a later join.
      if (entry.cancelThread.joinable() && entry.cancelThread.get_id() != std::this_thread::get_id())
        ending.push_back(std::move(entry.cancelThread));
    }
  }
  // Joined only after the guard's scope, since an ending thread takes the same lock for its last
  // check.
  for (std::thread& thread : ending) thread.join();
}

}  // namespace

bool OwnerOffersCancel(const TzPacketServerOwner* owner) {
  return owner != nullptr && owner->cancelMessageEvent != nullptr && owner->cancelMessageEvent != INVALID_HANDLE_VALUE;
}

// The owner must not be null. A slot is free only when it is not in use, has no holds and its
// cancel thread has finished. A failed allocation or event creation returns null before the slot
// is marked in use, so it stays available.
PostReceiveData* TakeBrowseSendContext(TzPacketServerOwner* owner, DWORD receiveRoom) {
  BrowseContextGuard guard;
  for (BrowseSendEntry& entry : BrowseTable()) {
    if (entry.data.inUse || entry.holds != 0 || entry.cancelRunning) continue;
    if (entry.cancelThread.joinable()) entry.cancelThread.join();  // ended: its request is over
    try {
      // With the 512-byte minimum, a receiveRoom of 100 gives 512 bytes and one of 600 gives 600.
      entry.data.buffer.assign(std::max<size_t>(receiveRoom, kSendContextBufferMin), 0);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (entry.doneEvent == nullptr) entry.doneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (entry.releasedEvent == nullptr) entry.releasedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (entry.doneEvent == nullptr || entry.releasedEvent == nullptr) return nullptr;
    // Both events are manual-reset and still set from the slot's previous request; a doneEvent
    // left set would end the new cancel thread at once.
    ResetEvent(entry.doneEvent);
    ResetEvent(entry.releasedEvent);
    PostReceiveData& data = entry.data;
    data.index = static_cast<DWORD>(&entry - BrowseTable().data());
    data.inUse = true;
    data.receiveBuffer = data.buffer.data();
    data.receiveLength = &data.receiveLengthValue;
    data.lengthSlot = &data.lengthSlotValue;
    data.ownerRecord = owner;
    entry.holds = kBrowseContextHolds;
    entry.abandoned = false;
    owner->index = data.index;
    owner->postReceiveData = &data;
    return &data;
  }
  return nullptr;
}

// Gives back the completion's hold in the library's place; without it the slot would stay taken
// after the post-receive.
void DropBrowseCompletion(PostReceiveData* context) {
  BrowseContextGuard guard;
  if (BrowseSendEntry* entry = BrowseEntryOf(context)) {
    if (entry->doneEvent != nullptr) SetEvent(entry->doneEvent);
    DropBrowseHold(*entry);
  }
}

void StartCancelMessageThread(PostReceiveData* context) {
  BrowseContextGuard guard;
  BrowseSendEntry* entry = BrowseEntryOf(context);
  TzPacketServerOwner* owner = entry != nullptr ? LiveOwner(*entry) : nullptr;
  // The reply may arrive before the thread is started; a request that has already ended gets none.
  if (owner == nullptr || context->callbackState != kCallbackNotYet || !OwnerOffersCancel(owner)) return;
  if (entry->cancelThread.joinable()) return;  // one per request
  // The previous request's completion left this at 1, which would make the new thread ignore the
  // user's cancel.
  owner->terminateCancelThread = 0;
  // Set before the thread exists, so that the thread's own reset to false cannot be overwritten.
  // If creation fails it is taken back and the request goes on without a cancel thread.
  entry->cancelRunning = true;
  try {
    entry->cancelThread = std::thread(CancelMessageThread, entry, owner->cancelMessageEvent);
  } catch (const std::system_error&) {
    entry->cancelRunning = false;
  }
}

void CancelIoCallback(void* context, uint32_t status) {
  {
    BrowseContextGuard guard;
    BrowseSendEntry* entry = BrowseEntryOf(context);
    if (entry == nullptr || !entry->data.inUse) return;
    if (TzPacketServerOwner* owner = LiveOwner(*entry); owner != nullptr && OwnerOffersCancel(owner))
      owner->terminateCancelThread = 1;
    // The request's reply came: its cancel thread ends without cancelling.
    if (entry->doneEvent != nullptr) SetEvent(entry->doneEvent);
  }
  // The lock is free between the three steps, but the completion's hold is given back only in the
  // last one, so the context cannot be cleared in between.
  IoCallback(static_cast<PostReceiveData*>(context), status);
  BrowseContextGuard guard;
  if (BrowseSendEntry* entry = BrowseEntryOf(context)) DropBrowseHold(*entry);
}

void IoCallback(PostReceiveData* context, uint32_t status) {
  BrowseContextGuard guard;
  BrowseSendEntry* entry = BrowseEntryOf(context);
  if (entry == nullptr || !context->inUse || entry->abandoned) return;
  MessageEvent* waitObject = context->waitObject;
  if (LiveOwner(*entry) != nullptr) {
    // Only the first of the completion and the user's cancel ends the request.
    if (context->callbackState != kCallbackNotYet) return;
    context->callbackState = status == dtl::kCancelled ? kCallbackCanceled : kCallbackNormal;
    if (context->connected != 0 && !IsThreadOptimizationOn() && context->completedEvent)
      SetEvent(context->completedEvent->Handle());
    if (status == kStatusNotSent) context->completed = kCompletedNotSent;
    if (status == kStatusTestMode) context->completed = kCompletedTestMode;
    if (waitObject != nullptr) {
      if (waitObject->status != dtl::kCancelled) {
        if (status == kStatusNotSent) {
          // The channel stored its own status in the context beforehand. A library status goes the
          // other way, into the context, and reaches the wait object only through
          // PostReceiveOwner, except for a cancel, which is set here at once.
          waitObject->status = context->ioStatus;
        } else if (status != kStatusTestMode) {
          context->ioStatus = status;
          if (status == dtl::kCancelled) waitObject->status = status;
        }
      }
      SetEvent(waitObject->event);
    }
    return;
  }
  // Reached when the owner has no packet server: a completion after the post-receive only marks
  // the context, an earlier one wakes the caller.
  if (context->postReceived) {
    context->completed = kCompletedNormal;
    if (context->canceled != 0) PurgeBrowseTransmit(waitObject);
  } else if (waitObject != nullptr) {
    SetEvent(waitObject->event);
  }
}

int PostReceiveOwner(MessageEvent* waitObject, void* context) {
  BrowseContextGuard guard;
  BrowseSendEntry* entry = BrowseEntryOf(context);
  if (entry == nullptr || waitObject == nullptr || !entry->data.inUse) return 0;
  PostReceiveData& data = entry->data;
  ++data.postReceiveCalled;
  data.postReceived = true;
  // Ends the cancel thread even when no completion came, for example after a timeout.
  if (entry->doneEvent != nullptr) SetEvent(entry->doneEvent);
  if (TzPacketServerOwner* owner = LiveOwner(*entry)) {
    if (data.callbackState == kCallbackNotYet) {
      // Nobody ended the request (no reply in time): a later completion changes nothing.
      const DWORD status = GetNotifyEndStatus() != 0 ? GetNotifyEndStatus() : dtl::kTimedOut;
      // Closes the request for IoCallback, so a late completion returns early there and only its
      // hold is given back.
      data.callbackState = kCallbackCanceled;
      data.ioStatus = status;
      *data.replyLength = 0;
      waitObject->status = status;
    }
    // A request that was not sent counts only if it was cancelled, and a test-mode request changes
    // no counter.
    if (data.completed == kCompletedNotSent) {
      if (waitObject->status == dtl::kCancelled) {
        data.canceled = 1;
        ++owner->packetsCanceled;
      }
    } else if (data.completed != kCompletedTestMode) {
      if (data.ioStatus == dtl::kCancelled || data.ioStatus == dtl::kTimedOut) {
        *data.replyLength = 0;
        waitObject->status = data.ioStatus;
      } else {
        DeliverSendContextReply(waitObject, data, true);
        if (data.ioStatus == kBrowseConnectionFailure) {
          waitObject->status = kBrowseConnectionFailure;
          PurgeBrowseTransmit(waitObject);
          // The extended status is the first two delivered bytes, low byte first: 04 02 reads as
          // 0x0204. A delivery refused as too large has its lengthSlotValue set to 0 and so gives
          // 0. The three listed codes replace 0x401 in both statuses, so 0x0204 here counts as
          // received, not as timed out.
          const size_t extendedBytes = std::min<size_t>(data.lengthSlotValue, data.buffer.size());
          const WORD extended = extendedBytes >= 2 ? static_cast<WORD>(data.buffer[0] | data.buffer[1] << 8) : 0;
          if (extended == 0x0204 || extended == 0x0205 || extended == 0x0318)
            data.ioStatus = waitObject->status = dtl::kCipErrorFlag | extended;
        }
      }
      if (data.ioStatus == dtl::kTimedOut || waitObject->status == dtl::kTimedOut) {
        data.timedOut = 1;
        ++owner->packetsTimedOut;
      } else if (data.ioStatus == dtl::kCancelled || waitObject->status == dtl::kCancelled) {
        data.canceled = 1;
        ++owner->packetsCanceled;
      } else {
        data.completed = kCompletedNormal;
        ++owner->packetsReceived;
      }
    }
  }
  // Given back whether or not the owner is still live, as the slot is freed only by both holds.
  DropBrowseHold(*entry);
  return 0;
}

void AbandonBrowseRequests(const TzPacketServerOwner* owner) {
  if (owner == nullptr) return;
  // Threads end first, while the owner record can still be written; once abandoned is set, the
  // record is not touched through these entries again.
  EndCancelThreads([owner](const BrowseSendEntry& entry) { return entry.data.inUse && entry.data.ownerRecord == owner; });
  BrowseContextGuard guard;
  for (BrowseSendEntry& entry : BrowseTable())
    if (entry.data.inUse && entry.data.ownerRecord == owner) entry.abandoned = true;
}

void StopBrowseRequests() {
  std::vector<std::string> lines;
  std::vector<PostReceiveData*> inFlight;
  {
    BrowseContextGuard guard;
    for (BrowseSendEntry& entry : BrowseTable()) {
      if (!entry.data.inUse) continue;
      char line[80];
      std::snprintf(line, sizeof line, "ScoutlistChannel Static Data[%d] = 0x%p", static_cast<int>(entry.data.index),
                    static_cast<void*>(entry.data.replyBuffer));
      lines.push_back(line);
      if (!entry.abandoned && entry.data.callbackState == kCallbackNotYet) inFlight.push_back(&entry.data);
    }
  }
  // Written after the send-context lock is released, so file output does not hold up completions.
  if (!lines.empty() && GetDiagnostics() != nullptr) {
    AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
    for (const std::string& line : lines) GetDiagnostics()->WriteLine(line.c_str(), true);
  }
  // Every request still in flight ends as cancelled for its caller; its thread ends.
  for (PostReceiveData* context : inFlight) IoCallback(context, dtl::kCancelled);
  EndCancelThreads([](const BrowseSendEntry& entry) { return entry.data.inUse || entry.cancelThread.joinable(); });
  // A bounded wait on the platform clock for their post-receives and the library's completions.
  std::vector<HANDLE> released;
  {
    BrowseContextGuard guard;
    for (BrowseSendEntry& entry : BrowseTable())
      if (entry.holds != 0 && entry.releasedEvent != nullptr) released.push_back(entry.releasedEvent);
  }
  // One deadline covers all slots: if the first takes 700 ms, the rest share the remaining 300,
  // and past the deadline each event is only polled. Entries are marked abandoned after this wait,
  // so post-receives arriving during it still set their caller's status and the counters.
  const ULONGLONG deadline = GetTickCount64() + kBrowseStopWaitMs;
  for (HANDLE event : released) {
    const ULONGLONG now = GetTickCount64();
    WaitForSingleObject(event, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
  }
  // What is still held waits for its completion alone: it touches nothing but its own context.
  BrowseContextGuard guard;
  for (BrowseSendEntry& entry : BrowseTable())
    if (entry.holds != 0) entry.abandoned = true;
}

DWORD BrowseSendContextsInUse() {
  BrowseContextGuard guard;
  return static_cast<DWORD>(std::count_if(BrowseTable().begin(), BrowseTable().end(),
                                          [](const BrowseSendEntry& entry) { return entry.data.inUse; }));
}

DWORD BrowseCancelThreadsRunning() {
  // Needs no lock, as cancelRunning is atomic; the count may be out of date by the time it is
  // returned.
  return static_cast<DWORD>(std::count_if(BrowseTable().begin(), BrowseTable().end(),
                                          [](const BrowseSendEntry& entry) { return entry.cancelRunning.load(); }));
}

DWORD BrowseCallbackState(DWORD index) {
  BrowseContextGuard guard;
  // An index of 10 or more gives 0 instead of reading past the table.
  return index < kBrowseSendContexts ? BrowseTable()[index].data.callbackState : 0;
}
