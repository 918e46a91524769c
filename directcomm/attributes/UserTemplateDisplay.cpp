// The member table of a user-defined structure template.
#include <cctype>
#include <cstring>
#include <string>

#include "attributes/AttributeDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

constexpr size_t kMemberRecordBytes = 8;
constexpr size_t kNameColumn = 40;
constexpr WORD kArrayMember = 0x2000;
// The top four bits are dropped from the Offset column: 0x80000010 is shown as 00000010.
constexpr DWORD kOffsetMask = 0x0FFFFFFF;
// The widest type text; every type column is this wide.
const size_t kTypeColumn = std::strlen("<UDT ffffh/7fffh (65535/32767)>");

// Zero bytes pass as text, so a record of eight zeros also ends the member count; one nonzero
// unprintable byte, such as 0x01, makes it a member.
bool IsNameRecord(const BYTE* record) {
  for (size_t i = 0; i < kMemberRecordBytes; ++i)
    if (record[i] != 0 && !std::isprint(record[i])) return false;
  return true;
}

// Members before the first record that reads as text.
size_t CountMembers(const BYTE* data, size_t length) {
  size_t count = 0;
  while ((count + 1) * kMemberRecordBytes <= length && !IsNameRecord(data + count * kMemberRecordBytes)) ++count;
  return count;
}

// The next terminated text of the name area; an unterminated last text ends at the data's end.
std::string NextName(ByteReader& names) {
  const size_t left = names.Remaining();
  const char* start = reinterpret_cast<const char*>(names.Here());
  const size_t length = left != 0 ? strnlen(start, left) : 0;
  std::string name(start != nullptr && length != 0 ? start : "", length);
  // At the end of the data this skips nothing and does not fail, so members without a name get an
  // empty one.
  names.SkipAtMost(length + 1);
  return name;
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

void oa_DisplayUserTemplate(const BYTE* data, size_t length, WORD memberCount) {
  if (data == nullptr || length < kMemberRecordBytes) return;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return;
  // A count of 0 is worked out from the data, and a given count is held to the whole records
  // present: 5 members in 30 bytes become 3, and the names start at byte 24 with 6 bytes left.
  size_t members = memberCount != 0 ? memberCount : CountMembers(data, length);
  members = std::min(members, length / kMemberRecordBytes);
  ByteReader records(data, members * kMemberRecordBytes);
  ByteReader names(data + members * kMemberRecordBytes, length - members * kMemberRecordBytes);
  as_OutputLine("");
  // The first name is the template's own, so it must be taken before the loop for the member names
  // to line up.
  as_OutputLine(NextName(names).c_str());
  as_OutputLine((std::string(kNameColumn + kTypeColumn, ' ') + "Info  Type   Offset").c_str());
  for (size_t i = 0; i < members; ++i) {
    WORD information = 0, type = 0;
    DWORD offset = 0;
    records.U16(information);
    records.U16(type);
    records.U32(offset);
    std::string name = "  " + NextName(names);
    if ((type & kArrayMember) != 0) name += FormatText("[%d]", information);
    const std::string line = Padded(name, kNameColumn) + Padded(oa_TypeWordText(type), kTypeColumn) +
                             FormatText("%04x  %04x  %08x", information, type, offset & kOffsetMask);
    as_OutputLine(line.c_str());
  }
}
