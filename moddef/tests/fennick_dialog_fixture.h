// The embedded-controller drive's definition dialog over the host's drive module and its properties session, a
// recording drive model whose answers describe the drive (its static-assembly layouts and fixed member names),
// and the drive database stand-in holding a small drive of the test's own. The dialog opens modeless from the
// plug-in's own template 155; the plug-in's English texts are the executable's.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ScriptedListPeer.h"
#include "stand_in_dialog_fixture.h"
#include "drivedb/DriveDbTesting.h"
#include "families/FennickModDefDlg.h"
#include "panels/testing/RecordingDriveModule.h"
#include "quenmoor_test_support.h"

namespace quenmoor_test {

using host::panels::testing::RecordingDriveModule;

class TestFennickDialog : public CFennickModDefDlg {
 public:
  bool Open() { return Create(kTemplateId, nullptr) != FALSE && (ShowWindow(SW_SHOW), true); }
  using CFennickModDefDlg::OnCancel;
  using CFennickModDefDlg::OnCreateDB;
  using CFennickModDefDlg::OnOK;
  using CFennickModDefDlg::OnSortByName;
  using CFennickModDefDlg::m_anInputSALinks;
  using CFennickModDefDlg::m_anInputSALinksLoaded;
  using CFennickModDefDlg::m_anOutputSALinks;
  using CFennickModDefDlg::m_anOutputSALinksLoaded;
  using CFennickModDefDlg::m_bDatabaseCreated;
  using CFennickModDefDlg::m_bEmbeddedIOChanged;
  using CFennickModDefDlg::m_bErrorState;
  using CFennickModDefDlg::m_bIsControllerOnline;
  using CFennickModDefDlg::m_bIsNewModule;
  using CFennickModDefDlg::m_bSortByName;
  using CFennickModDefDlg::m_csErrorSource;
  using CFennickModDefDlg::m_lConfigID;
  using CFennickModDefDlg::m_nCachedEnglishSchemaInstance;
  using CFennickModDefDlg::m_nCachedSchemaInstance;
  using CFennickModDefDlg::m_nFirstIntegerInputRow;
  using CFennickModDefDlg::m_nFirstIntegerOutputRow;
  using CFennickModDefDlg::m_nFirstRealInputRow;
  using CFennickModDefDlg::m_nFirstRealOutputRow;
  using CFennickModDefDlg::m_pIQXDrivePeerCommunication01;
};

class FennickDialogTest : public StandInDialogTest {
 protected:

  // A drive of family 60: parameters 1 to 30 offered in both directions, 7 and 151 named like the fixed input
  // member "LogicStatus", 31 output only, 32 of a type no word takes, 33 not offered; the five static assemblies.
  static std::string TestData() {
    std::string assemblies;
    for (int number : {16, 17, 18, 19, 32})
      assemblies += "<StaticAssembly number=\"" + std::to_string(number) +
                    "\"><Out params=\"200-220\"/><In params=\"230-250\"/></StaticAssembly>";
    return R"(<?xml version="1.0" encoding="utf-8"?>
<DriveDBStandIn version="1">
  <Server firstSI="1001" locale="1033"/>
  <Template id="TFN60" family="60" keyKind="0" name="Test Drive 60" saNumber="16">
    <Config code="0" text="Embedded Controller"/>
    <Flag id="2003"/> <Flag id="2020"/>
    <Params>
      <Range from="1" to="6" name="Parameter %d" type="1" max="65535" flags="2 5 6"/>
      <Name lang="4" n="2" text="Zwei"/>
      <P n="7" name="LogicStatus" type="1" max="65535" flags="2 5 6"/>
      <Range from="8" to="30" name="Parameter %d" type="1" max="65535" flags="2 5 6"/>
      <P n="31" name="output only" type="1" max="65535" flags="2 5"/>
      <P n="32" name="Text Value" type="9" max="65535" flags="2 5 6"/>
      <P n="33" name="Hidden" type="1" max="65535" flags="5 6"/>
      <Range from="34" to="150" name="Spare %d" type="1" max="65535"/>
      <P n="151" name="LogicStatus" type="1" max="65535" flags="2 5 6"/>
      <Range from="152" to="250" name="Spare %d" type="1" max="65535"/>
    </Params>)" +
           assemblies + R"(
  </Template>
  <Database template="TFN60" brand="1" config="0" languages="0 4" revisions="2.1"/>
</DriveDBStandIn>
)";
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpStandIn(TestData()));
    ASSERT_NO_FATAL_FAILURE(ScriptDrive());
  }
  void TearDown() override {
    kpl::test::driver().clear();
    RestorePeer();
    dialog_.reset();
    scripted_.reset();
    TearDownStandIn();
  }

  // The word counts of a configuration id (fixed, REAL, INTEGER; input then output).
  void ScriptLayout(int id, std::array<int, 6> counts) {
    const int attributes[] = {118, 119, 120, 121, 122, 123};
    for (int i = 0; i < 6; ++i)
      model_.Answer("GetModuleAttribute(3, " + std::to_string(attributes[i]) + ", " + std::to_string(id) + ")", S_OK,
                    {counts[static_cast<size_t>(i)]});
  }

  void ScriptDrive() {
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &host_), S_OK);
    model_.Answer("DoCommand", S_OK, {0});
    model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {static_cast<int>(host_)});
    model_.Answer("GetModuleAttribute", S_OK, {0});
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    model_.Answer("AreDatatypesDirty", S_OK, {0});
    model_.Answer("GetModuleTextAttribute", S_OK, {}, u"2;1;");
    model_.Answer("GetPredefinedTag", S_OK, {}, u"Tag");
    model_.Answer("GetPredefinedFennickTag", S_OK, {}, u"FixedMember");
    model_.Answer("GetPredefinedFennickTag(103, 1, 0)", S_OK, {}, u"LogicStatus");
    model_.Answer("GetPredefinedFennickTag(103, 2, 0)", S_OK, {}, u"LogicCommand");
    for (int tree : {1, 3}) {
      const std::string t = std::to_string(tree);
      model_.Answer("GetModuleAttribute(" + t + ", 104, 0)", S_OK, {1});
      model_.Answer("GetModuleAttribute(" + t + ", 105, 0)", S_OK, {0});
      model_.Answer("GetModuleAttribute(" + t + ", 106, 0)", S_OK, {60});
      model_.Answer("GetModuleAttribute(" + t + ", 108, 0)", S_OK, {2});
      model_.Answer("GetModuleAttribute(" + t + ", 109, 0)", S_OK, {1});
      model_.Answer("GetModuleAttributeFlag(" + t + ", 103, 0, 0)", S_OK, {1});
      model_.Answer("GetModuleAttributeFlag(" + t + ", 104, 0, 0)", S_OK, {1});
    }
    model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    model_.Answer("GetModuleAttribute(5, 102, 0)", S_OK, {static_cast<int>(host_)});
    // The embedded adapter's port, empty in the stand-in.
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {5});
    model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {0});
    // The drive's own static-assembly layouts.
    for (int id : {100, 105}) ScriptLayout(id, {6, 9, 6, 6, 10, 5});
    ScriptLayout(102, {1, 12, 8, 0, 12, 9});
    ScriptLayout(103, {1, 12, 8, 1, 14, 6});
    ScriptLayout(104, {1, 10, 10, 1, 11, 9});
    // Every cache starts with links in its active assembly.
    StoreLinks(2, u"1,2,3,4,5,6,8,9,10,");
    StoreLinks(1, u"11,12,13,14,15,16,17,");
  }
  // The cache becomes a German drive whose English copy is the first instance; it holds the same links.
  void ScriptGermanDrive() {
    const LONG english = host_;
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 4, 60, 0, 0, 2, 1, &host_), S_OK);
    model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {static_cast<int>(host_)});
    model_.Answer("GetModuleAttribute(5, 102, 0)", S_OK, {static_cast<int>(english)});
    for (const char* tree : {"1", "3"}) model_.Answer(std::string("GetModuleAttribute(") + tree + ", 105, 0)", S_OK, {4});
    StoreLinks(2, u"1,2,3,4,5,6,8,9,10,");
    StoreLinks(1, u"11,12,13,14,15,16,17,");
  }
  void StoreLinks(long list, const char16_t* text, LONG si = 0) {
    CComBSTR value(text);
    ASSERT_EQ(peer_->SetDataLinksList(si != 0 ? si : host_, list, 21, value), S_OK);
  }
  std::u16string ListOf(long list) {
    LONG n1 = 0, n2 = 0;
    CComBSTR text;
    EXPECT_EQ(peer_->GetDataLinksList(host_, list, &n1, &n2, &text), S_OK);
    return text.m_str != nullptr ? std::u16string(text.m_str) : std::u16string();
  }
  LONG ActiveNumber() {
    LONG number = 0;
    EXPECT_EQ(peer_->GetActiveSANumber(host_, &number), S_OK);
    return number;
  }

  void OpenDialog(long configId) {
    dialog_.emplace();
    ASSERT_EQ(dialog_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    ASSERT_EQ(dialog_->GetTypeDefinition()->put_ConfigID(configId), S_OK);
    ASSERT_TRUE(dialog_->Open());
  }
  // The dialog's peer object replaced by one that answers scripted lists and numbers.
  compare_test::ScriptedListPeer& ScriptPeer() {
    scripted_.emplace(dialog_->m_pIQXDrivePeerCommunication01);
    original_ = dialog_->m_pIQXDrivePeerCommunication01;
    dialog_->m_pIQXDrivePeerCommunication01 = &*scripted_;
    return *scripted_;
  }
  void RestorePeer() {
    if (dialog_ && original_ != nullptr) dialog_->m_pIQXDrivePeerCommunication01 = original_;
    original_ = nullptr;
  }

  kpl::test::GridView Grid() const { return kpl::test::GridView(dialog_->m_hWnd, 221); }
  std::u16string Explanation() const { return kpl::test::WindowView(dialog_->m_hWnd).control(260).text(); }

  std::optional<TestFennickDialog> dialog_;
  std::optional<compare_test::ScriptedListPeer> scripted_;
  IQXDrivePeerCommunication01* original_ = nullptr;
};

}  // namespace quenmoor_test
