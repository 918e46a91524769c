// How a reply is made ready for its display: the integrity trailer of the Message Router's high integrity
// replies taken off (and kept for the trailer lines), the reply a High Integrity Single Packet wraps located,
// the internal service code looked up and the reply data found after the status header.
#pragma once
#include <array>
#include <cstddef>

#include "kpl/base/types.h"

struct PreparedReply {
  const BYTE* reply = nullptr;  // the (wrapped) reply, trailer left off
  size_t length = 0;
  BYTE service = 0;  // without the reply bit
  WORD internalService = 0;
  BYTE generalStatus = 0;
  const BYTE* data = nullptr;  // after the status header
  size_t dataLength = 0;
  bool hasTrailer = false;
  DWORD sequenceCount = 0;
  std::array<BYTE, 20> hmac{};
};

// False when there is nothing to show: no reply, a reply of zeros in its first two bytes or shorter than its
// status header, or a high integrity reply too short for its trailer.
bool PrepareReplyDisplay(WORD classId, WORD instance, const BYTE* reply, size_t length, PreparedReply* out);
// The statuses whose reply data is decoded: success, partial transfer, already in requested state, embedded
// service error.
bool IsDecodedStatus(BYTE generalStatus);
// The trailer lines when the sequence count is not 0 (the keyed hash only in detailed logging).
void ShowIntegrityTrailer(const PreparedReply& prepared);
// Leaves the reply data out (a status that is not decoded).
void DropReplyData(PreparedReply* prepared);
// The Reset reply of the Identity object with status 0: the line is written now; the pause of the wait delay
// waits until the thread has left the log file lock (cm_RunPendingDisplayPause).
void ShowResetReply(WORD classId, BYTE generalStatus);
