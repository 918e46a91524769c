// The controller log requests: a forced tag's name, and log entries with their description and extended
// information, in single-byte and in UTF-16 texts.
#include <algorithm>
#include <string>

#include "attributes/ServiceDisplay.h"
#include "attributes/WideText.h"
#include "cip/ByteCursor.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace {

const char* const kNotEnough = "Not enough data supplied!";
const char* const kTooMuch = "Too much data supplied!";

// The log entry record: two texts of 84 bytes, each behind a 16-bit length and two unused bytes.
constexpr size_t kLogEntryBytes = 176;
constexpr size_t kDescriptionLengthAt = 0, kDescriptionAt = 4;
constexpr size_t kInformationLengthAt = 88, kInformationAt = 92;
constexpr size_t kLogEntryTextLimit = 128;  // texts of this length or longer are not shown

// Text limits of the requests, in characters.
constexpr size_t kTagNameCharacters = 128;
constexpr size_t kTagNameBytesLimit = 256;  // a tag name of this many bytes or more is shown empty
constexpr size_t kUnicodeEntryBytesLimit = 502;
constexpr size_t kUnicodeDescriptionCharacters = 63;
constexpr size_t kUnicodeInformationCharacters = 511;

void ShowText(const char* labelFormat, size_t count, const std::string& text) {
  as_OutputLineF("%-28s %s", FormatText(labelFormat, static_cast<int>(count)).c_str(), text.c_str());
}

// A single-byte text of the log entry record, up to a terminator; empty when it is too long or runs past
// the data.
std::string RecordText(ByteReader& record, size_t lengthAt, size_t textAt, WORD* length) {
  *length = 0;
  record.U16At(lengthAt, *length);
  if (*length >= kLogEntryTextLimit || textAt > record.Length() || record.Length() - textAt < *length) return {};
  std::string text(*length, '\0');
  record.BytesAt(textAt, reinterpret_cast<BYTE*>(text.data()), *length);
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

}  // namespace

void oa_DisplayAddControllerLogForce(const BYTE* request, size_t length) {
  if (request == nullptr || length == 0) return;
  ByteReader in(request, length);
  WORD count = 0;
  if (!in.U16(count)) {
    as_OutputLine(kNotEnough);
    as_OutputLine("");
    return;
  }
  const size_t textBytes = 2 * size_t{count};
  std::string text;
  OaWideText tag;
  if (textBytes < kTagNameBytesLimit && in.Has(textBytes)) {
    ByteReader name(request, length);
    oa_ReadWideText(name, &tag);
    text = oa_WideToAnsiText(tag.characters, kTagNameCharacters);
  }
  ShowText("Tag Name[%d]", count, text);
  if (length < 2 + textBytes)
    as_OutputLine(kNotEnough);
  else if (length > 2 + textBytes)
    as_OutputLine(kTooMuch);
  as_OutputLine("");
}

void oa_DisplayCreateControllerLogEntry(const BYTE* request, size_t length) {
  if (request == nullptr || length < kLogEntryBytes) {
    as_OutputLine(kNotEnough);
    return;
  }
  ByteReader record(request, length);
  WORD descriptionLength = 0, informationLength = 0;
  const std::string description = RecordText(record, kDescriptionLengthAt, kDescriptionAt, &descriptionLength);
  const std::string information = RecordText(record, kInformationLengthAt, kInformationAt, &informationLength);
  ShowText("Entry Description[%d]", descriptionLength, description);
  ShowText("Extended Information[%d]", informationLength, information);
  if (length > kLogEntryBytes) as_OutputLine(kTooMuch);
}

void oa_DisplayCreateUnicodeControllerLogEntry(const BYTE* request, size_t length) {
  if (request == nullptr || length == 0 || length > kUnicodeEntryBytesLimit) return;
  ByteReader in(request, length);
  OaWideText description, information;
  const bool complete = oa_ReadWideText(in, &description) && oa_ReadWideText(in, &information);
  ShowText("Entry Description[%d]", description.count,
           oa_WideToAnsiText(description.characters, kUnicodeDescriptionCharacters));
  ShowText("Extended Information[%d]", information.count,
           oa_WideToAnsiText(information.characters, kUnicodeInformationCharacters));
  // Texts that need more bytes than the request carries show nothing of what is missing.
  if (!complete) as_OutputLine(kNotEnough);
  as_OutputLine("");
}
