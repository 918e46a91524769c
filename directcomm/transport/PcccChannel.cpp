/*
 * Sends PCCC requests through the client library, and opens and closes a connection over the same
 * path. Open and Close build a connection request, which ExchangeConnectionRequest hands to
 * SendReceive and then waits for. SendReceive has the frame prepared, makes the library call and
 * sets the wait object's event; from then on the receive data belongs to the post-receive, which
 * finishes the reply or sets the failure status and frees the data. BuildFrame reads m_bOpen to
 * choose between a connected frame and one with a route, so that flag has to be right before each
 * send.
 */
#include "transport/PcccChannel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ConfigBlock.h"
#include "cip/InternalServiceCodes.h"
#include "cip/Output.h"
#include "commserver/DtlLibrary.h"
#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/base/kernel.h"
#include "kpl/sys/sync.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/MsgHandle.h"
#include "messaging/ResultCodes.h"
#include "transport/DtlForwarders.h"
#include "transport/MessageNotify.h"
#include "transport/OpenDrivers.h"
#include "transport/PcccReply.h"
#include "transport/ReplyWait.h"

namespace {

constexpr DWORD kPcccConnectAccepted = 47;
// Room added around the data: a data size of 244 would give a frame buffer of 260 bytes. The reply
// buffer gets 4 bytes on top of the receive size.
constexpr DWORD kPcccFrameExtra = 16;
constexpr DWORD kPcccFrameReplyExtra = 4;
constexpr BYTE kPcccGeneralStatusResourceUnavailable = 0x02;
constexpr WORD kPcccAdditionalNoResource = 2;
// The target record of the PCCC call: {2, 0, 248, interchange number, 0, station}.
constexpr uint32_t kPcccTargetKind = 2;
constexpr uint32_t kPcccTargetNetwork = 248;

// The reply's general status and whether one of its additional status words says "no resource".
struct PcccOpenAnswer {
  // Stays true until the four leading bytes were read, which tells a missing or cut-off reply from
  // one with status 0.
  bool empty = true;
  BYTE generalStatus = 0;
  bool noResource = false;
};
// Reads service, a reserved byte, general status and a word count, then that many 16-bit words. A
// count of 1 followed by the word 2 sets noResource. When the reply ends before its count is
// reached, the words read so far still stand.
PcccOpenAnswer ReadPcccOpenAnswer(const std::vector<BYTE>& reply) {
  PcccOpenAnswer answer;
  ByteReader in(reply.data(), reply.size());
  BYTE service = 0, reserved = 0, words = 0;
  if (!in.U8(service) || !in.U8(reserved) || !in.U8(answer.generalStatus) || !in.U8(words)) return answer;
  answer.empty = false;
  for (BYTE i = 0; i < words; ++i) {
    WORD word = 0;
    if (!in.U16(word)) break;
    if (word == kPcccAdditionalNoResource) answer.noResource = true;
  }
  return answer;
}

}  // namespace

// ---- post-receives ----

int PcccPostReceiveWrapper(MessageEvent* waitObject, void* receiveData) {
  // Owns the receive data on entry. It is either deleted here, when there is no further
  // post-receive, or handed on to one that must free it, so it may not be touched after that call.
  auto* data = static_cast<PcccReceiveData*>(receiveData);
  if (data == nullptr) return 0;
  if (data->connected) {
    if (PcccVerbose(data->config) && data->completedEvent)
      as_OutputLineF("PCCC_io_callback pReceiveData->m_queueEvent number %p set", data->completedEvent->Handle());
    // The worker may send the next connected request (the watch-dog does that under thread optimization).
    if (!IsThreadOptimizationOn() && data->completedEvent) SetEvent(data->completedEvent->Handle());
  }
  if (data->postReceive == nullptr) {
    delete data;
    return 0;
  }
  return data->postReceive(waitObject, data);
}

int PCCCPostReceiveFrag(MessageEvent* waitObject, void* receiveData) {
  // The unique_ptr frees the receive data on every return below, including the early ones.
  std::unique_ptr<PcccReceiveData> data(static_cast<PcccReceiveData*>(receiveData));
  if (!data || waitObject == nullptr) return 0;
  if (PcccVerbose(data->config))
    as_OutputLineF("PCCCPostReceiveFrag() signaled by pAsync->event number %p ", waitObject->event);
  if (waitObject->released || waitObject->abandoned) return 0;  // nobody reads the reply any more
  if (data->dtlError != 0) {
    // Nothing came back: the call's failure is the request's status.
    waitObject->status = data->dtlError;
    // A length of 0 keeps the caller from taking the untouched reply buffer for an answer.
    if (data->replyLength != nullptr) *data->replyLength = 0;
    return 0;
  }
  // The base is added only to a non-zero PCCC status, so success stays 0 and a PCCC failure is
  // moved into a range of its own.
  FinishPcccReply(MakePcccReplyStep(*data, data->pcccStatus != 0 ? data->pcccStatus + kPcccStatusBase : 0));
  return 0;
}

// ---- ASAPCCCChannel ----

size_t ASAPCCCChannel::RoutePath(BYTE (&route)[kPcccRouteMax]) const {
  // Returns the number of route bytes; a communication type not listed here has no route and gives
  // 0.
  switch (as_GetCommType(m_pConfig)) {
    case kCommTypeDf1: return as_GetDf1PathBytes(m_pConfig, route, sizeof route);
    case kCommTypeDhp: return as_GetDhpPathBytes(m_pConfig, route, sizeof route);
    case kCommTypeOnet: return as_GetOnetPathBytes(m_pConfig, route, sizeof route);
    default: return 0;
  }
}

// The result tells three cases apart: 0 when no frame can be made, more than workArea when it is
// too long (the frame is left as it was), and otherwise the size of the frame written. Callers
// have to compare it with the work area before using the frame.
size_t ASAPCCCChannel::BuildFrame(const BYTE* request, DWORD length, WORD internalCode, size_t workArea,
                                  std::vector<BYTE>& frame) {
  BYTE route[kPcccRouteMax] = {};
  PcccFrameRequest parts;
  parts.request = request;
  parts.length = length;
  parts.connected = m_bOpen != FALSE;
  parts.connectionId = static_cast<WORD>(m_connectionId);
  if (!parts.connected) {
    // The clamp keeps the length within the route array whatever the path getter answers. The
    // request parts only point to the array, so it has to live until the frame is written.
    parts.routeLength = std::min(RoutePath(route), kPcccRouteMax);
    parts.route = route;
  }
  parts.internalCode = internalCode;
  // Measured first: a frame that does not fit its work area is never written.
  const size_t measured = MeasurePcccFrame(parts);
  if (measured == 0 || measured > workArea) return measured;
  // The number is taken after the size check, so a refused frame does not use one up.
  parts.sequence = NextPcccSequenceNumber();
  frame.assign(measured, 0);
  ByteWriter out(frame.data(), frame.size());
  return WritePcccFrame(parts, out) ? measured : 0;
}

void ASAPCCCChannel::TraceFrameTooLong(const char* caller, size_t frameLength, size_t bufferSize) {
  // Only reports, and only with diagnostics on; refusing the frame is left to the caller.
  if (GetDiagnostics() == nullptr) return;
  as_OutputLineF("FATAL ERROR: %s", caller);
  as_OutputLineF("             Packet Length is %u bytes", static_cast<unsigned>(frameLength));
  as_OutputLineF("             Allocated Buffer Size is %u bytes", static_cast<unsigned>(bufferSize));
  as_OutputLineF("             Connection Size is %u bytes", static_cast<unsigned>(as_GetEffectiveConnectionSize(m_pConfig)));
}

HRESULT ASAPCCCChannel::ExchangeConnectionRequest(BYTE* request, DWORD length, std::vector<BYTE>& reply) {
  // The object's own event is read before the send, because registering the request puts a notify
  // event into that field until the callbacks have run. Waiting on the field itself could wake
  // before the reply is finished.
  MessageEvent* waitObject = nullptr;
  if (CreateMessageEvent(&waitObject, false) != S_OK || waitObject == nullptr) return E_OUTOFMEMORY;
  // Signalled once the post-receive ran (or at once when nothing was sent).
  HANDLE ownEvent = waitObject->event;
  reply.assign(kPcccOpenReplyRoom, 0);
  DWORD replyLength = kPcccOpenReplyRoom;
  HRESULT result = SendReceive(request, length, reply.data(), &replyLength, waitObject);
  // S_OK from SendReceive means only that a completion will be signalled. The wait object's status
  // is not read here, so the callers judge by the reply, where an empty one counts as a failure.
  if (result == S_OK) {
    const DWORD wait = WaitForSingleObject(ownEvent, kPcccReplyWaitMs);
    if (wait == WAIT_OBJECT_0)
      reply.resize(std::min<DWORD>(replyLength, kPcccOpenReplyRoom));
    else
      result = wait == WAIT_TIMEOUT ? TzE_COMM_TIMEOUT : E_FAIL;
  }
  // Reached after a failed send and a timeout as well; the notifier may still be running then, so
  // the object must not be deleted directly or used again.
  ReleaseWaitObjectAfterNotify(waitObject);
  return result;
}

HRESULT ASAPCCCChannel::Close() {
  HRESULT closed = TzE_COMM_NOTCONNECTED;
  if (m_bOpen) {
    // The identity is copied out first because Reset comes before the request is sent, and the
    // target needs the serials to know which connection to close.
    PcccConnectionIdentity identity;
    identity.connectionSerial = m_connectionSerial;
    identity.originatorVendorId = m_originatorVendorId;
    identity.originatorSerial = m_originatorSerial;
    BYTE request[kPcccForwardCloseSize];
    BuildPcccForwardClose(identity, request);
    // The Forward Close goes out unconnected.
    Reset();
    std::vector<BYTE> reply;
    closed = ExchangeConnectionRequest(request, sizeof request, reply);
    if (closed == S_OK) {
      const PcccOpenAnswer answer = ReadPcccOpenAnswer(reply);
      // An empty answer is a timeout on the simulator and a plain failure elsewhere; a non-zero
      // general status fails on both.
      if (answer.empty && IsSimulator())
        closed = TzE_COMM_TIMEOUT;
      else if (answer.empty || answer.generalStatus != 0)
        closed = E_FAIL;
      else
        Reset();
    }
    // The threads end whether or not the target confirmed the close, so a failed Close leaves none
    // running either.
    EndThreads();
  }
  if (GetDiagnostics() != nullptr) as_OutputLine(closed == S_OK ? "Connection closed successfully." : "ERROR CLOSING CONNECTION!");
  return closed;
}

HRESULT ASAPCCCChannel::Stop() {
  // Stop sends no Forward Close: an open channel only has its threads ended, and one that is not
  // open is reset and reported as not connected.
  if (!m_bOpen) {
    Reset();
    return TzE_COMM_NOTCONNECTED;
  }
  EndThreads();
  return S_OK;
}

// ---- ASAPCCCChannelFrag ----

ASAPCCCChannelFrag::~ASAPCCCChannelFrag() { ShutDown(); }

void ASAPCCCChannelFrag::ShutDown() {
  // The order matters: Close still needs the library to send its request, the threads must have
  // ended before their queue is emptied, and the library is given up last. Clearing the flag keeps
  // a second call, such as the destructor's, from giving it up twice.
  if (m_bOpen) Close();
  if (ThreadsRunning()) EndThreads();
  m_queue.DeleteAll();
  if (m_dtlInitialized) DtlUninit(0);
  m_dtlInitialized = false;
}

HRESULT ASAPCCCChannelFrag::Open(DWORD timeoutMs, WORD connectionSize, DWORD requestedPacketInterval,
                                 DWORD multiplier) {
  // Only the low byte counts: 0x107 is taken as 7 and accepted, 8 is refused.
  const BYTE timeoutMultiplier = static_cast<BYTE>(multiplier & 0xFF);
  if (timeoutMs == 0 || connectionSize == 0 || requestedPacketInterval == 0 || timeoutMultiplier > 7)
    return E_INVALIDARG;
  if (m_bOpen) return TzE_COMM_ALREADYCONNECTED;
  PcccConnectionIdentity identity;
  // The serial is the low half of the new connection id, so id 0x00012345 gives serial 0x2345.
  identity.originatorToTargetId = NextPcccConnectionId();
  identity.connectionSerial = static_cast<WORD>(identity.originatorToTargetId);
  identity.originatorVendorId = kPcccOriginatorVendorId;
  identity.originatorSerial = GetCurrentProcessId();
  BYTE request[kPcccForwardOpenSize];
  BuildPcccForwardOpen(identity, timeoutMultiplier,
                       static_cast<WORD>(std::min<DWORD>(as_GetEffectiveConnectionSize(m_pConfig), 0xFFFF)),
                       requestedPacketInterval, request);
  std::vector<BYTE> reply;
  const HRESULT sent = ExchangeConnectionRequest(request, sizeof request, reply);
  if (sent != S_OK) return sent;
  const PcccOpenAnswer answer = ReadPcccOpenAnswer(reply);
  if (answer.empty) return TzE_COMM_TIMEOUT;
  // Only general status 2 together with an additional word of 2 becomes "not connected"; other
  // refusals, and a reply without a full header, are reported as a timeout.
  if (answer.generalStatus != 0) {
    return answer.generalStatus == kPcccGeneralStatusResourceUnavailable && answer.noResource ? TzE_COMM_NOTCONNECTED
                                                                                              : TzE_COMM_TIMEOUT;
  }
  // What the target answered replaces what was asked, as far as the reply holds it.
  ByteReader in(reply.data(), reply.size());
  DWORD originatorToTarget = identity.originatorToTargetId;
  DWORD targetToOriginator = 0;
  // A reply of 8 bytes or fewer keeps the connection id that was asked for.
  if (reply.size() > 8) in.U32At(4, originatorToTarget);
  in.U32At(8, targetToOriginator);
  WORD serial = identity.connectionSerial, vendor = identity.originatorVendorId;
  DWORD originatorSerial = identity.originatorSerial;
  in.U16At(12, serial);
  in.U16At(14, vendor);
  in.U32At(16, originatorSerial);
  // Close sends these three values back, so they have to be the ones the target answered with. Of
  // the connection id only the low 16 bits are kept, the width BuildFrame puts into a frame.
  m_connectionSerial = serial;
  m_originatorVendorId = vendor;
  m_originatorSerial = originatorSerial;
  m_connectionId = originatorToTarget & 0xFFFF;
  m_bOpen = TRUE;
  m_bStop = FALSE;
  // Starts out signalled: no connected request is under way yet whose completion could set it.
  SetEvent(m_msgCompletedEvent);
  const HRESULT started = StartThreads();
  if (started != S_OK) Reset();
  return started;
}

// Once the request is prepared, a failed library call still returns S_OK; its code travels in the
// receive data and reaches the wait object through the post-receive. An error result means the
// library was not called.
HRESULT ASAPCCCChannelFrag::SendReceive(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                                        MessageEvent* waitObject) {
  if (sendBuffer == nullptr || replyBuffer == nullptr || replyLength == nullptr || waitObject == nullptr ||
      sendLength == 0 || *replyLength == 0)
    return E_INVALIDARG;
  const DWORD dataSize = GetMaxDataSize(kCommTypeDf1, false);
  if (dataSize > kPcccLargestData) return E_FAIL;
  PcccSendPlan plan;
  plan.frameBufferSize = dataSize + kPcccFrameExtra;
  plan.frameReplySize = GetReceiveBufferSize() + kPcccFrameReplyExtra;
  plan.workArea = kPcccFrameWorkArea;
  plan.caller = "ASAPCCCChannelFrag::SendReceive()";
  plan.postReceive = PCCCPostReceiveFrag;
  PcccPreparedSend prepared;
  const HRESULT prepareResult =
      PrepareSend(sendBuffer, sendLength, replyBuffer, replyLength, waitObject, plan, prepared);
  // S_OK without receive data means there is nothing left to send, so the library call is skipped.
  if (prepareResult != S_OK || prepared.data == nullptr) return prepareResult;
  PcccReceiveData& data = *prepared.data;
  // The library writes behind the command header, never more than the frame's reply buffer holds.
  data.receivedLength = static_cast<DWORD>(data.frameReply.size() - kPcccCommandHeaderSize);
  data.transactionId = NextPcccTransactionId();
  const uint32_t target[6] = {kPcccTargetKind, 0, kPcccTargetNetwork, as_GetDf1Comm(m_pConfig), 0,
                              as_GetDtlStation(m_pConfig)};
  const std::vector<BYTE>& frame = prepared.frame;
  // The command byte goes as an argument of its own and the data starts behind the header. The
  // reply is written at the same offset, leaving room for a header in front of it.
  const uint32_t result = DtlPcccMsg(target, frame[0], frame.data() + kPcccCommandHeaderSize,
                                     static_cast<uint32_t>(frame.size() - kPcccCommandHeaderSize),
                                     data.frameReply.data() + kPcccCommandHeaderSize, &data.receivedLength,
                                     &data.pcccStatus, data.timeoutMs, data.transactionId);
  if (result != 0) {
    as_OutputLine("");
    as_OutputLine("Netwick ERROR: Unknown DTL Error");
    as_OutputLine("  I/O Status: Unknown DTL Error");
    data.dtlError = result;
    data.result = TzE_COMM_SERVERERROR;
  } else if (PcccVerbose(m_pConfig)) {
    as_OutputLineF("ASAPCCCChannelFrag::SendReceive() pAsync->event number %p set", waitObject->event);
  }
  // From here the receive data is the post-receive's.
  prepared.data.release();
  // Wakes whoever runs the callbacks, and they may free the receive data at once. The data
  // reference must not be used from here on, and ownership has to be given up before this line or
  // the data would be freed twice.
  SetEvent(waitObject->event);
  return S_OK;
}

// ---- factory ----

HRESULT CreatePcccFragChannel(AsConfigBlock* config, DWORD mode, ASAPCCCChannelFrag** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // Mode 0 only prepares the channel, mode 1 also opens the connection.
  if (mode > 1) return E_INVALIDARG;
  auto* channel = new (std::nothrow) ASAPCCCChannelFrag;
  if (channel == nullptr) return E_OUTOFMEMORY;
  channel->m_pConfig = config;
  // Without its events the channel could neither pace nor signal anything.
  HRESULT result = channel->Init(true);
  if (result == S_OK && !PcccNoLibrary()) {
    result = InitializeDtl(1, true, false);
    // Remembers that this channel initialised the library, so ShutDown gives it up only in that
    // case.
    channel->m_dtlInitialized = result == S_OK;
    if (result == S_OK) {
      // A refused connect is logged but does not fail the creation; 0 and 47 both pass without a
      // line.
      const uint32_t connected = DtlCConnect(0, "", 0);
      if (connected != 0 && connected != kPcccConnectAccepted) {
        as_OutputLineF("ERROR: from Netwick DTL_C_CONNECT() - retval=%u", static_cast<unsigned>(connected));
        LogDtlError(connected);
      }
    }
  }
  if (result == S_OK && mode == 1)
    result = channel->Open(as_GetMessageTimeOut(config), channel->GetMaxDataSize(kCommTypeDf1, true),
                           as_GetRequestedPacketInterval(config), as_GetTimeOutMultiplier(config));
  // Deleting the channel runs ShutDown, which undoes whatever was set up so far. The cause is not
  // passed on: a failed Init, library start or Open all come back as TzE_DTL_INITFAILED.
  if (result != S_OK) {
    delete channel;
    return TzE_DTL_INITFAILED;
  }
  *out = channel;
  return S_OK;
}
