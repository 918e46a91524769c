// What drivehost opens that the user names (the project, the network file, scripts, the log file, the registry
// store) when it is not a plain file of one name: a named pipe is refused by name instead of waited on, a file
// of several names keeps them, links and loops of links are told as what they are, and no lock file is left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "FileText.h"
#include "drivehost_fixture.h"

namespace {

namespace fs = std::filesystem;

class DriveHostFileKindsTest : public host::testing::DriveHostFixture {
 protected:
  void SetUp() override {
    DriveHostFixture::SetUp();
    // A command that would wait for ever ends with exit 124 instead of holding the run.
    environment_ = "timeout 60";
  }
  std::string ReadBytes(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Fifo(const std::string& name) const { ASSERT_EQ(mkfifo((folder_ / name).c_str(), 0600), 0) << name; }
  // Names in the case's folder that end in ".lock".
  std::vector<std::string> LockFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().extension() == ".lock") found.push_back(entry.path().filename().string());
    return found;
  }
};

// Each file a command opens, a named pipe in its place: the command ends at once with exit 2, naming the file and
// what it is; nothing waits on the pipe.
TEST_F(DriveHostFileKindsTest, ANamedPipeInThePlaceOfAnyFileIsRefusedByName) {
  std::string out;
  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  ASSERT_EQ(Run("add p.xml --type 142 --name Node1 --address 192.168.1.12 --no-define", &out), 0) << out;
  { std::ofstream(folder_ / "session.txt") << "show p.xml\n"; }
  struct Case {
    const char* what;
    const char* pipe;
    std::string environment;
    const char* args;
    std::string shown;
    int code = 2;
  };
  const Case cases[] = {
      {"the project of show", "pipe.xml", "", "show pipe.xml", "pipe.xml: is a named pipe (FIFO), not a regular file"},
      {"the project of add", "pipe.xml", "", "add pipe.xml --type 142 --name Node2 --address 192.168.1.13 --no-define",
       "pipe.xml: is a named pipe (FIFO), not a regular file"},
      {"the network file", "net.xml", "", "--network net.xml new q.xml", "net.xml: is a named pipe (FIFO)"},
      {"the UI script of define", "ui.txt", "", "define p.xml Node1 --ui ui.txt", "ui.txt: is a named pipe (FIFO)"},
      {"the session script", "script.txt", "", "session script.txt", "script.txt: is a named pipe (FIFO)"},
      {"KPL_LOG_FILE", "log.txt", "KPL_LOG_FILE=log.txt", "show p.xml",
       "KPL_LOG_FILE log.txt: is a named pipe (FIFO), not a regular file; nothing was run"},
  };
  for (const Case& c : cases) {
    Fifo(c.pipe);
    environment_ = c.environment + " timeout 60";
    const int code = Run(c.args, &out);
    EXPECT_EQ(code, c.code) << c.what << "\n" << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.what << "\n" << out;
    fs::remove(folder_ / c.pipe);
  }
  EXPECT_TRUE(fs::is_regular_file(folder_ / "p.xml"));
}

// A named pipe at the registry store: register, the repair, is not held by it; it tells what it found and writes a
// regular store in its place, which the next command reads.
TEST_F(DriveHostFileKindsTest, ANamedPipeAtTheRegistryStoreIsReplacedByRegister) {
  Fifo("registry/registry.kplreg");
  std::string out;
  EXPECT_EQ(Run("register", &out), 0) << out;
  EXPECT_NE(out.find("registry.kplreg is not a regular file"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_regular_file(folder_ / "registry/registry.kplreg"));
  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  EXPECT_EQ(out.find("[warn]"), std::string::npos) << out;
}

// Two names of one file (a hard link): a change through either takes the same lock, and no save parts the names
// (each would give its own name a new file): both adds run at once are refused saying why, and the file keeps
// both names and its contents. No lock file is left beside the project, by these or by the adds before.
TEST_F(DriveHostFileKindsTest, TwoNamesOfOneFileAreNeverPartedAndNoLockFileIsLeft) {
  std::string out;
  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  ASSERT_EQ(Run("add p.xml --type 142 --name Node1 --address 192.168.1.12 --no-define", &out), 0) << out;
  EXPECT_EQ(LockFiles(), std::vector<std::string>{});
  fs::create_hard_link(folder_ / "p.xml", folder_ / "second.xml");
  const std::string before = ReadBytes("p.xml");
  Started a = Start("add p.xml --type 142 --name Node2 --address 192.168.1.13 --no-define");
  Started b = Start("add second.xml --type 142 --name Node3 --address 192.168.1.14 --no-define");
  std::string outA, outB;
  const int codeA = Finish(a, &outA), codeB = Finish(b, &outB);
  for (const auto& [code, text, name] : {std::tuple{codeA, outA, "p.xml"}, std::tuple{codeB, outB, "second.xml"}}) {
    EXPECT_EQ(code, 2) << text;
    EXPECT_NE(text.find(std::string(name) + ": the file has 2 names (hard links), and saving would part this name"),
              std::string::npos)
        << text;
  }
  EXPECT_TRUE(fs::equivalent(folder_ / "p.xml", folder_ / "second.xml"));
  EXPECT_EQ(fs::hard_link_count(folder_ / "p.xml"), 2u);
  EXPECT_EQ(ReadBytes("p.xml"), before);
  EXPECT_EQ(LockFiles(), std::vector<std::string>{});
  // With one name again, the change saves.
  fs::remove(folder_ / "second.xml");
  ASSERT_EQ(Run("add p.xml --type 142 --name Node2 --address 192.168.1.13 --no-define", &out), 0) << out;
  EXPECT_EQ(LockFiles(), std::vector<std::string>{});
}

// The lock is the file's, whatever name takes it: while one name holds it, a writer through the other waits, and
// gets it when the first lets go.
TEST_F(DriveHostFileKindsTest, EveryNameOfAFileTakesTheSameLock) {
  { std::ofstream(folder_ / "p.xml") << "text"; }
  fs::create_hard_link(folder_ / "p.xml", folder_ / "second.xml");
  host::FileLock first;
  std::string error;
  ASSERT_TRUE(first.Take((folder_ / "p.xml").string(), &error)) << error;
  host::FileLock other;
  auto taken = std::async(std::launch::async, [&] { return other.Take((folder_ / "second.xml").string(), &error); });
  EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  first.Release();
  ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(taken.get()) << error;
  EXPECT_EQ(LockFiles(), std::vector<std::string>{});
}

// A file not there yet is locked by its folder and name: while one writer holds a new file's lock (a new stopped
// before its save), a writer of another new file of the folder takes its own at once; one of the same name waits,
// and then holds the file the first one made.
TEST_F(DriveHostFileKindsTest, ALockOfAFileNotThereYetHoldsOnlyItsName) {
  const std::string a = (folder_ / "a.xml").string(), b = (folder_ / "b.xml").string();
  host::FileLock first;
  std::string error;
  ASSERT_TRUE(first.Take(a, &error)) << error;
  host::FileLock other;
  std::string otherError;
  auto another = std::async(std::launch::async, [&] { return other.Take(b, &otherError); });
  ASSERT_EQ(another.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a writer of another file waited";
  EXPECT_TRUE(another.get()) << otherError;
  host::FileLock same;
  std::string sameError;
  auto taken = std::async(std::launch::async, [&] { return same.Take(a, &sameError); });
  EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  ASSERT_TRUE(host::WriteLockedFile(first, a, "made", &error)) << error;
  EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "the made file's lock";
  first.Release();
  ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(taken.get()) << sameError;
  EXPECT_TRUE(same.IsLockedFileAt(a));
  EXPECT_EQ(LockFiles(), std::vector<std::string>{});
}

// A folder removed while a writer still holds the lock of a file not yet made in it frees its inode number, which
// the file system gives the next folder made there: a writer of that new folder's file does not wait on the old
// folder's lock.
TEST_F(DriveHostFileKindsTest, AFolderMadeAgainIsNotHeldByALockOfTheOneRemoved) {
  const fs::path old = folder_ / "projects";
  fs::create_directories(old);
  struct stat before{};
  ASSERT_EQ(stat(old.c_str(), &before), 0);
  host::FileLock stale;
  std::string error;
  ASSERT_TRUE(stale.Take((old / "p.xml").string(), &error)) << error;
  fs::remove(old);
  fs::create_directories(old);
  struct stat after{};
  ASSERT_EQ(stat(old.c_str(), &after), 0);
  if (after.st_ino != before.st_ino) GTEST_SKIP() << "this file system gave the new folder another inode number";
  host::FileLock fresh;
  std::string freshError;
  auto taken = std::async(std::launch::async, [&] { return fresh.Take((old / "p.xml").string(), &freshError); });
  ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "waited on the removed folder's lock";
  EXPECT_TRUE(taken.get()) << freshError;
}

// A link to a file not there yet: new creates the file the link names, and the link stays a link. A loop of links
// is told as a loop.
TEST_F(DriveHostFileKindsTest, NewFollowsADanglingLinkAndTellsALoop) {
  fs::create_directories(folder_ / "projects");
  fs::create_symlink("projects/target.xml", folder_ / "link.xml");
  std::string out;
  ASSERT_EQ(Run("new link.xml", &out), 0) << out;
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.xml"));
  EXPECT_TRUE(fs::is_regular_file(folder_ / "projects/target.xml"));
  ASSERT_EQ(Run("add link.xml --type 142 --name Node1 --address 192.168.1.12 --no-define", &out), 0) << out;
  EXPECT_NE(ReadBytes("projects/target.xml").find("Name=\"Node1\""), std::string::npos);
  fs::create_symlink("loop.xml", folder_ / "loop.xml");
  for (const char* args : {"new loop.xml", "add loop.xml --type 142 --name Node1 --address 192.168.1.12 --no-define"}) {
    EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
    EXPECT_NE(out.find("loop.xml"), std::string::npos) << args << "\n" << out;
    EXPECT_NE(out.find("a loop of symbolic links"), std::string::npos) << args << "\n" << out;
    EXPECT_EQ(out.find("another program changed"), std::string::npos) << args << "\n" << out;
  }
}

// A file name holding a line break is shown on its own line's terms: it cannot forge a line of the report.
TEST_F(DriveHostFileKindsTest, AFileNameCannotForgeAReportLine) {
  std::string out;
  ASSERT_EQ(Run("new 'a\n[ok] forged: 1 module(s)\n.xml'", &out), 0) << out;
  EXPECT_NE(out.find("[ok] new: project a\\n[ok] forged: 1 module(s)\\n.xml, version"), std::string::npos) << out;
  EXPECT_EQ(out.find("\n[ok] forged"), std::string::npos) << out;
  // A name that is not UTF-8 keeps the report UTF-8 text: each byte of no character is shown escaped.
  ASSERT_EQ(Run("new 'b\xff\xc3.xml'", &out), 0) << out;
  EXPECT_NE(out.find("[ok] new: project b\\xff\\xc3.xml, version"), std::string::npos) << out;
  EXPECT_EQ(out.find('\xff'), std::string::npos) << out;
  ASSERT_EQ(Run("new 'c\xc3\xa9.xml'", &out), 0) << out;
  EXPECT_NE(out.find("[ok] new: project c\xc3\xa9.xml, version"), std::string::npos) << out;
}

// Temporary files of saves whose process was killed go when the project is next opened, even by a command that
// only reads it; a live writer's stay.
TEST_F(DriveHostFileKindsTest, DebrisOfKilledSavesGoesWhenTheProjectIsOpened) {
  std::string out;
  ASSERT_EQ(Run("new p.xml", &out), 0) << out;
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const fs::path killed = folder_ / ("p.xml.saving." + std::to_string(ended) + ".0");
  const fs::path live = folder_ / ("p.xml.saving." + std::to_string(getpid()) + ".0");
  { std::ofstream(killed) << "half"; }
  { std::ofstream(live) << "writing"; }
  ASSERT_EQ(Run("show p.xml", &out), 0) << out;
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(live));
}

}  // namespace
