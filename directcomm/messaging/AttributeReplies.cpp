// Assembly of Get Attribute List replies from parts and from single attribute replies.
#include "messaging/AttributeReplies.h"

#include <cstdlib>
#include <cstring>

#include "cip/ByteCursor.h"
#include "cip/CountedMemory.h"
#include "kpl/base/errors.h"
#include "messaging/MsgHandle.h"
#include "messaging/MsgRecord.h"
#include "messaging/ResultCodes.h"

namespace {

constexpr size_t kReplyFixedHeader = 4;
// Set over the joined reply once one attribute has failed; the reason itself stays in that
// attribute's entry.
constexpr BYTE kListErrorStatus = 0x0A;

// Low byte first: 0x0102 is stored as 02 01. Both bytes must already exist, because the vector is
// not grown here.
void PutAttributeWord(std::vector<BYTE>& bytes, size_t at, WORD value) {
  bytes[at] = static_cast<BYTE>(value & 0xFF);
  bytes[at + 1] = static_cast<BYTE>(value >> 8);
}

}  // namespace

bool AttributeReplyHeaderSize(const BYTE* reply, size_t length, size_t* headerSize) {
  if (reply == nullptr || length < kReplyFixedHeader) return false;
  // The fourth byte counts words, not bytes: 3 gives 4 + 2 * 3 = 10. When the check fails,
  // headerSize keeps its old value.
  const size_t size = kReplyFixedHeader + 2 * size_t{reply[3]};
  if (size > length) return false;
  *headerSize = size;
  return true;
}

bool AttributeListReplyCount(const BYTE* reply, size_t length, WORD* count) {
  size_t header = 0;
  if (!AttributeReplyHeaderSize(reply, length, &header) || length < header + 2) return false;
  *count = static_cast<WORD>(reply[header] | reply[header + 1] << 8);
  return true;
}

bool FirstListValueWord(const BYTE* data, size_t length, WORD attribute, WORD* value) {
  ByteReader reader(data, length);
  WORD count = 0, number = 0;
  BYTE status = 0, words = 0;
  if (!reader.U16(count) || count == 0 || !reader.U16(number) || !reader.U8(status) || !reader.U8(words) ||
      !reader.Skip(2 * size_t{words}))
    return false;
  // The value is read last, so a failed entry or one for another attribute ends the test before
  // `value` is touched.
  return status == 0 && number == attribute && reader.U16(*value);
}

// The bytes are copied, so the result outlives the handle's reply buffer; ReadDataTableType
// releases its handle after using it.
std::vector<BYTE> ReplyDataOf(const TzMsgHandle* handle) {
  const BYTE* reply = nullptr;
  DWORD size = 0;
  std::vector<BYTE> data;
  size_t header = 0;
  if (handle != nullptr && handle->GetBuffers(nullptr, nullptr, &reply, &size, false) == S_OK &&
      AttributeReplyHeaderSize(reply, size, &header))
    data.assign(reply + header, reply + size);
  return data;
}

bool JoinAttributeListReplies(const std::vector<BYTE>& record, const std::vector<BYTE>& part,
                              std::vector<BYTE>* joined) {
  size_t recordHeader = 0, partHeader = 0;
  if (!AttributeReplyHeaderSize(record.data(), record.size(), &recordHeader)) return false;
  WORD recordCount = 0, partCount = 0;
  const bool recordCounted = AttributeListReplyCount(record.data(), record.size(), &recordCount);
  const bool partCounted = AttributeReplyHeaderSize(part.data(), part.size(), &partHeader) &&
                           AttributeListReplyCount(part.data(), part.size(), &partCount);
  if (!partCounted) {
    // Nothing to add: the record stays as it is.
    *joined = record;
    return true;
  }
  // The sum is taken in size_t so that it cannot wrap: 40,000 + 30,000 is refused instead of being
  // stored as 4,464.
  if (size_t{recordCount} + partCount > 0xFFFF) return false;
  // The first failure wins. Statuses 0x00 and 0x0A give 0x0A, but a 0x06 followed by 0x00 stays
  // 0x06, which is why ContinuePartialList puts the last header on afterwards.
  const bool takePartHeader = record[2] == 0 && part[2] != 0;
  // Built apart from both inputs, because callers pass the record itself as `joined`.
  std::vector<BYTE> out;
  if (takePartHeader)
    out.assign(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(partHeader));
  else
    out.assign(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(recordHeader));
  const size_t countAt = out.size();
  out.resize(countAt + 2);
  PutAttributeWord(out, countAt, static_cast<WORD>(recordCount + partCount));
  // The + 2 skips the old count, which the sum replaces. A record with a header but no count has
  // no entries to copy.
  if (recordCounted) out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(recordHeader + 2), record.end());
  out.insert(out.end(), part.begin() + static_cast<std::ptrdiff_t>(partHeader + 2), part.end());
  *joined = std::move(out);
  return true;
}

bool AppendSingleAttributeReply(std::vector<BYTE>* joined, WORD attribute, const BYTE* single, size_t length) {
  size_t header = 0;
  if (joined == nullptr || !AttributeReplyHeaderSize(single, length, &header)) return false;
  const bool failed = single[2] != 0;
  // A failed attribute keeps its status and extended status, none of the data.
  const size_t kept = failed ? header : length;
  if (joined->empty()) {
    *joined = {kAttributeListReplyService, 0, 0, 0, 0, 0};
  }
  WORD count = 0;
  if (!AttributeListReplyCount(joined->data(), joined->size(), &count) || count == 0xFFFF) return false;
  size_t joinedHeader = 0;
  AttributeReplyHeaderSize(joined->data(), joined->size(), &joinedHeader);
  // The count is raised in place: the new entry goes at the end, so the entries before it do not
  // move.
  PutAttributeWord(*joined, joinedHeader, static_cast<WORD>(count + 1));
  if (failed) (*joined)[2] = kListErrorStatus;
  const size_t at = joined->size();
  joined->resize(at + 2);
  PutAttributeWord(*joined, at, attribute);
  // Service and reserved byte are dropped. Attribute 7 with the reply 8E 00 00 00 05 00 becomes
  // the entry 07 00 00 00 05 00; with 8E 00 14 00 it becomes 07 00 14 00.
  joined->insert(joined->end(), single + 2, single + kept);
  return true;
}

// A record without a reply gives TzE_BADREPLY, since there is no header to join to; a part without
// one leaves the record's bytes the same, in a new buffer.
HRESULT MergeAttributeListReplies(TzMsgRecord* record, const TzMsgRecord* part) {
  if (record == nullptr) return E_INVALIDARG;
  std::vector<BYTE> own;
  if (record->ReplyBuf != nullptr) own.assign(record->ReplyBuf, record->ReplyBuf + record->ReplySize);
  std::vector<BYTE> added;
  if (part != nullptr && part->ReplyBuf != nullptr) added.assign(part->ReplyBuf, part->ReplyBuf + part->ReplySize);
  std::vector<BYTE> joined;
  if (!JoinAttributeListReplies(own, added, &joined)) return TzE_BADREPLY;
  const DWORD size = static_cast<DWORD>(joined.size());
  const bool counted = record->allocatedByCM != 0;
  BYTE* fresh = static_cast<BYTE*>(counted ? as_Alloc(size) : std::malloc(size));
  // The old buffer is still in place here, so running out of memory leaves the record as it was.
  if (fresh == nullptr) return E_OUTOFMEMORY;
  std::memcpy(fresh, joined.data(), size);
  // Each buffer goes back to the allocator it came from, and as_Free needs the old ReplySize, so
  // the fields are replaced only afterwards.
  if (counted)
    as_Free(record->ReplyBuf, record->ReplySize);
  else
    std::free(record->ReplyBuf);
  record->ReplyBuf = fresh;
  record->ReplySize = size;
  return S_OK;
}
