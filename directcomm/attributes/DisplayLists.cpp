// Displays of several attributes at once: Get Attributes All data, Get Attribute List replies, attribute
// value lists, the identity object and the online device's identity.
#include <vector>

#include "attributes/AttributeConversion.h"
#include "attributes/AttributeDisplay.h"
#include "attributes/TemplateLoader.h"
#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/CountedMemory.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/TraceDumps.h"

namespace {

constexpr size_t kStatusEntryBytes = 4;
constexpr size_t kListSlack = 500;
constexpr size_t kLongHeaderBytes = 8;     // 0xFFFF, 32-bit length, count
constexpr size_t kLargestStatusEntry = 4 + 2 * 255;
// Vendor, product type and product code (6 bytes), two revision bytes, status (2) and serial
// number (4). The name's length byte therefore sits at offset 14.
constexpr size_t kDisplayListsIdentityFixedBytes = 14;
constexpr size_t kOnlineNameLimit = 32;
constexpr size_t kOnlineFixedBytes = 58;
constexpr WORD kDisplayListsDataTableClass = 106;
constexpr size_t kDataTableHeadBytes = 20;

// A counted buffer for the lifetime of a display.
class CountedBuffer {
 public:
  // size_ must stay declared before data_: members are initialized in that order, and the
  // allocation uses the clamped size.
  explicit CountedBuffer(size_t size)
      : size_(static_cast<DWORD>(std::min<size_t>(size, 0xFFFFFFFF))), data_(static_cast<BYTE*>(as_Alloc(size_))) {}
  ~CountedBuffer() {
    if (data_ != nullptr) as_Free(data_, size_);
  }
  CountedBuffer(const CountedBuffer&) = delete;
  CountedBuffer& operator=(const CountedBuffer&) = delete;
  BYTE* data() const { return data_; }
  // A failed allocation reports size 0, so the size never promises room that is not there.
  size_t size() const { return data_ != nullptr ? size_ : 0; }

 private:
  DWORD size_;
  BYTE* data_;
};

}  // namespace

// Attribute values lie back to back without ids, so the class's attribute order decides what each
// byte means. The result is the number of bytes shown.
size_t oa_DisplayAttributesAll(WORD classId, WORD instance, const BYTE* data, size_t length) {
  if (data == nullptr || length == 0) return 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return 0;
  std::vector<WORD> order;
  if (as_ListGetAllAttributes(classId, 0, instance != 0 ? 1 : 0, order) == 0) {
    // Without an attribute list, just identity instance 1 has a fixed layout to fall back on.
    // oa_DisplayIdentity takes the log file lock again while it is held here, so this path relies
    // on the lock admitting the same thread twice.
    if (classId == cip::class_id::kIdentity && instance == 1) return oa_DisplayIdentity(data, length);
    return 0;
  }
  size_t used = 0;
  for (WORD attribute : order) {
    if (used >= length) break;
    const size_t shown = oa_DisplayAttributeData(classId, instance, attribute, data + used, length - used);
    // An attribute that shows nothing has no known width, so the start of the next one cannot be
    // found.
    if (shown == 0) break;
    used += shown;
  }
  return used;
}

size_t oa_DisplayGetAttributeListReply(WORD classId, WORD instance, const BYTE* reply, size_t length) {
  if (reply == nullptr || length < 2) return 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return 0;
  const WORD count = LoadU16(reply);
  CountedBuffer statuses(kStatusEntryBytes * count + kListSlack);
  // The comparison keeps the subtraction from wrapping when the count claims more entries than the
  // reply holds. With count 3 and length 30, 18 bytes remain for values, and the buffers get 518
  // and 512 bytes.
  const size_t valueBytes = length > kStatusEntryBytes * count ? length - kStatusEntryBytes * count : 0;
  CountedBuffer values(valueBytes + kListSlack);
  if (statuses.data() == nullptr || values.data() == nullptr) return 0;
  std::vector<WORD> listed;
  const size_t valueLength = oa_ParseAttributeListReplyLong(classId, instance, reply, length, values.data(),
                                                             values.size(), statuses.data(), statuses.size(), &listed);
  // The length field at offset 2 counts from offset 6 on, so the 6 bytes before it are added: a
  // field of 14 gives 20 bytes in all.
  const size_t statusLength = kLongHeaderBytes - 2 + LoadLittleEndian(statuses.data() + 2, 4);
  const WORD statusCount = LoadU16(statuses.data() + kLongHeaderBytes - 2);
  if (statusCount < count && statuses.size() - std::min(statusLength, statuses.size()) < kLargestStatusEntry) {
    as_OutputLine("ERROR: oa_Format_GetList_BlockCommand() - pStatusData[] buffer too small!");
    as_DebugStop(kStepShowCalls);
  }
  as_DumpAttributeStatusList(statuses.data() + kLongHeaderBytes - 2,
                             std::min(statusLength, statuses.size()) - (kLongHeaderBytes - 2));
  size_t shown = 0;
  // Starts at 1: the first value belongs to listed[1], and listed[0] is passed over.
  for (size_t i = 1; i < listed.size() && shown < valueLength; ++i) {
    const size_t used = oa_DisplayAttributeData(classId, instance, listed[i], values.data() + shown, valueLength - shown);
    if (used == 0) break;
    shown += used;
  }
  // Any status entry makes the whole reply count as consumed, even if its values were not all
  // shown.
  return statusCount != 0 ? length : 0;
}

size_t oa_DisplayAttributeValueList(WORD classId, WORD instance, const BYTE* data, size_t length) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return 0;
  ByteReader in(data, length);
  WORD count = 0;
  if (!in.U16(count)) return 0;
  // Each entry is an id and its value, and the value's width is known only from the display's
  // result. Two 4-byte values take 2 + 2 * (2 + 4) = 14 bytes.
  for (WORD i = 0; i < count; ++i) {
    WORD attribute = 0;
    if (!in.U16(attribute)) break;
    const size_t used = oa_DisplayAttributeData(classId, instance, attribute, in.Here(), in.Remaining());
    if (used == 0) break;
    in.SkipAtMost(used);
  }
  return in.Position();
}

// On short data the result is the offset at which the first missing field would end, so it can
// exceed `length`: 5 bytes show vendor and product type and return 6.
size_t oa_DisplayIdentity(const BYTE* identity, size_t length) {
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return 0;
  ByteReader in(identity, length);
  WORD vendor = 0, productType = 0, productCode = 0, status = 0;
  BYTE major = 0, minor = 0, nameLength = 0;
  DWORD serial = 0;
  if (!in.U16(vendor)) return 2;
  as_OutputLineF("%-20s %8u", "Vendor", vendor);
  if (!in.U16(productType)) return 4;
  as_OutputLineF("%-20s %8u", "Product Type", productType);
  if (!in.U16(productCode)) return 6;
  as_OutputLineF("%-20s %8u", "Product Code", productCode);
  if (!in.U8(major)) return 7;
  as_OutputLineF("%-20s %8u", "Major Revision", major);
  if (!in.U8(minor)) return 8;
  as_OutputLineF("%-20s %8u", "Minor Revision", minor);
  if (!in.U16(status)) return 10;
  as_OutputLineF("%-20s     %04xh", "Status", status);
  if (!in.U32(serial)) return kDisplayListsIdentityFixedBytes;
  as_OutputLineF("%-20s %08xh", "Serial Number", serial);
  if (!in.U8(nameLength)) return kDisplayListsIdentityFixedBytes + 1;
  if (!in.Has(nameLength)) return kDisplayListsIdentityFixedBytes + 1 + nameLength;
  // The text stops at a zero byte inside the name, but the result still counts the full stated
  // name length.
  const std::string name(reinterpret_cast<const char*>(in.Here()),
                         strnlen(reinterpret_cast<const char*>(in.Here()), nameLength));
  as_OutputLineF("%-20s %s", "Product Name", name.c_str());
  return kDisplayListsIdentityFixedBytes + 1 + nameLength;
}

void oa_DisplayOnlineDeviceInfo(const BYTE* identity, size_t length) {
  if (identity == nullptr || length < 2 || LoadU16(identity) == 0) return;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return;
  size_t shown = kIdentityRecordBytes;
  {
    // The inner scope releases this second lock before the attributes are displayed; the log file
    // lock, taken first, stays held.
    AsLockGuard libraryData;
    if (!libraryData.Held()) return;
    const size_t nameLength = length > kDisplayListsIdentityFixedBytes ? identity[kDisplayListsIdentityFixedBytes] : 0;
    // A name over the limit leaves `shown` at the fixed record size; a 10-character name gives 10
    // + 58 = 68. The call below cuts either to the data's length.
    if (nameLength > kOnlineNameLimit)
      as_OutputLine("ERROR: Online Device Product Name string is too large!");
    else
      shown = nameLength + kOnlineFixedBytes;
    as_OutputLine("");
    as_OutputLine("Online Device Object Info");
  }
  oa_DisplayAttributesAll(cip::class_id::kIdentity, 1, identity, std::min(shown, length));
}

size_t oa_ParseDataTableAttribute4(const BYTE* reply, size_t length, WORD* value) {
  const size_t head = std::min(length, kDataTableHeadBytes);
  const size_t used = oa_DisplayAttributeData(kDisplayListsDataTableClass, 1, 4, reply, head);
  // The width the display consumed selects where the value is read. A width of 1 or 2 returns 2,
  // and a single byte is widened to a word; a width of 4 takes the second word, at offset 2. Other
  // widths are returned with *value left untouched.
  switch (used) {
    case 0: as_DebugStop(kStepShowCalls); return 0;
    case 1:
    case 2:
      if (value != nullptr) *value = head >= 2 ? LoadU16(reply) : reply[0];
      return 2;
    case 4:
      if (value != nullptr) *value = LoadU16(reply + 2);
      return 4;
    default: return used;
  }
}
