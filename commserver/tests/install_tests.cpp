// Installing an edition into the file root: the library in the system folder, loadable there through the
// platform, and the edition's key.
#include <gtest/gtest.h>

#include <filesystem>

#include "commserver/InstallEdition.h"
#include "kpl/fs/pathmap.h"
#include "kpl/reg/registry.h"
#include "kpl/sys/dl.h"
#include "kpl/test/files.h"
#include "kpl/test/registry.h"

namespace commserver_test {
namespace {

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override { kpl::test::useInMemoryRegistry(); }
  void TearDown() override { kpl::test::useDefaultRegistry(); }
  kpl::test::ScopedFileRoot root_;
};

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
    ASSERT_EQ(commserver::InstallEdition(c.edition, c.built), "");
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(c.installed);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(std::filesystem::file_size(mapped.posix), std::filesystem::file_size(c.built));
    const std::string listing =
        kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE, commserver::EditionRegistryKey(c.edition));
    EXPECT_EQ(listing.rfind(c.key, 0), 0u) << listing;
    EXPECT_NE(listing.find(c.value), std::string::npos) << listing;

    const HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(c.installed));
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "DTL_INIT_KMO_EX"), nullptr);
    EXPECT_NE(GetProcAddress(module, "CsCtl_Reset"), nullptr);
    FreeLibrary(module);
  }
}

TEST_F(InstallTest, InstallingAgainReplacesTheFile) {
  ASSERT_EQ(commserver::InstallEdition(commserver::Edition::Classic, COMMSERVER_ENTERPRISE_PATH), "");
  ASSERT_EQ(commserver::InstallEdition(commserver::Edition::Classic, COMMSERVER_CLASSIC_PATH), "");
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(u"C:\\Windows\\System32\\ostrand32.dll");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(std::filesystem::file_size(mapped.posix), std::filesystem::file_size(COMMSERVER_CLASSIC_PATH));
}

TEST_F(InstallTest, MissingBuiltLibraryIsReported) {
  const std::string missing = root_.path() + "/no-such-library.so";
  const std::string failure = commserver::InstallEdition(commserver::Edition::Enterprise, missing);
  EXPECT_EQ(failure.rfind("cannot copy " + missing, 0), 0u) << failure;
  EXPECT_EQ(kpl::test::dumpRegistry(HKEY_LOCAL_MACHINE, commserver::EditionRegistryKey(commserver::Edition::Enterprise)),
            "");
}

}  // namespace
}  // namespace commserver_test
