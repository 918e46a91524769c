// A lock another process holds and never lets go (that process stopped): a command waits one bound in all, then
// fails naming the process, for the registry's lock as for the project's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "FileText.h"
#include "drivehost_fixture.h"

namespace {

namespace fs = std::filesystem;

class DriveHostHeldLockTest : public host::testing::DriveHostFixture {
 protected:
  void TearDown() override {
    for (const pid_t holder : holders_) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
    DriveHostFixture::TearDown();
  }
  // A child process takes a lock (`take`) and stops itself, holding it; its process id.
  pid_t HoldInStoppedChild(const std::function<bool()>& take) {
    const pid_t holder = fork();
    if (holder == 0) {
      if (!take()) _exit(1);
      raise(SIGSTOP);
      _exit(0);
    }
    holders_.push_back(holder);
    int status = 0;
    EXPECT_EQ(waitpid(holder, &status, WUNTRACED), holder);
    EXPECT_TRUE(WIFSTOPPED(status));
    return holder;
  }
  // The lock of `file` as another program takes it: a flock on the file.
  pid_t HoldInStoppedProcess(const fs::path& file) {
    return HoldInStoppedChild([&file] {
      const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      return fd >= 0 && flock(fd, LOCK_EX) == 0;
    });
  }
  // The writers' lock of `file`, not there yet, as a new takes it before its save (kept until the child is killed).
  pid_t HoldNewFileInStoppedProcess(const fs::path& file) {
    return HoldInStoppedChild([&file] { return (new host::FileLock)->Take(file.string(), nullptr); });
  }
  std::vector<pid_t> holders_;
};

// register, which changes the registry many times, against a stopped holder of the registry's lock, and add
// against a stopped holder of the project's: each waits once (30 seconds), then fails naming the holder in its
// failed line, and changes nothing. Both run at once: one bound of waiting for the case.
TEST_F(DriveHostHeldLockTest, ACommandWaitsOneBoundForAStoppedHolderAndNamesIt) {
  std::string out;
  ASSERT_NO_FATAL_FAILURE(PrepareNewProject());
  const pid_t registryHolder = HoldInStoppedProcess(folder_ / "registry" / "registry.lock");
  const pid_t projectHolder = HoldInStoppedProcess(folder_ / "p.xml");
  const auto start = std::chrono::steady_clock::now();
  Started reg = Start("register");
  Started add = Start("add p.xml --type 142 --name Node1 --address 192.168.1.12 --no-define");
  // A stopped new holds the name of its file only: a new of the same file waits and names it, a new of another
  // file of the folder does not wait.
  const pid_t newHolder = HoldNewFileInStoppedProcess(folder_ / "q.xml");
  Started sameNew = Start("new q.xml");
  std::string otherOut;
  EXPECT_EQ(Run("new r.xml", &otherOut), 0) << otherOut;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count(), 20)
      << "a new of another file waited for the stopped one";
  std::string sameOut;
  EXPECT_EQ(Finish(sameNew, &sameOut), 2) << sameOut;
  EXPECT_NE(sameOut.find("process " + std::to_string(newHolder) + " (host_tests, stopped) still has q.xml open for "
                         "changes after 30 seconds"),
            std::string::npos)
      << sameOut;
  EXPECT_FALSE(fs::exists(folder_ / "q.xml"));
  std::string regOut, addOut;
  const int regCode = Finish(reg, &regOut), addCode = Finish(add, &addOut);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(seconds.count(), 55) << "waited more than one bound";
  EXPECT_EQ(regCode, 2) << regOut;
  EXPECT_NE(regOut.find("[failed] register: "), std::string::npos) << regOut;
  EXPECT_NE(regOut.find("is held by process " + std::to_string(registryHolder) + " (host_tests, stopped)"),
            std::string::npos)
      << regOut;
  EXPECT_EQ(addCode, 2) << addOut;
  EXPECT_NE(addOut.find("process " + std::to_string(projectHolder) + " (host_tests, stopped) still has p.xml open "
                        "for changes after 30 seconds"),
            std::string::npos)
      << addOut;
}

}  // namespace
