// The module definition entry in the test's process: argument checks, the choice of the family dialog by
// product type and code, the dialog's run and its result, locale and help; the family dialogs are doubles made
// through the creation hooks.
#include <optional>

#include "definition/DialogChoice.h"
#include "families/ClassicRatingDriveModDefDlg.h"
#include "families/Rating16DLDriveModDefDlg.h"
#include "families/FennickModDefDlg.h"
#include "families/StdDriveModDefDlg.h"
#include "families/VK4DriveModDefDlg.h"
#include "families/VK4MultiDriveModDefDlg.h"
#include "definition/QuenmoorDlg.h"
#include "panels/PropertiesSession.h"
#include "panels/testing/CountingModule.h"
#include "panels/testing/FakeModule.h"
#include "quenmoor_test_support.h"

namespace quenmoor_test {

// The function-local static is built on the first call and lives until the process ends, so what a
// call stores in the application, such as the current help file, is still there at the next call.
TestApp& App() {
  static TestApp app;
  return app;
}

namespace {

using host::panels::testing::CountingModule;
using host::panels::testing::FakeModule;

// How the double dialogs behave and what they saw.
struct DialogScript {
  // The defaults describe a dialog that opens, ends with OK and reports no change. A test that
  // assigns `script_ = {}` returns to this state and then sets just the fields its row is about.
  HRESULT init = S_OK;
  INT_PTR end = IDOK;
  BOOL dirty = FALSE;
  BOOL redefined = FALSE;
  BOOL committed = FALSE;  // the dialog committed a change while open (an import)
  // Written by the creation hook, before Init is called; empty means that no dialog was asked for.
  std::optional<FamilyDialog> made;
  // Set by DoModal alone, which tells a dialog that was made but failed in Init from one that ran.
  bool ran = false;
};

// Stands in for a family dialog without opening a window. It reads its answers from the script at
// the moment of each call, so a test must fill the script before it calls Define. What the double
// saw goes into the script too, and so can be read after the dialog itself is gone.
class DialogDouble : public CModDefDlg {
 public:
  explicit DialogDouble(DialogScript& script) : CModDefDlg(0), m_script(script) {}
  HRESULT Init(IUnknown*, IUnknown*) override { return m_script.init; }
  INT_PTR DoModal() override {
    m_script.ran = true;
    return m_script.end;
  }
  BOOL IsDirty() override { return m_script.dirty; }
  BOOL IsModuleRedefined() override { return m_script.redefined; }
  BOOL HasCommittedChanges() override { return m_script.committed; }
  // The overrides from here to Reverted do nothing but report success; no test in this fixture
  // depends on them.
  HRESULT UpdateControls() override { return S_OK; }
  HRESULT Notify(int) override { return S_OK; }
  HRESULT OnMajorRevChange() override { return S_OK; }
  HRESULT OnMinorRevChange() override { return S_OK; }
  HRESULT OnElecKeyingChange() override { return S_OK; }
  HRESULT OnFieldChange(int) override { return S_OK; }
  STDMETHODIMP Flush() override { return S_OK; }
  STDMETHODIMP Reverted() override { return S_OK; }

 private:
  // A reference, not a copy: the script has to outlive the dialog, which it does as a member of
  // the fixture.
  DialogScript& m_script;
};

// SetUp and TearDown both walk this list. A family left out of it would get its real dialog in
// these tests instead of the double.
constexpr FamilyDialog kFamilies[] = {FamilyDialog::ClassicRating, FamilyDialog::SixteenDLRating, FamilyDialog::VK4,
                                      FamilyDialog::Standard,      FamilyDialog::Fennick,
                                      FamilyDialog::VK4MultiDrive};

// Runs DoModuleDefinition against a fake module and a real properties session as parent, with the
// creation of each family dialog diverted to a DialogDouble that shares script_.
class ModuleDefinitionTest : public QuenmoorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(QuenmoorTest::SetUp());
    // Each hook captures its own family by value, so script_.made names the family that was asked
    // for, although the double is the same class for all of them.
    for (FamilyDialog family : kFamilies)
      SetFamilyDialogHook(family, [this, family](std::unique_ptr<CModDefDlg>* dialog) {
        script_.made = family;
        *dialog = std::make_unique<DialogDouble>(script_);
        return S_OK;
      });
    session_ = host::panels::CPropertiesSession::Create("Drive1", nullptr, nullptr, 1033);
    // Type 142 with code 26 leads to the standard drive dialog. Tests that set no product of their
    // own rely on this pair, as does the class name in the trace of step 12.
    module_.SetProductType(142);
    module_.SetProductCode(26);
  }
  void TearDown() override {
    // The hooks hold a pointer to this fixture and would outlast it. An empty function removes a
    // hook and brings back the real dialog's creation.
    for (FamilyDialog family : kFamilies) SetFamilyDialogHook(family, {});
    session_->Release();
    QuenmoorTest::TearDown();
  }

  // The call with valid module and parent; a test varies just the help and the locale. The casts
  // here and in Parent name the interface through which the object is passed as IUnknown.
  HRESULT Define(ModDefDlgResult* result, ModuleSpecificHelp* help = nullptr, LONG lcid = 1033) {
    return object_.DoModuleDefinition(lcid, static_cast<IModule*>(&module_), Parent(), help, result);
  }
  IUnknown* Parent() const { return static_cast<IPVParent*>(session_); }

  CComObjectNoLock<CQuenmoorDlg> object_;
  FakeModule module_;
  host::panels::CPropertiesSession* session_ = nullptr;
  DialogScript script_;
};

// Neither VARIANT_FALSE (0) nor VARIANT_TRUE (-1), so a field that still holds 7 was not written
// by the call.
constexpr VARIANT_BOOL kUnwritten = 7;

TEST_F(ModuleDefinitionTest, MissingArgumentsAreRefusedInOrderWritingNothing) {
  struct Row {
    bool module, parent, result;
    HRESULT expected;
    const char16_t* trace;
  };
  // The second row lacks all three arguments and still expects the trace of step 01, which pins
  // the module's check as the first.
  const Row rows[] = {{false, true, true, E_NOINTERFACE, u"DoModuleDefinition 01 - ERROR: Invalid Pointer pIUnkModule"},
                      {false, false, false, E_NOINTERFACE, u"DoModuleDefinition 01 - ERROR: Invalid Pointer pIUnkModule"},
                      {true, false, true, E_NOINTERFACE, u"DoModuleDefinition 02 - ERROR: Invalid Pointer pIUnkParent"},
                      {true, true, false, E_POINTER, u"DoModuleDefinition 03 - ERROR: Invalid Pointer pResult"}};
  for (const Row& row : rows) {
    ModDefDlgResult result{kUnwritten, kUnwritten};
    EXPECT_EQ(object_.DoModuleDefinition(1033, row.module ? static_cast<IModule*>(&module_) : nullptr,
                                         row.parent ? Parent() : nullptr, nullptr, row.result ? &result : nullptr),
              row.expected);
    // A refused call leaves the caller's structure alone, unlike the later failures, which set
    // both fields to VARIANT_FALSE.
    EXPECT_EQ(result.isDirty, kUnwritten);
    EXPECT_EQ(result.moduleRedefined, kUnwritten);
    EXPECT_TRUE(Traced(row.trace)) << kpl::Utf8FromUtf16(row.trace);
  }
  EXPECT_FALSE(script_.made.has_value());
}

TEST_F(ModuleDefinitionTest, AModuleOrParentWithoutItsInterfaceOrAFailedProductReadFails) {
  // Serves as the wrong object in both places: it answers neither for IModule nor for the parent's
  // interface.
  CountingModule plain;
  struct Row {
    const char* what;
    IUnknown* module;
    IUnknown* parent;
    HRESULT typeResult, codeResult;
    const char16_t* trace;
  };
  // The result of the failed step shows up in the trace alone (E_UNEXPECTED as 8000FFFF); the
  // caller gets E_FAIL in each row. Step 07 is absent because it belongs to a failed Init, tested
  // further down.
  const Row rows[] = {
      {"module without IModule", &plain, Parent(), S_OK, S_OK, u"DoModuleDefinition 04 - ERROR: QueryInterface failed"},
      {"parent without its interface", static_cast<IModule*>(&module_), &plain, S_OK, S_OK,
       u"DoModuleDefinition 05 - ERROR: QueryInterface failed"},
      {"product type", static_cast<IModule*>(&module_), Parent(), E_UNEXPECTED, S_OK,
       u"DoModuleDefinition 06 - ERROR: get_ProductType failed: 8000FFFF"},
      {"product code of 142", static_cast<IModule*>(&module_), Parent(), S_OK, E_UNEXPECTED,
       u"DoModuleDefinition 08 - ERROR: calling get_ProductCode: 8000FFFF"},
      // A code read failing with the very result of an unknown type is still a failed read.
      {"product code of 142, invalid argument", static_cast<IModule*>(&module_), Parent(), S_OK, E_INVALIDARG,
       u"DoModuleDefinition 08 - ERROR: calling get_ProductCode: 80070057"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Both results are set in each pass, so the failure of one row does not carry over to the
    // next.
    module_.SetProductTypeResult(row.typeResult);
    module_.SetProductCodeResult(row.codeResult);
    ModDefDlgResult result{kUnwritten, kUnwritten};
    EXPECT_EQ(object_.DoModuleDefinition(1033, row.module, row.parent, nullptr, &result), E_FAIL);
    EXPECT_EQ(result.isDirty, VARIANT_FALSE);
    EXPECT_EQ(result.moduleRedefined, VARIANT_FALSE);
    EXPECT_TRUE(Traced(row.trace));
  }
  EXPECT_FALSE(script_.made.has_value());
}

TEST_F(ModuleDefinitionTest, TheFamilyDialogFollowsProductTypeAndCode) {
  struct Row {
    LONG type, code;
    FamilyDialog family;
  };
  // Neither number decides alone. Code 2192 gives SixteenDLRating under type 110 but ClassicRating
  // under 120, and type 152 gives VK4 for code 25 but Standard for 26.
  const Row rows[] = {{110, 2192, FamilyDialog::SixteenDLRating}, {120, 2192, FamilyDialog::ClassicRating},
                      {152, 25, FamilyDialog::VK4},               {152, 26, FamilyDialog::Standard},
                      {136, 34048, FamilyDialog::VK4MultiDrive},  {136, 20, FamilyDialog::VK4},
                      {127, 35840, FamilyDialog::VK4MultiDrive},  {143, 6544, FamilyDialog::SixteenDLRating},
                      {129, 1168, FamilyDialog::ClassicRating},   {110, 21, FamilyDialog::VK4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.code));
    module_.SetProductType(row.type);
    module_.SetProductCode(row.code);
    // Without the reset, the family recorded for the previous row could stand in for a dialog that
    // this row failed to make.
    script_ = {};
    ModDefDlgResult result{};
    EXPECT_EQ(Define(&result), S_OK);
    ASSERT_TRUE(script_.made.has_value());
    EXPECT_EQ(*script_.made, row.family);
    EXPECT_TRUE(script_.ran);
  }
}

TEST_F(ModuleDefinitionTest, TypesThatNeedNoCodeNeverReadIt) {
  // A code read would now fail the call, and the read counter checked below shows that none was
  // tried.
  module_.SetProductCodeResult(E_FAIL);
  module_.SetProductType(125);
  ModDefDlgResult result{kUnwritten, kUnwritten};
  EXPECT_EQ(Define(&result), S_OK);
  ASSERT_TRUE(script_.made.has_value());
  EXPECT_EQ(*script_.made, FamilyDialog::Fennick);
  EXPECT_EQ(module_.ProductCodeReads(), 0);

  script_ = {};
  // A type with no family dialog: the call ends with E_INVALIDARG, the same value that a failed
  // code read turns into E_FAIL in the test above.
  module_.SetProductType(113);
  // Back to 7, so that the VARIANT_FALSE expected below must come from this second call.
  result = {kUnwritten, kUnwritten};
  EXPECT_EQ(Define(&result), E_INVALIDARG);
  EXPECT_EQ(result.isDirty, VARIANT_FALSE);
  EXPECT_EQ(result.moduleRedefined, VARIANT_FALSE);
  EXPECT_FALSE(script_.made.has_value());
  EXPECT_EQ(module_.ProductCodeReads(), 0);
}

TEST_F(ModuleDefinitionTest, AFailedInitAnswersItsOwnResultUnderItsRowsStep) {
  struct Row {
    LONG type, code;
    const char16_t* trace;
  };
  // The step number depends on the branch that chose the dialog: type 142 reports step 09 for code
  // 26 and step 10 for code 20. 80070005 is E_ACCESSDENIED, set as the script's Init result below.
  const Row rows[] = {{125, 0, u"DoModuleDefinition 07 - ERROR: Init failed: 80070005"},
                      {142, 26, u"DoModuleDefinition 09 - ERROR: Init failed: 80070005"},
                      {142, 20, u"DoModuleDefinition 10 - ERROR: Init failed: 80070005"},
                      {136, 34048, u"DoModuleDefinition 11 - ERROR: Init failed: 80070005"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.type));
    module_.SetProductType(row.type);
    module_.SetProductCode(row.code);
    script_ = {};
    script_.init = E_ACCESSDENIED;
    ModDefDlgResult result{};
    // Init's own result reaches the caller unchanged, whereas a failed product read is answered
    // with E_FAIL.
    EXPECT_EQ(Define(&result), E_ACCESSDENIED);
    EXPECT_FALSE(script_.ran);
    EXPECT_EQ(result.isDirty, VARIANT_FALSE);
    EXPECT_TRUE(Traced(row.trace));
  }
}

TEST_F(ModuleDefinitionTest, TheWayTheDialogEndsIsTheResult) {
  struct Row {
    INT_PTR end;
    BOOL dirty, redefined, committed;
    HRESULT expected;
    VARIANT_BOOL isDirty, moduleRedefined;
  };
  // The dialog's flags count after OK. They are BOOLs, so TRUE is 1 and has to become
  // VARIANT_TRUE, which is -1. A plain Cancel gives E_ABORT and clears both fields even though the
  // double reports itself dirty and redefined.
  const Row rows[] = {{IDOK, FALSE, FALSE, FALSE, S_OK, VARIANT_FALSE, VARIANT_FALSE},
                      {IDOK, TRUE, TRUE, FALSE, S_OK, VARIANT_TRUE, VARIANT_TRUE},
                      {IDOK, TRUE, FALSE, FALSE, S_OK, VARIANT_TRUE, VARIANT_FALSE},
                      {IDCANCEL, TRUE, TRUE, FALSE, E_ABORT, VARIANT_FALSE, VARIANT_FALSE},
                      // Cancel after an import the dialog committed: the module changed, and the host is told so;
                      // the choices Cancel dropped hand no definition back.
                      {IDCANCEL, TRUE, TRUE, TRUE, S_OK, VARIANT_TRUE, VARIANT_FALSE},
                      // The window could not be made: no definition ran, which is not a success.
                      {-1, TRUE, TRUE, TRUE, E_FAIL, VARIANT_FALSE, VARIANT_FALSE}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.end));
    script_ = {};
    script_.end = row.end;
    script_.dirty = row.dirty;
    script_.redefined = row.redefined;
    script_.committed = row.committed;
    ModDefDlgResult result{kUnwritten, kUnwritten};
    EXPECT_EQ(Define(&result), row.expected);
    EXPECT_EQ(result.isDirty, row.isDirty);
    EXPECT_EQ(result.moduleRedefined, row.moduleRedefined);
  }
  // The trace names the class of the chosen family, although the object that ran was a
  // DialogDouble.
  EXPECT_TRUE(Traced(u"DoModuleDefinition 12 - ERROR: CStdDriveModDefDlg ended with -1"));
}

TEST_F(ModuleDefinitionTest, EveryFamilyHookMakesItsOwnDialog) {
  // With the hooks gone, CreateFamilyDialog builds the real classes. They are just constructed
  // here, without Init or DoModal, so no window is needed.
  for (FamilyDialog family : kFamilies) SetFamilyDialogHook(family, {});
  struct Row {
    FamilyDialog family;
    bool (*isItsDialog)(CModDefDlg*);
  };
  const Row rows[] = {
      {FamilyDialog::SixteenDLRating, [](CModDefDlg* d) { return dynamic_cast<C16DLRatingDriveModDefDlg*>(d) != nullptr; }},
      {FamilyDialog::Standard, [](CModDefDlg* d) { return dynamic_cast<CStdDriveModDefDlg*>(d) != nullptr; }},
      {FamilyDialog::VK4, [](CModDefDlg* d) { return dynamic_cast<CVK4DriveModDefDlg*>(d) != nullptr; }},
      {FamilyDialog::ClassicRating,
       [](CModDefDlg* d) { return dynamic_cast<CClassicRatingDriveModDefDlg*>(d) != nullptr; }},
      {FamilyDialog::VK4MultiDrive, [](CModDefDlg* d) { return dynamic_cast<CVK4MultiDriveModDefDlg*>(d) != nullptr; }},
      {FamilyDialog::Fennick, [](CModDefDlg* d) { return dynamic_cast<CFennickModDefDlg*>(d) != nullptr; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.family));
    std::unique_ptr<CModDefDlg> dialog;
    ASSERT_EQ(CreateFamilyDialog(row.family, &dialog), S_OK);
    EXPECT_TRUE(row.isItsDialog(dialog.get()));
  }
}

TEST_F(ModuleDefinitionTest, ALocaleWithoutResourcesStillOpensTheDialogAndNullHelpKeepsTheHelp) {
  // The call below asks for locale 1031 (German), yet the help file is the ENU one: the relative
  // path \Help\Mod ends up as C:\Program Files\Help\ModENU.chm.
  CreateFile("C:\\Program Files\\Help\\ModENU.chm");
  ModuleSpecificHelp help{SysAllocString(u"\\Help\\Mod"), 77};
  ModDefDlgResult result{};
  EXPECT_EQ(Define(&result, &help, 1031), S_OK);
  EXPECT_TRUE(App().HasModuleSpecificHelp());
  // The test owns this string and frees it before the second call, so the path checked at the end
  // cannot depend on it.
  SysFreeString(help.relativePath);

  script_ = {};
  // A null help means "no change", not "clear": file and id 77 from the first call must still be
  // in the application afterwards.
  EXPECT_EQ(Define(&result, nullptr, 1049), S_OK);
  EXPECT_TRUE(script_.ran);
  EXPECT_TRUE(App().HasModuleSpecificHelp());
  EXPECT_EQ(std::u16string(App().ModuleSpecificHelpFile().GetString()), u"C:\\Program Files\\Help\\ModENU.chm");
  EXPECT_EQ(App().ModuleSpecificHelpId(), 77);
}

}  // namespace
}  // namespace quenmoor_test
