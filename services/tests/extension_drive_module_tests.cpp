// IDriveModule as the other plug-ins call it: null out-pointers refused before anything is asked, the host
// revision check in front of the revision-changing methods and the cache builders, and the rows with logic of
// their own. The drive model behind them is bound but not loaded (its stored properties cannot be read yet),
// so the forwarding rows are checked for what reaches the host and for their refusals.
#include <functional>

#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;
using extension_test::Utf8;

class DriveModuleTest : public ExtensionInHostTest {
 protected:
  void SetUp() override {
    ExtensionInHostTest::SetUp();
    ext_ = AddDrive();
    ASSERT_NE(ext_, nullptr);
    ASSERT_EQ(drive_->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&module_)), S_OK);
    host::Runtime().log.Clear();
  }
  void TearDown() override {
    module_.Release();
    ExtensionInHostTest::TearDown();
  }
  ObservedExtension* ext_ = nullptr;
  CComPtr<IDriveModule> module_;
};

// Every method with an out-parameter refuses a null one with E_POINTER and asks neither host nor model.
TEST_F(DriveModuleTest, NullOutPointersAreRefusedBeforeAnythingIsAsked) {
  int n = 0;
  LONG l = 0;
  ULONG u = 0;
  CComBSTR text;
  const std::vector<std::pair<const char*, std::function<HRESULT(IDriveModule*)>>> calls = {
      {"GetHostMinorRevisionRange", [&](IDriveModule* m) { return m->GetHostMinorRevisionRange(1, 3, &n, nullptr); }},
      {"ChangeFirmwareRevision", [&](IDriveModule* m) { return m->ChangeFirmwareRevision(1, 0, 3, 1, nullptr); }},
      {"CreateNewCache", [&](IDriveModule* m) { return m->CreateNewCache(3, 1, 0, nullptr, &n); }},
      {"ChangeConfigCode", [&](IDriveModule* m) { return m->ChangeConfigCode(1, 0, 1, nullptr); }},
      {"GetPredefinedTag", [&](IDriveModule* m) { return m->GetPredefinedTag(100, nullptr); }},
      {"GetIPAddress", [&](IDriveModule* m) { return m->GetIPAddress(1, 1, &n, &n, nullptr, &n, &n); }},
      {"SetIPAddress", [&](IDriveModule* m) { return m->SetIPAddress(1, 1, 1, 2, 3, 4, nullptr); }},
      {"GetBootp", [&](IDriveModule* m) { return m->GetBootp(1, nullptr, &n); }},
      {"SetBootp", [&](IDriveModule* m) { return m->SetBootp(1, 1, nullptr); }},
      {"GetActiveDatalinkEnables",
       [&](IDriveModule* m) { return m->GetActiveDatalinkEnables(&l, &l, &l, &l, nullptr, &n); }},
      {"IsExistingConfigCodeValidForNewRev",
       [&](IDriveModule* m) { return m->IsExistingConfigCodeValidForNewRev(3, 1, &n, nullptr); }},
      {"ChangeLanguageDrive", [&](IDriveModule* m) { return m->ChangeLanguageDrive(1, 0, nullptr); }},
      {"GetLanguagePort", [&](IDriveModule* m) { return m->GetLanguagePort(1, 0, nullptr); }},
      {"CreateNewCacheEnglish", [&](IDriveModule* m) { return m->CreateNewCacheEnglish(3, 1, 0, &n, nullptr, &n); }},
      {"CreateNewCacheRating", [&](IDriveModule* m) { return m->CreateNewCacheRating(3, 1, 0, 0, &n, nullptr); }},
      {"IsExistingRatingCodeValidForNewRev",
       [&](IDriveModule* m) { return m->IsExistingRatingCodeValidForNewRev(3, 1, nullptr, &l, 1); }},
      {"UploadCCVFromDrive", [&](IDriveModule* m) { return m->UploadCCVFromDrive(1, nullptr); }},
      {"ADCSupportedTxq", [&](IDriveModule* m) { return m->ADCSupportedTxq(nullptr); }},
      {"GetPortADCSupport", [&](IDriveModule* m) { return m->GetPortADCSupport(0, &l, &l, &l, nullptr); }},
      {"GetKeyingChoices", [&](IDriveModule* m) { return m->GetKeyingChoices(0, nullptr, &n); }},
      {"AreDatatypesDirty", [&](IDriveModule* m) { return m->AreDatatypesDirty(1, nullptr); }},
      {"GetNetAddrSel", [&](IDriveModule* m) { return m->GetNetAddrSel(1, nullptr, &n); }},
      {"GetAnyPortADCEnabled", [&](IDriveModule* m) { return m->GetAnyPortADCEnabled(nullptr); }},
      {"GetTypeDefinitionChoiceList", [&](IDriveModule* m) { return m->GetTypeDefinitionChoiceList(20, nullptr); }},
      {"GetUsingNAT", [&](IDriveModule* m) { return m->GetUsingNAT(nullptr); }},
      {"GetAddressType", [&](IDriveModule* m) { return m->GetAddressType(nullptr); }},
      {"GetCNETAddress", [&](IDriveModule* m) { return m->GetCNETAddress(1, 0, nullptr, &n); }},
      {"SendGeneric", [&](IDriveModule* m) { return m->SendGeneric(0, 0, 0, 1, 1, 1, nullptr); }},
      {"CreateNewCacheRatingEnglishLang",
       [&](IDriveModule* m) { return m->CreateNewCacheRatingEnglishLang(3, 1, 0, 0, -1, nullptr, &n, &n); }},
      {"GetNetAddrSrc", [&](IDriveModule* m) { return m->GetNetAddrSrc(1, &n, nullptr); }},
  };
  (void)u;
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    host::Runtime().log.Clear();
    EXPECT_EQ(call(module_), E_POINTER);
    EXPECT_TRUE(host::Runtime().log.Records().empty());
  }
}

// The host revision check: the drive's own revision (port 0 without a connected comm module) needs a major the
// host lists; a peripheral's does not ask the host. A refused revision-list call is no answer: refused too,
// and traced.
TEST_F(DriveModuleTest, RevisionChangeOfTheDriveNeedsAMajorTheHostLists) {
  int instance = -7;
  TraceToFile(1);
  EXPECT_EQ(module_->ChangeFirmwareRevision(1, 0, 99, 1, &instance), E_FAIL);
  EXPECT_EQ(Count("IModule.GetRevisionLists"), 1u);
  EXPECT_EQ(instance, -7);
  host::Runtime().log.Clear();
  module_->ChangeFirmwareRevision(1, 3, 99, 1, &instance);
  EXPECT_EQ(Count("IModule.GetRevisionLists"), 0u);

  Fail("IModule", "GetRevisionLists");
  host::Runtime().log.Clear();
  instance = -7;
  EXPECT_EQ(module_->ChangeFirmwareRevisionLanguage(1, 0, 3, 1, -1, &instance), E_FAIL);
  EXPECT_NE(TraceText().find("ERROR: calling GetRevisionLists: 80004005"), std::string::npos);
  EXPECT_EQ(instance, -7);
}

// A module reached through a connected communication module: the host's majors are that module's revisions, so
// only its port is checked (and every port while the tree has none, port -1); the drive at port 0 of a multi-drive
// module, re-created at its own revision when its language changes, is not refused by the host's list.
TEST_F(DriveModuleTest, ThroughACommModuleOnlyItsPortNeedsAMajorTheHostLists) {
  CDriveInterface& model = ext_->Model();
  model.m_bUsesConnectedCommModule = 1;
  struct Case {
    int commModulePort;
    int port;
    bool checked;
  };
  const Case cases[] = {{5, 5, true}, {5, 0, false}, {5, 2, false}, {-1, 0, true}, {-1, 3, true}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("comm module port " + std::to_string(c.commModulePort) + ", port " + std::to_string(c.port));
    model.m_nConnectedCommModulePort = c.commModulePort;
    ASSERT_EQ(model.GetConnectedCommModulePort(1), c.commModulePort);
    host::Runtime().log.Clear();
    int instance = -7;
    const HRESULT hr = module_->ChangeFirmwareRevisionLanguage(1, c.port, 99, 1, 4, &instance);
    EXPECT_EQ(Count("IModule.GetRevisionLists"), c.checked ? 1u : 0u);
    if (c.checked) {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(instance, -7);
    } else {
      EXPECT_EQ(instance, 0) << "the model was reached";
    }
  }
}

// The cache builders check the working tree at the network port; the English forms equal their language
// forms with -1, check included.
TEST_F(DriveModuleTest, CacheBuildersCheckTheHostRevisionAndEnglishEqualsLanguageMinusOne) {
  int instance = -7, english = -7, status = -7;
  EXPECT_EQ(module_->CreateNewCache(99, 1, 0, &instance, &status), E_FAIL);
  EXPECT_EQ(module_->CreateNewCacheRating(99, 1, 0, 0, &instance, &status), E_FAIL);
  EXPECT_EQ(Count("IModule.GetRevisionLists"), 2u);
  EXPECT_EQ(instance, -7);
  for (int major : {99, 3}) {
    SCOPED_TRACE(major);
    host::Runtime().log.Clear();
    const HRESULT english1 = module_->CreateNewCacheEnglish(major, 1, 0, &instance, &english, &status);
    const std::vector<std::string> calls1 = host::Runtime().log.Names();
    host::Runtime().log.Clear();
    const HRESULT language = module_->CreateNewCacheEnglishLang(major, 1, 0, -1, &instance, &english, &status);
    EXPECT_EQ(english1, language);
    // Refused, both asked the host the same; listed, the model was reached (and may change what it asks next).
    if (major == 99) { EXPECT_EQ(calls1, host::Runtime().log.Names()); }
    else EXPECT_GT(calls1.size(), 1u);
    host::Runtime().log.Clear();
    EXPECT_EQ(module_->CreateNewCacheRatingEnglish(major, 1, 0, 0, &instance, &english, &status),
              module_->CreateNewCacheRatingEnglishLang(major, 1, 0, 0, -1, &instance, &english, &status));
  }
}

// Rows with logic of their own.
TEST_F(DriveModuleTest, SpecialRows) {
  EXPECT_EQ(module_->LoadObjectTree(104, 1, 0), E_FAIL);
  EXPECT_TRUE(host::Runtime().log.Records().empty());
  int ccv = 42;
  EXPECT_EQ(module_->UploadCCVFromDrive(1, &ccv), E_FAIL);
  EXPECT_EQ(ccv, 42);
  EXPECT_EQ(module_->SwapPeripheral(1, 3, 4, 0), module_->SwapPeripheral(1, 3, 4, 1));
  const HRESULT port = module_->SetConnectedCommModulePort(1, 2);
  EXPECT_TRUE(port == 0 || port == static_cast<HRESULT>(0xFFFFFFFF)) << std::hex << port;
  LONG enabled = 7;
  EXPECT_EQ(module_->GetAnyPortADCEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, 0);
  LONG supported = 7;
  EXPECT_EQ(module_->ADCSupportedTxq(&supported), S_OK);
  EXPECT_EQ(supported, 1);  // project of version 21, product type 123
  EXPECT_EQ(module_->SetUsingNAT(1), S_OK);
  LONG nat = 0;
  EXPECT_EQ(module_->GetUsingNAT(&nat), S_OK);
  EXPECT_EQ(nat, 1);
  EXPECT_EQ(module_->SetViewOpen(0), S_OK);
  EXPECT_EQ(ext_->Model().m_bViewOpen, 0);
  EXPECT_EQ(module_->SetAllowCompositeModuleCommit(0), S_OK);
  EXPECT_EQ(ext_->Model().m_bAllowCompositeModuleCommit, 0);
}

// The predefined tag names by type; a text held by the caller is freed and replaced; an unknown type leaves it.
TEST_F(DriveModuleTest, PredefinedTagsReplaceTheCallersText) {
  struct Case {
    int type;
    const char* name;
  };
  for (const Case& c : {Case{100, "DriveLogic"}, Case{101, "FreqCommand"}, Case{102, "DriveStatus"},
                        Case{103, "OutputFrequency"}}) {
    SCOPED_TRACE(c.type);
    BSTR text = SysAllocString(u"old text");
    EXPECT_EQ(module_->GetPredefinedTag(c.type, &text), S_OK);
    EXPECT_EQ(Utf8(std::u16string(text)), c.name);
    SysFreeString(text);
    BSTR none = nullptr;
    EXPECT_EQ(module_->GetPredefinedTag(c.type, &none), S_OK);
    EXPECT_EQ(Utf8(std::u16string(none)), c.name);
    SysFreeString(none);
  }
  BSTR kept = SysAllocString(u"kept");
  EXPECT_EQ(module_->GetPredefinedTag(104, &kept), E_FAIL);
  EXPECT_EQ(Utf8(std::u16string(kept)), "kept");
  SysFreeString(kept);
}

// AreDatatypesDirty: without a config id it could not look and leaves the flag; classic datalinks need no
// verdict; the safety config id takes connection 2 and, without datalinks, compares two exports. UpdateDatalinksForPortDisplace answers S_FALSE for the
// embedded-controller drive.
TEST_F(DriveModuleTest, DataTypeQuestions) {
  LONG dirty = 7;
  Fail("ITypeDefinition", "get_ConfigID");
  EXPECT_EQ(module_->AreDatatypesDirty(1, &dirty), S_OK);
  EXPECT_EQ(dirty, 7);
  host::Runtime().faults.Clear();
  EXPECT_EQ(module_->AreDatatypesDirty(1, &dirty), S_FALSE);  // config id 1: classic datalinks
  EXPECT_EQ(dirty, 7);
  // The safety config id counts its datalinks first; the new drive has none enabled, so the tag's data types
  // are exported a second time and the verdict is whether the two exports agree.
  drive_->working.typeDefinition.configId = ObservedExtension::kConfigIdSafetyConnection;
  drive_->ApplyConnectionLayout();
  drive_->RebuildConnectionObjects();
  host::Runtime().log.Clear();
  EXPECT_EQ(module_->AreDatatypesDirty(2, &dirty), S_FALSE);
  EXPECT_EQ(dirty, 0);
  const std::vector<std::string> moduleCalls = CallsOf("IModule");
  EXPECT_NE(std::find(moduleCalls.begin(), moduleCalls.end(), "get_ConnectionInterface(2)"), moduleCalls.end());
  EXPECT_EQ(Count("IModuleInternal.GetTessarMode"), 1u);
  EXPECT_EQ(Count("ITag.ExportDataTypes"), 2u);
  // A second export that differs from the first makes it dirty; a failed one gives no verdict.
  host::FaultRule changed;
  changed.iface = "ITag";
  changed.method = "ExportDataTypes";
  changed.nth = 2;
  changed.answer = true;
  changed.hr = S_OK;
  changed.outs = {"<DataTypes/>"};
  host::Runtime().faults.Add(changed);
  EXPECT_EQ(module_->AreDatatypesDirty(2, &dirty), S_FALSE);
  EXPECT_EQ(dirty, 1);
  host::Runtime().faults.Clear();
  host::FaultRule refused;
  refused.iface = "ITag";
  refused.method = "ExportDataTypes";
  refused.nth = 2;
  host::Runtime().faults.Add(refused);
  dirty = 7;
  EXPECT_EQ(module_->AreDatatypesDirty(2, &dirty), S_OK);
  EXPECT_EQ(dirty, 7);
  host::Runtime().faults.Clear();
  ext_->Model().m_nProductType = 125;
  EXPECT_EQ(module_->UpdateDatalinksForPortDisplace(1, CComBSTR(u"")), S_FALSE);
}

// UpdateDatalinksForPortDisplace: a reported move has the host's type definition applied again after the
// datalinks; a text that reports no move (an unchanged device properties dialog) leaves the host alone.
TEST_F(DriveModuleTest, OnlyAReportedMoveAppliesTheTypeDefinitionAgain) {
  struct Case {
    const char* what;
    const char16_t* text;
    size_t applies;
  };
  const Case cases[] = {
      {"no move", u"", 0},
      {"port 3 moved to 5",
       u"<Action><PrimaryAction><OriginalPort><Port>3</Port></OriginalPort><ReplacementPort><Port>5</Port>"
       u"</ReplacementPort></PrimaryAction></Action>",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::Runtime().log.Clear();
    EXPECT_EQ(module_->UpdateDatalinksForPortDisplace(1, CComBSTR(c.text)), S_OK);
    EXPECT_EQ(Count("IModuleDefinitionApply.ApplyTypeDefinition"), c.applies);
  }
}

}  // namespace
