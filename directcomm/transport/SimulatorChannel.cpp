/*
 * Carries the PCCC channel's requests to a simulator as synchronous exchanges. SendReceive has
 * PrepareSend build the frame and its receive data, Exchange runs the frame through the transport
 * into m_replyArea, TakeSimulatorReplyImage moves that image into the receive data, and signalling
 * the wait object's event leaves the rest to IPServerPostReceive, which makes the caller's reply.
 * The factory starts the transport before it initialises the channel, and the destructor leaves
 * the transport only after closing the channel.
 */
#include "transport/SimulatorChannel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cip/ByteCursor.h"
#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "commserver/DtlLibrary.h"
#include "kpl/base/errors.h"
#include "kpl/sys/clock.h"
#include "kpl/sys/sync.h"
#include "messaging/MessageEvent.h"
#include "messaging/ResultCodes.h"
#include "transport/MessageNotify.h"
#include "transport/PcccReply.h"
#include "transport/SimulatorTransports.h"

namespace {

constexpr DWORD kSimulatorFrameExtra = 16;

}  // namespace

void TakeSimulatorReplyImage(const BYTE* image, DWORD imageLength, PcccReceiveData& data) {
  // An image of exactly 8 bytes passes and counts as a received frame with no data; one of 7 bytes
  // is ignored.
  if (image == nullptr || imageLength < kSimulatorImageDataAt || data.frameReply.size() < kPcccCommandHeaderSize)
    return;
  const DWORD behind = imageLength - static_cast<DWORD>(kSimulatorImageDataAt);
  const size_t room = data.frameReply.size() - kPcccCommandHeaderSize;
  // A reply beyond the room is not taken whole; the reply step refuses it by its length.
  std::memcpy(data.frameReply.data() + kPcccCommandHeaderSize, image + kSimulatorImageDataAt,
              std::min<size_t>(behind, room));
  // This is the full length behind the header, not the number of bytes copied above, so it may
  // exceed what frameReply holds and must not be used as a read bound unchecked.
  data.receivedLength = behind;
  data.frameReceived = true;
  const BYTE status = image[kSimulatorImageStatusAt];
  // A zero status leaves the value SendReceive has already stored.
  if (status != 0) data.pcccStatus = status + kPcccStatusBase;
}

int IPServerPostReceive(MessageEvent* waitObject, void* receiveData) {
  // Ownership is taken before any check, so each return below frees the receive data.
  std::unique_ptr<PcccReceiveData> data(static_cast<PcccReceiveData*>(receiveData));
  if (!data || waitObject == nullptr) return 0;
  if (PcccVerbose(data->config))
    as_OutputLineF("PCCCPostReceiveFrag() signaled by pAsync->event number %p ", waitObject->event);
  if (waitObject->released || waitObject->abandoned) return 0;  // nobody reads the reply any more
  FinishPcccReply(MakePcccReplyStep(*data, data->pcccStatus));
  return 0;
}

// ---- ASAIPServerChannel ----

ASAIPServerChannel::~ASAIPServerChannel() {
  // Closing has to happen here, while the transport is still up and this class's SendReceive
  // override can still be reached; in the base destructor it no longer could.
  if (m_bOpen) Close();
  ShutDown();
  // A channel whose start failed holds no use of the transport, and an exit from it would take
  // away another channel's.
  if (!m_transportStarted) return;
  if (UsesPipe())
    IntrfPipeExit();
  else
    IntrfSimExit();
}

// Read from the configuration on each call, the destructor's included, so the configuration must
// outlive the channel and keep its interchange number.
bool ASAIPServerChannel::UsesPipe() const { return as_GetDf1Comm(m_pConfig) == kSimulatorChannelPipePort; }

// Expects m_sendLock to be held and a frame of at least a command header. On success the image in
// m_replyArea stays valid until the next exchange.
DWORD ASAIPServerChannel::Exchange(const std::vector<BYTE>& frame, DWORD timeoutMs, DWORD* imageLength,
                                   DWORD* status) {
  *imageLength = 0;
  *status = 0;
  try {
    // Refilling with zeros also writes the 32-bit 0 at the head and wipes what a longer earlier
    // frame left behind.
    m_transferRecord.assign(kSimulatorTransferRecordSize, 0);
    m_replyArea.assign(kSimPipeMessageSize, 0);
  } catch (const std::bad_alloc&) {
    return static_cast<DWORD>(E_FAIL);
  }
  if (frame.size() > kSimulatorTransferRecordSize - kSimulatorRecordHead) return static_cast<DWORD>(E_FAIL);
  std::memcpy(m_transferRecord.data() + kSimulatorRecordHead, frame.data(), frame.size());
  // The reply area starts out with the request's own header, marked as a reply, so bytes the
  // transport does not write still carry this request's TNS.
  m_replyArea[kSimulatorRecordHead] = static_cast<BYTE>(frame[0] | kPcccReplyBit);
  std::memcpy(m_replyArea.data() + kSimulatorRecordHead + 1, frame.data() + 1, kPcccCommandHeaderSize - 1);
  const DWORD requestLength = static_cast<DWORD>(frame.size() + kSimulatorRecordHead);
  const bool pipe = UsesPipe();
  // The length goes in as the room and comes back as the reply's size, so it has to be set again
  // before each further wait.
  const DWORD room = static_cast<DWORD>(m_replyArea.size());
  *imageLength = room;
  DWORD result = pipe ? IntrfPacketOutServerPipe(m_transferRecord.data(), requestLength, m_replyArea.data(),
                                                 imageLength, status, timeoutMs)
                      : IntrfPacketOutServer(m_transferRecord.data(), requestLength, m_replyArea.data(), imageLength,
                                             status, timeoutMs);
  // A reply of an earlier exchange that came after its time-out is not this request's.
  const WORD expected = LoadU16(frame.data() + 2);
  const DWORD start = GetTickCount();
  // The TNS sits at 2 in the frame and at 4 + 2 = 6 in the image. Images shorter than 8 bytes are
  // not compared; they leave the loop and end as empty replies.
  while (result == kSimSuccess && *status == 0 && *imageLength >= kSimulatorImageDataAt &&
         LoadU16(m_replyArea.data() + kSimulatorImageSequenceAt) != expected) {
    as_OutputLineF("ASAIPServerChannel::SendReceive() - reply of TNS %u dropped, TNS %u awaited",
                   static_cast<unsigned>(LoadU16(m_replyArea.data() + kSimulatorImageSequenceAt)),
                   static_cast<unsigned>(expected));
    // Unsigned subtraction stays right when the tick count wraps. With a time-out of 5000 ms and
    // 1200 ms gone since the first reply, the next wait gets 3800 ms.
    const DWORD waited = GetTickCount() - start;
    if (waited >= timeoutMs) {
      *imageLength = 0;
      *status = kSimNoReply;
      return kSimNoReply;
    }
    *imageLength = room;
    result = pipe ? IntrfAwaitServerReplyPipe(m_replyArea.data(), imageLength, status, timeoutMs - waited)
                  : IntrfAwaitServerReply(m_replyArea.data(), imageLength, status, timeoutMs - waited);
  }
  return result;
}

// A time-out or a PCCC error still returns S_OK: the outcome travels in pcccStatus to the
// post-receive. A failed exchange returns its error at once, without a signal.
HRESULT ASAIPServerChannel::SendReceive(BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                                        MessageEvent* waitObject) {
  std::lock_guard<std::mutex> sending(m_sendLock);
  if (sendBuffer == nullptr || replyBuffer == nullptr || replyLength == nullptr || waitObject == nullptr ||
      sendLength == 0 || *replyLength == 0)
    return E_INVALIDARG;
  PcccSendPlan plan;
  plan.frameBufferSize = size_t{GetMaxDataSize(kCommTypeDf1, false)} + kSimulatorFrameExtra;
  // A data size of 4080 gives 4096 and passes; 4081 gives 4097 and is refused.
  if (plan.frameBufferSize >= kSimulatorFrameBufferLimit) return E_FAIL;
  plan.frameReplySize = size_t{GetReceiveBufferSize()} + kSimulatorFrameExtra;
  plan.workArea = kSimulatorFrameWorkArea;
  plan.caller = "ASAIPServerChannel::SendReceive()";
  plan.postReceive = IPServerPostReceive;
  PcccPreparedSend prepared;
  const HRESULT prepareResult =
      PrepareSend(sendBuffer, sendLength, replyBuffer, replyLength, waitObject, plan, prepared);
  if (prepareResult != S_OK || prepared.data == nullptr) return prepareResult;
  PcccReceiveData& data = *prepared.data;
  // TakeSimulatorReplyImage may leave the data untouched, so the empty state has to be set
  // beforehand.
  data.receivedLength = 0;
  data.frameReceived = false;
  DWORD imageLength = 0;
  DWORD status = 0;
  const DWORD result = Exchange(prepared.frame, data.timeoutMs, &imageLength, &status);
  if (result == kSimSuccess) {
    // The pipe reports an empty or over-long reply as success with status 18; the image is then
    // not read and the 18 goes on as the request's status.
    data.pcccStatus = status;
    if (status == 0) TakeSimulatorReplyImage(m_replyArea.data(), imageLength, data);
    if (PcccVerbose(m_pConfig))
      as_OutputLineF("ASAIPServerChannel::SendReceive() pAsync->event number %p set", waitObject->event);
  } else if (result == kSimNoReply) {
    // No reply in time: the connection counts as lost.
    Reset();
    data.pcccStatus = dtl::kTimedOut;
  } else {
    // The request ends here without a signal: its post-receive is withdrawn before its data goes (unless it
    // ran already, when the layer stopped meanwhile, and took the data with it).
    as_OutputLineF("ERROR: ASAIPServerChannel::SendReceive() - exchange with the simulator failed (%u)",
                   static_cast<unsigned>(result));
    if (!RemoveMessageNotifyCallback(waitObject, PcccPostReceiveWrapper, prepared.data.get())) prepared.data.release();
    return TzE_COMM_SERVERERROR;
  }
  prepared.data.release();  // the post-receive's from here
  // The signal comes after the release because a waiting thread may then run the post-receive,
  // which frees the data; it must not be touched from here on.
  SetEvent(waitObject->event);
  return S_OK;
}

// ---- factory ----

HRESULT CreateIPServerChannel(AsConfigBlock* config, DWORD mode, ASAIPServerChannel** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (mode > 1) return E_INVALIDARG;
  auto* channel = new (std::nothrow) ASAIPServerChannel;
  if (channel == nullptr) return E_OUTOFMEMORY;
  channel->m_pConfig = config;
  const WORD port = as_GetDf1Comm(config);
  // Stands for interchange numbers other than 0 and 9, for which no transport is started.
  DWORD started = kSimWrongPort;
  if (port == kSimulatorChannelMapPort)
    started = IntrfSimInit();
  else if (port == kSimulatorChannelPipePort)
    started = IntrfPipeInit();
  // Success counts as started too: the transport opened its objects even though no simulator was
  // there, and the destructor has to give them back.
  channel->m_transportStarted = (port == kSimulatorChannelMapPort || port == kSimulatorChannelPipePort) &&
                                (started == kSimSuccess || started == kSimPresent);
  if (started != kSimPresent && !PcccNoLibrary()) {
    as_OutputLineF("ERROR: CreateIPServerChannel() - no simulator on interchange number %u (%u)",
                   static_cast<unsigned>(port), static_cast<unsigned>(started));
    delete channel;
    return TzE_COMM_BADPATH;
  }
  HRESULT result = channel->Init(false);
  if (result == S_OK && mode == 1)
    result = channel->Open(as_GetMessageTimeOut(config), channel->GetMaxDataSize(kCommTypeDf1, true),
                           as_GetRequestedPacketInterval(config), as_GetTimeOutMultiplier(config));
  // Only a time-out keeps its own code; other failures become one initialisation error.
  if (result != S_OK) {
    delete channel;
    return result == TzE_COMM_TIMEOUT ? TzE_COMM_TIMEOUT : TzE_DTL_INITFAILED;
  }
  *out = channel;
  return S_OK;
}
