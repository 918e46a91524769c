/*
 * Turns the bytes of a request or reply into labelled output lines, one field at a time. The
 * readers take their bytes from the caller's ByteReader, whose position is the state they share,
 * so they have to be called in the order of the fields in the data. Numbers pass through Read and
 * strings through the wide-text reader and CharacterText. Most answer whether the field was there,
 * which lets callers chain them with && and stop at the first gap; FileDetails is such a chain and
 * reports nothing back.
 */
#include "attributes/FileManagerFields.h"

#include "attributes/DateTime.h"
#include "attributes/FileManagerDisplay.h"
#include "attributes/WideText.h"
#include "cip/Output.h"
#include "cip/TextFormat.h"

namespace file_manager {

namespace {

// A string read into 520 bytes keeps 259 characters and its terminator.
constexpr size_t kStringCharacters = 259;

// The type behind the pointer decides how many bytes are taken: 2 for a WORD, 8 for a ULONGLONG.
// On failure the variable keeps its earlier value, so callers have to check the result before
// using it.
template <typename T>
bool Read(ByteReader& in, T* value, const char* missing) {
  ULONGLONG wide = 0;
  if (!in.Uint(wide, sizeof(T))) {
    if (missing != nullptr) as_OutputLine(missing);
    return false;
  }
  *value = static_cast<T>(wide);
  return true;
}

// Characters as their low bytes, both bytes when the first character's high byte is set; bytes of 0 are
// left out (they would end the line).
std::string CharacterText(const std::u16string& characters) {
  if (characters.empty()) return "<null>";
  // The first character decides for the whole string. 0x4241 0x0043 gives "ABC", low byte first,
  // with the zero byte skipped; after a first character of 0x0041, the high bytes of later ones
  // are dropped.
  const bool bothBytes = (characters.front() >> 8) != 0;
  std::string text;
  for (char16_t character : characters) {
    if ((character & 0xFF) != 0) text += static_cast<char>(character & 0xFF);
    if (bothBytes && (character >> 8) != 0) text += static_cast<char>(character >> 8);
  }
  return text;
}

std::string TimeText(ULONGLONG value, bool fileTime) {
  char text[128] = "";
  const int code =
      fileTime ? oa_FormatFileTime(text, sizeof text, value, 2) : oa_FormatLTime(text, sizeof text, value, 2, 1970);
  // The formatter's result code is passed on together with the same buffer, so this has to come
  // after the formatting and before the text is returned.
  oa_AppendDateTimeResult(text, sizeof text, code);
  return text;
}

bool FileTime(ByteReader& in, const char* name, const char* missing) {
  ULONGLONG value = 0;
  if (!Read(in, &value, missing)) return false;
  // The two halves together read as one 16-digit number, high half first.
  as_OutputLineF("%-22s0x%08x%08x    %s", name, static_cast<unsigned>(value >> 32), static_cast<unsigned>(value),
                 TimeText(value, true).c_str());
  return true;
}

}  // namespace

// These overloads give other files access to Read while the template itself stays private to this
// one.
bool Value(ByteReader& in, BYTE* value, const char* missing) { return Read(in, value, missing); }
bool Value(ByteReader& in, WORD* value, const char* missing) { return Read(in, value, missing); }
bool Value(ByteReader& in, DWORD* value, const char* missing) { return Read(in, value, missing); }
bool Value(ByteReader& in, ULONGLONG* value, const char* missing) { return Read(in, value, missing); }

bool String(ByteReader& in, const char* labelFormat, Label label, const char* missing) {
  OaWideText text;
  if (!oa_ReadWideTextCut(in, kStringCharacters, &text)) {
    if (missing != nullptr) as_OutputLine(missing);
    return false;
  }
  // The label format has to hold exactly one %d for the count.
  const std::string name = FormatText(labelFormat, text.count);
  // The label is built first and padded afterwards, so the count's digits do not shift the column:
  // "Path Name [5]" has 13 characters and gets 14 blanks before " -- ".
  as_OutputLine(label == Label::Padded ? FormatText("%-27s -- ", name.c_str()).c_str() : name.c_str());
  as_Output(CharacterText(text.characters).c_str());
  return true;
}

bool CodedValue(ByteReader& in, const char* name, const char* missing, ValueText text) {
  DWORD value = 0;
  if (!Read(in, &value, missing)) return false;
  // The text function is called without a null check, so callers have to pass one.
  as_OutputLineF("%-22s0x%08x  %s", name, static_cast<unsigned>(value), text(value).c_str());
  return true;
}

bool HexValue(ByteReader& in, const char* name, const char* missing) {
  DWORD value = 0;
  if (!Read(in, &value, missing)) return false;
  as_OutputLineF("%-22s0x%08x", name, static_cast<unsigned>(value));
  return true;
}

bool GroupedValue(ByteReader& in, const char* name, const char* missing) {
  ULONGLONG value = 0;
  if (!Read(in, &value, missing)) return false;
  as_OutputLineF("%-22s%s", name, oa_ThousandsText(value).c_str());
  return true;
}

bool TimeDateStamp(ByteReader& in) {
  ULONGLONG value = 0;
  // A short stamp ends the caller's chain without a line of its own.
  if (!Read(in, &value, nullptr)) return false;
  as_OutputLineF("%-22s0x%08x%08x    %s", "Time Date Stamp", static_cast<unsigned>(value >> 32),
                 static_cast<unsigned>(value), TimeText(value, false).c_str());
  return true;
}

// A complete set takes 48 bytes, and the fixed name offsets of the Find First and Find Next
// displays rest on that sum. Adding or resizing a field here means changing them too.
void FileDetails(ByteReader& in) {
  // Each part ends the details when it is missing.
  (void)(CodedValue(in, "File Attributes", "No data for File Attributes!",
                    [](DWORD value) { return oa_FileAttributesText(value); }) &&
         FileTime(in, "Creation Time", "No data for Creation Time!") &&
         FileTime(in, "Last Access Time", "No data for Last Access Time!") &&
         FileTime(in, "Last Write Time", "No data for Last Write Time!") &&
         GroupedValue(in, "File Size", "No data for File Size!") &&
         GroupedValue(in, "File Version", "No data for File Version!") &&
         HexValue(in, "File CRC", "No data for File CRC!"));
}

}  // namespace file_manager
