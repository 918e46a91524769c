/*
 * Checks how file paths are split, judged, compared, joined, probed, created and deleted, and how
 * shell folders and language abbreviations are looked up. The name tests work on text alone. The
 * FilePathTest cases run against a scoped root in which drive C: appears as the folder "C". They
 * prepare files through POSIX calls and hand Windows paths to the code under test, and the outcome
 * of creating and deleting is read back through POSIX again, so it is judged independently of the
 * code that made it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "PVComponents/FilePath.h"
#include "kpl/kpltest.h"

namespace {

// Turns a CString into a standard string, which gtest can compare with the u"" literals of the
// tables.
std::u16string Text(const CString& s) { return std::u16string(static_cast<const WCHAR*>(s)); }

// gtest builds a new fixture for each test, so each one starts with its own root_ and sees no
// files of another.
class FilePathTest : public ::testing::Test {
 protected:
  // False for a missing path as well as for a file, so a true result proves both existence and
  // kind.
  bool IsPosixFolder(const std::string& relative) const {
    struct stat st;
    return stat((root_.path() + "/" + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // lstat does not follow symbolic links, so a link whose target is gone still counts as present.
  bool PosixExists(const std::string& relative) const {
    struct stat st;
    return lstat((root_.path() + "/" + relative).c_str(), &st) == 0;
  }
  // mkdir makes a single level, so the parent has to exist: "C/Tree" comes before "C/Tree/Sub". A
  // failed ASSERT leaves only this helper, not the test that called it.
  void MakeDir(const std::string& relative) const {
    ASSERT_EQ(mkdir((root_.path() + "/" + relative).c_str(), 0700), 0);
  }
  // The stream is a temporary that closes at the end of the statement, so the file is written
  // completely when the helper returns.
  void Put(const std::string& relative) const { std::ofstream(root_.path() + "/" + relative) << "x"; }

  kpl::test::ScopedFileRoot root_;
};

// The directory comes without its closing backslash and the extension without its dot. Only the
// last dot after the last backslash splits the name: "Tarnwick.ENU.dll" gives "Tarnwick.ENU" and
// "dll".
TEST(FilePathNames, NamePartsOfAPath) {
  struct Case {
    const char16_t* path;
    std::u16string_view directory, extension, name, nameWithExtension;
  } cases[] = {
      {u"C:\\Dir\\Name.ext", u"C:\\Dir", u"ext", u"Name", u"Name.ext"},
      {u"C:\\Dir\\Name", u"C:\\Dir", u"", u"Name", u"Name"},
      {u"C:\\Dir\\Tarnwick.ENU.dll", u"C:\\Dir", u"dll", u"Tarnwick.ENU", u"Tarnwick.ENU.dll"},
      {u"C:\\Dir.d\\Name", u"C:\\Dir.d", u"", u"Name", u"Name"},  // a dotted folder gives no extension
      {u"Name.ext", u"", u"ext", u"Name", u"Name.ext"},
      {u"C:\\Dir\\", u"C:\\Dir", u"", u"", u""},
      {u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    CFilePath path(c.path);
    EXPECT_EQ(Text(path.GetDirectory()), c.directory) << kpl::Utf8FromUtf16(c.path);
    EXPECT_EQ(Text(path.GetExtension()), c.extension) << kpl::Utf8FromUtf16(c.path);
    EXPECT_EQ(Text(path.GetFileName(false)), c.name) << kpl::Utf8FromUtf16(c.path);
    EXPECT_EQ(Text(path.GetFileName(true)), c.nameWithExtension) << kpl::Utf8FromUtf16(c.path);
  }
}

// A colon is accepted only straight after a leading drive letter, and a forward slash is refused.
// The empty path counts as valid, so validity does not mean that a path names something.
TEST(FilePathNames, Validity) {
  struct Case { const char16_t* path; bool valid; } cases[] = {
      {u"C:\\a\\b.txt", true}, {u"a\\b", true},       {u"", true},
      {u"C:\\a:b", false},     {u"a|b", false},       {u"C:/a", false},
      {u"C:\\a*", false},      {u"C:\\a?", false},    {u"C:\\\"a\"", false},
      {u"C:\\<a>", false},     {u":a", false},        {u"C::\\a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFilePath(c.path).IsValid(), c.valid) << kpl::Utf8FromUtf16(c.path);
    EXPECT_EQ(IsValidFilePath(c.path), c.valid) << kpl::Utf8FromUtf16(c.path);
  }
}

// It takes a letter, a colon and a separator: "C:Data" depends on the current folder of the drive,
// and a share path has no drive. "z:/data" is absolute although the validity check refuses forward
// slashes, so neither check can replace the other.
TEST(FilePathNames, AnAbsolutePathStartsAtADrivesRoot) {
  struct Case { const char16_t* path; bool absolute; } cases[] = {
      {u"C:\\Data", true}, {u"z:/data", true}, {u"C:\\", true},  {u"C:", false},       {u"C:Data", false},
      {u"\\Data", false},  {u"Data", false},   {u"", false},      {u"1:\\Data", false}, {u"\\\\srv\\s", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CFilePath(c.path).IsAbsolute(), c.absolute) << kpl::Utf8FromUtf16(c.path);
}

TEST(FilePathNames, ComparisonIgnoresCaseAndAssignmentCopies) {
  // The capital umlaut here and the small one in b make the comparison fold case beyond ASCII.
  CFilePath a(u"C:\\Program Files\\\u00C4rger.dll");
  CFilePath b(u"c:\\PROGRAM FILES\\\u00E4RGER.DLL");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_TRUE(a == u"C:\\program files\\\u00E4rger.dll");
  EXPECT_TRUE(a != u"C:\\program files\\other.dll");
  CFilePath c;
  c = a;
  EXPECT_EQ(Text(c.GetPath()), Text(a.GetPath()));
  c = u"D:\\x";
  EXPECT_EQ(Text(c.GetPath()), u"D:\\x");
  // Assigning a null string empties the path; the earlier D:\x must not survive.
  c = static_cast<const WCHAR*>(nullptr);
  EXPECT_TRUE(c.GetPath().IsEmpty());
}

TEST(FilePathNames, AppendFollowsTheShellRuleAndChangesNothingOnFailure) {
  CFilePath path(u"C:\\Program Files\\");
  EXPECT_TRUE(path.Append(u"Corvane"));
  // ".." takes away the "Corvane" appended before and "." drops out, which leaves C:\Program
  // Files\Other\Help.chm.
  EXPECT_TRUE(path.Append(u"..\\Other\\.\\Help.chm"));
  EXPECT_EQ(Text(path.GetPath()), u"C:\\Program Files\\Other\\Help.chm");
  // The path so far has 31 characters. With a separator and 250 more it would reach 282, beyond
  // MAX_PATH (260), so Append has to refuse and keep the old text.
  std::u16string longName(250, u'n');
  EXPECT_FALSE(path.Append(longName.c_str()));
  EXPECT_EQ(Text(path.GetPath()), u"C:\\Program Files\\Other\\Help.chm");
  EXPECT_FALSE(path.Append(nullptr));
}

TEST_F(FilePathTest, ExistenceAndKind) {
  MakeDir("C/Dir");
  Put("C/Dir/file.txt");
  // A marker value: a file system call made for one of the empty paths would be likely to replace
  // it.
  SetLastError(12345);
  EXPECT_FALSE(CFilePath().Exists());
  EXPECT_FALSE(FilePathExists(u""));
  EXPECT_FALSE(CFilePath().IsDirectory());
  EXPECT_FALSE(CFilePath().IsFile());
  EXPECT_EQ(GetLastError(), 12345u);  // the file system was not asked

  // The folder on disk is "Dir", so these lookups succeed only if names are matched without regard
  // to case.
  EXPECT_TRUE(CFilePath(u"c:\\dir").Exists());
  EXPECT_TRUE(CFilePath(u"C:\\DIR").IsDirectory());
  EXPECT_FALSE(CFilePath(u"C:\\Dir").IsFile());
  EXPECT_TRUE(CFilePath(u"C:\\Dir\\FILE.TXT").IsFile());
  EXPECT_FALSE(CFilePath(u"C:\\Dir\\file.txt").IsDirectory());
  EXPECT_TRUE(FilePathExists(u"C:\\Dir\\file.txt"));
  EXPECT_FALSE(FilePathExists(u"C:\\Dir\\none.txt"));
}

TEST_F(FilePathTest, CreateDirectoryTreeMakesTheMissingFolders) {
  MakeDir("C/X");
  // X exists while Y and Z are missing, so one call has to create two levels.
  CFilePath tree(u"C:\\X\\Y\\Z");
  EXPECT_TRUE(tree.CreateDirectoryTree());
  EXPECT_TRUE(IsPosixFolder("C/X/Y"));
  EXPECT_TRUE(IsPosixFolder("C/X/Y/Z"));
  EXPECT_TRUE(tree.CreateDirectoryTree());  // all there already

  // The closing backslash must not count as a further, empty folder name.
  EXPECT_TRUE(CreateDirectoryTree(u"C:\\Users\\Public\\Documents\\Logs\\"));
  EXPECT_TRUE(IsPosixFolder("C/Users/Public/Documents/Logs"));

  Put("C/X/file");
  EXPECT_FALSE(CFilePath(u"C:\\X\\file\\below").CreateDirectoryTree());  // a file is in the way
  EXPECT_FALSE(CFilePath().CreateDirectoryTree());
  EXPECT_FALSE(CreateDirectoryTree(u"\\\\server\\share\\x"));
}

TEST_F(FilePathTest, DeleteRemovesAFolderTreeOrAFile) {
  MakeDir("C/Tree");
  MakeDir("C/Tree/Sub");
  Put("C/Tree/Sub/a.txt");
  Put("C/Tree/b.txt");
  Put("C/single.txt");
  // The folder holds a file and a subfolder with a file of its own, so its contents have to go
  // before the folder itself can.
  EXPECT_TRUE(CFilePath(u"C:\\tree").Delete());
  EXPECT_FALSE(PosixExists("C/Tree"));
  EXPECT_TRUE(CFilePath(u"C:\\Single.txt").Delete());
  EXPECT_FALSE(PosixExists("C/single.txt"));
  // A path that does not exist reports failure, so FALSE alone does not tell a caller that
  // something is still there.
  EXPECT_FALSE(CFilePath(u"C:\\tree").Delete());  // nothing left to delete
  EXPECT_FALSE(CFilePath().Delete());
}

}  // namespace

namespace {
TEST(ShellFolderPath, AsksTheShellFolderLibrary) {
  CString path;
  EXPECT_EQ(GetShellFolderPath(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, &path), S_OK);
  EXPECT_EQ(Text(path), u"C:\\Program Files");
  EXPECT_EQ(GetShellFolderPath(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, nullptr), E_INVALIDARG);

  // Filled beforehand, so that a failing call that cleared its output would show.
  CString untouched(u"unchanged");
  EXPECT_EQ(GetShellFolderPath(nullptr, 0x05, nullptr, 0, &untouched), E_INVALIDARG);  // folder it lacks
  EXPECT_EQ(Text(untouched), u"unchanged");

  // LoadLibraryW fails here although earlier calls succeeded, so the function must ask for the
  // library on each call instead of relying on a handle it kept.
  kpl::test::faults().failNext("LoadLibraryW", 1, E_FAIL, ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetShellFolderPath(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, &untouched), E_FAIL);
  EXPECT_EQ(Text(untouched), u"unchanged");
}

// A locale without an entry gives an empty string, not English as a default. File names built from
// the abbreviation then have no language suffix.
TEST(LocaleLanguageAbbreviation, ThreeLettersOrNothing) {
  struct Case { LCID locale; std::u16string_view abbreviation; } cases[] = {
      {1033, u"ENU"}, {1031, u"DEU"}, {1034, u"ESP"}, {1036, u"FRA"}, {1040, u"ITA"},
      {1041, u"JPN"}, {1042, u"KOR"}, {1046, u"PTB"}, {2052, u"CHS"}, {1049, u""}, {0, u""}};
  for (const Case& c : cases) EXPECT_EQ(Text(GetLocaleLanguageAbbreviation(c.locale)), c.abbreviation) << c.locale;
}
}  // namespace
