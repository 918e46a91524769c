// The type name of a drive behind the multi-drive adapter from the drive database stand-in's files: the primary
// folder from the registry (bounded, an existing folder), the first file of the identity's mask and its family
// text, which an outside XPath reader agrees with.
#include <cstdio>
#include <cstdlib>

#include "families/DriveTypeName.h"
#include "kpl/fs/pathmap.h"
#include "std_drive_dialog_fixture.h"

namespace quenmoor_test {
namespace {

class DriveTypeNameTest : public StdDialogTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StdDialogTest::SetUp());
    // The stand-in's own catalogue, whose database files are all on disk.
    Server().Reset();
    ASSERT_EQ(files_.CoCreateInstance(CLSID_QXOfflineFileInterface), S_OK);
  }
  void TearDown() override {
    files_.Release();
    StdDialogTest::TearDown();
  }
  void WritePath(const std::u16string& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Corvane Zovuvorire\\QXDrvDBMgr\\Paths", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"PrimaryDBPath", 0, type, reinterpret_cast<const BYTE*>(value.data()),
                             static_cast<DWORD>(value.size() * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  CComPtr<IQXOfflineFileInterface> files_;
};

std::string XmllintFamilyText(const std::u16string& windowsPath) {
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(windowsPath);
  if (!mapped) return "<unmapped>";
  const std::string command = "xmllint --xpath 'string(descendant::FamilyText)' '" + mapped.posix + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[256];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(DriveTypeNameTest, TheFirstMatchingFileGivesItsFamilyText) {
  CString path;
  ASSERT_EQ(multi_drive::ReadPrimaryDbPath(&path), S_OK);
  CString name, error;
  ASSERT_EQ(multi_drive::ReadDriveTypeName(files_, path, 1, 0, 20, 7, &name, &error), 1) << kpl::Utf8FromUtf16(error.GetString());
  EXPECT_FALSE(name.IsEmpty()) << "family 20 ignores the configuration code of the file name";
  // The multi-drive adapter (family 0) is matched with its configuration code.
  CString adapter;
  ASSERT_EQ(multi_drive::ReadDriveTypeName(files_, path, 1, 0, 0, 133, &adapter, &error), 1);
  EXPECT_FALSE(adapter.IsEmpty());
  EXPECT_EQ(multi_drive::ReadDriveTypeName(files_, path, 1, 0, 0, 8, &adapter, &error), 1);
  EXPECT_TRUE(adapter.IsEmpty()) << "no file of configuration 8";
  EXPECT_EQ(multi_drive::ReadDriveTypeName(files_, path, 1, 1, 20, 0, &adapter, &error), 1);
  EXPECT_TRUE(adapter.IsEmpty()) << "no database in language 1";

  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  for (const drivedb::test::CallRecord& call : Server().Calls("GetDeviceInfo_New")) {
    ASSERT_FALSE(call.outputs.empty());
    const std::u16string location = kpl::Utf16FromUtf8(call.outputs[0]);
    EXPECT_EQ(XmllintFamilyText(location), kpl::Utf8FromUtf16(name.GetString()) ) << call.outputs[0];
    break;
  }
}

TEST_F(DriveTypeNameTest, APrimaryPathThatIsNoExistingFolderIsRefused) {
  CString path;
  for (const std::u16string& bad : {std::u16string(u"C:\\Missing\\Folder"), std::u16string(u"C:\\*"),
                                    std::u16string(u""), std::u16string(300, u'a')}) {
    ASSERT_NO_FATAL_FAILURE(WritePath(bad));
    EXPECT_EQ(multi_drive::ReadPrimaryDbPath(&path), E_FAIL) << kpl::Utf8FromUtf16(bad);
    EXPECT_TRUE(path.IsEmpty());
  }
  ASSERT_NO_FATAL_FAILURE(WritePath(u"C:\\Program Files", REG_DWORD));
  EXPECT_EQ(multi_drive::ReadPrimaryDbPath(&path), E_FAIL);
  // An existing folder without its terminator and with a trailing separator.
  ASSERT_NO_FATAL_FAILURE(WritePath(u"C:\\Program Files\\"));
  EXPECT_EQ(multi_drive::ReadPrimaryDbPath(&path), S_OK);
  EXPECT_EQ(std::u16string(path.GetString()), u"C:\\Program Files");
}

}  // namespace
}  // namespace quenmoor_test
