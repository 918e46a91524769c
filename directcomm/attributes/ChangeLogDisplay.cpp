// The change log (class 172) Read and Search replies as a table: per entry its service text with the classes
// it touched, then its raw operation word, instances and rung UID (or metadata values and GUID).
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "attributes/ServiceDisplay.h"
#include "cip/ByteCursor.h"
#include "cip/ClassNames.h"
#include "cip/ClassRevisions.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"
#include "cip/ValueFormatting.h"

namespace {

constexpr WORD kChangeLogClass = 172;
// Search replies use 12-byte entries below this class revision and 16-byte entries from it on.
constexpr WORD kFirstRevisionWith16ByteSearch = 3;
constexpr size_t kTrailerBytes = 4;  // ending index and generation
constexpr BYTE kMetadataOperation = 20;
constexpr BYTE kLogMarkerOperation = 25;
constexpr BYTE kMetadataValueOperation = 27;
// The service and instance widths must match the format string in TableLine, or the centred
// headings shift against the values.
constexpr size_t kServiceColumn = 29, kInstanceColumn = 13, kLastColumn = 20;
// Leaves at least one blank in a 13-character column when no suffix is added.
constexpr size_t kClassNameCharacters = 12;
// A text of 30 or more characters is cut to 27, which fits the 29-character service column with
// two blanks to spare.
constexpr size_t kServiceTextLimit = 30, kServiceTextCut = 27;

// Indexed by the 5-bit operation code without a bounds check, so it needs exactly 32 entries in
// code order.
constexpr std::array<const char*, 32> kOperationNames = {
    "<0 unused>",  "set attr",    "create",     "delete",        "reset",         "apply attr",  "modify (R)",
    "modify (P)",  "insert (R)",  "insert (P)", "remove (R)",    "remove (P)",    "ass edits",   "can edits",
    "PROG to RUN", "RUN to PROG", "modify",     "unused 17",     "remove forces", "reconfigure", "metadata",
    "unused 21",   "power up",    "write DT",   "motion direct", "log marker",    "unused 26",   "metadata value",
    "unused 28",   "unused 29",   "unused 30",  "unused 31"};

// Text for one pair of class and operation, used in place of the general operation name.
struct SpecialName {
  WORD classId;
  BYTE operation;
  const char* text;
};
constexpr SpecialName kSpecialNames[] = {{114, 12, "snapshot create"}, {114, 13, "snapshot delete"},
                                         {112, 19, "modify Tag Map"},  {1, 25, "begin transaction"},
                                         {2, 25, "end transaction"},   {794, 25, "save program File Manager"}};

// One containment path: `outer` contains `classId`, which in turn contains `inner` if that is not
// 0.
struct Containment {
  WORD outer, classId, inner;  // inner 0: none
};
// LevelClasses takes the first row that matches, so the order of the rows matters.
constexpr Containment kContainment[] = {
    {104, 109, 140}, {104, 109, 0},   {104, 106, 0},   {104, 107, 0}, {109, 140, 0}, {105, 126, 0}, {104, 791, 791},
    {104, 791, 793}, {104, 791, 790}, {104, 791, 792}, {791, 791, 0}, {791, 793, 0}, {791, 790, 0}, {791, 792, 0}};
// Classes whose entries are marked local or global in the service text.
constexpr WORD kScopedClasses[] = {106, 107, 109, 140, 790, 791, 792, 793, 824};

bool IsScoped(WORD classId) {
  return std::find(std::begin(kScopedClasses), std::end(kScopedClasses), classId) != std::end(kScopedClasses);
}

const char* SpecialNameOf(WORD classId, BYTE operation) {
  for (const SpecialName& row : kSpecialNames)
    if (row.classId == classId && row.operation == operation) return row.text;
  return nullptr;
}

// One entry of any of the three sizes.
struct Entry {
  size_t size = 0;
  WORD operationWord = 0;
  WORD values[3] = {};        // 12 bytes: the three values; 16 and 32 bytes: the three instances
  WORD levelClasses[2] = {};  // 16 and 32 bytes: classes of the first and second level
  DWORD rungUid = 0;
  WORD metadata[2] = {};  // 32-byte metadata entries in place of the rung UID
  BYTE guid[16] = {};

  // The operation word holds the class in bits 0 to 9, the local flag in bit 10 and the operation
  // in bits 11 to 15. 0x0C6B is class 107, local, operation 1, which is "set attr".
  WORD OperationClass() const { return operationWord & 0x03FF; }
  bool Local() const { return (operationWord & 0x0400) != 0; }
  BYTE Operation() const { return static_cast<BYTE>(operationWord >> 11); }
  // Needs `size` and `operationWord` to be set, so ReadEntry fills both before it asks.
  bool IsMetadata() const { return size == 32 && Operation() == kMetadataOperation; }
};

bool ReadEntry(ByteReader& in, size_t size, Entry* entry) {
  // The full size is checked once, so the reads below cannot run short and an incomplete entry at
  // the end is dropped.
  if (!in.Has(size)) return false;
  entry->size = size;
  in.U16(entry->operationWord);
  // The sizes add up to 2 + 3 * 2 + 4 = 12 and 2 + 5 * 2 + 4 = 16. The 32-byte form adds the 16
  // bytes of the GUID.
  if (size == 12) {
    for (WORD& value : entry->values) in.U16(value);
  } else {
    in.U16(entry->values[0]);
    in.U16(entry->levelClasses[0]);
    in.U16(entry->values[1]);
    in.U16(entry->levelClasses[1]);
    // The third instance has no class word of its own, as the larger entries name classes for two
    // further levels.
    in.U16(entry->values[2]);
  }
  // Both branches read four bytes, so the GUID starts at the same place either way.
  if (entry->IsMetadata()) {
    in.U16(entry->metadata[0]);
    in.U16(entry->metadata[1]);
  } else {
    in.U32(entry->rungUid);
  }
  if (size == 32) in.Bytes(entry->guid, sizeof entry->guid);
  return true;
}

std::string Centered(const std::string& text, size_t width) {
  const size_t room = width > text.size() ? width - text.size() : 0;
  // Blanks are put on the left alone, since TableLine pads on the right. "Instance" in 13
  // characters leaves 5 and gets 2 blanks.
  const size_t blanks = room >= 4 ? room / 2 : room >= 2 ? 1 : 0;
  return std::string(blanks, ' ') + text;
}

std::string TableLine(const std::string& first, const std::string& second, const std::string& third,
                      const std::string& fourth, const std::string& last) {
  return FormatText("%-29s%-13s%-13s%-13s%s", first.c_str(), second.c_str(), third.c_str(), fourth.c_str(),
                    last.c_str());
}

// The classes of the entry's levels, outermost first and the target last.
std::vector<WORD> LevelClasses(const Entry& entry) {
  // The larger entries carry their classes: the one in the operation word is the outermost, and
  // the last nonzero level is the target.
  if (entry.size != 12) {
    std::vector<WORD> levels = {entry.OperationClass()};
    for (WORD level : entry.levelClasses)
      if (level != 0) levels.push_back(level);
    return levels;
  }
  // In a 12-byte entry the operation word names the target itself, so its containers have to be
  // derived from kContainment and from which values are set.
  const WORD target = entry.OperationClass();
  const BYTE operation = entry.Operation();
  // For operations 6 to 11, the inserts, modifies and removes with (R) or (P), the third value is
  // not an instance level. ShowServiceLine labels it "(RN)".
  const bool thirdCounts = (operation < 6 || operation > 11) && entry.values[2] != 0;
  WORD parent = 0, grandparent = 0;
  // Three levels: a row with the target as `inner` gives the parent. Target 140 with a third value
  // matches {104, 109, 140}, so the parent is 109.
  if (thirdCounts)
    for (const Containment& row : kContainment)
      if (row.inner == target) {
        parent = row.classId;
        break;
      }
  // Two levels: used if no parent was found yet and the second value is set. Target 140 then
  // matches {109, 140, 0}, again with parent 109 but without a grandparent.
  if (parent == 0 && entry.values[1] != 0)
    for (const Containment& row : kContainment)
      if (row.classId == target && row.inner == 0) {
        parent = row.outer;
        break;
      }
  // Finds the outermost class for the three-level case. For target 140 and parent 109 it is 104,
  // and the levels become 104, 109, 140.
  if (thirdCounts && parent != 0)
    for (const Containment& row : kContainment)
      if (row.classId == parent && row.inner == target) {
        grandparent = row.outer;
        break;
      }
  std::vector<WORD> levels;
  if (grandparent != 0) levels.push_back(grandparent);
  if (parent != 0) levels.push_back(parent);
  levels.push_back(target);
  return levels;
}

void ShowServiceLine(const Entry& entry) {
  const std::vector<WORD> levels = LevelClasses(entry);
  // LevelClasses always adds at least one class, so back() is valid.
  const WORD target = levels.back();
  const BYTE operation = entry.Operation();
  const char* special = SpecialNameOf(target, operation);
  std::string service = special != nullptr ? special : kOperationNames[operation];
  // A special log marker text such as "begin transaction" stands alone. Other texts are followed
  // by the class name, with "local" or "global" before it for a scoped class.
  if (special == nullptr || operation != kLogMarkerOperation)
    service += std::string(" ") + (IsScoped(target) ? (entry.Local() ? "local " : "global ") : "") +
               as_ClassNameOrNumber(target);
  std::array<std::string, 3> columns;
  // Stops at the shorter of both lists, so unused columns stay empty and are filled with "n/a"
  // below.
  for (size_t i = 0; i < levels.size() && i < columns.size(); ++i)
    columns[i] = as_ClassNameOrNumber(levels[i]).substr(0, kClassNameCharacters);
  if (IsScoped(target) && !entry.Local() && special == nullptr) columns[0] = "n/a";
  // For these operations the third column repeats the class of the second with "(RN)". Otherwise a
  // third level is marked "(I)" as an instance.
  if (operation >= 6 && operation <= 11)
    columns[2] = columns[1].empty() ? "" : columns[1] + " (RN)";
  else if (!columns[2].empty())
    columns[2] += " (I)";
  for (size_t i = 1; i < columns.size(); ++i)
    if (columns[i].empty()) columns[i] = Centered("n/a", kInstanceColumn);
  // The full text is printed on a line of its own before it is cut, so the trace loses nothing.
  if (service.size() >= kServiceTextLimit) {
    as_OutputLineF("Truncating Service String: %s", service.c_str());
    service.resize(kServiceTextCut);
  }
  as_OutputLine(TableLine(service, columns[0], columns[1], columns[2], "").c_str());
}

// as_FormatValue works on raw bytes, so the number is first laid out in wire order in a zeroed
// buffer.
std::string Formatted(ULONGLONG value, size_t width, WORD format) {
  BYTE bytes[16] = {};
  StoreLittleEndian(bytes, value, width);
  char text[80] = "";
  as_FormatValue(text, sizeof text, bytes, format);
  return text;
}

void ShowValueLine(const Entry& entry) {
  char digits[40] = "";
  BYTE word[2];
  StoreU16(word, entry.operationWord);
  as_FormatBinary(digits, sizeof digits, word, 0x1022);
  std::string binary = digits;
  // Splits 16 digits into 5 operation bits, the local bit and 10 class bits, the same fields the
  // Entry methods extract. 0x0C6B becomes 00001 1 0001101011.
  if (binary.size() > 6) binary = binary.substr(0, 5) + " " + binary.substr(5, 1) + " " + binary.substr(6);
  const std::string first = " " + Formatted(entry.operationWord, 2, 0x42) + "  " + binary;
  std::array<std::string, 3> instances;
  for (size_t i = 0; i < instances.size(); ++i)
    instances[i] = Centered(FormatText("%5s", Formatted(entry.values[i], 2, 0x12).c_str()), kInstanceColumn);
  std::string last;
  // A metadata entry has two words where the others have the rung UID, so they share the last
  // column.
  if (entry.IsMetadata())
    last = FormatText("     %s %s", Formatted(entry.metadata[0], 2, 0x42).c_str(),
                      Formatted(entry.metadata[1], 2, 0x42).c_str());
  else
    last = FormatText(entry.size == 12 ? "  %s" : "      %s", Formatted(entry.rungUid, 4, 0x43).c_str());
  as_OutputLine(TableLine(first, instances[0], instances[1], instances[2], last).c_str());
  // The GUID line belongs to 32-byte entries of the metadata and metadata value operations. For
  // other entries the value line is the last one.
  if (entry.size != 32 || (entry.Operation() != kMetadataOperation && entry.Operation() != kMetadataValueOperation))
    return;
  // The first three GUID parts are little-endian numbers, while the last eight bytes are kept in
  // their stored order.
  ByteReader guid(entry.guid, sizeof entry.guid);
  DWORD data1 = 0;
  WORD data2 = 0, data3 = 0;
  BYTE data4[8] = {};
  guid.U32(data1);
  guid.U16(data2);
  guid.U16(data3);
  guid.Bytes(data4, sizeof data4);
  // Joined with the first byte on top, so the four hex digits show both bytes in stored order.
  const unsigned data4Word = static_cast<unsigned>(data4[0] << 8 | data4[1]);
  // An entry with zeros in these first ten bytes is treated as having no GUID.
  if (data1 == 0 && data2 == 0 && data3 == 0 && data4Word == 0) return;
  as_OutputLineF(" {%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x}", static_cast<unsigned>(data1), data2, data3,
                 data4Word, data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
}

void ShowTable(const BYTE* entries, size_t length, size_t entrySize, WORD endingIndex, WORD generation) {
  as_OutputLine("");
  as_OutputLine(TableLine("", Centered("First", kInstanceColumn), Centered("Second", kInstanceColumn),
                          Centered("Third Instance/", kInstanceColumn), Centered("Locale TypeID/ ", kLastColumn))
                    .c_str());
  as_OutputLine(TableLine(Centered("Operation Code", kServiceColumn), Centered("Instance", kInstanceColumn),
                          Centered("Instance", kInstanceColumn), Centered("Rung Number", kInstanceColumn),
                          Centered("Rung UID", kLastColumn))
                    .c_str());
  ByteReader in(entries, length);
  // The entry is replaced by a fresh one after each round, so no metadata, rung UID or GUID
  // carries over. The loop ends when less than a whole entry is left.
  for (Entry entry; ReadEntry(in, entrySize, &entry); entry = Entry()) {
    ShowServiceLine(entry);
    ShowValueLine(entry);
  }
  as_OutputLineF("Ending Index = %-4d  Generation = %d", endingIndex, generation);
}

}  // namespace

void oa_DisplayChangeLogRead(WORD internalService, const BYTE* reply, size_t length) {
  // The reply does not tell its entry size, so it is derived from the service that was sent.
  const size_t entrySize = internalService == internal_service::kExpandedRead   ? 16
                           : internalService == internal_service::kMetadataRead ? 32
                                                                                : 12;
  ByteReader in(reply, length);
  WORD endingIndex = 0, generation = 0;
  // The ending index and generation are the last four bytes.
  if (length < kTrailerBytes || !in.U16At(length - kTrailerBytes, endingIndex) ||
      !in.U16At(length - kTrailerBytes + 2, generation))
    return;
  // The trailer is cut off so it cannot be read as part of an entry. A 28-byte reply with 12-byte
  // entries leaves 24 bytes, which is two entries.
  ShowTable(reply, length - kTrailerBytes, entrySize, endingIndex, generation);
}

void oa_DisplayChangeLogSearch(const BYTE* reply, size_t length) {
  const size_t entrySize = as_GetClassRevision(kChangeLogClass) < kFirstRevisionWith16ByteSearch ? 12 : 16;
  ByteReader in(reply, length);
  WORD endingIndex = 0, generation = 0;
  // Here the ending index and generation come first, unlike in a Read reply. At least one whole
  // entry is required, so an empty search prints nothing, while an empty Read still prints the
  // headings and the last line.
  if (length < kTrailerBytes + entrySize || !in.U16(endingIndex) || !in.U16(generation)) return;
  ShowTable(in.Here(), in.Remaining(), entrySize, endingIndex, generation);
}
