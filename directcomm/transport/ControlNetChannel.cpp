/*
 * Opens and closes a ControlNet connection through the client library and sends requests over it,
 * or unconnected along the configured route when none is open. Open and Close start the library
 * operation and then wait on a status event for the state that the library's callback reports.
 * SendReceive addresses each request, hands the library a send context and leaves the reply to the
 * completion callback, which is also called directly when a send fails or no library is in use.
 * The factory initialises the channel, opens its driver and, if asked, the connection, in that
 * order. The worker thread runs only while a connection is open.
 */
#include "transport/ControlNetChannel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "commserver/DtlLibrary.h"
#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/clock.h"
#include "kpl/sys/sync.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/DtlDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/ResultCodes.h"
#include "transport/CachedTargets.h"
#include "transport/DtlForwarders.h"
#include "transport/DtlLibrarySelection.h"
#include "transport/DtsaAccess.h"
#include "transport/MessageNotify.h"
#include "transport/OpenDrivers.h"
#include "transport/ReplyWait.h"
#include "transport/SendContext.h"

namespace {

constexpr DWORD kControlNetChannelNoDtlTestMode = 2;
constexpr DWORD kReplyHeaderSize = 4;
constexpr BYTE kControlNetChannelReplyBit = 0x80;
constexpr BYTE kGeneralStatusNotSupported = 0x08;
constexpr DWORD kRouteReadMax = 512;
// Four calls with a pause between them make at most three pauses, so a busy driver holds the
// sender for about 300 ms beyond the calls themselves.
constexpr DWORD kBusyCalls = 4;
constexpr DWORD kBusyPauseMs = 100;
constexpr DWORD kDtlErrorTextFrom = 12;
constexpr DWORD kStateTimedOut = 4;
constexpr DWORD kStateWaitFailed = 2;
constexpr size_t kLoggedPacketMax = 65535;
constexpr int kControlNetChannelDtlLogBoth = 3;
// Message Router, instance 1: the connection path of every open.
constexpr BYTE kConnectionPath[] = {2, 0x20, 0x02, 0x24, 0x01};

bool NoLibrary() { return GetTzOnlineTestMode() == kControlNetChannelNoDtlTestMode; }

void WriteDtlErrorText(uint32_t code) {
  char text[256] = {};
  DtlErrorString(code, text, sizeof text);
  if (text[0] != '\0') as_OutputLine(text);
}

std::string NowStamp() {
  __timeb64 now{};
  _ftime64(&now);
  char text[96];
  // Callers use the stamp as the second string of a log line, after their own text.
  std::snprintf(text, sizeof text, "%s  Thread ID 0x%08x", StampText(now).c_str(),
                static_cast<unsigned>(GetCurrentThreadId()));
  return text;
}

void LogLine(const char* format, const char* text) {
  if (GetDiagnostics() == nullptr) return;
  as_OutputLineF(format, text, NowStamp().c_str());
}

}  // namespace

// ---- DTSA records ----

void* CreateDtsa() {
  // The edition decides who owns the memory: the library under Enterprise, the C heap otherwise.
  // FreeDtsa makes the same choice, so a DTSA from here must be released through it and not by a
  // direct free.
  if (IsEnterpriseEdition()) {
    if (void* dtsa = DtlCreateDtsa()) return dtsa;
    // Failing the library's own, a DTSA of the first cached browse target.
    std::vector<BYTE> target;
    if (!GetCachedTargetData(0, &target)) return nullptr;
    uint32_t error = 0;
    return DtlCreateDtsaFromTarget(target.data(), &error);
  }
  return std::calloc(1, dtl::kDtsaClassicSize);
}

void* CreateDtsaFromTarget(void* target, uint32_t* error) {
  void* made = DtlCreateDtsaFromTarget(target, error);
  if (made == nullptr || IsEnterpriseEdition()) return made;
  // Outside Enterprise the library's record is copied into heap memory and destroyed, because
  // FreeDtsa will call free on whatever is returned. If the copy cannot be allocated, the
  // library's record is still destroyed and the caller gets null.
  void* copy = CreateDtsa();
  if (copy != nullptr) std::memcpy(copy, made, dtl::kDtsaSize);
  DtlDestroyDtsa(made);
  return copy;
}

void FreeDtsa(void* dtsa) {
  if (dtsa == nullptr) return;
  if (IsEnterpriseEdition())
    DtlDestroyDtsa(dtsa);
  else
    std::free(dtsa);
}

// ---- ASAControlNetChannel ----

ASAControlNetChannel::ASAControlNetChannel() { RegisterConnectionStatusHolder(this); }

// The threads end here and not in the base destructor: the worker calls the virtual SendReceive,
// which must not happen once this part of the object is gone. Close has already ended them if the
// connection was open; calling EndThreads again is harmless, as there is nothing left to join.
ASAControlNetChannel::~ASAControlNetChannel() {
  if (m_bOpen) Close();
  EndThreads();
  // No state of the library reaches the channel from here on.
  UnregisterConnectionStatusHolder(this);
  m_queue.DeleteAll();
  // Pairs with the extra initialisation in CreateControlNetChannel, and is skipped when that one
  // failed or was not made.
  if (m_dtlInitialized) DtlUninit(0);
  CloseStateEvent();
  if (!m_bDtsaShared) FreeDtsa(m_pDtsa);
  m_pDtsa = nullptr;
}

// Replaces the channel's DTSA and keeps the new one until the next replacement or the destructor.
// The old one is freed only if it was not shared, and the new one counts as the channel's own.
void ASAControlNetChannel::TakeDriverDtsa(void* dtsa) {
  if (!m_bDtsaShared) FreeDtsa(m_pDtsa);
  m_pDtsa = dtsa;
  m_bDtsaShared = FALSE;
}

ConnectionStatus ASAControlNetChannel::ReadConnectionStatus() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  return m_connectionState;
}

void ASAControlNetChannel::WriteConnectionStatus(const ConnectionStatus& status) {
  // The whole record is copied under the lock, here and in ReadConnectionStatus, so a reader does
  // not see the state of one report with the data of another.
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_connectionState = status;
}

void ASAControlNetChannel::CloseStateEvent() { CloseConnectionStatusEvent(this); }

DWORD ASAControlNetChannel::WaitForState(DWORD timeoutMs, DWORD* state) {
  // The state is read only after the event was signalled. A time-out or a failed wait, including a
  // missing event, puts a substitute code in its place, so the caller can test the state alone and
  // ignore the return value.
  HANDLE event = ReadConnectionStatus().statusEvent;
  const DWORD result = event != nullptr ? WaitForSingleObject(event, timeoutMs) : WAIT_FAILED;
  if (result == WAIT_OBJECT_0)
    *state = ReadConnectionStatus().state;
  else
    *state = result == WAIT_TIMEOUT ? kStateTimedOut : kStateWaitFailed;
  return result;
}

DWORD ASAControlNetChannel::RouteBytes(BYTE* buffer, DWORD size) const {
  // Reads at most 512 bytes whatever the buffer size, and treats every type without a case of its
  // own as ONET.
  const DWORD read = std::min(size, kRouteReadMax);
  switch (as_GetCommType(m_pConfig)) {
    case kCommTypeCnet: return as_GetCnetPathBytes(m_pConfig, buffer, read);
    case kCommTypeDf1: return as_GetDf1PathBytes(m_pConfig, buffer, read);
    case kCommTypeDhp: return as_GetDhpPathBytes(m_pConfig, buffer, read);
    case kCommTypeEnet: return as_GetEnetPathBytes(m_pConfig, buffer, read);
    default: return as_GetOnetPathBytes(m_pConfig, buffer, read);
  }
}

void* ASAControlNetChannel::MakeAddress(bool connected, BYTE* local, HRESULT* failure) const {
  BYTE route[kRouteReadMax] = {};
  DWORD routeLength = 0;
  // Only an unconnected request carries a route; on a connection the id is enough. A route longer
  // than a DTSA can hold is refused before anything is allocated.
  if (!connected) {
    routeLength = RouteBytes(route, sizeof route);
    if (routeLength > kDtsaRouteMax) {
      *failure = TzE_COMM_BUFFERTOOSMALL;
      return nullptr;
    }
  }
  void* dtsa = local;
  // Under Enterprise the library allocates the record; otherwise it is built in the caller's
  // `local`, which therefore has to outlive the returned pointer. `failure` is written only when
  // null is returned.
  if (IsEnterpriseEdition()) {
    dtsa = DtlCreateDtsa();
    if (dtsa == nullptr) {
      *failure = E_POINTER;
      return nullptr;
    }
  } else {
    std::memset(local, 0, dtl::kDtsaClassicSize);
  }
  if (connected) {
    SetDtsaType(dtsa, dtl::kDtsaConnection);
    SetDtsaConnectionId(dtsa, m_connectionId);
  } else {
    SetDtsaType(dtsa, dtl::kDtsaPath);
    SetDtsaControl(dtsa, 0);
    if (routeLength != 0) SetDtsaPathData(dtsa, route, routeLength);
  }
  SetDtsaDriverId(dtsa, m_driverID);
  return dtsa;
}

void ASAControlNetChannel::FreeAddress(void* dtsa, BYTE* local) const {
  // A pointer equal to `local` is the caller's own storage and needs no release; any other came
  // from the library.
  if (dtsa != nullptr && dtsa != local) DtlDestroyDtsa(dtsa);
}

HRESULT ASAControlNetChannel::Open(DWORD timeoutMs, WORD connectionSize, DWORD requestedPacketInterval,
                                   DWORD multiplier) {
  // Only the low byte of the multiplier counts, and it is cut out before the range check: 0x107 is
  // taken as 7, while 8 is refused.
  const BYTE timeoutMultiplier = static_cast<BYTE>(multiplier & 0xFF);
  if (timeoutMs == 0 || connectionSize == 0 || requestedPacketInterval == 0 || timeoutMultiplier > 7)
    return E_INVALIDARG;
  if (m_bOpen) return TzE_COMM_ALREADYCONNECTED;
  if (GetDiagnostics() != nullptr) {
    char text[40];
    std::snprintf(text, sizeof text, "\nOpening Connection Size %5u", static_cast<unsigned>(connectionSize));
    LogLine("%-30s %s", text);
  }
  // Created before the old event is closed, so a failure here leaves the channel's status as it
  // was. Being auto-reset, each signal serves one wait.
  HANDLE stateEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (stateEvent == nullptr) return E_FAIL;
  CloseStateEvent();
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    // The state of an earlier connection is wiped before the library can report a new one;
    // otherwise the wait below could read an old result.
    m_connectionState = ConnectionStatus{};
    m_connectionState.statusEvent = stateEvent;
  }
  BYTE local[dtl::kDtsaClassicSize];
  HRESULT failure = S_OK;
  void* dtsa = MakeAddress(false, local, &failure);
  if (dtsa == nullptr) {
    CloseStateEvent();
    return failure;
  }
  BYTE parameters[dtl::kConnectionParametersSize];
  FillConnectionParameters(parameters, connectionSize, requestedPacketInterval, timeoutMultiplier);
  // The library writes the new id here, apart from m_connectionId, which is set only once the
  // opened state has arrived.
  m_openConnectionId = 0;
  if (NoLibrary()) {
    // Without the library the callback is called directly, so the wait and the state check below
    // are the same for both cases.
    m_openConnectionId = kTestModeConnectionId;
    ConnectionStateCallback(kTestModeConnectionId, static_cast<ConnectionStatusHolder*>(this), dtl::kStateOpened,
                            nullptr, 0);
  } else {
    const bool large = connectionSize > kLargestSmallConnection;
    // Remembered for Close, which has to use the call that matches the one the connection was
    // opened with.
    m_bLargeConnection = large ? TRUE : FALSE;
    auto* holder = static_cast<ConnectionStatusHolder*>(this);
    const uint32_t result =
        large ? DtlCipLargeConnectionOpen(dtsa, kConnectionPath, &m_openConnectionId, holder, parameters, 0,
                                          ConnectionStateCallback, timeoutMs)
              : DtlAsaOpen(dtsa, kConnectionPath, &m_openConnectionId, holder, parameters, 0,
                           ConnectionStateCallback, timeoutMs);
    LogConnectionOpen(dtsa, large, result);
    if (result != 0) {
      as_OutputLine("");
      as_OutputLineF("ERROR: from Netwick DTL_ASA_OPEN() - %08x", static_cast<unsigned>(result));
      if (result > kDtlErrorTextFrom) WriteDtlErrorText(result);
      FreeAddress(dtsa, local);
      CloseStateEvent();
      m_bLargeConnection = FALSE;
      return TzE_COMM_OPENFAILED;
    }
  }
  FreeAddress(dtsa, local);
  DWORD state = 0;
  // A result of 0 only means that the library accepted the open. Whether the connection exists is
  // told by the state that arrives here, so the returned wait result is not needed.
  WaitForState(kOpenStateWaitMs, &state);
  HRESULT opened = TzE_COMM_NOTCONNECTED;
  if (state == dtl::kStateOpened) {
    m_connectionId = m_openConnectionId;
    m_bOpen = TRUE;
    m_bStop = FALSE;
    // An earlier connection may have left this event unset. Signalling it lets the worker send its
    // first request without waiting for a completion.
    SetEvent(m_msgCompletedEvent);
    // If a thread cannot start, StartThreads resets the channel, which clears m_bOpen and the id
    // again, and its failure is what Open returns.
    opened = StartThreads();
  } else {
    as_OutputLine("");
    as_OutputLineF("ERROR: from Netwick DTL_ASA_OPEN() after wait - %08x", static_cast<unsigned>(state));
    as_OutputLineF("       state is %08x  %s", static_cast<unsigned>(state), "");
    if (state > kDtlErrorTextFrom) WriteDtlErrorText(state);
    // A state arriving after this is dropped: the channel no longer waits for one.
    CloseStateEvent();
    m_bLargeConnection = FALSE;
  }
  if (GetDiagnostics() != nullptr) {
    if (opened == S_OK) {
      char id[16];
      std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(m_connectionId));
      as_OutputLineF("%s %-20s %s", id, "Opened successfully.", NowStamp().c_str());
    } else {
      LogLine("%-30s %s", "\nERROR OPENING!");
    }
  }
  return opened;
}

HRESULT ASAControlNetChannel::Close() {
  if (!m_bOpen) return TzE_COMM_NOTCONNECTED;
  if (GetDiagnostics() != nullptr) {
    char text[40];
    std::snprintf(text, sizeof text, "\nClosing Connection %08x.", static_cast<unsigned>(m_connectionId));
    LogLine("%-30s %s", text);
  }
  // Copied now because EndThreads resets the id to 0, and the closing log lines still need it.
  const DWORD connectionId = m_connectionId;
  const DWORD timeoutMs = as_GetMessageTimeOut(m_pConfig);
  HRESULT closed = S_OK;
  uint32_t result = 0;
  if (NoLibrary()) {
    ConnectionStateCallback(kTestModeConnectionId, static_cast<ConnectionStatusHolder*>(this), dtl::kStateClosed,
                            nullptr, 0);
  } else {
    result = m_bLargeConnection ? DtlCipLargeConnectionClose(connectionId, timeoutMs)
                                : DtlAsaClose(connectionId, timeoutMs);
    LogConnectionClose(connectionId, timeoutMs, m_bLargeConnection != FALSE, result);
  }
  if (result != 0) {
    as_OutputLine("");
    as_OutputLineF("ERROR: from Netwick DTL_ASA_CLOSE() - %08x", static_cast<unsigned>(result));
    if (result > kDtlErrorTextFrom) WriteDtlErrorText(result);
    closed = TzE_COMM_CLOSEFAILED;
  } else {
    DWORD state = 0;
    // The extra time makes this wait outlast the time-out given to the library, so the library's
    // own answer can still arrive.
    WaitForState(timeoutMs + kCloseStateExtraMs, &state);
    if (state != dtl::kStateClosed) {
      const ConnectionStatus status = ReadConnectionStatus();
      // The extended error is stored low byte first: the bytes 0x15 0x01 read as 0x0115. With
      // fewer than two bytes reported it is 0.
      const WORD extended = status.length >= 2 ? static_cast<WORD>(status.data[0] | (status.data[1] << 8)) : 0;
      as_OutputLine("");
      as_OutputLineF("ERROR: from Netwick DTL_ASA_CLOSE() after wait - %08x", static_cast<unsigned>(state));
      if (ReportsCloseExtendedError()) as_OutputLineF("       Extended Error - %04x", extended);
      as_OutputLineF("       state is %08x  %s", static_cast<unsigned>(state), "");
      if (state > kDtlErrorTextFrom) WriteDtlErrorText(state);
      closed = TzE_BADREPLY;
    }
  }
  // Runs after a failed close as well, so the channel is no longer open whatever Close returns,
  // and a second call gets TzE_COMM_NOTCONNECTED.
  EndThreads();
  CloseStateEvent();
  if (GetDiagnostics() != nullptr) {
    char text[40];
    if (closed == S_OK) {
      std::snprintf(text, sizeof text, "%08x Closed successfully.", static_cast<unsigned>(connectionId));
      LogLine("%-29s %s", text);
    } else {
      std::snprintf(text, sizeof text, "\nERROR CLOSING %08x.", static_cast<unsigned>(connectionId));
      LogLine("%-30s %s", text);
    }
  }
  return closed;
}

HRESULT ASAControlNetChannel::Stop() {
  if (!m_bOpen) {
    Reset();
    return TzE_COMM_NOTCONNECTED;
  }
  // The library is not asked to close the connection; only the threads, the channel's own state
  // and the status event end here.
  EndThreads();
  CloseStateEvent();
  return S_OK;
}

bool ASAControlNetChannel::LogTransmitPacket(TzASADiagnostics* log, const BYTE* sendBuffer, DWORD sendLength,
                                             bool asynchronous, bool connected, MessageEvent* waitObject,
                                             DWORD* index) const {
  if (log->LogTransmitBuffer(sendBuffer, std::min<size_t>(sendLength, kLoggedPacketMax), index, asynchronous) != S_OK)
    return false;
  // The id ties the logged packet to its request: SendReceive uses it to purge the entry again
  // when the send fails.
  waitObject->packetId = static_cast<WORD>(*index);
  char note[64];
  if (connected)
    std::snprintf(note, sizeof note, "ASA Connected message:   Connection ID %08x    ",
                  static_cast<unsigned>(m_connectionId));
  else
    std::snprintf(note, sizeof note, "ASA Unconnected message: ");
  log->AddTransmitNote(note, *index, false);
  return true;
}

HRESULT ASAControlNetChannel::SendReceive(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                                          MessageEvent* waitObject) {
  if (sendBuffer == nullptr || replyBuffer == nullptr || replyLength == nullptr || waitObject == nullptr ||
      sendLength == 0 || *replyLength == 0)
    return E_INVALIDARG;
  // The request path's size (in words) must lie within the request, and the reply must hold its header.
  const size_t dataOffset = sendLength >= 2 ? 2 + 2 * size_t{sendBuffer[1]} : SIZE_MAX;
  // The second byte gives the path size in words, so a size of 3 puts the data at 2 + 2 * 3 = 8. A
  // request of 8 bytes then has no data and one of 12 has 4; one of 7 is refused, and so is a
  // single byte, whose offset is set to SIZE_MAX. The 4-byte minimum for the reply keeps the later
  // subtraction of the header from wrapping.
  if (dataOffset > sendLength || *replyLength < kReplyHeaderSize) {
    as_OutputLine("ERROR: ASAControlNetChannel::SendReceive() - a request path or a reply room that does not fit");
    return E_INVALIDARG;
  }
  const bool asynchronous = waitObject->poolMarker != 0;
  // Read once, so the address, the context and the log note of this request agree on whether it
  // goes over the connection.
  const bool connected = m_bOpen != FALSE;
  BYTE local[dtl::kDtsaClassicSize];
  HRESULT failure = S_OK;
  void* dtsa = MakeAddress(connected, local, &failure);
  if (dtsa == nullptr) return failure;

  PostReceiveData* context = TakeSendContext(asynchronous, GetReceiveBufferSize());
  if (context == nullptr) {
    FreeAddress(dtsa, local);
    return E_OUTOFMEMORY;
  }
  context->replyBuffer = replyBuffer;
  context->replyLength = replyLength;
  context->waitObject = waitObject;
  context->ioStatus = 0;
  context->config = m_pConfig;
  context->ownerRecord = m_pOwnerRecord;
  context->service = sendBuffer[0];
  if (connected) {
    // Only a connected request carries the event that paces the worker. The shared pointer keeps
    // its handle valid if the completion comes after the channel was destroyed.
    context->connected = 1;
    context->completedEvent = CompletedEvent();
  }
  const HRESULT registered =
      AddMessageNotifyCallback(waitObject, asynchronous ? PostReceiveAsync : PostReceive, context,
                               asynchronous ? 0 : (connected ? 1 : 0));
  // Until the callback is registered the context belongs to this method, which has to discard it
  // on failure. Later failures go through the completion instead and do not discard it here.
  if (registered != S_OK) {
    DiscardSendContext(context);
    FreeAddress(dtsa, local);
    return registered;
  }
  const DWORD timeoutMs = GetMessageTimeOutFor(waitObject, m_pConfig);

  TzASADiagnostics* log = NoLibrary() ? nullptr : GetDiagnostics();
  if (log != nullptr) {
    DWORD index = 0;
    if (LogTransmitPacket(log, sendBuffer, sendLength, asynchronous, connected, waitObject, &index) &&
        sendLength > kLoggedPacketMax)
      log->AddTransmitNote(
          "WARNING: TRANSMIT PACKET TOO LARGE FOR LOGGING MECHANISM.  ONLY THE FIRST 65,535 BYTES LOGGED!", index,
          true);
  }

  const BYTE service = sendBuffer[0];
  const BYTE* path = sendBuffer + 1;
  const BYTE* data = dataOffset < sendLength ? sendBuffer + dataOffset : nullptr;
  const DWORD dataLength = data != nullptr ? sendLength - static_cast<DWORD>(dataOffset) : 0;
  *replyLength -= kReplyHeaderSize;
  // The library is told the room of the context's own buffer, never more.
  const DWORD preset = std::min<DWORD>(*replyLength, static_cast<DWORD>(context->buffer.size()));
  context->preset = preset;
  *context->receiveLength = preset;
  *context->lengthSlot = preset;
  const DtlCompletion completion = asynchronous ? PooledMessageCompletionCallback : MessageCompletionCallback;

  if (NoLibrary()) {
    // Answers with a bare 4-byte header: the service with its reply bit set, so 0x4C comes back as
    // 0xCC, and a status of zero. The completion then runs on this thread, before SendReceive
    // returns.
    replyBuffer[0] = static_cast<BYTE>(service | kControlNetChannelReplyBit);
    replyBuffer[1] = replyBuffer[2] = replyBuffer[3] = 0;
    *replyLength = kReplyHeaderSize;
    FreeAddress(dtsa, local);
    completion(context, kStatusTestMode);
    return S_OK;
  }

  char pattern[64];
  // The doubled percent sign leaves one %s in the result for LogDtsaRecord to fill: service 0x4C
  // gives "DTL_ASA_MSG_CB(%s, SCN 0x4c)".
  std::snprintf(pattern, sizeof pattern, "%s(%%s, SCN 0x%02x)", LibrarySendName(asynchronous), service);
  uint32_t result = 0;
  for (DWORD call = 1;; ++call) {
    result = LibrarySend(asynchronous, dtsa, service, path, data, dataLength, context, timeoutMs, completion);
    LogDtsaRecord(dtsa, pattern, static_cast<int>(result), kControlNetChannelDtlLogBoth);
    // Once the library has accepted the request, its completion may already be running on another
    // thread, so the context and the wait object are not touched after this point.
    if (result == 0) break;
    context->ioStatus = result;
    as_OutputLineF("ERROR: from Netwick DTL_ASA_MSG_CB() - retval=%d", static_cast<int>(result));
    WriteDtlErrorText(result);
    // Only a busy driver is worth another call, and only for a synchronous request; an
    // asynchronous one ends at the first refusal.
    if (result != dtl::kDriverBusy || asynchronous || call >= kBusyCalls) break;
    Sleep(kBusyPauseMs);
  }
  FreeAddress(dtsa, local);
  if (result == 0) return S_OK;

  HRESULT ended = TzE_COMM_SERVERBUSY;
  // No reply came: none is reported beyond a header written here.
  *replyLength = 0;
  // A bad path and a busy driver leave the reply empty. Other errors get a 4-byte error header, so
  // a caller that reads the reply finds a general status there.
  if (result == dtl::kBadAsaPath) {
    ended = TzE_COMM_BADPATH;
  } else if (result != dtl::kDriverBusy) {
    replyBuffer[0] = static_cast<BYTE>(service | kControlNetChannelReplyBit);
    replyBuffer[1] = 0;
    replyBuffer[2] = kGeneralStatusNotSupported;
    replyBuffer[3] = 0;
    *replyLength = kReplyHeaderSize;
    ended = result == dtl::kSendFailed ? TzE_COMM_SENDFAILED : TzE_COMM_SERVERERROR;
  }
  as_OutputLineF("ERROR: ASAControlNetChannel::SendReceive() - the request ends with %08x", static_cast<unsigned>(ended));
  // The packet was logged before the send and never went out, so its entry is removed. Without a
  // log or a packet id there is nothing to remove.
  if (log != nullptr && waitObject->packetId != kNoPacketId) log->PurgeTransmitBuffer(waitObject->packetId, false);
  // The waiter learns of the failure through the wait object, which takes the stored status.
  completion(context, kStatusNotSent);
  // Only a busy driver shows in the return value. The other failures return S_OK, since the
  // completion has already passed them to the waiter, so S_OK does not mean that the request was
  // sent.
  return ended == TzE_COMM_SERVERBUSY ? TzE_COMM_SERVERBUSY : S_OK;
}

uint32_t ASAControlNetChannel::LibrarySend(bool, void* dtsa, BYTE service, const BYTE* path, const BYTE* data,
                                           DWORD dataLength, PostReceiveData* context, DWORD timeoutMs,
                                           DtlCompletion completion) const {
  // The receive buffer is passed twice, each time with a length field of its own; SendReceive has
  // preset both to the same room.
  return DtlAsaMsgCb(dtsa, service, path, data, dataLength, context->receiveBuffer, context->receiveLength,
                     context->receiveBuffer, context->lengthSlot, timeoutMs, completion, context);
}

const char* ASAControlNetChannel::LibrarySendName(bool) const { return "DTL_ASA_MSG_CB"; }

// Open and Close call these hooks before they test the result, so failed calls reach them too. In
// this class they do nothing.
void ASAControlNetChannel::LogConnectionOpen(void*, bool, uint32_t) const {}
void ASAControlNetChannel::LogConnectionClose(DWORD, DWORD, bool, uint32_t) const {}

// ---- factory ----

HRESULT CreateControlNetChannel(AsConfigBlock* config, DWORD mode, ASAControlNetChannel** out) {
  // Mode 0 makes a channel that sends unconnected; mode 1 also tries to open a connection.
  if (out == nullptr || mode > 1) return E_INVALIDARG;
  *out = nullptr;
  auto* channel = new (std::nothrow) ASAControlNetChannel;
  if (channel == nullptr) return E_OUTOFMEMORY;
  channel->m_pConfig = config;
  HRESULT result = channel->Init(true);
  if (result == S_OK && !NoLibrary()) {
    // Every channel of this kind initialises the client library once more; its destructor uninitialises it.
    result = InitializeDtl(1, true, false);
    // Set only after a successful initialisation, so the destructor does not undo one that never
    // happened.
    channel->m_dtlInitialized = result == S_OK;
  }
  if (result == S_OK) {
    char name[kConfigDriverNameSize] = {};
    const DWORD commType = as_GetCommType(config);
    constexpr size_t kNameMax = 40;
    if (commType == kCommTypeCnet)
      as_GetCnetDriverName(config, name, kNameMax + 1);
    else if (commType == kCommTypeEnet)
      as_GetEnetDriverName(config, name, kNameMax + 1);
    else if (commType == kCommTypeOnet)
      as_GetOnetDriverName(config, name, kNameMax + 1);
    else if (commType == kCommTypeDf1)
      as_GetDf1DriverName(config, name, kNameMax + 1);
    else
      as_GetDhpDriverName(config, name, kNameMax + 1);
    result = channel->OpenDriver(name);
  }
  if (result != S_OK) {
    // The destructor undoes whatever steps had succeeded, and `out` stays null.
    delete channel;
    return result;
  }
  if (mode == 1) {
    // A connection that does not open leaves a channel that sends unconnected.
    channel->Open(as_GetMessageTimeOut(config), channel->GetMaxDataSize(as_GetCommType(config), true),
                  as_GetRequestedPacketInterval(config), as_GetTimeOutMultiplier(config));
  }
  *out = channel;
  return S_OK;
}
