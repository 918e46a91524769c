// Small service displays: transaction id, memory block address, registered terminals, driver UID, the RIO
// auto scan list, the controller's class object list and the start time of class 178.
#include <string>

#include "attributes/AttributeDisplay.h"
#include "attributes/DateTime.h"
#include "attributes/ServiceDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/ClassNames.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

constexpr WORD kScanListClass = 168;
constexpr WORD kNonVolatileStorageClass = 161;
// The column where a scan list row breaks. ShowScanList starts a fresh row at each multiple of it.
constexpr size_t kScanBytesPerLine = 16;

// Indexed directly by the reply's byte, with the last entry standing for any value not known here.
// The limits 3 and 2 in oa_DisplayAutoGenerateScanList must change along with these arrays.
constexpr const char* kRates[] = {"56.7", "115.2", "230.4", "???.?"};
constexpr const char* kFlags[] = {"No", "Yes", "???"};

// One scan list of `count` bytes; false when the data ends first.
bool ShowScanList(ByteReader& in, const char* name, BYTE count) {
  for (BYTE i = 0; i < count; ++i) {
    // With a count of 20, the name is written at i = 0 and an equally wide blank label at i = 16,
    // so the last four values line up under the first sixteen. A count of 0 writes nothing, not
    // even the name.
    if (i == 0)
      as_OutputLine(FormatText("%-30s", name).c_str());
    else if (i % kScanBytesPerLine == 0)
      as_OutputLine(FormatText("%-30s", "").c_str());
    BYTE value = 0;
    if (!in.U8(value)) {
      as_OutputLine("WARNING: Not enough RIO Autoscan data!");
      return false;
    }
    as_Output(FormatText("%02x ", value).c_str());
  }
  return true;
}

}  // namespace

void oa_DisplayTransactionStart(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ByteReader fromRequest(request, requestLength), fromReply(reply, replyLength);
  DWORD id = 0;
  // The reply is read only when the request holds no full 32-bit value, so one line at most is
  // written and the request's id wins.
  if (fromRequest.U32(id) || fromReply.U32(id)) as_OutputLineF("Transaction ID    %u", static_cast<unsigned>(id));
}

void oa_DisplayGetMemoryBlockAddress(const BYTE* request, size_t requestLength, const BYTE* reply, size_t replyLength) {
  ByteReader fromRequest(request, requestLength), fromReply(reply, replyLength);
  WORD block = 0;
  DWORD address = 0;
  std::string line;
  if (fromRequest.U16(block)) line = FormatText("Block Number %d ", block);
  if (fromReply.U32(address)) line += FormatText("Memory Address %08x", static_cast<unsigned>(address));
  // Each side adds its part independently, so either may appear alone; with neither there is no
  // line.
  if (!line.empty()) as_OutputLine(line.c_str());
}

void oa_DisplayRegisteredTerminals(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  WORD count = 0;
  if (!in.U16(count)) return;
  as_OutputLineF("%-42s %d", "Registered Terminals Count", count);
  // An entry takes 6 bytes, a 32-bit id and a 16-bit value. Testing for both here lets the two
  // reads below go unchecked, and a count larger than the data ends after the last whole entry.
  for (WORD i = 0; i < count && in.Has(6); ++i) {
    DWORD id = 0;
    WORD value = 0;
    in.U32(id);
    in.U16(value);
    // The id is shown in hex and again as four decimal bytes, highest first: 0xC0A80105 gives
    // 192.168.1.5.
    as_OutputLineF("%-42s 0x%08x  %u.%u.%u.%u", FormatText("    Terminal ID[%d]", i).c_str(), static_cast<unsigned>(id),
                   static_cast<unsigned>(id >> 24), static_cast<unsigned>(id >> 16 & 0xFF),
                   static_cast<unsigned>(id >> 8 & 0xFF), static_cast<unsigned>(id & 0xFF));
    as_OutputLineF("%-42s %d", FormatText("    Value[%d]", i).c_str(), value);
  }
}

void oa_DisplayAddDriverConfigure(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  WORD driver = 0;
  if (in.U16(driver)) as_OutputLineF("Driver UID %d", driver);
}

void oa_DisplayAutoGenerateScanList(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  BYTE rate = 0, flag = 0, count = 0;
  if (!in.U8(rate) || !in.U8(flag) || !in.U8(count)) return;
  // The labels are the field names of the scan list object's template (empty without it).
  const std::string rateName = oa_GetAttributeName(kScanListClass, 1, 5);
  const std::string flagName = oa_GetAttributeName(kScanListClass, 1, 6);
  std::string countName;
  oa_GetAttributeFieldName(kScanListClass, 1, 9, 2, &countName);
  if (rate > 3) rate = 3;
  if (flag > 2) flag = 2;
  as_OutputLineF("%-30s%2d  (%sk)", rateName.c_str(), rate, kRates[rate]);
  as_OutputLineF("%-30s%2d  (%s)", flagName.c_str(), flag, kFlags[flag]);
  as_OutputLineF("%-30s%2d", countName.c_str(), count);
  // Both lists have the same count and lie back to back, so a count of 4 needs 3 + 4 + 4 = 11
  // bytes. A list cut short has already given its warning, and the function ends there.
  if (!ShowScanList(in, "Scan List[]", count) || !ShowScanList(in, "List Flags[]", count)) return;
  if (in.Remaining() != 0) as_OutputLine("WARNING: Too much RIO Autoscan data!");
}

void oa_DisplayClassObjectList(const BYTE* reply, size_t length) {
  ByteReader in(reply, length);
  WORD count = 0;
  if (!in.U16(count)) return;
  // Taken only once the count is known to be readable, and kept across all the lines of the list.
  // Without the lock nothing is shown.
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return;
  as_OutputLine("");
  as_OutputLineF("%-40s%-5d", "AC Class Objects", count);
  WORD classId = 0;
  // The count is tested before the read, so no id is consumed beyond the announced number; data
  // that ends early ends the list quietly.
  for (WORD i = 0; i < count && in.U16(classId); ++i) {
    const char* name = as_GetClassName(classId);
    if (name != nullptr) {
      as_OutputLineF("%-40s%-5d", name, classId);
      continue;
    }
    // Reached only when the name lookup gave null; class 161 still gets a readable name, others
    // their formatted number.
    const std::string shown =
        classId == kNonVolatileStorageClass ? std::string("Non-Volatile Storage") : as_FormatClassNumber(classId);
    as_OutputLineF("%-40s%-5d - No ADF Template", shown.c_str(), classId);
  }
  as_OutputLine("");
}

void oa_DisplayStartTime(const BYTE* reply, size_t length) {
  oa_DisplayDateTime(reply, length, 2, "Start Time       ", 1970);
}
