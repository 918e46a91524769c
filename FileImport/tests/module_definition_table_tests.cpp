// The import dialog as the module definition shows it: its texts, icon and the compare report's titles come from
// that plug-in's resource numbers. A bundle of the test's own holds them; the drive database stand-in holds the
// two trees, a recording drive model answers the dialog's model calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "FileImport/FileImportDlg.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"
#include "kpl/kpltest.h"
#include "kpl/res/testing.h"
#include "kpl/test/driver.h"
#include "kpl/test/tree_view.h"
#include "panels/testing/RecordingDriveModule.h"

namespace {

constexpr char16_t kImportTestServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

class ModuleDefinitionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    kpl::test::useInMemoryRegistry();
    kpl::test::driver().clear();
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("FileImportTestsENU.dll")));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, folder));
    ASSERT_EQ(kpl::test::callLibraryExport(kImportTestServerPath, "DllRegisterServer"), S_OK);
    control_.emplace();
    ASSERT_TRUE(*control_);
    control_->ResetUnlessFresh();
    ASSERT_EQ(schema_.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL), S_OK);
  }
  void TearDown() override {
    schema_.Release();
    control_.reset();
    kpl::test::driver().clear();
    CoUninitialize();
  }
  LONG Device(LONG family, LONG config, LONG major, LONG minor, LONG host = 0, LONG port = 0) {
    LONG si = 0;
    EXPECT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, family, config, 0, major, minor, &si), S_OK);
    LONG ignored = 0;
    if (host != 0) { EXPECT_EQ(schema_->AddAdapterPort(host, port, si, &ignored), S_OK); }
    return si;
  }

  // A project drive 20 at revision 3.1 and a file's at 2.3, each with the adapter at port 5 (2.2 and 1.1): the
  // instances, and the revision differences of both ports. The adapters are in *projectAdapter and *fileAdapter.
  FileImportInstanceTable DrivesOfTwoRevisions(FileImportDifferences& differences, LONG* projectAdapter = nullptr,
                                               LONG* fileAdapter = nullptr) {
    FileImportInstanceTable instances{};
    instances[0][0] = Device(20, 1, 3, 1);
    instances[1][0] = Device(20, 1, 2, 3);
    instances[0][5] = Device(0, 32, 2, 2, instances[0][0], 5);
    instances[1][5] = Device(0, 32, 1, 1, instances[1][0], 5);
    if (projectAdapter != nullptr) *projectAdapter = instances[0][5];
    if (fileAdapter != nullptr) *fileAdapter = instances[1][5];
    differences = {};
    differences[0] = 16 | 32;
    differences[5] = 16 | 32;
    model_.Answer("GetModuleAttribute", S_OK, {5});
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    model_.Answer("GetModuleTextAttribute", S_OK, {}, u"Drive1");
    return instances;
  }

  kpl::test::ScopedFileRoot root_;
  std::optional<drivedb::test::ControlHandle> control_;
  CComPtr<IQXDriveSchemaManager> schema_;
  host::panels::testing::RecordingDriveModule model_;
};

TEST_F(ModuleDefinitionTable, TheDialogShowsTheModuleDefinitionsTextsIconAndTitles) {
  FileImportDifferences differences{};
  LONG projectAdapter = 0, fileAdapter = 0;
  const FileImportInstanceTable instances = DrivesOfTwoRevisions(differences, &projectAdapter, &fileAdapter);
  LONG status = 0;
  ASSERT_EQ(schema_->SetGenericData(instances[1][0], 3019, CComBSTR(u"FILE"), 0, &status), S_OK);  // the drives differ

  std::u16string information, fileRoot;
  UINT icon = 0;
  bool iconShown = false;
  kpl::test::driver().install([&](kpl::test::Session& dialog) {
    information = dialog.control(kFileImportInformation).text();
    icon = dialog.control(kFileImportIcon).iconId();
    iconShown = dialog.control(kFileImportIcon).visible();
    kpl::test::TreeView tree = kpl::test::TreeView::of(dialog.hwnd(), kFileImportFileTree);
    fileRoot = tree.items().at(0).text;
    tree.click(tree.items().back().item);  // port 5
    dialog.press(kFileImportCompare);
    dialog.press(kFileImportCancel);
  });
  CFileImportDlg dialog(nullptr, &model_, schema_, u"Controller1 / Project1", u"C:\\Saved\\file.dno", instances,
                        differences, FALSE, 5, nullptr, kModuleDefinitionFileImportIds, nullptr);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(information, u"Module definition: tick the file's ports to take over.");
  EXPECT_EQ(fileRoot, u"Module definition: drive file");
  EXPECT_EQ(icon, 206u);
  EXPECT_TRUE(iconShown);
  const auto reports = (*control_)->Calls("ShowCompareReport");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].inputs.at(0), std::to_string(projectAdapter));
  EXPECT_EQ(reports[0].inputs.at(1), std::to_string(fileAdapter));
  EXPECT_EQ(reports[0].inputs.at(5), "Module definition: project");
  EXPECT_EQ(reports[0].inputs.at(6), "Module definition: file");
  EXPECT_TRUE(model_.CallsOf("LoadObjectTree").empty());
}

// A file whose ports differ from the project's only in their firmware revisions offers nothing to import, and the
// hint names each revision the file has and the project's, instead of saying that nothing differs.
TEST_F(ModuleDefinitionTable, AFileThatDiffersOnlyInRevisionsNamesThem) {
  FileImportDifferences differences{};
  const FileImportInstanceTable instances = DrivesOfTwoRevisions(differences);
  std::u16string information;
  bool importEnabled = true;
  kpl::test::driver().install([&](kpl::test::Session& dialog) {
    information = dialog.control(kFileImportInformation).text();
    importEnabled = dialog.control(kFileImportImport).enabled();
    dialog.press(kFileImportCancel);
  });
  CFileImportDlg dialog(nullptr, &model_, schema_, u"Controller1 / Project1", u"C:\\Saved\\file.dno", instances,
                        differences, FALSE, 5, nullptr, kModuleDefinitionFileImportIds, nullptr);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(information,
            u"Module definition: only the revision differs (port 0: file 2.3, project 3.1; port 5: file 1.1, project 2.2).");
  EXPECT_FALSE(importEnabled);
}

}  // namespace
