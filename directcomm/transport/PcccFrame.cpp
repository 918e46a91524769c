/*
 * Wraps a CIP request in a PCCC command frame, hands out process-wide sequence numbers and ids,
 * and builds the requests that open and close a connection. WritePcccFrame serves both measuring
 * and writing, so MeasurePcccFrame gives the size a real write takes. The Forward Open and Forward
 * Close builders and the path-size offsets WritePcccFrame patches must agree on the field order.
 * The counters are atomic, so channels on different threads draw without a lock.
 */
#include "transport/PcccFrame.h"

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/InternalServiceCodes.h"
#include "cip/RequestPath.h"
#include "transport/SimulatorTransports.h"

namespace {

// Where an Unconnected Send carries its embedded request's service.
constexpr size_t kPcccEmbeddedServiceOffset = 10;
// The connection path every PCCC connection ends in: the Message Router, instance 1.
constexpr size_t kPcccConnectionPathTail = 4;
// Counted from BuildPcccForwardOpen: service and path 6, ticks 2, connection ids 8, originator
// identity 8, multiplier 1, reserved 3, intervals and parameters 12, transport type 1. A field
// added before the path size moves this offset.
constexpr size_t kPcccForwardOpenPathSizeAt = 41;
// Likewise from BuildPcccForwardClose: 6 + 2 + 8; a zero byte follows the size there before the
// path starts.
constexpr size_t kPcccForwardClosePathSizeAt = 16;
constexpr BYTE kPcccPriorityTick = 0x07;
constexpr BYTE kPcccTimeoutTicks = 0xF9;
constexpr WORD kPcccNetworkParameters = 0x43F4;
constexpr BYTE kPcccTransportType = 0xA3;
// The first byte is the path's size in words; kPcccMessageRouterPath carries none because the
// builders write its size separately.
constexpr BYTE kPcccConnectionManagerPath[] = {0x02, 0x20, 0x06, 0x24, 0x01};
constexpr BYTE kPcccMessageRouterPath[] = {0x20, 0x02, 0x24, 0x01};

size_t PcccRouteWords(size_t routeLength) { return (routeLength + 1) / 2; }

// The route path, padded to whole words.
bool WritePcccRoute(ByteWriter& out, const BYTE* route, size_t length) {
  if (length != 0 && !out.Bytes(route, length)) return false;
  return length % 2 == 0 || out.U8(0);
}

}  // namespace

uint32_t PcccCycleCounter::Successor(uint32_t value) const {
  // For the TNS counter this gives 65,535, then 0, then 2; the value 1 is not drawn.
  if (value == last_) return afterLast_ != kNoExtra ? afterLast_ : first_;
  if (afterLast_ != kNoExtra && value == afterLast_) return first_;
  return value + 1;
}

uint32_t PcccCycleCounter::Draw() {
  uint32_t drawn = next_.load(std::memory_order_relaxed);
  // A failed exchange reloads `drawn` with the current value, so the successor is computed afresh
  // and two threads cannot take the same step.
  while (!next_.compare_exchange_weak(drawn, Successor(drawn), std::memory_order_relaxed)) {
  }
  return drawn;
}

WORD NextPcccSequenceNumber() {
  static PcccCycleCounter counter(2, 0xFFFF, 0);
  return static_cast<WORD>(counter.Draw());
}

DWORD NextPcccTransactionId() {
  static PcccCycleCounter counter(1, 31);
  return counter.Draw();
}

DWORD NextPcccConnectionId() {
  static std::atomic<uint32_t> next{0x80001234};
  return next.fetch_add(1, std::memory_order_relaxed);
}

PcccRequestService GetPcccRequestService(const BYTE* request, size_t length) {
  PcccRequestService result;
  if (request == nullptr || length == 0) return result;
  WORD classId = 0;
  WORD instance = 0;
  // The embedded service lies behind service 1, path 5, ticks 2 and length 2, so at byte 10; a
  // shorter request is answered with its own service.
  if (as_GetRequestTarget(request, length, &classId, &instance) != 0 && length > kPcccEmbeddedServiceOffset) {
    result.service = request[kPcccEmbeddedServiceOffset];
    result.internalCode = internal_service::kUnconnectedSend;
    return result;
  }
  result.service = request[0];
  result.internalCode = GetInternalServiceCode(request, length);
  return result;
}

size_t PcccFrameHeaderSize(BYTE command) {
  // The reply bit is masked off, so 0x4A counts as connected just like 0x0A.
  return (command & ~kPcccReplyBit) == kPcccConnectedCommand ? 8 : kPcccCommandHeaderSize;
}

// A false result can leave part of the frame in `out`, so its content counts only after true.
bool WritePcccFrame(const PcccFrameRequest& frame, ByteWriter& out) {
  if (frame.request == nullptr || frame.length == 0) return false;
  const bool routed = !frame.connected && frame.route != nullptr && frame.routeLength != 0;
  bool ok = out.U8(frame.connected ? kPcccConnectedCommand : kPcccUnconnectedCommand) && out.U8(0) &&
            out.U16(frame.sequence) && out.U16(0);
  if (frame.connected) ok = ok && out.U16(frame.connectionId) && out.U16(frame.sequence);
  if (!ok) return false;
  if (!routed) return out.Bytes(frame.request, frame.length);

  if (frame.internalCode == internal_service::kNewForwardOpen || frame.internalCode == internal_service::kForwardClose) {
    // The route goes in front of the request's own connection path, whose size grows by the route's words.
    const size_t sizeAt =
        frame.request[0] == cip::service::kForwardOpen ? kPcccForwardOpenPathSizeAt : kPcccForwardClosePathSizeAt;
    // The size byte must lie in front of the 4-byte tail: a 46-byte open has its tail at 42 and
    // its size at 41. The first test keeps the subtraction from wrapping.
    if (frame.length < kPcccConnectionPathTail || sizeAt >= frame.length - kPcccConnectionPathTail) return false;
    const size_t start = out.Position();
    const size_t head = frame.length - kPcccConnectionPathTail;
    ok = out.Bytes(frame.request, head) && WritePcccRoute(out, frame.route, frame.routeLength) &&
         out.Bytes(frame.request + head, kPcccConnectionPathTail);
    // The 2 stands for the words of the Message Router path: a 3-byte route pads to 2 words, so
    // the size becomes 4.
    return ok && out.U8At(start + sizeAt, static_cast<BYTE>(PcccRouteWords(frame.routeLength) + 2));
  }
  // CIP pads an odd-length embedded request; its length field stays the unpadded one.
  return out.Bytes(kPcccUnconnectedSendHeader, sizeof kPcccUnconnectedSendHeader) &&
         out.U16(static_cast<WORD>(frame.length)) && frame.length <= 0xFFFF &&
         out.Bytes(frame.request, frame.length) && (frame.length % 2 == 0 || out.U8(0)) &&
         out.U16(static_cast<WORD>(PcccRouteWords(frame.routeLength))) &&
         WritePcccRoute(out, frame.route, frame.routeLength);
}

size_t MeasurePcccFrame(const PcccFrameRequest& frame) {
  ByteWriter measure = ByteWriter::Measuring();
  return WritePcccFrame(frame, measure) ? measure.Position() : 0;
}

void BuildPcccForwardOpen(const PcccConnectionIdentity& identity, BYTE multiplier, WORD connectionSize,
                          DWORD requestedPacketInterval, BYTE (&out)[kPcccForwardOpenSize]) {
  // The fields fill the 46 bytes exactly; a change of layout must also change
  // kPcccForwardOpenSize.
  ByteWriter w(out, sizeof out);
  w.U8(cip::service::kForwardOpen);
  w.Bytes(kPcccConnectionManagerPath, sizeof kPcccConnectionManagerPath);
  w.U8(kPcccPriorityTick);
  w.U8(kPcccTimeoutTicks);
  w.U32(identity.originatorToTargetId);
  w.U32(identity.originatorToTargetId + 1);
  w.U16(identity.connectionSerial);
  w.U16(identity.originatorVendorId);
  w.U32(identity.originatorSerial);
  w.U8(multiplier);
  // The three reserved bytes: 0, then the connection size.
  w.U8(0);
  w.U16(connectionSize);
  w.U32(requestedPacketInterval);
  w.U16(kPcccNetworkParameters);
  w.U32(requestedPacketInterval);
  w.U16(kPcccNetworkParameters);
  w.U8(kPcccTransportType);
  w.U8(sizeof kPcccMessageRouterPath / 2);
  w.Bytes(kPcccMessageRouterPath, sizeof kPcccMessageRouterPath);
}

void BuildPcccForwardClose(const PcccConnectionIdentity& identity, BYTE (&out)[kPcccForwardCloseSize]) {
  ByteWriter w(out, sizeof out);
  w.U8(cip::service::kForwardClose);
  w.Bytes(kPcccConnectionManagerPath, sizeof kPcccConnectionManagerPath);
  w.U8(kPcccPriorityTick);
  w.U8(kPcccTimeoutTicks);
  w.U16(identity.connectionSerial);
  w.U16(identity.originatorVendorId);
  w.U32(identity.originatorSerial);
  // The size is in words, 4 / 2 = 2, and lands at kPcccForwardClosePathSizeAt.
  w.U8(sizeof kPcccMessageRouterPath / 2);
  w.U8(0);
  w.Bytes(kPcccMessageRouterPath, sizeof kPcccMessageRouterPath);
}
