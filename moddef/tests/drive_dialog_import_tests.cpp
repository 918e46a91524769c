// The drive file import through the probe family dialog, with the drive database stand-in's drive files: the
// offer at the first opening, the file choice, the comparison of the file's tree with the project's, the refusal
// of another drive family, the port that takes the communication module, and what follows the import dialog.
// The import dialog itself is not built yet: the import stops before it, the module unchanged.
#include <fstream>

#include "definition/ImportPortResolution.h"
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

constexpr char16_t kDriveFiles[] = u"C:\\Program Files\\DriveDB\\DriveDBData\\DriveFiles\\";

class ImportTest : public ProbeDialogTest {
 protected:
  void TearDown() override {
    kpl::test::driver().clear();
    ProbeDialogTest::TearDown();
  }
  // The probe with its database objects, and the project's cache tree loaded from the standard drive's file
  // (the drive with its adapter at port 5).
  void OpenWithProject() {
    ASSERT_NO_FATAL_FAILURE(OpenProbe());
    ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
    const LONG project = Load(std::u16string(kDriveFiles) + u"F1-drive20.drv");
    ASSERT_GT(project, 0);
    dialog_->m_nCachedSchemaInstance = project;
    model_.Answer("DoCommand", S_OK, {0});
    model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {0});
    model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {5});
    model_.Answer("GetModuleTextAttribute(1, 114, 0)", S_OK, {}, u"Import text");
    model_.ClearCalls();
    Server().ClearCalls();
  }
  LONG Load(const std::u16string& path) {
    LONG si = 0, status = 0;
    BSTR aux = SysAllocString(u"");
    const HRESULT hr = dialog_->m_pIQXDriveSchemaManager->CreateSchemaInstance(5, CComBSTR(path.c_str()), &aux, 1,
                                                                                &si, &status, 0);
    SysFreeString(aux);
    return SUCCEEDED(hr) ? si : 0;
  }
  // Writes a drive file of the test's own under the file root; its Windows path.
  std::u16string WriteDriveFile(const std::string& name, const std::string& xml) {
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Imports";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name) << xml;
    return u"C:\\Imports\\" + kpl::Utf16FromUtf8(name);
  }
  // Answers every interaction: message boxes with `button`, file dialogs cancelled; keeps what they showed.
  void Answer(int button) {
    shown_.clear();
    kpl::test::driver().install([this, button](kpl::test::Session& s) {
      if (s.info().kind == kpl::test::ModalKind::FileOpen) {
        shown_.push_back(u"file-open");
        s.cancel();
        return;
      }
      shown_.push_back(kpl::test::WindowView(s.hwnd()).dump());
      s.answer(button);
    });
  }
  std::vector<std::u16string> shown_;
};

TEST_F(ImportTest, TheFileIsComparedPortByPortAndItsCommunicationModulePortChosen) {
  struct Case {
    const char* what;
    std::u16string file;
    int commPort;
    int importPort;
    BOOL byValidation;
    int driveBits;
  };
  ASSERT_NO_FATAL_FAILURE(OpenWithProject());
  const std::u16string bare = WriteDriveFile(
      "bare é.drv", "<DriveFile version=\"1\"><Device brand=\"1\" language=\"0\" family=\"20\" config=\"1\" "
                    "rev=\"3.1\"/></DriveFile>");
  const Case cases[] = {
      {"the same drive", std::u16string(kDriveFiles) + u"F1-drive20.drv", 5, 5, FALSE, 0},
      {"the adapter at another port", std::u16string(kDriveFiles) + u"F3-drive20-moved.drv", 5, 4, FALSE, 0},
      {"other revisions", std::u16string(kDriveFiles) + u"F4-drive20-other-config.drv", 5, 5, FALSE, 16 | 32},
      {"no adapter: the first free place", bare, 5, 5, TRUE, 0},
      {"a port outside the arrays", std::u16string(kDriveFiles) + u"F1-drive20.drv", 15, 0, FALSE, 0},
      {"a negative port", std::u16string(kDriveFiles) + u"F1-drive20.drv", -3, 0, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {c.commPort});
    model_.ClearCalls();
    Server().ClearCalls();
    dialog_->m_nImportPort = -7;
    EXPECT_EQ(dialog_->ImportIfNeeded(CString(c.file.c_str())), FALSE);
    EXPECT_EQ(dialog_->m_nImportPort, c.importPort);
    EXPECT_EQ(dialog_->m_bImportPortByValidation, c.byValidation);
    EXPECT_EQ(dialog_->m_nImportMismatch[0], c.driveBits);
    // The prompt flag is cleared as the import starts; the file is loaded inside the bracket.
    EXPECT_EQ(model_.CallsOf("DoCommand(0, 132, 0, 0)").size(), 1u);
    const std::vector<drivedb::test::CallRecord> loads = Server().Calls("CreateSchemaInstance");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].inputs[0], "5");
    EXPECT_EQ(loads[0].inputs[1], kpl::Utf8FromUtf16(c.file));
    EXPECT_EQ(loads[0].bracketDepth, 1);
    EXPECT_EQ(Server().Calls("GetLocationRestriction").size(), c.byValidation ? 1u : 0u);
    // Nothing was imported: the import dialog is not there yet, and the module is as it was.
    EXPECT_TRUE(model_.CallsOf("DoCommand(1, 152").empty());
  }
  EXPECT_TRUE(Traced(u"ERROR: CBaseDriveModDefDlg::CFileImportDlg not available"));
  EXPECT_TRUE(Traced(u"ERROR: Invalid connected comm module port: 15"));
}

TEST_F(ImportTest, AFileTheServerCannotLoadOrAMissingCacheTreeImportsNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenWithProject());
  const std::u16string broken = WriteDriveFile("broken.drv", "<DriveFile version=\"1\"><Device");
  EXPECT_EQ(dialog_->ImportIfNeeded(CString(broken.c_str())), FALSE);
  EXPECT_TRUE(Traced(u"ERROR: calling CreateSchemaInstance(5): "));
  EXPECT_TRUE(Server().Calls("GetPortSchemaInstance").empty()) << "nothing compared";
  // Without the project's cache tree nothing is loaded at all.
  Server().ClearCalls();
  dialog_->m_nCachedSchemaInstance = 0;
  EXPECT_EQ(dialog_->ImportIfNeeded(CString((std::u16string(kDriveFiles) + u"F1-drive20.drv").c_str())), FALSE);
  EXPECT_TRUE(Traced(u"ERROR: Invalid Schema Instance: 0"));
  EXPECT_TRUE(Server().Calls("CreateSchemaInstance").empty());
}

TEST_F(ImportTest, AFileOfAnotherDriveFamilyIsRefusedWithBothDrivesNamed) {
  ASSERT_NO_FATAL_FAILURE(OpenWithProject());
  Answer(IDOK);
  EXPECT_EQ(dialog_->ImportIfNeeded(CString((std::u16string(kDriveFiles) + u"F2-drive144.drv").c_str())), FALSE);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NE(dialog_->m_nImportMismatch[0] & 4, 0);
  const std::vector<drivedb::test::CallRecord> texts = Server().Calls("GetDeviceTextAttribute");
  ASSERT_EQ(texts.size(), 2u);
  for (const drivedb::test::CallRecord& text : texts) {
    EXPECT_EQ(text.inputs[1], "15");
    ASSERT_FALSE(text.outputs.empty());
    EXPECT_NE(shown_[0].find(kpl::Utf16FromUtf8(text.outputs[0])), std::u16string::npos)
        << kpl::Utf8FromUtf16(shown_[0]);
  }
  EXPECT_FALSE(Traced(u"CFileImportDlg not available")) << "refused before the import dialog";
}

TEST_F(ImportTest, TheOfferAtOpeningAsksOnceAndEveryNoEndsIt) {
  ASSERT_NO_FATAL_FAILURE(OpenWithProject());
  const std::u16string existing = std::u16string(kDriveFiles) + u"F1-drive20.drv";
  struct Case {
    const char* what;
    int prompt;
    std::u16string fileName;
    int button;
    size_t boxes;
    bool fileOpen;
  };
  const Case cases[] = {
      {"no prompt flag", 0, existing, IDYES, 0, false},
      {"an existing file declined", 1, existing, IDNO, 1, false},
      {"a missing file, No", 1, u"C:\\Nowhere\\gone.drv", IDNO, 1, false},
      {"a missing file, Yes, the file choice cancelled", 1, u"C:\\Nowhere\\gone.drv", IDYES, 1, true},
      {"a folder is no file", 1, u"C:\\Program Files\\DriveDB", IDYES, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_.Answer("DoCommand(0, 133, 0, 0)", S_OK, {c.prompt});
    model_.Answer("GetModuleTextAttribute(0, 110, 0)", S_OK, {}, c.fileName);
    model_.ClearCalls();
    Answer(c.button);
    EXPECT_EQ(dialog_->ImportIfNeededAtStart(), FALSE);
    EXPECT_EQ(shown_.size(), c.boxes + (c.fileOpen ? 1 : 0));
    EXPECT_EQ(shown_.size() > 0 && shown_.back() == u"file-open", c.fileOpen);
    EXPECT_EQ(model_.CallsOf("DoCommand(0, 132, 0, 0)").size(), c.prompt != 0 ? 1u : 0u);
  }
  // The offer of an existing file names its whole path.
  model_.Answer("DoCommand(0, 133, 0, 0)", S_OK, {1});
  model_.Answer("GetModuleTextAttribute(0, 110, 0)", S_OK, {}, existing);
  Answer(IDNO);
  dialog_->ImportIfNeededAtStart();
  ASSERT_EQ(shown_.size(), 1u);
  // (the dump doubles the backslashes)
  EXPECT_NE(shown_[0].find(u"Import C:\\\\Program Files\\\\DriveDB\\\\DriveDBData\\\\DriveFiles\\\\F1-drive20.drv?"),
            std::u16string::npos)
      << kpl::Utf8FromUtf16(shown_[0]);
}

TEST_F(ImportTest, AfterTheImportDialogTheModelIsCommittedOnlineOrTheArchiveUpdated) {
  ASSERT_NO_FATAL_FAILURE(OpenWithProject());
  auto commands = [this] {
    std::vector<std::string> out;
    for (const std::string& call : model_.CallsOf("DoCommand")) out.push_back(call.substr(0, call.find(" ->")));
    return out;
  };
  // Online: the model commits at once.
  Session().SetTessarMode(1);
  EXPECT_EQ(dialog_->CommitImportedDefinition(), TRUE);
  EXPECT_EQ(commands(), (std::vector<std::string>{"DoCommand(1, 152, 0, 0)", "DoCommand(1, 121, 1, 0)",
                                                  "DoCommand(1, 120, 0, 0)"}));
  // Offline, an existing module: committed first when the model says so, then the profile applied.
  Session().SetTessarMode(0);
  dialog_->m_bIsNewModule = 0;
  model_.Answer("GetModuleAttributeFlag(1, 105, 0, 0)", S_OK, {1});
  model_.ClearCalls();
  host::Runtime().log.Clear();
  EXPECT_EQ(dialog_->CommitImportedDefinition(), TRUE);
  EXPECT_EQ(commands(), (std::vector<std::string>{"DoCommand(1, 152, 0, 0)", "DoCommand(1, 121, 1, 0)",
                                                  "DoCommand(1, 102, 0, 0)"}));
  size_t applied = 0;
  for (const host::CallRecord& record : host::Runtime().log.Records())
    applied += record.Name() == "IProfileServices.Apply" ? 1 : 0;
  EXPECT_EQ(applied, 1u);
  // A new module offline: nothing more.
  dialog_->m_bIsNewModule = 1;
  model_.ClearCalls();
  EXPECT_EQ(dialog_->CommitImportedDefinition(), TRUE);
  EXPECT_EQ(commands().size(), 2u);
  // A failed commit ends the archive update before the profile is applied.
  model_.Answer("DoCommand(1, 102, 0, 0)", E_FAIL);
  EXPECT_EQ(dialog_->UpdateArchive(), FALSE);
  EXPECT_TRUE(Traced(u"ERROR: Call to DoCommand(1, 102): 80004005"));
}

TEST(ImportPortResolution, TheModulesPortTheFilesSameDeviceOrAFreePlace) {
  auto topology = [](std::initializer_list<std::tuple<int, int, int>> devices) {
    ImportTopology sides{};
    for (const auto& [port, family, config] : devices) sides[static_cast<size_t>(port)] = {true, family, config};
    return sides;
  };
  const ImportTopology project = topology({{0, 20, 1}, {5, 0, 32}});
  struct Case {
    const char* what;
    ImportTopology file;
    int commPort;
    std::vector<int> candidates;
    int port;
    bool byValidation, needsCandidates;
  };
  const Case cases[] = {
      {"same device at P", topology({{0, 20, 1}, {5, 0, 32}}), 5, {}, 5, false, false},
      {"same device elsewhere", topology({{0, 20, 1}, {2, 0, 9}, {4, 0, 32}}), 5, {}, 4, false, false},
      {"another device at P: a candidate", topology({{0, 20, 1}, {5, 0, 9}}), 5, {20, -1, 5, 6}, 6, true, true},
      {"no candidate fits", topology({{0, 20, 1}, {5, 0, 9}}), 5, {5, 15}, -1, true, true},
      {"no module in the project at P", topology({{0, 20, 1}}), 3, {}, 3, true, false},
      {"P outside 1-14", topology({{0, 20, 1}}), 0, {}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImportPortChoice asked = ResolveImportPort(project, c.file, c.commPort, nullptr);
    EXPECT_EQ(asked.needsCandidates, c.needsCandidates);
    const ImportPortChoice answered = ResolveImportPort(project, c.file, c.commPort, &c.candidates);
    EXPECT_EQ(answered.port, c.port);
    EXPECT_EQ(answered.byValidation, c.byValidation);
    EXPECT_FALSE(answered.needsCandidates);
  }
}

}  // namespace
}  // namespace quenmoor_test
