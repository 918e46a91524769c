// The host's prompt table: its data file, locales with the English fallback, and malformed files.
#include <gtest/gtest.h>

#include "PromptTable.h"
#include "kpl/kpltest.h"

namespace {

using host::Prompt;
using host::PromptTable;

// Feeds prompt tables to the parser, first from memory and then from a file, and checks what can
// be found afterwards. This text is the well-formed sample the tests share. It mixes a byte order
// mark, comments, leading blanks, escapes, a negative id, a CRLF line end and hexadecimal numbers,
// so changing a line here affects the expectations below.
constexpr char kTable[] =
    "\xEF\xBB\xBF# prompts\n"
    "[1033]\n"
    "2 \"The value is empty.\" \"Host.chm\" 1002\n"
    "  3 \"%1 is \\\"bad\\\".\"   # a comment\n"
    "-4 \"Tab\\there\\nand \\u00e9\" \"Host.chm\" 0x10\r\n"
    "\n"
    "[0x407]\n"
    "2 \"Der Wert ist leer.\" \"Host.chm\" 1002\n";

TEST(PromptTableTest, PromptsByLocaleWithEnglishAsFallback) {
  PromptTable table;
  std::string error;
  ASSERT_TRUE(table.Parse(kTable, &error)) << error;
  const Prompt* empty = table.Find(1033, 2);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text, u"The value is empty.");
  EXPECT_EQ(empty->helpFile, u"Host.chm");
  EXPECT_EQ(empty->helpContext, 1002);
  const Prompt* quoted = table.Find(1033, 3);
  ASSERT_NE(quoted, nullptr);
  EXPECT_EQ(quoted->text, u"%1 is \"bad\".");
  // The line for prompt 3 ends after its text, so the help file is empty and the context 0; the
  // trailing comment is skipped.
  EXPECT_EQ(quoted->helpFile, u"");
  EXPECT_EQ(quoted->helpContext, 0);
  const Prompt* escaped = table.Find(1033, -4);
  ASSERT_NE(escaped, nullptr);
  EXPECT_EQ(escaped->text, u"Tab\there\nand \u00e9");
  // The context is written 0x10, which is read as hexadecimal: 16.
  EXPECT_EQ(escaped->helpContext, 16);

  // The section is headed [0x407], and 0x407 is 1031, so a hexadecimal heading is found by its
  // number.
  EXPECT_EQ(table.Find(1031, 2)->text, u"Der Wert ist leer.");
  // Pointers are compared: the fallback returns the English entry itself, not a copy.
  EXPECT_EQ(table.Find(1031, 3), quoted);  // not in German: English
  EXPECT_EQ(table.Find(1036, 2), empty);   // no French at all
  EXPECT_EQ(table.Find(1033, 5), nullptr);
}

TEST(PromptTableTest, MalformedFilesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"2 \"before any locale\"\n", "line 1: a prompt before the first [locale]"},
      {"[1033\n", "line 1: a locale is written [id]"},
      {"[0]\n", "line 1: a locale is written [id]"},
      {"[1033]\n[1033]\n", "line 2: the locale comes twice"},
      {"[1033]\nx \"text\"\n", "line 2: a prompt id is expected"},
      {"[1033]\n4294967296 \"text\"\n", "line 2: a prompt id is expected"},
      {"[1033]\n2 text\n", "line 2: a quoted text is expected"},
      {"[1033]\n2 \"open\n", "line 2: text without closing quote"},
      {"[1033]\n2 \"\\x\"\n", "line 2: unknown escape \\x"},
      {"[1033]\n2 \"\\uD800\"\n", "line 2: \\u needs four hex digits of a character"},
      {"[1033]\n2 \"a\" \"Help.chm\"\n", "line 2: a help context is expected"},
      {"[1033]\n2 \"a\" \"..\\\\Other\\\\Help.chm\" 1\n", "line 2: a help file is a name in the host's folder"},
      {"[1033]\n2 \"a\" \"Help.chm\" 1 more\n", "line 2: nothing follows the help context"},
      {"[1033]\n2 \"a\"\n2 \"b\"\n", "line 3: the prompt id comes twice"},
      {"[1033]\n2 \"\xC3\"\n", "line 2: a text is not UTF-8"},
  };
  for (const Case& c : cases) {
    PromptTable table;
    // The table is filled first, so that finding it empty afterwards shows that a refused text
    // also drops the earlier prompts. The error argument may be left out.
    ASSERT_TRUE(table.Parse(kTable));
    std::string error;
    EXPECT_FALSE(table.Parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(table.empty());
  }
}

TEST(PromptTableTest, LoadReadsAFileUnderTheRoot) {
  kpl::test::ScopedFileRoot root;
  ASSERT_FALSE(root.path().empty());
  PromptTable table;
  std::string error;
  // A missing folder and a missing file give different codes, so the folder is created between the
  // two calls.
  EXPECT_EQ(table.Load(u"C:\\Host\\HostPrompts.txt", &error), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Host", nullptr));
  EXPECT_EQ(table.Load(u"C:\\Host\\HostPrompts.txt", &error), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE file = CreateFileW(u"C:\\Host\\HostPrompts.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // The size less one leaves out the terminating NUL of the array, which is not part of the file's
  // text.
  ASSERT_TRUE(WriteFile(file, kTable, sizeof kTable - 1, &written, nullptr));
  // The file was opened with share mode 0, so it must be closed before Load can open it.
  CloseHandle(file);
  EXPECT_EQ(table.Load(u"C:\\Host\\HostPrompts.txt", &error), static_cast<DWORD>(ERROR_SUCCESS)) << error;
  EXPECT_NE(table.Find(1033, 2), nullptr);
}

}  // namespace
