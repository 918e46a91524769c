/*
 * Checks FormatMessage with texts from a string and from the system table, and the LocalAlloc
 * memory that its allocating form hands out. Arguments arrive either as an array of pointer-sized
 * words or as a va_list, and the tests cover both because the same parameter carries them, told
 * apart by a flag. Results go to a caller's buffer or to a new block that the caller releases with
 * LocalFree. Returned counts leave out the terminator, and a refused call returns 0, with the
 * reason in the last error where a test reads it.
 */
#include <gtest/gtest.h>

#include <cstdarg>

#include "kpl/kpltest.h"

namespace {

// FormatMessage's va_list form, as a variadic caller reaches it.
DWORD FromList(DWORD flags, LPCWSTR format, LPWSTR buffer, DWORD size, ...) {
  va_list args;
  va_start(args, size);
  // Without the argument array flag the last parameter is read as a pointer to a va_list, hence
  // the address of the list.
  DWORD n = FormatMessageW(flags, format, 0, 0, buffer, size, &args);
  va_end(args);
  return n;
}

TEST(FormatMessage, HresultAsHexThroughAnArgumentArray) {
  // E_FAIL is negative as a signed 32-bit value. The cast through DWORD keeps it at 0x80004005;
  // widening it directly to a 64-bit word would fill the upper half with ones.
  DWORD_PTR args[] = {static_cast<DWORD_PTR>(static_cast<DWORD>(E_FAIL))};
  LPWSTR text = nullptr;
  // With the allocate flag the buffer parameter is really the address of a pointer that receives
  // the block, which is why it needs the cast.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           u"0x%1!X!", 0, 0, reinterpret_cast<LPWSTR>(&text), 0, reinterpret_cast<va_list*>(args));
  ASSERT_EQ(n, 10u);
  EXPECT_EQ(std::u16string(text), u"0x80004005");
  EXPECT_EQ(LocalFree(text), nullptr);
  args[0] = 1;
  WCHAR buf[16];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"0x%1!X!", 0, 0, buf, 16,
                           reinterpret_cast<va_list*>(args)),
            3u);
  EXPECT_EQ(std::u16string(buf), u"0x1");
}

TEST(FormatMessage, InsertsEscapesAndVaList) {
  WCHAR buf[64];
  // %n gives CR LF, %. and %! give the bare character, and %0 ends the message, so "ignored" is
  // dropped. That makes 8 characters up to the percent sign, 2 for the line break and 6 for ".!
  // end": 16.
  EXPECT_EQ(FromList(FORMAT_MESSAGE_FROM_STRING, u"%2 %1: %3!d!%%%n%.%!% end%0ignored", buf, 64, u"a", u"b", 42), 16u);
  EXPECT_EQ(std::u16string(buf), u"b a: 42%\r\n.! end");
  // The same insert is used twice with different layouts: width 5 pads on the left, while -3.1
  // keeps one character and pads on the right to three.
  EXPECT_EQ(FromList(FORMAT_MESSAGE_FROM_STRING, u"[%1!5s!|%1!-3.1s!]", buf, 64, u"xy"), 11u);
  EXPECT_EQ(std::u16string(buf), u"[   xy|x  ]");
  // Ignored inserts are copied as they stand, so no arguments are needed, yet %n is still turned
  // into a line break: 12 + 2 characters.
  EXPECT_EQ(FromList(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"%1 and %2!d!%n", buf, 64), 14u);
  EXPECT_EQ(std::u16string(buf), u"%1 and %2!d!\r\n");
  // Inserts without any arguments: refused.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1", 0, 0, buf, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"plain", 0, 0, buf, 64, nullptr), 5u);
}

TEST(FormatMessage, UnsupportedInsertsBecomePercentQuestion) {
  // Emptied first so that the count below covers this call alone.
  kpl::test::clearJournal();
  WCHAR buf[64];
  DWORD_PTR args[] = {1, 2};
  // A floating-point type, a width taken from an argument and a missing closing '!' are each
  // replaced by "%?". Three replacements and two spaces give 8.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%1!f! %2!*d! %1!d", 0, 0, buf,
                           64, reinterpret_cast<va_list*>(args)),
            8u);
  EXPECT_EQ(std::u16string(buf), u"%? %? %?");
  // Each match adds 1, so this asks for one entry for the whole call, although three inserts were
  // replaced.
  int entries = 0;
  for (const auto& e : kpl::test::journal()) entries += e.category == "format" && e.api == "FormatMessageW";
  EXPECT_EQ(entries, 1);
}

TEST(FormatMessage, SystemTextsAndBufferRules) {
  // E_INVALIDARG is 0x80070057, an HRESULT that wraps Win32 error 87, and gets that error's text.
  // E_FAIL wraps none and has a text of its own.
  struct Case { DWORD code; const char16_t* text; } cases[] = {
      {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
      {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
      {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.\r\n"},
      {ERROR_NO_UNICODE_TRANSLATION,
       u"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
      {static_cast<DWORD>(E_INVALIDARG), u"The parameter is incorrect.\r\n"},
      {static_cast<DWORD>(E_FAIL), u"Unspecified error\r\n"},
  };
  for (const Case& c : cases) {
    LPWSTR text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, c.code, GetUserDefaultLangID(), reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr) << c.code;
    EXPECT_EQ(std::u16string(text), c.text);
    EXPECT_EQ(n, wcslen(c.text));
    LocalFree(text);
  }
  WCHAR buf[64];
  // Starts as a non-null value so that the check for null proves the failing call wrote to it.
  LPWSTR none = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 0xDEAD, 0,
                           reinterpret_cast<LPWSTR>(&none), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(none, nullptr);  // safe to LocalFree
  LPWSTR empty = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, u"%0ignored", 0, 0,
                           reinterpret_cast<LPWSTR>(&empty), 0, nullptr),
            0u);
  EXPECT_EQ(empty, nullptr);  // an empty message allocates nothing
  // 0x07 with sublanguage 1 is German. A language without system texts is an error; there is no
  // fallback to English.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, MAKELANGID(0x07, 1), buf, 64,
                           nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  // The width mask removes the line break at the end, leaving 17 of the 19 characters.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_ACCESS_DENIED, 0,
                           buf, 64, nullptr),
            17u);
  EXPECT_EQ(std::u16string(buf), u"Access is denied.");
  // The text has 19 characters, so 19 units lack room for the terminator and 20 are just enough.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buf, 19, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buf, 20, nullptr), 19u);

  char narrow[64];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_PATH_NOT_FOUND, 0, narrow, 64, nullptr), 44u);
  EXPECT_STREQ(narrow, "The system cannot find the path specified.\r\n");
  // In the narrow form a plain %1 reads its word as a pointer to narrow text.
  DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("file"), 3};
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1 #%2!u!", 0, 0, narrow, 64,
                           reinterpret_cast<va_list*>(args)),
            7u);
  EXPECT_STREQ(narrow, "file #3");
}

TEST(LocalHeap, FixedMemoryOnly) {
  // LPTR asks for fixed and zeroed memory, so the result is used directly as a pointer.
  auto* p = static_cast<unsigned char*>(LocalAlloc(LPTR, 16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(LocalFree(p), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
