// Language changes against the drive database stand-in: a tree without drive, devices that already speak the
// language, a host that cannot change, the online drive asked to answer in a language it offers (Drive1 of the
// default network offers ",0,4,") and its tree loaded again in that language, and the language and cached
// identity read back from instances.
#include "change_test_support.h"
#include "devicesim/Network.h"

namespace {

class LanguageChangeTest : public model_test::ChangeTest {
 protected:
  // The kind-3 tree of the default network's drive, its host put at port 0 of the online tree.
  LONG OnlineHost(CDriveInterface& model) {
    const auto path = control().SimulatedNetwork().PathOfName("Drive1");
    EXPECT_TRUE(path.has_value());
    CComBSTR source(kpl::Utf16FromUtf8(path.value_or("")).c_str());
    CComBSTR aux(u"");
    LONG host = 0;
    LONG existed = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->CreateSchemaInstance(3, source, &aux, 1, &host, &existed, 0), S_OK);
    model.SetPortSchemaInstance(0, host, kTreeOnline);
    model.SetPortSchemaInstance(5, PortInstance(model, host, 5), kTreeOnline);
    return host;
  }
  std::vector<std::string> LanguageWrites() {
    std::vector<std::string> writes;
    for (const auto& call : control().Calls("SetGenericData"))
      if (call.inputs.at(1) == "1054") writes.push_back(call.inputs.at(3));
    return writes;
  }
};

TEST_F(LanguageChangeTest, WithoutHostOnlyTheModulesLanguageChanges) {
  CDriveInterface& model = BoundModel();
  model.SetDeviceLanguageCode(0, kTreeCache);
  for (int tree : {kTreeWorking, kTreeCache}) {
    control().ClearCalls();
    int out = -7;
    EXPECT_EQ(model.ChangeLanguageDrive(4 + tree, &out, tree), 1) << tree;
    EXPECT_EQ(out, 0) << tree;
    EXPECT_EQ(model.m_nDeviceLanguageCode, 4 + tree) << tree;
    EXPECT_EQ(model.m_nCacheDeviceLanguageCode, 0) << tree;
    EXPECT_EQ(Creations(), 0u) << tree;
  }
}

TEST_F(LanguageChangeTest, DevicesThatSpeakTheLanguageAreKeptAndAFailedHostLeavesThePeripherals) {
  CDriveInterface& model = BoundModel();
  const LONG host = Drive(model, 20, 1, 3, 1);
  PutHost(model, kTreeCache, host);
  const LONG adapter = Drive(model, 0, 9, 2, 2);
  Attach(model, kTreeCache, 5, adapter);
  control().ClearCalls();
  int out = -7;
  ASSERT_EQ(model.ChangeLanguageDrive(0, &out, kTreeCache), 1);
  EXPECT_EQ(out, adapter);  // the instance of the last device considered
  EXPECT_EQ(Creations(), 0u);

  // The standard drive has no French database: the host fails and no peripheral is tried.
  control().ClearCalls();
  TraceToFile();
  EXPECT_EQ(model.ChangeLanguageDrive(1, &out, kTreeCache), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Creations(), 0u);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), host);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeCache), adapter);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("--CDriveInterface::ChangeLanguageDrive 05 - failed to change host, didn't try to "
                             "change peripherals. nPort: 0 nNewLanguage: 1 nModuleType: 3"),
            std::string::npos)
      << trace;
}

TEST_F(LanguageChangeTest, TheOnlineDriveChangesOnlyToALanguageItOffers) {
  CDriveInterface& model = BoundModel();
  const LONG host = OnlineHost(model);
  const LONG adapter = model.GetPortSchemaInstance(5, kTreeOnline);
  model.SetDeviceLanguageCode(0, kTreeOnline);
  struct Case {
    int language;
  } unlisted[] = {{1}, {-1}, {40}};
  for (const Case& c : unlisted) {
    control().ClearCalls();
    int out = -7;
    EXPECT_EQ(model.ChangeLanguageDrive(c.language, &out, kTreeOnline), 0) << c.language;
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(LanguageWrites().empty()) << c.language;
    EXPECT_TRUE(control().Calls("RefreshNodeData").empty()) << c.language;
  }

  // A refused 1054 is tried once more and leaves the tree's instances as they were.
  control().ClearCalls();
  control().AddFault({.operation = "SetGenericData", .argEquals = {{1, "1054"}}, .times = 2});
  int out = -7;
  EXPECT_EQ(model.ChangeLanguageDrive(4, &out, kTreeOnline), 0);
  EXPECT_EQ(LanguageWrites(), (std::vector<std::string>{"4", "4"}));
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeOnline), host);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeOnline), adapter);
  EXPECT_TRUE(control().Calls("RefreshNodeData").empty());

  control().ClearCalls();
  ASSERT_EQ(model.ChangeLanguageDrive(4, &out, kTreeOnline), 1);
  EXPECT_EQ(LanguageWrites(), std::vector<std::string>{"4"});
  EXPECT_EQ(BracketDepths("RefreshNodeData"), std::vector<int>{1});
  EXPECT_GT(out, adapter);  // the new host the drive answered in its language
  LONG language = -1;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetDeviceAttribute(out, 2, &language), S_OK);
  EXPECT_EQ(language, 4);
  EXPECT_EQ(model.m_nOnlineDeviceLanguageCode, 4);
  // The online tree is loaded again from the new host: the old tree is gone from the server, and the adapter
  // the drive names at port 5 is the new host's.
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeOnline), out);
  EXPECT_FALSE(IsValid(model, host));
  const LONG newAdapter = PortInstance(model, out, 5);
  EXPECT_GT(newAdapter, 0);
  EXPECT_NE(newAdapter, adapter);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeOnline), newAdapter);
  EXPECT_EQ(model.m_nOnlineConnectedCommModulePort, 5);
}

TEST_F(LanguageChangeTest, AnOnlineTreeThatCannotBeLoadedAgainStillLeavesTheDriveInItsNewLanguage) {
  TraceToFile();
  CDriveInterface& model = BoundModel();
  OnlineHost(model);
  model.SetDeviceLanguageCode(0, kTreeOnline);
  control().ClearCalls();
  // The drive's tree in the new language names no adapter port: the load fails after the identity was read.
  control().AddFault({.operation = "GetDeviceAttribute", .argEquals = {{1, "202"}}});
  int out = -7;
  ASSERT_EQ(model.ChangeLanguageDrive(4, &out, kTreeOnline), 1);
  EXPECT_EQ(BracketDepths("RefreshNodeData"), std::vector<int>{1});
  EXPECT_GT(out, 0);
  EXPECT_EQ(model.m_nOnlineDeviceLanguageCode, 4);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("--CDriveInterface::ChangeLanguageDrive 04 - ERROR: calling LoadOnlineObjectTree(" +
                       std::to_string(out) + ")"),
            std::string::npos)
      << trace;
}

TEST_F(LanguageChangeTest, ALanguageAndTheCachedIdentityAreReadFromTheInstances) {
  CDriveInterface& model = BoundModel();
  EXPECT_EQ(model.UpdateDeviceAttributes(kTreeCache), 0);  // no host
  const LONG host = Drive(model, 20, 1, 3, 1, 4);
  model.SetPortSchemaInstance(0, host, kTreeCache);
  model.m_nCacheDeviceFamilyCode = 20;
  model.SetDeviceRatingCode(7, kTreeCache);
  model.SetDeviceRatingOptions(3, kTreeCache);
  ASSERT_EQ(model.UpdateDeviceAttributes(kTreeCache), 1);
  EXPECT_EQ(model.m_nCacheDeviceFWMajorRev, 3);
  EXPECT_EQ(model.m_nCacheDeviceFWMinorRev, 1);
  EXPECT_EQ(model.m_nCacheDeviceConfigCode, 1);
  EXPECT_EQ(model.m_nCacheDeviceLanguageCode, 4);
  EXPECT_EQ(model.m_nCacheDeviceRatingCode, 7);  // not rating-coded: the cached rating stays
  EXPECT_EQ(model.m_nCacheDeviceRatingOptions, 3);

  const LONG rated = RatingDrive(model, 8, 22, 5, 2, 1);
  model.SetPortSchemaInstance(0, rated, kTreeEnglishCache);
  model.m_nEnglishCacheDeviceBrandCode = 1;
  model.m_nEnglishCacheDeviceFamilyCode = 144;
  ASSERT_EQ(model.UpdateDeviceAttributes(kTreeEnglishCache), 1);
  EXPECT_EQ(model.m_nEnglishCacheDeviceConfigCode, 8);
  EXPECT_EQ(model.m_nEnglishCacheDeviceRatingCode, 22);
  EXPECT_EQ(model.m_nEnglishCacheDeviceRatingOptions, 5);
  control().AddFault({.operation = "GetDeviceAttribute", .argEquals = {{1, "3"}}});
  model.SetDeviceConfigCode(-5, kTreeEnglishCache);
  EXPECT_EQ(model.UpdateDeviceAttributes(kTreeEnglishCache), 0);
  EXPECT_EQ(model.m_nEnglishCacheDeviceConfigCode, -5);

  // The language of one port: an empty port leaves the caller's value, a failed read fails.
  int language = -9;
  EXPECT_EQ(model.GetLanguagePort(6, &language, kTreeCache), 1);
  EXPECT_EQ(language, -9);
  EXPECT_EQ(model.GetLanguagePort(0, &language, kTreeCache), 1);
  EXPECT_EQ(language, 4);
  control().AddFault({.operation = "GetDeviceAttribute"});
  language = -9;
  EXPECT_EQ(model.GetLanguagePort(0, &language, kTreeCache), 0);
  EXPECT_EQ(language, -9);
  EXPECT_EQ(model.GetLanguagePort(15, &language, kTreeCache), 0);
}

}  // namespace
