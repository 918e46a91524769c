/*
 * Checks folder searches: which names a pattern matches, their order, the data filled in for each
 * entry, and how a search fails or ends. The helper Names runs a whole search and hands back the
 * names with the final error code, while tests of single entries drive FindFirstFileW and
 * FindClose directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fs_fixture.h"

namespace {

class FindTest : public FsTest {
 protected:
  // The names a search returns, in order; the last error after the search ended.
  std::vector<std::u16string> Names(const char16_t* pattern, DWORD* endError = nullptr) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
      if (endError != nullptr) *endError = GetLastError();
      return names;
    }
    // FindFirstFileW has already filled in the first match, so it is stored before the next one is
    // asked for.
    do names.emplace_back(data.cFileName);
    while (FindNextFileW(find, &data));
    // Read before FindClose, which could change the last error.
    if (endError != nullptr) *endError = GetLastError();
    EXPECT_TRUE(FindClose(find));
    return names;
  }
};

TEST_F(FindTest, MatchesAreSortedByNameIgnoringCase) {
  MakeDir("C/Images");
  for (const char* name : {"ps_b.xml", "PS_a.XML", "Ps10.xml", "PS1.xml", "psx.txt", "other.xml", "PS_Z.xml"})
    Put(std::string("C/Images/") + name, "x");
  DWORD end = 0;
  // Case plays no part in the order: "." sorts before "0", so PS1.xml precedes Ps10.xml, and a, b,
  // Z follow as letters.
  std::vector<std::u16string> expected = {u"PS1.xml", u"Ps10.xml", u"PS_a.XML", u"ps_b.xml", u"PS_Z.xml"};
  EXPECT_EQ(Names(u"C:\\images\\PS*.xml", &end), expected);
  EXPECT_EQ(end, static_cast<DWORD>(ERROR_NO_MORE_FILES));
}

TEST_F(FindTest, QuestionMarksTakeOneCharacterEach) {
  MakeDir("C/F");
  for (const char* name : {"FW123456cfg.ddb", "FW12345cfg.ddb", "fw654321CFG.DDB", "FW1234567cfg.ddb"})
    Put(std::string("C/F/") + name, "");
  // Six question marks need exactly six characters before "cfg", so the names with five and seven
  // digits drop out.
  std::vector<std::u16string> expected = {u"FW123456cfg.ddb", u"fw654321CFG.DDB"};
  EXPECT_EQ(Names(u"C:\\F\\FW??????cfg.ddb"), expected);
}

TEST_F(FindTest, StarListsEverythingWithDotEntriesFirstOutsideADriveRoot) {
  MakeDir("C/D");
  MakeDir("C/D/sub");
  Put("C/D/b.txt", "");
  Put("C/D/A.txt", "");
  std::vector<std::u16string> expected = {u".", u"..", u"A.txt", u"b.txt", u"sub"};
  EXPECT_EQ(Names(u"C:\\D\\*"), expected);
  // "*.*" matches everything as well, even "sub", which has no dot.
  EXPECT_EQ(Names(u"C:\\D\\*.*"), expected);
  std::vector<std::u16string> rootNames = Names(u"C:\\*");
  EXPECT_EQ(rootNames, std::vector<std::u16string>{u"D"});  // a drive's root has no dot entries
}

TEST_F(FindTest, FindDataDescribesEachEntry) {
  MakeDir("C/D");
  MakeDir("C/D/Folder");
  Put("C/D/data.bin", std::string(300, 'x'));
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\D\\DATA.BIN", &data);  // no wildcard: the entry itself, as spelled on disk
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"data.bin");
  EXPECT_EQ(data.nFileSizeLow, 300u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_EQ(data.cAlternateFileName[0], 0);
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  // The handle ended with the first close, so a second one is refused.
  EXPECT_FALSE(FindClose(find));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  find = FindFirstFileW(u"C:\\D\\fold*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);
}

TEST_F(FindTest, FailuresTellNoMatchFromNoFolder) {
  MakeDir("C/Empty");
  // An existing folder without a match gives ERROR_FILE_NOT_FOUND, a missing folder
  // ERROR_PATH_NOT_FOUND. Wildcards are valid in the last part only, and a pattern must not climb
  // above the drive root.
  struct Case { const char16_t* pattern; DWORD error; } cases[] = {
      {u"C:\\Empty\\PS*.xml", ERROR_FILE_NOT_FOUND},
      {u"C:\\Empty\\", ERROR_FILE_NOT_FOUND},
      {u"C:\\Missing\\*", ERROR_PATH_NOT_FOUND},
      {u"C:\\Em*\\x", ERROR_INVALID_NAME},
      {u"C:\\..\\*", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    EXPECT_TRUE(Names(c.pattern, &error).empty()) << kpl::Utf8FromUtf16(c.pattern);
    EXPECT_EQ(error, c.error) << kpl::Utf8FromUtf16(c.pattern);
  }
}

TEST_F(FindTest, LinksOutOfTheRootShowAsLinksOnly) {
  MakeDir("C/D");
  ASSERT_EQ(symlink("/etc", Posix("C/D/etc").c_str()), 0);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\D\\e*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The link points to a folder, but DIRECTORY is absent: the entry describes the link and reveals
  // nothing about its target.
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
  FindClose(find);
}

}  // namespace
