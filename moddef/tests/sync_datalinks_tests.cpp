// The datalinks across a synchronisation over the real drive model and the drive database stand-in: the
// drive's standard datalinks taken over, the project's kept (also for a drive of family 64), the enables that
// cannot be read, the communication module's parameter values kept, and the embedded controller's static
// assembly taken over or kept.
#include "devicesim/PathKey.h"
#include "panels/PropertiesSession.h"
#include "std_drive_dialog_fixture.h"
#include "sync_procedure_fixture.h"

namespace quenmoor_test {
namespace {

// Configuration 11 of the standard drive uses its datalink lists (configuration 1 the classic ones).
class SyncStdDatalinksTest : public SyncProcedureTest {
 protected:
  SyncStdDatalinksTest() { drive_.configId = 11; }

  // The drive's datalinks A (output) and D (input) carry parameters of their own.
  void LinkDriveParameters() {
    ASSERT_EQ(Network().Modify(kpl::Utf8FromUtf16(kDrive1Path),
                               [](devicesim::Device& d) {
                                 d.parameters[300] = 1;
                                 d.parameters[301] = 2;
                                 d.parameters[316] = 20;
                                 d.parameters[317] = 21;
                               }),
              devicesim::Status::Ok);
    // Its adapter runs with datalink A enabled (configured and active 0x03: command and A).
    ASSERT_EQ(Network().Modify(devicesim::PortDevicePath(kpl::Utf8FromUtf16(kDrive1Path), 5),
                               [](devicesim::Device& d) { d.enables = {0x03, 0x03}; }),
              devicesim::Status::Ok);
  }
  // The project's own lists and enables in the cache before the press.
  void StoreProjectDatalinks() {
    const LONG cache = ModelAttribute(3, 101);
    for (LONG list : {10L, 11L, 12L, 13L, 20L, 21L, 22L, 23L}) {
      CComBSTR text(kpl::Utf16FromUtf8(std::to_string(list) + ",0,").c_str());
      ASSERT_EQ(peer_->SetDataLinksList(cache, list, 2, text), S_OK);
    }
    ASSERT_EQ(peer_->SetDataLinkEnables(ModelAttribute(3, 102, 5), 0, 1, 1, 0), S_OK);
    Server().ClearCalls();
  }
  // The calls of an operation on `si` made after the last call of `after` (the restore's, after the drive was
  // let go).
  std::vector<drivedb::test::CallRecord> CallsAfterLast(std::string_view after, std::string_view operation,
                                                        LONG si = 0) {
    const auto marks = Server().Calls(after);
    const uint64_t from = marks.empty() ? 0 : marks.back().sequence;
    std::vector<drivedb::test::CallRecord> found;
    for (const auto& call : CallsOn(operation, si))
      if (call.sequence > from) found.push_back(call);
    return found;
  }
  std::vector<LONG> Enables(LONG si) {
    LONG a = -1, b = -1, c = -1, d = -1;
    EXPECT_EQ(peer_->GetDataLinkEnables(si, &a, &b, &c, &d), S_OK);
    return {a, b, c, d};
  }
};

TEST_F(SyncStdDatalinksTest, APartialSyncTakesTheDrivesListsAndEnablesIntoBothCaches) {
  ASSERT_NO_FATAL_FAILURE(LinkDriveParameters());
  ASSERT_NO_FATAL_FAILURE(StoreProjectDatalinks());
  Press(SyncChoice::Partial);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  const LONG cache = ModelAttribute(3, 101), english = ModelAttribute(5, 101);
  for (LONG si : {cache, english}) {
    EXPECT_EQ(ListOf(si, 10), u"1,2,");
    EXPECT_EQ(ListOf(si, 11), u"0,0,");
    EXPECT_EQ(ListOf(si, 23), u"20,21,");
  }
  // The adapter's configured enables (0x03: command and A) are the cache's now.
  EXPECT_EQ(Enables(ModelAttribute(3, 102, 5)), (std::vector<LONG>{1, 0, 0, 0}));
  // Outputs first for this family: the takeover's writes follow its read of the drive's type class.
  // (An English drive's English cache is the cache itself: each list is written to it twice.)
  const auto writes = CallsAfterLast("GetDataLinksTypeClass", "SetDataLinksList", cache);
  ASSERT_EQ(writes.size(), english == cache ? 16u : 8u);
  EXPECT_EQ(writes.front().inputs[1], "10");
  EXPECT_EQ(writes[writes.size() / 2].inputs[1], "20");
}

TEST_F(SyncStdDatalinksTest, UnreadableOnlineEnablesLeaveTheCachesDatalinksAsTheyWere) {
  ASSERT_NO_FATAL_FAILURE(LinkDriveParameters());
  ASSERT_NO_FATAL_FAILURE(StoreProjectDatalinks());
  Server().AddFault({.operation = "GetDataLinkEnables"});
  Press(SyncChoice::Partial);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  for (LONG list : {10L, 23L})
    EXPECT_EQ(ListOf(ModelAttribute(3, 101), list), kpl::Utf16FromUtf8(std::to_string(list) + ",0,")) << list;
  EXPECT_EQ(Enables(ModelAttribute(3, 102, 5)), (std::vector<LONG>{0, 1, 1, 0}));
  EXPECT_TRUE(Server().Calls("GetDataLinksTypeClass").empty()) << "nothing is taken over";
}

TEST_F(SyncStdDatalinksTest, KeptDatalinksComeBackUnderTheirOwnListNumbersAfterAFullSync) {
  ASSERT_NO_FATAL_FAILURE(LinkDriveParameters());
  ASSERT_NO_FATAL_FAILURE(StoreProjectDatalinks());
  Press(SyncChoice::FullKeep);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  const LONG cache = ModelAttribute(3, 101);
  EXPECT_EQ(cache, FirstOutputOf("RefreshNodeData"));
  for (LONG list : {10L, 11L, 12L, 13L, 20L, 21L, 22L, 23L})
    EXPECT_EQ(ListOf(cache, list), kpl::Utf16FromUtf8(std::to_string(list) + ",0,")) << list;
  EXPECT_EQ(Enables(ModelAttribute(3, 102, 5)), (std::vector<LONG>{0, 1, 1, 0}));
}

TEST_F(SyncStdDatalinksTest, EnablesThatCannotBeSavedAreNotRestoredEither) {
  ASSERT_NO_FATAL_FAILURE(LinkDriveParameters());
  ASSERT_NO_FATAL_FAILURE(StoreProjectDatalinks());
  // The save's read of the enables fails; the drive's datalinks stay as the synchronisation brought them.
  Server().AddFault({.operation = "GetDataLinkEnables", .nth = 1});
  Press(SyncChoice::FullKeep);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  EXPECT_TRUE(CallsAfterLast("Disconnect", "SetDataLinkEnables").empty());
  EXPECT_TRUE(CallsAfterLast("Disconnect", "SetDataLinksList").empty());
  EXPECT_EQ(ListOf(ModelAttribute(3, 101), 10), u"1,2,");
  EXPECT_TRUE(trace_->Has(u"the datalinks are not kept"));
}

// The standard drive's dialog over the module: after a partial synchronisation its grid shows the drive's
// datalinks, read from the new caches.
TEST_F(SyncStdDatalinksTest, TheStandardDialogShowsTheDrivesDatalinksAfterASynchronisation) {
  ASSERT_NO_FATAL_FAILURE(LinkDriveParameters());
  ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("QuenmoorENU.dll")));
  host::panels::CPropertiesSession* session =
      host::panels::CPropertiesSession::Create("Drive1", module_->Unknown(), parent_, 1033);
  ASSERT_NE(session, nullptr);
  {
    TestStdDialog dialog;
    ASSERT_EQ(dialog.Init(module_->Unknown(), static_cast<IPVParent*>(session)), S_OK);
    ASSERT_TRUE(dialog.Open());
    const kpl::test::GridView grid(dialog.m_hWnd, 221);
    // Datalink A's output words (column 3) and datalink D's input words (column 2).
    auto shown = [&] {
      return std::vector<std::u16string>{grid.cell(4, 3).value, grid.cell(5, 3).value, grid.cell(10, 2).value,
                                         grid.cell(11, 2).value};
    };
    // Both datalinks are off in the project: their words are not shown.
    EXPECT_EQ(shown(), (std::vector<std::u16string>{u" ", u" ", u" ", u" "}));
    kpl::test::driver().install([](kpl::test::Session& s) {
      if (s.info().kind == kpl::test::ModalKind::MessageBox) return s.answer(IDOK);
      if (s.info().templateId == 210) return s.press(296);
      s.answer(IDOK);
    });
    dialog.SendMessage(WM_COMMAND, 277, 0);
    EXPECT_EQ(dialog.m_bSyncedToDrive, 1);
    // A is on as on the drive and shows the drive's words; D, off on the drive, shows none of the words it holds.
    EXPECT_EQ(shown(), (std::vector<std::u16string>{u"OutputFrequency_param - 1", u"Parameter2 - 2", u" ", u" "}));
    EXPECT_EQ(grid.cell(4, 1).value, u"1") << "datalink A enabled as on the drive";
    EXPECT_EQ(grid.cell(10, 1).value, u"0") << "datalink D off as on the drive";
    EXPECT_EQ(dialog.m_anInputDatalinks[6], 20) << "D's first input word as the drive holds it";
    dialog.DestroyWindow();
  }
  session->Release();
}

class SyncFamily64DatalinksTest : public SyncStdDatalinksTest {
 protected:
  SyncFamily64DatalinksTest() {
    network_ =
        u"<DeviceNetwork version='1'>"
        u" <Drive name='Drive1' path='!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30'"
        u"  template='DRV64' family='64' config='0' rev='1.1' lang='0' languages='0'>"
        u"  <Attr id='202' value='5'/>"
        u"  <Port n='5' template='ADP0-32' family='0' config='32' rev='2.2' lang='0' languages='0'>"
        u"   <Attr id='23' value='0'/></Port>"
        u" </Drive></DeviceNetwork>";
  }
};

TEST_F(SyncFamily64DatalinksTest, KeptDatalinksOfAFamily64DriveComeBackInputsFirst) {
  ASSERT_NO_FATAL_FAILURE(StoreProjectDatalinks());
  Press(SyncChoice::FullKeep);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  const LONG cache = ModelAttribute(3, 101);
  for (LONG list : {10L, 11L, 12L, 13L, 20L, 21L, 22L, 23L})
    EXPECT_EQ(ListOf(cache, list), kpl::Utf16FromUtf8(std::to_string(list) + ",0,")) << list;
  const auto writes = CallsAfterLast("Disconnect", "SetDataLinksList", cache);
  ASSERT_EQ(writes.size(), cache == ModelAttribute(5, 101) ? 16u : 8u);
  EXPECT_EQ(writes.front().inputs[1], "20");
  EXPECT_EQ(writes[writes.size() / 2].inputs[1], "10");
}

}  // namespace
}  // namespace quenmoor_test

namespace quenmoor_test {
namespace {

// The drive with the embedded controller, running static assembly 17 with links of its own.
std::u16string EmbeddedDriveNetwork(const char16_t* outputs) {
  return u"<DeviceNetwork version='1'>"
         u" <Drive name='Fnk' path='!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30'"
         u"  template='FNK60' family='60' config='0' rev='2.1' lang='0' languages='0'>"
         u"  <Attr id='202' value='5'/>"
         u"  <Port n='5' template='ADP0-32' family='0' config='32' rev='2.2' lang='0' languages='0'>"
         u"   <Attr id='23' value='0'/></Port>"
         u"  <StaticAssembly active='17'><Links number='17' out='" +
         std::u16string(outputs) +
         u"' in='21,22,23'/></StaticAssembly>"
         u" </Drive></DeviceNetwork>";
}

class SyncEmbeddedDriveTest : public SyncProcedureTest {
 protected:
  SyncEmbeddedDriveTest() {
    network_ = EmbeddedDriveNetwork(u"11,12");
    drive_ = {.productType = 125,
              .productCode = 60,
              .name = u"Fnk",
              .address = u"192.168.1.20",
              .configId = 100,
              .define = false};
  }
  LONG ActiveNumber(LONG si) {
    LONG number = -1;
    EXPECT_EQ(peer_->GetActiveSANumber(si, &number), S_OK);
    return number;
  }
  // The first entries of a static-assembly list.
  std::u16string Head(LONG si, LONG list, size_t entries) {
    const std::u16string text = ListOf(si, list);
    size_t at = 0;
    for (size_t n = 0; n < entries && at != std::u16string::npos; ++n) at = text.find(u',', at + 1);
    return text.substr(0, at == std::u16string::npos ? text.size() : at + 1);
  }
  // 3011 of the drive written as 3012 of the cache: the writes of 3012.
  std::vector<drivedb::test::CallRecord> ControllerDataWrites() {
    std::vector<drivedb::test::CallRecord> found;
    for (const auto& call : Server().Calls("SetGenericData"))
      if (call.inputs.size() > 1 && call.inputs[1] == "3012") found.push_back(call);
    return found;
  }
};

TEST_F(SyncEmbeddedDriveTest, AFullSyncTakesTheStaticAssemblyAndTheControllerData) {
  Press(SyncChoice::Full);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  const LONG cache = ModelAttribute(3, 101), online = button_.OnlineHost();
  EXPECT_EQ(ActiveNumber(cache), 17);
  EXPECT_EQ(Head(cache, 5, 2), u"11,12,");
  EXPECT_EQ(Head(cache, 6, 3), u"21,22,23,");
  // The drive's number was taken over after a refresh of the drive's links.
  const auto uploads = CallsOn("UploadHWND", online);
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].inputs[1], "2");
  EXPECT_EQ(uploads[1].inputs[1], "8192");
  const auto writes = ControllerDataWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].inputs[0], std::to_string(cache));
}

TEST_F(SyncEmbeddedDriveTest, APartialSyncLeavesTheControllerDataAlone) {
  button_.Path(CString(kDrive1Path));
  button_.Hosts(0, ModelAttribute(3, 101), ModelAttribute(5, 101));
  ASSERT_EQ(button_.FennickSync(0), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  EXPECT_EQ(ActiveNumber(ModelAttribute(3, 101)), 17);
  EXPECT_TRUE(ControllerDataWrites().empty());
  EXPECT_EQ(CallsOn("UploadHWND").size(), 1u);
}

TEST_F(SyncEmbeddedDriveTest, KeptStaticAssemblyLinksComeBackAfterAFullSync) {
  const LONG before = ModelAttribute(3, 101);
  ASSERT_EQ(peer_->SetActiveSANumber(before, 16), S_OK);
  CComBSTR outputs(u"31,32,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,");
  ASSERT_EQ(peer_->SetDataLinksList(before, 5, 21, outputs), S_OK);
  CComBSTR inputLinks(u"41,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,");
  ASSERT_EQ(peer_->SetDataLinksList(before, 6, 21, inputLinks), S_OK);
  const std::u16string inputs = ListOf(before, 6);
  ASSERT_EQ(inputs.substr(0, 3), u"41,");
  Press(SyncChoice::FullKeep);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  const LONG cache = ModelAttribute(3, 101);
  EXPECT_EQ(ActiveNumber(cache), 16);
  EXPECT_EQ(Head(cache, 5, 2), u"31,32,");
  EXPECT_EQ(ListOf(cache, 6), inputs);
  EXPECT_EQ(ControllerDataWrites().size(), 1u);
}

TEST_F(SyncEmbeddedDriveTest, AnEmptyOutputListOnTheDriveFailsTheSynchronisationWith8007) {
  // The server answers every list with its 21 entries; an empty one is the drive's fault.
  Server().ScriptLinkList(5, u"");
  Press(SyncChoice::Full);
  EXPECT_EQ(button_.WasSynced(), 0);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Text 8007"}) << Trace();
  EXPECT_TRUE(ControllerDataWrites().empty());
}

class SyncEmbeddedUnsetOutputsTest : public SyncEmbeddedDriveTest {
 protected:
  SyncEmbeddedUnsetOutputsTest() { network_ = EmbeddedDriveNetwork(u""); }
};

TEST_F(SyncEmbeddedUnsetOutputsTest, AnAssemblyWithoutOutputLinksIsTakenOverAsItsUnsetEntries) {
  Press(SyncChoice::Full);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  const LONG cache = ModelAttribute(3, 101);
  std::u16string zeros21;
  for (int entry = 0; entry < 21; ++entry) zeros21 += u"0,";
  EXPECT_EQ(ListOf(cache, 5), zeros21);
  EXPECT_EQ(Head(cache, 6, 3), u"21,22,23,");
}

}  // namespace
}  // namespace quenmoor_test

#include "ScriptedListPeer.h"

namespace quenmoor_test {
namespace {

// A peer communication object whose datalink type class of every instance is the test's.
class TypeClassPeer : public compare_test::ScriptedListPeer {
 public:
  using ScriptedListPeer::ScriptedListPeer;
  LONG typeClass = 0;
  STDMETHODIMP GetDataLinksTypeClass(LONG, LONG* value) override {
    *value = typeClass;
    return S_OK;
  }
};

TEST_F(SyncStdDatalinksTest, RestrictedDatalinkKindsAreUploadedBeforeTheirListsAreRead) {
  TypeClassPeer peer(peer_);
  Bind(&peer);
  for (LONG typeClass : {0L, 1L, 2L, 3L, 4L, 5L}) {
    SCOPED_TRACE(typeClass);
    peer.typeClass = typeClass;
    Server().ClearCalls();
    Press(SyncChoice::Partial);
    ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
    const auto uploads = CallsOn("UploadHWND", button_.OnlineHost());
    const bool restricted = typeClass >= 2 && typeClass <= 4;
    ASSERT_EQ(uploads.size(), restricted ? 1u : 0u);
    if (!restricted) continue;
    EXPECT_EQ(uploads[0].inputs[1], "2");
    const auto reads = CallsOn("GetDataLinksList", button_.OnlineHost());
    ASSERT_FALSE(reads.empty());
    EXPECT_LT(uploads[0].sequence, reads.front().sequence);
  }
}

// The drives whose datalinks are the values of their communication module's parameters (lists 50 and 51): the
// built-in adapter, whose parameters are virtual ones, stands for the cache's and the English cache's module.
class SyncParameterValuesTest : public SyncProcedureTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SyncProcedureTest::SetUp());
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 160, 225, 0, 1, 1, &module_), S_OK);
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 160, 225, 0, 1, 1, &englishModule_), S_OK);
    for (int tree : {3, 5}) {
      model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 110, 0)", S_OK, {5});
      model_.Answer("GetModuleAttribute(" + std::to_string(tree) + ", 102, 5)", S_OK,
                    {static_cast<int>(tree == 3 ? module_ : englishModule_)});
    }
    for (LONG parameter = 1; parameter <= 32; ++parameter)
      ASSERT_EQ(virtualParameter_->SetParameterValue(module_, parameter, 100 + parameter), S_OK);
    button_.Hosts(0, ModelAttribute(3, 101), ModelAttribute(5, 101));
    Server().ClearCalls();
  }
  LONG ValueOf(LONG si, LONG parameter) {
    LONG value = -1;
    EXPECT_EQ(virtualParameter_->GetParameterValue(si, parameter, 0, &value), S_OK);
    return value;
  }
  void ClearValues() {
    for (LONG parameter = 1; parameter <= 32; ++parameter)
      ASSERT_EQ(virtualParameter_->SetParameterValue(module_, parameter, 0), S_OK);
  }

  LONG module_ = 0, englishModule_ = 0;
};

TEST_F(SyncParameterValuesTest, TheModulesParameterValuesAreKeptInListOrder) {
  ASSERT_EQ(button_.EEDatalinkSave(), 1) << Trace();
  ASSERT_NO_FATAL_FAILURE(ClearValues());
  ASSERT_EQ(button_.EEDatalinkLoad(), 1) << Trace();
  for (LONG parameter : {1L, 16L, 17L, 32L}) {
    EXPECT_EQ(ValueOf(module_, parameter), 100 + parameter) << parameter;
    EXPECT_EQ(ValueOf(englishModule_, parameter), 100 + parameter) << parameter;
  }
}

TEST_F(SyncParameterValuesTest, AValueThatCannotBeReadOrWrittenOrAnEmptyListFailsTheSaveOrTheRestore) {
  compare_test::ScriptedListPeer peer(peer_);
  Bind(&peer);
  struct Case {
    const char* name;
    bool save;  // else the restore after a good save
    std::function<void()> script;
  };
  const Case cases[] = {
      {"a value that cannot be read", true, [&] { Server().AddFault({.operation = "GetParameterValue", .nth = 3}); }},
      {"list 51 empty", true, [&] { peer.Script(module_, 51, false, u""); }},
      // Each value goes to the drive's module, then to the English cache's: a failure of either fails the
      // restore, also when the other write succeeds after it.
      {"a value the drive's module cannot take", false,
       [&] { Server().AddFault({.operation = "SetParameterValue", .nth = 1}); }},
      {"a value the English cache's module cannot take", false,
       [&] { Server().AddFault({.operation = "SetParameterValue", .nth = 2}); }},
      {"a later value the drive's module cannot take", false,
       [&] { Server().AddFault({.operation = "SetParameterValue", .nth = 3}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.save) { ASSERT_EQ(button_.EEDatalinkSave(), 1); }
    c.script();
    EXPECT_EQ(c.save ? button_.EEDatalinkSave() : button_.EEDatalinkLoad(), 0);
    Server().ClearFaults();
    peer.Script(module_, 51, false, u"17,18,");
  }
}

TEST_F(SyncParameterValuesTest, AListOfMoreThanSixteenParametersKeepsSixteenAndTracesTheRest) {
  compare_test::ScriptedListPeer peer(peer_);
  peer.Script(module_, 50, false, u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,");
  Bind(&peer);
  ASSERT_EQ(button_.EEDatalinkSave(), 1) << Trace();
  EXPECT_EQ(CallsOn("GetParameterValue", module_).size(), 32u) << "16 of each list";
  EXPECT_TRUE(trace_->Has(u"list 50 names 2 parameters past the sixteenth; they are not kept"));
  ASSERT_NO_FATAL_FAILURE(ClearValues());
  ASSERT_EQ(button_.EEDatalinkLoad(), 1) << Trace();
  EXPECT_EQ(ValueOf(module_, 16), 116);
  // Parameter 17 is list 51's first: written back from that list, not from the seventeenth entry of list 50.
  EXPECT_EQ(ValueOf(module_, 17), 117);
  EXPECT_EQ(ValueOf(module_, 18), 118);
}

TEST_F(SyncParameterValuesTest, KeepingTheDatalinksOfSuchADriveReports8007WhenTheSaveFails) {
  compare_test::ScriptedListPeer peer(peer_);
  peer.Script(module_, 51, false, u"");
  model_.Answer("GetModuleAttributeFlag(1, 110, 0, 0)", S_OK, {0});
  model_.Answer("GetModuleAttribute(1, 129, 0)", S_OK, {1168});
  model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {142});
  Bind(&peer);
  button_.KeepDatalinks(1);
  EXPECT_EQ(button_.SaveDatalinks(), 0);
  EXPECT_EQ(Message(), u"Text 8007");
  // Another product type of the code keeps the standard datalinks instead.
  model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {128});
  Bind(&peer);
  button_.KeepDatalinks(1);
  EXPECT_EQ(button_.SaveDatalinks(), 1) << Trace();
  EXPECT_FALSE(Server().Calls("GetDataLinkEnables").empty());
}

}  // namespace
}  // namespace quenmoor_test
