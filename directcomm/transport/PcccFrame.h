// The PCCC command frames that carry CIP requests to a node through the communication server's PCCC call or
// to the controller simulator, the three counters of the process they draw from, and the Forward Open and
// Forward Close requests of the PCCC connections.
//
// Frame layout (little-endian): command (0x0B unconnected, 0x0A connected), status 0, transaction sequence
// number (TNS), two zero bytes; then either the request (unconnected), or the connection id's low 16 bits, the
// TNS again and the request (connected). An unconnected request with a route path travels inside an
// Unconnected Send to the Connection Manager; a Forward Open or Close gets the route put in front of its own
// connection path instead.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kpl/base/types.h"

class ByteWriter;

inline constexpr BYTE kPcccUnconnectedCommand = 0x0B;
inline constexpr BYTE kPcccConnectedCommand = 0x0A;
inline constexpr BYTE kPcccReplyBit = 0x40;
inline constexpr size_t kPcccCommandHeaderSize = 4;
// Where the request starts in an unconnected and a connected frame.
inline constexpr size_t kPcccUnconnectedRequestOffset = 6;
inline constexpr size_t kPcccConnectedRequestOffset = 10;
// The Unconnected Send to the Connection Manager (class 6, instance 1, tick time 8, 118 ticks) a routed
// request travels in, and where the request inside it starts in the frame.
inline constexpr BYTE kPcccUnconnectedSendHeader[] = {0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x08, 0x76};
inline constexpr size_t kPcccWrappedRequestOffset =
    kPcccUnconnectedRequestOffset + sizeof kPcccUnconnectedSendHeader + 2;
// The most route path bytes read from the configuration.
inline constexpr size_t kPcccRouteMax = 100;
// Work areas the frames are built in: the communication server's call and the simulator's.
inline constexpr size_t kPcccFrameWorkArea = 1024;
inline constexpr size_t kSimulatorFrameWorkArea = 4096;

// A counter that hands out `first` … `last`, then `afterLast` when one is given, and starts again at
// `first`. Draws from several threads never tear nor give one value twice in a row of the cycle.
class PcccCycleCounter {
 public:
  static constexpr uint32_t kNoExtra = 0xFFFFFFFF;
  PcccCycleCounter(uint32_t first, uint32_t last, uint32_t afterLast = kNoExtra)
      : first_(first), last_(last), afterLast_(afterLast), next_(first) {}
  uint32_t Draw();

 private:
  uint32_t Successor(uint32_t value) const;

  const uint32_t first_;
  const uint32_t last_;
  const uint32_t afterLast_;
  std::atomic<uint32_t> next_;
};

// The process's counters, shared by every PCCC and simulator channel: the TNS (2 … 65,535, 0, 2 …), the
// transaction id of the communication server's call (1 … 31, 1 …) and the originator-to-target connection id
// of each Forward Open (from 0x80001234, one step per open).
WORD NextPcccSequenceNumber();
DWORD NextPcccTransactionId();
DWORD NextPcccConnectionId();

// The service code a request is answered with and its internal code: inside an Unconnected Send to the
// Connection Manager, the embedded service and 537; else the request's own.
struct PcccRequestService {
  BYTE service = 0;
  WORD internalCode = 0;
};
PcccRequestService GetPcccRequestService(const BYTE* request, size_t length);

struct PcccFrameRequest {
  const BYTE* request = nullptr;
  size_t length = 0;
  bool connected = false;
  WORD connectionId = 0;       // low 16 bits of the connection id (connected)
  const BYTE* route = nullptr; // the route path (unconnected; none for an empty one)
  size_t routeLength = 0;
  WORD internalCode = 0;       // the request's internal service code (Forward Open and Close take the route)
  WORD sequence = 0;           // the TNS
};

// Writes the frame into `out`, which may be ByteWriter::Measuring(); false when it does not fit (or a Forward
// Open or Close is too short to hold its connection path).
bool WritePcccFrame(const PcccFrameRequest& frame, ByteWriter& out);
// The frame's length, 0 when it cannot be built.
size_t MeasurePcccFrame(const PcccFrameRequest& frame);

// The header of a frame (or reply frame) by its command byte: 8 for a connected one, 4 otherwise. Its
// request (or reply) starts 2 bytes after it.
size_t PcccFrameHeaderSize(BYTE command);

// The Forward Open of a PCCC connection (46 bytes) and the Forward Close (22 bytes).
struct PcccConnectionIdentity {
  DWORD originatorToTargetId = 0;
  WORD connectionSerial = 0;
  WORD originatorVendorId = 0;
  DWORD originatorSerial = 0;
};
inline constexpr size_t kPcccForwardOpenSize = 46;
inline constexpr size_t kPcccForwardCloseSize = 22;
inline constexpr WORD kPcccOriginatorVendorId = 1;
void BuildPcccForwardOpen(const PcccConnectionIdentity& identity, BYTE multiplier, WORD connectionSize,
                          DWORD requestedPacketInterval, BYTE (&out)[kPcccForwardOpenSize]);
void BuildPcccForwardClose(const PcccConnectionIdentity& identity, BYTE (&out)[kPcccForwardCloseSize]);
