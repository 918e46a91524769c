/*
 * Writes bytes, reply statuses and template rows to the trace in readable form. A status dump
 * reads the reply through a bounds-checked reader, prints the general status, interprets the
 * extended words as that status requires, and then walks the remaining bytes word by word.
 * StatusWriter carries the output mode and the character count through such a dump. The attribute
 * list dump splits its data into single statuses and hands each failure to the same status dump.
 */
#include "cip/TraceDumps.h"

#include "attributes/TemplateStore.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "cip/ByteCursor.h"
#include "cip/CipConstants.h"
#include "cip/ClassNames.h"
#include "cip/ClassRevisions.h"
#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "cip/StatusTexts.h"
#include "cip/TextFormat.h"

namespace {

constexpr size_t kBytesPerLine = 25;
constexpr size_t kLargestStatusLength = 32768;
// Marks an attribute or element number that the caller does not know.
constexpr WORD kNoNumber = 0xFFFF;

// One dump at a time, so that the lines of two threads never mix.
std::mutex g_hexDumpMutex;

// Characters written by one status dump; texts go out raw, hex dumps through the mode check.
class StatusWriter {
 public:
  // The mode is taken once, so line layout and character count follow the same mode for the whole
  // dump.
  explicit StatusWriter(WORD mode) : mode_(mode) {}
  void Text(const std::string& text) {
    as_Output(text.c_str());
    written_ += text.size();
  }
  // A status text: on a new line in mode 0, else following on the same line.
  void ExtendedText(const char* text) { Text(FormatText(mode_ == 0 ? "\r\n%s" : " %s", text)); }
  // Hex dumps reach the trace only in a mode other than 0.
  void Hex(const BYTE* bytes, size_t count) {
    // as_DumpStatusHex answers the characters formed even in mode 0, where none go out, hence the
    // check before counting them.
    const size_t formed = as_DumpStatusHex(bytes, count);
    if (mode_ != 0) written_ += formed;
  }
  WORD mode() const { return mode_; }
  size_t written() const { return written_; }

 private:
  WORD mode_;
  size_t written_ = 0;
};

// Steps 2's special lines when the reply has no extended text.
void WriteWithoutExtendedText(StatusWriter& out, ByteReader& reply, BYTE general, WORD number,
                              WORD classId, WORD requestService) {
  // More than 4 bytes means status, size, the 16-bit count and at least one value status. For 0A
  // 00 03 00 00 09 00 the count is 3 and the text names status 09 at index 1.
  if (as_IsMetadataValueError(general, classId, requestService) && reply.Length() > 4) {
    // A list of status bytes: a count after the status header, then one byte per value.
    WORD count = 0;
    reply.U16At(2, count);
    BYTE value = 0;
    // Ends at the count or at the end of the reply, whichever comes first.
    for (size_t i = 0; i < count && reply.U8At(4 + i, value); ++i) {
      if (value == 0) continue;
      // Class and service 0 keep a nested 0x0A from getting the metadata text again.
      out.Text(FormatText(" - %02x %s at Metadata Value Structure[%d] ", value,
                          as_GetGeneralStatusText(value, 0, 0), static_cast<int>(i)));
      // Only the first failing value is reported.
      break;
    }
  }
  if ((general == cip::status::kInvalidAttributeValue || general == cip::status::kAttributeNotSettable ||
       general == cip::status::kAttributeNotSupported) &&
      number != kNoNumber)
    out.Text(FormatText(" at Number %d ", number));
}

}  // namespace

size_t as_DumpHexBlock(char marker, const BYTE* bytes, size_t count) {
  if (bytes == nullptr || count == 0) return 0;
  std::lock_guard<std::mutex> lock(g_hexDumpMutex);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Three characters per byte plus four for each line's lead: 26 bytes take two lines, 26 * 3 + 2
  // * 4 = 86.
  text.reserve(count * 3 + (count / kBytesPerLine + 1) * 4);
  for (size_t i = 0; i < count; ++i) {
    if (marker != 0 && i % kBytesPerLine == 0) {
      text += "\r\n";
      if (i == 0) {
        text += marker;
        text += ':';
      } else {
        text += "  ";
      }
    }
    text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  as_OutputIfModeSet(text.c_str());
  return text.size();
}

size_t as_DumpStatusHex(const BYTE* bytes, size_t count) { return as_DumpHexBlock('E', bytes, count); }

size_t as_Dump_STSEXT_Errors(const BYTE* status, size_t length, WORD number, WORD classId, WORD requestService) {
  ByteReader reply(status, length);
  BYTE general = 0;
  // An empty reply or a successful status writes nothing.
  if (!reply.U8At(0, general) || general == 0) return 0;
  StatusWriter out(as_GetOutputMode());
  out.Hex(status, 1);
  const char* generalText = as_GetGeneralStatusText(general, classId, requestService);
  out.Text(out.mode() == 0 ? std::string(generalText) : std::string(" ") + generalText);

  BYTE extendedSize = 0;
  // An oversized or one-byte reply gets its general status only.
  if (length > kLargestStatusLength || !reply.U8At(1, extendedSize)) return out.written();
  // For these two statuses a single extended word is the attribute number, not an error code: 0E
  // 01 07 00 ends in "at Number 7". It replaces the caller's number.
  if (extendedSize == 0 || (extendedSize == 1 && (general == cip::status::kAttributeNotSettable ||
                                                    general == cip::status::kAttributeNotSupported))) {
    WORD word = 0;
    if (extendedSize == 1 && reply.U16At(2, word)) number = word;
    WriteWithoutExtendedText(out, reply, general, number, classId, requestService);
    return out.written();
  }

  WORD first = 0;
  if (!reply.U16At(2, first)) return out.written();  // the extended status is not there
  // Grows only after a further word was read, so it cannot pass the end of the reply.
  size_t consumed = 4;                                // status, size and the first word
  std::string text;
  const std::string errorLead = out.mode() == 0 ? "\r\nError " : " - ";
  if (general == cip::status::kInvalidAttributeValue) {
    WORD attribute = number, value = first;
    // With two words the first is the attribute and the second the value: 09 02 05 00 34 12 is
    // attribute 5, value 1234. A single word is the value, and the attribute is the caller's
    // number.
    if (extendedSize > 1 && reply.U16At(4, value)) {
      attribute = first;
      consumed = 6;
    }
    text = FormatText(out.mode() == 0 ? "\r\nError at Attribute Number %d Value %04x"
                                      : " - at Attribute Number %d Value %04x",
                      attribute, value);
  } else if (general == cip::status::kInvalidAttributeValueList) {
    const bool numberKnown = number != kNoNumber;
    // The caller's number has priority; without one the first word is taken as the attribute.
    const WORD attribute = numberKnown ? number : first;
    WORD second = 0;
    text = errorLead + "at Attribute Number ";
    if (extendedSize > 1 && reply.U16At(4, second)) {
      consumed = 6;
      // The second word is either a general status, shown as text, or the refused value, shown in
      // hex.
      text += second == cip::status::kInvalidAttributeValue
                  ? FormatText("%d %s", attribute, as_GetGeneralStatusText(cip::status::kInvalidAttributeValue, 0, 0))
                          : FormatText("%d Value %04x", attribute, second);
    } else if (numberKnown) {
      text += FormatText("%d Value %04x", attribute, first);
    } else {
      text += FormatText("%d", attribute);
    }
  } else {
    const char* extendedText = as_GetExtendedStatusText(general, first);
    const bool pathError =
        general == cip::status::kPathSegmentError || general == cip::status::kPathDestinationUnknown;
    // For a path error a single nonzero word is a position in the path, so the table text would
    // mislead.
    if (pathError && extendedSize == 1 && first != 0) {
      extendedText = "Zero Based Word Offset";
    } else if (pathError && extendedSize >= 2) {
      out.Text("\r\nERROR: as_Dump_STSEXT_Errors() - GEN STS = 4 or 5 and EXT SIZE >= 2!");
      as_DebugStop(kStepShowCalls);
    } else if ((general == cip::status::kObjectStateConflict || general == cip::status::kDeviceStateConflict) &&
               extendedSize == 1 &&
               !as_IsExtendedStatusDefined(general, first)) {
      // A lone word without a text of its own is shown as the state that caused the conflict.
      extendedText = "State Value";
    }
    text = FormatText(out.mode() == 0 ? "\r\n%s" : " %s", extendedText);
    if (first == 0x201C && number != kNoNumber) text += FormatText(" at Number %d ", number);
    // The semaphore errors can be followed by the class and instance of the holder: words 2019,
    // 0068, 0002 name class 0x68, instance 2.
    if (first == 0x2019 || first == 0x201A) {
      WORD lockedClass = 0, instance = 0;
      if (reply.U16At(4, lockedClass)) consumed = 6;
      if (reply.U16At(6, instance)) consumed = 8;
      if (extendedSize > 1)
        text += FormatText(" by %s Instance %d ", as_ClassNameOrNumber(lockedClass).c_str(), instance);
    }
  }
  out.Hex(status + 2, consumed - 2);
  out.Text(text);

  // What follows this code is not decoded as status words.
  if (first == 0x020F) return out.written();
  // What follows, word by word, each with its extended text; a single last byte as an extra byte.
  size_t offset = consumed;
  // Runs to the end of the reply, not just of the extended status. With 4 bytes consumed and a
  // length of 9, words are read at 4 and 6 and the extra byte at 8.
  for (; offset + 2 <= length; offset += 2) {
    WORD word = 0;
    reply.U16At(offset, word);
    out.Hex(status + offset, 2);
    out.ExtendedText(as_GetExtendedStatusText(general, word));
  }
  if (offset < length) {
    out.Hex(status + offset, 1);
    out.ExtendedText("*Extra Byte*");
  }
  return out.written();
}

void as_DumpAttributeStatusList(const BYTE* data, size_t length) {
  ByteReader list(data, length);
  WORD count = 0;
  if (!list.U16(count)) return;
  // Four bytes are the smallest entry: number, general status and extended size.
  for (WORD walked = 0; walked < count && list.Has(4); ++walked) {
    WORD attribute = 0;
    BYTE general = 0, extendedWords = 0;
    list.U16(attribute);
    const BYTE* status = list.Here();
    // Reads ahead without moving, so that the skip below covers the status from its first byte.
    list.U8At(list.Position(), general);
    list.U8At(list.Position() + 1, extendedWords);
    // The attribute's status ends after its extended words; a status cut short ends at the data's end.
    const size_t statusLength = list.SkipAtMost(2 + 2 * size_t{extendedWords});
    if (general != 0) as_Dump_STSEXT_Errors(status, statusLength, attribute, 0, 0);
  }
}

void as_DumpClassTemplate(const ApTemplateRow* row) {
  if (row == nullptr) return;
  const OaClassTemplate* block = row->block;
  auto address = [](const void* p) {
    return FormatText("%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  };
  const WORD flag = as_BeginTemporaryOutput();
  // A row without a template prints zero addresses.
  as_OutputLine(FormatText("%-40s%4d %s %s %s %4d", row->name, row->classId, address(block).c_str(),
                           address(block != nullptr ? block->classTable : nullptr).c_str(),
                           address(block != nullptr ? block->instanceTable : nullptr).c_str(),
                           static_cast<int>(row->cachedInstanceSize))
                    .c_str());
  as_EndTemporaryOutput(flag);
}
