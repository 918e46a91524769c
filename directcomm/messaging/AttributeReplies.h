// Get Attribute List replies as the attribute read services assemble them: the header (service, reserved,
// general status, extended status size in words, the extended status), a 16-bit attribute count and, per
// attribute, its 16-bit number followed by its status and value. Replies come from the network: every count and
// size is checked against the bytes there.
#pragma once
#include <cstddef>
#include <vector>

#include "kpl/base/types.h"

struct TzMsgRecord;
class TzMsgHandle;

inline constexpr BYTE kAttributeListReplyService = 0x83;
// The most attributes one list may name (the list with its count fills 4,096 bytes).
inline constexpr WORD kMaxAttributeListCount = 2047;

// The size of the reply's header (4 bytes and the extended status); false when the reply is shorter.
bool AttributeReplyHeaderSize(const BYTE* reply, size_t length, size_t* headerSize);
// The attribute count behind the header; false when the reply carries none.
bool AttributeListReplyCount(const BYTE* reply, size_t length, WORD* count);

// The first 16 bits of the value of `attribute` as the first entry of a list reply's data (count, number,
// status, extended status size and words, value). False when it is missing, failed or short.
bool FirstListValueWord(const BYTE* data, size_t length, WORD attribute, WORD* value);
// The data behind the header of the handle's reply (empty without a reply).
std::vector<BYTE> ReplyDataOf(const TzMsgHandle* handle);

// Joins `part` to `record`: the part's header when the record succeeded and the part did not, else the record's;
// the sum of both counts; the record's entries, then the part's. A part without a count adds nothing. False
// for a record that is no reply or counts that add up past 16 bits.
bool JoinAttributeListReplies(const std::vector<BYTE>& record, const std::vector<BYTE>& part,
                              std::vector<BYTE>* joined);

// Adds a single attribute's reply (from its general status on) to a list reply joined from single replies; an
// empty `joined` starts one. A failed reply keeps only its status and extended status, and marks the joined
// reply's general status 0x0A. False for a single reply shorter than its header.
bool AppendSingleAttributeReply(std::vector<BYTE>* joined, WORD attribute, const BYTE* single, size_t length);

// Appends the part record's reply (ReplyBuf) to the record's, as JoinAttributeListReplies. The new reply is
// counted memory when the record's was. E_INVALIDARG for a null record, TzE_BADREPLY for replies that cannot
// be joined, E_OUTOFMEMORY.
HRESULT MergeAttributeListReplies(TzMsgRecord* record, const TzMsgRecord* part);
