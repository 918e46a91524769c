// The cache tree and its English copy with the real drive database stand-in: a revision the database lacks,
// the rating and configuration codes taken from the working tree or the new instance, the cache's own
// communication module at the revision that exists, in English where the workstation's language lacks it (and
// the box that says so when none has it), the working tree taking a cache over, and a copy of the working tree
// that fails without leaving instances behind.
#include <optional>
#include <string>
#include <vector>

#include "kpl/test/driver.h"
#include "drive_config_fixture.h"

namespace {

using drivedb::test::CallRecord;
using drivedb::test::FaultRule;

class CacheTest : public model_test::DriveConfigFixture {
 protected:
  void SetUp() override {
    DriveConfigFixture::SetUp();
    kpl::test::driver().install([this](kpl::test::Session& session) {
      boxes_.push_back(session.info());
      session.answer(IDOK);
    });
  }
  void TearDown() override {
    kpl::test::driver().clear();
    DriveConfigFixture::TearDown();
  }

  // The rating-coded drive 144/4 at 3.1 with the node adapter 0/3 at port 2 at the revision given.
  CDriveInterface& RatedDrive(int nCommMajor, int nCommMinor) {
    CDriveInterface& model = ModelWithDrive({1, 0, 144, 4, 3, 1});
    model.m_nDeviceRatingCode = 22;
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nConnectedCommModuleConfigCode = 3;
    model.m_nConnectedCommModulePort = 2;
    model.SetCommModuleRevision(nCommMajor, nCommMinor, kTreeWorking);
    return model;
  }
  bool Valid(CDriveInterface& model, int si) {
    LONG valid = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->IsValidSchemaInstance(si, &valid), S_OK);
    return valid != 0;
  }

  std::vector<kpl::test::ModalInfo> boxes_;
};

TEST_F(CacheTest, TheCacheBuilders) {
  enum Form { kConfigForm, kRatingForm };
  struct Case {
    const char* what;
    int commMajor, commMinor;
    Form form;
    int major, minor, code, options;
    int returned, result;
    int configUsed, ratingAfter;  // the creation's configuration code, the cache's rating afterwards
    int commMajorAfter, commMinorAfter;
    bool box;
  };
  const Case cases[] = {
      {"a revision missing in the database", 2, 2, kRatingForm, 9, 9, 0, 0, 1, 101, -1, -1, 2, 2, false},
      {"the rating form takes the working tree's configuration code", 2, 2, kRatingForm, 3, 1, 23, 0, 1, 200, 4,
       23, 2, 2, false},
      {"rating code 0: the instance's active rating", 2, 2, kRatingForm, 3, 1, 0, 0, 1, 200, 4, 11, 2, 2, false},
      {"the configuration form", 2, 2, kConfigForm, 3, 1, 8, 0, 1, 200, 8, 11, 2, 2, false},
      {"a working comm module at x.0 takes the default revision first", 2, 0, kConfigForm, 3, 1, 4, 0, 1, 200, 4,
       11, 2, 2, false},
      {"a comm module only at another revision", 1, 5, kConfigForm, 3, 1, 4, 0, 1, 200, 4, 11, 2, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    CDriveInterface& model = RatedDrive(c.commMajor, c.commMinor);
    // A cache made before, which a missing revision must leave alone.
    LONG previous = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &previous), S_OK);
    model.m_nCachePortSchemaInstance[0] = previous;
    model.m_nCacheDeviceFamilyCode = 20;
    control().ClearCalls();

    int host = -1;
    int english = -1;
    int result = -1;
    const int returned = c.form == kRatingForm
                             ? model.CreateNewCacheEnglish(c.major, c.minor, c.code, c.options, &host, &english, &result)
                             : model.CreateNewCacheEnglish(c.major, c.minor, c.code, &host, &english, &result);
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(boxes_.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes_[0].caption, u"Unrecognized Comm Module");
      EXPECT_EQ(boxes_[0].text, u"Could not find database for connected comm module\nrevision 1.005 in port 2.\n\n"
                                u"Using revision 2.002 instead.");
      EXPECT_EQ(boxes_[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
      EXPECT_EQ(boxes_[0].owner, model.GetMainWindowHandle());
    }
    EXPECT_EQ(model.m_nConnectedCommModuleMajorRev, c.commMajorAfter);
    EXPECT_EQ(model.m_nConnectedCommModuleMinorRev, c.commMinorAfter);
    if (c.result == 101) {
      EXPECT_EQ(host, 0);
      EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), previous);
      EXPECT_EQ(model.m_nCacheDeviceFamilyCode, 20);
      EXPECT_TRUE(Valid(model, previous));
      EXPECT_TRUE(control().Calls("ExternalCreateSchemaInstanceRating").empty());
    } else {
      EXPECT_FALSE(Valid(model, previous));  // the previous cache is deleted first
      const auto hosts = control().Calls("ExternalCreateSchemaInstanceRating");
      ASSERT_GE(hosts.size(), 1u);
      EXPECT_EQ(hosts[0].inputs.at(3), std::to_string(c.configUsed));
      EXPECT_EQ(hosts[0].bracketDepth, 1);
      EXPECT_EQ(host, model.GetHostSchemaInstance(kTreeCache));
      EXPECT_GT(host, 0);
      EXPECT_EQ(english, model.GetPortSchemaInstance(0, kTreeEnglishCache));
      EXPECT_GT(english, 0);
      EXPECT_EQ(model.m_nCacheDeviceConfigCode, c.configUsed);
      EXPECT_EQ(model.m_nCacheDeviceRatingCode, c.ratingAfter);
      LONG rating = 0, options = 0;
      EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetActiveRating(host, &rating, &options), S_OK);
      EXPECT_EQ(model.m_nCacheDeviceRatingOptions, options);
      // The cache's own communication module at port 2, attached to its drive.
      const int commModule = model.GetPortSchemaInstance(2, kTreeCache);
      EXPECT_GT(commModule, 0);
      EXPECT_EQ(PortInstance(model, host, 2), commModule);
      EXPECT_EQ(model.m_nCacheConnectedCommModuleMajorRev, 2);
      EXPECT_EQ(model.m_nCacheConnectedCommModuleMinorRev, 2);
      // The revisions the cache's comm module was asked at, in order.
      std::string asked;
      for (const CallRecord& call : control().Calls("ExternalCreateSchemaInstanceV2"))
        if (call.inputs.at(7) == std::to_string(host)) {
          EXPECT_EQ(call.suppressErrors, 1);
          asked += (asked.empty() ? "" : " ") + call.inputs.at(5) + "." + call.inputs.at(6);
        }
      EXPECT_EQ(asked, c.box ? "1.5 2.2" : "2.2");
    }
    model_.reset();
  }
}

TEST_F(CacheTest, ACacheBuilderStopsAtTheFirstFailure) {
  struct Case {
    const char* what;
    FaultRule fault;
    int result, lastError;
  };
  const Case cases[] = {
      {"the drive cannot be made", {.operation = "ExternalCreateSchemaInstanceRating"}, 103, kModelOK},
      {"its rating cannot be read", {.operation = "GetActiveRating"}, 103, kModelOK},
      {"no comm module at any revision", {.operation = "ExternalCreateSchemaInstanceV2", .times = 2}, 100,
       kErrorCreatingCommModule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = RatedDrive(1, 5);
    control().AddFault(c.fault);
    int host = -1, result = -1;
    EXPECT_EQ(model.CreateNewCacheRating(3, 1, 0, 0, &host, &result), 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(model.GetLastErrorCode(), c.lastError);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeCache), 0);
    control().ClearFaults();
    model_.reset();
  }
}

// On a workstation of another language the cache's communication module is asked in that language first, then in
// English at the same revision: a revision whose database exists in English only (adapter 0/3 at 2.2) stays the
// module the project holds, and only a revision no language has falls back to the default revision, with the box.
TEST_F(CacheTest, TheCacheCommModuleKeepsItsRevisionWhenOnlyEnglishHasIt) {
  struct Case {
    const char* what;
    int language;  // the workstation's (the drive is in it too)
    int commMajor, commMinor;
    const char* asked;  // language:revision of each creation of the cache's comm module, in order
    int languageAfter, commMajorAfter, commMinorAfter;
    bool box;
  };
  const Case cases[] = {
      {"German, a revision English alone has", 4, 2, 2, "4:2.2 0:2.2", 0, 2, 2, false},
      {"German, a revision German has", 4, 1, 1, "4:1.1", 4, 1, 1, false},
      {"German, a revision nobody has", 4, 1, 5, "4:1.5 0:1.5 4:1.1", 4, 1, 1, true},
      {"English, a revision English has", 0, 2, 2, "0:2.2", 0, 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    CDriveInterface& model = RatedDrive(c.commMajor, c.commMinor);
    model.m_nDeviceLanguageCode = c.language;
    model.SetDeviceLanguageCode(c.language, kTreeWorking);
    control().ClearCalls();

    int host = -1;
    int english = -1;
    int result = -1;
    ASSERT_EQ(model.CreateNewCacheEnglish(3, 1, 0, 0, &host, &english, &result), 1);
    EXPECT_EQ(result, 200);
    EXPECT_EQ(boxes_.size(), c.box ? 1u : 0u);
    std::string asked;
    for (const CallRecord& call : control().Calls("ExternalCreateSchemaInstanceV2"))
      if (call.inputs.at(7) == std::to_string(host))
        asked += (asked.empty() ? "" : " ") + call.inputs.at(1) + ":" + call.inputs.at(5) + "." + call.inputs.at(6);
    EXPECT_EQ(asked, c.asked);
    // Neither tree's comm module changed revision unless no language has it.
    EXPECT_EQ(model.m_nConnectedCommModuleMajorRev, c.commMajorAfter);
    EXPECT_EQ(model.m_nConnectedCommModuleMinorRev, c.commMinorAfter);
    EXPECT_EQ(model.m_nCacheConnectedCommModuleMajorRev, c.commMajorAfter);
    EXPECT_EQ(model.m_nCacheConnectedCommModuleMinorRev, c.commMinorAfter);
    const int commModule = model.GetPortSchemaInstance(2, kTreeCache);
    ASSERT_GT(commModule, 0);
    EXPECT_EQ(PortInstance(model, host, 2), commModule);
    EXPECT_EQ(model.GetDeviceLanguageCode(kTreeCache, 2), c.languageAfter);
    model_.reset();
  }
}

}  // namespace
