// A port's definition key and configuration object over the trees and the kept texts: the English copies
// answer for their tree where they hold no instance, the working tree and the cache their kept texts, the
// online tree nothing; and whether a device has two network channels.
#include "drive_config_fixture.h"

namespace {

using model_test::Utf8;

class PortDefinitionsTest : public model_test::DriveConfigFixture {};

TEST_F(PortDefinitionsTest, DefinitionsAndConfigObjectsFallBackAlongTheTrees) {
  CDriveInterface& model = BoundModel();
  model.SetPortDefinition(kKindStoredWorking, 3, u"KEY6");
  model.SetPortDefinition(kKindStoredCache, 3, u"KEY7");
  model.SetPortConfigObject(kKindStoredWorking, 3, u"OBJ6");
  model.SetPortConfigObject(kKindStoredCache, 3, u"OBJ7");
  struct Case {
    int selector, port, result;
    const char* key;
    const char* object;
  };
  const Case cases[] = {
      {kKindStoredWorking, 3, 1, "KEY6", "OBJ6"}, {kKindStoredCache, 3, 1, "KEY7", "OBJ7"},
      {kTreeWorking, 3, 1, "KEY6", "OBJ6"},       {kTreeCache, 3, 1, "KEY7", "OBJ7"},
      {kTreeEnglish, 3, 1, "KEY6", "OBJ6"},       {kTreeEnglishCache, 3, 1, "KEY7", "OBJ7"},
      {kTreeEnglish, 4, 1, "", ""},               {kTreeOnline, 3, 0, "x", "x"},
      {0, 3, 0, "x", "x"},                        {8, 3, 0, "x", "x"},
      {kTreeWorking, 15, 0, "x", "x"},            {kKindStoredWorking, -1, 0, "x", "x"},
  };
  control().ClearCalls();
  for (const Case& c : cases) {
    CString key = u"x";
    CString object = u"x";
    EXPECT_EQ(model.GetPortDefinition(c.selector, c.port, key), c.result) << c.selector << "/" << c.port;
    EXPECT_EQ(model.GetPortConfigObject(c.selector, c.port, object), c.result) << c.selector << "/" << c.port;
    EXPECT_EQ(Utf8(key), c.key) << c.selector << "/" << c.port;
    EXPECT_EQ(Utf8(object), c.object) << c.selector << "/" << c.port;
  }
  EXPECT_TRUE(control().Calls().empty());  // kept texts only: the server was not asked

  // A port with an instance answers the server's texts, also for the English copy whose tree holds it.
  const LONG drive = NewStandardDrive(model);
  model.SetPortSchemaInstance(5, drive, kTreeWorking);
  CComBSTR serverKey;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetDeviceDefinition(drive, &serverKey), S_OK);
  for (int tree : {kTreeWorking, kTreeEnglish}) {
    CString key;
    EXPECT_EQ(model.GetPortDefinition(tree, 5, key), 1) << tree;
    EXPECT_EQ(Utf8(key), Utf8(CString(serverKey.m_str))) << tree;
  }
  CString object;
  EXPECT_EQ(model.GetPortConfigObject(kTreeWorking, 5, object), 1);
  EXPECT_FALSE(object.IsEmpty());
  EXPECT_NE(Utf8(object), "OBJ6");

  // The server's failures, and an empty config object, are failures that leave the out texts alone.
  struct Failure {
    const char* what;
    drivedb::test::FaultRule rule;
    bool definition;
  } failures[] = {
      {"definition refused", {.operation = "GetDeviceDefinition", .hr = E_FAIL}, true},
      {"config object refused", {.operation = "GetGenericData", .argEquals = {{1, "3013"}}, .hr = E_FAIL}, false},
      {"config object empty", {.operation = "GetGenericData", .argEquals = {{1, "3013"}}, .hr = S_OK}, false},
  };
  for (const Failure& f : failures) {
    control().AddFault(f.rule);
    CString text = u"x";
    EXPECT_EQ(f.definition ? model.GetPortDefinition(kTreeWorking, 5, text)
                           : model.GetPortConfigObject(kTreeWorking, 5, text),
              0)
        << f.what;
    EXPECT_EQ(Utf8(text), "x") << f.what;
  }
}

TEST_F(PortDefinitionsTest, StoringAConfigObjectKeepsTheTextOrLeavesTheServersObject) {
  CDriveInterface& model = BoundModel();
  const LONG drive = NewStandardDrive(model);
  model.SetPortSchemaInstance(2, drive, kTreeCache);
  control().ClearCalls();
  // An empty text for a port with an instance keeps the database's object: success, nothing written.
  EXPECT_EQ(model.SetPortConfigObject(kTreeCache, 2, CString()), 1);
  EXPECT_TRUE(control().Calls().empty());
  // Without instance the kept text of the tree's kind takes it, an empty one included.
  model.SetPortConfigObject(kKindStoredWorking, 4, u"old");
  EXPECT_EQ(model.SetPortConfigObject(kTreeEnglish, 4, CString()), 1);
  EXPECT_TRUE(model.m_csPortConfigObject[4].IsEmpty());
  EXPECT_EQ(model.SetPortConfigObject(kTreeWorking, 4, u"new"), 1);
  EXPECT_EQ(Utf8(model.m_csPortConfigObject[4]), "new");
  EXPECT_EQ(model.SetPortConfigObject(kTreeCache, 4, u"cache"), 1);
  EXPECT_EQ(Utf8(model.m_csCachePortConfigObject[4]), "cache");
  for (int tree : {2, 0, 8}) EXPECT_EQ(model.SetPortConfigObject(tree, 4, u"x"), 0) << tree;
  // A text for a port with an instance goes to the server, which waits for the model's writing of it.
  EXPECT_EQ(model.SetPortConfigObject(kTreeCache, 2, u"text"), 0);
}

TEST_F(PortDefinitionsTest, OnlyADeviceWithBothNetworkChannelsIsDualPort) {
  CDriveInterface& model = BoundModel();
  LONG adapter = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 160, 128, 0, 1, 1, &adapter), S_OK);
  const LONG drive = NewStandardDrive(model);
  control().ClearCalls();
  EXPECT_EQ(model.IsDeviceDualPort(0), 0);
  EXPECT_EQ(model.IsDeviceDualPort(-3), 0);
  EXPECT_TRUE(control().Calls().empty());
  EXPECT_EQ(model.IsDeviceDualPort(adapter), 1);
  EXPECT_EQ(model.IsDeviceDualPort(drive), 0);
  control().AddFault({.operation = "GetDeviceAttribute"});
  EXPECT_EQ(model.IsDeviceDualPort(adapter), 0);
}

}  // namespace
