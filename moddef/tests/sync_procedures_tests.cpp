// The synchronisation procedures of the sync to drive button over the real drive model and the drive
// database stand-in: the full synchronisation of the default network's drive, its failures, the database
// check and the places of its communication module; the partial synchronisation; a rating-coded drive and a
// multi-drive module.
#include "sync_procedure_fixture.h"

namespace quenmoor_test {
namespace {

// Drive1 of the default network with its Ethernet adapter at `port` (and the port named by attribute 202), and
// optionally another device at port 5.
std::u16string Drive1Network(int port, const char16_t* atPort5 = u"") {
  // The one number feeds both attribute 202 and the port element, so the two cannot disagree:
  // Drive1Network(4) writes value='4' and n='4'.
  const std::u16string p = kpl::Utf16FromUtf8(std::to_string(port));
  // The text of `atPort5` goes in as it stands, so it has to be empty or a complete Port element,
  // and a caller that passes one has to put the adapter at a port other than 5.
  return u"<DeviceNetwork version='1'>"
         u" <Drive name='Drive1' path='!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30'"
         u"  template='DRV20' family='20' config='1' rev='3.1' lang='0' languages='0 4'>"
         u"  <Attr id='202' value='" +
         p +
         u"'/>"
         u"  <Port n='" +
         p +
         u"' template='ADP0-32' family='0' config='32' rev='2.2' lang='0' languages='0 4'>"
         u"   <Attr id='23' value='0'/></Port>" +
         std::u16string(atPort5) + u" </Drive></DeviceNetwork>";
}

// The host a call answered as its first output (the refreshed host of RefreshNodeData).
LONG FirstOutput(const drivedb::test::CallRecord& call) {
  // The record keeps outputs as text. A call without outputs gives 0 here, while text that is no
  // number makes std::stol throw, which fails the test.
  return call.outputs.empty() ? 0 : std::stol(call.outputs[0]);
}

using SyncFullTest = SyncProcedureTest;

// Both settings run on the same fixture, so the second round synchronises a cache that the first
// has already rebuilt. The handle that RefreshNodeData answered links the steps checked: it
// becomes the cache's host, is uploaded first and is the one disconnected.
TEST_F(SyncFullTest, TheCacheIsRebuiltFromTheDriveWithItsValuesUploadedThenDisconnected) {
  struct Case {
    int allowUpload;
    // Expected second input of the host's ClientControlledUpload, as decimal text: setting 1 gives
    // 8192, setting 0 gives 7.
    const char* flags;
  };
  for (const Case& c : {Case{1, "8192"}, Case{0, "7"}}) {
    SCOPED_TRACE(c.flags);
    App().WriteProfileInt(u"Settings", u"AllowConfigObjectUpload", c.allowUpload);
    // Both logs are emptied so that the counts below belong to this press. Otherwise the second
    // round would find two RefreshNodeData calls and stop at the size check.
    Server().ClearCalls();
    model_.ClearCalls();
    Press(SyncChoice::Full);
    ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
    EXPECT_TRUE(boxes_.empty());
    const auto refreshes = Server().Calls("RefreshNodeData");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].bracketDepth, 1);
    const LONG refreshed = FirstOutput(refreshes[0]);
    // The cache's host is the refreshed one, its adapter at port 5 as on the drive.
    EXPECT_EQ(ModelAttribute(3, 101), refreshed);
    EXPECT_EQ(ModelAttribute(3, 110), 5);
    LONG adapter = 0;
    ASSERT_EQ(schema_->GetPortSchemaInstance(refreshed, 5, &adapter), S_OK);
    // The host uploaded first, then its port; each with the profile's flags.
    const auto uploads = Server().Calls("ClientControlledUpload");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].inputs[0], std::to_string(refreshed));
    EXPECT_EQ(uploads[1].inputs[0], std::to_string(adapter));
    EXPECT_EQ(uploads[0].inputs[1], c.flags);
    EXPECT_EQ(uploads[0].inputs[2], "5");
    // The model's log line holds arguments, result and output together, so one comparison covers
    // them all and the order too. The last argument is 0 for the host and the port number, 5, for
    // the adapter.
    EXPECT_EQ(model_.CallsOf("DoCommand(3, 141, "),
              (std::vector<std::string>{"DoCommand(3, 141, " + std::to_string(refreshed) + ", 0) -> S_OK [0]",
                                        "DoCommand(3, 141, " + std::to_string(adapter) + ", 5) -> S_OK [0]"}));
    const auto disconnects = Server().Calls("Disconnect");
    ASSERT_FALSE(disconnects.empty());
    EXPECT_EQ(disconnects[0].inputs[0], std::to_string(refreshed));
    // Sequence numbers order calls of different operations against each other: the connection has
    // to outlast the second upload, not just the first.
    EXPECT_GT(disconnects[0].sequence, uploads[1].sequence);
  }
}

// The reply to the host's upload decides whether a port upload follows, and the replies together
// decide the result. A failing reply gives Text 8006 whether it came from the host's upload or the
// port's.
TEST_F(SyncFullTest, TheUploadsReplyFlagsDecideThePortUploadsAndTheResult) {
  struct Case {
    const char* name;
    std::vector<LONG> replies;  // of the host, then the port
    size_t uploads;
    std::u16string message;
  };
  // The second case differs from a completed host upload by one bit, 0x14 = 0x4 + 0x10, and that
  // bit does away with the port's upload without making the result a failure. 0x400000 also ends
  // after one upload, but with the message.
  const Case cases[] = {
      {"completed", {4, 4}, 2, u""},
      {"the host's upload took the ports", {0x14}, 1, u""},
      {"the port's upload failed", {4, 0x2}, 2, u"Text 8006"},
      {"the host's upload aborted", {0x400000}, 1, u"Text 8006"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One answer is queued for each expected upload, in upload order. As each case queues exactly
    // as many as it uses, none is left over to answer the next case's upload.
    for (LONG reply : c.replies) Server().QueueUiAnswer(drivedb::test::kUiTransfer, {S_OK, reply, u""});
    Server().ClearCalls();
    Press(SyncChoice::Full);
    EXPECT_EQ(button_.WasSynced(), c.message.empty() ? 1 : 0);
    EXPECT_EQ(Server().Calls("ClientControlledUpload").size(), c.uploads);
    EXPECT_EQ(boxes_, c.message.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.message});
    // The drive is let go whatever the uploads answered.
    const LONG refreshed = FirstOutput(Server().Calls("RefreshNodeData").at(0));
    const auto disconnects = CallsOn("Disconnect", refreshed);
    EXPECT_EQ(disconnects.size(), 1u);
  }
}

TEST_F(SyncFullTest, AFailedRefreshLetsTheDriveGoAndReports8006) {
  Server().AddFault({.operation = "RefreshNodeData"});
  Press(SyncChoice::Full);
  EXPECT_EQ(button_.WasSynced(), 0);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Text 8006"});
  const auto connects = Server().Calls("Connect");
  ASSERT_EQ(connects.size(), 1u);
  const auto disconnects = Server().Calls("Disconnect");
  ASSERT_EQ(disconnects.size(), 1u);
  // The refresh failed and so gave no new host; the handle to disconnect is therefore the one that
  // was connected.
  EXPECT_EQ(disconnects[0].inputs[0], connects[0].inputs[0]);
  EXPECT_TRUE(Server().Calls("ClientControlledUpload").empty());

  // The refresh of the cache from the drive that the datalinks' takeover runs first lets the drive go too.
  const LONG cache = ModelAttribute(3, 101);
  // Binding anew clears the 8006 left by the first half, which the next line proves. The 8006
  // expected further down can then come from GetDatalinkDifferences alone.
  Bind();
  ASSERT_EQ(Message(), u"");
  // GetDatalinkDifferences is called directly here, without a press, so the path and the hosts
  // have to be handed to the button by hand.
  button_.Path(CString(kDrive1Path));
  button_.Hosts(1, cache, ModelAttribute(5, 101));
  Server().ClearCalls();
  Server().AddFault({.operation = "RefreshNodeData"});
  EXPECT_EQ(button_.GetDatalinkDifferences(1), 0);
  EXPECT_EQ(Message(), u"Text 8006");
  ASSERT_EQ(CallsOn("Connect").size(), 1u);
  ASSERT_EQ(CallsOn("Disconnect").size(), 1u);
  EXPECT_EQ(CallsOn("Disconnect")[0].inputs[0], std::to_string(cache));
  EXPECT_TRUE(CallsOn("GetDataLinksList").empty());
}

// Two answers are scripted: the bits that the database check, DoCommand 144, gives back, and the
// status in the cache builder's third output. A check that fails or declines has to end before the
// builder is called; a bad builder status is found only after the call.
TEST_F(SyncFullTest, TheDatabaseCheckAndTheCacheBuilderDecideWhetherACacheIsBuilt) {
  struct Case {
    const char* name;
    HRESULT hr;
    // The value -1 has the bits 1, 2 and 4 set as well, yet it must end with Text 8003 and not
    // silently like 1. It therefore has to be told apart before single bits are looked at.
    int bits;
    int status;
    bool built;    // CreateNewCacheEnglishLang called
    int language;  // its language
    BOOL synced;
    std::u16string box;  // "" none
  };
  const Case cases[] = {
      {"databases there", S_OK, 0, 200, true, -1, 1, u""},
      {"check failed", S_OK, -1, 200, false, 0, 0, u"Text 8003"},
      {"creation declined", S_OK, 1, 200, false, 0, 0, u""},
      {"English database missing", S_OK, 2, 200, false, 0, 0, u"Text 8003"},
      {"the user's language missing", S_OK, 4, 200, true, 0, 1, u""},
      {"the command failed", E_FAIL, 0, 200, false, 0, 0, u"Text 8005"},
      {"cache builder status 101", S_OK, 0, 101, true, -1, 0, u"Text 8005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("DoCommand(3, 144, 0, 0)", c.hr, {c.bits});
    // For status 200 no answer may be scripted for the builder, so everything scripted is dropped,
    // and the check's answer, dropped with it, is set again. Another status replaces the builder's
    // outputs and leaves the check's answer alone.
    if (c.status != 200)
      model_.Answer("CreateNewCacheEnglishLang", S_OK, {0, 0, c.status});
    else
      model_.ForgetAnswers(), model_.Answer("DoCommand(3, 144, 0, 0)", c.hr, {c.bits});
    model_.ClearCalls();
    Press(SyncChoice::Full);
    EXPECT_EQ(button_.WasSynced(), c.synced) << kpl::Utf8FromUtf16(Message()) << Trace();
    EXPECT_EQ(boxes_, c.box.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.box});
    const auto builds = model_.CallsOf("CreateNewCacheEnglishLang");
    ASSERT_EQ(builds.size(), c.built ? 1u : 0u);
    // rfind with position 0 asks whether the log line starts with the text, which leaves the
    // logged result out of the comparison. The database check's bit 4 turns the language argument
    // from -1 into 0.
    if (c.built)
      EXPECT_EQ(builds[0].rfind("CreateNewCacheEnglishLang(3, 1, 1, " + std::to_string(c.language) + ")", 0), 0u)
          << builds[0];
    model_.ForgetAnswers();
  }
}

class SyncFullAdapterAt4Test : public SyncProcedureTest {
 protected:
  // GoogleTest constructs the fixture before it runs SetUp, so a network set here replaces the
  // base class's choice in time for the set-up to use it.
  SyncFullAdapterAt4Test() { network_ = Drive1Network(4); }
};

TEST_F(SyncFullAdapterAt4Test, TheCacheIsRebuiltWithTheAdapterWhereTheDriveHasIt) {
  // The cache has to start with its adapter at port 5; otherwise the 4 found after the press would
  // prove nothing.
  ASSERT_EQ(ModelAttribute(3, 110), 5);
  Press(SyncChoice::Full);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  EXPECT_EQ(ModelAttribute(3, 110), 4);
  EXPECT_EQ(model_.CallsOf("LoadObjectTree(103, ").size(), 1u);
  // This test does not clear the log, so additions from before the press may stand in it. They are
  // told apart by their sequence: the last one has to precede the first Connect.
  EXPECT_TRUE(Server().Calls("AddAdapterPort").empty() ||
              Server().Calls("AddAdapterPort").back().sequence < Server().Calls("Connect").at(0).sequence)
      << "nothing is added to the refreshed host";
}

class SyncFullAdapterMissingTest : public SyncProcedureTest {
 protected:
  // Port 5 holds another adapter; the drive's own communication module is nowhere.
  SyncFullAdapterMissingTest() {
    network_ = Drive1Network(5, u"");
    network_ =
        u"<DeviceNetwork version='1'>"
        u" <Drive name='Drive1' path='!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30'"
        u"  template='DRV20' family='20' config='1' rev='3.1' lang='0' languages='0 4'>"
        u"  <Attr id='202' value='5'/>"
        u"  <Port n='5' template='ADP0-9' family='0' config='9' rev='2.2' lang='0' languages='0 4'>"
        u"   <Attr id='23' value='0'/></Port>"
        u" </Drive></DeviceNetwork>";
  }
};

TEST_F(SyncFullAdapterMissingTest, TheModuleIsAddedAtTheFirstFreePort) {
  // The online tree's module as the project's (the identification passes; the drive itself lacks it).
  LONG stray = 0;
  // A loose instance of brand 1, family 0, configuration 32 and revision 2.2, the codes of the
  // adapter that Drive1Network writes. It is attached to no host.
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 0, 32, 0, 2, 2, &stray), S_OK);
  // Only the model's answer for port 5 is redirected to the loose instance. The server's own tree
  // still has configuration 9 there, so the search on the refreshed host does not find the module.
  model_.Answer("GetModuleAttribute(2, 102, 5)", S_OK, {static_cast<int>(stray)});
  Press(SyncChoice::Full);
  ASSERT_EQ(Server().Calls("RefreshNodeData").size(), 1u) << kpl::Utf8FromUtf16(Message()) << Trace();
  const LONG refreshed = FirstOutput(Server().Calls("RefreshNodeData").at(0));
  // The module's database is looked for under the refreshed host.
  const auto looked = Server().Calls("DoesDBExistV2");
  ASSERT_FALSE(looked.empty());
  EXPECT_GT(looked.back().sequence, Server().Calls("RefreshNodeData").at(0).sequence);
  EXPECT_EQ(looked.back().bracketDepth, 1);
  const auto creations = Server().Calls("CreateSchemaInstanceV2");
  ASSERT_FALSE(creations.empty());
  EXPECT_EQ(creations.back().inputs[4], std::to_string(refreshed));
  EXPECT_EQ(creations.back().bracketDepth, 1);
  const auto added = CallsOn("AddAdapterPort", refreshed);
  ASSERT_EQ(added.size(), 1u);
  // The network occupies port 5 alone, so the first free port counted from 1 is port 1.
  EXPECT_EQ(added[0].inputs[1], "1");
  // The module added is not on the drive: its configuration-change values cannot be read from it, which the
  // synchronisation reports after letting the drive go.
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Text 8006"});
  EXPECT_EQ(CallsOn("Disconnect", refreshed).size(), 1u);
  // The failure comes after the cache was rebuilt, so the cache already has the module at port 1
  // although the synchronisation is reported as failed.
  EXPECT_EQ(ModelAttribute(3, 110), 1);
}

using SyncPartialTest = SyncProcedureTest;

TEST_F(SyncPartialTest, ThePartialSyncChangesTheCacheInPlaceAndAModuleWithClassicDatalinksTakesNone) {
  ASSERT_EQ(Network().Modify(kpl::Utf8FromUtf16(kDrive1Path), [](devicesim::Device& d) { d.parameters[300] = 1; }),
            devicesim::Status::Ok);
  const LONG cache = ModelAttribute(3, 101);
  const std::u16string before = ListOf(cache, 10);
  Press(SyncChoice::Partial);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  // The arguments 3, 1, 1 are the drive's revision 3.1 and its configuration 1. The trailing -1 is
  // the language value that the cache builder also gets in the ordinary case.
  EXPECT_EQ(model_.CallsOf("ChangeFirmwareRevisionConfigCodeLanguage(3, 0, 3, 1, 1, -1)").size(), 1u);
  EXPECT_TRUE(Server().Calls("ClientControlledUpload").empty());
  EXPECT_TRUE(Server().Calls("Connect").empty());
  // Configuration 1 uses classic datalinks: nothing of them is read or written.
  EXPECT_TRUE(Server().Calls("GetDataLinkEnables").empty());
  EXPECT_TRUE(Server().Calls("SetDataLinksList").empty());
  EXPECT_EQ(ListOf(ModelAttribute(3, 101), 10), before);
}

TEST_F(SyncPartialTest, AnotherBrandOrFamilyEndsBeforeAnyChange) {
  LONG other = 0;
  // Both instances have family 104 where the drive has 20. The brand 2 one thus differs in brand
  // and family, and its Text 8000 shows that the brand is compared first; the brand 1 one gets
  // past that and ends at the family.
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(2, 0, 104, 0, 0, 20, 1, &other), S_OK);
  LONG sameBrand = 0;
  ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 104, 0, 0, 20, 1, &sameBrand), S_OK);
  struct Case {
    const char* name;
    LONG cacheHost;
    std::u16string box;
  };
  for (const Case& c : {Case{"another brand", other, u"Text 8000"}, Case{"another family", sameBrand, u"Text 8001"}}) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {static_cast<int>(c.cacheHost)});
    model_.ClearCalls();
    Press(SyncChoice::Partial);
    EXPECT_EQ(button_.WasSynced(), 0);
    EXPECT_EQ(boxes_, std::vector<std::u16string>{c.box});
    // CallsOf matches the beginning of a log line, so these short names cover the longer ones too,
    // such as both CreateNewCacheEnglishLang and CreateNewCacheRatingEnglishLang.
    EXPECT_TRUE(model_.CallsOf("ChangeFirmware").empty());
    EXPECT_TRUE(model_.CallsOf("CreateNewCache").empty());
  }
  // Without a cache, the project's own codes are compared.
  model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {0});
  model_.Answer("GetModuleAttribute(1, 104, 0)", S_OK, {2});
  model_.ClearCalls();
  Press(SyncChoice::Partial);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Text 8000"});
  EXPECT_TRUE(model_.CallsOf("CreateNewCache").empty());
}

TEST_F(SyncPartialTest, WithoutACacheOneIsBuiltAndNothingUploaded) {
  // A host of 0 stands for a cache that is not there. The partial procedure then has nothing to
  // change in place and builds one, still without an upload.
  model_.Answer("GetModuleAttribute(3, 101, 0)", S_OK, {0});
  Press(SyncChoice::Partial);
  ASSERT_EQ(button_.WasSynced(), 1) << kpl::Utf8FromUtf16(Message()) << Trace();
  EXPECT_EQ(model_.CallsOf("CreateNewCacheEnglishLang(3, 1, 1, -1)").size(), 1u);
  EXPECT_TRUE(model_.CallsOf("ChangeFirmware").empty());
  EXPECT_TRUE(Server().Calls("ClientControlledUpload").empty());
  EXPECT_TRUE(Server().Calls("UploadHWND").empty());
}

class SyncRatingCodedTest : public SyncProcedureTest {
 protected:
  SyncRatingCodedTest() {
    network_ =
        u"<DeviceNetwork version='1'>"
        u" <Drive name='Drive3' path='!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30'"
        u"  template='RAT144' family='144' config='4' rev='3.1' lang='0' languages='0' rating='12'>"
        u"  <Attr id='202' value='5'/> <Attr id='23' value='0'/>"
        u"  <Port n='5' template='ADP0-9' family='0' config='9' rev='2.2' lang='0' languages='0'>"
        u"   <Attr id='23' value='0'/></Port>"
        u" </Drive></DeviceNetwork>";
    // The drive that the test selects has to change together with the network, since the default
    // one describes Drive1 and this network holds Drive3.
    drive_ = {.productType = 128, .productCode = 1168, .name = u"Drive3", .address = u"192.168.1.20", .define = false};
  }
};

TEST_F(SyncRatingCodedTest, TheCacheIsBuiltFromTheRatingCodeAndOptions) {
  Press(SyncChoice::Full);
  const auto builds = model_.CallsOf("CreateNewCacheRatingEnglishLang");
  ASSERT_EQ(builds.size(), 1u) << kpl::Utf8FromUtf16(Message()) << Trace();
  const LONG online = button_.OnlineHost();
  // The expected arguments are read from the online host after the press, so they follow the
  // drive's data. Starting at -1 keeps an unread value from looking like a valid code.
  LONG rating = -1, options = -1;
  ASSERT_EQ(schema_->GetDeviceAttribute(online, 507, &rating), S_OK);
  ASSERT_EQ(schema_->GetDeviceAttribute(online, 508, &options), S_OK);
  EXPECT_EQ(builds[0].rfind("CreateNewCacheRatingEnglishLang(3, 1, " + std::to_string(rating) + ", " +
                                std::to_string(options) + ", -1)",
                            0),
            0u)
      << builds[0];
  EXPECT_TRUE(model_.CallsOf("CreateNewCacheEnglishLang").empty());
}

class SyncMultiDriveTest : public SyncProcedureTest {
 protected:
  // The adapter's host with a drive of brand 2 at port 5.
  SyncMultiDriveTest() {
    network_ =
        u"<DeviceNetwork version='1'>"
        u" <Drive name='Drive1' path='!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30'"
        u"  template='DRV20' family='20' config='1' rev='3.1' lang='0' languages='0 4'>"
        u"  <Attr id='202' value='4'/>"
        u"  <Port n='4' template='ADP0-32' family='0' config='32' rev='2.2' lang='0' languages='0 4'>"
        u"   <Attr id='23' value='0'/></Port>"
        u"  <Port n='5' kind='drive' template='DRV104' vendor='2' family='104' config='0' rev='20.1' lang='0'"
        u"   languages='0'/>"
        u" </Drive></DeviceNetwork>";
  }
};

TEST_F(SyncMultiDriveTest, TheDriveAtPort5MustBeOfBrand1) {
  // The project's port 5 is given family 104 and configuration 0, the codes of the network's drive
  // there, which leaves the brand as the difference to be found. The answers come before Bind
  // because Initialize reads the multi-drive flag.
  model_.Answer("GetModuleAttributeFlag(3, 130, 0, 0)", S_OK, {1});
  model_.Answer("GetModuleAttribute(1, 130, 5)", S_OK, {104});
  model_.Answer("GetModuleAttribute(1, 131, 5)", S_OK, {0});
  Bind();
  Press(SyncChoice::Full);
  EXPECT_EQ(questions_, 0) << "a multi-drive module is always synchronised in full";
  LONG drive = 0;
  ASSERT_EQ(schema_->GetPortSchemaInstance(button_.OnlineHost(), 5, &drive), S_OK);
  LONG brand = 0;
  ASSERT_EQ(schema_->GetDeviceAttribute(drive, 4, &brand), S_OK);
  ASSERT_EQ(brand, 2);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Text 8000"}) << Trace();
  EXPECT_TRUE(model_.CallsOf("CreateNewCache").empty());
  EXPECT_TRUE(Server().Calls("CreateSchemaInstanceV2").empty());
}

}  // namespace
}  // namespace quenmoor_test
