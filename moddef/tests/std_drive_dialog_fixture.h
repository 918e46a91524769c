// The standard drive's definition dialog over the host's drive module and its properties session, a recording
// drive model whose answers describe a standard drive with a communication adapter, and the drive database
// stand-in holding the test's own small drives (loaded by the test) with the drive and adapter instances the
// model names. The dialog opens modeless from the plug-in's own template 153; the plug-in's English texts are
// the executable's.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "stand_in_dialog_fixture.h"
#include "drivedb/DriveDbTesting.h"
#include "families/StdDriveModDefDlg.h"
#include "panels/testing/RecordingDriveModule.h"
#include "quenmoor_test_support.h"

namespace quenmoor_test {

using host::panels::testing::RecordingDriveModule;

// The dialog with its state open to the test.
class TestStdDialog : public CStdDriveModDefDlg {
 public:
  // Shown, as a modal run shows it, so that the test can work its controls.
  bool Open() { return Create(kTemplateId, nullptr) != FALSE && (ShowWindow(SW_SHOW), true); }
  using CStdDriveModDefDlg::OnCancel;
  using CStdDriveModDefDlg::OnOK;
  using CStdDriveModDefDlg::OnSortByName;
  using CStdDriveModDefDlg::OnEnglishTagsShown;
  using CStdDriveModDefDlg::m_anDatalinkEnables;
  using CStdDriveModDefDlg::m_anDatalinkEnablesLoaded;
  using CStdDriveModDefDlg::m_anInputDatalinks;
  using CStdDriveModDefDlg::m_anInputDatalinksLoaded;
  using CStdDriveModDefDlg::m_anOutputDatalinks;
  using CStdDriveModDefDlg::m_anOutputDatalinksLoaded;
  using CStdDriveModDefDlg::m_bDatalinksChanged;
  using CStdDriveModDefDlg::m_bDatatypesChanged;
  using CStdDriveModDefDlg::m_bDefinitionEditable;
  using CStdDriveModDefDlg::m_bErrorState;
  using CStdDriveModDefDlg::m_bIsControllerOnline;
  using CStdDriveModDefDlg::m_bIsTolvarDrive;
  using CStdDriveModDefDlg::m_bSortByName;
  using CStdDriveModDefDlg::m_bSortByNumber;
  using CStdDriveModDefDlg::m_csErrorSource;
  using CStdDriveModDefDlg::m_lConfigID;
  using CStdDriveModDefDlg::m_nCachedSchemaInstance;
  using CStdDriveModDefDlg::m_nDeviceFamilyCode;
  using CStdDriveModDefDlg::m_nFixedDatalinkWords;
  using CStdDriveModDefDlg::m_nSelectableDatalinkWords;
  using CStdDriveModDefDlg::m_bEnglishTagsShown;
  using CStdDriveModDefDlg::m_bOKRefused;
  using CStdDriveModDefDlg::m_bInOK;
  using CStdDriveModDefDlg::m_bSyncedToDrive;
};

class StdDialogTest : public StandInDialogTest {
 protected:

  // A standard drive (family 20) and a family-1 drive with the same parameters, and an adapter for both:
  // parameters 1 to 9 and 22 16-bit in both directions, 20 32-bit in both, 21 16-bit input only, datalink
  // parameters 300 to 317 holding the lists' values; the numbers between them are
  // parameters no datalink offers.
  static std::string TestData() {
    const std::string params = R"(
    <Params>
      <P n="1" name="Output Frequency" type="1" max="4000" flags="2 14"/>
      <Name lang="4" n="1" text="Ausgangsfrequenz"/>
      <Range from="2" to="9" name="Parameter %d" type="1" max="65535" flags="2 14"/>
      <Range from="10" to="19" name="Spare %d" type="1" max="65535"/>
      <P n="20" name="Position Count" type="4" max="2147483647" flags="2 14"/>
      <P n="21" name="speed Ref" type="1" max="65535" flags="2"/>
      <P n="22" name="Logic Command" type="1" max="65535" flags="2 14"/>
      <Range from="23" to="299" name="Spare %d" type="1" max="65535"/>
      <Range from="300" to="317" name="Data Link %d" type="1" max="65535" unchecked="1"/>
    </Params>
    <Datalinks>
      <List id="10" params="300,301"/> <List id="11" params="302,303"/>
      <List id="12" params="304,305"/> <List id="13" params="306,307"/>
      <List id="20" params="310,311"/> <List id="21" params="312,313"/>
      <List id="22" params="314,315"/> <List id="23" params="316,317"/>
    </Datalinks>)";
    return R"(<?xml version="1.0" encoding="utf-8"?>
<DriveDBStandIn version="1">
  <Server firstSI="1001" locale="1033"/>
  <Template id="TST20" family="20" keyKind="0" name="Test Drive 20">
    <Config code="0" text="Base"/>
    <Flag id="2003"/> <Flag id="2020"/>)" +
           params + R"(
  </Template>
  <Database template="TST20" brand="1" config="0" languages="0 4" revisions="3.1"/>
  <Template id="TST01" family="1" keyKind="0" name="Test Drive 1">
    <Config code="0" text="Base"/>
    <Flag id="2003"/> <Flag id="2020"/>)" +
           params + R"(
  </Template>
  <Database template="TST01" brand="1" config="0" languages="0" revisions="3.1"/>
  <Template id="TAD0-9" family="0" name="Test Adapter">
    <Config code="9" text="Adapter"/>
    <Params>
      <Range from="41" to="44" name="DL Enable %d" type="0" max="1"/>
    </Params>
    <Datalinks enableBase="40"/>
  </Template>
  <Database template="TAD0-9" config="9" languages="0" revisions="1.1" hostFamilies="20 1"/>
</DriveDBStandIn>
)";
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpStandIn(TestData()));
  }
  void TearDown() override {
    kpl::test::driver().clear();
    dialog_.reset();
    TearDownStandIn();
  }

  // A drive of `family` (20 or 1) with its adapter; the model describes it as the dialog's cache tree. With
  // `language` 4 the cache is a German drive (family 20 only) whose English copy is another instance.
  void ScriptDrive(int family = 20, int width = 1, int language = 0) {
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, language, family, 0, 0, 3, 1, &host_), S_OK);
    english_ = host_;
    if (language != 0) { ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, family, 0, 0, 3, 1, &english_), S_OK); }
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 1, 1, &adapter_), S_OK);
    model_.Answer("DoCommand", S_OK, {0});
    model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {static_cast<int>(host_)});
    model_.Answer("GetModuleAttribute", S_OK, {0});
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    model_.Answer("AreDatatypesDirty", S_OK, {0});
    model_.Answer("GetModuleTextAttribute", S_OK, {}, u"1;3;");
    model_.Answer("GetPredefinedTag", S_OK, {}, u"Tag");
    for (int tree : {1, 3}) {
      const std::string t = std::to_string(tree);
      model_.Answer("GetModuleAttribute(" + t + ", 104, 0)", S_OK, {1});
      model_.Answer("GetModuleAttribute(" + t + ", 105, 0)", S_OK, {language});
      model_.Answer("GetModuleAttribute(" + t + ", 106, 0)", S_OK, {family});
      model_.Answer("GetModuleAttribute(" + t + ", 108, 0)", S_OK, {3});
      model_.Answer("GetModuleAttribute(" + t + ", 109, 0)", S_OK, {1});
      model_.Answer("GetModuleAttributeFlag(" + t + ", 103, 0, 0)", S_OK, {1});
      model_.Answer("GetModuleAttributeFlag(" + t + ", 104, 0, 0)", S_OK, {1});
      model_.Answer("GetModuleAttributeFlag(" + t + ", 117, 0, 0)", S_OK, {family == 1 ? 1 : 0});
    }
    model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    model_.Answer("GetModuleAttribute(5, 102, 0)", S_OK, {static_cast<int>(english_)});
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {1});
    model_.Answer("GetModuleAttribute(3, 102, 1)", S_OK, {static_cast<int>(adapter_)});
    model_.Answer("GetModuleAttribute(3, 111, 0)", S_OK, {width});
  }
  // The cache's lists and the adapter's enables before the dialog opens.
  void StoreList(long list, const char16_t* text) {
    CComBSTR value(text);
    ASSERT_EQ(peer_->SetDataLinksList(host_, list, 2, value), S_OK);
  }
  void StoreEnables(LONG a, LONG b, LONG c, LONG d) {
    ASSERT_EQ(peer_->SetDataLinkEnables(adapter_, a, b, c, d), S_OK);
  }
  std::u16string ListOf(long list) {
    LONG n1 = 0, n2 = 0;
    CComBSTR text;
    EXPECT_EQ(peer_->GetDataLinksList(host_, list, &n1, &n2, &text), S_OK);
    return text.m_str != nullptr ? std::u16string(text.m_str) : std::u16string();
  }

  // Opens the dialog modeless on a module of configuration `configId`.
  void OpenDialog(long configId) {
    dialog_.emplace();
    ASSERT_EQ(dialog_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    ASSERT_EQ(dialog_->GetTypeDefinition()->put_ConfigID(configId), S_OK);
    ASSERT_TRUE(dialog_->Open());
  }

  kpl::test::GridView Grid() const { return kpl::test::GridView(dialog_->m_hWnd, 221); }

  // The answer of a definition run through the plug-in's entry: the dialog's data grid worked by `gridSteps`, then
  // OK; every box answered Yes, `*asked` set when one said that the exchanged data changes.
  static void InstallGridStepsThenOk(std::vector<std::string> gridSteps, bool* asked) {
    *asked = false;
    kpl::test::driver().install([gridSteps, asked](kpl::test::Session& open) {
      if (open.templateId() != CStdDriveModDefDlg::kTemplateId) {
        *asked = *asked ||
                 open.dump().find(u"The data the module exchanges with the controller changes.") != std::u16string::npos;
        open.answer(IDYES);
        return;
      }
      for (const std::string& step : gridSteps) EXPECT_EQ(kpl::test::runGridStep(open.hwnd(), 221, step), "") << step;
      open.press(IDOK);
    });
  }
  // Where the shown entry of an adapter drive's network choice says the setting comes from: true for the
  // network, false for the drive's own setting; an entry that says neither or both fails the test.
  static bool SaysFromTheNetwork(const std::u16string& shown) {
    const bool fromNetwork = shown.find(u"from the network") != std::u16string::npos;
    const bool fromDrive = shown.find(u"as set in the drive") != std::u16string::npos;
    EXPECT_NE(fromNetwork, fromDrive) << "the entry says where the setting comes from: " << kpl::Utf8FromUtf16(shown);
    return fromNetwork;
  }

  LONG english_ = 0, adapter_ = 0;
  std::optional<TestStdDialog> dialog_;
};

}  // namespace quenmoor_test
