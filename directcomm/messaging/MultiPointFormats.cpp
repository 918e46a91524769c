// The checks, the trim and the conversions of multi-point replies (see MultiPointFormats.h). Every position is
// computed in size_t from counts and offsets already checked against the reply.
#include "messaging/MultiPointFormats.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/CountedMemory.h"
#include "cip/Output.h"
#include "cip/ReplyDisplay.h"
#include "cip/ReplyHeader.h"
#include "messaging/LayerStart.h"
#include "messaging/MsgHandle.h"
#include "messaging/MsgRecord.h"
#include "messaging/PacketServer.h"
#include "transport/SimulatorTransports.h"

namespace {

constexpr BYTE kEmbeddedReplyBit = 0x80;
constexpr BYTE kEmbeddedPartialStatus = 0x06;
constexpr size_t kEmbeddedReplyStart = 2;  // the reply service byte and the zero byte
// The largest offset the 16-bit form can hold. In the join it only decides which INFO lines are
// logged.
constexpr size_t kLargeReplyMark = 0xFFFF;
// The joined form stores its count and offsets in 4 bytes and the record keeps its size in a
// DWORD, so anything larger would be cut.
constexpr size_t kLargestJoinedReply = std::numeric_limits<DWORD>::max();

// A 16-bit form reply taken apart: positions are from the reply's start, offsets as they stand (counted from
// the count field).
struct Table16 {
  size_t header = 0;
  WORD count = 0;
  std::vector<size_t> offsets;
  // With a 4-byte header and 2 entries the table ends at 4 + 2 + 4 = 10. An offset of 6 then
  // points right there, since offsets leave out the header.
  size_t TableEnd() const { return header + 2 + 2 * size_t{count}; }
  size_t Position(size_t entry) const { return header + offsets[entry]; }
};

// Header, count and table inside the reply, the offsets ascending, each embedded reply past the table with
// room for its first two bytes.
bool ReadTable16(const BYTE* reply, size_t length, Table16* table) {
  std::vector<BYTE> header;
  // The header size stays in `table` even when a later check fails; CheckInsufficientPacketSpace
  // uses it to choose its message.
  table->header = CopyReplyHeader(&header, reply, length);
  if (table->header == 0 || length - table->header < 2) return false;
  table->count = LoadU16(reply + table->header);
  if (length < table->TableEnd()) return false;
  table->offsets.resize(table->count);
  size_t previous = 0;
  for (size_t i = 0; i < table->count; ++i) {
    const size_t offset = LoadU16(reply + table->header + 2 + 2 * i);
    const size_t at = table->header + offset;
    // With a 4-byte header and 2 entries, the first offset must be at least 6 and the second at
    // least 2 more than the first. std::min keeps the subtraction from wrapping when an offset
    // points past the end. These checks are what lets callers read the first two bytes of each
    // embedded reply.
    if (at < table->TableEnd() || (i != 0 && offset < previous + kEmbeddedReplyStart) ||
        length - std::min(length, at) < kEmbeddedReplyStart)
      return false;
    table->offsets[i] = offset;
    previous = offset;
  }
  return true;
}

// Reads two bytes without a length, so the caller must have checked that both are there.
bool IsEmbeddedReplyStart(const BYTE* at) { return (at[0] & kEmbeddedReplyBit) != 0 && at[1] == 0; }

// An empty line, then the lines of a failure.
void WriteFailure(const char* first) {
  as_OutputLine(nullptr);
  as_OutputLine(first);
}

void AppendU16(std::vector<BYTE>& out, WORD value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}

// Takes a size_t but writes only its low 4 bytes, lowest first; the caller has to keep the value
// within 32 bits.
void AppendU32(std::vector<BYTE>& out, size_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Overwrites 4 bytes that must already exist in `out`; it does not grow the vector.
void StoreU32At(std::vector<BYTE>& out, size_t at, size_t value) {
  StoreLittleEndian(out.data() + at, value, 4);
}

// Replaces the record's reply with `bytes`, keeping the kind of memory it had.
bool ReplaceRecordReply(TzMsgRecord& r, const std::vector<BYTE>& bytes) {
  const DWORD size = static_cast<DWORD>(bytes.size());
  // The new block comes from the allocator that will later have to free it, and it is filled
  // before the old one is released, so a failed allocation leaves the record as it was.
  BYTE* copy = r.allocatedByCM != 0 ? static_cast<BYTE*>(as_Alloc(size)) : static_cast<BYTE*>(std::malloc(size));
  if (copy == nullptr) return false;
  std::memcpy(copy, bytes.data(), bytes.size());
  if (r.allocatedByCM != 0) {
    // as_Free is given the old size, so this must run before ReplySize is overwritten. Pointers
    // into the old reply are dead from here on.
    as_Free(r.ReplyBuf, r.ReplySize);
  } else {
    std::free(r.ReplyBuf);
  }
  r.ReplyBuf = copy;
  r.ReplySize = size;
  return true;
}

// The data size of a 16-bit reply as its first offset gives it, against the measure; false (logged under the
// caller's name) when they disagree.
bool CheckDataSize(const TzMsgRecord& r, const Table16& table, const char* caller, DWORD* extraWords) {
  DWORD measured = 0;
  if (GetActualDataOnlyLength(&r, extraWords, &measured) != S_OK) return false;
  // The two sizes agree only when the gap between table and first reply is filled entirely by
  // repeated last offsets. With a 4-byte header and offsets 8 and 14, the table ends at 10 and the
  // first reply is at 12: the word at 10 must be 14, or the measure comes out 2 bytes larger and
  // the reply is refused.
  const size_t firstReply = table.count != 0 ? table.Position(0) : table.TableEnd();
  const size_t dataOnly = r.ReplySize - firstReply;
  if (dataOnly == measured) return true;
  WriteFailure(caller);
  as_OutputLineF("dwDataOnlySize16       = %u", static_cast<unsigned>(dataOnly));
  as_OutputLineF("dwAcutalDataOnlySize16 = %u", static_cast<unsigned>(measured));
  return false;
}

// Appends the embedded replies of a 16-bit reply back to back; false (logged) when one does not start as a
// reply.
bool AppendEmbedded16(std::vector<BYTE>& out, const BYTE* reply, size_t length, const Table16& table,
                      const char* caller) {
  for (size_t i = 0; i < table.count; ++i) {
    const size_t at = table.Position(i);
    // An embedded reply has no length of its own here: it runs to the next one's start, and the
    // last to the end of the whole reply. Copying from the first position also leaves the repeated
    // table words behind.
    const size_t end = i + 1 < table.count ? table.Position(i + 1) : length;
    if (!IsEmbeddedReplyStart(reply + at)) {
      as_OutputLine(nullptr);
      as_OutputLineF("%s() - ServiceCode = 0x%02x  NulByte = 0x%02x at Item %u of %u", caller, reply[at],
                     reply[at + 1], static_cast<unsigned>(i + 1), static_cast<unsigned>(table.count));
      // `out` may already hold earlier replies at this point; the callers discard it on failure.
      return false;
    }
    out.insert(out.end(), reply + at, reply + end);
  }
  return true;
}

// The old 32-bit reply of a join taken apart.
struct Table32 {
  size_t header = 0;
  size_t count = 0;
  std::vector<size_t> offsets;  // counted from the marker
  // 2 bytes of marker, 4 of count and 4 for each entry: with 2 entries the first reply is 14 bytes
  // after the marker's start.
  size_t FirstReply() const { return 6 + 4 * count; }
};

}  // namespace

size_t CopyReplyHeader(std::vector<BYTE>* out, const BYTE* reply, size_t length) {
  CipReplyHeader header;
  // 0 stands for a null, unreadable or cut-off header, and nothing is appended then. With a null
  // `out` the call only measures.
  if (reply == nullptr || !header.Read(reply, length) || header.DataOffset() > length) return 0;
  if (out != nullptr) out->insert(out->end(), reply, reply + header.DataOffset());
  return header.DataOffset();
}

HRESULT GetMultiReplyCounts(const BYTE* reply, size_t length, WORD* outCount, WORD* outLastOffset) {
  Table16 table;
  if (reply == nullptr || length <= 2 || !ReadTable16(reply, length, &table)) return E_FAIL;
  if (outCount != nullptr) *outCount = table.count;
  if (outLastOffset != nullptr) *outLastOffset = table.count != 0 ? static_cast<WORD>(table.offsets.back()) : 0;
  return S_OK;
}

HRESULT CheckInsufficientPacketSpace(TzMsgRecord* record, WORD* outCount, WORD* outLastOffset) {
  if (record == nullptr || record->ReplyBuf == nullptr || record->ReplySize <= 3) {
    WriteFailure("CheckInsufficientPacketSpace() - Not Enough Data!");
    return E_FAIL;
  }
  const BYTE* reply = record->ReplyBuf;
  const size_t length = record->ReplySize;
  Table16 table;
  if (!ReadTable16(reply, length, &table) || table.count == 0) {
    // A nonzero header with a count of 0 means the header was readable, so the two messages tell
    // an empty table from a damaged reply.
    WriteFailure(table.count == 0 && table.header != 0 ? "CheckInsufficientPacketSpace() - TotalReplies = 0!"
                                                       : "CheckInsufficientPacketSpace() - Bad Reply Data!");
    return E_FAIL;
  }
  size_t kept = table.count;
  // Walks back from the last reply and drops those with status 0x06 until one has another status.
  // A 0x06 reply in front of that one is kept, so this removes only the unfinished tail.
  for (;;) {
    const size_t at = table.Position(kept - 1);
    // ReadTable16 proves only two bytes of each embedded reply, so the status byte needs its own
    // length test.
    if (!IsEmbeddedReplyStart(reply + at) || length - at <= CipReplyHeader::kGeneralStatusAt) {
      WriteFailure("CheckInsufficientPacketSpace() - Bad Reply Data!");
      return E_FAIL;
    }
    if (reply[at + CipReplyHeader::kGeneralStatusAt] != kEmbeddedPartialStatus) break;
    // At least one reply has to remain. The record is still untouched when this fails.
    if (kept == 1) {
      WriteFailure("CheckInsufficientPacketSpace() - TotalReplies = 0!");
      return E_FAIL;
    }
    --kept;
  }
  const size_t dropped = table.count - kept;
  if (dropped != 0) {
    // The kept replies run from the first one up to the first dropped one.
    std::vector<BYTE> trimmed(reply, reply + table.header);
    AppendU16(trimmed, static_cast<WORD>(kept));
    // Each dropped entry shortens the table by 2 bytes, so the kept offsets shrink with it. Three
    // replies at offsets 8, 12 and 16 with the last one dropped become two at 6 and 10. This
    // cannot go below 0, because an offset is at least 2 + 2 * count.
    for (size_t i = 0; i < kept; ++i) AppendU16(trimmed, static_cast<WORD>(table.offsets[i] - 2 * dropped));
    trimmed.insert(trimmed.end(), reply + table.TableEnd(), reply + table.Position(kept));
    if (!ReplaceRecordReply(*record, trimmed)) return E_OUTOFMEMORY;
  }
  if (outCount != nullptr) *outCount = static_cast<WORD>(kept);
  // Computed from `table`, not from `reply`, which may point to freed memory after the replacement
  // above.
  if (outLastOffset != nullptr) *outLastOffset = static_cast<WORD>(table.offsets[kept - 1] - 2 * dropped);
  return S_OK;
}

HRESULT GetActualDataOnlyLength(const TzMsgRecord* record, DWORD* outExtraWords, DWORD* outDataSize) {
  if (record == nullptr || record->ReplyBuf == nullptr || record->ReplySize < 4) {
    WriteFailure("GetActualDataOnlyLength() - Not Enough Data!");
    return E_FAIL;
  }
  const BYTE* reply = record->ReplyBuf;
  Table16 table;
  // The start of the first embedded reply is tested only when there is more than one.
  if (!ReadTable16(reply, record->ReplySize, &table) ||
      (table.count > 1 && !IsEmbeddedReplyStart(reply + table.Position(0)))) {
    WriteFailure("GetActualDataOnlyLength() - Bad Reply Data!");
    return E_FAIL;
  }
  size_t extraWords = 0;
  if (table.count != 0) {
    // Words between the table and the first embedded reply that repeat the last offset belong to the table.
    const WORD last = static_cast<WORD>(table.offsets.back());
    // With a 4-byte header and a single offset of 6, the table ends at 8 and the reply starts at
    // 10; if the word at 8 is 6 again, it counts as one extra word. The bound keeps the scan out
    // of the embedded reply's own bytes.
    for (size_t at = table.TableEnd(); at + 2 <= table.Position(0) && LoadU16(reply + at) == last; at += 2)
      ++extraWords;
  }
  if (outExtraWords != nullptr) *outExtraWords = static_cast<DWORD>(extraWords);
  if (outDataSize != nullptr) *outDataSize = static_cast<DWORD>(record->ReplySize - table.TableEnd() - 2 * extraWords);
  return S_OK;
}

HRESULT Transfer16BitToNew32BitFormat(TzMsgHandle* handle) {
  constexpr const char* kCaller = "Transfer16BitToNew32BitFormat";
  if (handle == nullptr || handle->Record() == nullptr) return E_INVALIDARG;
  TzMsgRecord& r = *handle->Record();
  Table16 table;
  DWORD extraWords = 0;
  if (r.ReplyBuf == nullptr || !ReadTable16(r.ReplyBuf, r.ReplySize, &table)) {
    // The measure names the fault.
    DWORD size = 0;
    GetActualDataOnlyLength(&r, &extraWords, &size);
    return E_FAIL;
  }
  // This must pass before the offsets are converted, because the shift below relies on extraWords
  // filling the whole gap after the table.
  if (!CheckDataSize(r, table, "Transfer16BitToNew32BitFormat() - ", &extraWords)) return E_FAIL;
  std::vector<BYTE> joined;
  CopyReplyHeader(&joined, r.ReplyBuf, r.ReplySize);
  AppendU16(joined, kMultiReply32Marker);
  AppendU32(joined, table.count);
  // The 16-bit table takes 2 + 2n + 2e bytes for n entries and e extra words, the 32-bit one 6 +
  // 4n, so each offset grows by 2n - 2e + 4. With n = 2 and e = 1, a first offset of 8 becomes 8 +
  // 4 - 2 + 4 = 14, which is 6 + 4 * 2.
  for (size_t i = 0; i < table.count; ++i)
    AppendU32(joined, table.offsets[i] + 2 * size_t{table.count} - 2 * size_t{extraWords} + 4);
  if (!AppendEmbedded16(joined, r.ReplyBuf, r.ReplySize, table, kCaller)) return E_FAIL;
  // Everything has been copied into `joined` by now, so replacing the record's reply cannot
  // disturb the source. The failures above leave the old reply in place.
  handle->StoreReply(joined.data(), joined.size(), false);
  // Success is judged from the record: a missing buffer or another size means the new reply was
  // not stored.
  if (r.ReplyBuf == nullptr || r.ReplySize != joined.size()) return E_OUTOFMEMORY;
  LogMultiPointReply(r);
  return S_OK;
}

HRESULT Transfer16BitToPrevious32BitFormat(TzMsgHandle* partHandle, TzMsgHandle* handle) {
  constexpr const char* kCaller = "Transfer16BitToPrevious32BitFormat";
  if (partHandle == nullptr || partHandle->Record() == nullptr || handle == nullptr || handle->Record() == nullptr)
    return E_INVALIDARG;
  TzMsgRecord& part = *partHandle->Record();
  TzMsgRecord& own = *handle->Record();

  // The part: a 16-bit reply whose size agrees with its measure.
  Table16 partTable;
  DWORD extraWords = 0;
  if (part.ReplyBuf == nullptr || part.ReplySize < 4) {
    DWORD size = 0;
    GetActualDataOnlyLength(&part, &extraWords, &size);
    return E_FAIL;
  }
  // A count equal to the marker is refused, since those two bytes would read as the start of the
  // 32-bit form.
  if (!ReadTable16(part.ReplyBuf, part.ReplySize, &partTable) || partTable.count == kMultiReply32Marker) {
    WriteFailure("Transfer16BitToPrevious32BitFormat() - Error in ExtractReply16()!");
    return E_FAIL;
  }
  if (!CheckDataSize(part, partTable, "Transfer16BitToPrevious32BitFormat() - ", &extraWords)) return E_FAIL;
  const size_t partFirstReply = 2 + 2 * size_t{partTable.count} + 2 * size_t{extraWords};
  // Both sides are counted from the count field: with one entry and no extra words, the first
  // reply must be at 2 + 2 = 4.
  if (partTable.count != 0 && partTable.offsets[0] != partFirstReply) {
    WriteFailure("Transfer16BitToPrevious32BitFormat() - ");
    as_OutputLineF("dwFirstOffset16 = %u", static_cast<unsigned>(partTable.offsets[0]));
    as_OutputLineF("dwFirstReply16  = %u", static_cast<unsigned>(partFirstReply));
    return E_FAIL;
  }

  // The old reply: the 32-bit form with its marker and a table that fits.
  Table32 old;
  const BYTE* oldReply = own.ReplyBuf;
  const size_t oldLength = own.ReplySize;
  old.header = CopyReplyHeader(nullptr, oldReply, oldLength);
  // A missing old reply ends here too, because CopyReplyHeader returns 0 for null.
  if (old.header == 0 || oldLength - old.header < 6 || LoadU16(oldReply + old.header) != kMultiReply32Marker) {
    WriteFailure("Transfer16BitToPrevious32BitFormat() - Error in ExtractReply32()!");
    return E_FAIL;
  }
  old.count = static_cast<size_t>(LoadLittleEndian(oldReply + old.header + 2, 4));
  // Dividing the room instead of multiplying the count keeps a huge count from overflowing, and it
  // runs before the count is used to size the vector.
  if ((oldLength - old.header - 6) / 4 < old.count) {
    WriteFailure("Transfer16BitToPrevious32BitFormat() - Error in ExtractReply32()!");
    return E_FAIL;
  }
  const size_t oldRepliesAt = old.header + old.FirstReply();
  old.offsets.resize(old.count);
  for (size_t i = 0; i < old.count; ++i)
    old.offsets[i] = static_cast<size_t>(LoadLittleEndian(oldReply + old.header + 6 + 4 * i, 4));
  // The first reply must follow the table directly; the copy loop below builds on this position.
  if (old.count != 0 && old.offsets[0] != old.FirstReply()) {
    WriteFailure("Transfer16BitToPrevious32BitFormat() - ");
    as_OutputLineF("dwFirstOffset32 = %u", static_cast<unsigned>(old.offsets[0]));
    as_OutputLineF("dwFirstReply32  = %u", static_cast<unsigned>(old.FirstReply()));
    return E_FAIL;
  }
  const size_t oldData = oldLength - oldRepliesAt;
  const size_t joinedCount = old.count + partTable.count;
  // Counted from the first embedded reply, so the part's table and its repeated words are left
  // out.
  const size_t partDataSize = partTable.count != 0 ? part.ReplySize - partTable.Position(0) : 0;
  const size_t partHeader = partTable.header;
  // With a 4-byte header, 2 old replies holding 8 bytes and a part of 1 reply holding 4, this is 4
  // + 6 + 12 + 8 + 4 = 34.
  const size_t joinedLength = partHeader + 6 + 4 * joinedCount + oldData + partDataSize;
  if (joinedCount > kLargestJoinedReply || joinedLength > kLargestJoinedReply) {
    as_OutputLine(nullptr);
    as_OutputLineF("%s() - the joined reply would pass 32 bits (%zu replies)", kCaller, joinedCount);
    return E_FAIL;
  }

  std::vector<BYTE> joined;
  joined.reserve(joinedLength);
  // The joined reply takes its header, and so its status, from the new part; the old header is
  // dropped. The two may differ in length, which is why new positions use partHeader.
  CopyReplyHeader(&joined, part.ReplyBuf, part.ReplySize);
  AppendU16(joined, kMultiReply32Marker);
  AppendU32(joined, joinedCount);
  // Room for the whole table has to be made before replies are appended; its entries are filled in
  // as each reply is handled.
  joined.resize(joined.size() + 4 * joinedCount);
  const size_t tableAt = partHeader + 6;
  bool oldPassedMark = false, newPassedMark = false;
  size_t finalIndex = 0;
  // The old replies: each offset must be where its reply is copied; it grows by the part's entries.
  size_t oldCopied = 0;
  for (size_t i = 0; i < old.count; ++i) {
    const size_t at = old.header + old.offsets[i];
    const size_t end = i + 1 < old.count ? old.header + old.offsets[i + 1] : oldLength;
    const size_t copiedAt = joined.size();
    // The old replies must lie back to back, each at least 2 bytes long and inside the old reply.
    // This also makes the two-byte test and the copy below stay within it.
    if (at != oldRepliesAt + oldCopied || end > oldLength || end < at + kEmbeddedReplyStart) {
      WriteFailure("Transfer16BitToPrevious32BitFormat() - Bad Offset!");
      as_OutputLineF("(j32(%u) - wCIPHeaderSize32(%u)) = %u", static_cast<unsigned>(copiedAt),
                     static_cast<unsigned>(partHeader), static_cast<unsigned>(copiedAt - partHeader));
      as_OutputLineF("dwOffset32               = %u", static_cast<unsigned>(old.offsets[i] + 4 * partTable.count));
      return E_FAIL;
    }
    oldCopied += end - at;
    if (!IsEmbeddedReplyStart(oldReply + at)) {
      as_OutputLine(nullptr);
      as_OutputLineF("%s() - ServiceCode = 0x%02x  NulByte = 0x%02x at Item %u of %u", kCaller, oldReply[at],
                     oldReply[at + 1], static_cast<unsigned>(i + 1), static_cast<unsigned>(joinedCount));
      return E_FAIL;
    }
    // Only the table in front grows, by 4 bytes for each new entry: with 2 old replies and 1 new
    // one, the first old offset goes from 14 to 18.
    const size_t offset = old.offsets[i] + 4 * size_t{partTable.count};
    StoreU32At(joined, tableAt + 4 * i, offset);
    if (!oldPassedMark && offset > kLargeReplyMark) {
      oldPassedMark = true;
      as_OutputLineF("INFO: Previous - Large Reply Index = %u at Item = %u of %u", static_cast<unsigned>(offset),
                     static_cast<unsigned>(i + 1), static_cast<unsigned>(joinedCount));
    }
    finalIndex = offset;
    joined.insert(joined.end(), oldReply + at, oldReply + end);
  }
  // The part's replies, counted from the marker after the old ones.
  for (size_t i = 0; i < partTable.count; ++i) {
    // Replaces the part's 16-bit table size by the joined table size and adds the old data in
    // front. With 2 old replies of 8 bytes together and a part of one reply at offset 4, this is 4
    // + 12 + 4 - 2 - 0 + 8 = 26, which is 6 + 12 + 8.
    const size_t offset = partTable.offsets[i] + 4 * joinedCount + 4 - 2 * size_t{partTable.count} -
                          2 * size_t{extraWords} + oldData;
    StoreU32At(joined, tableAt + 4 * (old.count + i), offset);
    if (!newPassedMark && offset > kLargeReplyMark) {
      newPassedMark = true;
      as_OutputLineF("INFO: New      - Large Reply Index = %u at Item = %u of %u", static_cast<unsigned>(offset),
                     static_cast<unsigned>(old.count + i + 1), static_cast<unsigned>(joinedCount));
    }
    finalIndex = offset;
  }
  // The bytes come after the offsets were computed, and must be appended in table order directly
  // behind the old replies for those offsets to hold.
  if (!AppendEmbedded16(joined, part.ReplyBuf, part.ReplySize, partTable, kCaller)) return E_FAIL;
  // New replies lie behind the old ones, so once an old offset has passed the mark the new ones
  // pass it too. The second branch is thus reached only when the part has no replies.
  if (newPassedMark) {
    as_OutputLineF("INFO: New      - Final Reply Index = %u", static_cast<unsigned>(finalIndex));
  } else if (oldPassedMark) {
    as_OutputLineF("INFO: Previous - Final Reply Index = %u", static_cast<unsigned>(finalIndex));
  }
  // Only now is the old reply replaced; `oldReply` must not be used after this call.
  handle->StoreReply(joined.data(), joined.size(), false);
  if (own.ReplyBuf == nullptr || own.ReplySize != joined.size()) return E_OUTOFMEMORY;
  LogMultiPointReply(own);
  return S_OK;
}

void LogMultiPointReply(const TzMsgRecord& record) {
  // Nothing is shown for a record with asyncFlag set or while there is no diagnostics object.
  if (record.asyncFlag != 0 || GetDiagnostics() == nullptr) return;
  DisplayTransmitPacket(cip::class_id::kMessageRouter, 1, kNoAttribute, 0, record.ReplyBuf, record.ReplySize);
}
