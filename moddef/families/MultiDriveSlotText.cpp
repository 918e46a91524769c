/*
 * Turns slot lists into values, and slot values into XML requests, file masks and check results,
 * without touching a dialog, the module or the database. The two list readers cut their text at
 * semicolons and pass numbers through one strict decimal reader, so a malformed number is noticed
 * rather than half read. Both XML builders send free text through the same escaping, while numbers
 * go in as they are. The slot check builds on the duplicate name search and stops at its first
 * finding. The functions share no state, so they can be called in any order.
 */
#include "families/MultiDriveSlotText.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace multi_drive {
namespace {

// The pieces of `text` between `separator`s; a piece after the last separator is kept when not empty.
std::vector<std::u16string_view> SplitSlotText(std::u16string_view text, char16_t separator) {
  // The pieces are views into `text`, which must outlive them. "1;;2" gives "1", an empty piece
  // and "2".
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, end - start));
    // After a trailing separator `start` equals the size and the loop ends, so "1;2;" gives two
    // pieces and no empty third.
    start = end + 1;
  }
  return pieces;
}

bool IsAsciiNameCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Folds A to Z only; other letters must match exactly to count as equal.
char16_t FoldAsciiCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  return true;
}

// The narrow digits can be widened one by one, because a decimal number consists of ASCII
// characters.
void AppendNumber(std::u16string* out, int value) {
  const std::string digits = std::to_string(value);
  out->append(digits.begin(), digits.end());
}

}  // namespace

std::optional<int> ReadDecimal(std::u16string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // Stops an empty text and a lone sign, which would otherwise read as 0.
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    value = value * 10 + (text[i] - u'0');
    // One more than INT_MAX is let through here so that "-2147483648" can be read; without the
    // minus sign the same digits fail the range test below. Testing after each digit also keeps
    // `value` from overflowing on a long run of digits.
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<SlotIoText> ReadSlotIoText(std::u16string_view text) {
  const std::vector<std::u16string_view> fields = SplitSlotText(text, u';');
  // Because a trailing separator adds no piece, "a;b;c;d;" has four fields and gives no result.
  // Fields after the fifth are ignored.
  if (fields.size() < 5) return std::nullopt;
  SlotIoText io;
  for (size_t i = 0; i < 4; ++i) io.fields[i] = std::u16string(fields[i]);
  io.longestName = ReadDecimal(fields[4]).value_or(0);
  return io;
}

// The set drops repeated codes and sorts the rest: "9;x;;1;9" gives 1 and 9 with one rejected
// token.
std::set<int> ReadAllowedFamilies(std::u16string_view text, int* rejected) {
  std::set<int> families;
  int bad = 0;
  for (std::u16string_view token : SplitSlotText(text, u';')) {
    if (token.empty()) continue;
    if (const std::optional<int> family = ReadDecimal(token))
      families.insert(*family);
    else
      ++bad;
  }
  if (rejected != nullptr) *rejected = bad;
  return families;
}

std::u16string EscapeXmlText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Walks the input and not the output, so the ampersand of an entity just written is not escaped
  // again.
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      default:
        // Control characters other than tab, line feed and carriage return cannot appear in XML 1.0 at all.
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') continue;
        // XML 1.0 excludes these two code units as well; `continue` moves on to the next character
        // of the text, so they are dropped.
        if (c == 0xFFFE || c == 0xFFFF) continue;
        out += c;
    }
  }
  return out;
}

std::u16string DeviceListXml(int brand, int language, const std::set<int>& families,
                             const std::vector<ExistingDrive>& existing) {
  std::u16string xml = u"<Devices>";
  for (int family : families) {
    xml += u"<DeviceIdentity><VendorID>";
    AppendNumber(&xml, brand);
    xml += u"</VendorID><Language>";
    AppendNumber(&xml, language);
    xml += u"</Language><FamilyCode>";
    AppendNumber(&xml, family);
    xml += u"</FamilyCode></DeviceIdentity>";
  }
  for (const ExistingDrive& drive : existing) {
    xml += u"<PortDeviceIdentity><VendorID>";
    // The slot number travels in the vendor field: the drive in slot 3 is listed as 10003.
    AppendNumber(&xml, 10000 + drive.slot);
    xml += u"</VendorID><FamilyText>";
    xml += EscapeXmlText(drive.text);
    xml += u"</FamilyText></PortDeviceIdentity>";
  }
  xml += u"</Devices>";
  return xml;
}

// The primary action holds the drive the user acts on, and one MovePort follows for each drive
// that gives way. Moving slot 3 to 1 past two drives gives 3 to 1, then 1 to 2 and 2 to 3.
std::u16string DisplacementXml(int original, std::u16string_view name, int replacement,
                               const std::vector<MovedDrive>& moves) {
  std::u16string xml = u"<DisplacedPort><PrimaryAction><OriginalPort><Port>";
  AppendNumber(&xml, original);
  xml += u"</Port><FamilyText>";
  xml += EscapeXmlText(name);
  xml += u"</FamilyText></OriginalPort>";
  // A delete has no target slot, which the empty element expresses.
  if (replacement < 0) {
    xml += u"<ReplacementPort/>";
  } else {
    xml += u"<ReplacementPort><Port>";
    AppendNumber(&xml, replacement);
    xml += u"</Port></ReplacementPort>";
  }
  xml += u"</PrimaryAction>";
  for (const MovedDrive& move : moves) {
    xml += u"<MovePort><OriginalPort><Port>";
    AppendNumber(&xml, move.from);
    xml += u"</Port><FamilyText>";
    xml += EscapeXmlText(move.name);
    xml += u"</FamilyText></OriginalPort><ReplacementPort><Port>";
    AppendNumber(&xml, move.to);
    xml += u"</Port></ReplacementPort></MovePort>";
  }
  xml += u"</DisplacedPort>";
  return xml;
}

std::u16string FilterDriveName(std::u16string_view text, int* caret) {
  std::u16string name(text);
  int position = caret != nullptr ? *caret : 0;
  // Runs from the end so that an erase does not shift the characters still to be looked at. The
  // test before the decrement keeps the unsigned index from wrapping, also for an empty text.
  for (size_t i = name.size(); i-- > 0;) {
    if (IsAsciiNameCharacter(name[i])) continue;
    if (name[i] == u' ') {
      name[i] = u'_';
      continue;
    }
    name.erase(i, 1);
    // Only a character dropped before the caret moves it: "a-b c" with the caret at 5 becomes
    // "ab_c" with the caret at 4.
    if (static_cast<int>(i) < position) --position;
  }
  if (caret != nullptr) *caret = position < 0 ? 0 : position;
  return name;
}

std::optional<std::pair<int, int>> FindDuplicateDriveName(const std::vector<std::u16string>& names, int lastSlot) {
  // No names at all gives -1, so the loops do not run; a `lastSlot` beyond the list is cut to its
  // end.
  const int last = std::min(lastSlot, static_cast<int>(names.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    if (names[static_cast<size_t>(i)].empty()) continue;
    for (int j = i + 1; j <= last; ++j)
      if (EqualIgnoringCase(names[static_cast<size_t>(i)], names[static_cast<size_t>(j)])) return std::make_pair(i, j);
  }
  return std::nullopt;
}

// The order of the checks decides which message the user gets when several would fail. Within a
// check the lowest slot is reported, except that a duplicate names the second slot of its pair.
SlotCheckResult CheckSlots(const std::vector<SlotRecord>& slots, int lastSlot, bool skipGaps) {
  const int last = std::min(lastSlot, static_cast<int>(slots.size()) - 1);
  auto at = [&](int i) -> const SlotRecord& { return slots[static_cast<size_t>(i)]; };
  for (int i = 0; i <= last; ++i)
    if (at(i).present && at(i).portName.empty()) return {SlotCheck::NameMissing, i};
  std::vector<std::u16string> names;
  for (int i = 0; i <= last; ++i) names.push_back(at(i).displayName);
  if (const auto duplicate = FindDuplicateDriveName(names, last)) return {SlotCheck::DuplicateName, duplicate->second};
  // A display name of 10 characters with a longest member of 43 gives 10 + 40 - 43 = 7 as the
  // allowed name length.
  for (int i = 0; i <= last; ++i)
    if (at(i).longestMember > kLongestMemberName)
      return {SlotCheck::MemberTooLong, i,
              static_cast<int>(at(i).displayName.size()) + kLongestMemberName - at(i).longestMember};
  // An empty slot has both flags false and passes; a drive of a family the adapter does not take
  // fails.
  for (int i = 0; i <= last; ++i)
    if (at(i).present != at(i).supported) return {SlotCheck::ImproperDrive, i};
  // The last slot may be empty without counting as a gap, hence `i < last`.
  if (!skipGaps)
    for (int i = 0; i < last; ++i)
      if (!at(i).present) return {SlotCheck::Gap, i};
  return {};
}

std::u16string DriveTypeFileMask(std::u16string_view databasePath, int brand, int language, int family,
                                 int configCode) {
  auto hex4 = [](int value) {
    // "%04X" sets a minimum width, and a negative value prints eight digits; the buffer has room
    // for that.
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return std::u16string(text, text + std::char_traits<char>::length(text));
  };
  std::u16string mask(databasePath);
  mask += u"\\B_" + hex4(brand) + u"\\L_" + hex4(language) + u"\\F_" + hex4(family) + hex4(0) + u"\\FW??????";
  mask += (family == 0 || family == 160 || family == 255) ? hex4(configCode) : u"????";
  mask += u".ddb";
  return mask;
}

}  // namespace multi_drive
