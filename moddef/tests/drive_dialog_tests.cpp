// The drive dialog bases against the host's module and session, the recording drive model and the drive
// database stand-in: the Yes/No question through the host, the controller-mode interface, the dialog's database
// objects, the drive's identity, the cache tree and database errors.
#include "definition/BaseDriveModDefDlg.h"
#include "director_fixture.h"
#include "drivedb/DriveDbTesting.h"
#include "panels/HostObject.h"
#include "panels/testing/RecordingDriveModule.h"
#include "quenmoor_test_support.h"

namespace quenmoor_test {
namespace {

using host::panels::testing::RecordingDriveModule;

// UpdateIOControls only counts its calls here, and the using-declarations open the base's members
// to the tests. They name the base's own members, so writing one changes the state that the
// methods under test work with.
class DriveDialog : public CBaseDriveModDefDlg {
 public:
  DriveDialog() : CBaseDriveModDefDlg(0, nullptr) {}
  BOOL UpdateIOControls() override {
    ++ioUpdates;
    return TRUE;
  }
  int ioUpdates = 0;

  using CBaseDriveModDefDlg::m_bCommModuleDualPort;
  using CBaseDriveModDefDlg::m_bDeviceAttributesLoaded;
  using CBaseDriveModDefDlg::m_bDriveDBAvailable;
  using CBaseDriveModDefDlg::m_bErrorState;
  using CBaseDriveModDefDlg::m_bIsFennick;
  using CBaseDriveModDefDlg::m_bIsNewModule;
  using CBaseDriveModDefDlg::m_bIsTolvarDrive;
  using CBaseDriveModDefDlg::m_bIsValidConfigCode;
  using CBaseDriveModDefDlg::m_bIsValidRatingCode;
  using CBaseDriveModDefDlg::m_bIsValidRevision;
  using CBaseDriveModDefDlg::m_bParentLocksDefinition;
  using CBaseDriveModDefDlg::m_bDBErrorsExist;
  using CBaseDriveModDefDlg::m_csErrorSource;
  using CBaseDriveModDefDlg::m_lConfigID;
  using CBaseDriveModDefDlg::m_nCachedEnglishSchemaInstance;
  using CBaseDriveModDefDlg::m_nCachedSchemaInstance;
  using CBaseDriveModDefDlg::m_nCommModuleSchemaInstance;
  using CBaseDriveModDefDlg::m_nDeviceBrandCode;
  using CBaseDriveModDefDlg::m_nDeviceConfigCode;
  using CBaseDriveModDefDlg::m_nDeviceFamilyCode;
  using CBaseDriveModDefDlg::m_nDeviceLanguageCode;
  using CBaseDriveModDefDlg::m_nDeviceRatingCode;
  using CBaseDriveModDefDlg::m_nDeviceRatingOptions;
  using CBaseDriveModDefDlg::m_nMajorRevision;
  using CBaseDriveModDefDlg::m_nMinorRevision;
  using CBaseDriveModDefDlg::m_pIQXDriveDBManager;
  using CBaseDriveModDefDlg::m_pIQXDriveSchemaManager;
  using CBaseDriveModDefDlg::m_pIQXPortValidation;
  using CBaseDriveModDefDlg::m_pIQXRatingTable;
  using CBaseDriveModDefDlg::m_spIDriveModule;
};

// The Windows path of the server that SetUp installs under the test root in "C/Program
// Files/DriveDB". The two must name the same place, or the registration in SetUp finds no file.
constexpr char16_t kServerPath[] = u"C:\\Program Files\\DriveDB\\DriveDB.dll";

// Ties a DriveDialog to a session and module of the host but gives it a RecordingDriveModule as
// its drive model, so that a test can script the model's answers and read back the calls. The
// database server is watched through control_.
class DriveDialogTest : public moddef_test::DirectorTest {
 protected:
  void SetUp() override {
    App();
    ASSERT_NO_FATAL_FAILURE(DirectorTest::SetUp());
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("moddef_testsENU.dll")));
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB";
    ASSERT_TRUE(drivedb::test::InstallServer(KPL_BIN_DIR, folder));
    ASSERT_EQ(kpl::test::callLibraryExport(kServerPath, "DllRegisterServer"), S_OK);
    control_.emplace();
    ASSERT_TRUE(*control_);
    control_->ResetUnlessFresh();
    trace_.emplace(root_.path());
    dialog_.emplace();
    ASSERT_EQ(dialog_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    dialog_->m_spIDriveModule = &model_;
    host::Runtime().log.Clear();
  }
  void TearDown() override {
    // The dialog goes first because its destruction releases the database objects it holds. The
    // live count is then asked through control_, which has to last until after that. The checks on
    // control_ let TearDown run when SetUp stopped halfway.
    dialog_.reset();
    if (control_ && *control_) { EXPECT_EQ((*control_)->LiveObjects(), 0) << "server objects left unreleased"; }
    control_.reset();
    trace_.reset();
    DirectorTest::TearDown();
  }

  drivedb::test::Control& Server() { return **control_; }
  // The session's calls on its parent component interface, without their results.
  static std::vector<std::string> ParentCalls() {
    std::vector<std::string> calls;
    for (const std::string& step : host::panels::LoggedSteps("call", "session Drive1", false))
      if (step.rfind("IPVModDefParent.", 0) == 0) calls.push_back(step.substr(0, step.find(" ->")));
    return calls;
  }
  // Answers the drive's identity reads of tree `tree` with distinct values and every flag with `flag`.
  void AnswerIdentity(int tree, int flag = 1) {
    // Each value is the attribute number less 100, so 104 answers 4 and 127 answers 27, and a
    // field filled from the wrong attribute shows at once.
    for (int attribute : {104, 105, 106, 107, 126, 127, 108, 109})
      model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", " + std::to_string(attribute) + ", 0)", S_OK,
                    {attribute - 100});
    // Named without arguments, this answers the flag reads alike; a test that needs one flag to
    // differ scripts that call with its full arguments afterwards.
    model_.Answer("GetModuleAttributeFlag", S_OK, {flag});
  }

  // Declared first so that the module state is switched before the members below are built and
  // restored after they are destroyed.
  AFX_MAINTAIN_STATE2 moduleState_{AfxGetStaticModuleState()};
  std::optional<drivedb::test::ControlHandle> control_;
  std::optional<PluginTrace> trace_;
  RecordingDriveModule model_;
  std::optional<DriveDialog> dialog_;
};

// ---- the intermediate base ---------------------------------------------------------------------------------

TEST_F(DriveDialogTest, TheQuestionGoesThroughTheHostWithTheHelpOfTheDefaultQuestion) {
  struct Row {
    UINT textId;
    const char* extra;
    LONG answer;
    std::string asked;
    BOOL yes;
  };
  // Text 0 asks the default question, with the extra words appended; another id asks its own text.
  // Only IDYES gives TRUE: IDNO, IDCANCEL and even 0 count as no.
  const Row rows[] = {{0, "", IDYES, "\"Apply?\"", TRUE},
                      {0, " More.", IDNO, "\"Apply? More.\"", FALSE},
                      {4242, "", IDCANCEL, "\"Other question\"", FALSE},
                      {4242, "", 0, "\"Other question\"", FALSE}};
  for (const Row& row : rows) {
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    Answer("IPVModDefParent", "MessageBox", S_OK, {std::to_string(row.answer)});
    BOOL yes = 7;
    EXPECT_EQ(dialog_->AskYesNo(&yes, CString(kpl::Utf16FromUtf8(row.extra).c_str()), row.textId), 1);
    EXPECT_EQ(yes, row.yes);
    EXPECT_EQ(ParentCalls(), std::vector<std::string>{"IPVModDefParent.MessageBox(" + row.asked + ", 52, " +
                                                      std::to_string(0x30068) + ")"});
  }
}

TEST_F(DriveDialogTest, AMissingTextAsksNothing) {
  BOOL yes = 7;
  // With no text for id 4243 the method returns 0 without reaching the host and leaves yes
  // untouched, so a caller has to check the return value before it reads the answer.
  EXPECT_EQ(dialog_->AskYesNo(&yes, u"", 4243), 0);
  EXPECT_EQ(yes, 7);
  EXPECT_TRUE(ParentCalls().empty());
}

TEST_F(DriveDialogTest, TheControllerPropertiesAreHandedOutWithAReferenceOfTheirOwn) {
  // COM has no call that just reads a reference count, so this pair does it: Release returns the
  // count after its decrement, which is what it was before AddRef.
  session_->AddRef();
  const ULONG before = session_->Release();
  CComPtr<IPVTessarProperties> properties = dialog_->GetIPVTessarProperties();
  ASSERT_NE(properties, nullptr);
  // The caller holds a reference of its own, so the object outlives the parent's.
  session_->AddRef();
  EXPECT_EQ(session_->Release(), before + 1);
  properties.Release();
  session_->AddRef();
  EXPECT_EQ(session_->Release(), before);
}

// ---- the drive database objects ------------------------------------------------------------------------------

TEST_F(DriveDialogTest, WithoutTheDatabaseNothingIsCreatedAndWithItOnlyOnce) {
  // Without the database the method succeeds and creates nothing, so a return of 1 does not mean
  // that the interface pointers are set.
  EXPECT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  EXPECT_EQ(Server().LiveObjects(), 0);

  dialog_->m_bDriveDBAvailable = 1;
  EXPECT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  // Seven are the six classes listed in the next test plus the port validation object.
  EXPECT_EQ(Server().LiveObjects(), 7);
  EXPECT_NE(dialog_->m_pIQXPortValidation, nullptr);
  const size_t created = Server().Calls("create").size();
  EXPECT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  EXPECT_EQ(Server().Calls("create").size(), created);
  EXPECT_EQ(dialog_->m_bDriveDBAvailable, 1);
}

TEST_F(DriveDialogTest, AFailedCreationKeepsWhatWasMadeAndLeavesTheDialogWithoutDatabase) {
  // The classes stand in the order in which they are created, so a failure at index n leaves the n
  // objects before it alive: index 2 leaves the two managers. Both tables must stay in step with
  // CreateDriveDBInterfaces and with each other.
  const char* const classes[] = {"IQXDriveDBManager", "IQXDriveSchemaManager", "IQXDrivePeerCommunication01",
                                 "IQXDriveParameter", "IQXDriveVirtualParameter", "IQXRatingTable"};
  const CLSID ids[] = {CLSID_QXDriveDBManager, CLSID_QXDriveSchemaManager, CLSID_QXDrivePeerCommunication01,
                       CLSID_QXDriveParameter, CLSID_QXDriveVirtualParameter, CLSID_QXRatingTable};
  for (int failing = 0; failing < 6; ++failing) {
    SCOPED_TRACE(classes[failing]);
    // Replacing the dialog destroys the one of the row before and so releases its objects;
    // otherwise the live count would include them.
    dialog_.emplace();
    ASSERT_EQ(dialog_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    dialog_->m_spIDriveModule = &model_;
    Server().FailCreation(ids[failing], E_OUTOFMEMORY, 1);
    dialog_->m_bDriveDBAvailable = 1;
    EXPECT_EQ(dialog_->CreateDriveDBInterfaces(), 0);
    // The flag is cleared although the objects made so far stay, so a pointer that is set does not
    // show that the database is available.
    EXPECT_EQ(dialog_->m_bDriveDBAvailable, 0);
    EXPECT_EQ(dialog_->m_bErrorState, 1);
    EXPECT_EQ(Server().LiveObjects(), failing);
    EXPECT_EQ(dialog_->m_pIQXDriveDBManager != nullptr, failing > 0);
    EXPECT_TRUE(trace_->Has(u"ERROR: creating " + kpl::Utf16FromUtf8(classes[failing]) + u": 8007000E"));
  }
}

TEST_F(DriveDialogTest, AMissingPortValidationObjectIsSilent) {
  // The port validation object is optional: its failure neither fails the call nor sets the error
  // state, so m_pIQXPortValidation may be null even after a return of 1.
  Server().FailCreation(CLSID_QXPortValidation, E_FAIL, 1);
  dialog_->m_bDriveDBAvailable = 1;
  EXPECT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  EXPECT_EQ(dialog_->m_pIQXPortValidation, nullptr);
  EXPECT_EQ(dialog_->m_bErrorState, 0);
  EXPECT_FALSE(trace_->Has(u"IQXPortValidation"));
}

// ---- identity --------------------------------------------------------------------------------------------------

TEST_F(DriveDialogTest, TheIdentityIsReadInItsOrderAndTheNewModuleAndLockOnlyOnce) {
  AnswerIdentity(1);
  // Flag 108 and attribute 108 are numbered apart: the attribute fills the major revision, the
  // flag tells whether the module is new. It is 0 here so that the lock pair below can take
  // effect.
  model_.Answer("GetModuleAttributeFlag(1, 108, 0, 0)", S_OK, {0});
  session_->SetDefinitionLockState(-1, 2);
  EXPECT_EQ(dialog_->LoadDeviceAttributes(1), 1);
  std::vector<std::string> reads;
  for (const std::string& call : model_.Calls()) reads.push_back(call.substr(0, call.find(" ->")));
  EXPECT_EQ(reads, (std::vector<std::string>{
                       "GetModuleAttribute(1, 104, 0)", "GetModuleAttribute(1, 105, 0)", "GetModuleAttribute(1, 106, 0)",
                       "GetModuleAttribute(1, 107, 0)", "GetModuleAttribute(1, 126, 0)", "GetModuleAttribute(1, 127, 0)",
                       "GetModuleAttribute(1, 108, 0)", "GetModuleAttribute(1, 109, 0)",
                       "GetModuleAttributeFlag(1, 103, 0, 0)", "GetModuleAttributeFlag(1, 104, 0, 0)",
                       "GetModuleAttributeFlag(1, 126, 0, 0)", "GetModuleAttributeFlag(1, 117, 0, 0)",
                       "GetModuleAttributeFlag(1, 116, 0, 0)", "GetModuleAttributeFlag(1, 108, 0, 0)"}));
  EXPECT_EQ((std::vector<int>{dialog_->m_nDeviceBrandCode, dialog_->m_nDeviceLanguageCode, dialog_->m_nDeviceFamilyCode,
                              dialog_->m_nDeviceConfigCode, dialog_->m_nDeviceRatingCode, dialog_->m_nDeviceRatingOptions,
                              dialog_->m_nMajorRevision, dialog_->m_nMinorRevision}),
            (std::vector<int>{4, 5, 6, 7, 26, 27, 8, 9}));
  EXPECT_EQ(dialog_->m_bIsFennick, 1);
  EXPECT_EQ(dialog_->m_bParentLocksDefinition, 1);
  EXPECT_EQ(ParentCalls(), std::vector<std::string>{"IPVModDefParent.GetDefinitionLockState"});

  // The second load, from tree 3, reads the identity again but asks neither for flag 108 nor for
  // the lock state, since the first load settled both.
  model_.ClearCalls();
  host::Runtime().log.Clear();
  AnswerIdentity(3);
  EXPECT_EQ(dialog_->LoadDeviceAttributes(3), 1);
  EXPECT_TRUE(model_.CallsOf("GetModuleAttributeFlag(3, 108").empty());
  EXPECT_TRUE(ParentCalls().empty());
}

TEST_F(DriveDialogTest, OnlyTheLockPairOfAModuleNotNewLocksTheDefinition) {
  struct Row {
    int isNew;
    LONG a, b;
    BOOL locked;
  };
  // The definition is locked only when the module is not new, a is -1 and b is 2. Each row after
  // the first breaks one of these conditions.
  const Row rows[] = {{0, -1, 2, TRUE}, {1, -1, 2, FALSE}, {0, -1, 1, FALSE}, {0, 0, 2, FALSE}};
  for (const Row& row : rows) {
    // Each row needs a new dialog, because the new-module flag and the lock state are read only on
    // the first load.
    dialog_.emplace();
    ASSERT_EQ(dialog_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    dialog_->m_spIDriveModule = &model_;
    AnswerIdentity(1);
    model_.Answer("GetModuleAttributeFlag(1, 108, 0, 0)", S_OK, {row.isNew});
    session_->SetDefinitionLockState(row.a, row.b);
    EXPECT_EQ(dialog_->LoadDeviceAttributes(1), 1);
    EXPECT_EQ(dialog_->m_bParentLocksDefinition, row.locked) << row.isNew << " " << row.a << " " << row.b;
  }
}

TEST_F(DriveDialogTest, AFailedReadIsExplainedKeepingWhatWasRead) {
  AnswerIdentity(1);
  // Attribute 126 is the fifth read. The four before it are kept, so the configuration code is 7,
  // while the rating code remains -1 and m_bDeviceAttributesLoaded stays 0 because the identity is
  // incomplete.
  model_.Answer("GetModuleAttribute(1, 126, 0)", E_FAIL);
  EXPECT_EQ(dialog_->LoadDeviceAttributes(1), 0);
  EXPECT_EQ(dialog_->m_nDeviceConfigCode, 7);
  EXPECT_EQ(dialog_->m_nDeviceRatingCode, -1);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(std::u16string(dialog_->m_csErrorSource.GetString()), u"CBaseDriveModDefDlg::LoadDeviceAttributes()");
  EXPECT_TRUE(trace_->Has(u"ERROR: Call to GetModuleAttribute(1, 126): 80004005"));
  EXPECT_EQ(dialog_->m_bDeviceAttributesLoaded, 0);
}

// ---- the cache tree --------------------------------------------------------------------------------------------

class CacheTreeTest : public DriveDialogTest {
 protected:
  // A drive without embedded controller whose working tree clones into cache 41 with English copy 42, and whose
  // connected communication module sits at `port` with instance `instance`.
  void ScriptDrive(int port, int instance) {
    // With the flags at 0 the drive has no embedded controller, so its port is looked up. The
    // answers below cover what CreateWorkingObjectTree asks: the comparison state, the clone, the
    // English clone and its instance, the port and the module at that port.
    AnswerIdentity(3, 0);
    model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {0});
    model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {41});
    model_.Answer("DoCommand(3, 139, 0, 0)", S_OK);
    model_.Answer("GetModuleAttribute(5, 102, 0)", S_OK, {42});
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {port});
    model_.Answer("GetModuleAttribute(3, 102, " + std::to_string(port) + ")", S_OK, {instance});
  }
};

TEST_F(CacheTreeTest, OnlyAFinishedOrAbsentComparisonLetsTheCacheBeMade) {
  for (int state = 0; state <= 9; ++state) {
    SCOPED_TRACE(state);
    dialog_.emplace();
    ASSERT_EQ(dialog_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    dialog_->m_spIDriveModule = &model_;
    ScriptDrive(2, 0);
    model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {state});
    model_.ClearCalls();
    // States 0, 8 and 9 let the clone command run. In 1 to 7 the method stops before it, so the
    // cache stays 0 and the error state is set.
    const bool allowed = state == 0 || state == 8 || state == 9;
    EXPECT_EQ(dialog_->CreateWorkingObjectTree(), allowed ? 1 : 0);
    EXPECT_EQ(model_.CallsOf("DoCommand(1, 104").size(), allowed ? 1u : 0u);
    EXPECT_EQ(dialog_->m_nCachedSchemaInstance, allowed ? 41 : 0);
    EXPECT_EQ(dialog_->m_bErrorState, allowed ? 0 : 1);
  }
  EXPECT_TRUE(trace_->Has(u"ERROR: Cannot load project data while correlation is in progress"));
}

TEST_F(CacheTreeTest, ACacheThatExistsIsKeptWithoutAnyCall) {
  // The nonzero instance is enough: not even the comparison state is read.
  dialog_->m_nCachedSchemaInstance = 12;
  EXPECT_EQ(dialog_->CreateWorkingObjectTree(), 1);
  EXPECT_TRUE(model_.Calls().empty());
}

TEST_F(CacheTreeTest, TheEnglishCopyMayFailAndTheEmbeddedControllerDriveHasNoPort) {
  ScriptDrive(2, 0);
  // The English copy is optional: both of its failures are traced, yet the method returns 1 and
  // cache 41 stays in use.
  model_.Answer("DoCommand(3, 139, 0, 0)", E_FAIL);
  model_.Answer("GetModuleAttribute(5, 102, 0)", E_FAIL);
  model_.Answer("GetModuleAttributeFlag(3, 116, 0, 0)", S_OK, {1});
  EXPECT_EQ(dialog_->CreateWorkingObjectTree(), 1);
  EXPECT_EQ(dialog_->m_nCachedSchemaInstance, 41);
  EXPECT_TRUE(model_.CallsOf("GetModuleAttribute(3, 110").empty());
  EXPECT_EQ(dialog_->m_nCommModuleSchemaInstance, 0);
  EXPECT_TRUE(trace_->Has(u"ERROR: failed to create English Clone, Call to DoCommand(3, 139): 80004005"));
  EXPECT_TRUE(trace_->Has(u"ERROR: failed to get English Schema, Call to GetModuleAttribute(5, 102): 80004005"));
}

TEST_F(CacheTreeTest, ANonexistentPortFailsWithoutExplanation) {
  ScriptDrive(0, 0);
  // Port 0 is refused with a trace entry only. The return value is what tells the caller, since
  // neither the error state nor UpdateIOControls follows.
  EXPECT_EQ(dialog_->CreateWorkingObjectTree(), 0);
  EXPECT_EQ(dialog_->m_bErrorState, 0);
  EXPECT_EQ(dialog_->ioUpdates, 0);
  EXPECT_TRUE(trace_->Has(u"ERROR: Invalid connected comm module port: 0"));
}

TEST_F(CacheTreeTest, TheCommunicationModulesPortKindComesFromTheSchemaManager) {
  dialog_->m_bDriveDBAvailable = 1;
  ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
  LONG adapter = 0;
  // The adapter is an instance inside the server, so the schema manager can answer for it when the
  // dialog asks about its ports. The model then reports this number for port 3.
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 160, 128, 0, 1, 1, &adapter), S_OK);
  ScriptDrive(3, static_cast<int>(adapter));
  EXPECT_EQ(dialog_->CreateWorkingObjectTree(), 1);
  EXPECT_EQ(dialog_->m_nCommModuleSchemaInstance, adapter);
  EXPECT_EQ(dialog_->m_bCommModuleDualPort, 1);

  // The schema manager cannot answer: the dialog goes into its error state.
  dialog_->m_nCachedSchemaInstance = 0;
  // The cache instance went back to 0 so that the second call runs the whole path instead of
  // keeping the cache. Unlike a nonexistent port, this failure also reaches UpdateIOControls.
  Server().AddFault({.operation = "GetDeviceAttribute", .hr = E_FAIL});
  EXPECT_EQ(dialog_->CreateWorkingObjectTree(), 0);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_GE(dialog_->ioUpdates, 1);
}

// ---- database errors, new module, configuration id -----------------------------------------------------------------

TEST_F(DriveDialogTest, DatabaseErrorsShowTheModelsErrorText) {
  // Flag 135 says that errors exist, attribute 124 gives the error number, and that number, 107,
  // becomes the last argument of the text read.
  model_.Answer("GetModuleAttributeFlag(1, 135, 0, 0)", S_OK, {1});
  model_.Answer("GetModuleAttribute(1, 124, 0)", S_OK, {107});
  model_.Answer("GetModuleTextAttribute(1, 111, 107)", S_OK, {}, u"Database missing");
  dialog_->CheckAndDisplayDBErrors();
  EXPECT_EQ(dialog_->m_bDBErrorsExist, 1);
  EXPECT_EQ(dialog_->m_bErrorState, 1);
  EXPECT_EQ(model_.CallsOf("GetModuleTextAttribute").size(), 1u);

  dialog_.emplace();
  ASSERT_EQ(dialog_->Init(ModuleUnknown(), ParentComponent()), S_OK);
  dialog_->m_spIDriveModule = &model_;
  // A flag that cannot be read counts as no database errors, so the error state stays clear.
  model_.Answer("GetModuleAttributeFlag(1, 135, 0, 0)", E_FAIL);
  dialog_->CheckAndDisplayDBErrors();
  EXPECT_EQ(dialog_->m_bDBErrorsExist, 0);
  EXPECT_EQ(dialog_->m_bErrorState, 0);
}

TEST_F(DriveDialogTest, TheNewModuleAndConfigurationIdComeFromTheHost) {
  EXPECT_EQ(dialog_->IsNewModule(), TRUE);  // added and not yet saved
  // A failed host getter reads as not new, so FALSE can mean either a saved module or a failed
  // call.
  FailNext("IModule3", "get_IsNewModule");
  EXPECT_EQ(dialog_->IsNewModule(), FALSE);

  // GetConfigID also stores the host's id in m_lConfigID, which is what it falls back on when the
  // getter fails further down.
  const long id = dialog_->GetConfigID();
  EXPECT_EQ(dialog_->m_lConfigID, id);
  dialog_->SetConfigID(id + 1);
  EXPECT_EQ(dialog_->GetConfigID(), id + 1);
  // A getter that fails leaves the id the dialog works with as it was.
  FailNext("ITypeDefinition", "get_ConfigID");
  EXPECT_EQ(dialog_->GetConfigID(), id + 1);
  EXPECT_EQ(dialog_->m_lConfigID, id + 1);
  EXPECT_TRUE(trace_->Has(u"  --CBaseDriveModDefDlg::GetConfigID 01 - ERROR: Call to get_ConfigID(): 80004005"));
}

}  // namespace
}  // namespace quenmoor_test
