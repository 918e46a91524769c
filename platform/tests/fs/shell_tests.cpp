/*
 * Checks the shell functions on top of the same file root: known folders, path text helpers,
 * deletion of trees and the launching of documents. The text helpers mostly edit the caller's
 * buffer in place, so the tests look at both the return value and the buffer. Deletion works on
 * real files, made with MakeDir and Put and looked for again with Exists. ShellExecuteW leaves a
 * journal entry instead of starting a program, and its failures are injected. The last test
 * reaches the folder lookup through a loaded module.
 */
#include <gtest/gtest.h>

#include "fs_fixture.h"

namespace {

class ShellTest : public FsTest {};

TEST_F(ShellTest, KnownFoldersAnswerWindowsFormPaths) {
  struct Case { int id; std::u16string_view path; } cases[] = {
      {CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
      {CSIDL_PROGRAM_FILESX86, u"C:\\Program Files (x86)"},
      {CSIDL_COMMON_DOCUMENTS, u"C:\\Users\\Public\\Documents"},
      {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
      {CSIDL_APPDATA, u"C:\\Users\\User\\AppData\\Roaming"},
      {CSIDL_WINDOWS, u"C:\\Windows"},
      {CSIDL_SYSTEM, u"C:\\Windows\\System32"},
  };
  // SHGetFolderPathW is told no buffer size, so the caller must provide room for MAX_PATH
  // characters.
  WCHAR path[MAX_PATH];
  for (const Case& c : cases) {
    EXPECT_EQ(SHGetFolderPathW(nullptr, c.id, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << c.id;
    EXPECT_EQ(std::u16string(path), c.path) << c.id;
  }
  EXPECT_FALSE(Exists("C/Users"));  // asking creates nothing
  // The create flag is or-ed into the folder id. Only with it does the lookup make the folder,
  // including the missing Users and Public above it.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Users\\Public\\Documents"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x05 /* personal documents */, nullptr, 0, path), E_INVALIDARG);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, 0, nullptr), E_INVALIDARG);
}

TEST_F(ShellTest, PathAppendPutsOneBackslashAndResolvesDots) {
  // Here .. stops at the drive's root: three steps up from C:\a\b and then c give C:\c, where
  // MapPath would refuse. A leading backslash in the added part does not restart at the root, but
  // a part with its own drive replaces the path.
  struct Case { std::u16string_view path, more, result; } cases[] = {
      {u"C:\\Program Files", u"X", u"C:\\Program Files\\X"},
      {u"C:\\Program Files\\", u"X", u"C:\\Program Files\\X"},
      {u"C:\\Program Files", u"\\X\\", u"C:\\Program Files\\X\\"},
      {u"C:\\a\\b", u".", u"C:\\a\\b"},
      {u"C:\\a\\b", u"..", u"C:\\a"},
      {u"C:\\a\\b", u"..\\..\\..\\c", u"C:\\c"},
      {u"C:\\a", u".\\b\\.\\c", u"C:\\a\\b\\c"},
      {u"C:\\", u"..", u"C:\\"},
      {u"C:\\a", u"", u"C:\\a"},
      {u"C:\\a", u"D:\\b", u"D:\\b"},
      {u"", u"name", u"name"},
  };
  for (const Case& c : cases) {
    // The zero fill supplies the terminator, since copy writes only the characters themselves.
    WCHAR buffer[MAX_PATH + 1] = {};
    c.path.copy(buffer, c.path.size());
    EXPECT_TRUE(PathAppendW(buffer, std::u16string(c.more).c_str())) << kpl::Utf8FromUtf16(c.path);
    EXPECT_EQ(std::u16string(buffer), c.result) << kpl::Utf8FromUtf16(c.path) << " + " << kpl::Utf8FromUtf16(c.more);
  }
}

TEST_F(ShellTest, PathAppendLeavesThePathAloneWhenTheResultWouldNotFit) {
  // The start has 3 + 250 = 253 characters. A backslash and nine more make 263, one and five more
  // make 259, the most that fits in MAX_PATH with a terminator.
  std::u16string start = u"C:\\" + std::u16string(250, u'a');
  WCHAR buffer[MAX_PATH + 1] = {};
  start.copy(buffer, start.size());
  EXPECT_FALSE(PathAppendW(buffer, u"123456789"));  // 263 characters
  EXPECT_EQ(std::u16string(buffer), start);
  EXPECT_TRUE(PathAppendW(buffer, u"12345"));  // 259 characters still fit
  EXPECT_EQ(std::u16string(buffer).size(), 259u);
  EXPECT_FALSE(PathAppendW(nullptr, u"x"));

  WCHAR combined[MAX_PATH];
  // PathCombineW answers the destination pointer itself on success and null on failure.
  EXPECT_EQ(PathCombineW(combined, u"C:\\a\\", u"..\\b"), combined);
  EXPECT_EQ(std::u16string(combined), u"C:\\b");
  EXPECT_EQ(PathCombineW(combined, u"C:\\a\\b", u"\\c"), combined);  // a rooted name: on the folder's drive
  EXPECT_EQ(std::u16string(combined), u"C:\\c");
  EXPECT_EQ(PathCombineW(combined, start.c_str(), u"123456789"), nullptr);
  // A failed combine empties the destination, unlike a failed append, which keeps the old text.
  EXPECT_EQ(combined[0], 0);
}

TEST_F(ShellTest, ComponentsNamesAndExtensions) {
  const WCHAR* path = u"C:\\X\\Y\\Z.txt";
  std::vector<std::u16string> walk;
  // The step from the last component leads to the empty string at the terminator, and only the
  // step from there gives null. The walk therefore ends with an empty entry.
  for (const WCHAR* p = path; p != nullptr; p = PathFindNextComponentW(p)) walk.emplace_back(p);
  std::vector<std::u16string> expected = {u"C:\\X\\Y\\Z.txt", u"X\\Y\\Z.txt", u"Y\\Z.txt", u"Z.txt", u""};
  EXPECT_EQ(walk, expected);
  EXPECT_EQ(std::u16string(PathFindNextComponentW(u"\\a\\b")), u"a\\b");
  EXPECT_EQ(PathFindNextComponentW(u""), nullptr);

  // A trailing backslash stays part of the name, a dot in a folder is no extension, only the last
  // dot of a name counts, and a space after the dot means there is no extension.
  struct Case { std::u16string_view path, name, extension; } cases[] = {
      {u"C:\\Dir\\Name.ext", u"Name.ext", u".ext"},
      {u"C:\\Dir\\Name", u"Name", u""},
      {u"C:\\Dir.d\\Name", u"Name", u""},
      {u"C:\\Dir\\", u"Dir\\", u""},
      {u"C:name.a.b", u"name.a.b", u".b"},
      {u"file. x", u"file. x", u""},
  };
  for (const Case& c : cases) {
    // Both functions answer pointers into this string, so it has to live until the comparisons are
    // done.
    std::u16string path16(c.path);
    EXPECT_EQ(std::u16string(PathFindFileNameW(path16.c_str())), c.name) << kpl::Utf8FromUtf16(c.path);
    EXPECT_EQ(std::u16string(PathFindExtensionW(path16.c_str())), c.extension) << kpl::Utf8FromUtf16(c.path);
  }

  struct Removal { std::u16string_view path, result; bool changed; } removals[] = {
      {u"C:\\Dir\\Name.ext", u"C:\\Dir", true},
      {u"C:\\Dir", u"C:\\", true},
      {u"C:\\", u"C:\\", false},
      {u"C:\\Dir\\", u"C:\\Dir", true},
      {u"\\Dir", u"\\", true},
      {u"name", u"", true},
  };
  for (const Removal& r : removals) {
    WCHAR buffer[MAX_PATH] = {};
    r.path.copy(buffer, r.path.size());
    EXPECT_EQ(PathRemoveFileSpecW(buffer), r.changed ? TRUE : FALSE) << kpl::Utf8FromUtf16(r.path);
    EXPECT_EQ(std::u16string(buffer), r.result) << kpl::Utf8FromUtf16(r.path);
  }

  WCHAR buffer[MAX_PATH] = u"C:\\Dir";
  // The result points at the terminator: C:\Dir has 6 characters and the added backslash makes 7.
  // The second call adds nothing and answers the same place.
  EXPECT_EQ(PathAddBackslashW(buffer), buffer + 7);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Dir\\");
  EXPECT_EQ(PathAddBackslashW(buffer), buffer + 7);  // already there
}

TEST_F(ShellTest, ExistenceAndFolderTests) {
  MakeDir("C/Dir");
  Put("C/Dir/file.txt", "");
  EXPECT_TRUE(PathFileExistsW(u"c:\\dir\\FILE.txt"));
  EXPECT_TRUE(PathFileExistsW(u"C:\\dir"));
  EXPECT_FALSE(PathFileExistsW(u"C:\\dir\\none"));
  EXPECT_FALSE(PathFileExistsW(nullptr));
  EXPECT_TRUE(PathIsDirectoryW(u"C:\\DIR"));
  EXPECT_FALSE(PathIsDirectoryW(u"C:\\dir\\file.txt"));
}

TEST_F(ShellTest, FileOperationDeletesTreesAndNeverFollowsLinksOut) {
  // The folder lies beside the root, not in it, so the link made below leads out. Its keep folder
  // shows afterwards whether the delete went through the link.
  std::string outside = root_.path() + "-outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((outside + "/keep").c_str(), 0700), 0);
  MakeDir("C/Tree");
  MakeDir("C/Tree/Sub");
  MakeDir("C/Tree/Sub/Deeper");
  Put("C/Tree/a.txt", "a");
  Put("C/Tree/Sub/Deeper/b.txt", "b");
  Put("C/Tree/Sub/locked.txt", "r");
  // A file without write permission must not stop the tree from being deleted.
  ASSERT_EQ(chmod(Posix("C/Tree/Sub/locked.txt").c_str(), 0400), 0);
  ASSERT_EQ(symlink(outside.c_str(), Posix("C/Tree/Sub/out").c_str()), 0);
  Put("C/single.txt", "s");

  // Each name ends with a NUL and the list with one more. The written \0 ends the second name, and
  // the literal's own terminator ends the list.
  const WCHAR list[] = u"C:\\tree\0C:\\SINGLE.txt\0";
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = list;
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  EXPECT_EQ(SHFileOperationW(&op), 0);
  EXPECT_FALSE(Exists("C/Tree"));
  EXPECT_FALSE(Exists("C/single.txt"));
  struct stat st;
  EXPECT_EQ(stat((outside + "/keep").c_str(), &st), 0);  // the link went, not what it pointed at
  rmdir((outside + "/keep").c_str());
  rmdir(outside.c_str());

  // The same request again finds neither name, which is reported as an error and not as success.
  EXPECT_EQ(SHFileOperationW(&op), static_cast<int>(ERROR_FILE_NOT_FOUND));
  const WCHAR drive[] = u"C:\\\0";
  op.pFrom = drive;
  EXPECT_NE(SHFileOperationW(&op), 0);  // a whole drive is never deleted
  op.wFunc = FO_COPY;
  EXPECT_NE(SHFileOperationW(&op), 0);
}

TEST_F(ShellTest, AHeldFileStopsTheDelete) {
  MakeDir("C/Tree");
  Put("C/Tree/held.txt", "h");
  // The handle shares reading but not deletion, so the delete fails with a sharing violation for
  // as long as it is open. Once it is closed, the unchanged request succeeds.
  HANDLE h = CreateFileW(u"C:\\Tree\\held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const WCHAR list[] = u"C:\\Tree\0";
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = list;
  EXPECT_EQ(SHFileOperationW(&op), static_cast<int>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(Exists("C/Tree/held.txt"));
  CloseHandle(h);
  EXPECT_EQ(SHFileOperationW(&op), 0);
}

TEST_F(ShellTest, ShellExecuteIsJournaledAndStartsNothing) {
  // The HINSTANCE is really a number: values above 32 mean success, values up to 32 are error
  // codes.
  HINSTANCE result = ShellExecuteW(nullptr, nullptr, u"https://example.invalid/help", nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(result), 42u);
  std::vector<kpl::test::JournalEntry> entries = kpl::test::journal();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].category, "shell");
  EXPECT_EQ(entries[0].api, "ShellExecuteW");
  EXPECT_EQ(entries[0].text, u"https://example.invalid/help");

  kpl::test::faults().failNext("ShellExecuteW", 1, E_FAIL, 2 /* SE_ERR_FNF */);
  result = ShellExecuteW(nullptr, u"open", u"C:\\doc.pdf", nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(result), 2u);
  // The injected code is 5 + 1000 = 1005. Passed on unchanged it would read as success, so it has
  // to come back as some value of at most 32.
  kpl::test::faults().failNext("ShellExecuteW", 1, E_FAIL, ERROR_ACCESS_DENIED + 1000);
  result = ShellExecuteW(nullptr, u"open", u"C:\\doc.pdf", nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_LE(reinterpret_cast<uintptr_t>(result), 32u);
}

}  // namespace

TEST(ShellFolderModule, AnswersLoadLibraryWithItsExport) {
  HMODULE module = LoadLibraryW(u"SHFOLDER.DLL");
  ASSERT_NE(module, nullptr);
  using GetFolderPath = HRESULT (*)(HWND, int, HANDLE, DWORD, LPWSTR);
  // GetProcAddress knows nothing of the signature, so the type declared above must match the
  // export exactly.
  auto getFolderPath = reinterpret_cast<GetFolderPath>(GetProcAddress(module, "SHGetFolderPathW"));
  ASSERT_NE(getFolderPath, nullptr);
  WCHAR path[MAX_PATH] = {};
  EXPECT_EQ(getFolderPath(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Program Files");
  EXPECT_TRUE(FreeLibrary(module));
}
