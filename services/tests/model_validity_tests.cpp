// Revision, configuration-code and rating-code validity of the model bound to the drive database server
// stand-in: which list each check asks for and inside which bracket, the English retry of the checks, the
// communication module's code of a multi-drive module, the valid codes and their defaults, the default
// revision with its ceilings, the code of a new revision, and lists the readers refuse.
#include <functional>
#include <string>

#include "drive_config_fixture.h"

namespace {

using model_test::DriveCodes;

// The six numbers of a DriveCodes value read brand, language, family, configuration code, major
// and minor revision: {1, 4, 20, 1, 2, 3} is device 20/1 at 2.3 in language 4, German. Language 0
// is English. The checks here return 1 when the lookup worked and give their verdict through the
// valid output, so an unlisted code is result 1 with valid 0, while result 0 means that the
// question itself failed.
class ModelValidityTest : public model_test::DriveConfigFixture {
 protected:
  // A multi-drive module whose communication module (an 0/32 adapter at 2.2) sits at port 5.
  CDriveInterface& MultiDriveModel() {
    CDriveInterface& model = ModelWithDrive({1, 0, 20, 0, 3, 1});
    // Flag and port belong together: the flag sends the checks to the communication module instead
    // of the drive, and the port says where that module is found. The adapter is a real schema
    // instance, so its codes are read from the server and not from a stored key.
    model.m_bUsesConnectedCommModule = 1;
    model.m_nConnectedCommModulePort = 5;
    LONG adapter = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 32, 0, 2, 2, &adapter), S_OK);
    model.SetPortSchemaInstance(5, adapter, kTreeWorking);
    return model;
  }
};

TEST_F(ModelValidityTest, TheTreesRevisionIsLookedUpInItsDevicesList) {
  struct Case {
    const char* what;
    DriveCodes drive;
    int valid;
    const char* list;
    bool bracketed;
  };
  const Case cases[] = {
      {"listed", {1, 0, 20, 1, 3, 1}, 1, "GetRevisionList", true},
      {"not listed", {1, 0, 20, 1, 2, 9}, 0, "GetRevisionList", true},
      {"not listed in German", {1, 4, 20, 1, 2, 3}, 0, "GetRevisionList", true},
      {"rating-coded", {1, 0, 144, 4, 3, 1}, 1, "GetRevisionListRating", true},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = ModelWithDrive(c.drive);
    control().ClearCalls();
    // The 7 is a value that no check returns, so the comparison below also proves that the output
    // was written.
    int valid = 7;
    EXPECT_EQ(model.IsRevisionValid(&valid, kTreeWorking), 1) << c.what;
    EXPECT_EQ(valid, c.valid) << c.what;
    EXPECT_TRUE(CalledInBracket(model, c.list, c.bracketed)) << c.what;
    // The fault is used up by the next call of that operation. The failed lookup has to return 0,
    // overwrite the earlier verdict with 0 and still close the bracket it opened, which is why the
    // depth is read afterwards.
    control().AddFault({.operation = c.list, .hr = E_FAIL});
    EXPECT_EQ(model.IsRevisionValid(&valid, kTreeWorking), 0) << c.what;
    EXPECT_EQ(valid, 0) << c.what;
    EXPECT_EQ(BracketDepthNow(model), 0) << c.what;
  }

  // A multi-drive module checks its communication module's revision, without a bracket.
  CDriveInterface& model = MultiDriveModel();
  control().ClearCalls();
  int valid = 0;
  EXPECT_EQ(model.IsRevisionValid(&valid, kTreeWorking), 1);
  EXPECT_EQ(valid, 1);
  EXPECT_TRUE(CalledInBracket(model, "GetPeripheralRevisionList", false));
  // The question carries the adapter's brand, language, family 0 and code 32, not the drive's
  // 20/0. The revision is not part of it: 2.2 is looked up in the list that comes back.
  EXPECT_EQ(control().Calls("GetPeripheralRevisionList").at(0).inputs, (std::vector<std::string>{"1", "0", "0", "32"}));
}

TEST_F(ModelValidityTest, ConfigCodeChecksRetryInEnglish) {
  struct Case {
    const char* what;
    DriveCodes drive;
    int major, minor, code;
    int valid, defaultCode;
    std::vector<std::string> languagesAsked;
  };
  // Code -1 stands for the tree's own code and revision 0.0 for its own revision. The default is
  // written only when the code is not valid: code 7 is missing from the list, so the default turns
  // from 99 into the first listed code, 0. With an empty list there is no first code and it
  // becomes -1. An empty list in another language is asked for again in language 0, as the last
  // two cases show.
  const Case cases[] = {
      {"the tree's own code", {1, 0, 20, 1, 3, 1}, 0, 0, -1, 1, 99, {"0"}},
      {"a listed code leaves the default", {1, 0, 20, 1, 3, 1}, 0, 0, 0, 1, 99, {"0"}},
      {"an unlisted code gets the first", {1, 0, 20, 1, 3, 1}, 0, 0, 7, 0, 0, {"0"}},
      {"the revision asked", {1, 0, 20, 1, 3, 1}, 2, 3, 1, 1, 99, {"0"}},
      {"an empty list", {1, 0, 20, 1, 3, 1}, 9, 9, 1, 0, -1, {"0"}},
      {"German 2.3 has no list: English", {1, 4, 20, 1, 2, 3}, 0, 0, 1, 1, 99, {"4", "0"}},
      {"French has no databases at all", {1, 1, 20, 1, 3, 1}, 0, 0, 5, 0, 0, {"1", "0"}},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = ModelWithDrive(c.drive);
    control().ClearCalls();
    int valid = 7;
    int defaultCode = 99;
    EXPECT_EQ(model.IsConfigCodeValid(c.major, c.minor, c.code, &defaultCode, &valid, kTreeWorking), 1) << c.what;
    EXPECT_EQ(valid, c.valid) << c.what;
    EXPECT_EQ(defaultCode, c.defaultCode) << c.what;
    std::vector<std::string> languages;
    // Input 1 of the call is the language, so this collects one entry for each question in the
    // order asked. German at 2.3 gives "4", "0"; an English drive gives a single "0", even at 9.9
    // where the list is empty.
    for (const auto& call : control().Calls("GetConfigCodeList")) languages.push_back(call.inputs.at(1));
    EXPECT_EQ(languages, c.languagesAsked) << c.what;
    EXPECT_TRUE(CalledInBracket(model, "GetConfigCodeList", true)) << c.what;
  }
  CDriveInterface& model = ModelWithDrive({1, 0, 20, 1, 3, 1});
  int valid = 7;
  int defaultCode = 99;
  control().AddFault({.operation = "GetConfigCodeList", .hr = E_FAIL});
  EXPECT_EQ(model.IsConfigCodeValid(0, 0, 1, &defaultCode, &valid, kTreeWorking), 0);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(BracketDepthNow(model), 0);
  // A tree outside 1-5 has no identity: nothing is listed for it.
  EXPECT_EQ(model.IsConfigCodeValid(0, 0, -1, &defaultCode, &valid, 9), 1);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(defaultCode, -1);
  // The question still goes to the server, with zeros for every code, and the empty list that
  // answers it leads to valid 0 and default -1. Since the result is 1, a caller cannot tell a
  // wrong tree number from an unlisted code.
  EXPECT_EQ(control().Calls("GetConfigCodeList").back().inputs,
            (std::vector<std::string>{"0", "0", "0", "0", "0", "0"}));
  // An interface that was never bound to a server reports a failure, not an invalid code.
  CDriveInterface unbound;
  EXPECT_EQ(unbound.IsConfigCodeValid(0, 0, 1, &defaultCode, &valid, kTreeWorking), 0);
}

TEST_F(ModelValidityTest, AMultiDriveModulesCodeIsItsCommunicationModules) {
  CDriveInterface& model = MultiDriveModel();
  struct Case {
    int code;
    int valid;
  };
  // The code in question counts: the tree's own (below 0) and the module's code are valid, another is not.
  for (const Case c : {Case{-1, 1}, Case{32, 1}, Case{7, 0}, Case{0, 0}}) {
    int valid = 7;
    int defaultCode = 99;
    EXPECT_EQ(model.IsConfigCodeValid(0, 0, c.code, &defaultCode, &valid, kTreeWorking), 1) << c.code;
    EXPECT_EQ(valid, c.valid) << c.code;
    // The default is the module's own code 32 whatever code is asked, even for a valid one. That
    // differs from a single drive, where a valid code leaves the default as it was.
    EXPECT_EQ(defaultCode, 32) << c.code;
  }
  // The verdict is a plain comparison with the module's code, so no list is read. Code 0 gets no
  // special meaning: it differs from 32 and is not valid.
  EXPECT_TRUE(control().Calls("GetConfigCodeList").empty());
  // The cache without a port of its own uses the working tree's port and its own stored key there.
  model.SetPortDefinition(kKindStoredCache, 5, Key(model, {1, 0, 0, 9, 2, 2}));
  int valid = 7;
  int defaultCode = 99;
  // The 9 can come only from the key stored for the cache tree. The adapter at port 5 of the
  // working tree has code 32, so reading the wrong tree would give valid 0 and default 32.
  EXPECT_EQ(model.IsConfigCodeValid(0, 0, 9, &defaultCode, &valid, kTreeCache), 1);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(defaultCode, 9);
  // Neither tree has a port, or the port's code is not above 0: a failure.
  model.SetPortDefinition(kKindStoredCache, 5, u"");
  EXPECT_EQ(model.IsConfigCodeValid(0, 0, 9, &defaultCode, &valid, kTreeCache), 0);
  model.m_nConnectedCommModulePort = -1;
  EXPECT_EQ(model.IsConfigCodeValid(0, 0, 32, &defaultCode, &valid, kTreeWorking), 0);
  // These failures still write both outputs, valid 0 and default -1. A configuration list that
  // cannot be read behaves differently and leaves the default untouched.
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(defaultCode, -1);
}

TEST_F(ModelValidityTest, RatingCodeChecksRetryInEnglishWithoutABracket) {
  struct Case {
    const char* what;
    DriveCodes drive;
    int rating;
    int result, valid, defaultCode;
    size_t calls;
  };
  // Here the default starts as the code in question and changes only if the list lacks that code.
  // Code 99 of 144/8 is not listed and gives the first code, 11; with no list at all the default
  // is -1. Family 20 has no rating codes, so 5 stays as the default with valid 0 and the server is
  // not asked. The French drive needs two calls because its first list is empty.
  const Case cases[] = {
      {"listed", {1, 0, 144, 4, 3, 1}, 12, 1, 1, 12, 1},
      {"the tree's own code", {1, 0, 144, 4, 3, 1}, -1, 1, 1, 13, 1},
      {"not listed: the first", {1, 0, 144, 8, 2, 1}, 99, 1, 0, 11, 1},
      {"French has no list: English", {1, 1, 144, 4, 3, 1}, 22, 1, 1, 22, 2},
      {"not rating-coded: nothing asked", {1, 0, 20, 1, 3, 1}, 5, 1, 0, 5, 0},
      {"144/12 has no database", {1, 0, 144, 12, 3, 1}, 5, 1, 0, -1, 1},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = ModelWithDrive(c.drive);
    // This is the code that -1 stands for: the second case comes back with default 13 and is valid
    // because 144/4 lists it.
    model.m_nDeviceRatingCode = 13;
    control().ClearCalls();
    int valid = 7;
    int defaultCode = 99;
    EXPECT_EQ(model.IsRatingCodeValid(0, 0, c.rating, &defaultCode, &valid, kTreeWorking), c.result) << c.what;
    EXPECT_EQ(valid, c.valid) << c.what;
    EXPECT_EQ(defaultCode, c.defaultCode) << c.what;
    EXPECT_EQ(control().Calls("GetRatingCodeList").size(), c.calls) << c.what;
    if (c.calls > 0) {
      EXPECT_TRUE(CalledInBracket(model, "GetRatingCodeList", false)) << c.what;
    }
  }
  CDriveInterface& model = ModelWithDrive({1, 0, 144, 4, 3, 1});
  control().AddFault({.operation = "GetRatingCodeList", .hr = E_FAIL});
  int valid = 7;
  int defaultCode = 99;
  EXPECT_EQ(model.IsRatingCodeValid(0, 0, 12, &defaultCode, &valid, kTreeWorking), 0);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(defaultCode, 12);  // already set to the code in question
}

TEST_F(ModelValidityTest, ValidCodesNeverRetryInEnglishAndKeepPeripheralCodes) {
  LoadCatalogue(Family(0, "3 9", "1.1") + Family(160, "3 9", "1.1") + Family(161, "3 9", "1.1") +
                Family(255, "3 9", "1.1") +
                "<Template id=\"R\" family=\"144\"><Rating code=\"11\"/><Rating code=\"21\"/></Template>"
                "<Database template=\"R\" config=\"4\" languages=\"0\" revisions=\"3.1\" ratings=\"11 21\"/>");
  // The codes all come in as arguments below, so the model needs no particular drive. The
  // catalogue above gives each of the four families the codes 3 and 9 at 1.1, which leaves the
  // family as the only difference between the cases.
  CDriveInterface& model = ModelWithDrive({});
  struct Case {
    int family, code;
    int result, out;
  };
  // A code the family has comes back as it is. For the unlisted 77, families 0, 160 and 255 return
  // 0 and leave the output at 55, because a peripheral code must not be swapped for another one.
  // Family 161 falls back to the first listed code, 3, with result 1.
  const Case cases[] = {
      {0, 9, 1, 9},   {160, 9, 1, 9},  {255, 3, 1, 3},  {161, 9, 1, 9},
      {0, 77, 0, 55}, {160, 77, 0, 55}, {255, 77, 0, 55}, {161, 77, 1, 3},
  };
  for (const Case& c : cases) {
    int out = 55;
    EXPECT_EQ(model.GetValidConfigCode(1, 0, c.family, 1, 1, &out, c.code), c.result) << c.family << "/" << c.code;
    EXPECT_EQ(out, c.out) << c.family << "/" << c.code;
  }
  // The record forms take the record's codes, or the language given; German has no list here.
  DriveIdentityRecord record;
  model.BuildDriveIdentityRecord(1, 0, 161, 9, 0, 1, 1, &record);
  record.nRatingCode = 21;
  int out = 55;
  EXPECT_EQ(model.GetValidConfigCode(record, 1, 1, &out), 1);
  EXPECT_EQ(out, 9);
  record.nFamilyCode = 144;
  record.nConfigCode = 4;
  EXPECT_EQ(model.GetValidRatingCode(record, 3, 1, &out), 1);
  EXPECT_EQ(out, 21);
  // Rating 5 is not among 11 and 21, so the first listed rating, 11, replaces it.
  EXPECT_EQ(model.GetValidRatingCode(1, 0, 144, 4, 3, 1, &out, 5), 1);
  EXPECT_EQ(out, 11);
  EXPECT_TRUE(CalledInBracket(model, "GetConfigCodeList", true));
  EXPECT_TRUE(CalledInBracket(model, "GetRatingCodeList", false));
  // German has no lists here, and no English list is asked for instead.
  control().ClearCalls();
  EXPECT_EQ(model.GetValidRatingCode(record, 4, 3, 1, &out), 1);
  // An empty list is an answer and not a failure: the result is 1 and the code is -1, so a caller
  // has to check the code as well as the result.
  EXPECT_EQ(out, -1);
  record.nFamilyCode = 161;
  record.nConfigCode = 9;
  EXPECT_EQ(model.GetValidConfigCode(record, 4, 1, 1, &out), 1);
  EXPECT_EQ(out, -1);
  // A second question in English would make these counts 2.
  EXPECT_EQ(control().Calls("GetConfigCodeList").size(), 1u);
  EXPECT_EQ(control().Calls("GetRatingCodeList").size(), 1u);

  // A code without a database of its own is looked up in the list, whose failure fails the read.
  control().AddFault({.operation = "GetConfigCodeList", .hr = E_FAIL});
  EXPECT_EQ(model.GetValidConfigCode(1, 0, 161, 1, 1, &out, 77), 0);
  control().AddFault({.operation = "GetRatingCodeList", .hr = E_FAIL});
  EXPECT_EQ(model.GetValidRatingCode(1, 0, 144, 4, 3, 1, &out, 5), 0);
  EXPECT_EQ(BracketDepthNow(model), 0);
  CDriveInterface unbound;
  EXPECT_EQ(unbound.GetValidRatingCode(1, 0, 144, 4, 3, 1, &out, 5), 0);
}

TEST_F(ModelValidityTest, NewRevisionsOfFamilies16_32_35AreLookedUpAsGiven) {
  LoadCatalogue(Family(16, "0", "1.1 2.3 3.5") + Family(32, "0", "1.1 2.3 3.5") + Family(35, "0", "1.1 2.3 3.5"));
  struct Case {
    int major, minor, valid;
  };
  // A zero part matches anything; it does not stand for the drive's own 1.1. With 1.1, 2.3 and 3.5
  // listed, 2.0 is valid through 2.3 and 0.5 through 3.5, although the drive's own major 1 has no
  // 1.5. When both parts are given they must meet in one entry: 2.5 is not valid, although 2 and 5
  // each occur in the list.
  const Case cases[] = {{2, 0, 1}, {4, 0, 0}, {0, 5, 1}, {0, 4, 0}, {2, 3, 1}, {2, 5, 0}, {3, 5, 1}};
  for (int family : {16, 32, 35}) {
    CDriveInterface& model = ModelWithDrive({1, 0, family, 0, 1, 1});
    for (const Case& c : cases) {
      int valid = 7;
      EXPECT_EQ(model.IsNewRevisionValid(c.major, c.minor, -1, &valid, kTreeWorking), 1) << family;
      EXPECT_EQ(valid, c.valid) << family << " " << c.major << "." << c.minor;
    }
    EXPECT_TRUE(CalledInBracket(model, "GetRevisionList", true));
    // Nothing new asked: valid 0 without a question.
    control().ClearCalls();
    int valid = 7;
    EXPECT_EQ(model.IsNewRevisionValidSameLanguage(0, 0, &valid, kTreeWorking), 1);
    EXPECT_EQ(valid, 0);
    EXPECT_TRUE(control().Calls("GetRevisionList").empty());
  }
  // The language given, else the device's own.
  CDriveInterface& model = ModelWithDrive({1, 4, 32, 0, 1, 1});
  int valid = 7;
  EXPECT_EQ(model.IsNewRevisionValidSameLanguage(2, 3, &valid, kTreeWorking), 1);
  EXPECT_EQ(valid, 0);
  // The language argument decides: -1 takes the device's own, and 0 asks for English. The same 2.3
  // is not valid in the device's language 4 just above and is valid here, so this check does not
  // fall back to English by itself.
  EXPECT_EQ(model.IsNewRevisionValid(2, 3, 0, &valid, kTreeWorking), 1);
  EXPECT_EQ(valid, 1);
  control().AddFault({.operation = "GetRevisionList", .hr = E_FAIL});
  EXPECT_EQ(model.IsNewRevisionValid(2, 3, 0, &valid, kTreeWorking), 0);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(BracketDepthNow(model), 0);
}

TEST_F(ModelValidityTest, TheDefaultRevisionBelowTheCeilingOfBrand1) {
  struct Case {
    const char* what;
    DriveCodes drive;
    int family, language;
    int major, minor;
    const char* list;
  };
  // Family 0 and language -1 stand for the drive's own. For family 104, brand 1 stops at 19.7
  // where brand 2 gets 20.1. The ceiling of family 52 depends on where the family comes from:
  // given as an argument it yields 28.3, below 29, and as the drive's own it yields 63.9, below
  // 64. In language 4 both ways end at 20.1, which is under either ceiling.
  const Case cases[] = {
      {"104 of brand 1, the drive's own", {1, 0, 104, 0, 1, 1}, 0, -1, 19, 7, "GetRevisionList"},
      {"104 of brand 1, given", {1, 0, 20, 1, 1, 1}, 104, -1, 19, 7, "GetRevisionList"},
      {"104 of brand 2: no ceiling", {2, 0, 104, 0, 1, 1}, 0, -1, 20, 1, "GetRevisionList"},
      {"52 given, the 20.1 list", {1, 0, 20, 1, 1, 1}, 52, 4, 20, 1, "GetRevisionList"},
      {"52 given: below 29", {1, 0, 20, 1, 1, 1}, 52, 0, 28, 3, "GetRevisionList"},
      {"52 the drive's own: below 64", {1, 0, 52, 0, 1, 1}, 0, -1, 63, 9, "GetRevisionList"},
      {"52 the drive's own in its language", {1, 4, 52, 0, 1, 1}, 0, -1, 20, 1, "GetRevisionList"},
      {"the standard drive", {1, 0, 20, 1, 1, 1}, 0, -1, 3, 1, "GetRevisionList"},
      {"no databases: 0.0", {1, 0, 99, 0, 1, 1}, 0, -1, 0, 0, "GetRevisionList"},
      {"rating-coded", {1, 0, 144, 4, 1, 1}, 0, -1, 3, 1, "GetRevisionListRating"},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = ModelWithDrive(c.drive);
    control().ClearCalls();
    // The outputs start at -5 because 0.0 is a real answer here: a family without databases gives
    // 0.0 with result 1.
    int major = -5;
    int minor = -5;
    EXPECT_EQ(model.GetDefaultRevision(1, &major, &minor, c.family, 0, 0, c.language, CString()), 1) << c.what;
    EXPECT_EQ(std::make_pair(major, minor), std::make_pair(c.major, c.minor)) << c.what;
    // Only the rating list is bracketed here.
    EXPECT_TRUE(CalledInBracket(model, c.list, std::string(c.list) == "GetRevisionListRating")) << c.what;
  }
  CDriveInterface& model = ModelWithDrive({1, 0, 20, 1, 1, 1});
  control().AddFault({.operation = "GetRevisionList", .hr = E_FAIL});
  int major = -5;
  int minor = -5;
  EXPECT_EQ(model.GetDefaultRevision(1, &major, &minor, 0, 0, 0, -1, CString()), 0);
  // A failed read leaves the caller's revision alone, so -5 is still there and not 0.
  EXPECT_EQ(major, -5);
}

TEST_F(ModelValidityTest, TheDefaultRevisionOfAPeripheralForItsHost) {
  CDriveInterface& model = ModelWithDrive({1, 0, 20, 1, 3, 1});
  // Kind 2 takes the module's family and code from these two fields. The first case passes 7/7 as
  // arguments and still gets 2.2, the revision of the 0/32 adapter.
  model.m_nConnectedCommModuleFamilyCode = 0;
  model.m_nConnectedCommModuleConfigCode = 32;
  const CString host = Key(model, {1, 0, 20, 1, 3, 1});
  struct Case {
    const char* what;
    int kind, family, config;
    int major, minor;
    size_t calls;
  };
  const Case cases[] = {
      {"the communication module", 2, 7, 7, 2, 2, 1},
      {"a safety card under the host", 3, 160, 66, 2, 1, 1},
      {"a rating-coded device has none", 3, 144, 8, 0, 0, 0},
  };
  for (const Case& c : cases) {
    control().ClearCalls();
    int major = -5;
    int minor = -5;
    EXPECT_EQ(model.GetDefaultRevision(c.kind, &major, &minor, c.family, c.config, 0, -1, host), 1) << c.what;
    EXPECT_EQ(std::make_pair(major, minor), std::make_pair(c.major, c.minor)) << c.what;
    const auto calls = control().Calls("GetPeripheralRevisionListForHost");
    // This has to be an ASSERT because calls[0] is read below. The rating-coded case expects no
    // call at all: its answer is 0.0 with result 1, without a question to the server.
    ASSERT_EQ(calls.size(), c.calls) << c.what;
    if (c.calls > 0) {
      EXPECT_EQ(calls[0].inputs.at(4), model_test::Utf8(host)) << c.what;
      EXPECT_TRUE(CalledInBracket(model, "GetPeripheralRevisionListForHost", false)) << c.what;
    }
  }
  // Without a key the working tree's host definition is asked for: the kept key of a host without instance.
  model.SetPortDefinition(kKindStoredWorking, 0, host);
  control().ClearCalls();
  int major = -5;
  int minor = -5;
  EXPECT_EQ(model.GetDefaultRevision(3, &major, &minor, 160, 66, 0, -1, CString()), 1);
  EXPECT_EQ(std::make_pair(major, minor), std::make_pair(2, 1));
  const auto calls = control().Calls("GetPeripheralRevisionListForHost");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].inputs.at(4), model_test::Utf8(host));
  // A host with an instance answers the server's own key of that instance, not the kept one.
  const LONG instance = NewStandardDrive(model);
  model.SetPortSchemaInstance(0, instance, kTreeWorking);
  CString serverKey;
  ASSERT_EQ(model.GetDeviceDefinitionFromDBMgr(instance, serverKey), 1);
  // The two keys must differ, or the comparison of the call's input below could not tell which of
  // them was sent.
  ASSERT_NE(model_test::Utf8(serverKey), model_test::Utf8(host));
  control().ClearCalls();
  major = -5;
  minor = -5;
  EXPECT_EQ(model.GetDefaultRevision(3, &major, &minor, 160, 66, 0, -1, CString()), 1);
  EXPECT_EQ(std::make_pair(major, minor), std::make_pair(2, 1));
  const auto instanceCalls = control().Calls("GetPeripheralRevisionListForHost");
  ASSERT_EQ(instanceCalls.size(), 1u);
  EXPECT_EQ(instanceCalls[0].inputs.at(4), model_test::Utf8(serverKey));
  // A server that cannot give the instance's key fails the default.
  control().AddFault({.operation = "GetDeviceDefinition", .hr = E_FAIL});
  major = -5;
  EXPECT_EQ(model.GetDefaultRevision(3, &major, &minor, 160, 66, 0, -1, CString()), 0);
  EXPECT_EQ(major, -5);
}

TEST_F(ModelValidityTest, TheConfigCodeOfANewRevision) {
  CDriveInterface& model = ModelWithDrive({});
  struct Case {
    const char* what;
    int major, minor, family, config;
    int outConfig;
    size_t calls;
  };
  // The configuration code is both input and output. A rating-coded device keeps its 4 and has its
  // rating set to 0 without a question. Family 20 has its 7 replaced by the first code of the new
  // revision, 0, and the same 0 results at 9.9, where nothing is listed.
  const Case cases[] = {
      {"rating-coded: kept, rating 0", 3, 1, 144, 4, 4, 0},
      {"the first code of the revision", 3, 1, 20, 7, 0, 1},
      {"no codes at that revision", 9, 9, 20, 7, 0, 1},
  };
  for (const Case& c : cases) {
    control().ClearCalls();
    int config = c.config;
    int rating = 55;
    EXPECT_EQ(model.GetDefaultDriveConfigAndRatingForNewRevision(c.major, c.minor, 1, 0, c.family, &config, &rating),
              1)
        << c.what;
    EXPECT_EQ(config, c.outConfig) << c.what;
    // No call marks the rating-coded case, the only one that writes the rating; in the others the
    // caller's 55 stays.
    EXPECT_EQ(rating, c.calls == 0 ? 0 : 55) << c.what;
    ASSERT_EQ(control().Calls("GetConfigCodeList").size(), c.calls) << c.what;
    if (c.calls > 0) {
      EXPECT_TRUE(CalledInBracket(model, "GetConfigCodeList", true)) << c.what;
    }
  }
  control().AddFault({.operation = "GetConfigCodeList", .hr = E_FAIL});
  int config = 7;
  int rating = 55;
  EXPECT_EQ(model.GetDefaultDriveConfigAndRatingForNewRevision(3, 1, 1, 0, 20, &config, &rating), 0);
  // On failure the caller keeps the code it came with; it is not reset to 0 as it is for an empty
  // list.
  EXPECT_EQ(config, 7);
  EXPECT_EQ(BracketDepthNow(model), 0);
}

TEST_F(ModelValidityTest, AConfigCodeListOver2048CharactersFailsEveryReader) {
  // The stand-in's family 33 lists sixty codes with long descriptions at 1.1.
  CDriveInterface& model = ModelWithDrive({1, 0, 33, 1, 1, 1});
  int valid = 7;
  int code = 55;
  EXPECT_EQ(model.IsConfigCodeValid(0, 0, 1, &code, &valid, kTreeWorking), 0);
  EXPECT_EQ(code, 55);
  EXPECT_EQ(model.GetValidConfigCode(1, 0, 33, 1, 1, &code, 200), 0);  // a code without database reads the list
  int config = 1;
  int rating = 55;
  EXPECT_EQ(model.GetDefaultDriveConfigAndRatingForNewRevision(1, 1, 1, 0, 33, &config, &rating), 0);
  EXPECT_EQ(code, 55);
  EXPECT_EQ(config, 1);
  // Three calls for three readers show that each one did ask the server and then refused the
  // answer. The length check below shows that the list really was over the limit, so the failures
  // are not caused by a missing family.
  ASSERT_EQ(control().Calls("GetConfigCodeList").size(), 3u);
  EXPECT_GT(control().Calls("GetConfigCodeList").at(0).outputs.at(0).size(), 2048u);
  EXPECT_EQ(BracketDepthNow(model), 0);
}

TEST_F(ModelValidityTest, RevisionAndRatingListsOverTheirLimitsFailEveryReader) {
  // Over 2048 characters: 260 revisions of family 20 and 32, 350 ratings of 144/4; and a description of 33.
  std::string revisions;
  for (int minor = 1; minor <= 260; ++minor) revisions += "1." + std::to_string(minor) + " ";
  std::string ratings;
  std::string ratingDefs;
  // Five digits and at least one separator for each code make 350 * 6 = 2100 characters, just over
  // the 2048 a reader takes.
  for (int rating = 10001; rating <= 10350; ++rating) {
    ratings += std::to_string(rating) + " ";
    ratingDefs += "<Rating code=\"" + std::to_string(rating) + "\"/>";
  }
  LoadCatalogue(Family(20, "0", revisions) + Family(32, "0", revisions) + "<Template id=\"R\" family=\"144\">" +
                ratingDefs + "</Template><Database template=\"R\" config=\"4\" languages=\"0\" revisions=\"3.1\" " +
                "ratings=\"" + ratings + "\"/><Template id=\"L\" family=\"23\" name=\"" + std::string(33, 'x') +
                "\"/><Database template=\"L\" config=\"0\" languages=\"0\" revisions=\"1.1\"/>");
  CDriveInterface& model = ModelWithDrive({1, 0, 20, 0, 1, 1});
  int valid = 7;
  int major = -5;
  int minor = -5;
  // The list starts with text of its own so that the check below can show that the failed readers
  // neither emptied it nor added to it.
  CString list = u"x;";
  EXPECT_EQ(model.IsRevisionValid(&valid, kTreeWorking), 0);
  EXPECT_EQ(model.GetDefaultRevision(1, &major, &minor, 0, 0, 0, -1, CString()), 0);
  EXPECT_EQ(model.GetHostMajorRevisionList(list, kTreeWorking), 0);
  EXPECT_EQ(model.GetHostMinorRevisionList(1, list, kTreeWorking), 0);
  EXPECT_EQ(model.GetHostMinorRevisionRange(1, &major, &minor, kTreeWorking), 0);
  EXPECT_EQ(model_test::Utf8(list), "x;");
  // The failed range read is the one that wrote here. GetDefaultRevision leaves its outputs at -5
  // when it fails, while GetHostMinorRevisionRange sets both ends of the range to 1 although it
  // returns 0.
  EXPECT_EQ(std::make_pair(major, minor), std::make_pair(1, 1));
  SetDrive(model, kTreeWorking, {1, 0, 32, 0, 1, 1});
  // Revision 1.5 is in the catalogue, so valid 0 comes from the refused list and not from a
  // missing entry. Family 32 is used because its new revisions are looked up in the list as given.
  EXPECT_EQ(model.IsNewRevisionValid(1, 5, -1, &valid, kTreeWorking), 0);
  EXPECT_EQ(valid, 0);

  SetDrive(model, kTreeWorking, {1, 0, 144, 4, 3, 1});
  int code = 55;
  EXPECT_EQ(model.IsRatingCodeValid(0, 0, 10001, &code, &valid, kTreeWorking), 0);
  EXPECT_EQ(model.GetValidRatingCode(1, 0, 144, 4, 3, 1, &code, 10001), 0);
  EXPECT_EQ(code, 10001);  // set to the code in question by the check, untouched by the valid-code read
  EXPECT_GT(control().Calls("GetRevisionList").at(0).outputs.at(0).size(), 2048u);
  EXPECT_GT(control().Calls("GetRatingCodeList").at(0).outputs.at(0).size(), 2048u);

  // A configuration description over 32 characters refuses its list like an over-long list.
  SetDrive(model, kTreeWorking, {1, 0, 23, 0, 1, 1});
  code = 55;
  // Code 0 is the one the catalogue gives family 23, so only the name of 33 characters, one more
  // than allowed, makes this fail. The list itself is short.
  EXPECT_EQ(model.IsConfigCodeValid(0, 0, 0, &code, &valid, kTreeWorking), 0);
  EXPECT_EQ(model.GetValidConfigCode(1, 0, 23, 1, 1, &code, 5), 0);  // a code without database reads the list
  EXPECT_EQ(code, 55);
  EXPECT_EQ(BracketDepthNow(model), 0);
}

// The trace line that holds the text, "" when none does.
std::string LineWith(const std::string& trace, const std::string& text) {
  const size_t at = trace.find(text);
  if (at == std::string::npos) return "";
  const size_t start = trace.rfind('\n', at) + 1;  // npos + 1 is 0 for the first line
  // The line ends before its '\r'. If there is none, the length reaches past the end and substr
  // stops at the end of the trace.
  return trace.substr(start, trace.find('\r', at) - start);
}

// A line's tag: from its "--" to the " - " before its text.
std::string TagOf(const std::string& line) {
  const size_t tag = line.find("--");
  // The search begins at the tag so that a " - " earlier in the line does not end it too soon.
  // Without a tag it begins at 0, and the next line then returns "".
  const size_t end = line.find(" - ", tag == std::string::npos ? 0 : tag);
  return tag == std::string::npos || end == std::string::npos ? "" : line.substr(tag, end - tag);
}

TEST_F(ModelValidityTest, AMissingManagerAndAFailedCallAreTracedApart) {
  struct Case {
    const char* operation;
    const char* call;
    DriveCodes drive;
    std::function<int(CDriveInterface&)> run;
  };
  int a = 0, b = 0;
  CString text;
  const DriveCodes standard{1, 0, 20, 1, 3, 1};
  const DriveCodes rated{1, 0, 144, 4, 3, 1};
  // Each run has to get as far as its list call, or the fault would not be met. That is why the
  // valid-code reads pass codes without a database, 200 and 1, and the new-revision check uses
  // family 32.
  const Case cases[] = {
      {"IsRevisionValid", "GetRevisionList", standard, [&](CDriveInterface& m) { return m.IsRevisionValid(&a, 1); }},
      {"IsConfigCodeValid", "GetConfigCodeList", standard,
       [&](CDriveInterface& m) { return m.IsConfigCodeValid(0, 0, -1, &a, &b, 1); }},
      {"IsRatingCodeValid", "GetRatingCodeList", rated,
       [&](CDriveInterface& m) { return m.IsRatingCodeValid(0, 0, -1, &a, &b, 1); }},
      {"IsNewRevisionValid", "GetRevisionList", {1, 0, 32, 0, 1, 1},
       [&](CDriveInterface& m) { return m.IsNewRevisionValid(1, 5, -1, &a, 1); }},
      {"GetValidConfigCode", "GetConfigCodeList", standard,
       [&](CDriveInterface& m) { return m.GetValidConfigCode(1, 0, 20, 3, 1, &a, 200); }},
      {"GetValidRatingCode", "GetRatingCodeList", rated,
       [&](CDriveInterface& m) { return m.GetValidRatingCode(1, 0, 144, 4, 3, 1, &a, 1); }},
      {"GetDefaultRevision", "GetRevisionList", standard,
       [&](CDriveInterface& m) { return m.GetDefaultRevision(1, &a, &b, 0, 0, 0, -1, CString()); }},
      {"GetDefaultDriveConfigAndRatingForNewRevision", "GetConfigCodeList", standard,
       [&](CDriveInterface& m) { return m.GetDefaultDriveConfigAndRatingForNewRevision(3, 1, 1, 0, 20, &a, &b); }},
      {"GetHostMajorRevisionList", "GetRevisionList", standard,
       [&](CDriveInterface& m) { return m.GetHostMajorRevisionList(text, 1); }},
      {"GetHostMinorRevisionList", "GetRevisionList", standard,
       [&](CDriveInterface& m) { return m.GetHostMinorRevisionList(3, text, 1); }},
      {"GetHostMinorRevisionRange", "GetRevisionList", standard,
       [&](CDriveInterface& m) { return m.GetHostMinorRevisionRange(3, &a, &b, 1); }},
      {"GetDefaultModuleData", "GetConfigCodeList", standard,
       [&](CDriveInterface& m) { return m.GetDefaultModuleData(&a, &b, &a, &a, &b); }},
  };
  TraceToFile(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    CDriveInterface& model = ModelWithDrive(c.drive);
    IQXDriveDBManager* manager = model.m_pIQXDriveDBManager;
    // Taking the pointer away makes the same operation fail before any call. It is put back before
    // the second run, which has to reach the server to meet the fault.
    model.m_pIQXDriveDBManager = nullptr;
    EXPECT_EQ(c.run(model), 0);
    model.m_pIQXDriveDBManager = manager;
    control().AddFault({.operation = c.call, .hr = E_ACCESSDENIED});
    EXPECT_EQ(c.run(model), 0);
    EXPECT_EQ(BracketDepthNow(model), 0);

    // Each failure names the operation in its tag, and the two have tags of their own.
    const std::string trace = TraceText();  // the next operation starts a fresh file
    const std::string missing = LineWith(trace, std::string("ERROR: no drive database manager to call ") + c.call);
    // 80070005 is E_ACCESSDENIED in hexadecimal, the result the fault returns, so this finds the
    // line of the failed call and not that of the missing manager.
    const std::string failed = LineWith(trace, "80070005");
    EXPECT_NE(failed.find(c.call), std::string::npos) << failed;
    // The space at the end keeps a longer name from matching: IsNewRevisionValid must not be
    // satisfied by a tag of IsNewRevisionValidSameLanguage. Position 0 below means that the tag
    // begins with the operation, and an empty tag fails as well.
    const std::string operationTag = std::string("--CDriveInterface::") + c.operation + " ";
    EXPECT_EQ(TagOf(missing).find(operationTag), 0u) << missing;
    EXPECT_EQ(TagOf(failed).find(operationTag), 0u) << failed;
    EXPECT_NE(TagOf(missing), TagOf(failed));
  }
}

}  // namespace

