// The drive file import through the probe family dialog, with the drive database stand-in's drive files: the
// offer at the first opening, the file choice, the comparison of the file's tree with the project's, the refusal
// of another drive family, the port that takes the communication module, the import dialog (answered through
// the UI driver) and what follows it: the commit and the rebuilt cache tree.
#include <algorithm>
#include <fstream>
#include <functional>

#include "FileImport/FileImportDlg.h"
#include "PVComponents/CipPathText.h"
#include "kpl/test/tree_view.h"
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
    // What the import dialog asks of the model: the tree holding the project's drive, and the module's name.
    model_.Answer("GetModuleAttribute(0, 132, " + std::to_string(project) + ")", S_OK, {1});
    model_.Answer("GetModuleTextAttribute(1, 106, 0)", S_OK, {}, u"Drive1");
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
  // Answers the import: the file dialog chooses `path`, message boxes are kept and confirmed, the import dialog
  // keeps its two texts and runs `act` (cancelled when `act` leaves it open).
  void AnswerImport(const std::u16string& path, std::function<void(kpl::test::Session&)> act = {}) {
    shown_.clear();
    importTexts_.clear();
    kpl::test::driver().install([this, path, act](kpl::test::Session& s) {
      const kpl::test::ModalInfo& info = s.info();
      if (info.kind == kpl::test::ModalKind::FileOpen) {
        shown_.push_back(u"file-open");
        s.chooseFile(path);
      } else if (info.kind == kpl::test::ModalKind::MessageBox) {
        shown_.push_back(info.text);
        s.answer(IDOK);
      } else if (info.templateId == kFileImportTemplate) {
        shown_.push_back(u"import");
        importTexts_.push_back(s.control(kFileImportCaption).text());
        importTexts_.push_back(s.control(kFileImportSource).text());
        if (act) act(s);
        if (!s.ended()) s.cancel();
      } else {
        s.cancel();
      }
    });
  }
  // Ticks the file's drive (its tree's root): the whole drive is taken.
  static void TickWholeDrive(kpl::test::Session& dialog) {
    kpl::test::TreeView tree = kpl::test::TreeView::of(dialog.hwnd(), kFileImportFileTree);
    tree.clickStateImage(tree.items().at(0).item);
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const std::string& call : model_.CallsOf("DoCommand")) out.push_back(call.substr(0, call.find(" ->")));
    return out;
  }
  size_t Applied() const {
    size_t applied = 0;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      applied += record.Name() == "IProfileServices.Apply" ? 1 : 0;
    return applied;
  }
  std::vector<std::u16string> shown_;
  std::vector<std::u16string> importTexts_;
};

TEST_F(ImportTest, TheFileIsComparedPortByPortAndItsCommunicationModulePortChosen) {
  struct Case {
    const char* what;
    std::u16string file;
    int commPort;
    int importPort;
    BOOL byValidation;
    int driveBits;
    bool pathDecoded;
    bool legalPortsAsked = false;
  };
  ASSERT_NO_FATAL_FAILURE(OpenWithProject());
  const LONG project = dialog_->m_nCachedSchemaInstance;
  const std::u16string bare = WriteDriveFile(
      "bare é.drv", "<DriveFile version=\"1\" drivePath=\"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 "
                    "30\"><Device brand=\"1\" language=\"0\" family=\"20\" config=\"1\" rev=\"3.1\"/></DriveFile>");
  const std::u16string other = WriteDriveFile(
      "other.drv", "<DriveFile version=\"1\"><Device brand=\"1\" language=\"0\" family=\"20\" config=\"1\" "
                   "rev=\"3.1\"/><Port n=\"5\" brand=\"1\" language=\"0\" family=\"0\" config=\"9\" "
                   "rev=\"2.2\"/></DriveFile>");
  const Case cases[] = {
      {"the same drive", std::u16string(kDriveFiles) + u"F1-drive20.drv", 5, 5, FALSE, 0, false},
      {"the adapter at another port", std::u16string(kDriveFiles) + u"F3-drive20-moved.drv", 5, 4, FALSE, 0, false},
      {"other revisions", std::u16string(kDriveFiles) + u"F4-drive20-other-config.drv", 5, 5, FALSE, 16 | 32, false},
      {"no adapter: its own port, free in the file", bare, 5, 5, TRUE, 0, true},
      {"another device at its port: the first free legal port", other, 5, 1, TRUE, 0, false, true},
      {"a port outside the arrays", std::u16string(kDriveFiles) + u"F1-drive20.drv", 15, 0, FALSE, 0, false},
      {"a negative port", std::u16string(kDriveFiles) + u"F1-drive20.drv", -3, 0, FALSE, 0, false},
      // The project holds no device at the port the model names: nothing to place, as on the drive page.
      {"no project device at the port", std::u16string(kDriveFiles) + u"F1-drive20.drv", 3, 0, FALSE, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_.Answer("GetModuleAttribute(1, 110, 0)", S_OK, {c.commPort});
    model_.ClearCalls();
    Server().ClearCalls();
    dialog_->m_nImportPort = -7;
    AnswerImport(c.file);
    EXPECT_EQ(dialog_->ImportIfNeeded(CString(c.file.c_str())), FALSE);
    // The import dialog showed the module's text and the file's path, and was cancelled.
    EXPECT_EQ(shown_, std::vector<std::u16string>{u"import"});
    ASSERT_EQ(importTexts_.size(), 2u);
    EXPECT_EQ(importTexts_[0], u"Import text");
    // (the server's encoded path of the file's drive in its readable form; as it came when it does not decode)
    const std::vector<drivedb::test::CallRecord> paths = Server().Calls("GetPath");
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_FALSE(paths[0].outputs.empty());
    const CString encoded(kpl::Utf16FromUtf8(paths[0].outputs[0]).c_str());
    CString readable;
    EXPECT_EQ(DecodeCipPathText(encoded, readable), c.pathDecoded);
    EXPECT_EQ(importTexts_[1], std::u16string((c.pathDecoded ? readable : encoded).GetString()));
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
    EXPECT_EQ(Server().Calls("GetLocationRestriction").size(), c.legalPortsAsked ? 1u : 0u);
    // Cancelled: nothing was imported or committed, and the module is as it was.
    for (const char* change : {"LoadObjectTree", "DeletePeripheral", "AddPeripheral", "ChangePeripheralPort",
                               "DoCommand(1, 152", "DoCommand(1, 120", "DoCommand(1, 104"})
      EXPECT_TRUE(model_.CallsOf(change).empty()) << change;
    EXPECT_EQ(dialog_->m_nCachedSchemaInstance, project);
  }
  EXPECT_FALSE(Traced(u"not available"));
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
  EXPECT_EQ(shown_.size(), 1u) << "refused before the import dialog";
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
  EXPECT_EQ(dialog_->HasCommittedChanges(), TRUE) << "a Cancel still tells the host";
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
  EXPECT_EQ(dialog_->HasCommittedChanges(), TRUE);
  // A new module offline: nothing more, and nothing committed that a Cancel would leave behind; an OK is dirty.
  dialog_->m_bIsNewModule = 1;
  dialog_->m_bDriveChangesCommitted = 0;
  model_.ClearCalls();
  EXPECT_EQ(dialog_->CommitImportedDefinition(), TRUE);
  EXPECT_EQ(commands().size(), 2u);
  EXPECT_EQ(dialog_->HasCommittedChanges(), FALSE);
  EXPECT_EQ(dialog_->IsDirty(), TRUE);
  // A failed commit ends the archive update before the profile is applied.
  model_.Answer("DoCommand(1, 102, 0, 0)", E_FAIL);
  EXPECT_EQ(dialog_->UpdateArchive(), FALSE);
  EXPECT_TRUE(Traced(u"ERROR: Call to DoCommand(1, 102): 80004005"));
}

// Command 303 through to the end: the file chosen, the whole drive of a file with its adapter at port 4 imported
// (the project's adapter moves with it), the import committed as the controller's mode says, and the dialog
// refreshed on a new cache tree.
TEST_F(ImportTest, AnImportedDriveFileReplacesTheModuleAndIsCommitted) {
  struct Case {
    const char* what;
    int tessarMode;
    BOOL newModule;
    std::vector<std::string> commands;  // the working tree's commands after the import dialog
    size_t applied;
  };
  const Case cases[] = {
      {"online", 1, 1, {"DoCommand(1, 152, 0, 0)", "DoCommand(1, 121, 1, 0)", "DoCommand(1, 120, 0, 0)"}, 0},
      {"offline, a module of the project",
       0,
       0,
       {"DoCommand(1, 152, 0, 0)", "DoCommand(1, 121, 1, 0)", "DoCommand(1, 102, 0, 0)"},
       1},
      {"offline, a new module", 0, 1, {"DoCommand(1, 152, 0, 0)", "DoCommand(1, 121, 1, 0)"}, 0},
  };
  const std::u16string file = std::u16string(kDriveFiles) + u"F3-drive20-moved.drv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(OpenWithProject());
    const LONG project = dialog_->m_nCachedSchemaInstance;
    for (const char* call : {"LoadObjectTree", "DeletePeripheral", "AddPeripheral", "ChangePeripheralPort"})
      model_.Answer(call, S_OK);
    model_.Answer("GetModuleAttributeFlag(1, 105, 0, 0)", S_OK, {1});
    // The model's clone of its new working tree: the file's drive as the server holds it.
    const LONG clone = Load(file);
    ASSERT_GT(clone, 0);
    model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {clone});
    LONG adapter = 0;
    ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->GetPortSchemaInstance(clone, 4, &adapter), S_OK);
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {4});
    model_.Answer("GetModuleAttribute(3, 102, 4)", S_OK, {static_cast<int>(adapter)});
    // The identity the model holds after the import: the file's drive 20, revision 3.1, valid, with its revision
    // lists and default tags.
    for (const int tree : {1, 3}) {
      for (const auto& [attribute, value] : {std::pair{104, 1}, {105, 0}, {106, 20}, {107, 1}, {126, 0}, {127, 0},
                                             {108, 3}, {109, 1}})
        model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", " + std::to_string(attribute) + ", 0)", S_OK,
                      {value});
      for (const int flag : {103, 104})
        model_.Answer("GetModuleAttributeFlag(" + std::to_string(tree) + ", " + std::to_string(flag) + ", 0, 0)",
                      S_OK, {1});
    }
    AllowMajorRevisions(3, 3);
    model_.Answer("GetModuleTextAttribute(3, 103, 0)", S_OK, {}, u"3;");
    model_.Answer("GetModuleTextAttribute(3, 108, 3)", S_OK, {}, u"1;");
    model_.Answer("GetPredefinedTag", S_OK, {}, u"Tag");
    Session().SetTessarMode(c.tessarMode);
    dialog_->m_bIsNewModule = c.newModule;
    dialog_->m_nMajorRevision = dialog_->m_nMinorRevision = 0;
    host::Runtime().log.Clear();
    bool importEnabled = false;
    AnswerImport(file, [&importEnabled](kpl::test::Session& dialog) {
      importEnabled = dialog.control(kFileImportImport).enabled();
      TickWholeDrive(dialog);
      dialog.press(kFileImportImport);
    });
    dialog_->SendMessage(WM_COMMAND, 303, 0);
    EXPECT_EQ(shown_, (std::vector<std::u16string>{u"file-open", u"import"}));
    EXPECT_TRUE(importEnabled);
    // The file's tree became the module's, with the communication module at the file's port 4.
    const std::vector<std::string> loads = model_.CallsOf("LoadObjectTree(");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_NE(loads[0].find(", 4)"), std::string::npos) << loads[0];
    // Committed as the mode says: the commands after the dialog's own ones (from revalidation on).
    std::vector<std::string> commands = Commands();
    commands.erase(commands.begin(), std::find(commands.begin(), commands.end(), "DoCommand(1, 152, 0, 0)"));
    commands.erase(std::find(commands.begin(), commands.end(), "DoCommand(3, 106, 0, 0)"), commands.end());
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(Applied(), c.applied);
    // Then the old cache tree was deleted and a new one made, its identity read; the dialog is not in error.
    EXPECT_EQ(model_.CallsOf("DoCommand(3, 106, 0, 0)").size(), 1u);
    EXPECT_EQ(model_.CallsOf("DoCommand(1, 104, 0, 0)").size(), 1u);
    EXPECT_NE(clone, project);
    EXPECT_EQ(dialog_->m_nCachedSchemaInstance, clone);
    EXPECT_EQ(dialog_->m_nMajorRevision, 3);
    EXPECT_EQ(dialog_->m_nMinorRevision, 1);
    EXPECT_EQ(dialog_->m_nCommModuleSchemaInstance, adapter);
    EXPECT_EQ(dialog_->m_bErrorState, 0);
    EXPECT_FALSE(Traced(u"not available"));
  }
}

// The import dialog's Cancel and a failure of the model while or after it takes the file's tree: nothing is
// committed and the cache tree is kept; a failure makes the project's drive again and takes it back (a model that
// refuses that too leaves the file's tree, which the box names), and puts the definition into its error state.
TEST_F(ImportTest, ACancelledOrFailedImportDialogCommitsNothing) {
  const std::u16string file = std::u16string(kDriveFiles) + u"F3-drive20-moved.drv";
  struct Case {
    const char* what;
    HRESULT load, english;
    int button;
    size_t loads;
    BOOL errorState;
    std::u16string box;
  };
  const std::u16string check = u". Check the module's devices before you OK the definition.";
  const Case cases[] = {
      {"Cancel pressed", S_OK, S_OK, kFileImportCancel, 0, 0, u""},
      {"the model refuses the file's tree", E_FAIL, S_OK, kFileImportImport, 2, 1,
       u"The import failed while taking the file's drive into the module, and the module definition could not be "
       u"put back completely. What stays changed: the module's devices taken from the file's drive" +
           check},
      {"the model fails after taking the file's tree", S_OK, E_FAIL, kFileImportImport, 2, 1,
       u"The import failed while updating the module's English definition. The module definition was put back as it "
       u"was before the import."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(OpenWithProject());
    const LONG project = dialog_->m_nCachedSchemaInstance;
    for (const char* call : {"DeletePeripheral", "AddPeripheral", "ChangePeripheralPort"}) model_.Answer(call, S_OK);
    model_.Answer("LoadObjectTree", c.load);
    model_.Answer("DoCommand(1, 139, 0, 0)", c.english);
    model_.Answer("DoCommand(1, 159, 0, 1)", S_OK, {1});  // the project's drive made again is saved
    model_.Answer("DoCommand(1, 180, 5, 1)", S_OK, {2});  // the adapter's child, given way to none, held again
    Session().SetTessarMode(1);
    AnswerImport(file, [&c](kpl::test::Session& dialog) {
      TickWholeDrive(dialog);
      dialog.press(c.button);
    });
    EXPECT_EQ(dialog_->ImportIfNeeded(CString(file.c_str())), FALSE);
    std::vector<std::u16string> shown{u"import"};
    if (!c.box.empty()) shown.push_back(c.box);
    EXPECT_EQ(shown_, shown);
    EXPECT_EQ(model_.CallsOf("LoadObjectTree").size(), c.loads);
    for (const char* change : {"DoCommand(1, 152", "DoCommand(1, 121", "DoCommand(1, 120", "DoCommand(3, 106"})
      EXPECT_TRUE(model_.CallsOf(change).empty()) << change;
    EXPECT_EQ(dialog_->m_nCachedSchemaInstance, project);
    EXPECT_EQ(dialog_->m_bErrorState, c.errorState);
    EXPECT_EQ(Traced(u"ERROR: the import failed after changing the model"), c.errorState != 0);
  }
}

}  // namespace
}  // namespace quenmoor_test
