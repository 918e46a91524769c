// The message record of a request in flight: a plain struct that the request library and the channels read
// and write directly. Buffer fields carry addresses and are pointer-sized; every buffer is owned by the
// record: `ReplyBuf` is counted memory of the request library when `allocatedByCM` is set (freed with
// `ReplySize`), every other buffer an ordinary one (malloc).
#pragma once
#include "kpl/base/types.h"
#include "messaging/MessageEvent.h"

class ReplyWaitTimer;

struct TzMsgRecord {
  BYTE asyncFlag;             // the caller does not wait for the reply; callbacks then store no result
  MessageEvent* pAsync;       // the request's wait object
  WORD status;                // CIP general status of the reply
  BYTE* SendBuf;              // request bytes
  DWORD SendSize;             // request length; before a request is built, the room available for it
  BYTE* ReplyBuf;
  DWORD ReplySize;
  BYTE* tmpBuf;               // temporary reply buffer
  DWORD tmpBufSize;
  DWORD allocatedByCM;        // ReplyBuf is counted memory
  DWORD VoskStatus;           // status reported by the communication server
  DWORD attribReplyType;      // 0 Get Attributes All, 1 Get Attribute List, 3 not known yet
  ReplyWaitTimer* pTimeOut;   // head of the reply wait time-out chain
  WORD PacketID;              // the packet log's transmit entry; kNoPacketId when none
  WORD NumOfFragments;        // requests sent for this handle (fragments, chunks, retries)
  DWORD DetailedLogging;      // the reply is written to the packet log in detail
  DWORD msgKind;              // TzMsgKind
  DWORD replyKind;            // the kind of the reply once its trailer was taken off
  BYTE* rawReplyBuf;          // a signed reply with its trailer
  DWORD rawReplySize;
};

// Message kinds.
enum TzMsgKind : DWORD {
  kMsgOrdinary = 0,
  kMsgBlockCommand = 1,
  kMsgMultipleService = 4,
  kMsgSignedBlockCommand = 5,
  kMsgSignedRecodedB4 = 6,           // reply service restored to 0xB4
  kMsgSignedRecodedB3 = 7,           // reply service restored to 0xB3
  kMsgSignedMultipleService = 8,     // reply service restored to 0x8A
  kMsgSignedEnvelope = 9,            // carried inside an envelope request to the message router
  kMsgSignedEnvelopeBlock = 10,      // kind 9 while a Block Command transfer runs
  kMsgSignedPrefixed = 11,           // begins with the 0x37 prefix, sent without re-coding
};

inline constexpr DWORD kAttribReplyUnknown = 3;
inline constexpr size_t kSignedTrailerSize = 24;  // u32 sequence count + 20-byte keyed hash
inline constexpr size_t kHashSize = 20;

// The object data reads whose replies the handle takes apart (the controller's own classes and services).
inline constexpr WORD kDataTableClass = 106;
inline constexpr WORD kFileClass = 794;
inline constexpr BYTE kReadDataService = 0x4C;
inline constexpr BYTE kReadFragmentedService = 0x4F;
