/*
 * Converts between hexadecimal path text and path bytes. Parsing checks the whole text first and
 * allocates only once the byte count is known; formatting computes the required length first and
 * writes nothing if the buffer is too short.
 */
#include "messaging/PathText.h"

#include <cstring>
#include <new>

#include "cip/HexDigits.h"
#include "messaging/ResultCodes.h"

namespace {

// Three characters a byte: two digits and a blank (the last blank may be there or not).
constexpr size_t kMaxPathTextLength = 3 * kMaxPathBytes;

// The number of bytes of a well-formed path text, or 0 when the text is malformed.
size_t CountPathTextBytes(const char* text, size_t length) {
  size_t count = 0;
  for (size_t i = 0; i < length;) {
    // A lone digit at the end fails here. "01 00" and "01 00 " both count 2 bytes, as the loop
    // ends after a pair or after its blank.
    if (i + 1 >= length || HexDigitValue(text[i]) < 0 || HexDigitValue(text[i + 1]) < 0) return 0;
    ++count;
    i += 2;
    if (i == length) break;
    if (text[i] != ' ') return 0;
    ++i;
  }
  return count <= kMaxPathBytes ? count : 0;
}

}  // namespace

HRESULT PathTextToBytes(const char* text, PathBytes& bytes) {
  if (text == nullptr) return E_INVALIDARG;
  // The scan stops one character past the limit, enough to tell that a text is too long.
  const size_t length = strnlen(text, kMaxPathTextLength + 1);
  if (length < 2 || length > kMaxPathTextLength) return TzE_COMM_BADPATH;
  const size_t count = CountPathTextBytes(text, length);
  if (count == 0) return TzE_COMM_BADPATH;
  try {
    // Parsing into a separate vector leaves the caller's bytes untouched if the allocation fails.
    // The check above guarantees that pair i starts at 3 * i.
    PathBytes parsed(count);
    for (size_t i = 0; i < count; ++i)
      parsed[i] = static_cast<BYTE>(HexDigitValue(text[3 * i]) << 4 | HexDigitValue(text[3 * i + 1]));
    bytes.swap(parsed);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The terminator takes the place of the last blank: 4 bytes need 12 characters, 11 visible ones
// and the terminator.
size_t PathTextLength(size_t byteCount) { return byteCount == 0 ? 1 : 3 * byteCount; }

HRESULT PathBytesToText(std::span<const BYTE> bytes, char* text, size_t& length) {
  if (text == nullptr) return E_INVALIDARG;
  const size_t required = PathTextLength(bytes.size());
  if (length < required) {
    length = required;
    return TzE_COMM_BUFFERTOOSMALL;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  char* out = text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) *out++ = ' ';
    *out++ = kDigits[bytes[i] >> 4];
    *out++ = kDigits[bytes[i] & 0x0F];
  }
  *out = '\0';
  length = required;
  return S_OK;
}

std::string FormatPathText(std::span<const BYTE> bytes) {
  std::string text(PathTextLength(bytes.size()), '\0');
  size_t length = text.size();
  PathBytesToText(bytes, text.data(), length);
  // Drops the terminator, which the length includes.
  text.resize(length - 1);
  return text;
}
