#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "fs_fixture.h"

namespace {

class FileTest : public FsTest {
 protected:
  // Closes what a test left open, including after a failed ASSERT has ended the test early.
  void TearDown() override {
    for (HANDLE h : open_) CloseHandle(h);
  }
  // Registers successful handles only, so TearDown never sees INVALID_HANDLE_VALUE. Tests that
  // need other flags call CreateFileW themselves and must close the handle themselves.
  HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition) {
    HANDLE h = CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) open_.push_back(h);
    return h;
  }
  // The handle leaves the list before it is closed, so that TearDown does not close it a second
  // time.
  void Close(HANDLE h) {
    std::erase(open_, h);
    EXPECT_TRUE(CloseHandle(h));
  }
  std::vector<HANDLE> open_;
};

TEST_F(FileTest, Utf16TextWrittenThroughWriteFileIsByteExact) {
  // The text mixes one-unit characters with an emoji that takes a surrogate pair: 12 units, hence
  // 24 bytes. Sizes below are therefore units times 2, not characters.
  const std::u16string text = u"Zeile \u00E4\u20AC\U0001F600\r\n";
  HANDLE h = Open(u"C:\\trace.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size() * 2), &written, nullptr));
  EXPECT_EQ(written, text.size() * 2);
  Close(h);
  std::string expected;
  for (char16_t c : text) {
    expected += static_cast<char>(c & 0xFF);
    expected += static_cast<char>(c >> 8);
  }
  EXPECT_EQ(Contents("C/trace.txt"), expected);  // little-endian units, no byte-order mark

  h = Open(u"c:\\TRACE.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Four units more than the file holds: the read asks for 32 bytes and gets 24.
  std::u16string back(text.size() + 4, u'#');
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(h, back.data(), static_cast<DWORD>(back.size() * 2), &read, nullptr));
  EXPECT_EQ(read, text.size() * 2);  // a short read at the end of the file is a success
  back.resize(read / 2);
  EXPECT_EQ(back, text);
  // The position is now at the end, where a read still succeeds and reports 0 bytes. Callers
  // detect the end by the count, not by a failure.
  ASSERT_TRUE(ReadFile(h, back.data(), 2, &read, nullptr));
  EXPECT_EQ(read, 0u);
}

TEST_F(FileTest, DispositionsCreateTruncateAndReportExistingFiles) {
  Put("C/old.txt", "old contents");
  struct stat st;

  HANDLE h = Open(u"C:\\OLD.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // CREATE_ALWAYS succeeds and still sets an error code: ERROR_ALREADY_EXISTS says that a file was
  // replaced, 0 that it is new.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Contents("C/old.txt"), "");
  Close(h);

  h = Open(u"C:\\new.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_EQ(stat(Posix("C/new.txt").c_str(), &st), 0);
  // New files are readable and writable by their owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Close(h);

  Put("C/keep.txt", "keep");
  h = Open(u"C:\\keep.txt", GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // OPEN_ALWAYS reports the existing file in the same way but must not truncate it, so the 4 bytes
  // of "keep" remain.
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  Close(h);
  h = Open(u"C:\\fresh.txt", GENERIC_WRITE, 0, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 0u);
  Close(h);

  // A missing file and a missing folder on the way to it have different codes, whether the call
  // opens or creates. TRUNCATE_EXISTING demands write access, and 9 is no valid disposition. The
  // drive root is a folder, which a plain open refuses.
  struct Failure { const char16_t* path; DWORD disposition; DWORD access; DWORD error; } failures[] = {
      {u"C:\\keep.txt", CREATE_NEW, GENERIC_WRITE, ERROR_FILE_EXISTS},
      {u"C:\\none.txt", OPEN_EXISTING, GENERIC_READ, ERROR_FILE_NOT_FOUND},
      {u"C:\\none\\x.txt", OPEN_EXISTING, GENERIC_READ, ERROR_PATH_NOT_FOUND},
      {u"C:\\none\\x.txt", CREATE_ALWAYS, GENERIC_WRITE, ERROR_PATH_NOT_FOUND},
      {u"C:\\none.txt", TRUNCATE_EXISTING, GENERIC_WRITE, ERROR_FILE_NOT_FOUND},
      {u"C:\\keep.txt", TRUNCATE_EXISTING, GENERIC_READ, ERROR_INVALID_PARAMETER},
      {u"C:\\keep.txt", 9, GENERIC_READ, ERROR_INVALID_PARAMETER},
      {u"C:\\", OPEN_EXISTING, GENERIC_READ, ERROR_ACCESS_DENIED},
  };
  for (const Failure& f : failures) {
    EXPECT_EQ(Open(f.path, f.access, 0, f.disposition), INVALID_HANDLE_VALUE) << f.disposition;
    EXPECT_EQ(GetLastError(), f.error) << f.disposition;
  }
  // The refused CREATE_NEW and TRUNCATE_EXISTING calls must have left the contents alone.
  EXPECT_EQ(Contents("C/keep.txt"), "keep");

  h = Open(u"C:\\keep.txt", GENERIC_WRITE, 0, TRUNCATE_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Contents("C/keep.txt"), "");
}

TEST_F(FileTest, ShareModesAreHonouredBetweenHandles) {
  Put("C/edition.dat", "e");
  const char16_t* path = u"C:\\edition.dat";
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  // The check runs both ways: each handle's access must be allowed by the other's share mode. In
  // the second row the first handle shares reading, which suits the second, but the second does
  // not share writing, which the first already has, so the second open fails.
  struct Case { DWORD access1, share1, access2, share2; bool secondOpens; } cases[] = {
      {R, SR, W, SR | SW, false},        // the first denies writers
      {W, SR, R, SR, false},             // the second denies the first's writing
      {W, SR | SW, W, SR | SW, true},
      {R, SR, R, SR, true},
      {W, 0, 0, SR | SW, true},          // an open without read or write access conflicts with nothing
      {R, SR | SW, R | W, SR | SW, true},
      {R | W, 0, R, SR | SW, false},
  };
  for (const Case& c : cases) {
    HANDLE first = Open(path, c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(path, c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens)
        << c.access1 << "/" << c.share1 << " " << c.access2 << "/" << c.share2;
    // Both handles must be closed before the next row, since every row opens the same file and a
    // leftover handle would take part in its check.
    if (second == INVALID_HANDLE_VALUE) { EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)); }
    else Close(second);
    Close(first);
  }

  // A refused CREATE_ALWAYS does not truncate; deleting and moving wait for FILE_SHARE_DELETE.
  Put("C/edition.dat", "contents");
  // The holder shares reading only, so the truncating open, the deletion and the move all fail
  // until it is closed.
  HANDLE holder = Open(path, R, SR, OPEN_EXISTING);
  EXPECT_EQ(Open(path, W, SR | SW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Contents("C/edition.dat"), "contents");
  EXPECT_FALSE(DeleteFileW(path));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileW(path, u"C:\\moved.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  Close(holder);
  EXPECT_TRUE(DeleteFileW(path));
}

TEST_F(FileTest, PositionSizeAndEndOfFile) {
  HANDLE h = Open(u"C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), 8u);
  // The position is 8 after the steps above (10, then 10 - 4 = 6, then 6 + 2), so moving back 9
  // would give -1, which is refused.
  EXPECT_EQ(SetFilePointer(h, -9, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  LONG high = 1;  // 4 GiB + 3: the high part carries the upper 32 bits
  // The file has 10 bytes, yet a position far past its end is accepted. The low half is returned
  // and the high half comes back through the pointer.
  EXPECT_EQ(SetFilePointer(h, 3, &high, FILE_BEGIN), 3u);
  EXPECT_EQ(high, 1);
  LARGE_INTEGER distance, position;
  distance.QuadPart = 4;
  ASSERT_TRUE(SetFilePointerEx(h, distance, &position, FILE_BEGIN));
  EXPECT_EQ(position.QuadPart, 4);
  // The file is cut at the current position, so the seek to 4 just before decides the new size:
  // "0123" stays.
  ASSERT_TRUE(SetEndOfFile(h));
  // Starts at a nonzero value so that the check shows the call really writes the high half.
  DWORD sizeHigh = 99;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 4u);
  EXPECT_EQ(sizeHigh, 0u);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 4);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_EQ(Contents("C/data.bin"), "0123");

  HANDLE readOnly = Open(u"C:\\data.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_EQ(readOnly, INVALID_HANDLE_VALUE);  // the first handle shares nothing
  Close(h);
  readOnly = Open(u"C:\\data.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  // The handle has read access only, so neither writing nor moving the end of the file is allowed,
  // although the file's mode would permit both.
  EXPECT_FALSE(WriteFile(readOnly, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(readOnly));

  HANDLE bogus = kpl::HandleFromId(0x7FFFFFF0);
  EXPECT_FALSE(ReadFile(bogus, &done, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A size query has no separate success flag; INVALID_FILE_SIZE together with the last error
  // marks the failure.
  EXPECT_EQ(GetFileSize(bogus, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileTest, AFinalLinkIsNeverOpenedOutOfTheRoot) {
  std::string outside = root_.path() + "-outside";
  // The target does not exist, which is the risky case for CREATE_ALWAYS: a plain POSIX open with
  // O_CREAT follows such a link and creates the file it points to.
  ASSERT_EQ(symlink(outside.c_str(), Posix("C/link.txt").c_str()), 0);  // dangling, pointing out
  EXPECT_EQ(Open(u"C:\\link.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  struct stat st;
  EXPECT_NE(lstat(outside.c_str(), &st), 0);  // nothing was created out there
}

TEST_F(FileTest, OpenReparsePointRefusesAFinalLinkInsideTheRoot) {
  Put("C/target.txt", "kept");
  ASSERT_EQ(symlink(Posix("C/target.txt").c_str(), Posix("C/link.txt").c_str()), 0);
  HANDLE followed = Open(u"C:\\link.txt", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(followed, INVALID_HANDLE_VALUE);  // a link inside the root is followed by default
  // This handle shares nothing, so it is closed first; otherwise the refusals below could stem
  // from sharing instead of the flag.
  CloseHandle(followed);
  struct Case {
    DWORD access;
    DWORD disposition;
  } cases[] = {{GENERIC_READ, OPEN_EXISTING}, {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS}, {GENERIC_WRITE, OPEN_ALWAYS}};
  // With the flag, the link is refused for each way of opening. CREATE_ALWAYS is the one that
  // would empty the target if the link were followed, hence the check of the contents afterwards.
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFileW(u"C:\\link.txt", c.access, 0, nullptr, c.disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(Contents("C/target.txt"), "kept");
  // The flag only matters for links: an ordinary new file is created as usual.
  HANDLE plain = CreateFileW(u"C:\\plain.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr);
  EXPECT_NE(plain, INVALID_HANDLE_VALUE);
  CloseHandle(plain);
}

TEST_F(FileTest, AttributesFollowTheFileSystem) {
  MakeDir("C/Dir");
  MakeDir("C/.hiddenDir");
  Put("C/plain.txt", "p");
  Put("C/.profile", "h");
  Put("C/locked.txt", "r");
  ASSERT_EQ(chmod(Posix("C/locked.txt").c_str(), 0400), 0);
  // Without stored attributes, they are derived: a leading dot gives HIDDEN, a mode without write
  // permission gives READONLY, and files, unlike folders, get ARCHIVE.
  struct Case { const char16_t* path; DWORD attributes; } cases[] = {
      {u"C:\\dir", FILE_ATTRIBUTE_DIRECTORY},
      {u"C:\\", FILE_ATTRIBUTE_DIRECTORY},
      {u"C:\\.hiddenDir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
      {u"C:\\plain.txt", FILE_ATTRIBUTE_ARCHIVE},
      {u"C:\\.PROFILE", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
      {u"C:\\locked.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileAttributesW(c.path), c.attributes) << kpl::Utf8FromUtf16(c.path);
  EXPECT_EQ(GetFileAttributesW(u"C:\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\none\\x"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A file used as a folder on the way counts as a missing path, not as a missing file.
  EXPECT_EQ(GetFileAttributesW(u"C:\\plain.txt\\x"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // Read-only is the file mode, and Windows' read-only rules hold for every process.
  EXPECT_EQ(Open(u"C:\\locked.txt", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(u"C:\\locked.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\locked.txt", FILE_ATTRIBUTE_NORMAL));
  // ARCHIVE is gone as well, so attributes set explicitly replace the derived ones. Likewise
  // SYSTEM below, which no file mode can express, is read back.
  EXPECT_EQ(GetFileAttributesW(u"C:\\locked.txt"), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\plain.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributesW(u"C:\\plain.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  struct stat st;
  ASSERT_EQ(stat(Posix("C/plain.txt").c_str(), &st), 0);
  // READONLY takes the write bits from owner, group and others alike.
  EXPECT_EQ(st.st_mode & 0222, 0u);

  WIN32_FILE_ATTRIBUTE_DATA data;
  Put("C/sized.bin", std::string(1234, 'x'));
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\sized.bin", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_EQ(stat(Posix("C/sized.bin").c_str(), &st), 0);
  // A FILETIME counts 100 ns steps from 1601. Dividing by 10000000 gives seconds, and subtracting
  // the 11644473600 seconds between 1601 and 1970 gives Unix time, compared here to the whole
  // second.
  uint64_t ticks = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  EXPECT_EQ(ticks / 10000000 - 11644473600ull, static_cast<uint64_t>(st.st_mtim.tv_sec));
}

TEST_F(FileTest, FoldersAreCreatedAndRemovedWithWindowsCodes) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  struct stat st;
  ASSERT_EQ(stat(Posix("C/Logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Differs from the existing "Logs" only in case, so it is the same folder.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\LOGS", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Only the last folder of a path is created; the missing parent "a" is not made along the way.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  Put("C/Logs/x.log", "x");
  // The folder must be empty before it can go, so the log file is deleted further down before the
  // final removal. In between, each call is tried on the wrong kind of entry: RemoveDirectoryW on
  // a file gives ERROR_DIRECTORY, DeleteFileW on a folder ERROR_ACCESS_DENIED.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\logs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\logs\\x.log"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(u"C:\\logs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\"));
  EXPECT_TRUE(DeleteFileW(u"C:\\logs\\X.LOG"));
  EXPECT_FALSE(DeleteFileW(u"C:\\logs\\X.LOG"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\logs"));
  EXPECT_FALSE(Exists("C/Logs"));
}

TEST_F(FileTest, MoveAndCopy) {
  Put("C/a.txt", "alpha");
  Put("C/b.txt", "beta");
  // B.TXT resolves to the existing b.txt, and a move never replaces a file.
  EXPECT_FALSE(MoveFileW(u"C:\\a.txt", u"C:\\B.TXT"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Here the target also resolves to an existing file, but that file is the source itself, so the
  // check for an existing target must let it through.
  ASSERT_TRUE(MoveFileW(u"C:\\a.txt", u"C:\\A.Txt"));  // a change of case only
  EXPECT_EQ(Contents("C/A.Txt"), "alpha");
  EXPECT_FALSE(Exists("C/a.txt"));
  EXPECT_FALSE(MoveFileW(u"C:\\none.txt", u"C:\\c.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // TRUE means fail if the target exists; with FALSE the same copy overwrites it.
  EXPECT_FALSE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  ASSERT_TRUE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", FALSE));
  EXPECT_EQ(Contents("C/b.txt"), "alpha");
  ASSERT_TRUE(CopyFileW(u"C:\\a.txt", u"C:\\copy.txt", TRUE));
  EXPECT_EQ(Contents("C/copy.txt"), "alpha");
  MakeDir("C/Sub");
  // The destination folder is found as "Sub" on disk, while the new last name keeps the spelling
  // given.
  ASSERT_TRUE(MoveFileW(u"C:\\copy.txt", u"C:\\sub\\moved.txt"));
  EXPECT_EQ(Contents("C/Sub/moved.txt"), "alpha");
}

// A copy over an existing file that fails half way (a file size limit, as a full disk or a kill would stop it)
// leaves the existing file whole, and no temporary file; a copy that completes keeps the file's mode.
TEST_F(FileTest, ACopyOverAFileThatFailsLeavesItWhole) {
  MakeDir("C/Copies");
  Put("C/Copies/new.bin", std::string(8000, 'n'));
  const std::string old(4000, 'o');
  Put("C/Copies/old.bin", old);
  ASSERT_EQ(chmod(Posix("C/Copies/old.bin").c_str(), 0640), 0);
  // The size limit cannot be raised again by an ordinary process, so a child takes it on and the
  // test itself goes on without it.
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal would kill the child at the limit. Ignored, it lets the write fail
    // with an error, so that CopyFileW can clean up and return.
    signal(SIGXFSZ, SIG_IGN);
    // The source has 8000 bytes, so the copy has to stop after 1000.
    const struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The sense is reversed: 0 reports that the copy failed, as it must. _exit skips the exit
    // handlers and buffered output inherited from the parent.
    _exit(CopyFileW(u"C:\\Copies\\new.bin", u"C:\\Copies\\old.bin", FALSE) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy must fail";
  EXPECT_EQ(Contents("C/Copies/old.bin"), old);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Posix("C/Copies"))) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"new.bin", "old.bin"}));
  ASSERT_TRUE(CopyFileW(u"C:\\Copies\\new.bin", u"C:\\Copies\\old.bin", FALSE));
  EXPECT_EQ(Contents("C/Copies/old.bin"), std::string(8000, 'n'));
  struct stat st {};
  ASSERT_EQ(stat(Posix("C/Copies/old.bin").c_str(), &st), 0);
  // 0640 differs from the 0600 of newly created files, so this shows that the old mode was carried
  // over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FileTest, InjectedFaultsFailTheCallsWithTheirCode) {
  // Faults are queued by function name, so the three calls can be made in any order and each meets
  // its own.
  kpl::test::faults().failNext("CreateFileW", 1, E_FAIL, ERROR_ACCESS_DENIED);
  kpl::test::faults().failNext("CreateDirectoryW", 1, E_FAIL, ERROR_DISK_FULL);
  kpl::test::faults().failNext("DeleteFileW", 1, E_FAIL, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Open(u"C:\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The fault strikes before any work is done: no file appears.
  EXPECT_FALSE(Exists("C/f.txt"));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\d", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  Put("C/g.txt", "");
  EXPECT_FALSE(DeleteFileW(u"C:\\g.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Each fault is used once: the next calls succeed.
  EXPECT_NE(Open(u"C:\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CreateDirectoryW(u"C:\\d", nullptr));
  EXPECT_TRUE(DeleteFileW(u"C:\\g.txt"));
  // Three faulted and three successful calls leave three entries, as SetUp had cleared the
  // journal.
  EXPECT_EQ(kpl::test::journal().size(), 3u);
}

TEST_F(FileTest, FullLongAndTemporaryNames) {
  WCHAR buffer[MAX_PATH];
  LPWSTR filePart = nullptr;
  // The ".." removes "a", leaving 3 + 2 + 8 = 13 units without the terminator. filePart points
  // into the buffer, at the last name.
  EXPECT_EQ(GetFullPathNameW(u"C:\\a\\..\\b\\name.ext", MAX_PATH, buffer, &filePart), 13u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\b\\name.ext");
  EXPECT_EQ(std::u16string(filePart), u"name.ext");
  EXPECT_EQ(GetFullPathNameW(u"rel", 4, buffer, nullptr), 7u);  // "C:\rel" and its terminator
  // Climbing above the drive root is refused, not cut back to the root.
  EXPECT_EQ(GetFullPathNameW(u"C:\\..", MAX_PATH, buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  Put("C/Long Name.txt", "");
  // The file must exist, but the path comes back as it was given, not as spelled on disk: 3 + 13 =
  // 16 units.
  EXPECT_EQ(GetLongPathNameW(u"C:\\long name.txt", buffer, MAX_PATH), 16u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\long name.txt");
  EXPECT_EQ(GetLongPathNameW(u"C:\\none.txt", buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 8u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Temp\\");
  // The path has 8 units, so a buffer of 8 has no room for the terminator and the needed size, 9,
  // is returned.
  EXPECT_EQ(GetTempPathW(8, buffer), 9u);
  // The test never made this folder, yet it must exist once the path has been asked for.
  EXPECT_TRUE(Exists("C/Temp"));

  WCHAR name1[MAX_PATH], name2[MAX_PATH];
  // Only the first three characters of the prefix are used: "ACDFile" becomes "ACD". Number 0 asks
  // for a fresh unique name, and the folder may be given with or without its trailing backslash.
  UINT unique1 = GetTempFileNameW(u"C:\\Temp", u"ACDFile", 0, name1);
  UINT unique2 = GetTempFileNameW(u"C:\\Temp\\", u"ACD", 0, name2);
  ASSERT_NE(unique1, 0u);
  ASSERT_NE(unique2, 0u);
  EXPECT_NE(std::u16string(name1), std::u16string(name2));
  EXPECT_EQ(std::u16string(name1).substr(0, 11), u"C:\\Temp\\ACD");
  EXPECT_EQ(GetFileAttributesW(name1), FILE_ATTRIBUTE_ARCHIVE);  // created to reserve the name
  EXPECT_EQ(GetTempFileNameW(u"C:\\Temp", u"x", 0x1A2B, name1), 0x1A2Bu);
  EXPECT_EQ(std::u16string(name1), u"C:\\Temp\\x1A2B.tmp");
  EXPECT_EQ(GetFileAttributesW(name1), INVALID_FILE_ATTRIBUTES);  // a given number creates nothing
  EXPECT_EQ(GetTempFileNameW(u"C:\\NoSuchDir", u"x", 0, name1), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

}  // namespace
