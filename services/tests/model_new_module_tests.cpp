// A module new in the project with the real drive database stand-in: the default revision it is given, its
// stop where a module without extended properties has no module-level data, and its working tree made from
// the cached identity (rating-coded drives, a failed creation, a module behind a communication module, the
// embedded controller).
#include <string>
#include <vector>

#include "drive_config_fixture.h"

namespace {

using drivedb::test::CallRecord;

class NewModuleTest : public model_test::DriveConfigFixture {};

TEST_F(NewModuleTest, TheDefaultRevisionIsChosenAndPutBackWhenTheModuleDataIsMissing) {
  struct Case {
    const char* what;
    model_test::DriveCodes drive;
    size_t revisionLists;  // the validity check, then one list per default revision looked for
    int languageAfter;
  };
  const Case cases[] = {
      {"a valid revision stays", {1, 0, 20, 1, 3, 1}, 1, 0},
      {"an unknown revision", {1, 0, 20, 1, 9, 9}, 2, 0},
      // No French database: the English default is taken, and the language stays English.
      {"an unknown revision in French", {1, 1, 20, 1, 9, 9}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = ModelWithDrive(c.drive);
    control().ClearCalls();
    EXPECT_EQ(model.CreateNewModule(), 0);
    // The fake module keeps no extended properties: the module-level data cannot be read, the road stops
    // there with 105.
    EXPECT_EQ(model.GetLastErrorCode(), kErrorLoadingModuleData);
    EXPECT_EQ(model.IsNewModule(), 1);
    EXPECT_EQ(model.m_bModelLoaded, 0);
    EXPECT_EQ(model.GetMajorRevision(kTreeWorking, 0), c.drive.major);
    EXPECT_EQ(model.GetMinorRevision(kTreeWorking, 0), c.drive.minor);
    EXPECT_EQ(model.m_nDeviceLanguageCode, c.languageAfter);
    EXPECT_EQ(control().Calls("GetRevisionList").size(), c.revisionLists);
    EXPECT_TRUE(control().Calls("ExternalCreateSchemaInstance").empty());
    EXPECT_TRUE(control().Calls("ExternalCreateSchemaInstanceRating").empty());
    EXPECT_EQ(module.applies, 0);
    model_.reset();
  }
}

TEST_F(NewModuleTest, TheDefaultTreeIsMadeFromTheCachedIdentity) {
  struct Case {
    const char* what;
    LONG productType;
    LONG productCode;
    model_test::DriveCodes drive;
    int rating, options;
    bool failCreation;
    const char* hostCreation;  // the operation that made the host, "" none
    int ratingAfter, optionsAfter;
    int lastError;
    bool staticAssembly;
  };
  const Case cases[] = {
      {"a standard drive", 110, 0x0114, {1, 0, 20, 1, 3, 1}, 0, 0, false, "ExternalCreateSchemaInstance", 0, 0,
       kModelOK, false},
      {"a rating-coded drive, rating 0", 110, 0x0114, {1, 0, 144, 4, 3, 1}, -1, -1, false,
       "ExternalCreateSchemaInstanceRating", 11, 0, kModelOK, false},
      {"a rating-coded drive, rating given", 110, 0x0114, {1, 0, 144, 4, 3, 1}, 22, 0, false,
       "ExternalCreateSchemaInstanceRating", 22, 0, kModelOK, false},
      {"a failed creation", 110, 0x0114, {1, 0, 20, 1, 3, 1}, 0, 0, true, "ExternalCreateSchemaInstance", 0, 0,
       kErrorCreatingHostDevice, false},
      {"behind a communication module", 136, 0x8C00, {1, 0, 20, 1, 3, 1}, 0, 0, false, "", 0, 0, kModelOK, false},
      {"the embedded controller", 125, 0x0114, {1, 0, 60, 0, 2, 1}, 0, 0, false, "ExternalCreateSchemaInstance", 0,
       0, kModelOK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    module.productType = c.productType;
    module.productCode = c.productCode;
    CDriveInterface& model = ModelWithDrive(c.drive);
    model.m_nDeviceRatingCode = c.rating;
    model.m_nDeviceRatingOptions = c.options;
    // The communication module beside the drive: the node adapter at port 2, or the multi-drive adapter at 4.
    model.m_nConnectedCommModulePort = c.productType == 136 ? 4 : 2;
    model.SetCommModuleRevision(2, 2, kTreeWorking);
    if (c.failCreation) control().AddFault({.operation = c.hostCreation});
    control().ClearCalls();

    // The tree is made and its online notifications started: 1, unless the host could not be created.
    EXPECT_EQ(model.CreateDefaultObjectTree(), c.failCreation ? 0 : 1);
    EXPECT_EQ(model.GetLastErrorCode(), c.lastError);
    const std::vector<CallRecord> hosts = control().Calls(c.hostCreation);
    const std::string other = std::string(c.hostCreation) == "ExternalCreateSchemaInstance"
                                  ? "ExternalCreateSchemaInstanceRating"
                                  : "ExternalCreateSchemaInstance";
    EXPECT_TRUE(control().Calls(other).empty());
    LONG host = 0;
    if (*c.hostCreation != 0) {
      ASSERT_EQ(hosts.size(), 1u);
      EXPECT_EQ(hosts[0].bracketDepth, 1);
      EXPECT_EQ(hosts[0].suppressErrors, 1);
      if (std::string(c.hostCreation) == "ExternalCreateSchemaInstanceRating") {
        EXPECT_EQ(hosts[0].inputs.at(4), std::to_string(c.rating < 0 ? 0 : c.rating));
        EXPECT_EQ(hosts[0].inputs.at(5), "0");
      }
      if (!c.failCreation) host = std::stol(hosts[0].outputs.at(0));
    } else {
      EXPECT_TRUE(control().Calls("ExternalCreateSchemaInstanceRating").empty());
    }
    EXPECT_EQ(model.m_nDeviceRatingCode, c.ratingAfter);
    EXPECT_EQ(model.m_nDeviceRatingOptions, c.optionsAfter);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), host);
    // The default tree is asked for in every case, with the host made (0 when none).
    const auto paths = control().Calls("SetPath");
    if (host > 0) {
      ASSERT_FALSE(paths.empty());
      EXPECT_EQ(paths.back().inputs.at(0), std::to_string(host));
    }
    if (c.productType != 125) {
      const auto commModules = control().Calls("ExternalCreateSchemaInstanceV2");
      ASSERT_FALSE(commModules.empty());
      EXPECT_EQ(commModules.back().inputs.back(), std::to_string(host));
    }
    const auto assemblies = control().Calls("SetActiveSANumber");
    ASSERT_EQ(assemblies.size(), c.staticAssembly ? 1u : 0u);
    if (c.staticAssembly) { EXPECT_EQ(assemblies[0].inputs.at(0), std::to_string(host)); }
    model_.reset();
    control().ClearFaults();
  }
}

TEST_F(NewModuleTest, ARatingThatCannotBeReadStopsTheDefaultTree) {
  CDriveInterface& model = ModelWithDrive({1, 0, 144, 4, 3, 1});
  model.m_nDeviceRatingCode = 0;
  control().AddFault({.operation = "GetActiveRating"});
  control().ClearCalls();
  EXPECT_EQ(model.CreateDefaultObjectTree(), 0);
  EXPECT_TRUE(control().Calls("ExternalCreateSchemaInstanceV2").empty());  // the tree was not asked for
  // The server's dialogs are switched back on.
  const auto writes = control().Calls("SetGenericData");
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes.back().inputs.at(1), "1043");
  EXPECT_EQ(writes.back().inputs.at(3), "0");
}

}  // namespace
