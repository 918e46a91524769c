/*
 * Converts text between the ANSI code page, UTF-16 and UTF-8 through the platform's conversion
 * calls. ToWide and FromWide do the work for a given code page, and the public functions only
 * choose the code pages. Recode joins the two for conversions between the byte encodings.
 */
#include "cip/TextConversion.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "cip/DebugStop.h"
#include "cip/Output.h"
#include "kpl/base/errors.h"
#include "kpl/base/utf.h"
#include "kpl/text/codepage.h"

namespace {

// The platform calls take int lengths, so a larger size is capped at INT_MAX instead of turning
// negative.
int BoundedLength(size_t length) { return length > INT_MAX ? INT_MAX : static_cast<int>(length); }

int ToWide(UINT codePage, const char* text, WCHAR* wide, size_t sizeBytes) {
  // An odd byte count is rounded down: 7 bytes hold 3 units, of which 2 are for text.
  const size_t chars = sizeBytes / sizeof(WCHAR);
  // Also supplies the terminator: given an explicit input length, the platform call does not write
  // one.
  if (wide != nullptr && chars != 0) std::memset(wide, 0, chars * sizeof(WCHAR));
  if (text == nullptr || *text == '\0' || wide == nullptr || chars == 0) return 0;
  const int inputLength = BoundedLength(std::strlen(text));
  const int room = BoundedLength(chars - 1);
  // Makes malformed UTF-8 fail instead of being replaced silently.
  const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  // A target size of 0 would make the call answer the needed length instead of converting, so a
  // buffer with room for the terminator only goes straight to the error branch.
  const int count = room == 0 ? 0 : MultiByteToWideChar(codePage, flags, text, inputLength, wide, room);
  if (count == 0) {
    // Fetched before the trace calls, which could change the thread's last error.
    const DWORD error = room == 0 ? static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER) : GetLastError();
    as_OutputLineF("ERROR: MultiByteToWideChar() - 0x%08x", static_cast<unsigned>(error));
    as_OutputLineF("       MultiByteStr = %d characters - WideCharBuffer = %d characters", inputLength,
                   static_cast<int>(chars));
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  if (kpl::WideLength(wide) != static_cast<size_t>(count)) as_DebugStop(kStepShowCalls);
  return count;
}

int FromWide(UINT codePage, const WCHAR* wide, char* text, size_t size) {
  if (text != nullptr && size != 0) std::memset(text, 0, size);
  if (wide == nullptr || *wide == 0 || text == nullptr || size == 0) return 0;
  const int inputLength = BoundedLength(kpl::WideLength(wide));
  const int room = BoundedLength(size - 1);
  const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
  const int count =
      room == 0 ? 0 : WideCharToMultiByte(codePage, flags, wide, inputLength, text, room, nullptr, nullptr);
  if (count == 0) {
    const DWORD error = room == 0 ? static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER) : GetLastError();
    as_OutputLineF("ERROR: WideCharToMultiByte() - 0x%08x", static_cast<unsigned>(error));
    as_OutputLineF("       WideCharStr = %d characters - MultiByteBuffer = %d characters", inputLength,
                   static_cast<int>(size));
    as_DebugStop(kStepShowCalls);
    return 0;
  }
  if (codePage != CP_UTF8 && std::strlen(text) != static_cast<size_t>(count)) as_DebugStop(kStepShowCalls);
  return count;
}

// The text through a UTF-16 buffer of 2 x length + 2 bytes.
int Recode(UINT from, UINT to, const char* text, char* out, size_t size) {
  if (out != nullptr && size != 0) std::memset(out, 0, size);
  if (text == nullptr || *text == '\0') return 0;
  std::vector<WCHAR> wide;
  try {
    // One unit per input byte is enough from UTF-8: up to three bytes give one unit and four bytes
    // give two. The extra unit is the terminator.
    wide.resize(std::strlen(text) + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // On failure the output is still empty from the clearing above.
  if (ToWide(from, text, wide.data(), wide.size() * sizeof(WCHAR)) == 0) return 0;
  return FromWide(to, wide.data(), out, size);
}

}  // namespace

int as_AnsiToWide(const char* text, WCHAR* wide, size_t sizeBytes) { return ToWide(CP_ACP, text, wide, sizeBytes); }
int as_Utf8ToWide(const char* text, WCHAR* wide, size_t sizeBytes) { return ToWide(CP_UTF8, text, wide, sizeBytes); }
int as_WideToAnsi(const WCHAR* wide, char* text, size_t size) { return FromWide(CP_ACP, wide, text, size); }
int as_WideToUtf8(const WCHAR* wide, char* text, size_t size) { return FromWide(CP_UTF8, wide, text, size); }
int as_AnsiToUtf8(const char* text, char* utf8, size_t size) { return Recode(CP_ACP, CP_UTF8, text, utf8, size); }
int as_Utf8ToAnsi(const char* utf8, char* text, size_t size) { return Recode(CP_UTF8, CP_ACP, utf8, text, size); }
