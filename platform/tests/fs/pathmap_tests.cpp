/*
 * Checks how Windows paths are turned into POSIX paths below a private file root, and back again.
 * The tests first build folders, files and links on disk, since the lookup depends on what exists
 * there. MapPath then answers both spellings, an error code and whether the entry and its parent
 * exist. Posix gives the expected path below the root, where each drive is a folder named by its
 * upper-case letter. Two settings outlive a single call and steer later mappings: the current
 * directory and the file root itself.
 */
#include <gtest/gtest.h>

#include "fs_fixture.h"

namespace {

using std::string_literals::operator""s;
using kpl::fs::MapIntent;
using kpl::fs::MapPath;

class PathMapTest : public FsTest {};

TEST_F(PathMapTest, ExistingComponentsAreFoundIgnoringCase) {
  MakeDir("C/X");
  Put("C/X/Y.txt", "y");
  // Both components differ in case from the entries on disk: x finds X and y.TXT finds Y.txt. The
  // POSIX form must take the spelling on disk, because a case-sensitive file system would not open
  // the other one.
  kpl::fs::MappedPath mapped = MapPath(u"C:\\x\\y.TXT");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped.posix, Posix("C/X/Y.txt"));
  EXPECT_TRUE(mapped.exists);
  EXPECT_EQ(mapped.windows, u"C:\\x\\y.TXT");  // the caller's spelling stays in the Windows form
}

TEST_F(PathMapTest, MissingComponentsKeepTheirSpelling) {
  MakeDir("C/X");
  // Forward slashes and a lower-case drive letter are accepted. New Folder does not exist, so
  // parentExists is false here, while New.txt directly in X has its parent and only lacks itself.
  kpl::fs::MappedPath mapped = MapPath(u"c:/x/New Folder/New.txt");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped.posix, Posix("C/X/New Folder/New.txt"));
  EXPECT_FALSE(mapped.exists);
  EXPECT_FALSE(mapped.parentExists);
  kpl::fs::MappedPath direct = MapPath(u"C:\\X\\New.txt");
  EXPECT_TRUE(direct.parentExists);
  EXPECT_FALSE(direct.exists);
}

TEST_F(PathMapTest, AmongSeveralCaseVariantsTheExactOneWinsElseTheFirstInOrder) {
  // The three files differ only in case, so this test needs a host file system that is
  // case-sensitive.
  MakeDir("C/D");
  Put("C/D/abc", "1");
  Put("C/D/ABC", "2");
  Put("C/D/Abc", "3");
  EXPECT_EQ(MapPath(u"C:\\D\\abc").posix, Posix("C/D/abc"));
  EXPECT_EQ(MapPath(u"C:\\D\\Abc").posix, Posix("C/D/Abc"));
  // aBC equals none of the three, so the order decides: B (0x42) sorts before b (0x62), which puts
  // ABC ahead of Abc and abc.
  EXPECT_EQ(MapPath(u"C:\\D\\aBC").posix, Posix("C/D/ABC"));
}

TEST_F(PathMapTest, LatinOneLettersMatchIgnoringCase) {
  // In UTF-8 the capital is C3 84 and the small letter C3 A4, so folding only the ASCII letters
  // would miss this match.
  MakeDir("C/Ärger");
  EXPECT_EQ(MapPath(u"C:\\ärger").posix, Posix("C/Ärger"));
}

// A folder of ASCII and other names: each lookup finds its own entry whichever kind its neighbours are.
TEST_F(PathMapTest, AsciiAndOtherNamesSideBySideMatchIgnoringCase) {
  MakeDir("C/M");
  // The names are close on purpose: Ärgeq differs from Ärger in its last letter, and Ärger begins
  // ärgerlich when case is ignored. Looking up ÄRGE must not settle for any of the longer names.
  for (const char* name : {"arger", "Ärger", "Ärgeq", "ärgerlich", "zz"}) Put("C/M/"s + name, name);
  struct Case { std::u16string_view in; const char* found; } cases[] = {
      {u"C:\\M\\ARGER", "C/M/arger"},
      {u"C:\\M\\äRGER", "C/M/Ärger"},
      {u"C:\\M\\ÄRGERLICH", "C/M/ärgerlich"},
      {u"C:\\M\\ZZ", "C/M/zz"},
      {u"C:\\M\\ÄRGE", "C/M/ÄRGE"},  // none: the caller's spelling
  };
  for (const Case& c : cases) {
    const kpl::fs::MappedPath mapped = MapPath(c.in);
    EXPECT_EQ(mapped.posix, Posix(c.found)) << kpl::Utf8FromUtf16(c.in);
  }
}

TEST_F(PathMapTest, DotsAndTrailingDotsAreResolvedTextually) {
  MakeDir("C/A");
  // Only C/A exists, so b\..\c can be reduced without b being on disk. Doubled separators collapse
  // and trailing dots or spaces go, but a trailing backslash is kept.
  struct Case { std::u16string_view in; std::u16string_view full; } cases[] = {
      {u"C:\\A\\.\\b", u"C:\\A\\b"},
      {u"C:\\A\\b\\..\\c", u"C:\\A\\c"},
      {u"C:\\A\\..", u"C:\\"},
      {u"C:\\A\\\\b", u"C:\\A\\b"},
      {u"C:\\A\\file.", u"C:\\A\\file"},
      {u"C:\\A\\name  ", u"C:\\A\\name"},
      {u"C:\\A\\sub\\", u"C:\\A\\sub\\"},
  };
  for (const Case& c : cases) {
    kpl::fs::MappedPath mapped = MapPath(c.in);
    ASSERT_TRUE(mapped) << kpl::Utf8FromUtf16(c.in);
    EXPECT_EQ(mapped.windows, c.full) << kpl::Utf8FromUtf16(c.in);
  }
}

TEST_F(PathMapTest, EscapesAndForeignNamespacesAreRefused) {
  MakeDir("C/a");
  ASSERT_EQ(symlink("/etc", Posix("C/a/out").c_str()), 0);
  ASSERT_EQ(symlink("/etc/passwd", Posix("C/a/passwd").c_str()), 0);
  // A relative target counts from the folder holding the link: from C/a, the first step reaches C,
  // the second the root and the third its parent.
  ASSERT_EQ(symlink("../../..", Posix("C/a/up").c_str()), 0);  // the root's parent
  // The inputs are owned strings, not views, because one is joined at run time and would leave a
  // view dangling. The s suffix keeps the text after the embedded NUL. Climbing above the drive is
  // refused instead of stopping at C:\, and a lone surrogate such as 0xD800 has no valid UTF-8
  // form.
  struct Case { std::u16string in; DWORD error; } cases[] = {
      {u"C:\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
      {u"C:\\a\\..\\..\\b", ERROR_ACCESS_DENIED},
      {u"..\\x", ERROR_ACCESS_DENIED},
      {u"C:\\a\\out\\passwd", ERROR_ACCESS_DENIED},
      {u"C:\\a\\passwd", ERROR_ACCESS_DENIED},
      {u"C:\\a\\up\\x", ERROR_ACCESS_DENIED},
      {u"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      {u"//server/share", ERROR_BAD_NETPATH},
      {u"\\\\.\\pipe\\x", ERROR_INVALID_NAME},
      {u"\\\\?\\C:\\a", ERROR_INVALID_NAME},
      {u"\\\\.\\COM1", ERROR_INVALID_NAME},
      {u"C:\\a\0\\..\\..\\x"s, ERROR_INVALID_NAME},
      {u"C:\\a\\NUL", ERROR_INVALID_NAME},
      {u"C:\\a\\con.txt", ERROR_INVALID_NAME},
      {u"C:\\a\\lpt1", ERROR_INVALID_NAME},
      {u"C:\\a\\b:stream", ERROR_INVALID_NAME},
      {u"C:\\a\\b|c", ERROR_INVALID_NAME},
      {u"C:\\a\\*.txt", ERROR_INVALID_NAME},
      {u"C:\\a\\...", ERROR_INVALID_NAME},
      {u"1:\\a", ERROR_INVALID_NAME},
      {std::u16string(u"C:\\a\\") + char16_t(0xD800), ERROR_INVALID_NAME},
      {u"", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    kpl::fs::MappedPath mapped = MapPath(c.in);
    EXPECT_EQ(mapped.error, c.error) << kpl::Utf8FromUtf16(c.in);
    // A refusal leaves the POSIX path empty, so a caller that overlooks the error has no path to
    // open.
    EXPECT_TRUE(mapped.posix.empty());
  }
  // The same refusals reach the callers through GetLastError.
  EXPECT_EQ(CreateFileW(u"C:\\..\\x", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetFileAttributesW(u"\\\\server\\share\\x"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NETPATH));
}

TEST_F(PathMapTest, LinksInsideTheRootAreFollowedAndALinkItselfCanBeNamed) {
  MakeDir("C/real");
  Put("C/real/f.txt", "data");
  ASSERT_EQ(symlink(Posix("C/real").c_str(), Posix("C/link").c_str()), 0);
  ASSERT_EQ(symlink("/etc", Posix("C/out").c_str()), 0);
  // The answer names the real file behind the link, and the case-insensitive match applies to the
  // link's name as well as to the file's.
  EXPECT_EQ(MapPath(u"C:\\LINK\\F.TXT").posix, Posix("C/real/f.txt"));
  // With LinkItself the last component is not followed, so the target in /etc does not matter. The
  // default intent below follows it and is refused.
  kpl::fs::MappedPath outLink = MapPath(u"C:\\out", MapIntent::LinkItself);
  ASSERT_TRUE(outLink);  // deleting the link is allowed, following it is not
  EXPECT_EQ(outLink.posix, Posix("C/out"));
  EXPECT_EQ(MapPath(u"C:\\out").error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(PathMapTest, LengthLimitsAreThoseOfWindows) {
  std::u16string name255(255, u'n');
  std::u16string name256(256, u'n');
  EXPECT_TRUE(MapPath(u"C:\\" + name255));
  EXPECT_EQ(MapPath(u"C:\\" + name256).error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  // Starting at 3 characters and adding 2 each time, the loop stops at exactly 259. The final
  // backslash is then replaced, so that the path ends in a name.
  std::u16string path = u"C:\\";
  while (path.size() < MAX_PATH - 1) path += u"d\\";
  path.resize(MAX_PATH - 1);  // 259 characters: the longest path with its terminator in MAX_PATH
  if (path.back() == u'\\') path.back() = u'x';
  EXPECT_TRUE(MapPath(path));
  EXPECT_EQ(MapPath(path + u"x").error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(PathMapTest, DriveCExistsOtherDrivesWhenTheirFolderDoes) {
  EXPECT_TRUE(MapPath(u"C:\\").exists);
  // Without a D folder below the root the drive has no parent to offer; making the folder is
  // enough to bring it up.
  EXPECT_FALSE(MapPath(u"D:\\x").parentExists);
  MakeDir("D");
  kpl::fs::MappedPath mapped = MapPath(u"d:\\x");
  EXPECT_TRUE(mapped.parentExists);
  EXPECT_EQ(mapped.posix, Posix("D/x"));
}

TEST_F(PathMapTest, RelativePathsFollowTheCurrentDirectory) {
  WCHAR buffer[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 3u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\");
  MakeDir("C/Work");
  MakeDir("C/Work/Sub");
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\work"));
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 7u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\work");  // the drive letter in upper case, the rest as given
  EXPECT_EQ(GetCurrentDirectoryW(3, buffer), 8u);  // too short: the size needed with the terminator

  // A leading backslash restarts at the root of the current drive. C:d.txt continues from the
  // current directory on C, whereas D: has none set and starts at its root.
  struct Case { std::u16string_view in; std::u16string_view full; } cases[] = {
      {u"a.txt", u"C:\\work\\a.txt"},
      {u"Sub\\..\\b.txt", u"C:\\work\\b.txt"},
      {u"..\\c.txt", u"C:\\c.txt"},
      {u"\\x", u"C:\\x"},
      {u"C:d.txt", u"C:\\work\\d.txt"},
      {u"D:e.txt", u"D:\\e.txt"},
  };
  for (const Case& c : cases) {
    std::u16string full;
    EXPECT_EQ(kpl::fs::FullWindowsPath(c.in, full), 0u) << kpl::Utf8FromUtf16(c.in);
    EXPECT_EQ(full, c.full) << kpl::Utf8FromUtf16(c.in);
  }
  // FullWindowsPath keeps the caller's spelling of work, but MapPath looks the folders up and
  // finds Work/Sub.
  EXPECT_EQ(MapPath(u"sub").posix, Posix("C/Work/Sub"));

  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // An existing entry that is not a folder gives ERROR_DIRECTORY, which sets it apart from a
  // missing one.
  Put("C/Work/file", "");
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Work\\file"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(PathMapTest, PosixPathsUnderTheRootTurnBackIntoWindowsForm) {
  EXPECT_EQ(kpl::fs::WindowsPathFromPosix(Posix("C/Program Files/X/Tarn.dll")), u"C:\\Program Files\\X\\Tarn.dll");
  EXPECT_EQ(kpl::fs::WindowsPathFromPosix(Posix("C")), u"C:\\");
  EXPECT_EQ(kpl::fs::WindowsPathFromPosix(Posix("C/")), u"C:\\");
  // No Windows form exists for a path outside the root, for the root itself, for a first folder
  // that is not a drive letter, or for one that climbs with dots.
  EXPECT_FALSE(kpl::fs::WindowsPathFromPosix("/etc/passwd"));
  EXPECT_FALSE(kpl::fs::WindowsPathFromPosix(Posix("")));
  EXPECT_FALSE(kpl::fs::WindowsPathFromPosix(Posix("lower/x")));
  EXPECT_FALSE(kpl::fs::WindowsPathFromPosix(Posix("C/../../x")));
}

TEST(FileRoot, TestsCanSwitchItAndTheRootIsCreatedPrivate) {
  kpl::test::ScopedFileRoot outer;
  std::string nested = outer.path() + "/nested/root";
  ASSERT_TRUE(kpl::test::setFileRoot(nested));
  EXPECT_EQ(kpl::fs::FileRoot(), nested);
  struct stat st;
  ASSERT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(MapPath(u"C:\\x").posix, nested + "/C/x");
  // Switched back while outer is still alive, so that its own root is in force when it goes out of
  // scope.
  ASSERT_TRUE(kpl::test::setFileRoot(outer.path()));
}

}  // namespace
