/*
 * Runs the C runtime's file functions with Windows paths, modes and share flags, and checks what
 * they leave in the host's file system and in errno. A path such as C:\log.txt is looked up
 * afterwards under the fixture's root as C/log.txt, where Contents and Exists see the stored bytes
 * and names. Streams are flushed or closed before their contents are compared, since buffered text
 * would not be on disk yet. Most tests build on the files their earlier lines created, so the
 * order of the statements matters.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "fs_fixture.h"

namespace {

class CrtTest : public FsTest {};

TEST_F(CrtTest, StreamsOpenInEveryModeAndAreStandardFiles) {
  FILE* f = _wfopen(u"C:\\log.txt", u"w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "line %d\r\n", 1);
  fputs("second\n", f);
  EXPECT_EQ(ftell(f), 15);
  fseek(f, 0, SEEK_SET);
  fputs("LINE", f);
  fflush(f);
  EXPECT_EQ(Contents("C/log.txt"), "LINE 1\r\nsecond\n");  // no CRLF translation in either direction
  fclose(f);

  // The upper-case name must open the existing log.txt: the append is checked in that file.
  f = _wfopen(u"C:\\LOG.TXT", u"a+t");
  ASSERT_NE(f, nullptr);
  fputs("third\n", f);
  fclose(f);
  EXPECT_EQ(Contents("C/log.txt"), "LINE 1\r\nsecond\nthird\n");

  f = _wfopen(u"C:\\log.txt", u"r+b");
  ASSERT_NE(f, nullptr);
  char word[5] = {};
  ASSERT_EQ(fread(word, 1, 4, f), 4u);
  EXPECT_STREQ(word, "LINE");
  fclose(f);

  f = _wfopen(u"C:\\log.txt", u"w+");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(Contents("C/log.txt"), "");  // truncated

  struct Failure { const char16_t* path; const char16_t* mode; int err; } failures[] = {
      {u"C:\\none.txt", u"r", ENOENT},
      {u"C:\\none\\x.txt", u"w", ENOENT},
      {u"C:\\log.txt", u"rw", EINVAL},
      {u"C:\\log.txt", u"x", EINVAL},
      {u"C:\\log.txt", u"r, ccs=UTF-8", EINVAL},
      {u"C:\\", u"r", EACCES},
      {u"C:\\..\\x", u"w", EACCES},
      {u"\\\\srv\\x", u"r", ENOENT},
  };
  for (const Failure& fail : failures) {
    // Cleared before each call, so that a code left by the previous row cannot pass for this one.
    errno = 0;
    EXPECT_EQ(_wfopen(fail.path, fail.mode), nullptr) << kpl::Utf8FromUtf16(fail.path);
    EXPECT_EQ(errno, fail.err) << kpl::Utf8FromUtf16(fail.path) << " " << kpl::Utf8FromUtf16(fail.mode);
  }
}

TEST_F(CrtTest, FgetwsWidensWindows1252TextInPieces) {
  // The letter e is written as \x65 because a plain e after \xDF would be read as a further
  // hexadecimal digit.
  Put("C/ccv.dat", std::string("Gr\xFC\xDF\x65 \x80\x93\x9F\n") + "second line\n" + "tail");
  FILE* f = _wfopen(u"C:\\ccv.dat", u"r");
  ASSERT_NE(f, nullptr);
  // Room for 7 characters and the terminator. The first line is longer, so it comes as "Grüße €"
  // and then the rest up to its newline; the last piece ends at the end of the file without one.
  char16_t buffer[8];
  std::u16string pieces;
  while (fgetws(buffer, 8, f) != nullptr) pieces += std::u16string(buffer) + u"|";
  EXPECT_EQ(pieces, u"Gr\u00FC\u00DFe \u20AC|\u201C\u0178\n|second |line\n|tail|");
  EXPECT_EQ(fgetws(buffer, 8, f), nullptr);
  fclose(f);
}

TEST_F(CrtTest, FputwsNarrowsTo1252WithQuestionMarks) {
  FILE* f = _wfsopen(u"C:\\out.txt", u"w", _SH_DENYNO);
  ASSERT_NE(f, nullptr);
  // The last character is a surrogate pair, two units in UTF-16, yet it becomes a single question
  // mark.
  EXPECT_GE(fputws(u"\u00E4\u20AC x \u4E2D \U0001F600\n", f), 0);
  fclose(f);
  EXPECT_EQ(Contents("C/out.txt"), "\xE4\x80 x ? ?\n");
}

TEST_F(CrtTest, ShareFlagsAndHandlesMeet) {
  Put("C/edition.txt", "e");
  HANDLE h = CreateFileW(u"C:\\edition.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  errno = 0;
  EXPECT_EQ(_wfopen(u"C:\\edition.txt", u"a"), nullptr);  // the handle does not share writing
  EXPECT_EQ(errno, EACCES);
  // Works beside the open handle: that one only reads, which this stream's ban on writers allows,
  // and it shares reading.
  FILE* reader = _wfsopen(u"C:\\edition.txt", u"r", _SH_DENYWR);
  EXPECT_NE(reader, nullptr);
  if (reader != nullptr) fclose(reader);
  // A share flag that is none of the known ones makes the open fail.
  EXPECT_EQ(_wfsopen(u"C:\\edition.txt", u"r", 0x99), nullptr);
  CloseHandle(h);

  FILE* narrow = _fsopen("C:\\Caf\xE9.txt", "w", _SH_DENYNO);  // narrow names are 1252
  ASSERT_NE(narrow, nullptr);
  fclose(narrow);
  EXPECT_TRUE(Exists("C/Caf\xC3\xA9.txt"));
}

TEST_F(CrtTest, RemoveRenameAccessAndFolders) {
  EXPECT_EQ(_wmkdir(u"C:\\Dir"), 0);
  EXPECT_EQ(_wmkdir(u"C:\\dir"), -1);
  EXPECT_EQ(errno, EEXIST);
  Put("C/Dir/a.txt", "a");
  EXPECT_EQ(_wrmdir(u"C:\\dir"), -1);
  EXPECT_EQ(errno, ENOTEMPTY);

  // The mode is a bit mask: 0 asks whether the file exists, 2 for writing, 4 for reading and 6 for
  // both. A mode of 1 is refused as invalid.
  EXPECT_EQ(_waccess(u"C:\\dir\\A.TXT", 0), 0);
  EXPECT_EQ(_waccess(u"C:\\dir\\a.txt", 6), 0);
  ASSERT_EQ(chmod(Posix("C/Dir/a.txt").c_str(), 0400), 0);
  EXPECT_EQ(_waccess(u"C:\\dir\\a.txt", 4), 0);
  EXPECT_EQ(_waccess(u"C:\\dir\\a.txt", 2), -1);
  EXPECT_EQ(errno, EACCES);
  errno = 0;
  EXPECT_EQ(_wfopen(u"C:\\dir\\a.txt", u"r+"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(_waccess(u"C:\\dir\\none", 0), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_waccess(u"C:\\dir\\a.txt", 1), -1);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(chmod(Posix("C/Dir/a.txt").c_str(), 0600), 0);

  EXPECT_EQ(_wrename(u"C:\\dir\\a.txt", u"C:\\dir\\b.txt"), 0);
  EXPECT_EQ(Contents("C/Dir/b.txt"), "a");
  EXPECT_EQ(_wremove(u"C:\\dir\\b.txt"), 0);
  EXPECT_EQ(_wremove(u"C:\\dir\\b.txt"), -1);
  EXPECT_EQ(errno, ENOENT);
  // Succeeds now that b.txt is gone; the same call failed with ENOTEMPTY above.
  EXPECT_EQ(_wrmdir(u"C:\\dir"), 0);
  EXPECT_FALSE(Exists("C/Dir"));
}

}  // namespace
