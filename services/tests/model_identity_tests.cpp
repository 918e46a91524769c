// The identity of the device at each port of each tree, read from the model bound to the drive database server
// stand-in: which source answers (stored key, cached host values, server, communication module record, the
// tree's fallback), rating-coded devices, the tree and port of a schema instance, the drive series and the
// unicast thresholds of the communication module.
#include "drive_config_fixture.h"

namespace {

using model_test::DriveCodes;

// Reads a device's identity as six values and checks which source supplied them. Read calls the
// six getters for one selector and port, and kNone is the result expected of an empty port, a bad
// selector or a failed call. The fixture's tests give the stored keys, the cached values, the
// module record and the server's instances different contents, so a wrong source shows in the
// numbers. The tests of instance lookup and unicast thresholds need no server and use a bare
// model.
struct Identity {
  int brand, language, family, config, major, minor;
  bool operator==(const Identity&) const = default;
};

// Lets a failed comparison print readable values, such as 1/0/20/1/3.1 for family 20, config 1,
// revision 3.1 of brand 1 and language 0.
std::ostream& operator<<(std::ostream& out, const Identity& id) {
  return out << id.brand << "/" << id.language << "/" << id.family << "/" << id.config << "/" << id.major << "."
             << id.minor;
}

// Each getter finds its source on its own, so one Read of a port with an instance takes several
// server calls.
Identity Read(CDriveInterface& model, int selector, int port) {
  return {model.GetDeviceBrandCode(selector, port),  model.GetDeviceLanguageCode(selector, port),
          model.GetDeviceFamilyCode(selector, port), model.GetDeviceConfigCode(selector, port),
          model.GetMajorRevision(selector, port),    model.GetMinorRevision(selector, port)};
}

// The family alone fails with -1, because 0 is a real family: the adapter in these tests is 0/32.
constexpr Identity kNone = {0, 0, -1, 0, 0, 0};

class ModelIdentityTest : public model_test::DriveConfigFixture {
 protected:
  // The instance belongs to no port until SetPortSchemaInstance places it in a tree. A failed
  // creation is recorded, but the test goes on.
  LONG Create(CDriveInterface& model, int language, int family, int config, int major, int minor) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, language, family, config, 0, major,
                                                                           minor, &si),
              S_OK);
    return si;
  }
};

TEST_F(ModelIdentityTest, EachSourceAnswersInItsTurn) {
  CDriveInterface& model = ModelWithDrive({1, 0, 20, 1, 3, 1});
  // Config and revision differ from the working drive's, so the cached values of one tree can't
  // pass for the other's.
  SetDrive(model, kTreeOnline, {1, 0, 20, 7, 4, 4});
  const LONG drive = Create(model, 0, 20, 0, 2, 3);   // differs from every cached value but the family
  const LONG adapter = Create(model, 4, 0, 32, 2, 2);  // a German adapter
  // Both trees get the same instances, so where their answers differ the cause is a cached value
  // or a fallback.
  for (int tree : {kTreeWorking, kTreeOnline}) {
    model.SetPortSchemaInstance(0, drive, tree);
    model.SetPortSchemaInstance(5, adapter, tree);
  }
  // The working tree's communication module sits at port 2 without an instance of its own.
  model.m_nConnectedCommModulePort = 2;
  model.m_nConnectedCommModuleFamilyCode = 0;
  model.m_nConnectedCommModuleConfigCode = 3;
  model.m_nConnectedCommModuleMajorRev = 1;
  model.m_nConnectedCommModuleMinorRev = 1;
  // Contradicts the record above on purpose, with config 28 and revision 1.5 against 3 and 1.1.
  // The expected 2/3/0/3/1.1 takes brand and language from this key and the rest from the record.
  model.SetPortDefinition(kKindStoredWorking, 2, Key(model, {2, 3, 0, 28, 1, 5}));
  model.SetPortDefinition(kKindStoredWorking, 3, Key(model, {1, 0, 0, 9, 2, 2}));
  // Text that is no key must read as kNone as a whole, with no partly parsed values.
  model.SetPortDefinition(kKindStoredWorking, 4, u"XYZ");
  // The working tree's key for the same port names another device, so the cache's fallback can't
  // be mistaken for the working tree's.
  model.SetPortDefinition(kKindStoredCache, 3, Key(model, {1, 0, 160, 66, 1, 2}));

  struct Case {
    const char* what;
    int selector, port;
    bool multiDrive;
    Identity expected;
  };
  // Selectors 1 to 5 are the trees, working, online, cache, English and English cache in that
  // order, and 6 reads the working tree's stored keys directly. Selectors 0 and 8 and ports
  // outside the range give kNone.
  const Case cases[] = {
      {"the drive answers from the cached values, not its instance", 1, 0, false, {1, 0, 20, 1, 3, 1}},
      {"the online drive the same way", 2, 0, false, {1, 0, 20, 7, 4, 4}},
      {"a multi-drive module asks the server for port 0", 1, 0, true, {1, 0, 20, 0, 2, 3}},
      {"a port with an instance asks the server", 1, 5, false, {1, 4, 0, 32, 2, 2}},
      {"the online tree too", 2, 5, false, {1, 4, 0, 32, 2, 2}},
      {"the online tree has no fallback", 2, 3, false, kNone},
      {"the working tree falls back to its stored key", 1, 3, false, {1, 0, 0, 9, 2, 2}},
      {"the English working tree answers as the working tree", 4, 3, false, {1, 0, 0, 9, 2, 2}},
      {"the cache falls back to its own stored key", 3, 3, false, {1, 0, 160, 66, 1, 2}},
      {"the English cache answers as the cache", 5, 3, false, {1, 0, 160, 66, 1, 2}},
      {"a stored key of the working tree", 6, 3, true, {1, 0, 0, 9, 2, 2}},
      {"a key that does not parse", 6, 4, false, kNone},
      {"an empty key", 6, 6, false, kNone},
      {"an empty port whose stored key does not parse", 1, 4, false, kNone},
      {"the empty communication module port: record, brand and language from the key", 1, 2, false,
       {2, 3, 0, 3, 1, 1}},
      {"the same port of a multi-drive module: brand and language of the drive", 1, 2, true, {1, 0, 0, 3, 1, 1}},
      {"selector 0", 0, 3, false, kNone},
      {"selector 8", 8, 3, false, kNone},
      {"port 15", 6, 15, false, kNone},
      {"port -1", 1, -1, false, kNone},
  };
  for (const Case& c : cases) {
    // Set for each case, because the flag changes the source of the same port: port 0 moves from
    // the cached values to the server, and port 2 takes brand and language from the drive instead
    // of the key.
    model.m_bUsesConnectedCommModule = c.multiDrive ? 1 : 0;
    EXPECT_EQ(Read(model, c.selector, c.port), c.expected) << c.what;
  }
  model.m_bUsesConnectedCommModule = 0;

  // A failed server call gives the failure value of each read.
  control().AddFault({.operation = "GetDeviceAttribute", .hr = E_FAIL, .times = -1});
  // The fault must outlast all six getters; used up by the first, it would leave the others with
  // real values.
  EXPECT_EQ(Read(model, 1, 5), kNone);
  control().ClearFaults();
  // The failure values are not kept: once the fault is gone the same port reads correctly.
  EXPECT_EQ(Read(model, 1, 5), (Identity{1, 4, 0, 32, 2, 2}));

  // The communication module's record as the configuration operations read it.
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeWorking), 2);
  // The two misses differ: the online tree, which has no module here, gives -1, and selector 6,
  // which is no tree, gives 0.
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeOnline), -1);
  EXPECT_EQ(model.GetConnectedCommModulePort(6), 0);
  EXPECT_EQ(model.GetCommModuleConfigCode(kTreeWorking), 3);
  EXPECT_EQ(model.GetCommModuleFamilyCode(9), 0);
}

TEST_F(ModelIdentityTest, RatingValuesOnlyOfRatingCodedDevices) {
  LoadCatalogue(
      "<Template id=\"R\" family=\"144\"><Rating code=\"11\"/><Rating code=\"21\" options=\"1\"/></Template>"
      "<Database template=\"R\" config=\"4 5\" languages=\"0\" revisions=\"3.1\" ratings=\"11 21\"/>");
  CDriveInterface& model = ModelWithDrive({1, 0, 144, 4, 3, 1});
  // The cached 12 matches neither the catalogue's 11 and 21 nor the 22 of the stored keys, so each
  // rating shows where it came from.
  model.m_nDeviceRatingCode = 12;
  model.m_nDeviceRatingOptions = 3;
  for (int config : {4, 5}) {
    LONG si = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceRating(1, 0, 144, config, 21, 1, 0, 3, 1,
                                                                                  &si),
              S_OK);
    model.SetPortSchemaInstance(config, si, kTreeWorking);  // ports 4 and 5
  }
  // This key and the next carry the same rating values and differ in config, 8 against 5, so
  // config alone decides whether the rating counts.
  model.SetPortDefinition(kKindStoredWorking, 6, Key(model, {1, 0, 144, 8, 3, 1}, 22, 1));
  model.SetPortDefinition(kKindStoredWorking, 7, Key(model, {1, 0, 144, 5, 3, 1}, 22, 1));
  control().ClearCalls();

  struct Case {
    const char* what;
    int selector, port;
    int ratingCoded, rating, options;
  };
  const Case cases[] = {
      {"the drive's cached rating", 1, 0, 1, 12, 3},
      {"144/4 in the server", 1, 4, 1, 21, 1},
      {"144/5 in the server, which holds rating 21", 1, 5, 0, 0, 0},
      {"a stored 144/8 key", 6, 6, 1, 22, 1},
      {"a stored 144/5 key", 6, 7, 0, 0, 0},
      {"the working tree's empty port falls back to its key", 1, 6, 1, 22, 1},
      {"selector 8", 8, 6, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model.IsRatingCodedPort(c.selector, c.port), c.ratingCoded) << c.what;
    EXPECT_EQ(model.GetDeviceRatingCode(c.selector, c.port), c.rating) << c.what;
    EXPECT_EQ(model.GetDeviceRatingOptions(c.selector, c.port), c.options) << c.what;
  }
  // Only port 4 was asked for its rating (once for the code, once for the options).
  const auto ratings = control().Calls("GetActiveRating");
  // IsRatingCodedPort gets by without the rating, or there would be more calls, and port 5 is
  // turned away by its config before the server is asked.
  ASSERT_EQ(ratings.size(), 2u);
  EXPECT_EQ(ratings[0].inputs.at(0), std::to_string(model.GetPortSchemaInstance(4, kTreeWorking)));

  control().AddFault({.operation = "GetActiveRating", .hr = E_FAIL});
  // A failed call reads as 0, the same as a device without rating, so the code alone can't tell
  // the two apart.
  EXPECT_EQ(model.GetDeviceRatingCode(1, 4), 0);

  // The accepted configs form no plain range: 4, 8 and 25 count while their neighbours 5, 9 and 26
  // do not.
  for (int config : {4, 8, 12, 24, 25}) EXPECT_EQ(CDriveInterface::IsRatingCodedDevice(1, 0, 144, config), 1) << config;
  for (int config : {0, 5, 9, 26}) EXPECT_EQ(CDriveInterface::IsRatingCodedDevice(1, 0, 144, config), 0) << config;
  EXPECT_EQ(CDriveInterface::IsRatingCodedDevice(7, 4, 145, 4), 0);
  EXPECT_EQ(CDriveInterface::IsRatingCodedDevice(7, 4, 144, 8), 1);  // brand and language play no part
}

TEST(ModelInstances, TreeAndPortOfASchemaInstance) {
  CDriveInterface model;
  const int trees[] = {kTreeWorking, kTreeOnline, kTreeCache, kTreeEnglish, kTreeEnglishCache};
  struct Case {
    std::vector<int> treesHolding;
    int expected;
  };
  // The search order is not numeric. An instance in trees 3 and 2 is reported in 3, and one in 2
  // and 4 in 2, which gives the order 1, 3, 2, 4, 5.
  const Case cases[] = {
      {{1, 3}, 1}, {{3, 2}, 3}, {{2, 4}, 2}, {{4, 5}, 4}, {{5}, 5}, {{}, -1},
  };
  for (const Case& c : cases) {
    // Emptied for each case, as a tree left over from the case before could win the search.
    for (int tree : trees) model.SetPortSchemaInstance(0, 0, tree);
    for (int tree : c.treesHolding) model.SetPortSchemaInstance(0, 1007, tree);
    EXPECT_EQ(model.GetTreeOfSchemaInstance(1007), c.expected);
  }
  // Port 0 of a tree without drive holds 0, so without a check of its own this value would match
  // the first empty tree.
  EXPECT_EQ(model.GetTreeOfSchemaInstance(0), -1);
  EXPECT_EQ(model.GetTreeOfSchemaInstance(-3), -1);

  model.SetPortSchemaInstance(4, 1009, kTreeCache);
  model.SetPortSchemaInstance(9, 1009, kTreeCache);
  int port = -5;
  EXPECT_EQ(model.FindPortOfSchemaInstance(1009, &port, kTreeCache), 1);
  // With the instance at ports 4 and 9 the lower port is reported.
  EXPECT_EQ(port, 4);
  port = -5;
  EXPECT_EQ(model.FindPortOfSchemaInstance(1009, &port, kTreeOnline), 0);
  EXPECT_EQ(model.FindPortOfSchemaInstance(0, &port, kTreeCache), 0);  // an empty port holds no instance
  EXPECT_EQ(model.FindPortOfSchemaInstance(1009, &port, 6), 0);
  // None of the failed searches wrote to the port, so a caller must check the result before using
  // it.
  EXPECT_EQ(port, -5);
}

TEST(ModelInstances, UnicastThresholdsOfTheCommunicationModule) {
  CDriveInterface model;
  struct Case {
    int productType, major, minor, capable;
  };
  // Major and minor are compared as a pair. Type 127 is capable from 1.8, so 2.0 passes in spite
  // of its minor 0 and 0.9 fails in spite of its 9. Type 123 starts at 4.0, so even 3.99 is too
  // low.
  const Case cases[] = {
      {127, 1, 7, 0}, {127, 1, 8, 1}, {127, 2, 0, 1}, {127, 0, 9, 0}, {123, 3, 99, 0}, {123, 4, 0, 1},
      {142, 1, 0, 1}, {143, 1, 0, 1}, {152, 1, 0, 1}, {152, 0, 0, 0}, {110, 9, 9, 0}, {125, 5, 0, 0},
  };
  for (const Case& c : cases) {
    // The product type picks the threshold for both checks below, so it is set before either of
    // them.
    model.m_nProductType = c.productType;
    EXPECT_EQ(model.IsRevisionUnicastCapable(c.major, c.minor), c.capable)
        << c.productType << " " << c.major << "." << c.minor;
    // The same through the cache's record (no check that the tree has a communication module at all).
    model.m_nCacheConnectedCommModuleMajorRev = c.major;
    model.m_nCacheConnectedCommModuleMinorRev = c.minor;
    EXPECT_EQ(model.IsUnicastSupportedByCommModule(kTreeCache), c.capable);
  }
  EXPECT_EQ(model.IsUnicastSupportedByCommModule(8), 0);
}

TEST_F(ModelIdentityTest, TheDriveSeries) {
  LoadCatalogue(
      "<Template id=\"S\" family=\"20\"><Config code=\"1\" text=\"X\"/><Text id=\"9\" value=\"C\"/></Template>"
      "<Database template=\"S\" config=\"1\" languages=\"0\" revisions=\"3.1\"/>");
  CDriveInterface& model = ModelWithDrive({1, 0, 20, 1, 3, 1});
  CString series = u"untouched";
  // Without a drive instance: revision 3.1 and config 1 are in the database, so the series is not known.
  EXPECT_EQ(model.GetDriveSeries(series, kTreeWorking), 0);
  EXPECT_EQ(model_test::Utf8(series), "untouched");
  // One mismatch is enough for series A: here revision 2.9 is not in the database, and in the next
  // step config 9 is not.
  SetDrive(model, kTreeWorking, {1, 0, 20, 1, 2, 9});
  EXPECT_EQ(model.GetDriveSeries(series, kTreeWorking), 1);
  EXPECT_EQ(model_test::Utf8(series), "A");
  SetDrive(model, kTreeWorking, {1, 0, 20, 9, 3, 1});
  // Marked again, so the "A" of the call before can't pass for a new answer.
  series = u"untouched";
  EXPECT_EQ(model.GetDriveSeries(series, kTreeWorking), 1);
  EXPECT_EQ(model_test::Utf8(series), "A");

  // With one: the server's text attribute 9.
  model.SetPortSchemaInstance(0, Create(model, 0, 20, 1, 3, 1), kTreeCache);
  series = u"untouched";
  EXPECT_EQ(model.GetDriveSeries(series, kTreeCache), 1);
  // This is the template's text 9, which proves that the server answered and not the rule that
  // gives "A".
  EXPECT_EQ(model_test::Utf8(series), "C");
  control().AddFault({.operation = "GetDeviceTextAttribute", .hr = E_FAIL});
  series = u"untouched";
  // With an instance present a failed text call does not fall back to "A": the result is 0 and the
  // caller's text stays.
  EXPECT_EQ(model.GetDriveSeries(series, kTreeCache), 0);
  EXPECT_EQ(model_test::Utf8(series), "untouched");
}

}  // namespace
