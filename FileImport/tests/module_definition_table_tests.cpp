// The import dialog as the module definition shows it: its texts, icon and the compare report's titles come from
// that plug-in's resource numbers. A bundle of the test's own holds them; the drive database stand-in holds the
// two trees, a recording drive model answers the dialog's model calls.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>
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

// A file whose ports differ from the project's only in their firmware revisions offers the import (an identical port
// is taken with its revision), and the hint names each revision the file has and the project's, instead of saying
// that nothing differs.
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
  EXPECT_TRUE(importEnabled);
}

// The adapter's address settings an import keeps, each differing between the project and the file: its IP address,
// subnet mask and gateway. The file's adapter is given the project's before anything is compared; an import of the
// whole drive, which brings the file's adapter into the project, puts each back, and one it cannot put back ends
// the import unfinished (nothing committed) rather than as done with the file's setting in the project's adapter.
TEST_F(ModuleDefinitionTable, AnImportKeepsTheProjectsAddressMaskAndGateway) {
  struct Setting {
    int setting;  // GetIPAddress's
    int first;    // the first of the adapter's four parameters (module attribute 136)
    std::array<int, 4> project, file;
  };
  const Setting settings[] = {{1, 4, {192, 168, 1, 20}, {192, 168, 1, 30}},
                              {2, 8, {255, 255, 255, 0}, {255, 255, 0, 0}},
                              {3, 12, {192, 168, 1, 1}, {10, 0, 0, 1}}};
  auto setIPAddress = [](const Setting& s) {
    return "SetIPAddress(1, " + std::to_string(s.setting) + ", " + std::to_string(s.project[0]) + ", " +
           std::to_string(s.project[1]) + ", " + std::to_string(s.project[2]) + ", " + std::to_string(s.project[3]) +
           ")";
  };
  struct Case {
    const char* name;
    int refused;  // the setting whose write back fails (0: none)
    HRESULT hr;
    int status;
    INT_PTR result;
  };
  const Case cases[] = {{"every setting put back", 0, S_OK, 0, IDOK},
                        {"the gateway refused", 3, E_FAIL, 0, IDABORT},
                        {"the subnet mask refused with a status", 2, S_OK, 2, IDABORT}};
  CComPtr<IQXDriveParameter> parameters;
  ASSERT_EQ(parameters.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileImportInstanceTable instances{};
    instances[0][0] = Device(20, 1, 3, 1);
    instances[1][0] = Device(20, 1, 3, 1);
    instances[0][5] = Device(0, 32, 2, 2, instances[0][0], 5);
    instances[1][5] = Device(0, 32, 2, 2, instances[1][0], 5);
    LONG status = 0;
    ASSERT_EQ(schema_->SetGenericData(instances[1][0], 3019, CComBSTR(u"FILE"), 0, &status), S_OK);  // the drives differ
    model_.ForgetAnswers();
    model_.ClearCalls();
    model_.Answer("GetModuleAttribute", S_OK, {5});
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    model_.Answer("GetModuleTextAttribute", S_OK, {}, u"Drive1");
    model_.Answer("LoadObjectTree", S_OK);
    model_.Answer("DoCommand", S_OK, {0});
    model_.Answer("SetIPAddress", S_OK, {0});
    for (const Setting& s : settings) {
      for (int byte = 0; byte < 4; ++byte) {
        const size_t b = static_cast<size_t>(byte);
        ASSERT_EQ(parameters->SetParameterValue(instances[0][5], s.first + byte, s.project[b]), S_OK);
        ASSERT_EQ(parameters->SetParameterValue(instances[1][5], s.first + byte, s.file[b]), S_OK);
      }
      const std::string setting = std::to_string(s.setting);
      model_.Answer("GetModuleAttribute(1, 136, " + setting + ")", S_OK, {s.first});
      model_.Answer("GetIPAddress(1, " + setting + ")", S_OK, {s.project[0], s.project[1], s.project[2], s.project[3], 0});
      if (s.setting == c.refused) model_.Answer(setIPAddress(s), c.hr, {c.status});
    }
    std::vector<int> shownStates;
    kpl::test::driver().install([&](kpl::test::Session& dialog) {
      kpl::test::TreeView tree = kpl::test::TreeView::of(dialog.hwnd(), kFileImportFileTree);
      for (const kpl::test::TreeItemView& item : tree.items()) shownStates.push_back(item.stateImage);
      // The whole drive taken: the working tree loaded from the file holds the file's adapter settings.
      for (const Setting& s : settings)
        model_.Answer("GetIPAddress(1, " + std::to_string(s.setting) + ")", S_OK,
                      {s.file[0], s.file[1], s.file[2], s.file[3], 0});
      tree.clickStateImage(tree.items().at(0).item);
      dialog.press(kFileImportImport);
      if (::IsWindow(dialog.hwnd())) dialog.press(kFileImportCancel);
    });
    CFileImportDlg dialog(nullptr, &model_, schema_, u"Controller1 / Project1", u"C:\\Saved\\file.dno", instances,
                          FileImportDifferences{}, FALSE, 5, nullptr, kModuleDefinitionFileImportIds, nullptr);
    EXPECT_EQ(dialog.DoModal(), c.result);
    // Before anything was compared the file's adapter took each of the project's settings, so that its port (the
    // last item) is identical.
    for (const Setting& s : settings)
      for (int byte = 0; byte < 4; ++byte) {
        LONG value = -1;
        ASSERT_EQ(parameters->GetParameterValue(instances[1][5], s.first + byte, 0, &value), S_OK);
        EXPECT_EQ(value, s.project[static_cast<size_t>(byte)]) << "setting " << s.setting << " byte " << byte;
      }
    ASSERT_FALSE(shownStates.empty());
    EXPECT_EQ(shownStates.back(), kImportStateIdentical);
    EXPECT_EQ(model_.CallsOf("LoadObjectTree").size(), 1u) << "the whole drive was taken";
    for (const Setting& s : settings)
      EXPECT_EQ(model_.CallsOf(setIPAddress(s)).size(), 1u) << "setting " << s.setting << " put back";
  }
}

}  // namespace
