// The reply step both PCCC post-receives share: what a completed PCCC exchange left in the frame's reply
// buffer becomes the caller's CIP reply, or its failure becomes the wait object's status with an error reply
// header. Every length is checked before it is used and every copy is bounded by the caller's room.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

struct AsConfigBlock;
struct MessageEvent;

// PCCC statuses reach the caller as this plus the status.
inline constexpr DWORD kPcccStatusBase = 512;
// The general status of the reply header a failed exchange leaves the caller.
inline constexpr BYTE kPcccFailedGeneralStatus = 0xFF;

struct PcccReplyStep {
  MessageEvent* waitObject = nullptr;
  // The frame's reply buffer: its 4-byte command header (preset from the request's), then what was received.
  const BYTE* frameReply = nullptr;
  size_t frameReplyRoom = 0;
  DWORD receivedLength = 0;  // bytes received behind the command header
  bool frameReceived = true; // false when not even a command header came back: an empty reply
  BYTE* callerReply = nullptr;
  DWORD* callerReplyLength = nullptr;
  DWORD callerRoom = 0;      // the caller's reply room when it sent
  DWORD status = 0;          // 0, or the exchange's failure as a DTL status (a PCCC status + 512, 18, ...)
  BYTE service = 0;
  WORD internalCode = 0;
  AsConfigBlock* config = nullptr;
  const BYTE* sendBuffer = nullptr;  // the request, for the reply display
  size_t sendLength = 0;
};

void FinishPcccReply(const PcccReplyStep& step);
