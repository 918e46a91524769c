// The part of a PCCC send both channel kinds share before the exchange itself.
#include <algorithm>
#include <cstring>
#include <new>

#include "cip/ConfigBlock.h"
#include "cip/InternalServiceCodes.h"
#include "cip/Output.h"
#include "kpl/sys/sync.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "messaging/MsgHandle.h"
#include "transport/PcccChannel.h"
#include "transport/PcccReply.h"
#include "transport/ReplyWait.h"

namespace {

constexpr DWORD kPcccSendNoDtlTestMode = 2;
constexpr DWORD kPcccSendVerboseEvents = 0x40;
constexpr BYTE kPcccSendCipReplyBit = 0x80;
constexpr size_t kPcccSendLoggedMax = 65535;

// A request that ends without an exchange: nothing for the caller (a bare reply header in the no-library
// test mode), and its waiter released.
void EndPcccSendUnsent(BYTE service, BYTE* replyBuffer, DWORD* replyLength, MessageEvent* waitObject) {
  // With general status 0 the bare header reads as a success reply; a frame that does not fit gets
  // it too in this test mode.
  if (PcccNoLibrary() && *replyLength >= 4) {
    replyBuffer[0] = static_cast<BYTE>(service | kPcccSendCipReplyBit);
    replyBuffer[1] = replyBuffer[2] = replyBuffer[3] = 0;
    *replyLength = 4;
  } else {
    *replyLength = 0;
  }
  // The reply and its length must be stored first, because the waiter may read them as soon as it
  // is released.
  SetEvent(waitObject->event);
}

// Logs what follows the frame header; for a routed request that includes the Unconnected Send
// around it. The index goes to the wait object so that LogPcccReply can attach the reply to this
// entry.
void LogPcccTransmit(const std::vector<BYTE>& frame, bool connected, MessageEvent* waitObject) {
  TzASADiagnostics* log = GetDiagnostics();
  if (log == nullptr) return;
  // The request part of the frame, behind its header.
  const size_t start = PcccFrameHeaderSize(frame[0]) + 2;
  const size_t length = frame.size() > start ? frame.size() - start : 0;
  DWORD index = 0;
  if (log->LogTransmitBuffer(frame.data() + start, std::min(length, kPcccSendLoggedMax), &index,
                             waitObject->poolMarker != 0) != S_OK)
    return;
  waitObject->packetId = static_cast<WORD>(index);
  log->AddTransmitNote(connected ? "ASA Connected message: " : "ASA Unconnected message: ", index, false);
  if (length > kPcccSendLoggedMax)
    log->AddTransmitNote("WARNING: TRANSMIT PACKET TOO LARGE FOR LOGGING MECHANISM.  ONLY THE FIRST 65,535 BYTES LOGGED!",
                         index, true);
}

}  // namespace

bool PcccNoLibrary() { return GetTzOnlineTestMode() == kPcccSendNoDtlTestMode; }

bool PcccVerbose(AsConfigBlock* config) { return (as_GetVerbose(config) & kPcccSendVerboseEvents) != 0; }

// The step borrows pointers into `data` and copies no bytes, so it must not outlive the receive
// data. The status comes from the argument; `data.pcccStatus` is not consulted.
PcccReplyStep MakePcccReplyStep(const PcccReceiveData& data, DWORD status) {
  PcccReplyStep step;
  step.waitObject = data.waitObject;
  step.frameReply = data.frameReply.data();
  step.frameReplyRoom = data.frameReply.size();
  step.receivedLength = data.receivedLength;
  step.frameReceived = data.frameReceived;
  step.callerReply = data.replyBuffer;
  step.callerReplyLength = data.replyLength;
  step.callerRoom = data.replyRoom;
  step.status = status;
  step.service = data.service;
  step.internalCode = data.internalCode;
  step.config = data.config;
  step.sendBuffer = data.sendCopy.data();
  step.sendLength = data.sendCopy.size();
  return step;
}

// S_OK with an empty `prepared.data` means the request has already ended and its event is set, so
// the caller must not send. On an error return this code has not set the event.
// `plan.frameReplySize` must be at least 4, since the command header is preset at the end.
HRESULT ASAPCCCChannel::PrepareSend(const BYTE* sendBuffer, DWORD sendLength, BYTE* replyBuffer, DWORD* replyLength,
                                    MessageEvent* waitObject, const PcccSendPlan& plan, PcccPreparedSend& prepared) {
  auto data = std::unique_ptr<PcccReceiveData>(new (std::nothrow) PcccReceiveData);
  if (!data) return E_OUTOFMEMORY;
  try {
    data->frameReply.assign(plan.frameReplySize, 0);
    // The copy lets the reply display read the request without relying on the caller's send
    // buffer.
    data->sendCopy.assign(sendBuffer, sendBuffer + sendLength);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const PcccRequestService requested = GetPcccRequestService(sendBuffer, sendLength);
  data->service = requested.service;
  data->internalCode = requested.internalCode;
  std::vector<BYTE> frame;
  const size_t frameLength = BuildFrame(sendBuffer, sendLength, requested.internalCode, plan.workArea, frame);
  // A length of 0 means BuildFrame could not fit the request. A frame that fits the work area can
  // still exceed the send buffer: 700 bytes pass a work area of 1024 but not a buffer of 600.
  const bool tooLong = frameLength == 0 || frameLength > plan.workArea || frameLength > plan.frameBufferSize;
  if (tooLong || PcccNoLibrary()) {
    if (tooLong) TraceFrameTooLong(plan.caller, frameLength, plan.frameBufferSize);
    EndPcccSendUnsent(data->service, replyBuffer, replyLength, waitObject);
    return S_OK;
  }
  // A request that went out inside an Unconnected Send is answered as the request inside it.
  if (frame[0] == kPcccUnconnectedCommand && frame.size() > kPcccWrappedRequestOffset &&
      std::memcmp(frame.data() + kPcccUnconnectedRequestOffset, kPcccUnconnectedSendHeader,
                  sizeof kPcccUnconnectedSendHeader) == 0) {
    // The wrapped request starts at 6 + 8 + 2 = 16. The internal code set next makes
    // FinishPcccReply put this service, with the reply bit, into the reply's first byte.
    data->service = frame[kPcccWrappedRequestOffset];
    data->internalCode = internal_service::kUnconnectedSend;
  }
  const bool connected = m_bOpen != FALSE;
  data->replyBuffer = replyBuffer;
  data->replyLength = replyLength;
  // `*replyLength` is later overwritten with the reply's length, so the room is saved now; it
  // bounds the copy in FinishPcccReply.
  data->replyRoom = *replyLength;
  data->waitObject = waitObject;
  data->config = m_pConfig;
  data->timeoutMs = GetMessageTimeOutFor(waitObject, m_pConfig);
  data->postReceive = plan.postReceive;
  if (connected) {
    data->connected = true;
    // The shared pointer keeps the event alive as long as the receive data holds it.
    data->completedEvent = CompletedEvent();
  }
  const HRESULT registered =
      AddMessageNotifyCallback(waitObject, PcccPostReceiveWrapper, data.get(), connected ? 1 : 0);
  // `data` still owns the receive data here, so this return frees it.
  if (registered != S_OK) return registered;
  LogPcccTransmit(frame, connected, waitObject);
  // The reply is expected with the request's header, its command marked as a reply.
  data->frameReply[0] = static_cast<BYTE>(frame[0] | kPcccReplyBit);
  std::memcpy(data->frameReply.data() + 1, frame.data() + 1, kPcccCommandHeaderSize - 1);
  // The registered callback holds the raw address; moving the pointer changes the owner but not
  // that address.
  prepared.data = std::move(data);
  prepared.frame = std::move(frame);
  return S_OK;
}
