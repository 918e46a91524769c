// The working tree built from its stored device definitions, where it meets the peripheral addition: a made
// instance is added at its port (attached to the host, its name kept, its record cleared), a host whose
// revision had to change brings the host module's revision along, and a device without database is reported
// by the name recorded for its port.
#include "drive_config_fixture.h"
#include "host_bound_model_fixture.h"

namespace {

using model_test::Utf8;

class TreeFromDefinitionsTest : public model_test::DriveConfigFixture {};

TEST_F(TreeFromDefinitionsTest, MadeInstancesAreAddedAndAChangedHostRevisionReachesTheHostModule) {
  CDriveInterface& model = BoundModel();
  SetDrive(model, kTreeWorking, {.brand = 1, .language = 0, .family = 20, .config = 0, .major = 9, .minor = 9});
  model.SetPortDefinition(kKindStoredWorking, 0, Key(model, {.family = 20, .config = 0, .major = 9, .minor = 9}));
  model.SetPortDefinition(kKindStoredWorking, 5,
                          Key(model, {.family = 0, .config = 9, .major = 2, .minor = 2}));
  model.SetPortName(kTreeWorking, 5, u"Adapter");
  module.minor = 7;
  module.typeDefinition.major = 8;

  int changed = -1;
  ASSERT_EQ(model.UpdateTreeFromDeviceDefinitions(kTreeWorking, &changed, 1), 1);
  EXPECT_EQ(changed, 1);
  const LONG host = model.GetPortSchemaInstance(0, kTreeWorking);
  const LONG adapter = model.GetPortSchemaInstance(5, kTreeWorking);
  ASSERT_GT(host, 0);
  ASSERT_GT(adapter, 0);
  // The host is the default revision's drive, and the host module follows it.
  EXPECT_EQ(std::make_pair(model.m_nDeviceFWMajorRev, model.m_nDeviceFWMinorRev), std::make_pair(3, 1));
  EXPECT_EQ(module.minor, 1);
  EXPECT_EQ(module.typeDefinition.major, 3);
  EXPECT_EQ(module.applies, 1);
  // The adapter is attached to it, keeps its port's name, and its kept key is given up.
  EXPECT_EQ(PortInstance(model, host, 5), adapter);
  CString name;
  model.GetPortName(kTreeWorking, 5, name);
  EXPECT_EQ(Utf8(name), "Adapter");
  EXPECT_TRUE(model.m_csPortDeviceDefinition[5].IsEmpty());
  EXPECT_TRUE(model.m_csPortDeviceDefinition[0].IsEmpty());
  CcvInfo record;
  ASSERT_EQ(model.GetPortCcvInfo(5, record, kTreeWorking), 1);
  EXPECT_EQ(record, CcvInfo());
  EXPECT_EQ(model.GetLastErrorCode(), kModelOK);
}

class TreeFromDefinitionsHostTest : public model_test::HostBoundModelTest {};

TEST_F(TreeFromDefinitionsHostTest, ADeviceWithoutDatabaseIsReportedByItsRecordedName) {
  project_->importing = true;  // the messages are collected for the import's report
  CDriveInterface& model = HostBoundModel();
  model.m_csPortDeviceName[3] = u"Converter";
  DriveIdentityRecord record;
  model.BuildDriveIdentityRecord(1, 0, 255, 1, 0, 9, 9, &record);
  CString key;
  ASSERT_EQ(FormatDriveIdentity(&record, key), 1);
  model.SetPortDefinition(kKindStoredWorking, 3, key);

  int changed = -1;
  ASSERT_EQ(model.UpdateTreeFromDeviceDefinitions(kTreeWorking, &changed, 0), 1);
  EXPECT_NE(Utf8(model.m_csImportErrors).find("Peripheral Converter at port 3 revision 9.009 was not found."),
            std::string::npos)
      << Utf8(model.m_csImportErrors);
  int failed = -1;
  EXPECT_EQ(model.GetFailedPort(&failed), 1);
  EXPECT_EQ(failed, 0);  // the drive's port, left without device, is what the caller reads last
  CString name;
  EXPECT_EQ(model.GetPortDeviceName(3, name), 1);
  EXPECT_EQ(Utf8(name), "Converter");
  EXPECT_EQ(model.GetPortDeviceName(15, name), 0);
}

}  // namespace
