// Files written whole: replaced in one step (a write that fails leaves the old file, a reader of the old file
// keeps it), a file not written named with its path and the reason in the journal, links written through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fs_fixture.h"
#include "kpl/fs/wholefile.h"

namespace {

class WholeFileTest : public FsTest {
 protected:
  // The texts of the journal's entries of files not written.
  static std::vector<std::string> NotWritten() {
    std::vector<std::string> texts;
    for (const auto& entry : kpl::test::journal())
      if (entry.category == "file" && entry.api == "not written") texts.push_back(kpl::Utf8FromUtf16(entry.text));
    return texts;
  }
};

// A write that fails half way (a file size limit, as a full disk or a kill would stop it) leaves the old file
// whole, never cut short or emptied, and no temporary file.
TEST_F(WholeFileTest, AWriteThatFailsLeavesTheOldFileWhole) {
  MakeDir("C/Projects");
  const std::string old(4000, 'o');
  Put("C/Projects/Drive1.csv", old);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const DWORD error = kpl::fs::ReplaceWholeFile(u"C:\\Projects\\Drive1.csv", std::string(8000, 'n'), 0600, &why);
    _exit(error != 0 && why.find("C:\\Projects\\Drive1.csv: not written: ") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write must fail, naming the file";
  EXPECT_EQ(Contents("C/Projects/Drive1.csv"), old);
  for (const auto& entry : std::filesystem::directory_iterator(Posix("C/Projects")))
    EXPECT_EQ(entry.path().filename(), "Drive1.csv");
}

// The new file takes the name in one step: a reader that has the old file open keeps reading the old bytes,
// the file keeps its mode, and the temporaries of killed writers of the same file go.
TEST_F(WholeFileTest, TheNewFileTakesTheNameInOneStep) {
  MakeDir("C/Projects");
  Put("C/Projects/p.xml", "old bytes");
  ASSERT_EQ(chmod(Posix("C/Projects/p.xml").c_str(), 0640), 0);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string debris = "C/Projects/p.xml.saving." + std::to_string(ended) + ".0";
  Put(debris, "half");
  Put("C/Projects/p.xml.saving.notes", "the user's");
  std::ifstream reader(Posix("C/Projects/p.xml"), std::ios::binary);
  ASSERT_EQ(kpl::fs::ReplaceWholeFile(u"C:\\Projects\\p.xml", "new bytes"), 0u);
  std::string seen;
  std::getline(reader, seen);
  EXPECT_EQ(seen, "old bytes");
  EXPECT_EQ(Contents("C/Projects/p.xml"), "new bytes");
  struct stat st;
  ASSERT_EQ(stat(Posix("C/Projects/p.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(Exists(debris));
  EXPECT_EQ(Contents("C/Projects/p.xml.saving.notes"), "the user's");
  EXPECT_TRUE(NotWritten().empty());
}

// What cannot be written fails with a Win32 code and names the file and why, in the journal too; nothing in
// the way is replaced. A link inside the root is written through, the link kept.
TEST_F(WholeFileTest, AFileNotWrittenIsNamedWithTheReason) {
  MakeDir("C/Projects");
  MakeDir("C/Projects/folder.csv");
  ASSERT_EQ(mkfifo(Posix("C/Projects/pipe.csv").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/tmp", Posix("C/Projects/out").c_str()), 0);
  ASSERT_EQ(symlink("nowhere/x.csv", Posix("C/Projects/dangling.csv").c_str()), 0);
  Put("C/Projects/target.csv", "old");
  ASSERT_EQ(symlink("target.csv", Posix("C/Projects/link.csv").c_str()), 0);
  const struct {
    const char16_t* path;
    DWORD error;
    const char* reason;
  } cases[] = {
      {u"C:\\Missing\\Drive1.csv", ERROR_PATH_NOT_FOUND, "C:\\Missing\\Drive1.csv: not written: its folder C:\\Missing does not exist"},
      {u"C:\\Projects\\folder.csv", ERROR_ACCESS_DENIED, "C:\\Projects\\folder.csv: not written: is a folder, not a file"},
      {u"C:\\Projects\\pipe.csv", ERROR_ACCESS_DENIED, "C:\\Projects\\pipe.csv: not written: is a named pipe (FIFO)"},
      {u"C:\\Projects\\out\\x.csv", ERROR_ACCESS_DENIED, "C:\\Projects\\out\\x.csv: not written: it leads out of the file root"},
      {u"C:\\Projects\\dangling.csv", ERROR_PATH_NOT_FOUND, "C:\\Projects\\dangling.csv: not written: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    kpl::test::clearJournal();
    std::string why;
    EXPECT_EQ(kpl::fs::ReplaceWholeFile(c.path, "new", 0600, &why), static_cast<DWORD>(c.error));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
    EXPECT_EQ(NotWritten(), std::vector<std::string>{why});
  }
  EXPECT_TRUE(std::filesystem::is_directory(Posix("C/Projects/folder.csv")));
  EXPECT_TRUE(std::filesystem::is_fifo(Posix("C/Projects/pipe.csv")));
  EXPECT_FALSE(std::filesystem::exists("/tmp/x.csv"));
  ASSERT_EQ(kpl::fs::ReplaceWholeFile(u"C:\\Projects\\link.csv", "through"), 0u);
  EXPECT_TRUE(std::filesystem::is_symlink(Posix("C/Projects/link.csv")));
  EXPECT_EQ(Contents("C/Projects/target.csv"), "through");
}

}  // namespace
