/*
 * Reads counted wide texts through a bounded reader and makes narrow display text from wide texts
 * and numbers. The full read is the cut read without a limit, and the buffer form of the thousands
 * text copies the string form. Both functions that fill a caller's buffer check its room first and
 * write no partial text.
 */
#include "attributes/WideText.h"

#include <cstring>
#include <vector>

#include "cip/TextConversion.h"

bool oa_ReadWideText(ByteReader& in, OaWideText* text) { return oa_ReadWideTextCut(in, static_cast<size_t>(-1), text); }

bool oa_ReadWideTextCut(ByteReader& in, size_t limit, OaWideText* text) {
  text->count = 0;
  text->characters.clear();
  // Checked for the whole text at once, so the reads below cannot fail halfway.
  if (!in.U16(text->count) || !in.Has(2 * size_t{text->count})) return false;
  const size_t kept = text->count < limit ? text->count : limit;
  for (size_t i = 0; i < text->count; ++i) {
    WORD character = 0;
    in.U16(character);
    if (i < kept) text->characters.push_back(static_cast<char16_t>(character));
  }
  return true;
}

std::string oa_WideToAnsiText(const std::u16string& text, size_t maxCharacters) {
  // The cut at the first 0 comes before the length check, so only characters ahead of it count
  // against the maximum.
  std::u16string terminated = text.substr(0, text.find(u'\0'));
  if (terminated.empty() || terminated.size() > maxCharacters) return {};
  // Room for the widest encoding of every character.
  std::vector<char> converted(4 * terminated.size() + 1, '\0');
  if (as_WideToAnsi(terminated.c_str(), converted.data(), converted.size()) == 0) return {};
  return std::string(converted.data(), strnlen(converted.data(), converted.size()));
}

size_t oa_WideToAscii(char* buffer, size_t* size, const WCHAR* text) {
  if (size == nullptr) return 0;
  size_t length = 0;
  if (text != nullptr)
    while (text[length] != 0) ++length;
  if (buffer == nullptr || *size < length + 1) {
    *size = length + 1;
    return 0;
  }
  for (size_t i = 0; i < length; ++i) buffer[i] = text[i] < 127 ? static_cast<char>(text[i]) : '?';
  buffer[length] = '\0';
  return length;
}

std::string oa_ThousandsText(ULONGLONG value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // For 1234567, commas go in before index 1 (6 digits left) and index 4 (3 left).
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

int oa_FormatThousands(char* buffer, size_t* size, ULONGLONG value) {
  if (size == nullptr) return 1;
  const std::string text = oa_ThousandsText(value);
  const size_t needed = text.size() + 1;
  // Compared before `*size` is overwritten with the room needed.
  const bool fits = buffer != nullptr && *size >= needed;
  *size = needed;
  if (!fits) return 1;
  std::memcpy(buffer, text.c_str(), needed);
  return 0;
}
