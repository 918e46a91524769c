/*
 * Turns a caller's initialization record, whose size tells how much of it is present, into checked
 * values and writes them to the trace. DecodeInitInfo copies what the size covers into an
 * InitInfoFields, where an empty optional means "not covered"; DecodeInitOptions does the like for
 * the option entries. DumpInitInfo and DumpInitOptions print the decoded values, using the small
 * lookup functions to turn numbers into names. Texts and the class list become copies, but the
 * option record stays a pointer into the caller's memory.
 */
#include "messaging/InitRecord.h"

#include <algorithm>
#include <cstring>

#include "cip/ConfigBlock.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

constexpr size_t kApplicationNameChars = 127;
constexpr size_t kMaxClassRevisionPairs = 0xFFFF;

// coverEnd is the size the record must reach, which for a grouped field lies past the field
// itself. The record is packed, so a field can sit at an unaligned address; memcpy reads it
// without going through a T pointer.
template <typename T>
std::optional<T> ReadField(const TzOnlineInitInfo& record, size_t offset, size_t coverEnd) {
  if (record.size < coverEnd) return std::nullopt;
  T value;
  std::memcpy(&value, reinterpret_cast<const BYTE*>(&record) + offset, sizeof value);
  return value;
}

// Expects a variable called record where it is used. The end is a separate argument so that
// several fields can share one.
#define INIT_FIELD(T, member, coverEnd) \
  ReadField<T>(record, offsetof(TzOnlineInitInfo, member), coverEnd)
#define INIT_FIELD_END(member) (offsetof(TzOnlineInitInfo, member) + sizeof(TzOnlineInitInfo::member))

// Keeps two cases apart: an uncovered field stays nullopt, a covered null pointer becomes an empty
// string. A text longer than maxChars is cut there, and nothing past the limit is read.
std::optional<std::string> CopyText(const std::optional<const char*>& text, size_t maxChars) {
  if (!text) return std::nullopt;
  if (*text == nullptr) return std::string();
  return std::string(*text, strnlen(*text, maxChars));
}

// The application names of the five object sets.
constexpr const char* kApplicationTypes[] = {"StandardObjects", "ExtendedObjects", "DriveObjects", "UserDefined",
                                             "FullObjects"};
constexpr DWORD kUserDefinedType = 3;

}  // namespace

const char* EditionModeName(DWORD mode) {
  static constexpr const char* kNames[] = {"Not Installed", "Classic",       "Enterprise",
                                           "Future A",      "Future B",      "Not Specified"};
  if (mode < sizeof kNames / sizeof kNames[0]) return kNames[mode];
  if (mode == kEditionFromXmlFile) return "Xml File with Shared Global Memory Map";
  return "Undefined Enumeration";
}

const char* ApplicationTypeName(DWORD type) { return type <= 4 ? kApplicationTypes[type] : "UnSupported"; }

// The comparison is exact, case included. Type 3 is left out of the loop because it is also the
// fallback: "DriveObjects" gives 2, while "UserDefined", an unknown name and null all give 3.
DWORD GetApplicationType(const char* name) {
  if (name != nullptr)
    for (DWORD type = 0; type <= 4; ++type)
      if (type != kUserDefinedType && std::strcmp(name, kApplicationTypes[type]) == 0) return type;
  return kUserDefinedType;
}

// The field must lie inside completely: size 12 covers a 4-byte field at offset 8, size 11 does
// not.
bool InitRecordCovers(DWORD size, size_t fieldOffset, size_t fieldWidth) { return size >= fieldOffset + fieldWidth; }

// Revision and size are read without a check, so the record must have at least these 8 bytes. With
// 4-byte pointers the library type ends at 24 and the first group at 40: size 30 yields the
// library type but leaves the whole group empty.
InitInfoFields DecodeInitInfo(const TzOnlineInitInfo& record) {
  InitInfoFields fields;
  fields.revision = record.revision;
  fields.size = record.size;
  // All 8 characters may be used without a terminator, hence the bounded length.
  if (record.size >= INIT_FIELD_END(libraryType))
    fields.libraryType.assign(record.libraryType, strnlen(record.libraryType, sizeof record.libraryType));
  const size_t group = kInitInfoFirstGroupEnd;
  fields.testMode = INIT_FIELD(DWORD, testMode, group);
  fields.cipObjectSet = INIT_FIELD(DWORD, cipObjectSet, group);
  fields.applicationName = CopyText(INIT_FIELD(const char*, applicationName, group), kApplicationNameChars);
  fields.topLevelKey = CopyText(INIT_FIELD(const char*, topLevelKey, group), 1024);
  fields.secondLevelKey = CopyText(INIT_FIELD(const char*, secondLevelKey, group), 1024);
  if (auto list = INIT_FIELD(const WORD*, classRevisions, group)) {
    std::vector<WORD> pairs;
    // The first word counts pairs, not words: {2, 1, 5, 4, 1} copies the four words 1, 5, 4, 1. A
    // null list gives an empty vector, so the optional is still set.
    if (*list != nullptr) {
      const size_t count = std::min<size_t>((*list)[0], kMaxClassRevisionPairs);
      pairs.assign(*list + 1, *list + 1 + 2 * count);
    }
    fields.classRevisions = std::move(pairs);
  }
  // Only the pointer is copied, so the option record must stay valid while these fields are in
  // use. From here on each field is checked against its own end.
  fields.options = INIT_FIELD(const TzOnlineInitOptions*, options, INIT_FIELD_END(options));
  fields.registryHive = INIT_FIELD(HKEY, registryHive, INIT_FIELD_END(registryHive));
  fields.consoleWindow = INIT_FIELD(DWORD, consoleWindow, INIT_FIELD_END(consoleWindow));
  fields.usePing = INIT_FIELD(WORD, usePing, INIT_FIELD_END(usePing));
  fields.testDriverId = INIT_FIELD(DWORD, testDriverId, INIT_FIELD_END(testDriverId));
  fields.editionMode = INIT_FIELD(DWORD, editionMode, INIT_FIELD_END(editionMode));
  return fields;
}

std::vector<InitOptionValue> DecodeInitOptions(const TzOnlineInitOptions& options) {
  std::vector<InitOptionValue> values;
  for (size_t position = 0; position < 23; ++position) {
    const size_t offset = offsetof(TzOnlineInitOptions, entries) + position * sizeof(TzOnlineInitOption);
    // The first entry not covered whole ends the list. With 4-byte pointers an entry takes 6
    // bytes, starting at offset 8, so size 20 covers positions 0 and 1, size 19 only position 0.
    if (!InitRecordCovers(options.size, offset, sizeof(TzOnlineInitOption))) break;
    TzOnlineInitOption entry;
    std::memcpy(&entry, reinterpret_cast<const BYTE*>(&options) + offset, sizeof entry);
    // A skipped entry still uses up its position, so look entries up by position, not by their
    // index in the result.
    if (entry.value == nullptr) continue;
    values.push_back({position, entry.item, std::string(entry.value, strnlen(entry.value, 1024))});
  }
  return values;
}

void DumpInitInfo(const InitInfoFields& fields, const std::string& configuredVolCommSetup, DWORD currentEdition) {
  if (!fields.testMode) return;  // shorter than the first group: nothing to show
  struct Line {
    std::string label;
    std::string value;
  };
  std::vector<Line> lines;
  auto number = [](DWORD value) { return FormatText("%d", static_cast<int>(value)); };
  auto hex = [](uintptr_t value) { return FormatText("0x%08x", static_cast<unsigned>(value)); };
  lines.push_back({"Size", number(fields.size)});
  lines.push_back({"Revision", number(fields.revision)});
  if (*fields.testMode != 0) lines.push_back({"TestMode", number(*fields.testMode)});
  if (*fields.testMode == 3 && fields.testDriverId) lines.push_back({"Driver Id", hex(*fields.testDriverId)});
  // Set whenever testMode is, because both belong to the first group; the same holds for
  // classRevisions below.
  const DWORD objectSet = *fields.cipObjectSet;
  lines.push_back({"CIP Objects", objectSet == kUserDefinedType ? configuredVolCommSetup
                                                                 : std::string(ApplicationTypeName(objectSet))});
  lines.push_back({"Application", fields.applicationName.value_or("")});
  lines.push_back({"Library Type", fields.libraryType});
  if (fields.consoleWindow) lines.push_back({"Console Window", *fields.consoleWindow == 1 ? "Disabled" : "Enabled"});
  if (fields.editionMode) {
    std::string edition = EditionModeName(*fields.editionMode);
    if (*fields.editionMode == kEditionFromXmlFile)
      edition = std::string(EditionModeName(currentEdition)) + " - Xml File with Shared Global Memory Map";
    lines.push_back({"Netwick Edition", edition});
  }
  if (fields.registryHive)
    lines.push_back({"Registry Key Hive", hex(reinterpret_cast<uintptr_t>(*fields.registryHive))});
  lines.push_back({"Top Level Registry Key", fields.topLevelKey.value_or("")});
  lines.push_back({"Second Level Registry Key", fields.secondLevelKey.value_or("")});
  const std::vector<WORD>& pairs = *fields.classRevisions;
  lines.push_back({"Class Revision Size", number(static_cast<DWORD>(pairs.size() / 2))});

  // Labels are right-aligned to the longest one, so the colons line up.
  size_t width = 0;
  for (const Line& line : lines) width = std::max(width, line.label.size());
  as_OutputLine(nullptr);
  as_OutputLine("TzOnline Initialize Information");
  as_OutputLine(nullptr);
  for (const Line& line : lines)
    as_OutputLineF("%*s: %s", static_cast<int>(width), line.label.c_str(), line.value.c_str());
  std::string classes;
  for (size_t i = 0; i < pairs.size() / 2; ++i) {
    classes += FormatText(" %03u", static_cast<unsigned>(pairs[2 * i]));
    // Prints class numbers only, twelve to a line: 14 pairs give a line of 12 and one of 2.
    // Without pairs the loop writes nothing.
    if (i % 12 == 11 || i + 1 == pairs.size() / 2) {
      as_OutputLine(classes.c_str());
      classes.clear();
    }
  }
  if (fields.options && *fields.options != nullptr) DumpInitOptions(**fields.options);
}

void DumpInitOptions(const TzOnlineInitOptions& options) {
  as_OutputLineF("Size: %d", static_cast<int>(options.size));
  as_OutputLineF("Revision: %d", static_cast<int>(options.revision));
  for (const InitOptionValue& option : DecodeInitOptions(options)) {
    // Tested before the table lookup, so this item is printed under its own name whatever the
    // table holds.
    if (option.item == kThreadOptimizationItem) {
      as_OutputLineF("    %-25s %s", "ThreadOptimization", option.value.c_str());
    } else if (const AsOptionItem* row = as_FindOptionItem(option.item)) {
      as_OutputLineF("%c%c  %-25s %s", row->sign, row->letter, row->registryName, option.value.c_str());
    } else {
      as_OutputLineF("    Item Number %u -- Not Found!", static_cast<unsigned>(option.item));
    }
  }
}
