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
#include "kpl/base/utf.h"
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
// the import unfinished (nothing committed) rather than as done with the file's setting in the project's adapter:
// the project's drive is made again and taken back, and the box says so.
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
  const std::u16string putBack = u"Module definition: the import failed while keeping the project's address settings in "
                                 u"the communication module; put back.";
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
    model_.Answer("DoCommand(1, 159, 0, 1)", S_OK, {1});  // the project's drive made again is saved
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
    std::vector<std::u16string> boxes;
    kpl::test::driver().install([&](kpl::test::Session& dialog) {
      if (dialog.info().kind == kpl::test::ModalKind::MessageBox) {
        boxes.push_back(dialog.info().text);
        dialog.answer(IDOK);
        return;
      }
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
    EXPECT_EQ(boxes, c.result == IDOK ? std::vector<std::u16string>{} : std::vector<std::u16string>{putBack});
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
    // The whole drive was taken; after a failure the project's drive, made again, was taken back.
    EXPECT_EQ(model_.CallsOf("LoadObjectTree").size(), c.result == IDOK ? 1u : 2u);
    for (const Setting& s : settings)
      EXPECT_EQ(model_.CallsOf(setIPAddress(s)).size(), 1u) << "setting " << s.setting << " put back";
  }
}

// One by one, a ticked port replaces the project's device at that port and nothing else: the project keeps its
// human interface modules at the ports it does not take. A tick that moves the project's communication module says
// so in the hint before Import; a ticked device at the module's port that leaves the module no free port is refused
// before anything changes, the box saying why. The whole drive ticked says which of the project's devices go with it
// and which of the file's it adds.
TEST_F(ModuleDefinitionTable, ATickedPortReplacesOnlyTheProjectsDeviceThere) {
  struct Row {
    const char* name;
    int ticked;                 // the file's port ticked, -1 the whole drive (the tree's root)
    bool fullProject;           // the project holds a device at every port: the module has no port to go to
    std::vector<int> deleted;   // the project's ports whose devices go
    std::vector<int> added;     // the file's ports added to the project
    int movedTo;                // the communication module's new port, 0 none
  };
  const Row rows[] = {
      {"a port the project leaves empty", 1, false, {}, {1}, 0},
      {"a port whose device differs", 2, false, {2}, {2}, 0},
      {"the file's adapter at another port", 4, false, {}, {}, 4},
      {"the module's port, with no port left for the module", 5, true, {}, {}, 0},
      {"the whole drive", -1, false, {}, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileImportInstanceTable instances{};
    instances[0][0] = Device(20, 1, 3, 1);
    instances[1][0] = Device(20, 1, 3, 1);
    instances[0][5] = Device(0, 32, 2, 2, instances[0][0], 5);
    for (int port : {2, 3}) instances[0][static_cast<size_t>(port)] = Device(0, 19, 1, 1, instances[0][0], port);
    if (row.fullProject)
      for (int port = 1; port < kFileImportPorts; ++port)
        if (instances[0][static_cast<size_t>(port)] == 0)
          instances[0][static_cast<size_t>(port)] = Device(0, 19, 1, 1, instances[0][0], port);
    for (int port : {1, 2, 5}) instances[1][static_cast<size_t>(port)] = Device(0, 19, 1, 1, instances[1][0], port);
    instances[1][4] = Device(0, 32, 2, 2, instances[1][0], 4);
    LONG status = 0;
    for (LONG si : {instances[1][0], instances[1][2]})
      ASSERT_EQ(schema_->SetGenericData(si, 3019, CComBSTR(u"FILE"), 0, &status), S_OK);  // they differ
    model_.ForgetAnswers();
    model_.ClearCalls();
    model_.Answer("GetModuleAttribute", S_OK, {5});
    model_.Answer("GetModuleAttribute(0, 132, " + std::to_string(instances[0][0]) + ")", S_OK, {1});
    model_.Answer("GetModuleAttribute(0, 132, " + std::to_string(instances[1][0]) + ")", S_OK, {0});
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    model_.Answer("GetModuleTextAttribute", S_OK, {}, u"Drive1");
    model_.Answer("DeletePeripheral", S_OK);
    model_.Answer("AddPeripheral", S_OK);
    model_.Answer("ChangePeripheralPort", S_OK);
    model_.Answer("LoadObjectTree", S_OK);
    model_.Answer("DoCommand", S_OK, {0});
    model_.Answer("GetPortTextAttribute", S_OK, {}, u"TAKEN");
    model_.Answer("SetPortTextAttribute", S_OK);
    std::u16string hintBefore, refusal;
    kpl::test::driver().install([&](kpl::test::Session& session) {
      if (session.info().kind == kpl::test::ModalKind::MessageBox) {
        refusal = session.info().text;
        session.answer(IDOK);
        return;
      }
      kpl::test::TreeView tree = kpl::test::TreeView::of(session.hwnd(), kFileImportFileTree);
      const std::u16string prefix = kpl::Utf16FromUtf8(std::to_string(row.ticked) + " ");
      for (const kpl::test::TreeItemView& item : tree.items())
        if (row.ticked < 0 ? item.depth == 0 : item.text.rfind(prefix, 0) == 0) tree.clickStateImage(item.item);
      hintBefore = session.control(kFileImportInformation).text();
      session.press(kFileImportImport);
      if (::IsWindow(session.hwnd())) session.press(kFileImportCancel);
    });
    CFileImportDlg dialog(nullptr, &model_, schema_, u"Controller1 / Project1", u"C:\\Saved\\file.dno", instances,
                          FileImportDifferences{}, FALSE, 4, nullptr, kModuleDefinitionFileImportIds, nullptr);
    const INT_PTR result = dialog.DoModal();
    std::vector<std::string> deleted, added;
    for (int port : row.deleted) deleted.push_back("DeletePeripheral(1, " + std::to_string(port) + ")");
    for (int port : row.added)
      added.push_back("AddPeripheral(1, " + std::to_string(port) + ", " +
                      std::to_string(instances[1][static_cast<size_t>(port)]) + ")");
    auto withoutResults = [](std::vector<std::string> calls) {
      for (std::string& call : calls) call = call.substr(0, call.find(" ->"));
      return calls;
    };
    EXPECT_EQ(withoutResults(model_.CallsOf("DeletePeripheral")), deleted);
    EXPECT_EQ(withoutResults(model_.CallsOf("AddPeripheral")), added);
    const std::u16string move = u"Module definition: the communication module moves from port 5 to port 4.";
    // (the whole drive brings the file's adapter at port 4: the project's takes its place)
    EXPECT_EQ(hintBefore.find(move) != std::u16string::npos, row.movedTo == 4 || row.ticked < 0)
        << kpl::Utf8FromUtf16(hintBefore);
    EXPECT_EQ(model_.CallsOf("ChangePeripheralPort").size(), row.movedTo != 0 ? 1u : 0u);
    // (the module is given the configuration its communication module took from the file)
    EXPECT_EQ(withoutResults(model_.CallsOf("SetPortTextAttribute")),
              row.movedTo != 0 ? std::vector<std::string>{"SetPortTextAttribute(1, 4, 105, \"TAKEN\")"}
                               : std::vector<std::string>{});
    // (the file's port 2 comes with it)
    const std::u16string dropped = u"Module definition: the devices at ports 3 go with the drive.";
    EXPECT_EQ(hintBefore.find(dropped) != std::u16string::npos, row.ticked < 0) << kpl::Utf8FromUtf16(hintBefore);
    // (the file's port 1, where the project holds nothing, comes beside the project's devices; its port 4 is where
    // the project's module goes, which the move says)
    const std::u16string adds = u"Module definition: the file's devices at 1 (Human Interface Module) come beside "
                                u"the project's.";
    EXPECT_EQ(hintBefore.find(adds) != std::u16string::npos, row.ticked < 0) << kpl::Utf8FromUtf16(hintBefore);
    EXPECT_EQ(model_.CallsOf("LoadObjectTree").size(), row.ticked < 0 ? 1u : 0u);
    if (row.fullProject) {
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_EQ(refusal, u"Module definition: no free port for the communication module of port 5 (untick port 5).");
      // Nothing changed: the one command is the reading again of stored data not loaded, as the dialog opened.
      for (const std::string& call : model_.CallsOf("DoCommand"))
        EXPECT_EQ(call.rfind("DoCommand(1, 182, ", 0), 0u) << "changed: " << call;
    } else {
      EXPECT_EQ(result, IDOK);
      EXPECT_TRUE(refusal.empty()) << kpl::Utf8FromUtf16(refusal);
    }
  }
}

}  // namespace
