// The revision choices the model hands the definition dialogs, from the drive database server stand-in: the
// major revisions, the minor revisions of one major and their range, for a drive, a rating-coded drive and
// the communication module of a multi-drive module. The order of a list and majors above 255 are covered with
// the list choices themselves (list_choices_tests.cpp): the stand-in lists revisions in ascending order and
// knows no major above 255.
#include "drive_config_fixture.h"

namespace {

using model_test::DriveCodes;
using model_test::Utf8;

// Puts three questions to the model (the major revisions, the minors of one major and their range)
// and compares the answers with a small catalogue loaded before each test. Ask runs all three with
// marked starting values, so replaced, appended and untouched outputs can be told apart. The tests
// then look at the server's call record to see which list was read: the plain one for a drive, the
// rating one for a rating-coded drive or the peripheral one for a communication module.
class ModelHostRevisionTest : public model_test::DriveConfigFixture {
 protected:
  void SetUp() override {
    DriveConfigFixture::SetUp();
    // Family 21 and the rating-coded family 144 get the same revisions, so their choices must
    // agree although they come from different server calls.
    LoadCatalogue(Family(21, "0", "2.1 2.3 3.0 5.2") + Family(0, "32", "4.2 4.7") +
                  "<Template id=\"R\" family=\"144\"><Rating code=\"11\"/></Template><Database template=\"R\" "
                  "config=\"4\" languages=\"0\" revisions=\"2.1 2.3 3.0 5.2\" ratings=\"11\"/>");
  }

  struct Choices {
    int majorsResult;
    std::string majors;
    int minorsResult;
    std::string minors;
    int rangeResult, lowest, highest;
  };

  static Choices Ask(CDriveInterface& model, int major, int tree = kTreeWorking) {
    Choices choices;
    // Still there after a failed list, while a family without databases replaces it with an empty
    // text.
    CString majors = u"untouched";
    choices.majorsResult = model.GetHostMajorRevisionList(majors, tree);
    choices.majors = Utf8(majors);
    CString minors = u"9;";  // the minors are appended
    choices.minorsResult = model.GetHostMinorRevisionList(major, minors, tree);
    choices.minors = Utf8(minors);
    // A value no answer contains. A failed range writes 1 and 1, so -5 must not survive in either
    // case.
    choices.lowest = -5;
    choices.highest = -5;
    choices.rangeResult = model.GetHostMinorRevisionRange(major, &choices.lowest, &choices.highest, tree);
    return choices;
  }
};

TEST_F(ModelHostRevisionTest, ChoicesOfTheDriveOrOfItsCommunicationModule) {
  struct Case {
    const char* what;
    DriveCodes drive;
    bool multiDrive;
    int major;
    Choices expected;
    const char* list;
    bool bracketed;
  };
  // Major 3 exists only as 3.0, so the majors leave it out while its minors still give 0. For
  // major 4, which family 21 lacks, the minor list succeeds with nothing added but the range
  // fails.
  const Case cases[] = {
      {"majors with a minor above 0", {1, 0, 21, 0, 2, 1}, false, 2, {1, "2;5;", 1, "9;1;3;", 1, 1, 3},
       "GetRevisionList", true},
      {"a major listed only with minor 0", {1, 0, 21, 0, 2, 1}, false, 3, {1, "2;5;", 1, "9;0;", 1, 0, 0},
       "GetRevisionList", true},
      {"a major not listed", {1, 0, 21, 0, 2, 1}, false, 4, {1, "2;5;", 1, "9;", 0, 1, 1}, "GetRevisionList", true},
      {"a family without databases", {1, 0, 99, 0, 2, 1}, false, 2, {1, "", 1, "9;", 0, 1, 1}, "GetRevisionList",
       true},
      {"rating-coded", {1, 0, 144, 4, 2, 1}, false, 2, {1, "2;5;", 1, "9;1;3;", 1, 1, 3}, "GetRevisionListRating",
       true},
      {"the communication module of a multi-drive module", {1, 0, 21, 0, 2, 1}, true, 4,
       {1, "4;", 1, "9;2;7;", 1, 2, 7}, "GetPeripheralRevisionList", false},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = ModelWithDrive(c.drive);
    if (c.multiDrive) {
      model.m_bUsesConnectedCommModule = 1;
      model.m_nConnectedCommModulePort = 5;
      LONG adapter = 0;
      // This adapter, family 0 and config 32, turns the majors from "2;5;" of the drive into "4;".
      ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 32, 0, 4, 2, &adapter), S_OK);
      model.SetPortSchemaInstance(5, adapter, kTreeWorking);
    }
    // Cleared after the setup, so the calls counted below are those of Ask.
    control().ClearCalls();
    const Choices choices = Ask(model, c.major);
    EXPECT_EQ(choices.majorsResult, c.expected.majorsResult) << c.what;
    EXPECT_EQ(choices.majors, c.expected.majors) << c.what;
    EXPECT_EQ(choices.minorsResult, c.expected.minorsResult) << c.what;
    EXPECT_EQ(choices.minors, c.expected.minors) << c.what;
    EXPECT_EQ(choices.rangeResult, c.expected.rangeResult) << c.what;
    EXPECT_EQ(std::make_pair(choices.lowest, choices.highest), std::make_pair(c.expected.lowest, c.expected.highest))
        << c.what;
    // One list call for each of the three questions: no answer is reused for the next.
    EXPECT_EQ(control().Calls(c.list).size(), 3u) << c.what;
    EXPECT_TRUE(CalledInBracket(model, c.list, c.bracketed)) << c.what;
  }
}

TEST_F(ModelHostRevisionTest, AFailedListFailsEveryChoice) {
  CDriveInterface& model = ModelWithDrive({1, 0, 21, 0, 2, 1});
  // The fault has to last for all three questions, hence no limit on its uses.
  control().AddFault({.operation = "GetRevisionList", .hr = E_FAIL, .times = -1});
  const Choices choices = Ask(model, 2);
  EXPECT_EQ(choices.majorsResult, 0);
  EXPECT_EQ(choices.majors, "untouched");
  EXPECT_EQ(choices.minorsResult, 0);
  EXPECT_EQ(choices.minors, "9;");
  EXPECT_EQ(choices.rangeResult, 0);
  EXPECT_EQ(std::make_pair(choices.lowest, choices.highest), std::make_pair(1, 1));
  // The failure path must close the bracket as well, or the depth would stay above 0.
  EXPECT_EQ(BracketDepthNow(model), 0);

  // The cache's drive is asked about for tree 3.
  control().ClearFaults();
  // The working tree keeps family 21, so a call of the rating list proves that the cache's drive
  // was used.
  SetDrive(model, kTreeCache, {1, 0, 144, 4, 2, 1});
  control().ClearCalls();
  EXPECT_EQ(Ask(model, 5, kTreeCache).minors, "9;2;");
  EXPECT_EQ(control().Calls("GetRevisionListRating").size(), 3u);
}

}  // namespace
