// Change notifications of a folder: what signals a watch (each change the filter names, seen by the next wait
// without delay), what does not (a change in another folder, a change the filter leaves out), re-arming, a
// waiting thread woken by a change, and the refusals.
#include <filesystem>
#include <fstream>
#include <thread>

#include "support.h"

namespace {

namespace fs = std::filesystem;

// The tests change files through host paths below root_, while the watch names the same folder as
// C:\Watched.
class ChangeNotify : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(root_.path()) / "C" / "Watched";
    fs::create_directories(folder_);
    fs::create_directories(fs::path(root_.path()) / "C" / "Other");
    // Gives the rewrite, remove and rename cases a file to work on.
    std::ofstream(folder_ / "kept.txt") << "first";
  }
  // The folder named with its trailing backslash, as a folder path usually is.
  HANDLE Watch(DWORD filter) { return FindFirstChangeNotificationW(u"C:\\Watched\\", FALSE, filter); }

  kpl::test::ScopedFileRoot root_;
  fs::path folder_;
};

// Leaves out FILE_NOTIFY_CHANGE_DIR_NAME, so changes to the names of subfolders need a filter of
// their own.
constexpr DWORD kNamesAndWrites = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

TEST_F(ChangeNotify, EachChangeTheFilterNamesSignalsTheWatchAtOnce) {
  struct Case {
    const char* what;
    DWORD filter;
    // A plain function pointer suffices because the lambdas capture nothing; the folder is passed
    // in. Their streams are temporaries, closed at the end of the statement, so the data is
    // written before the wait that follows.
    void (*change)(const fs::path& folder);
    bool signals;
  } const cases[] = {
      {"a file added", kNamesAndWrites, [](const fs::path& f) { std::ofstream(f / "new.txt") << "x"; }, true},
      {"a file rewritten in place", kNamesAndWrites,
       [](const fs::path& f) { std::ofstream(f / "kept.txt", std::ios::trunc) << "other"; }, true},
      {"a file removed", kNamesAndWrites, [](const fs::path& f) { fs::remove(f / "kept.txt"); }, true},
      {"a file renamed", kNamesAndWrites, [](const fs::path& f) { fs::rename(f / "kept.txt", f / "moved.txt"); }, true},
      {"the folder itself renamed", kNamesAndWrites,
       [](const fs::path& f) { fs::rename(f, f.parent_path() / "Renamed"); }, true},
      {"a file of another folder", kNamesAndWrites,
       [](const fs::path& f) { std::ofstream(f.parent_path() / "Other" / "new.txt") << "x"; }, false},
      {"a subfolder added, names of files only", FILE_NOTIFY_CHANGE_FILE_NAME,
       [](const fs::path& f) { fs::create_directory(f / "sub"); }, false},
      {"a subfolder added, names of folders", FILE_NOTIFY_CHANGE_DIR_NAME,
       [](const fs::path& f) { fs::create_directory(f / "sub"); }, true},
      {"a file rewritten, names only", FILE_NOTIFY_CHANGE_FILE_NAME,
       [](const fs::path& f) { std::ofstream(f / "kept.txt", std::ios::trunc) << "other"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier rows remove or rename kept.txt or move the whole folder to "Renamed", so each row
    // rebuilds the start state. This must come before the watch is opened, or the rebuilding
    // itself would signal it.
    fs::remove_all(folder_);
    fs::remove_all(folder_.parent_path() / "Renamed");
    fs::create_directories(folder_);
    std::ofstream(folder_ / "kept.txt") << "first";
    HANDLE watch = Watch(c.filter);
    ASSERT_NE(watch, INVALID_HANDLE_VALUE);
    // Shows that opening the watch does not signal it, so a signal after the change can be put
    // down to the change.
    EXPECT_EQ(WaitForSingleObject(watch, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "nothing changed yet";
    c.change(folder_);
    // A timeout of 0 only asks for the present state: the change must already be visible when the
    // wait is made.
    EXPECT_EQ(WaitForSingleObject(watch, 0), c.signals ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(FindCloseChangeNotification(watch));
  }
}

TEST_F(ChangeNotify, TheWatchStaysSignalledUntilReArmedAndThenWaitsForTheNextChange) {
  HANDLE watch = Watch(kNamesAndWrites);
  ASSERT_NE(watch, INVALID_HANDLE_VALUE);
  std::ofstream(folder_ / "one.txt") << "1";
  EXPECT_EQ(WaitForSingleObject(watch, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(watch, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "a wait does not reset it";
  // Re-arming uses up the change already reported; the time-out on the next line shows that
  // one.txt is not reported a second time.
  EXPECT_TRUE(FindNextChangeNotification(watch));
  EXPECT_EQ(WaitForSingleObject(watch, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  std::ofstream(folder_ / "two.txt") << "2";
  EXPECT_EQ(WaitForSingleObject(watch, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  // The watch is an ordinary handle too, so CloseHandle ends it as well as
  // FindCloseChangeNotification.
  EXPECT_TRUE(CloseHandle(watch));
}

TEST_F(ChangeNotify, AChangeWakesAThreadThatWaits) {
  HANDLE watch = Watch(kNamesAndWrites);
  ASSERT_NE(watch, INVALID_HANDLE_VALUE);
  // WAIT_OBJECT_0 is 0, so the variable starts with another value and success can only come from
  // the wait.
  DWORD result = WAIT_FAILED;
  std::thread waiter([&] { result = WaitForSingleObject(watch, INFINITE); });
  // Gives the thread time to block. The outcome does not depend on it: the watch is already open,
  // so a thread that starts late finds it signalled.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ofstream(folder_ / "new.txt") << "x";
  // The join makes it valid to read `result` here, as the other thread writes it without a lock.
  waiter.join();
  EXPECT_EQ(result, static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(FindCloseChangeNotification(watch));
}

TEST_F(ChangeNotify, RefusalsNameTheirReason) {
  struct Case {
    const char16_t* path;
    BOOL subtree;
    DWORD filter;
    // Apart from the missing folder, the file and the null path, the rows name the existing
    // folder, so only the subtree flag or the filter can be the reason. An empty filter and an
    // unknown bit are both refused as parameters.
    DWORD error;
  } const cases[] = {
      {u"C:\\Missing", FALSE, kNamesAndWrites, ERROR_PATH_NOT_FOUND},
      {u"C:\\Watched\\kept.txt", FALSE, kNamesAndWrites, ERROR_DIRECTORY},
      {u"C:\\Watched", TRUE, kNamesAndWrites, ERROR_NOT_SUPPORTED},
      {u"C:\\Watched", FALSE, 0, ERROR_INVALID_PARAMETER},
      {u"C:\\Watched", FALSE, 0x80000000u, ERROR_INVALID_PARAMETER},
      {nullptr, FALSE, kNamesAndWrites, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Keeps the code of the previous row from passing for this one, which matters because several
    // rows expect the same error.
    SetLastError(0);
    EXPECT_EQ(FindFirstChangeNotificationW(c.path, c.subtree, c.filter), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // An event is a valid handle but not a watch, so both calls must check the kind of object and
  // not only that the handle exists.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(FindNextChangeNotification(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindCloseChangeNotification(event));
  // The refused close did not take the event over, so it is closed here in the ordinary way.
  CloseHandle(event);
}

}  // namespace
