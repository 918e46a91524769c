/*
 * Sends queued requests one at a time, and supplies the thread control, size rules and driver
 * lookup that concrete channels build on. QueueMessage records a request and signals the worker;
 * DeQueueMessage takes it once the previous one is out of the way and passes it to the virtual
 * SendReceive. Two auto-reset events carry this pacing, one for queued work and one for a free
 * slot. With thread optimization on, the watch-dog frees the slot after each send; otherwise a
 * completion, a refused send or a deadline does. Init has to succeed before StartThreads, because
 * the threads wait on the handles it creates.
 */
#include "transport/Channel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/ReplyDisplay.h"
#include "kpl/base/errors.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/clock.h"
#include "kpl/sys/sync.h"
#include "kpl/sys/thread.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/DtlDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/ResultCodes.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtsaAccess.h"
#include "transport/MessageNotify.h"
#include "transport/OpenDrivers.h"
#include "transport/ReplyWait.h"

namespace {

constexpr DWORD kChannelFakeDriverTestMode = 1;
constexpr DWORD kNoDtlTestMode = 2;
constexpr DWORD kFirstFakeDriverId = 0x0BAD0001;
constexpr int kDtlDriverNameInvalid = 158;
constexpr int kDtlLogBoth = 3;
constexpr DWORD kVerboseEventTrace = 0x40;
constexpr DWORD kReceiveHeaderRoom = 10;
constexpr DWORD kLargestUnextendedSize = 65525;
constexpr DWORD kWaitsPerTimeOut = 3;

// The route path length of a communication type, from the configuration's path bytes.
DWORD ConfiguredRouteLength(AsConfigBlock* config, DWORD commType) {
  // No buffer is passed, so only the returned length is used. Every type without a case of its own
  // is measured as an ONET path, which is why GetMaxDataSize maps SCOUTLIST to CNET before
  // calling.
  switch (commType) {
    case kCommTypeDf1: return as_GetDf1PathBytes(config, nullptr, 0);
    case kCommTypeCnet: return as_GetCnetPathBytes(config, nullptr, 0);
    case kCommTypeDhp: return as_GetDhpPathBytes(config, nullptr, 0);
    case kCommTypeEnet: return as_GetEnetPathBytes(config, nullptr, 0);
    default: return as_GetOnetPathBytes(config, nullptr, 0);
  }
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts the text at 511 characters and still terminates it, so a long driver name
  // shortens the log line instead of overrunning the buffer.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

bool IsPcccProtocol(DWORD protocol) { return protocol == kProtocolPccc || protocol == kProtocolPcccNoFrag; }

}  // namespace

// ---- asaQueue ----

void asaQueue::Append(asaMessage* message) {
  std::lock_guard<std::mutex> guard(lock_);
  messages_.push_back(message);
}

asaMessage* asaQueue::RemoveHead(bool* more) {
  std::lock_guard<std::mutex> guard(lock_);
  asaMessage* head = nullptr;
  if (!messages_.empty()) {
    head = messages_.front();
    messages_.pop_front();
  }
  // Worked out under the same lock as the removal, so a request appended at the same moment is
  // either counted here or signals the queued event itself after its Append.
  if (more != nullptr) *more = !messages_.empty();
  return head;
}

size_t asaQueue::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return messages_.size();
}

void asaQueue::DeleteAll() {
  std::lock_guard<std::mutex> guard(lock_);
  // Frees the queue records only. The buffers and wait objects they point to belong to the callers
  // and are left alone.
  for (asaMessage* message : messages_) delete message;
  messages_.clear();
}

// ---- ChannelEvent ----

ChannelEvent::ChannelEvent(BOOL initialState) : handle_(CreateEventA(nullptr, FALSE, initialState, nullptr)) {}

ChannelEvent::~ChannelEvent() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

// ---- Channel ----

Channel::~Channel() {
  // The kinds close or stop their connection first; whatever still runs ends here before the events go.
  if (ThreadsRunning()) EndThreads();
  m_queue.DeleteAll();
}

HRESULT Channel::GetConnectionId(DWORD* connectionId) {
  if (connectionId == nullptr) return E_INVALIDARG;
  if (!m_bOpen) return TzE_COMM_NOCONNECTIONID;
  *connectionId = m_connectionId;
  return S_OK;
}

BOOL Channel::IsOpen() { return m_bOpen; }

HRESULT Channel::Init(bool initializeDtl) {
  if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
  auto make = [](BOOL initialState) -> std::shared_ptr<ChannelEvent> {
    auto event = std::shared_ptr<ChannelEvent>(new (std::nothrow) ChannelEvent(initialState));
    return event && event->Handle() != nullptr ? event : nullptr;
  };
  m_queuedEvent = make(FALSE);
  // Starts signalled: no request is in flight yet, so the first one must not wait for a completion
  // that nothing would produce.
  m_completedEvent = make(TRUE);
  if (IsThreadOptimizationOn()) m_watchDogEventOwner = make(FALSE);
  m_msgQueuedEvent = m_queuedEvent ? m_queuedEvent->Handle() : nullptr;
  m_msgCompletedEvent = m_completedEvent ? m_completedEvent->Handle() : nullptr;
  m_watchDogEvent = m_watchDogEventOwner ? m_watchDogEventOwner->Handle() : nullptr;
  if (GetDiagnostics() != nullptr && (as_GetVerbose(m_pConfig) & kVerboseEventTrace) != 0) {
    as_OutputLine("");
    as_OutputLineF("Channel::Init m_msgQueuedEvent number %p set", m_msgQueuedEvent);
    as_OutputLine("");
    as_OutputLineF("Channel::Init m_msgCompletedEvent number %p set", m_msgCompletedEvent);
  }
  if (m_msgQueuedEvent == nullptr || m_msgCompletedEvent == nullptr ||
      (IsThreadOptimizationOn() && m_watchDogEvent == nullptr))
    return E_FAIL;
  // The no-library test mode has no client library to initialise.
  if (!initializeDtl || IsDtlInitialized() || GetTzOnlineTestMode() == kNoDtlTestMode) return S_OK;
  return InitializeDtl(1, false, true);
}

HRESULT Channel::QueueMessage(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                              MessageEvent* waitObject) {
  auto* message = new (std::nothrow) asaMessage(waitObject, sendBuffer, sendLength, replyBuffer, replyLength);
  if (message == nullptr) return E_OUTOFMEMORY;
  // The request goes into the queue before the event is set; the other way round the worker could
  // wake, find nothing and go back to waiting. S_OK means only that the request was queued, so the
  // caller's buffers have to stay valid until the wait object reports the end.
  m_queue.Append(message);
  SetEvent(m_msgQueuedEvent);
  return S_OK;
}

DWORD Channel::DeQueueMessage(Channel* channel) {
  if (IsTzOnlineRealTime()) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  const HANDLE both[2] = {channel->m_msgQueuedEvent, channel->m_msgCompletedEvent};
  for (;;) {
    DWORD wait = INFINITE;
    // A deadline of 0 means that no request is being timed, and the wait is unlimited. Otherwise
    // the worker waits for what is left of it: a deadline 200 ms ahead gives 200, one already
    // passed gives 0. The cap at INFINITE - 1 keeps a huge remainder from turning into an endless
    // wait.
    if (channel->m_inFlightDeadline != 0) {
      const ULONGLONG now = GetTickCount64();
      wait = channel->m_inFlightDeadline > now
                 ? static_cast<DWORD>(std::min<ULONGLONG>(channel->m_inFlightDeadline - now, INFINITE - 1))
                 : 0;
    }
    // Both events are needed together: a request to send and a free slot. Waiting for all of them
    // consumes neither until both are set, so a completion that arrives while the queue is empty
    // is kept for the next request.
    const DWORD result = WaitForMultipleObjects(2, both, TRUE, wait);
    // Tested before the queue is touched, because EndThreads sets the same events to wake the
    // worker. Requests not yet taken stay in the queue.
    if (channel->m_bStop) break;
    if (result == WAIT_TIMEOUT) {
      // The request in flight had its whole reply wait and no completion came: the next may go.
      as_OutputLine("WARNING: Channel::DeQueueMessage() - no completion within the reply wait, sending on");
      channel->m_inFlightDeadline = 0;
      SetEvent(channel->m_msgCompletedEvent);
      continue;
    }
    if (result != WAIT_OBJECT_0) break;
    channel->m_inFlightDeadline = 0;
    bool more = false;
    asaMessage* message = channel->m_queue.RemoveHead(&more);
    // An auto-reset event remembers one signal, however often it is set. Three requests queued
    // during a long send leave a single wake-up, so the worker signals itself again for the
    // remaining two. This can also leave a signal behind with the queue already empty, which the
    // null check below handles.
    if (more) SetEvent(channel->m_msgQueuedEvent);
    if (message == nullptr) {
      SetEvent(channel->m_msgCompletedEvent);  // nothing went out: nothing to wait for
      continue;
    }
    MessageEvent* waitObject = message->GetMessageContext();
    // Read before sending: once the request is out, its waiter may finish and release the wait object.
    const ULONGLONG replyWaitMs = ULONGLONG{GetMessageTimeOutFor(waitObject, channel->m_pConfig)} * kWaitsPerTimeOut;
    const HRESULT sent = channel->SendReceive(message->GetSendBuffer(), message->GetSendLength(),
                                              message->GetReplyBuffer(), message->GetReplyLength(), waitObject);
    if (IsThreadOptimizationOn()) {
      // Also after a refused send: its waiting entry (completed already, if one was made) still needs the
      // watch-dog to run its callbacks, and the watch-dog lets the next request go.
      EnterLayerLibraryLock();
      // Stored before the watch-dog is woken, since it would otherwise find null and free the slot
      // without attending to this request.
      channel->m_pWatchedAsync = waitObject;
      LeaveLayerLibraryLock();
      SetEvent(channel->m_watchDogEvent);
    } else if (sent != S_OK) {
      // Refused before anything was in flight: no completion will pace the worker.
      SetEvent(channel->m_msgCompletedEvent);
    } else {
      // The request's completion sets the event; its reply wait running out releases the worker too.
      channel->m_inFlightDeadline = GetTickCount64() + std::max<ULONGLONG>(replyWaitMs, 1);
    }
    // Only the queue record ends here; the request itself may still be in flight with the caller's
    // buffers.
    delete message;
  }
  return 0;
}

DWORD Channel::ConnectionWatchDogThread(Channel* channel) {
  if (IsTzOnlineRealTime()) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  for (;;) {
    const DWORD result = WaitForSingleObject(channel->m_watchDogEvent, INFINITE);
    if (channel->m_bStop || result != WAIT_OBJECT_0) break;
    EnterLayerLibraryLock();
    // Taken and cleared under the lock that the worker stores it under, so one request is not
    // handled twice.
    MessageEvent* watched = channel->m_pWatchedAsync;
    channel->m_pWatchedAsync = nullptr;
    LeaveLayerLibraryLock();
    const DWORD timeoutMs = as_GetMessageTimeOut(nullptr) * kWaitsPerTimeOut;
    if (watched != nullptr) CompleteWatchedMessage(watched, timeoutMs, channel->m_watchDogEvent);
    // Tested again because completing the watched request can take a long time, and a stop may
    // have been asked for meanwhile.
    if (channel->m_bStop) break;
    SetEvent(channel->m_msgCompletedEvent);
  }
  return 0;
}

HRESULT Channel::StartThreads() {
  // Clears the stop flag and the old deadline before any thread exists, so a channel opened again
  // does not end at once or wait on a request of its former connection.
  m_bStop = FALSE;
  m_inFlightDeadline = 0;
  try {
    m_hWorkerThread = std::thread(DeQueueMessage, this);
    if (IsThreadOptimizationOn()) m_hWatchDogThread = std::thread(ConnectionWatchDogThread, this);
  } catch (const std::system_error&) {
    as_OutputLine("ERROR: Channel::StartThreads() - a channel thread could not start");
    // If the worker started and the watch-dog did not, the worker is stopped and joined here.
    // EndThreads also resets the channel, so after E_FAIL it counts as not open.
    EndThreads();
    return E_FAIL;
  }
  return S_OK;
}

void Channel::EndThreads() {
  // The flag is set before the events so that a woken thread sees it. The worker waits for both of
  // its events at once, so setting just one would leave it asleep and the join would not return. A
  // thread that calls this itself is not joined, as it would wait for its own end.
  m_bStop = TRUE;
  if (m_msgQueuedEvent != nullptr) SetEvent(m_msgQueuedEvent);
  if (m_msgCompletedEvent != nullptr) SetEvent(m_msgCompletedEvent);
  if (m_watchDogEvent != nullptr) SetEvent(m_watchDogEvent);
  // Joined, so nothing of the channel is used once it is closed, stopped or destroyed.
  if (m_hWorkerThread.joinable() && m_hWorkerThread.get_id() != std::this_thread::get_id()) m_hWorkerThread.join();
  if (m_hWatchDogThread.joinable() && m_hWatchDogThread.get_id() != std::this_thread::get_id())
    m_hWatchDogThread.join();
  Reset();
}

void Channel::Reset() {
  m_bOpen = FALSE;
  m_connectionId = 0;
  m_bLargeConnection = FALSE;
}

WORD Channel::GetReceiveBufferSize() {
  const DWORD size = as_GetEffectiveConnectionSize(m_pConfig);
  // The extra 10 bytes are added only while the sum still fits a WORD: 500 becomes 510 and 65525
  // becomes 65535. From 65526 on the size is used as it is, and anything above 65535 is cut to
  // that.
  const DWORD room = size > kLargestUnextendedSize ? size : size + kReceiveHeaderRoom;
  return static_cast<WORD>(std::min<DWORD>(room, 0xFFFF));
}

WORD Channel::GetMaxDataSize(DWORD commType, bool noPath) {
  if (commType > kLastCommType) return 0;
  const DWORD connectionSize = as_GetEffectiveConnectionSize(m_pConfig);
  DWORD size = 0;
  if (m_bOpen) {
    // On an open connection 2 bytes of each packet go to the sequence count, so a size of 500
    // leaves 498. A size of 2 or less leaves nothing, and the method returns 0.
    size = connectionSize > kConnectedSequenceSize ? connectionSize - kConnectedSequenceSize : 0;
  } else if (noPath) {
    size = connectionSize;
  } else {
    DWORD route = 0;
    if (commType == kCommTypeScoutlist && as_GetProtocol(m_pConfig) == kProtocolAsa) {
      // Without a path DTSA, or when its length cannot be read, the route counts as 0 bytes.
      if (void* dtsa = RouteDtsa()) {
        uint32_t length = 0, error = 0;
        if (DtsaGetPathLength(dtsa, &length, &error) != 0) {
          route = length;
        } else {
          char text[256] = {};
          DtlErrorString(error, text, sizeof text);
          as_OutputLine(text);
        }
      }
    } else {
      route = ConfiguredRouteLength(m_pConfig, commType == kCommTypeScoutlist ? kCommTypeCnet : commType);
    }
    const DWORD room = std::min(connectionSize, kUnconnectedMessageRoom);
    // A route that leaves no room: nothing fits, and a request of any size is refused.
    if (room <= route + kUnconnectedOverhead) return 0;
    // With a connection size of 1000 the room is 500; a route of 10 bytes then leaves 500 - 10 -
    // 12 = 478. The test above keeps this unsigned subtraction from wrapping.
    size = room - route - kUnconnectedOverhead;
  }
  if (size == 0) return 0;
  if (IsPcccProtocol(as_GetProtocol(m_pConfig))) size += kPcccExtraData;
  return static_cast<WORD>(std::min<DWORD>(size, 0xFFFF));
}

HRESULT Channel::OpenDriver(const char* driverName) {
  if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
  if (GetTzOnlineTestMode() == kNoDtlTestMode) return S_OK;
  if (driverName == nullptr) driverName = "";
  EnterLayerLibraryLock();
  HRESULT result = S_OK;
  {
    // The log lock is taken inside the layer library lock and released before it by the inner
    // scope. Code that needs both has to keep this order or risk a deadlock.
    AsLockGuard logLock(AsLockGuard::Which::LogFile);
    result = OpenDriverLocked(driverName);
  }
  LeaveLayerLibraryLock();
  return result;
}

HRESULT Channel::OpenDriverLocked(const char* driverName) {
  DriverInfo& table = *GetDriverInfo();
  TzASADiagnostics* log = GetDiagnostics();
  if (log != nullptr) {
    log->WriteLine("", true);
    log->WriteLine(Format("Opening Netwick Entry Number %u", static_cast<unsigned>(table.numberOfOpenDrivers + 1)).c_str(),
                   true);
    log->WriteLine("", true);
  }
  // Room for one more entry is made sure of first, so a full table fails before a driver handle is
  // asked for.
  if (const HRESULT room = EnsureDriverTableRoom(&table); FAILED(room)) return room;
  for (DWORD i = 0; i < table.numberOfOpenDrivers; ++i) {
    const TzDRIVERNAMES& entry = *table.entries[i];
    if (MatchDriverEntry(entry, nullptr, driverName) != S_OK) continue;
    // A driver that is already in the table is shared: the channel takes its id and adds no second
    // entry.
    m_driverID = entry.driverId;
    // Under Enterprise every channel addresses its driver through a DTSA of its own.
    if (IsEnterpriseEdition()) TakeDriverDtsa(DtlCreateDtsa());
    if (log != nullptr) {
      log->WriteLine(Format("%s!%s   DriverID=0x%08x", entry.ServerName, entry.driverName,
                            static_cast<unsigned>(entry.driverId)).c_str(), true);
      log->WriteLine(" - Already Started...", false);
    }
    return S_OK;
  }
  DWORD driverId = 0;
  if (GetTzOnlineTestMode() == kChannelFakeDriverTestMode) {
    // Test ids follow the table's counter: an OpenDriverId of 2 gives 0x0BAD0003.
    driverId = table.OpenDriverId + kFirstFakeDriverId;
  } else {
    const int32_t handle = GetDriverHandle(driverName);
    if (handle == kDtlMissingHandle) {
      LogDtlCall(Format("DTL_GetHandleByDriverName(%s)", driverName).c_str(), kDtlDriverNameInvalid, kDtlLogBoth);
      if (log != nullptr) {
        log->WriteLine(Format("ERROR: from Netwick DTL_GetHandleByDriverName() - m_driverID=0x%08x",
                              static_cast<unsigned>(handle)).c_str(), true);
        log->WriteLine("       forcing DTL_E_DRIVER_NAME_INVALID", true);
        LogDtlError(kDtlDriverNameInvalid);
        log->WriteLine(Format("       DriverName = %s", driverName).c_str(), true);
      }
      return TzE_COMM_TARGETFAILED;
    }
    driverId = static_cast<DWORD>(handle);
    if (handle == 0 && IsEnterpriseEdition()) {
      // Enterprise names its drivers through DTSAs: the driver id is the one the new DTSA carries.
      void* dtsa = DtlCreateDtsa();
      // The id has to be read before TakeDriverDtsa, because the base version destroys the DTSA at
      // once. If none could be made, the id is 0.
      driverId = dtsa != nullptr ? GetDtsaDriverId(dtsa) : 0;
      TakeDriverDtsa(dtsa);
    }
    LogDtlCall(Format("DTL_GetHandleByDriverName(%s)", driverName).c_str(), 0, kDtlLogBoth);
  }
  m_driverID = driverId;
  return AddDriverEntry(driverName, driverId, true);
}

// Takes ownership of the DTSA. A kind that wants to keep it overrides this and has to free it
// later.
void Channel::TakeDriverDtsa(void* dtsa) {
  if (dtsa != nullptr) DtlDestroyDtsa(dtsa);
}

void DisplayReceivePacket(WORD classId, WORD instance, WORD attribute, DWORD address, const BYTE* reply,
                          size_t replyLength, const BYTE* request, size_t requestLength) {
  cm_DisplayReplyPacket(classId, instance, attribute, address, reply, replyLength, request, requestLength);
}

void TraceText(const char* text) { as_OutputLine(text != nullptr ? text : ""); }
