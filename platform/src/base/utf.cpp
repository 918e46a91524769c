/*
 * Converts between UTF-8 and UTF-16 with one worker for each direction, Encode and Decode. The
 * public functions only pick the mode: the plain pair replaces malformed input with U+FFFD and
 * carries on, the strict pair stops at the first fault and returns false. Both workers copy runs
 * of ASCII in bulk and take one code point at a time between them.
 */
#include "kpl/base/utf.h"

#include <type_traits>

namespace kpl {
namespace {
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // For 0x1F600 this leaves 0xF600: the upper bits 0x3D give 0xD83D, the lower ten bits 0x200
    // give 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// The end of the run of ASCII units that starts at `from`.
template <typename Unit>
size_t AsciiRun(std::basic_string_view<Unit> in, size_t from) {
  // Units are compared as unsigned: where char is signed, byte 0xC3 would be negative and pass for
  // ASCII.
  const Unit* units = in.data();
  const size_t size = in.size();
  while (from < size && static_cast<std::make_unsigned_t<Unit>>(units[from]) < 0x80) ++from;
  return from;
}

// Converts; returns false at the first malformed unit when strict, else replaces it.
bool Encode(std::u16string_view in, std::string& out, bool strict) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Most text is ASCII: a run of it is copied in one step rather than a character at a time.
    const size_t ascii = AsciiRun(in, i);
    if (ascii > i) {
      const size_t at = out.size();
      out.resize(at + (ascii - i));
      for (char* to = out.data() + at; i < ascii; ++i) *to++ = static_cast<char>(in[i]);
      // The run reached the end of the input, so there is no unit at i to read below.
      if (i == in.size()) break;
    }
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      // Steps over the low surrogate; the loop's own increment passes the high one.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // On a strict failure out keeps what was converted before the fault, so callers must go by
      // the result.
      if (strict) return false;
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return true;
}

bool Decode(std::string_view in, std::u16string& out, bool strict) {
  out.clear();
  // Enough for the whole result: no sequence yields more units than it has bytes, and a
  // replacement uses up at least one byte.
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const size_t ascii = AsciiRun(in, i);
    if (ascii > i) {
      const size_t at = out.size();
      out.resize(at + (ascii - i));
      for (char16_t* to = out.data() + at; i < ascii; ++i) *to++ = static_cast<unsigned char>(in[i]);
      continue;
    }
    unsigned char b = static_cast<unsigned char>(in[i]);
    char32_t cp;
    size_t extra;
    // The smallest code point a sequence of this length may carry, which rules out overlong forms:
    // C0 80 decodes to 0, below 0x80.
    char32_t minimum;
    if (b < 0x80) {
      cp = b; extra = 0; minimum = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F; extra = 1; minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F; extra = 2; minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07; extra = 3; minimum = 0x10000;
    } else {
      if (strict) return false;
      AppendUtf16(out, 0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    size_t j = 1;
    for (; ok && j <= extra; ++j) {
      if (i + j >= in.size()) { ok = false; break; }
      unsigned char c = static_cast<unsigned char>(in[i + j]);
      if ((c & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      if (strict) return false;
      AppendUtf16(out, 0xFFFD);
      // j counts the lead byte and the continuation bytes accepted, so the byte that broke the
      // sequence is read again. E2 82 41 fails at j = 2 and gives one U+FFFD, then "A".
      i += (j > 1) ? j : 1;
      continue;
    }
    AppendUtf16(out, cp);
    i += extra + 1;
  }
  return true;
}
}  // namespace

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  Encode(text, out, false);
  return out;
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  Decode(text, out, false);
  return out;
}

bool Utf8FromUtf16Strict(std::u16string_view text, std::string& out) { return Encode(text, out, true); }
bool Utf16FromUtf8Strict(std::string_view text, std::u16string& out) { return Decode(text, out, true); }
}  // namespace kpl
