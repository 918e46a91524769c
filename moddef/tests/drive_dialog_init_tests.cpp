// The opening of the drive definition dialog through the probe family dialog: the profile setting of English
// tags, the drive model's own error without a drive database, the data types warning, the safety card
// configuration without database, the failing steps, and the connection values kept for OK.
#include "definition/DialogChoice.h"
#include "definition/QuenmoorDlg.h"
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

constexpr long kSafetyCardConfig = 0x1000075;

class InitTest : public ProbeDialogTest {
 protected:
  void TearDown() override {
    kpl::test::driver().clear();
    ProbeDialogTest::TearDown();
  }
  // Every command of the drive model succeeds; the drive database is not available unless a test says so.
  void ScriptOpening() { model_.Answer("DoCommand", S_OK, {0}); }
  // Opens the probe without the fixture's plain state: what the initialisation leaves is what the test sees.
  void OpenAsIs(long configId = 0, ProbeFamily family = {}) {
    dialog_.emplace(std::move(family));
    ASSERT_EQ(dialog_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    ASSERT_EQ(dialog_->GetTypeDefinition()->put_ConfigID(configId), S_OK);
    ASSERT_TRUE(dialog_->Open());
    ASSERT_TRUE(dialog_->initResult.has_value());
  }
  // Counts the message boxes shown from now on, each answered with its default button.
  void CountBoxes() {
    boxes_ = 0;
    kpl::test::driver().install([this](kpl::test::Session& box) {
      ++boxes_;
      box.answer(IDOK);
    });
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& call : model_.CallsOf("DoCommand")) commands.push_back(call.substr(0, call.find(" ->")));
    return commands;
  }
  // The module connections taken, by index.
  IModule* HostModule() const { return static_cast<IHostModule*>(drive_); }
  static std::vector<std::string> ConnectionsTaken() {
    std::vector<std::string> taken;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.Name() == "IModule.get_ConnectionInterface") taken.push_back(record.args);
    return taken;
  }
  int boxes_ = 0;
};

TEST_F(InitTest, TheEnglishTagsSettingIsReadAsAFlagAndWrittenBack) {
  struct Case {
    UINT stored;
    BOOL shown;
  };
  const ScopedProfile profile;
  for (const Case c : {Case{7, 1}, Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(AfxGetApp()->WriteProfileInt(u"Settings", u"EnglishTagsShown", static_cast<int>(c.stored)));
    CProbeDriveModDefDlg dialog;
    EXPECT_EQ(dialog.m_bEnglishTagsShown, c.shown);
    EXPECT_EQ(dialog.m_pnTagSchemaInstance,
              c.shown ? &dialog.m_nCachedEnglishSchemaInstance : &dialog.m_nCachedSchemaInstance);
    EXPECT_EQ(AfxGetApp()->GetProfileInt(u"Settings", u"EnglishTagsShown", 9), static_cast<UINT>(c.shown));
  }
}

TEST_F(InitTest, WithoutADriveDatabaseTheModelsErrorIsExplainedAndTheDefinitionLocked) {
  ScriptOpening();
  model_.Answer("DoCommand(3, 142, 0, 0)", S_OK, {9});
  model_.Answer("GetModuleAttribute(1, 124, 0)", S_OK, {5});
  model_.Answer("GetModuleTextAttribute(1, 111, 5)", S_OK, {}, u"No drive database for this drive");
  ASSERT_NO_FATAL_FAILURE(OpenAsIs());
  EXPECT_EQ(*dialog_->initResult, FALSE);
  EXPECT_EQ(Control(260).text(), u"Failed:\n\nNo drive database for this drive");
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(dialog_->m_bIsValidRevision, 0);
  EXPECT_EQ(dialog_->m_nOpenSequence, 9);
  EXPECT_EQ(dialog_->m_spIDriveModule, &model_);
  EXPECT_EQ(StateOf(202), "disabled");
  EXPECT_EQ(StateOf(1000), "disabled");
  EXPECT_FALSE(dialog_->IsDirtyTrackingEnabled());
  // The data grid is laid out before anything can fail.
  EXPECT_EQ(Grid().cell(0, 1).value, u"Name");
  EXPECT_EQ(Grid().cell(0, 2).value, u"Value");
  EXPECT_TRUE(Grid().cell(1, 2).readOnly);
  EXPECT_EQ(Grid().cell(1, 2).interior, kGridButtonFace);
}

TEST_F(InitTest, DirtyDataTypesWarnOnceByDirectionAndControllerMode) {
  struct Case {
    const char* name;
    int input, output;
    LONG mode;
    int boxes;
  };
  const Case cases[] = {
      {"input, online", 1, 0, 1, 1},
      {"input, offline", 1, 0, 0, 1},
      {"output, offline", 0, 1, 0, 1},
      {"output, online", 0, 1, 1, 0},
      {"neither", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptOpening();
    model_.Answer("AreDatatypesDirty(1)", S_OK, {c.input});
    model_.Answer("AreDatatypesDirty(2)", S_OK, {c.output});
    Session().SetTessarMode(c.mode);
    CountBoxes();
    ASSERT_NO_FATAL_FAILURE(OpenAsIs());
    EXPECT_EQ(boxes_, c.boxes);
    EXPECT_EQ(dialog_->m_bDatatypesChanged, c.boxes > 0 ? 1 : 0);
    EXPECT_EQ(dialog_->m_bIsControllerOnline, c.mode == 1 ? 1 : 0);
    dialog_.reset();
    kpl::test::driver().clear();
  }
}

TEST_F(InitTest, TheSafetyCardConfigurationOpensWithoutDatabaseAndReadsTheConnection) {
  ScriptOpening();
  model_.Answer("AreDatatypesDirty", S_OK, {1});
  CountBoxes();
  ASSERT_NO_FATAL_FAILURE(OpenAsIs(kSafetyCardConfig));
  EXPECT_EQ(*dialog_->initResult, TRUE);
  EXPECT_EQ(boxes_, 0) << "no data types check";
  EXPECT_TRUE(model_.CallsOf("AreDatatypesDirty").empty());
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(commands, (std::vector<std::string>{"DoCommand(3, 145, 0, 0)", "DoCommand(1, 177, 0, 0)",
                                                "DoCommand(3, 142, 0, 0)", "DoCommand(1, 104, 0, 0)",
                                                "DoCommand(3, 139, 0, 0)"}))
      << "the clone once, not through CreateWorkingObjectTree";
  EXPECT_TRUE(model_.CallsOf("GetModuleAttribute(0, 114").empty());
  EXPECT_EQ(StateOf(281), "hidden");
  EXPECT_EQ(StateOf(1031), "hidden");
  EXPECT_EQ(dialog_->m_lOriginalConfigID, kSafetyCardConfig);
  EXPECT_EQ(dialog_->m_lPreviousConfigID, kSafetyCardConfig);
  EXPECT_EQ(Control(271).items().size(), 1u) << "the minor revisions the host module's catalogue holds (3.1)";
  EXPECT_EQ(ConnectionsTaken(), (std::vector<std::string>{"2", "0"})) << "the module has no connection 2";
  EXPECT_EQ(dialog_->m_bRPIRead, 1);
  EXPECT_GT(dialog_->m_lRPI, 0);
  EXPECT_EQ(dialog_->m_bEtherNetUnicastRead, 1);
  EXPECT_TRUE(dialog_->IsDirtyTrackingEnabled());
}

TEST_F(InitTest, EachFailingStepLeavesItsTraceAndTheDialogOpen) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char16_t* trace;
    const char16_t* explanation;  // null: none shown
  };
  const Case cases[] = {
      {"no drive model", [this] { drive_->extension = nullptr; },
       u"OnInitDialog 05 - ERROR: Could not get pointer to IDriveModule: 80004002",
       u"Failed:\n\nCBaseDriveModDefDlg::OnInitDialog()"},
      {"safety lock", [this] { model_.Answer("DoCommand(1, 177, 0, 0)", E_FAIL); },
       u"OnInitDialog 07 - ERROR: Call to DoCommand(1, 177): 80004005",
       u"Failed:\n\nCBaseDriveModDefDlg::OnInitDialog()"},
      {"database flag", [this] { model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", E_FAIL); },
       u"OnInitDialog 10 - ERROR: Call to GetModuleAttributeFlag(1, 123): 80004005", nullptr},
      {"device attributes",
       [this] {
         model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
         model_.Answer("GetModuleAttribute(1, 104, 0)", E_FAIL);
       },
       u"OnInitDialog 14 - ERROR: LoadDeviceAttributes() failed",
       u"Failed:\n\nCBaseDriveModDefDlg::LoadDeviceAttributes()"},
      {"cache tree",
       [this] {
         model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
         model_.Answer("GetModuleAttribute", S_OK, {0});
         model_.Answer("DoCommand(1, 104, 0, 0)", E_FAIL);
       },
       u"OnInitDialog 17 - ERROR: CreateWorkingObjectTree() failed",
       u"Failed:\n\nCBaseDriveModDefDlg::CreateWorkingObjectTree()"},
      {"the model's error text",
       [this] { model_.Answer("GetModuleAttribute(1, 124, 0)", E_FAIL); },
       u"OnInitDialog 17 - ERROR: Call to GetModuleAttributeFlag(1, 124): 80004005", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.ForgetAnswers();
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    ScriptOpening();
    c.fail();
    ASSERT_NO_FATAL_FAILURE(OpenAsIs());
    EXPECT_EQ(*dialog_->initResult, FALSE);
    EXPECT_TRUE(::IsWindowVisible(dialog_->m_hWnd));
    EXPECT_TRUE(Traced(c.trace));
    EXPECT_EQ(Control(260).text(), c.explanation != nullptr ? c.explanation : u"");
    EXPECT_FALSE(dialog_->IsDirtyTrackingEnabled());
    dialog_.reset();
    drive_->extension = &model_;
  }
}

// A drive whose model answers every opening step: drive database available, revision 3.1 valid, a cache tree
// (40, English 41) with a communication port, the family and configuration code given.
class FullOpeningTest : public InitTest {
 protected:
  void ScriptDrive(int family, int configCode, BOOL fennick) {
    ScriptOpening();
    model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {40});
    model_.Answer("GetModuleAttribute", S_OK, {0});
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    model_.Answer("AreDatatypesDirty", S_OK, {0});
    model_.Answer("GetModuleTextAttribute", S_OK, {}, u"1;3;");
    model_.Answer("GetPredefinedTag", S_OK, {}, u"Tag");
    for (int tree : {1, 3}) {
      const std::string t = std::to_string(tree);
      model_.Answer("GetModuleAttribute(" + t + ", 106, 0)", S_OK, {family});
      model_.Answer("GetModuleAttribute(" + t + ", 107, 0)", S_OK, {configCode});
      model_.Answer("GetModuleAttribute(" + t + ", 108, 0)", S_OK, {3});
      model_.Answer("GetModuleAttribute(" + t + ", 109, 0)", S_OK, {1});
      model_.Answer("GetModuleAttributeFlag(" + t + ", 103, 0, 0)", S_OK, {1});
      model_.Answer("GetModuleAttributeFlag(" + t + ", 104, 0, 0)", S_OK, {1});
      model_.Answer("GetModuleAttributeFlag(" + t + ", 116, 0, 0)", S_OK, {fennick});
    }
    model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    model_.Answer("GetModuleAttribute(5, 102, 0)", S_OK, {41});
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {1});
  }
  // The multi-drive probe: its code choice is not loaded at opening.
  static ProbeFamily MultiDrive() { return ProbeFamily{.multiDrive = 1}; }
};

TEST_F(FullOpeningTest, ASuccessfulOpeningTracksChangesAndLooksForDatabaseErrors) {
  ScriptDrive(20, 1, FALSE);
  ASSERT_NO_FATAL_FAILURE(OpenAsIs(0, MultiDrive()));
  EXPECT_EQ(*dialog_->initResult, TRUE);
  EXPECT_EQ(dialog_->m_bErrorState, 0);
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 40);
  EXPECT_EQ(dialog_->m_nCachedEnglishSchemaInstance, 41);
  EXPECT_EQ(dialog_->m_pConfigCodeComboBox, dialog_->GetDlgItem(1000));
  EXPECT_TRUE(dialog_->IsDirtyTrackingEnabled());
  EXPECT_EQ(model_.CallsOf("GetModuleAttributeFlag(1, 135").size(), 1u);
  EXPECT_FALSE(dialog_->m_gridModDef.GetForceAllowEdit());
  // The sync button is bound to the module: it reads the module's kind as the dialog does.
  EXPECT_EQ(model_.CallsOf("GetModuleAttributeFlag(3, 116, 0, 0)").size(), 2u);
  // The module's prompt to import a drive file is taken; without one nothing is offered.
  EXPECT_EQ(model_.CallsOf("DoCommand(0, 133, 0, 0)").size(), 1u);
  dialog_.reset();

  // An invalid revision leaves the database errors unread.
  model_.ForgetAnswers();
  model_.ClearCalls();
  ScriptDrive(20, 1, FALSE);
  model_.Answer("GetModuleAttributeFlag(1, 103, 0, 0)", S_OK, {0});
  model_.Answer("GetModuleAttributeFlag(3, 103, 0, 0)", S_OK, {0});
  ASSERT_NO_FATAL_FAILURE(OpenAsIs(0, MultiDrive()));
  EXPECT_TRUE(model_.CallsOf("GetModuleAttributeFlag(1, 135").empty());
}

// The module definition entry with the probe on every row of the choice: each row opens the probe as its family
// would be (the rating rows rating-coded, the multi-drive row multi-drive), runs its opening and ends as the user
// ends it.
TEST_F(FullOpeningTest, TheModuleDefinitionOpensTheProbeOnEveryRowOfTheChoice) {
  struct Row {
    LONG type, code;
    BOOL ratingCoded, multiDrive;
  };
  const Row rows[] = {{123, 1168, 1, 0}, {142, 2192, 1, 0}, {123, 20, 0, 0},
                      {123, 276, 0, 0},  {127, 34048, 0, 1}, {136, 7, 0, 0}};
  quenmoor_testing::InstallProbeFamilyHooks(0);
  CComObjectNoLock<CQuenmoorDlg> entry;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.code));
    model_.ForgetAnswers();
    ScriptDrive(20, 1, FALSE);
    drive_->working.productType = row.type;
    drive_->working.productCode = row.code;
    std::optional<BOOL> ratingCoded, multiDrive;
    bool boundToTheModel = false;
    kpl::test::driver().install([&](kpl::test::Session& open) {
      auto* probe = dynamic_cast<CProbeDriveModDefDlg*>(CWnd::FromHandlePermanent(open.hwnd()));
      if (probe != nullptr) {
        ratingCoded = probe->m_bUsesRatingCode;
        multiDrive = probe->m_bIsMultiDrive;
        boundToTheModel = probe->initResult.has_value() && probe->m_spIDriveModule == &model_;
      }
      open.cancel();
    });
    ModDefDlgResult result{VARIANT_FALSE, VARIANT_FALSE};
    EXPECT_EQ(entry.DoModuleDefinition(1033, ModuleUnknown(), ParentComponent(), nullptr, &result), E_ABORT);
    kpl::test::driver().clear();
    ASSERT_TRUE(ratingCoded.has_value()) << "the probe did not open";
    EXPECT_TRUE(boundToTheModel);
    EXPECT_EQ(*ratingCoded, row.ratingCoded);
    EXPECT_EQ(*multiDrive, row.multiDrive);
  }
  quenmoor_testing::RemoveProbeFamilyHooks();
}

TEST_F(FullOpeningTest, AnS3DriveOnAnOnlineControllerGetsAForcedGridThatRefusesEdits) {
  ScriptDrive(144, 12, FALSE);
  Session().SetTessarMode(1);
  ASSERT_NO_FATAL_FAILURE(OpenAsIs(0, MultiDrive()));
  EXPECT_TRUE(dialog_->m_gridModDef.GetForceAllowEdit());
  EXPECT_FALSE(dialog_->m_gridModDef.GetAllowEdit());
  EXPECT_FALSE(dialog_->m_bS3SafetyOptionsSupported);
}

// The connection whose settings the dialog reads at opening: a Fennick drive's by its configuration, any other
// drive's the module's connection 2 when the module has one, else connection 0. OK writes them to the connection
// that holds them under the configuration the definition names (the layout the module has once the host applies
// it), or back to the one read when the module does not have that connection yet.
TEST_F(FullOpeningTest, TheConnectionReadAndWrittenBackDependsOnTheDriveAndTheModulesConnections) {
  struct Case {
    const char* name;
    long configId;      // the definition's, as the dialog opens
    long layoutConfig;  // the module's own, which gives it its connections
    BOOL fennick;
    std::vector<std::string> taken;  // the connections asked for at opening
    LONG written;                    // the connection OK writes to
  };
  const Case cases[] = {
      {"Fennick 102", 102, 102, TRUE, {"3"}, 3},
      {"Fennick 107", 107, 107, TRUE, {"3"}, 3},
      {"Fennick, other", 5, 5, TRUE, {"0"}, 0},
      {"link-and-card format", 0x1000074, 0x1000074, FALSE, {"2", "2"}, 2},
      {"a connection 2 the definition does not name", 0, 0x1000074, FALSE, {"2", "2"}, 0},
      {"the format named, the module without connection 2", 0x1000074, 0, FALSE, {"2", "0"}, 0},
      {"other", 0, 0, FALSE, {"2", "0"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.ForgetAnswers();
    ScriptDrive(20, 1, c.fennick);
    host::TypeDefinitionState layout = drive_->working.typeDefinition;
    layout.configId = c.layoutConfig;
    ASSERT_EQ(drive_->ApplyTypeDefinitionState(layout), S_OK);
    // Each connection its own packet interval, so that a value carried to another connection shows.
    for (const LONG index : {0, 1, 2, 3}) {
      CComPtr<IConnection> connection;
      if (SUCCEEDED(HostModule()->get_ConnectionInterface(index, &connection)) && connection != nullptr) {
        ASSERT_EQ(connection->put_RPI(10000 + 1000 * index), S_OK);
      }
    }
    host::Runtime().log.Clear();
    ASSERT_NO_FATAL_FAILURE(OpenAsIs(c.configId, MultiDrive()));
    EXPECT_EQ(*dialog_->initResult, TRUE) << "a missing connection does not stop the opening";
    EXPECT_EQ(ConnectionsTaken(), c.taken);
    const LONG index = std::stol(c.taken.back());
    CComPtr<IConnection> read;
    if (FAILED(HostModule()->get_ConnectionInterface(index, &read))) {
      // This drive module (type 142) has no connection 3: nothing is read, and OK writes nothing back.
      EXPECT_EQ(dialog_->m_bRPIRead, 0);
      EXPECT_TRUE(Traced(u"ERROR: Failed to create IConnection: "));
      host::Runtime().log.Clear();
      EXPECT_TRUE(dialog_->WriteConnectionSettings());
      EXPECT_TRUE(ConnectionsTaken().empty());
      dialog_.reset();
      continue;
    }
    EXPECT_EQ(dialog_->m_bRPIRead, 1);
    EXPECT_EQ(dialog_->m_lRPI, 10000 + 1000 * index);

    // OK writes the value read, whatever the connection 0 holds meanwhile; connection 0 gets another
    // connection's value only when the settings are to be held there.
    CComPtr<IConnection> standard;
    ASSERT_EQ(HostModule()->get_ConnectionInterface(0, &standard), S_OK);
    if (index != 0) {
      ASSERT_EQ(standard->put_RPI(30000), S_OK);
    }
    host::Runtime().log.Clear();
    ASSERT_TRUE(dialog_->WriteConnectionSettings());
    std::vector<host::CallRecord> written;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.Name() == "IConnection.put_RPI") written.push_back(record);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].object.rfind("connection " + std::to_string(c.written) + " ", 0), 0u) << written[0].object;
    EXPECT_EQ(written[0].args, std::to_string(10000 + 1000 * index));
    LONG standardRpi = 0;
    ASSERT_EQ(standard->get_RPI(&standardRpi), S_OK);
    EXPECT_EQ(standardRpi, c.written == 0 ? 10000 + 1000 * index : 30000);
    dialog_.reset();
  }
}

}  // namespace
}  // namespace quenmoor_test
