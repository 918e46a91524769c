/*
 * Moves attribute data from replies into the caller's value structure through the attribute codec,
 * and answers which attributes a class lists and which address a read request carried. The codec's
 * function pointers may be null, so each is tested before it is called. Sizes the codec reports
 * are clamped to the buffer or data they refer to before they serve as offsets or loop limits.
 */
#include "cip/ReplyParsers.h"

#include <algorithm>
#include <new>
#include <vector>

#include "cip/AttributeCodec.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "cip/Output.h"

namespace {

constexpr WORD kIdentityAttributes = 7;
constexpr size_t kTrailerAddressFromEnd = 6;
constexpr BYTE kMemoryReadByWords = 0x53;

// Only traces; the caller goes on parsing. Without the log file lock there is neither a line nor a
// debug stop.
void WarnOverflow(const char* what, size_t bufferSize, size_t dataSize) {
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  if (!logFileLock.Held()) return;
  as_OutputLine(what);
  as_OutputLineF("         Buffer Size is %d bytes - Data Size is %d bytes", static_cast<int>(bufferSize),
                 static_cast<int>(dataSize));
  as_DebugStop(kStepShowCalls);
}

}  // namespace

WORD cm_ParseGetAttributesAll(WORD classId, WORD instance, void* values, size_t valuesSize, const BYTE* replyData,
                              size_t replyDataLength) {
  if (values == nullptr || replyData == nullptr || replyDataLength == 0) return kCmOk;
  const CmAttributeCodec& codec = cm_GetAttributeCodec();
  if (codec.storeAttributesAll == nullptr) return kCmRefused;
  WORD failures = 0;
  const size_t taken =
      codec.storeAttributesAll(classId, instance, replyData, replyDataLength, values, valuesSize, &failures);
  size_t expected = replyDataLength;
  if (classId == cip::class_id::kMessageRouter && instance != 0) {
    // A count followed by that many 16-bit values.
    WORD count = 0;
    ByteReader(replyData, replyDataLength).U16At(0, count);
    // Three values make 2 x 3 + 2 = 8 bytes. A mismatch is traced below but does not change the
    // result.
    expected = 2 * size_t{count} + 2;
  }
  if (taken != expected) as_OutputLine("WARNING:  Get Attributes All data size mismatch!");
  return failures;
}

WORD cm_ParseGetAttributeList(WORD classId, WORD instance, const WORD* list, void* values, size_t valuesSize,
                              const BYTE* replyData, size_t replyDataLength) {
  if (replyData == nullptr || replyDataLength == 0) return kCmOk;
  const CmAttributeCodec& codec = cm_GetAttributeCodec();
  if (codec.parseAttributeListReply == nullptr) return kCmRefused;
  WORD count = 0;
  if (list != nullptr) {
    count = list[0];
  } else {
    ByteReader(replyData, replyDataLength).U16At(0, count);
  }
  const size_t dataRoom = std::max<size_t>(8192, replyDataLength);
  // Room for the count word and one word per attribute: 1500 attributes need 2 x 1500 + 2 = 3002
  // bytes, or 1501 words, and the status room becomes 4 x 3002 = 12008 bytes. Short lists get the
  // fixed minimums.
  const size_t numberBytes = std::max<size_t>(2000, 2 * size_t{count} + 2);
  const size_t statusRoom = std::max<size_t>(4000, 4 * (2 * size_t{count} + 2));
  std::vector<BYTE> data, statuses;
  std::vector<WORD> numbers;
  try {
    data.resize(dataRoom);
    statuses.resize(statusRoom);
    numbers.resize(numberBytes / 2);
  } catch (const std::bad_alloc&) {
    as_DebugStop(kStepShowCalls);
    return kCmRefused;
  }
  const size_t dataSize =
      std::min(codec.parseAttributeListReply(classId, instance, replyData, replyDataLength, data.data(), data.size(),
                                             statuses.data(), statuses.size(), numbers.data(), numbers.size()),
               data.size());
  if (dataSize == 0) return kCmNoAttributeData;
  WORD statusPlaceholder = 0;
  ByteReader(statuses.data(), statuses.size()).U16At(0, statusPlaceholder);
  const size_t statusLength = size_t{statusPlaceholder} + 2;
  // dataSize was clamped above, so an overflow shows as equality; data that fills the buffer
  // exactly is reported too.
  if (dataSize >= data.size()) WarnOverflow("WARNING: Internal Attribute DATA Buffer Overflow!", data.size(), dataSize);
  if (statusLength >= statuses.size())
    WarnOverflow("WARNING: Internal Attribute STATUS DATA Buffer Overflow!", statuses.size(), statusLength);
  if (values == nullptr || codec.storeAttributeData == nullptr) return kCmOk;
  // The numbers start at index 1, after their count, so the last usable index is size - 1 whatever
  // count was written.
  const size_t returned = std::min<size_t>(numbers[0], numbers.size() - 1);
  size_t offset = 0;
  for (size_t i = 1; i <= returned && offset < dataSize; ++i) {
    size_t taken = 0;
    codec.storeAttributeData(classId, instance, numbers[i], data.data() + offset, dataSize - offset, values,
                             valuesSize, &taken);
    // Values lie back to back, so each starts where the codec stopped taking the one before. The
    // clamp keeps offset from passing dataSize.
    offset += std::min(taken, dataSize - offset);
  }
  return kCmOk;
}

WORD cm_GetAttributeNumbers(WORD classId, WORD instance, WORD* list, size_t listRoom, BOOL settableOnly) {
  if (list == nullptr || listRoom == 0) return 0;
  // Set first, so that the early returns below leave a valid empty list. The count takes one word
  // of listRoom, hence room is one less.
  list[0] = 0;
  const size_t room = listRoom - 1;
  WORD count = 0;
  if (classId == cip::class_id::kIdentity) {
    if (settableOnly) return 0;
    const WORD last = instance == 0 ? 1 : kIdentityAttributes;
    for (WORD attribute = 1; attribute <= last && count < room; ++attribute) list[++count] = attribute;
    list[0] = count;
    return count;
  }
  const CmAttributeCodec& codec = cm_GetAttributeCodec();
  if (codec.listGetAllAttributes == nullptr) return 0;
  AsLockGuard logFileLock(AsLockGuard::Which::LogFile);
  if (!logFileLock.Held()) return 0;
  std::vector<WORD> numbers(room);
  const WORD listed = static_cast<WORD>(std::min<size_t>(
      codec.listGetAllAttributes(classId, instance, numbers.data(), numbers.size()), numbers.size()));
  for (WORD i = 0; i < listed; ++i) {
    // Without isAttributeSettable no attribute counts as settable, and the settable list comes out
    // empty.
    if (settableOnly &&
        (codec.isAttributeSettable == nullptr || !codec.isAttributeSettable(classId, instance, numbers[i])))
      continue;
    list[++count] = numbers[i];
  }
  list[0] = count;
  return count;
}

void cm_GetReplyTrailer(const BYTE* request, size_t requestLength, DWORD* address) {
  if (address == nullptr) return;
  *address = 0;
  ByteReader in(request, requestLength);
  BYTE service = 0;
  // The length test also guards the subtraction below. A 10-byte request has its address in bytes
  // 4 to 7 and its word count in bytes 8 and 9.
  if (requestLength < 10 || !in.U8(service) || service == kMemoryReadByWords) return;
  in.U32At(requestLength - kTrailerAddressFromEnd, *address);
}
