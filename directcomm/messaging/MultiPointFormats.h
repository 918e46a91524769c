// The two forms of a multi-point reply in a handle's `ReplyBuf`.
//
// 16-bit form (as a Multiple Service Packet reply arrives): the reply header (4 bytes and the extended
// status), a 16-bit count, count 16-bit offsets counted from the count field, the embedded replies. A merged
// reply may carry extra table words after the table (words equal to the last offset) before the first
// embedded reply.
//
// 32-bit form (made when a transfer outgrows the 16-bit offsets): the reply header, the marker 0xFFFF where
// the count was, a 32-bit count, count 32-bit offsets counted from the marker, the embedded replies back to
// back.
//
// Every embedded reply starts with its reply service byte (bit 0x80) and a zero byte. Counts and offsets come
// from the device: each is checked against the reply before use; a reply that fails a check is refused with
// E_FAIL and the reason in the packet log.
#pragma once
#include <cstddef>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/types.h"

class TzMsgHandle;
struct TzMsgRecord;

inline constexpr WORD kMultiReply32Marker = 0xFFFF;

// Appends the reply header (4 bytes and the extended status) to `out` and answers its length; 0 (nothing
// appended) for a reply shorter than 4 bytes or whose extended status passes its end.
size_t CopyReplyHeader(std::vector<BYTE>* out, const BYTE* reply, size_t length);

// The count and the last offset of a 16-bit form reply. E_FAIL when the reply is 2 bytes or shorter, or its
// count, table or offsets do not lie inside it in ascending order.
HRESULT GetMultiReplyCounts(const BYTE* reply, size_t length, WORD* outCount, WORD* outLastOffset);

// Drops the trailing embedded replies of the record's 16-bit reply that came back partial (status 0x06): the
// count, the table and the length shrink, the remaining offsets fall by 2 for each table entry dropped.
// outCount and outLastOffset receive the count and last offset kept. E_FAIL (logged) when nothing complete is
// left or the reply fails a check; the reply is then unchanged.
HRESULT CheckInsufficientPacketSpace(TzMsgRecord* record, WORD* outCount, WORD* outLastOffset);

// Measures the embedded replies of the record's 16-bit reply: the bytes after header, count and table, less
// the extra table words (counted in outExtraWords). E_FAIL (logged) for a reply that fails a check.
HRESULT GetActualDataOnlyLength(const TzMsgRecord* record, DWORD* outExtraWords, DWORD* outDataSize);

// Converts the handle's 16-bit reply to the 32-bit form (the first part of a split transfer).
HRESULT Transfer16BitToNew32BitFormat(TzMsgHandle* handle);

// Appends the 16-bit reply of partHandle to the 32-bit reply of handle (every later part).
HRESULT Transfer16BitToPrevious32BitFormat(TzMsgHandle* partHandle, TzMsgHandle* handle);

// A merged multi-point reply (either form) in the packet log: the summary of its Multiple Service Packet.
void LogMultiPointReply(const TzMsgRecord& record);
