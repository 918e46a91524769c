// Installing an edition into the file root: the library in the system folder, loadable there through the
// platform, and the edition's key.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "commserver/InstallEdition.h"
#include "kpl/fs/pathmap.h"
#include "kpl/reg/registry.h"
#include "kpl/sys/dl.h"
#include "kpl/test/files.h"
#include "kpl/test/registry.h"

namespace commserver_test {
namespace {

// Reads in binary, so the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The registry is switched before each test and switched back after it, so keys written here do
// not reach later tests. root_ outlives both steps, as it is made before SetUp and destroyed after
// TearDown.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override { kpl::test::useInMemoryRegistry(); }
  void TearDown() override { kpl::test::useDefaultRegistry(); }
  kpl::test::ScopedFileRoot root_;
};

// The key is matched at the start of the registry listing and the value anywhere in it. The
// newline that ends the key matters: without it "Netwick" would also match a listing of
// "NetwickNG".
struct InstallCase {
  commserver::Edition edition;
  const char* built;
  const char16_t* installed;
  const char* key;
  const char* value;
};

TEST_F(InstallTest, PutsTheLibraryInTheSystemFolderAndWritesTheKey) {
  const InstallCase cases[] = {
      {commserver::Edition::Classic, COMMSERVER_CLASSIC_PATH, u"C:\\Windows\\System32\\ostrand32.dll",
       "HKEY_LOCAL_MACHINE\\Software\\Corvane Software\\Netwick\n", "@ = REG_SZ \"ostrand32.dll\""},
      {commserver::Edition::Enterprise, COMMSERVER_ENTERPRISE_PATH, u"C:\\Windows\\System32\\ostrande.dll",
       "HKEY_LOCAL_MACHINE\\Software\\Corvane Software\\NetwickNG\n", "@ = REG_SZ \"ostrande.dll\""},
  };
  for (const InstallCase& c : cases) {
    SCOPED_TRACE(c.value);
    // InstallEdition returns an empty string on success and the failure's text otherwise, so a
    // mismatch prints the reason.
    ASSERT_EQ(commserver::InstallEdition(c.edition, c.built), "");
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(c.installed);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(std::filesystem::file_size(mapped.posix), std::filesystem::file_size(c.built));
    const std::string listing =
        kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE, commserver::EditionRegistryKey(c.edition));
    EXPECT_EQ(listing.rfind(c.key, 0), 0u) << listing;
    EXPECT_NE(listing.find(c.value), std::string::npos) << listing;

    // Loads by the Windows path, not by mapped.posix, so the platform has to find the file in the
    // system folder itself.
    const HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(c.installed));
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "DTL_INIT_KMO_EX"), nullptr);
    EXPECT_NE(GetProcAddress(module, "CsCtl_Reset"), nullptr);
    FreeLibrary(module);
  }
}

TEST_F(InstallTest, InstallingAgainReplacesTheFile) {
  // The edition chooses the installed name and key, the second argument the file copied.
  // Installing the Enterprise build as Classic therefore puts another file under the name that the
  // next call must replace.
  ASSERT_EQ(commserver::InstallEdition(commserver::Edition::Classic, COMMSERVER_ENTERPRISE_PATH), "");
  ASSERT_EQ(commserver::InstallEdition(commserver::Edition::Classic, COMMSERVER_CLASSIC_PATH), "");
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(u"C:\\Windows\\System32\\ostrand32.dll");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(std::filesystem::file_size(mapped.posix), std::filesystem::file_size(COMMSERVER_CLASSIC_PATH));
}

// A process that has the installed library mapped while another installs over it keeps reading what it mapped:
// the new library is renamed into place, never written into the old one's pages. An identical library is left
// as it is.
TEST_F(InstallTest, AMappedLibraryIsReplacedByRenameAndAnIdenticalOneIsKept) {
  ASSERT_EQ(commserver::InstallEdition(commserver::Edition::Classic, COMMSERVER_ENTERPRISE_PATH), "");
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(u"C:\\Windows\\System32\\ostrand32.dll");
  ASSERT_TRUE(mapped);
  const std::string before = ReadAll(mapped.posix);
  ASSERT_EQ(before, ReadAll(COMMSERVER_ENTERPRISE_PATH));
  const int fd = open(mapped.posix.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // MAP_SHARED makes a write into the same file visible in these pages. The mapping stays valid
  // after the descriptor is closed.
  void* pages = mmap(nullptr, before.size(), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(pages, MAP_FAILED);

  ASSERT_EQ(commserver::InstallEdition(commserver::Edition::Classic, COMMSERVER_CLASSIC_PATH), "");
  // After a rename the old file lives on as long as it is mapped, so the pages still equal what
  // was read before, while the path already leads to the new library.
  EXPECT_EQ(std::string(static_cast<const char*>(pages), before.size()), before);
  munmap(pages, before.size());
  EXPECT_EQ(ReadAll(mapped.posix), ReadAll(COMMSERVER_CLASSIC_PATH));

  struct stat installed {};
  ASSERT_EQ(stat(mapped.posix.c_str(), &installed), 0);
  ASSERT_EQ(commserver::InstallEdition(commserver::Edition::Classic, COMMSERVER_CLASSIC_PATH), "");
  struct stat again {};
  ASSERT_EQ(stat(mapped.posix.c_str(), &again), 0);
  // The same inode shows that no new file was renamed into place, and the same modification time
  // that the old one was not rewritten.
  EXPECT_EQ(again.st_ino, installed.st_ino);
  EXPECT_EQ(again.st_mtim.tv_sec, installed.st_mtim.tv_sec);
  EXPECT_EQ(again.st_mtim.tv_nsec, installed.st_mtim.tv_nsec);
}

// What a killed install left beside the library goes at the next install; a live installer's file stays.
TEST_F(InstallTest, TemporaryFilesOfEndedInstallsAreRemoved) {
  ASSERT_EQ(commserver::InstallEdition(commserver::Edition::Classic, COMMSERVER_CLASSIC_PATH), "");
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(u"C:\\Windows\\System32\\ostrand32.dll");
  ASSERT_TRUE(mapped);
  // Gives a process id that has just ended. The child leaves by _exit so that it does not run the
  // test program's exit handlers, and waitpid is needed because an ended child keeps its id until
  // it is collected.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  // The process id in the name tells whose file it is, as in ostrand32.dll.saving.4321.0. The
  // second name carries this test's own id, which is still running.
  const std::string debris = mapped.posix + ".saving." + std::to_string(ended) + ".0";
  const std::string live = mapped.posix + ".saving." + std::to_string(getpid()) + ".99";
  for (const std::string& file : {debris, live}) std::ofstream(file) << "half a library";
  // The same library is already installed, so the clean-up has to happen even when there is
  // nothing to replace.
  ASSERT_EQ(commserver::InstallEdition(commserver::Edition::Classic, COMMSERVER_CLASSIC_PATH), "");
  EXPECT_FALSE(std::filesystem::exists(debris));
  EXPECT_TRUE(std::filesystem::exists(live));
  std::filesystem::remove(live);
}

// The message must begin with the path that could not be copied, and the empty listing shows that
// a failed copy leaves no key behind.
TEST_F(InstallTest, MissingBuiltLibraryIsReported) {
  const std::string missing = root_.path() + "/no-such-library.so";
  const std::string failure = commserver::InstallEdition(commserver::Edition::Enterprise, missing);
  EXPECT_EQ(failure.rfind("cannot copy " + missing, 0), 0u) << failure;
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE, commserver::EditionRegistryKey(commserver::Edition::Enterprise)),
            "");
}

}  // namespace
}  // namespace commserver_test
