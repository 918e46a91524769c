// What the registry folder holds besides the store, and what another process can do to it: a lock held by a
// process that never lets it go, a store that is not a regular file, and the copies of refused stores.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "regtest.h"

namespace {

using regtest::PersistentRegistryTest;

class FolderLock : public PersistentRegistryTest {
 protected:
  void TearDown() override {
    if (holder_ > 0) {
      kill(holder_, SIGKILL);
      waitpid(holder_, nullptr, 0);
    }
    kpl::test::setRegistryLockWait(30000);
    PersistentRegistryTest::TearDown();
  }
  std::string LockFile() const { return folder_.path() + "/registry.lock"; }
  // A child process takes the folder's lock and stops itself, holding it: the parent waits until it has.
  void HoldLockInStoppedProcess() {
    holder_ = fork();
    if (holder_ == 0) {
      const int fd = open(LockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      raise(SIGSTOP);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(holder_, &status, WUNTRACED), holder_);
    ASSERT_TRUE(WIFSTOPPED(status));
  }
  static std::string RegistryJournal() {
    std::string text;
    for (const auto& e : kpl::test::journal())
      if (e.category == "registry") text += e.api + ": " + kpl::Utf8FromUtf16(e.text) + "\n";
    return text;
  }
  pid_t holder_ = -1;
};

// A change waits a bounded time for a lock that a stopped process holds, then fails, naming the lock and the
// process; the registry keeps what it had, and once the holder has gone the same change goes through.
TEST_F(FolderLock, AChangeGivesUpOnALockHeldByAStoppedProcessAndNamesIt) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Locked");
  ASSERT_EQ(SetText(key, u"Before", u"kept"), ERROR_SUCCESS);
  HoldLockInStoppedProcess();
  kpl::test::setRegistryLockWait(300);
  kpl::test::clearJournal();
  // Run aside, so that a wait for ever fails the case instead of hanging the run (the holder is then ended).
  auto change = std::async(std::launch::async, [&] { return SetText(key, u"After", u"lost"); });
  if (change.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    kill(holder_, SIGKILL);
    FAIL() << "the change waits for ever";
  }
  EXPECT_EQ(change.get(), static_cast<LSTATUS>(ERROR_CANTWRITE));
  const std::string journal = RegistryJournal();
  EXPECT_NE(journal.find("the registry lock " + LockFile() + " is held by process " + std::to_string(holder_)),
            std::string::npos)
      << journal;
  EXPECT_NE(journal.find("stopped)"), std::string::npos) << journal;
  EXPECT_NE(journal.find("for more than 300 ms; nothing was changed"), std::string::npos) << journal;
  kill(holder_, SIGKILL);
  waitpid(holder_, nullptr, 0);
  holder_ = -1;
  ASSERT_EQ(SetText(key, u"After", u"saved"), ERROR_SUCCESS);
  Restart();
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_CURRENT_USER, u"Locked"),
            "HKEY_CURRENT_USER\\Locked\n  \"Before\" = REG_SZ \"kept\"\n  \"After\" = REG_SZ \"saved\"\n");
}

// A holder this process gave up waiting for is not waited for again: a command that makes several changes waits
// one bound in all, each later change refused at once naming the same holder; once the lock is taken again,
// a later holder is waited for as the first was.
TEST_F(FolderLock, AHolderGivenUpOnIsNotWaitedForAgain) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Locked");
  HoldLockInStoppedProcess();
  kpl::test::setRegistryLockWait(1500);
  auto timed = [&](const char16_t* name) {
    const auto start = std::chrono::steady_clock::now();
    const LSTATUS status = SetText(key, name, u"x");
    return std::pair{status, std::chrono::steady_clock::now() - start};
  };
  const auto [first, firstWait] = timed(u"First");
  EXPECT_EQ(first, static_cast<LSTATUS>(ERROR_CANTWRITE));
  EXPECT_GE(firstWait, std::chrono::milliseconds(1500));
  kpl::test::clearJournal();
  for (const char16_t* name : {u"Second", u"Third"}) {
    const auto [status, wait] = timed(name);
    EXPECT_EQ(status, static_cast<LSTATUS>(ERROR_CANTWRITE));
    EXPECT_LT(wait, std::chrono::milliseconds(750));
  }
  EXPECT_NE(RegistryJournal().find("is held by process " + std::to_string(holder_)), std::string::npos)
      << RegistryJournal();
  kill(holder_, SIGKILL);
  waitpid(holder_, nullptr, 0);
  holder_ = -1;
  EXPECT_EQ(SetText(key, u"After", u"saved"), ERROR_SUCCESS);
  HoldLockInStoppedProcess();
  const auto [again, againWait] = timed(u"Again");
  EXPECT_EQ(again, static_cast<LSTATUS>(ERROR_CANTWRITE));
  EXPECT_GE(againWait, std::chrono::milliseconds(1500));
}

// A named pipe in the place of the store is not waited on: reading refuses it by name, and the next change
// writes a regular store in its place.
TEST_F(FolderLock, ANamedPipeAtTheStoreIsRefusedNotWaitedOn) {
  const std::string store = kpl::test::registryStoreFile();
  ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
  kpl::test::clearJournal();
  auto reload = std::async(std::launch::async, [] { return kpl::test::reloadRegistry(); });
  if (reload.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    close(open(store.c_str(), O_WRONLY | O_NONBLOCK));  // lets the waiting reader go
    FAIL() << "the store's pipe is waited on";
  }
  EXPECT_FALSE(reload.get());
  EXPECT_NE(RegistryJournal().find(store + " is not a regular file"), std::string::npos) << RegistryJournal();
  HKEY key = Create(HKEY_CURRENT_USER, u"Repaired");
  ASSERT_EQ(SetText(key, u"V", u"x"), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(lstat(store.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// Every repair keeps the refused store, but only the newest few copies stay: repairs never fill the folder.
TEST_F(FolderLock, OnlyTheNewestRefusedStoresAreKept) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Kept");
  const std::string store = kpl::test::registryStoreFile();
  constexpr int kRepairs = 8;
  for (int i = 0; i < kRepairs; ++i) {
    std::ofstream(store, std::ios::binary | std::ios::trunc) << "bad file " << i;
    EXPECT_FALSE(kpl::test::reloadRegistry());
    ASSERT_EQ(SetText(key, u"V", kpl::Utf16FromUtf8("repair " + std::to_string(i)).c_str()), ERROR_SUCCESS);
  }
  const auto copy = [&](int n) { return store + ".corrupt" + (n == 0 ? std::string() : "." + std::to_string(n)); };
  for (int n = 0; n < kRepairs; ++n) {
    std::ifstream in(copy(n), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (n < kRepairs - 5) { EXPECT_FALSE(std::filesystem::exists(copy(n))) << copy(n); }
    else EXPECT_EQ(text, "bad file " + std::to_string(n)) << copy(n);
  }
}

}  // namespace
