/*
 * Turns the outcome of a PCCC exchange into what the caller sees: a status on the wait object, and
 * reply bytes with their length. A failed exchange leaves a short error header or an empty reply;
 * a good one has its frame header stripped and the rest copied. Replies that get as far as the
 * frame checks, refused ones included, are then written to the packet log, which reads the length
 * just stored.
 */
#include "transport/PcccReply.h"

#include <algorithm>
#include <cstring>

#include "cip/CipConstants.h"
#include "cip/InternalServiceCodes.h"
#include "cip/Output.h"
#include "commserver/DtlLibrary.h"
#include "messaging/AsaDiagnostics.h"
#include "messaging/LayerStart.h"
#include "messaging/MessageEvent.h"
#include "transport/Channel.h"
#include "transport/PcccFrame.h"

namespace {

constexpr DWORD kPcccReplyHeaderSize = 4;
constexpr BYTE kPcccCipReplyBit = 0x80;
constexpr size_t kPcccLoggedPacketMax = 65535;

// Leaves a 4-byte CIP reply header with general status 0xFF, so service 0x4C is answered CC 00 FF
// 00. A room below 4 bytes gets an empty reply instead of a cut header.
void WritePcccErrorHeader(const PcccReplyStep& step) {
  if (step.callerRoom < kPcccReplyHeaderSize) {
    *step.callerReplyLength = 0;
    return;
  }
  step.callerReply[0] = static_cast<BYTE>(step.service | kPcccCipReplyBit);
  step.callerReply[1] = 0;
  step.callerReply[2] = kPcccFailedGeneralStatus;
  step.callerReply[3] = 0;
  *step.callerReplyLength = kPcccReplyHeaderSize;
}

void LogPcccReply(const PcccReplyStep& step) {
  TzASADiagnostics* log = GetDiagnostics();
  MessageEvent* waitObject = step.waitObject;
  // The packet id ties the reply to its transmit entry, which LogPcccTransmit stores on the wait
  // object before the exchange.
  if (log == nullptr || waitObject->packetId == kNoPacketId) return;
  const DWORD length = *step.callerReplyLength;
  if (length > kPcccLoggedPacketMax)
    log->AddTransmitNote("WARNING: RECEIVE PACKET TOO LARGE FOR LOGGING MECHANISM.  ONLY THE FIRST 65,535 BYTES LOGGED!",
                         waitObject->packetId, true);
  log->LogReceiveBuffer(step.config, step.callerReply, std::min<size_t>(length, kPcccLoggedPacketMax),
                        waitObject->packetId);
  if (step.internalCode == internal_service::kNewForwardOpen || step.internalCode == internal_service::kForwardClose)
    DisplayReceivePacket(cip::class_id::kConnectionManager, 1, 0, 0, step.callerReply, length, step.sendBuffer,
                         step.sendLength);
}

}  // namespace

void FinishPcccReply(const PcccReplyStep& step) {
  if (step.waitObject == nullptr || step.callerReply == nullptr || step.callerReplyLength == nullptr) return;
  // Later refusals of a malformed or oversized reply do not change this status; they show only in
  // the error header.
  step.waitObject->status = step.status;
  if (step.status != 0) {
    as_OutputLineF("PCCC Error %04xh - Netwick Receive Size is %u bytes", static_cast<unsigned>(step.status),
                   static_cast<unsigned>(step.receivedLength));
    // A PCCC status of 0x10 arrives as 0x210 and gets this second line too; both print it with the
    // base included.
    if (step.status >= kPcccStatusBase)
      as_OutputLineF("PCCC Extended Error %04xh - Netwick Receive Size is %u bytes",
                     static_cast<unsigned>(step.status), static_cast<unsigned>(step.receivedLength));
    as_OutputLineF("ERROR: from Netwick in PCCCPostReceiveFrag() - iostat = 0x%08x",
                   static_cast<unsigned>(step.status));
    // A time-out is told apart from other failures by its empty reply.
    if (step.status == dtl::kTimedOut)
      *step.callerReplyLength = 0;
    else
      WritePcccErrorHeader(step);
    return;
  }
  if (!step.frameReceived) {
    as_OutputLine("ERROR: PCCC exchange ended without a reply frame - empty reply");
    *step.callerReplyLength = 0;
    return;
  }
  // The whole reply frame: the command header, then what came behind it.
  const size_t frameLength = size_t{step.receivedLength} + kPcccCommandHeaderSize;
  // The command byte decides how much to skip: 4 + 2 = 6 bytes unconnected, 8 + 2 = 10 connected.
  const size_t skipped = step.frameReply != nullptr ? PcccFrameHeaderSize(step.frameReply[0]) + 2 : 0;
  // The last test keeps the subtraction below from wrapping: a connected reply with 5 received
  // bytes makes a frame of 9, less than the 10 to skip. A frame of exactly the skipped size passes
  // as an empty reply.
  if (step.frameReply == nullptr || frameLength > step.frameReplyRoom || frameLength < skipped) {
    as_OutputLineF("ERROR: PCCC reply of %u bytes does not hold its frame header - reply refused",
                   static_cast<unsigned>(step.receivedLength));
    WritePcccErrorHeader(step);
  } else if (frameLength - skipped > step.callerRoom) {
    as_OutputLineF("ERROR: PCCC reply of %u bytes exceeds the reply room of %u bytes - reply refused",
                   static_cast<unsigned>(frameLength - skipped), static_cast<unsigned>(step.callerRoom));
    WritePcccErrorHeader(step);
  } else {
    const size_t length = frameLength - skipped;
    if (length != 0) std::memcpy(step.callerReply, step.frameReply + skipped, length);
    // A request sent as an Unconnected Send is answered with the reply of the request inside it.
    if (step.internalCode == internal_service::kUnconnectedSend && length != 0)
      step.callerReply[0] = static_cast<BYTE>(step.service | kPcccCipReplyBit);
    *step.callerReplyLength = static_cast<DWORD>(length);
  }
  LogPcccReply(step);
}
