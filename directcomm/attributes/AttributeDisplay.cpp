// The template-driven display of one attribute's value: structures, elementary values with their time texts,
// character arrays, count prefixes, arrays, encoded paths, bit word lists, formal types, counted groups and
// array lists.
#include "attributes/AttributeDisplay.h"

#include <optional>
#include <vector>

#include "attributes/AttributeConversion.h"
#include "attributes/DateTime.h"
#include "attributes/DisplayLines.h"
#include "attributes/OwnDisplays.h"
#include "attributes/TemplateLoader.h"
#include "cip/ByteCursor.h"
#include "cip/DebugStop.h"
#include "cip/Locks.h"
#include "cip/TextFormat.h"

namespace {

// These flags share one property word with the kProperty flags of AttributeConversion.h and use
// bits that those leave free, so a new flag must avoid both sets.
constexpr WORD kGroupCountShownBefore = 0x0001;
constexpr WORD kGroupCountAsRead = 0x0004;
constexpr WORD kGroupCountIsLastValue = 0x0010;
constexpr WORD kLTimeFrom1972 = 0x0080;
constexpr WORD kDateAndTimeFrom1972 = 0x0100;
constexpr WORD kLTimeFrom1970 = 0x0400;
constexpr WORD kDateAndTimeFrom1970 = 0x0800;
constexpr int kTimeTextFormat = 2;
constexpr int kAttributeDisplayMaxGroupDepth = 16;
constexpr size_t kAttributeDisplayStepBudget = size_t{1} << 16;  // fields and elements shown for one attribute at most
constexpr size_t kDomainNameLengthLimit = 126;
constexpr BYTE kCharacterBase = 0x50;
constexpr BYTE kHexadecimalBase = 0x40;

unsigned long long Wide(ULONGLONG value) { return value; }
bool IsUnnamed(const OaFieldDescriptor& field) { return field.name == nullptr || field.name[0] == '\0'; }
std::string NameOf(const OaFieldDescriptor& field) { return IsUnnamed(field) ? "" : field.name; }
bool IsCharacterType(WORD type) { return (type & 0xF0) == kCharacterBase; }

// Where a line sits within a counted group: the group's name and the repetition.
struct GroupPlace {
  std::string name;
  size_t repetition;
};

// Walks a field chain and the data in step, with one cursor that only moves forward. Counts reach
// later fields through member state: lastLength_ keeps the last short value, while pending_ and
// prefixText_ hold a count read for the next field. Two flags end the walk: ended_ when the data
// ran out, stopped_ when the display gives up or meets an empty array. An object serves one Show
// call, since nothing resets this state.
class FieldDisplay {
 public:
  // The four booleans settle the exceptions for particular attributes once, so the walk only tests
  // flags. Except for class 824 attribute 28, they apply to instance attributes only.
  FieldDisplay(WORD classId, WORD instance, WORD attribute, const BYTE* data, size_t length)
      : in_(data, length),
        classId_(classId),
        instanceFlag_(instance != 0 ? 1 : 0),
        attribute_(attribute),
        properties_(oa_GetAttributeProperties(classId, instanceFlag_, attribute)),
        restAbove126_(classId == 245 && instance != 0 && attribute == 5),
        endsWithData_(classId == 826 && instance != 0 && (attribute == 9 || attribute == 10)),
        lengthFieldLimits_(classId == 826 && instance != 0 && attribute == 10),
        suppressed_((classId == 109 && instance != 0 && attribute == 22) || (classId == 824 && attribute == 28)) {}

  // A chain that starts with a structure marker is walked from index 1, one without from index 0.
  // The index therefore counts the marker too, and it is the member number looked up in the
  // element-count table.
  void Show(const OaFieldDescriptor* first) {
    if ((first->type & kAdfStructure) == 0) {
      Chain(first, 0, 0, nullptr);
      return;
    }
    if ((properties_ & kPropertyArrayList) != 0) {
      oa_WriteDisplayText(indent_, NameOf(*first) + " Array List:");
      ArrayList(first->next);
      return;
    }
    size_t count = first->count;
    // A marker count of 0 means the count must come from elsewhere; if lastLength_ is 0 as well,
    // the debug hook is called and one structure is shown.
    if (count == 0) count = lastLength_;
    if (count == 0) {
      as_DebugStop(kStepShowCalls);
      count = 1;
    }
    for (size_t element = 0; element < count && !stopped_ && !ended_; ++element) {
      if (count == 1)
        oa_WriteDisplayText(indent_, NameOf(*first) + " Structure:");
      else
        oa_WriteDisplayText(indent_, FormatText("%s Structure[%zu]:", NameOf(*first).c_str(), element));
      const size_t before = in_.Position();
      indent_ += 2;
      Chain(first->next, 1, 0, nullptr);
      indent_ -= 2;
      // A pass that took no bytes would repeat unchanged, so the loop ends instead of printing up
      // to 65535 empty headings.
      if (in_.Position() == before) break;
    }
  }
  size_t used() const { return in_.Position(); }

 private:
  bool Step() {
    // The budget is shared by the whole walk, nested groups included, so large counts in the data
    // cannot multiply into endless output. A named single value costs two steps, one in Chain and
    // one in Elementary.
    if (++steps_ <= kAttributeDisplayStepBudget) return true;
    as_DebugStop(kStepShowCalls);
    stopped_ = true;
    return false;
  }

  // The next element's bytes; missing bytes read as 0 and mark the data ended.
  ULONGLONG Read(size_t width, BYTE* bytes) {
    // Clearing all eight bytes gives the text formatters defined input even after a short read.
    // With 3 bytes left and a width of 4, the cursor moves to the end, the result is 0, and the
    // caller still prints that one line before the walk ends.
    std::fill(bytes, bytes + 8, BYTE{0});
    if (!in_.Has(width)) {
      in_.SkipAtMost(in_.Remaining());
      ended_ = true;
      return 0;
    }
    in_.Bytes(bytes, width);
    return LoadLittleEndian(bytes, width);
  }

  // The group argument is null outside counted groups and otherwise supplies the line prefix. A
  // marker inside the chain passes the remaining fields to Group, so the walk must return there or
  // those fields would be shown twice.
  void Chain(const OaFieldDescriptor* field, size_t index, int depth, const GroupPlace* group) {
    for (; field != nullptr && !stopped_ && !ended_ && Step(); field = field->next, ++index) {
      if (endsWithData_ && in_.Remaining() == 0) return;
      // The limit is tested only between fields, so a field that starts before it is still shown
      // whole.
      if (limit_ && in_.Position() >= *limit_) return;
      if ((field->type & kAdfStructure) != 0) {
        Group(*field, index, depth);
        return;
      }
      Field(*field, index, group);
    }
  }

  void Field(const OaFieldDescriptor& field, size_t index, const GroupPlace* group) {
    if ((field.type & kAdfFormal) != 0)
      Formal(field, group);
    else if ((field.type & kAdfArray) != 0)
      Array(field, index, group);
    else
      Elementary(field, group);
  }

  std::string LineName(const OaFieldDescriptor& field, const GroupPlace* group) const {
    // For field Type in repetition 2 of group Port, the name becomes "  Port Type[2]"; a pointer
    // field gets a star before its own name.
    const std::string name = ((field.type & kAdfPointer) != 0 ? "*" : "") + NameOf(field);
    if (group == nullptr) return name;
    return FormatText("  %s %s[%zu]", group->name.c_str(), name.c_str(), group->repetition);
  }

  // The time text an 8-byte or 2-byte value gets under the property flags.
  std::string TimeText(size_t width, const BYTE* bytes) {
    // Must run after Read has taken the value, because the 2-byte case looks back from the cursor.
    // If flags for both base years are set, 1972 wins.
    char text[128] = "";
    if (width == 8 && (properties_ & (kLTimeFrom1972 | kLTimeFrom1970)) != 0) {
      const int code = oa_FormatLTime(text, sizeof text, LoadLittleEndian(bytes, 8), kTimeTextFormat,
                                      (properties_ & kLTimeFrom1972) != 0 ? 1972 : 1970);
      oa_AppendDateTimeResult(text, sizeof text, code);
    } else if (width == 2 && (properties_ & (kDateAndTimeFrom1972 | kDateAndTimeFrom1970)) != 0 &&
               in_.Position() >= kDateAndTimeBytes) {
      BYTE dateAndTime[kDateAndTimeBytes];
      // The 2-byte value is treated as the end of a longer date and time record, so the bytes
      // already passed are read again, without moving the cursor.
      in_.BytesAt(in_.Position() - kDateAndTimeBytes, dateAndTime, sizeof dateAndTime);
      const int code = oa_FormatDateAndTime(text, sizeof text, dateAndTime, kTimeTextFormat,
                                            (properties_ & kDateAndTimeFrom1972) != 0 ? 1972 : 1970);
      oa_AppendDateTimeResult(text, sizeof text, code);
    } else {
      return {};
    }
    return std::string("  ") + text;
  }

  void Elementary(const OaFieldDescriptor& field, const GroupPlace* group) {
    const size_t width = oa_ElementWidth(field.type);
    if (width == 0) return;
    // A template count of 0 means one element here, whereas the conversion's CapacityOf takes it
    // as 128.
    const size_t elements = field.count > 1 ? field.count : 1;
    for (size_t i = 0; i < elements && !stopped_ && Step(); ++i) {
      BYTE bytes[8];
      const ULONGLONG value = Read(width, bytes);
      // Only the low 16 bits are kept, so 0x00010005 counts as 5; an 8-byte value leaves the
      // earlier length in place.
      if (width <= 4) lastLength_ = value & 0xFFFF;
      if (IsUnnamed(field)) {
        // An unnamed value prints no line of its own; it waits as the count for a following field.
        pending_ = value;
        continue;
      }
      std::string name = LineName(field, group);
      if (elements > 1) name += FormatText("[%zu]", i);
      oa_WriteDisplayLine(indent_, name, oa_ElementText(field.type, bytes, width) + TimeText(width, bytes));
      // The limit is an absolute position: if the cursor stands at 4 after a Length of 6, the
      // chain ends once position 10 is reached.
      if (lengthFieldLimits_ && NameOf(field) == "Length") limit_ = in_.Position() + value;
      if (ended_) return;
    }
  }

  // The count the next field takes: a pending count (unnamed value or count prefix), else the last length.
  ULONGLONG TakeCount() {
    // A pending count is used once, and a pending 0 still wins over lastLength_. Without the
    // reset, a later array would take a count meant for an earlier one.
    const ULONGLONG count = pending_.value_or(lastLength_);
    pending_.reset();
    return count;
  }
  std::string TakePrefixText(const std::string& closing) {
    if (!prefixText_) return {};
    std::string text = *prefixText_ + closing;
    prefixText_.reset();
    return text;
  }

  void Array(const OaFieldDescriptor& field, size_t index, const GroupPlace* group) {
    const size_t width = oa_ElementWidth(field.type);
    if (width == 0) return;
    if (IsUnnamed(field)) {
      // A count prefix: the element count of the field that follows.
      BYTE bytes[8];
      const ULONGLONG count = Read(width, bytes);
      if (width <= 4) lastLength_ = count & 0xFFFF;
      pending_ = count;
      // The bracket stays open because the next field decides the ending: a count of 3 becomes
      // "<3>" before a plain array, or "<3 - 16 Bit Words>" before 2-byte bit words.
      prefixText_ = FormatText("<%llu", Wide(count));
      return;
    }
    // The order of these cases matters: one-byte characters and paths are taken first, so a count
    // prefix before them never leads to the bit word or prefixed array display.
    if (width == 1 && IsCharacterType(field.type)) {
      Characters(field, group);
    } else if (field.type == kAdfEpath) {
      Path(field, group);
    } else if (IsCharacterType(field.type) && field.count == 0 && prefixText_) {
      // The words are bits, shown in hexadecimal rather than as characters.
      const std::string head = TakePrefixText(FormatText(" - %zu Bit Words>", width * 8));
      // The change is made on a copy, since the template's descriptor is shared and const. Only
      // the high half of the low type byte changes, for example 0x52 to 0x42, so the element width
      // stays the same.
      OaFieldDescriptor words = field;
      words.type = static_cast<AdfTypeCode>((field.type & ~0xF0) | kHexadecimalBase);
      Elements(words, group, TakeCount(), false, head);
    } else if (prefixText_) {
      const std::string head = TakePrefixText(">");
      Elements(field, group, TakeCount(), false, head);
    } else {
      bool fixedByFirst = false;
      const ULONGLONG count = ArrayCount(field, index, fixedByFirst);
      Elements(field, group, count, fixedByFirst, "");
    }
  }

  // The element count by the array rule of the conversion.
  ULONGLONG ArrayCount(const OaFieldDescriptor& field, size_t index, bool& fixedByFirst) {
    // The count comes from the data if the member has a row in the element-count table, whose
    // value is not used here. Otherwise it comes from a bit count rounded up to bytes, so 17 bits
    // give 3, or from the template. A result of 0 falls back to the held count.
    ULONGLONG count = 0;
    bool fromHeld = false;
    WORD row = 0;
    if (oa_FindElementCount(classId_, instanceFlag_, attribute_, static_cast<WORD>(index), &row)) {
      count = TakeCount();
      fromHeld = true;
    } else if ((properties_ & kPropertyCountInBits) != 0) {
      count = (TakeCount() + 7) / 8;
      fromHeld = true;
    } else {
      count = field.count;
    }
    if (count == 0) {
      count = TakeCount();
      fromHeld = true;
    }
    // Drops a pending count that the template's fixed count made unnecessary, so it cannot reach a
    // later field.
    pending_.reset();
    // Only counts taken from the data take part. If the first array had 3 elements, a later one
    // with a held count of 7 is also shown with 3, its lines named after the field instead of
    // "Data". A count of 0xFFFF is turned into 0 before it is remembered.
    if (fromHeld && (properties_ & kPropertyFirstArrayCount) != 0) {
      if ((properties_ & kPropertyAllOnesIsZero) != 0 && count == 0xFFFF) count = 0;
      if (firstArrayCount_) {
        count = *firstArrayCount_;
        fixedByFirst = true;
      } else {
        firstArrayCount_ = count;
      }
    }
    return count;
  }

  void Elements(const OaFieldDescriptor& field, const GroupPlace* group, ULONGLONG count, bool fixedByFirst,
                const std::string& headValue) {
    const size_t width = oa_ElementWidth(field.type);
    const std::string name = NameOf(field);
    // Inside a group there is no heading line, because the element lines already carry group,
    // field, repetition and index.
    if (group == nullptr)
      oa_WriteDisplayLine(indent_, FormatText("%s[%llu]:", name.c_str(), Wide(count)), headValue);
    if (count == 0) {
      stopped_ = true;  // an empty array ends the attribute
      return;
    }
    for (ULONGLONG i = 0; i < count && !stopped_ && Step(); ++i) {
      BYTE bytes[8];
      Read(width, bytes);
      std::string line;
      if (group != nullptr)
        line = FormatText("  %s %s[%zu][%llu]", group->name.c_str(), name.c_str(), group->repetition, Wide(i));
      else if (fixedByFirst)
        line = FormatText("  %s[%llu]", name.c_str(), Wide(i));
      else
        line = FormatText("  Data[%llu]", Wide(i));
      oa_WriteDisplayLine(indent_, line, oa_ElementText(field.type, bytes, width) + TimeText(width, bytes));
      if (ended_) return;
    }
  }

  void Characters(const OaFieldDescriptor& field, const GroupPlace* group) {
    ULONGLONG count = TakeCount();
    // The prefix is not shown for text, but it must be dropped here or it would head a later
    // array.
    prefixText_.reset();
    // For this attribute a count above 126 is not a length: with 200 given and 20 bytes left, the
    // 20 bytes are shown and the data does not count as cut short.
    if (restAbove126_ && count > kDomainNameLengthLimit) count = in_.Remaining();
    std::string value;
    if (count == 0) {
      value = "<null>";
    } else if (in_.Remaining() == 0) {
      value = "<empty>";
      ended_ = true;
    } else {
      const size_t present = static_cast<size_t>(std::min<ULONGLONG>(count, in_.Remaining()));
      if (present < count) ended_ = true;
      const char* text = reinterpret_cast<const char*>(in_.Here());
      // The text stops at the first zero byte, but the cursor passes the whole counted length, so
      // padding is not read as the next field.
      value = std::string(text, strnlen(text, present));
      in_.SkipAtMost(present);
      // The value is replaced only after the cursor has moved, so the fields behind it still line
      // up.
      if (suppressed_) value = "<suppressed>";
    }
    oa_WriteDisplayLine(indent_, LineName(field, group), value);
  }

  // An encoded path: its size in words first; a zero second byte is a pad byte.
  void Path(const OaFieldDescriptor& field, const GroupPlace* group) {
    BYTE words = 0, second = 1;
    // Both bytes are only looked at, so the size byte appears again as Data[0]. A size of 3 words
    // gives 7 bytes, or 8 when the second byte is 0.
    in_.U8At(in_.Position(), words);
    in_.U8At(in_.Position() + 1, second);
    const size_t length = 2 * size_t{words} + 1 + (second == 0 ? 1 : 0);
    oa_WriteDisplayLine(indent_, FormatText("%s[%zu]:", LineName(field, group).c_str(), length), "");
    for (size_t i = 0; i < length && !stopped_ && Step(); ++i) {
      BYTE byte[8];
      Read(1, byte);
      oa_WriteDisplayLine(indent_, FormatText("  Data[%zu]", i), FormatText("%02x", byte[0]));
      if (ended_) return;
    }
  }

  // A formal type: the last 16-bit value holds the type code and the number of specification bytes after it.
  void Formal(const OaFieldDescriptor& field, const GroupPlace* group) {
    const ULONGLONG held = TakeCount();
    std::vector<BYTE> specification{static_cast<BYTE>(held)};
    char text[kValueTextChars] = "";
    if (!oa_IsElementaryTypeCode(specification[0])) {
      // A held value of 0x02A0 means code 0xA0 with 2 bytes after it; unless the code is
      // elementary, the formatter receives A0, 02 and those two bytes. Limiting the number to what
      // remains keeps the copy below inside the data.
      const size_t following = std::min<size_t>((held >> 8) & 0xFF, in_.Remaining());
      specification.push_back(static_cast<BYTE>(held >> 8));
      specification.insert(specification.end(), in_.Here(), in_.Here() + following);
      in_.SkipAtMost(following);
    }
    oa_FormatDataTypeSpec(text, sizeof text, specification.data(), specification.size(), 0);
    std::string name = LineName(field, group);
    const std::string all = text;
    size_t start = 0;
    // The text is split at semicolons, and only the first line carries the field name. The test at
    // the bottom ensures one line even for an empty text.
    do {
      const size_t end = all.find(';', start);
      oa_WriteDisplayLine(indent_, name, all.substr(start, end == std::string::npos ? end : end - start));
      name.clear();
      start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos && Step());
  }

  // A counted group: the rest of the chain, repeated by the count the property flags select.
  void Group(const OaFieldDescriptor& marker, size_t index, int depth) {
    if ((properties_ & (kGroupCountShownBefore | kGroupCountAsRead)) == 0 || depth >= kAttributeDisplayMaxGroupDepth) {
      as_DebugStop(kStepShowCalls);
      stopped_ = true;
      return;
    }
    const bool shownBefore = (properties_ & kGroupCountShownBefore) != 0;
    const bool plusOne = (properties_ & kPropertyCountPlusOne) != 0;
    // The count is fixed before the loop because the repeated fields overwrite lastLength_. With
    // the count shown before, the as-read flag outranks plus-one, which outranks last-value, and
    // with none of them the marker's own count holds. A length of 4 with plus-one gives 5
    // repetitions.
    ULONGLONG count = marker.count;
    if (!shownBefore)
      count = lastLength_ + (plusOne ? 1 : 0);  // the first field itself is the count
    else if ((properties_ & kGroupCountAsRead) != 0)
      count = lastLength_;
    else if (plusOne)
      count = lastLength_ + 1;
    else if ((properties_ & kGroupCountIsLastValue) != 0)
      count = lastLength_;
    for (ULONGLONG repetition = 0; repetition < count && !stopped_ && !ended_; ++repetition) {
      // A nested group builds its own place, so its lines name the innermost group and repetition
      // only.
      const GroupPlace place{NameOf(marker), static_cast<size_t>(repetition)};
      const size_t before = in_.Position();
      Chain(marker.next, index + 1, depth + 1, &place);
      // Repetitions that take no bytes would never reach the end of the data, so the first one
      // ends the group.
      if (in_.Position() == before) break;
    }
  }

  // An array list: the count field, then as many of the slot fields as it counts.
  void ArrayList(const OaFieldDescriptor* countField) {
    if (countField == nullptr) return;
    const size_t width = oa_ElementWidth(countField->type);
    BYTE bytes[8];
    const ULONGLONG count = width != 0 ? Read(width, bytes) : 0;
    oa_WriteDisplayLine(indent_, FormatText("%s[%llu]:", NameOf(*countField).c_str(), Wide(count)), "");
    const OaFieldDescriptor* slot = countField->next;
    // The slot advances with the counter even past a field of unknown width. With a count of 5 and
    // 3 slots, three lines appear, then the message; the null test in the body must come before
    // the slot is used.
    for (ULONGLONG i = 0; i < count && !stopped_ && !ended_ && Step(); ++i, slot = slot->next) {
      if (slot == nullptr) {
        oa_WriteDisplayText(indent_, "Too many data items! Check array definition!");
        return;
      }
      const size_t slotWidth = oa_ElementWidth(slot->type);
      if (slotWidth == 0) continue;
      Read(slotWidth, bytes);
      oa_WriteDisplayLine(indent_, "  " + NameOf(*slot), oa_ElementText(slot->type, bytes, slotWidth));
    }
  }

  ByteReader in_;
  // Members are initialised in declaration order, so instanceFlag_ must stay ahead of properties_,
  // whose look-up uses it.
  const WORD classId_, instanceFlag_, attribute_, properties_;
  const bool restAbove126_, endsWithData_, lengthFieldLimits_, suppressed_;
  size_t indent_ = 0;
  size_t steps_ = 0;
  // Set by elementary values and count prefixes of up to 4 bytes; array elements and array list
  // slots leave it alone.
  ULONGLONG lastLength_ = 0;
  std::optional<ULONGLONG> pending_;
  std::optional<std::string> prefixText_;
  std::optional<ULONGLONG> firstArrayCount_;
  std::optional<size_t> limit_;
  bool ended_ = false;
  bool stopped_ = false;
};

constexpr WORD kEndOfTable = 0x7FFF;
constexpr WORD kTableMarker = 0x7FFE;

}  // namespace

// Answers the bytes taken from the data, or 0 when the input is refused, the lock is not held or
// the attribute has no template entry. The guard lives until the return, so it covers the template
// look-up and the whole output.
size_t oa_DisplayAttributeData(WORD classId, WORD instance, WORD attribute, const BYTE* data, size_t length) {
  if (data == nullptr || length == 0 || attribute == kEndOfTable || attribute == kTableMarker) return 0;
  AsLockGuard logFile(AsLockGuard::Which::LogFile);
  if (!logFile.Held()) return 0;
  size_t used = 0;
  // Special displays are tried first; the template is used only for attributes they decline.
  if (oa_DisplayOwnAttribute(classId, instance, attribute, data, length, &used)) return used;
  const OaFieldDescriptor* first = as_FindTemplateAttribute(classId, 0, instance != 0 ? 1 : 0, attribute);
  if (first == nullptr) return 0;
  FieldDisplay display(classId, instance, attribute, data, length);
  display.Show(first);
  return display.used();
}
