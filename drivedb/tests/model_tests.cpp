// The server's rules on the shipped data, without COM: instance identity and keys, the tree rules, generic-data
// round trips and the configuration store, parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "core/ConfigContainer.h"
#include "core/DataLoader.h"
#include "core/DriveFile.h"
#include "core/Model.h"
#include "core/Text.h"
#include "PVComponents/PortValidationInfo.h"
#include "kpl/com.h"

namespace drivedb {
namespace {

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    Catalogue all;
    for (const char* name : {"10-drives.xml", "20-adapters.xml"}) {
      std::ifstream in(std::filesystem::path(KPL_DRIVEDB_DATA_DIR) / name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      Catalogue one;
      std::string error;
      ASSERT_TRUE(LoadDataText(text.str(), one, error)) << error;
      ASSERT_TRUE(all.Merge(std::move(one), error)) << error;
    }
    model_.Reset(std::move(all));
  }
  void TearDown() override {
    EXPECT_EQ(model_.CheckInvariants(), std::vector<std::string>{});
    CoUninitialize();
  }

  LONG Create(DeviceCodes codes, LONG hostSi = 0) {
    LONG si = 0;
    EXPECT_EQ(model_.CreateFromCodes(codes, 0, 0, hostSi, &si), S_OK);
    return si;
  }
  LONG Attribute(LONG si, LONG id) {
    LONG value = -99;
    EXPECT_EQ(model_.Attribute(si, id, &value), S_OK) << "attribute " << id;
    return value;
  }
  std::u16string Generic(LONG si, LONG type, LONG* value = nullptr) {
    std::u16string text;
    LONG number = 0, status = -1;
    EXPECT_EQ(model_.GetGeneric(si, type, &text, &number, &status), S_OK) << "generic " << type;
    if (value != nullptr) *value = number;
    return text;
  }
  LONG SetGeneric(LONG si, LONG type, std::u16string_view text, LONG value = 0) {
    LONG status = -1;
    EXPECT_EQ(model_.SetGeneric(si, type, text, value, &status), S_OK) << "generic " << type;
    return status;
  }

  Model model_;
};

TEST_F(ModelTest, InstancesFromCodesAnswerTheirIdentityAndKey) {
  const LONG si = Create({1, 0, 20, 1, 0, 2, 3});
  EXPECT_EQ(si, 1001);
  EXPECT_EQ(Create({1, 0, 20, 1, 0, 2, 3}), 1002);  // numbers go up, never reused
  const std::pair<LONG, LONG> expected[] = {{1, 20}, {2, 0}, {3, 1}, {4, 1}, {10, 2003}, {11, 2}, {12, 3},
                                            {14, 0}, {506, 1}, {507, 0}, {508, 0}, {101, 0}};
  for (const auto& [id, value] : expected) EXPECT_EQ(Attribute(si, id), value) << "attribute " << id;
  std::u16string key;
  ASSERT_EQ(model_.Definition(si, &key), S_OK);
  const std::optional<Identity> decoded = Model::IdentityOfKey(key);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->family, 20);
  EXPECT_EQ(decoded->config, 1);
  EXPECT_EQ(decoded->major, 2);
  EXPECT_EQ(decoded->minor, 3);
  // A key made by the server makes an instance of the same identity; an unparsable key makes none.
  LONG again = 0;
  ASSERT_EQ(model_.CreateFromKey(key, 0, &again), S_OK);
  std::u16string keyAgain;
  model_.Definition(again, &keyAgain);
  EXPECT_EQ(keyAgain, key);
  EXPECT_EQ(model_.CreateFromKey(u"not a key", 0, &again), E_INVALIDARG);
  LONG unknown = 0;
  EXPECT_EQ(model_.Attribute(si, 9999, &unknown), E_INVALIDARG);
  EXPECT_EQ(model_.Attribute(4711, 1, &unknown), E_INVALIDARG);
}

TEST_F(ModelTest, MissingDatabasesAndHostRules) {
  LONG si = 0;
  EXPECT_EQ(model_.CreateFromCodes({1, 1, 20, 1, 0, 3, 1}, 0, 0, 0, &si), DDB_E_NO_DATABASE);  // no French
  EXPECT_EQ(model_.CreateFromCodes({1, 0, 144, 12, 0, 3, 1}, 0, 0, 0, &si), DDB_E_NO_DATABASE);
  const LONG drive144 = Create({1, 0, 144, 4, 0, 3, 1});
  const LONG drive60 = Create({1, 0, 60, 0, 0, 2, 1});
  // The safety card suits a family-144 host, not a family-60 one; a drive ignores the host it is made for.
  EXPECT_GT(Create({1, 0, 160, 66, 0, 1, 2}, drive144), 0);
  EXPECT_EQ(model_.CreateFromCodes({1, 0, 160, 66, 0, 1, 2}, 0, 0, drive60, &si), DDB_E_NO_DATABASE);
  EXPECT_GT(Create({1, 0, 20, 1, 0, 3, 1}, drive60), 0);
  EXPECT_EQ(model_.CreateFromCodes({1, 0, 20, 1, 0, 3, 1}, 0, 0, 4711, &si), E_INVALIDARG);
  // A creation for a host does not attach.
  std::u16string list = u"x";
  EXPECT_EQ(model_.AdapterPortList(drive144, &list), S_OK);
  EXPECT_EQ(list, u"");
}

TEST_F(ModelTest, RatingsDefaultAndChangeInPlace) {
  const LONG si = Create({1, 0, 144, 4, 0, 3, 1});
  EXPECT_EQ(Attribute(si, 507), 11);  // the first rating of the database is the default
  std::u16string text;
  ASSERT_EQ(model_.Text(si, 37, &text), S_OK);
  EXPECT_EQ(text, u"ND");
  ASSERT_EQ(model_.SetActiveRating(si, 22, 255, 1), S_OK);
  EXPECT_EQ(Attribute(si, 507), 22);
  EXPECT_EQ(Attribute(si, 508), 1);
  ASSERT_EQ(model_.Text(si, 36, &text), S_OK);
  EXPECT_EQ(text, u"STO");
  EXPECT_EQ(Generic(si, 3040), u"480;1.8;;");
  std::u16string key;
  model_.Definition(si, &key);
  EXPECT_EQ(Model::IdentityOfKey(key)->ratingCode, 22);
  ASSERT_EQ(model_.SetActiveRating(si, 12, 0, 7), S_OK);
  EXPECT_EQ(Attribute(si, 508), 0);  // without the options mask the options are 0
  EXPECT_EQ(model_.SetActiveRating(si, 99, 0, 0), E_INVALIDARG);
  LONG rated = 0;
  EXPECT_EQ(model_.CreateFromCodes({1, 0, 144, 4, 0, 3, 1}, 99, 0, 0, &rated), E_INVALIDARG);
}

TEST_F(ModelTest, PortRules) {
  const LONG host = Create({1, 0, 20, 1, 0, 3, 1});
  const LONG other = Create({1, 0, 20, 0, 0, 3, 1});
  const LONG adapter = Create({1, 0, 0, 32, 0, 2, 2}, host);
  const LONG him = Create({1, 0, 0, 19, 0, 1, 1});
  EXPECT_EQ(Attribute(adapter, 14), -1);  // a peripheral not attached anywhere
  EXPECT_EQ(model_.AddAdapterPort(host, 5, adapter), S_OK);
  EXPECT_EQ(model_.AddAdapterPort(host, 5, adapter), S_OK);  // the same place again
  EXPECT_EQ(model_.AddAdapterPort(host, 5, him), E_FAIL);   // occupied
  for (LONG port : {0, 15, -1}) EXPECT_EQ(model_.AddAdapterPort(host, port, him), E_INVALIDARG);
  EXPECT_EQ(model_.AddAdapterPort(host, 1, host), E_INVALIDARG);
  EXPECT_EQ(model_.AddAdapterPort(adapter, 1, host), E_INVALIDARG);  // below itself
  EXPECT_EQ(Attribute(adapter, 14), 5);
  LONG at = 0;
  EXPECT_EQ(model_.PortSchemaInstance(host, 0, &at), S_OK);
  EXPECT_EQ(at, host);
  EXPECT_EQ(model_.PortSchemaInstance(host, 15, &at), E_INVALIDARG);
  // Moving to another host detaches first.
  EXPECT_EQ(model_.AddAdapterPort(other, 2, adapter), S_OK);
  std::u16string list;
  model_.AdapterPortList(host, &list);
  EXPECT_EQ(list, u"");
  model_.AdapterPortList(other, &list);
  EXPECT_EQ(list, u"2," + std::u16string(u"1003,"));
  // Remove detaches and keeps the instance; an empty port answers S_FALSE; delete needs a device.
  EXPECT_EQ(model_.RemoveAdapterPort(other, 2), S_OK);
  EXPECT_NE(model_.Find(adapter), nullptr);
  EXPECT_EQ(model_.RemoveAdapterPort(other, 2), S_FALSE);
  EXPECT_EQ(model_.DeleteAdapterPort(other, 2), E_FAIL);
  ASSERT_EQ(model_.AddAdapterPort(other, 2, adapter), S_OK);
  EXPECT_EQ(model_.DeleteAdapterPort(other, 2), S_OK);
  EXPECT_EQ(model_.Find(adapter), nullptr);
}

TEST_F(ModelTest, DeletionTakesTheSubtreeButNotDetachedDevices) {
  const LONG host = Create({1, 0, 20, 1, 0, 3, 1});
  const LONG adapter = Create({1, 0, 0, 32, 0, 2, 2}, host);
  const LONG him = Create({1, 0, 0, 19, 0, 1, 1});
  ASSERT_EQ(model_.AddAdapterPort(host, 5, adapter), S_OK);
  ASSERT_EQ(model_.AddAdapterPort(host, 1, him), S_OK);
  SetGeneric(him, 1045, u"");  // the caller's "detached" mark also detaches
  EXPECT_EQ(Attribute(him, 14), -1);
  SetGeneric(host, 1051, u"");
  EXPECT_EQ(model_.Find(host), nullptr);
  EXPECT_EQ(model_.Find(adapter), nullptr);
  EXPECT_NE(model_.Find(him), nullptr);
  LONG status = 0;
  EXPECT_EQ(model_.SetGeneric(host, 1051, u"", 0, &status), E_INVALIDARG);  // already deleted
  // Deleting an attached device frees its place.
  const LONG host2 = Create({1, 0, 20, 1, 0, 3, 1});
  ASSERT_EQ(model_.AddAdapterPort(host2, 1, him), S_OK);
  SetGeneric(him, 1051, u"");
  LONG at = -1;
  model_.PortSchemaInstance(host2, 1, &at);
  EXPECT_EQ(at, 0);
}

struct RoundTrip {
  LONG write, read;
  const char16_t* text;
  LONG value;
  bool textBack, valueBack;
};

TEST_F(ModelTest, GenericDataRoundTrips) {
  const LONG si = Create({1, 0, 20, 1, 0, 3, 1});
  const RoundTrip trips[] = {
      {3023, 3036, u"ref", 6, true, true},          {3025, 3037, u"", 4, false, true},
      {3031, 3030, u"card data", 9, true, true},    {3033, 3032, u"", 1, false, true},
      {3039, 3038, u"1,5,0,0,0,0,0,0,0,", 0, true, false},
      {3043, 3041, u"\x0005\x0000", 0, true, false},
      {7777, 7777, u"new use", 3, true, true},
  };
  for (const RoundTrip& trip : trips) {
    SetGeneric(si, trip.write, trip.text, trip.value);
    LONG value = 0;
    const std::u16string text = Generic(si, trip.read, &value);
    if (trip.textBack) {
      EXPECT_EQ(text, trip.text) << trip.write << " -> " << trip.read;
    }
    if (trip.valueBack) {
      EXPECT_EQ(value, trip.value) << trip.write << " -> " << trip.read;
    }
  }
  // Config-object bytes come back exactly as written.
  const std::u16string bytes(66, u'\x0102');
  SetGeneric(si, 3019, bytes);
  EXPECT_EQ(Generic(si, 3017), bytes);
  // Defaults before any write; unknown reads fail.
  const LONG fresh = Create({1, 0, 20, 1, 0, 3, 1});
  EXPECT_EQ(Generic(fresh, 3038), u"1,0,0,0,0,0,0,0,0,");
  LONG value = -1;
  Generic(fresh, 1058, &value);
  EXPECT_EQ(value, 6);
  std::u16string text;
  LONG status = 0;
  EXPECT_EQ(model_.GetGeneric(fresh, 8888, &text, &value, &status), E_INVALIDARG);
  // Channel 2 ids fail on a device with channel 1 only.
  EXPECT_EQ(model_.SetGeneric(fresh, 3020, u"", 0, &status), E_INVALIDARG);
  EXPECT_EQ(Generic(fresh, 1055), u",0,4,");
}

// A template may give the status word of a read (3: the device could not say), which a written value no
// longer carries.
TEST_F(ModelTest, TemplateGenericDataAnswersItsStatusWordUntilWritten) {
  Catalogue one;
  std::string error;
  ASSERT_TRUE(LoadDataText(R"(<DriveDBStandIn version="1"><Template id="P7" family="7" name="P7">
      <Config code="0" text="Base"/><Generic id="1059" value="4" status="3"/></Template>
      <Database template="P7" brand="1" config="0" languages="0" revisions="1.1"/></DriveDBStandIn>)",
                           one, error))
      << error;
  model_.Reset(std::move(one));
  const LONG si = Create({1, 0, 7, 0, 0, 1, 1});
  std::u16string text;
  LONG value = 0, status = 0;
  ASSERT_EQ(model_.GetGeneric(si, 1059, &text, &value, &status), S_OK);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(status, 3);
  ASSERT_EQ(model_.GetGeneric(si, 1058, &text, &value, &status), S_OK);
  EXPECT_EQ(status, 0);
  SetGeneric(si, 1059, u"", 6);
  ASSERT_EQ(model_.GetGeneric(si, 1059, &text, &value, &status), S_OK);
  EXPECT_EQ(value, 6);
  EXPECT_EQ(status, 0);
}

TEST_F(ModelTest, ServerFlagsLiveOnInstanceZero) {
  LONG value = -1;
  Generic(0, 1042, &value);
  EXPECT_EQ(value, 0);
  SetGeneric(0, 1041, u"", 1);
  SetGeneric(0, 1043, u"", 1);
  Generic(0, 1042, &value);
  EXPECT_EQ(value, 1);
  Generic(0, 1043, &value);
  EXPECT_EQ(value, 1);
  SetGeneric(0, 1020, u"", 1);
  SetGeneric(0, 1020, u"", 0);
  SetGeneric(0, 1020, u"", 0);
  EXPECT_EQ(model_.comparisons, 0);  // never below 0
  LONG status = 0;
  EXPECT_EQ(model_.SetGeneric(0, 3012, u"", 0, &status), E_INVALIDARG);
}

TEST_F(ModelTest, ContainerVerdictsAndTheStoreBehindThem) {
  const LONG source = Create({1, 0, 20, 1, 0, 3, 1});
  SetGeneric(source, 3019, std::u16string(66, u'\x4142'));
  LONG length = 0;
  const std::u16string container = Generic(source, 3011, &length);
  EXPECT_FALSE(container.empty());
  EXPECT_EQ(length, static_cast<LONG>(container.size()));
  EXPECT_EQ(Generic(source, 3013), container);

  const LONG same = Create({1, 0, 20, 1, 0, 3, 1});
  EXPECT_EQ(SetGeneric(same, 3012, container), 0);
  EXPECT_EQ(Generic(same, 3017), std::u16string(66, u'\x4142'));
  const LONG olderRevision = Create({1, 0, 20, 1, 0, 2, 3});
  EXPECT_EQ(SetGeneric(olderRevision, 3014, container), 1);
  EXPECT_EQ(Generic(olderRevision, 3017), std::u16string(66, u'\x4142'));
  // Another configuration of the drive takes the settings (a data mismatch), so that its configuration can change.
  const LONG otherConfig = Create({1, 0, 20, 0, 0, 3, 1});
  EXPECT_EQ(SetGeneric(otherConfig, 3012, container), 1);
  EXPECT_EQ(Generic(otherConfig, 3017), std::u16string(66, u'\x4142'));
  // A peripheral's configurations are devices of their own: another adapter's settings are refused.
  const std::u16string adapterContainer = Generic(Create({1, 0, 0, 9, 0, 2, 2}), 3011);
  EXPECT_EQ(SetGeneric(Create({1, 0, 0, 32, 0, 2, 2}), 3012, adapterContainer), 2);
  const LONG otherFamily = Create({1, 0, 9, 0, 0, 1, 1});
  const std::u16string before = Generic(otherFamily, 3017);
  EXPECT_EQ(SetGeneric(otherFamily, 3012, container), 2);
  EXPECT_EQ(Generic(otherFamily, 3017), before);
  EXPECT_EQ(SetGeneric(same, 3012, u"QXCO garbage"), 2);
  EXPECT_EQ(SetGeneric(same, 3012, container.substr(0, container.size() - 2)), 2);  // cut short
  model_.scriptedVerdict = 7;
  EXPECT_EQ(SetGeneric(same, 3012, container), 7);
  EXPECT_EQ(SetGeneric(same, 3012, container), 0);  // the script answers once
}

TEST_F(ModelTest, ContainerPadsChannelsToWholeRecords) {
  Container container;
  container.brand = 1;
  container.family = 20;
  container.config = 1;
  container.major = 3;
  container.minor = 1;
  container.store.channel[0] = std::u16string(10, u'\x0101');
  const LONG si = Create({1, 0, 20, 1, 0, 3, 1});
  EXPECT_EQ(SetGeneric(si, 3012, EncodeContainer(container)), 1);  // another channel length
  EXPECT_EQ(Generic(si, 3017).size(), 33u);
}

TEST_F(ModelTest, EmbeddedControllerDriveCarriesHelpDataAndItsStaticAssembly) {
  const LONG fnk = Create({1, 0, 60, 0, 0, 2, 1});
  LONG size = 0, number = 0;
  std::u16string data;
  ASSERT_EQ(model_.GetHelpData(fnk, &size, &data), S_OK);
  EXPECT_EQ(size, 256);
  EXPECT_EQ(data.size(), 128u);
  ASSERT_EQ(model_.SetHelpData(fnk, 5, u"\x0001\x0002\x0003"), S_OK);
  model_.GetHelpData(fnk, &size, &data);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(data, u"\x0001\x0002\x0003");
  // A device without help data answers none, also after a write.
  const LONG plain = Create({1, 0, 20, 1, 0, 3, 1});
  ASSERT_EQ(model_.SetHelpData(plain, 2, u"\x0101"), S_OK);
  model_.GetHelpData(plain, &size, &data);
  EXPECT_EQ(size, 0);
  // 1052 takes over the SA number that the configuration carries.
  model_.ActiveSANumber(fnk, &number);
  EXPECT_EQ(number, 17);
  EXPECT_EQ(model_.SetActiveSANumber(fnk, 32), S_OK);
  EXPECT_EQ(model_.SetActiveSANumber(fnk, 20), E_INVALIDARG);
  SetGeneric(fnk, 1052, u"");
  model_.ActiveSANumber(fnk, &number);
  EXPECT_EQ(number, 17);
}

// A copy made through the configuration container runs the source's static assembly with its links; a
// container of a drive without static assemblies, or one cut inside its static-assembly part, changes none.
TEST_F(ModelTest, TheContainerCarriesTheStaticAssemblyIntoACopy) {
  const LONG source = Create({1, 0, 60, 0, 0, 2, 1});
  ASSERT_EQ(model_.SetActiveSANumber(source, 18), S_OK);
  ASSERT_EQ(model_.SetDatalinks(source, 2, 21, u"0,5,"), S_OK);
  ASSERT_EQ(model_.SetDatalinks(source, 1, 21, u"7,0,-1,"), S_OK);
  const std::u16string container = Generic(source, 3011);
  const LONG copy = Create({1, 0, 60, 0, 0, 2, 1});
  ASSERT_EQ(model_.SetActiveSANumber(copy, 32), S_OK);
  ASSERT_EQ(model_.SetDatalinks(copy, 2, 21, u"9,"), S_OK);
  EXPECT_EQ(SetGeneric(copy, 3012, container), 0);
  LONG number = 0, n1 = 0, n2 = 0;
  model_.ActiveSANumber(copy, &number);
  EXPECT_EQ(number, 18);
  std::u16string links;
  ASSERT_EQ(model_.GetDatalinks(copy, 6, false, &n1, &n2, &links), S_OK);
  EXPECT_EQ(links.substr(0, 6), u"0,5,0,");
  ASSERT_EQ(model_.GetDatalinks(copy, 5, false, &n1, &n2, &links), S_OK);
  EXPECT_EQ(links.substr(0, 9), u"7,0,-1,0,");
  // The links it held under another number are gone with the takeover.
  ASSERT_EQ(model_.SetActiveSANumber(copy, 32), S_OK);
  ASSERT_EQ(model_.GetDatalinks(copy, 6, false, &n1, &n2, &links), S_OK);
  EXPECT_EQ(links.substr(0, 2), u"0,");

  // The static-assembly part is checked like the rest: a cut one is no container.
  EXPECT_EQ(SetGeneric(copy, 3012, container.substr(0, container.size() - 8)), 2);
  const std::optional<Container> decoded = DecodeContainer(container);
  ASSERT_TRUE(decoded && decoded->assembly);
  EXPECT_EQ(decoded->assembly->active, 18);
  const std::optional<Container> plain = DecodeContainer(Generic(Create({1, 0, 20, 1, 0, 3, 1}), 3011));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->assembly);

  // A drive file keeps the links too.
  DriveFileData data;
  ASSERT_EQ(model_.TreeData(source, &data), S_OK);
  DriveFileData parsed;
  std::string error;
  ASSERT_TRUE(ParseDriveFile(FormatDriveFile(data), parsed, error)) << error;
  LONG loaded = 0;
  ASSERT_EQ(model_.LoadTree(parsed, u"C:\\files\\fnk.drv", &loaded), S_OK);
  ASSERT_EQ(model_.SetActiveSANumber(loaded, 18), S_OK);
  ASSERT_EQ(model_.GetDatalinks(loaded, 6, false, &n1, &n2, &links), S_OK);
  EXPECT_EQ(links.substr(0, 6), u"0,5,0,");
}

// A copy made through the configuration container, and a project saved and reopened through it, keep the
// datalink values and the configured enables; a container written before it carried them changes none.
TEST_F(ModelTest, TheContainerCarriesDatalinksAndEnablesIntoACopy) {
  const LONG drive = Create({1, 0, 20, 1, 0, 3, 1});
  const LONG adapter = Create({1, 0, 0, 32, 0, 2, 2});
  ASSERT_EQ(model_.SetDatalinks(drive, 10, 2, u"55,56,"), S_OK);
  ASSERT_EQ(model_.SetDatalinks(drive, 20, 21, u"7,8,"), S_OK);
  ASSERT_EQ(model_.SetEnables(adapter, 1, 0, 0, 1), S_OK);
  ASSERT_EQ(model_.SetEnableItem(adapter, 100, 1), S_OK);
  auto links = [&](LONG si, LONG list) {
    LONG n1 = 0, n2 = 0;
    std::u16string text;
    EXPECT_EQ(model_.GetDatalinks(si, list, false, &n1, &n2, &text), S_OK);
    return Utf8(text) + "/" + std::to_string(n2);
  };
  auto enables = [&](LONG si) {
    LONG a = 0, b = 0, c = 0, d = 0, active = 0;
    EXPECT_EQ(model_.GetEnables(si, &a, &b, &c, &d), S_OK);
    model_.ParameterValue(si, false, 24, &active);  // offline the active enables follow the configured ones
    return std::vector<LONG>{a, b, c, d, active};
  };
  const std::vector<LONG> adapterEnables = {1, 0, 0, 1, 0x13};
  ASSERT_EQ(enables(adapter), adapterEnables);
  // The copy (3011 into 3012) and the reopened project (3013 into 3014) into instances holding other values.
  for (const auto& [read, write] : {std::pair<LONG, LONG>{3011, 3012}, {3013, 3014}}) {
    SCOPED_TRACE(read);
    const LONG driveCopy = Create({1, 0, 20, 1, 0, 3, 1});
    const LONG adapterCopy = Create({1, 0, 0, 32, 0, 2, 2});
    ASSERT_EQ(model_.SetDatalinks(driveCopy, 11, 2, u"9,9,"), S_OK);
    ASSERT_EQ(model_.SetEnables(adapterCopy, 0, 1, 0, 0), S_OK);
    EXPECT_EQ(SetGeneric(driveCopy, write, Generic(drive, read)), 0);
    EXPECT_EQ(SetGeneric(adapterCopy, write, Generic(adapter, read)), 0);
    EXPECT_EQ(links(driveCopy, 10), "55,56,/2");
    EXPECT_EQ(links(driveCopy, 20), "7,8,/21");
    EXPECT_EQ(links(driveCopy, 11), "0,0,/2");  // the copy's own values are gone
    EXPECT_EQ(enables(adapterCopy), adapterEnables);
    LONG differs = -1;
    ASSERT_EQ(model_.Compare(adapter, adapterCopy, &differs), S_OK);
    EXPECT_EQ(differs, 0);
  }

  // A container without the values (written before they were carried) leaves the instance's as they are.
  std::optional<Container> older = DecodeContainer(Generic(adapter, 3011));
  ASSERT_TRUE(older && older->values);
  EXPECT_EQ(older->values->enableMask, 0x13);
  older->values.reset();
  const LONG kept = Create({1, 0, 0, 32, 0, 2, 2});
  ASSERT_EQ(model_.SetEnables(kept, 0, 1, 0, 0), S_OK);
  EXPECT_EQ(SetGeneric(kept, 3012, EncodeContainer(*older)), 0);
  EXPECT_EQ(enables(kept), (std::vector<LONG>{0, 1, 0, 0, 0x05}));  // command and status on from the database
  // A container cut inside the values, or with them twice, is no container.
  const std::u16string whole = Generic(adapter, 3011);
  const std::u16string valuesPart = whole.substr(EncodeContainer(*older).size());
  ASSERT_EQ(valuesPart.substr(0, 4), u"5056");  // "PV"
  EXPECT_EQ(SetGeneric(kept, 3012, whole.substr(0, whole.size() - 8)), 2);
  EXPECT_EQ(SetGeneric(kept, 3012, whole + valuesPart), 2);
  EXPECT_EQ(enables(kept), (std::vector<LONG>{0, 1, 0, 0, 0x05}));

  // A drive file keeps the enables too.
  DriveFileData data;
  ASSERT_EQ(model_.TreeData(adapter, &data), S_OK);
  DriveFileData parsed;
  std::string error;
  ASSERT_TRUE(ParseDriveFile(FormatDriveFile(data), parsed, error)) << error;
  LONG loaded = 0;
  ASSERT_EQ(model_.LoadTree(parsed, u"C:\\files\\adapter.drv", &loaded), S_OK);
  EXPECT_EQ(enables(loaded), adapterEnables);
}

// A project kept as configuration-script messages stores a device's configuration as its config object (3017) or
// its single-message stream (3041), and writes it back (3019, 3043) into a fresh instance when it is opened: both
// carry the datalink values and the enables after the stored bytes. A device nothing was written to answers its
// stored bytes alone; a text that carries nothing, or a block cut short, changes none of the instance's values.
TEST_F(ModelTest, TheConfigObjectAndTheStreamCarryDatalinksAndEnables) {
  const DeviceCodes driveCodes{1, 0, 20, 1, 0, 3, 1}, adapterCodes{1, 0, 0, 32, 0, 2, 2};
  auto links = [&](LONG si) {
    LONG n1 = 0, n2 = 0;
    std::u16string text;
    EXPECT_EQ(model_.GetDatalinks(si, 10, false, &n1, &n2, &text), S_OK);
    return Utf8(text) + "/" + std::to_string(n2);
  };
  auto enables = [&](LONG si) {
    LONG a = 0, b = 0, c = 0, d = 0, active = 0;
    EXPECT_EQ(model_.GetEnables(si, &a, &b, &c, &d), S_OK);
    model_.ParameterValue(si, false, 24, &active);
    return std::vector<LONG>{a, b, c, d, active};
  };
  const std::u16string record = u"\x3401\x0712\xAA01";  // type 1, instance 0x1234, attribute 7, one byte
  for (const auto& [read, write] : {std::pair<LONG, LONG>{3017, 3019}, {3041, 3043}}) {
    SCOPED_TRACE(read);
    const LONG drive = Create(driveCodes), adapter = Create(adapterCodes);
    if (read == 3041) SetGeneric(adapter, write, record);
    const std::u16string storedDrive = Generic(drive, read), storedAdapter = Generic(adapter, read);
    if (read == 3041) { EXPECT_EQ(storedAdapter, record); }
    ASSERT_EQ(model_.SetDatalinks(drive, 10, 2, u"55,56,"), S_OK);
    ASSERT_EQ(model_.SetEnables(adapter, 0, 1, 0, 1), S_OK);
    ASSERT_EQ(model_.SetEnableItem(adapter, 100, 1), S_OK);
    const std::u16string driveText = Generic(drive, read), adapterText = Generic(adapter, read);
    EXPECT_EQ(driveText.substr(0, storedDrive.size()), storedDrive);  // the stored bytes come first
    EXPECT_EQ(adapterText.substr(0, storedAdapter.size()), storedAdapter);
    EXPECT_GT(driveText.size(), storedDrive.size());
    if (read == 3017) {
      EXPECT_EQ(driveText.size() % 33, 0u);  // whole 66-byte records
      EXPECT_EQ(adapterText.size() % 33, 0u);
    }

    const LONG driveAgain = Create(driveCodes), adapterAgain = Create(adapterCodes);
    ASSERT_EQ(model_.SetEnables(adapterAgain, 1, 0, 0, 0), S_OK);
    SetGeneric(driveAgain, write, driveText);
    SetGeneric(adapterAgain, write, adapterText);
    EXPECT_EQ(links(driveAgain), "55,56,/2");
    EXPECT_EQ(enables(adapterAgain), (std::vector<LONG>{0, 1, 0, 1, 0x15}));
    // A save right after the open finds nothing changed, and the comparison sees the same devices.
    EXPECT_EQ(Generic(driveAgain, read), driveText);
    EXPECT_EQ(Generic(adapterAgain, read), adapterText);
    LONG differs = -1;
    ASSERT_EQ(model_.Compare(adapter, adapterAgain, &differs), S_OK);
    EXPECT_EQ(differs, 0);

    // What carries nothing leaves the values as they are: the bytes stored before anything was written, a
    // block cut short, a block with another marker.
    const LONG kept = Create(adapterCodes);
    ASSERT_EQ(model_.SetEnables(kept, 1, 0, 0, 0), S_OK);
    std::string bytes;
    for (char16_t unit : adapterText) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    const size_t marker = bytes.find("QXCP");
    ASSERT_NE(marker, std::string::npos);
    bytes[marker + 3] = 'Q';
    std::u16string otherMarker;
    for (size_t i = 0; i < bytes.size(); i += 2)
      otherMarker += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    for (const std::u16string& text : {storedAdapter, adapterText.substr(0, adapterText.size() - 1), otherMarker}) {
      SetGeneric(kept, write, text);
      EXPECT_EQ(enables(kept), (std::vector<LONG>{1, 0, 0, 0, 0x03}));  // with command and status, as created
    }
  }
}

// The device comparison sees the static assembly a drive runs: its number and that number's links, not the
// links it keeps under other numbers.
TEST_F(ModelTest, TheComparisonSeesTheRunningStaticAssembly) {
  const LONG project = Create({1, 0, 60, 0, 0, 2, 1});
  const LONG drive = Create({1, 0, 60, 0, 0, 2, 1});
  auto differs = [&] {
    LONG answer = -1;
    EXPECT_EQ(model_.Compare(project, drive, &answer), S_OK);
    return answer;
  };
  EXPECT_EQ(differs(), 0);
  ASSERT_EQ(model_.SetActiveSANumber(project, 16), S_OK);
  EXPECT_EQ(differs(), 1);
  ASSERT_EQ(model_.SetActiveSANumber(drive, 16), S_OK);
  ASSERT_EQ(model_.SetDatalinks(drive, 6, 21, u"0,0,"), S_OK);  // written as zeros: the same as never set
  EXPECT_EQ(differs(), 0);
  ASSERT_EQ(model_.SetDatalinks(drive, 5, 21, u"0,4,"), S_OK);
  EXPECT_EQ(differs(), 1);
  ASSERT_EQ(model_.SetDatalinks(project, 5, 21, u"0,4,"), S_OK);
  EXPECT_EQ(differs(), 0);
  ASSERT_EQ(model_.SetActiveSANumber(drive, 32), S_OK);
  ASSERT_EQ(model_.SetDatalinks(drive, 6, 21, u"9,"), S_OK);
  ASSERT_EQ(model_.SetActiveSANumber(drive, 16), S_OK);
  EXPECT_EQ(differs(), 0);
}

// Parameter 6 of the built-in adapter is the node in use of the node adapter (config 228), a state the adapter
// reports, and the address source of the Ethernet/IP adapter (225), configuration: the comparison, its report
// and the copy of the differences pass it over under 228 alone; parameter 5 (228's configured node) stays compared.
TEST_F(ModelTest, AParameterIsStateUnderTheConfigThatReportsIt) {
  struct Case {
    LONG config;
    LONG parameter;
    bool compared;
  };
  const Case cases[] = {{228, 6, false}, {225, 6, true}, {128, 6, true}, {228, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("config " + std::to_string(c.config) + " parameter " + std::to_string(c.parameter));
    const LONG project = Create({1, 0, 160, c.config, 0, 1, 1});
    const LONG drive = Create({1, 0, 160, c.config, 0, 1, 1});
    ASSERT_EQ(model_.SetParameterValue(drive, false, c.parameter, 63), S_OK);
    LONG differs = -1;
    ASSERT_EQ(model_.Compare(drive, project, &differs), S_OK);
    EXPECT_EQ(differs, c.compared ? 1 : 0);
    EXPECT_EQ(model_.ParameterDifferences(drive, project).size(), c.compared ? 1u : 0u);
    EXPECT_EQ(model_.ReportedDifferences(drive, project).size(), c.compared ? 1u : 0u);
    ASSERT_EQ(model_.CopyParameterDifferences(drive, project), S_OK);
    LONG copied = -1;
    ASSERT_EQ(model_.ParameterValue(project, false, c.parameter, &copied), S_OK);
    EXPECT_EQ(copied, c.compared ? 63 : 0);
  }
}

// Every drive names the port of its communication module: the one its database gives, else its own port 0
// (the drive with an embedded controller has none). A port device names none.
TEST_F(ModelTest, EveryDriveNamesItsCommModulePort) {
  EXPECT_EQ(Attribute(Create({1, 0, 60, 0, 0, 2, 1}), 202), 0);
  EXPECT_EQ(Attribute(Create({1, 0, 20, 1, 0, 3, 1}), 202), 0);
  LONG value = 0;
  EXPECT_EQ(model_.Attribute(Create({1, 0, 0, 32, 0, 2, 2}), 202, &value), E_INVALIDARG);
}

TEST_F(ModelTest, TextsPathsAndUserTextLimit) {
  const LONG si = Create({1, 0, 20, 1, 0, 2, 3});
  std::u16string text;
  const std::pair<LONG, const char16_t*> texts[] = {{15, u"Drive 20"}, {4, u"Config Extended"}, {6, u"2.003"},
                                                    {9, u"A"},         {24, u"English"},        {14, u""}};
  for (const auto& [id, expected] : texts) {
    ASSERT_EQ(model_.Text(si, id, &text), S_OK) << id;
    EXPECT_EQ(text, expected) << id;
  }
  EXPECT_EQ(model_.Text(si, 31, &text), E_INVALIDARG);  // no rating
  ASSERT_EQ(model_.SetText(si, 14, u"a user text longer than sixteen"), S_OK);
  model_.Text(si, 14, &text);
  EXPECT_EQ(text, u"a user text long");
  EXPECT_EQ(model_.SetText(si, 15, u"x"), E_INVALIDARG);
  EXPECT_EQ(model_.GetPath(si, 2, &text), E_FAIL);
  ASSERT_EQ(model_.SetPath(si, 2, u"ACDFile_M_0000ABCD"), S_OK);
  EXPECT_EQ(model_.FindByPath(u"ACDFile_M_0000ABCD", 2), si);
  EXPECT_EQ(model_.FindByPath(u"acdfile_m_0000abcd", 2), 0);
  EXPECT_EQ(model_.SetPath(si, 3, u"x"), E_INVALIDARG);
}

TEST_F(ModelTest, Parameters) {
  const LONG si = Create({1, 4, 20, 1, 0, 3, 1});
  LONG value = -1;
  ASSERT_EQ(model_.ParameterValue(si, false, 1, &value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(model_.SetParameterValue(si, false, 1, 500), S_OK);
  EXPECT_EQ(model_.SetParameterValue(si, false, 1, 4001), E_INVALIDARG);
  EXPECT_EQ(model_.SetParameterValue(si, false, 10, -1), S_OK);  // unsigned 32-bit maximum
  model_.ParameterValue(si, false, 1, &value);
  EXPECT_EQ(value, 500);
  std::u16string text;
  model_.ParameterEngineeringText(si, false, 1, &text);
  EXPECT_EQ(text, u"50.0 Hz");
  const ParameterDef* def = nullptr;
  ASSERT_EQ(model_.Parameter(si, false, 1, &def), S_OK);
  EXPECT_EQ(def->NameIn(4), u"Ausgangsfrequenz");
  EXPECT_EQ(def->NameIn(2), u"Output Frequency");
  EXPECT_EQ(model_.Parameter(si, false, 999, &def), E_INVALIDARG);
  EXPECT_EQ(model_.Parameter(si, true, 1, &def), E_INVALIDARG);  // no virtual table
  LONG first = 0, last = 0, count = 0;
  model_.TableStatistics(si, 2, &first, &last, &count);
  EXPECT_EQ(std::make_tuple(first, last, count), std::make_tuple(1, 400, 400));
  model_.TableStatistics(si, 13, &first, &last, &count);
  EXPECT_EQ(count, 0);
  const LONG builtIn = Create({1, 0, 160, 225, 0, 1, 1});
  EXPECT_EQ(model_.Parameter(builtIn, true, 32, &def), S_OK);
  model_.TableStatistics(builtIn, 13, &first, &last, &count);
  EXPECT_EQ(count, 32);
}

// A parameter written away from its default and back again leaves what the device's configuration reads as it was
// (the container, the config object, the message stream), in either table; the value read back is the default.
TEST_F(ModelTest, AValueWrittenBackToItsDefaultLeavesTheConfigurationAsItWas) {
  struct Case {
    DeviceCodes codes;
    bool virtualTable;
    LONG number;
  };
  const Case cases[] = {{{1, 4, 20, 1, 0, 3, 1}, false, 1},
                        {{1, 0, 160, 225, 0, 1, 1}, false, 8},
                        {{1, 0, 160, 225, 0, 1, 1}, true, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codes.config << (c.virtualTable ? " virtual " : " ") << c.number);
    const LONG si = Create(c.codes);
    const ParameterDef* def = nullptr;
    ASSERT_EQ(model_.Parameter(si, c.virtualTable, c.number, &def), S_OK);
    const LONG other = def->defaultValue == def->minimum ? def->minimum + 1 : def->minimum;
    std::vector<std::u16string> before;
    for (LONG read : {3011, 3017, 3041}) before.push_back(Generic(si, read));
    ASSERT_EQ(model_.SetParameterValue(si, c.virtualTable, c.number, other), S_OK);
    EXPECT_NE(Generic(si, 3011), before[0]);
    ASSERT_EQ(model_.SetParameterValue(si, c.virtualTable, c.number, def->defaultValue), S_OK);
    std::vector<std::u16string> after;
    for (LONG read : {3011, 3017, 3041}) after.push_back(Generic(si, read));
    EXPECT_TRUE(after == before);
    LONG value = -1;
    ASSERT_EQ(model_.ParameterValue(si, c.virtualTable, c.number, &value), S_OK);
    EXPECT_EQ(value, def->defaultValue);
  }
}

// Moves and replacements the server makes by itself, reported once by the port-change description in the
// port validation's vocabulary.
TEST_F(ModelTest, APortIsValidForItsHostByTheHostRulesOfItsDatabaseOrByScript) {
  const LONG host = Create({1, 0, 60, 0, 0, 1, 1});  // the safety card has no database for family 60
  const LONG card = Create({1, 0, 160, 66, 0, 1, 1});
  const LONG adapter = Create({1, 0, 0, 9, 0, 2, 2});
  const LONG drive = Create({1, 0, 20, 1, 0, 3, 1});  // not a peripheral: never judged by host rules
  ASSERT_EQ(model_.AddAdapterPort(host, 2, card), S_OK);
  ASSERT_EQ(model_.AddAdapterPort(host, 3, adapter), S_OK);
  ASSERT_EQ(model_.AddAdapterPort(host, 4, drive), S_OK);
  struct Case {
    LONG port;
    LONG valid;
  } cases[] = {{2, 0}, {3, 1}, {4, 1}, {5, 1}, {0, 1}};
  for (const Case& c : cases) {
    LONG valid = -1;
    ASSERT_EQ(model_.IsPortValidForHost(host, c.port, &valid), S_OK) << c.port;
    EXPECT_EQ(valid, c.valid) << c.port;
  }
  model_.scriptedPortValidity[{host, 3}] = 0;
  model_.scriptedPortValidity[{host, 2}] = 1;
  LONG valid = -1;
  ASSERT_EQ(model_.IsPortValidForHost(host, 3, &valid), S_OK);
  EXPECT_EQ(valid, 0);
  ASSERT_EQ(model_.IsPortValidForHost(host, 2, &valid), S_OK);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(model_.IsPortValidForHost(host, 15, &valid), E_INVALIDARG);
  EXPECT_EQ(model_.IsPortValidForHost(99999, 2, &valid), E_INVALIDARG);
  EXPECT_EQ(model_.IsPortValidForHost(host, 2, nullptr), E_INVALIDARG);
}

TEST_F(ModelTest, PortChangesAreMadeAndReportedOnce) {
  const LONG host = Create({1, 0, 20, 1, 0, 2, 3});
  const LONG adapter = Create({1, 0, 0, 9, 0, 2, 2});
  const LONG him = Create({1, 0, 0, 19, 0, 1, 1});
  ASSERT_EQ(model_.AddAdapterPort(host, 5, adapter), S_OK);
  ASSERT_EQ(model_.AddAdapterPort(host, 1, him), S_OK);
  std::u16string xml = u"x";
  EXPECT_EQ(model_.PortChangeDescription(host, &xml), S_OK);
  EXPECT_EQ(xml, u"");

  EXPECT_EQ(model_.MovePortDevice(host, 5, 1), E_FAIL);  // occupied
  EXPECT_EQ(model_.MovePortDevice(host, 4, 6), E_FAIL);  // nothing to move
  for (LONG port : {0, 15}) EXPECT_EQ(model_.MovePortDevice(host, 5, port), E_INVALIDARG);
  ASSERT_EQ(model_.MovePortDevice(host, 5, 7), S_OK);
  LONG si = 0;
  ASSERT_EQ(model_.PortSchemaInstance(host, 7, &si), S_OK);
  EXPECT_EQ(si, adapter);
  ASSERT_EQ(model_.PortSchemaInstance(host, 5, &si), S_OK);
  EXPECT_EQ(si, 0);

  LONG replacement = 0;
  ASSERT_EQ(model_.ReplacePortDevice(host, 1, &replacement), S_OK);
  EXPECT_NE(replacement, him);
  ASSERT_EQ(model_.PortSchemaInstance(host, 1, &si), S_OK);
  EXPECT_EQ(si, replacement);
  EXPECT_EQ(Attribute(replacement, 3), 19);
  EXPECT_EQ(Attribute(him, 14), -1);  // the old one stays, detached
  EXPECT_EQ(model_.ReplacePortDevice(host, 9, &replacement), E_FAIL);

  ASSERT_EQ(model_.PortChangeDescription(host, &xml), S_OK);
  std::vector<QXPortValidationInfo> changes;
  ParsePortValidationInfoList(CString(xml.c_str()), changes);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].m_PrimaryMove, PortMove(5, 7));
  EXPECT_EQ(changes[1].m_PrimaryMove, PortMove(1, 1));
  PortDeviceIdentity identity;
  EXPECT_EQ(changes[0].ReadPortValidationXml(-1, 0, identity), 1);
  EXPECT_EQ(identity.nConfigCode, 9);
  EXPECT_EQ(identity.nMajorRev, 2);
  EXPECT_EQ(model_.PortChangeDescription(host, &xml), S_OK);
  EXPECT_EQ(xml, u"");  // reported once

  model_.scriptedPortChanges = u"<scripted/>";
  EXPECT_EQ(model_.PortChangeDescription(host, &xml), S_OK);
  EXPECT_EQ(xml, u"<scripted/>");
  EXPECT_EQ(model_.PortChangeDescription(host, &xml), S_OK);
  EXPECT_EQ(xml, u"");
  EXPECT_EQ(model_.PortChangeDescription(99999, &xml), E_INVALIDARG);
}

}  // namespace
}  // namespace drivedb

namespace drivedb {
namespace {

TEST_F(ModelTest, DriveFilesRoundTripAndFailAsAWhole) {
  const LONG host = Create({1, 0, 20, 1, 0, 3, 1});
  const LONG adapter = Create({1, 0, 0, 32, 0, 2, 2}, host);
  ASSERT_EQ(model_.AddAdapterPort(host, 5, adapter), S_OK);
  ASSERT_EQ(model_.SetParameterValue(host, false, 1, 777), S_OK);
  ASSERT_EQ(model_.SetText(host, 14, u"Line \"A\" <1>\t&"), S_OK);
  ASSERT_EQ(model_.SetPath(host, 1, u"!!!CIPPATH!!!SIM-1!0001"), S_OK);
  DriveFileData data;
  ASSERT_EQ(model_.TreeData(host, &data), S_OK);
  DriveFileData parsed;
  std::string error;
  ASSERT_TRUE(ParseDriveFile(FormatDriveFile(data), parsed, error)) << error;
  LONG loaded = 0;
  ASSERT_EQ(model_.LoadTree(parsed, u"C:\\files\\one.drv", &loaded), S_OK);
  std::u16string a, b;
  model_.Definition(host, &a);
  model_.Definition(loaded, &b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Generic(loaded, 3011), Generic(host, 3011));
  model_.Text(loaded, 14, &b);
  EXPECT_EQ(b, u"Line \"A\" <1>\t&");
  LONG value = 0;
  model_.ParameterValue(loaded, false, 1, &value);
  EXPECT_EQ(value, 777);
  model_.GetPath(loaded, 2, &b);
  EXPECT_EQ(b, u"!!!CIPPATH!!!SIM-1!0001");  // the drive path recorded in the file
  LONG at = 0;
  model_.PortSchemaInstance(loaded, 5, &at);
  EXPECT_GT(at, 0);

  // A peripheral without a database for that host makes the whole load fail and leaves nothing behind.
  const size_t before = model_.Instances().size();
  parsed.devices[1].identity.config = 19;
  parsed.devices[1].identity.major = 9;
  EXPECT_EQ(model_.LoadTree(parsed, u"x", &loaded), DDB_E_NO_DATABASE);
  parsed.devices[1].identity = data.devices[1].identity;
  parsed.devices[0].container = Generic(Create({1, 0, 9, 0, 0, 1, 1}), 3011);  // another family's configuration
  EXPECT_EQ(model_.LoadTree(parsed, u"x", &loaded), E_INVALIDARG);
  EXPECT_EQ(model_.Instances().size(), before + 1);
}

struct BadFile {
  const char* name;
  const char* xml;
  const char* message;
};

class BadDriveFileTest : public ::testing::TestWithParam<BadFile> {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_P(BadDriveFileTest, FailsAndSaysWhy) {
  DriveFileData data;
  std::string error;
  EXPECT_FALSE(ParseDriveFile(GetParam().xml, data, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  EXPECT_TRUE(data.devices.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDriveFileTest,
    ::testing::Values(
        BadFile{"NotXml", "<DriveFile", "line "},
        BadFile{"WrongRoot", "<DriveDBStandIn version=\"1\"/>", "not <DriveFile>"},
        BadFile{"NoDrive", "<DriveFile version=\"1\"/>", "no <Device>"},
        BadFile{"TwoDrives",
                "<DriveFile version=\"1\"><Device family=\"20\" rev=\"1.1\"/><Device family=\"20\" rev=\"1.1\"/>"
                "</DriveFile>",
                "a second <Device>"},
        BadFile{"PortOutOfRange",
                "<DriveFile version=\"1\"><Device family=\"20\" rev=\"1.1\"/><Port n=\"15\" family=\"0\" "
                "rev=\"1.1\"/></DriveFile>",
                "1..14"},
        BadFile{"PortTwice",
                "<DriveFile version=\"1\"><Device family=\"20\" rev=\"1.1\"/><Port n=\"2\" family=\"0\" rev=\"1.1\"/>"
                "<Port n=\"2\" family=\"0\" rev=\"1.1\"/></DriveFile>",
                "given twice"},
        BadFile{"NoRevision", "<DriveFile version=\"1\"><Device family=\"20\"/></DriveFile>", "\"rev\""},
        BadFile{"NoFamily", "<DriveFile version=\"1\"><Device rev=\"1.1\"/></DriveFile>", "\"family\" is missing"},
        BadFile{"ParamWithoutValue",
                "<DriveFile version=\"1\"><Device family=\"20\" rev=\"1.1\"><Param n=\"3\"/></Device></DriveFile>",
                "needs \"n\" and \"value\""},
        // A parameter written twice has no one value, however its number is written; each refusal names the line
        // and the element.
        BadFile{"ParamTwice",
                "<DriveFile version=\"1\">\n<Device family=\"20\" rev=\"1.1\">\n<Param n=\"3\" value=\"1\"/>\n"
                "<Param n=\"0x03\" value=\"1\"/></Device></DriveFile>",
                "line 4, <Device> > <Param n=\"0x03\">: parameter 3 is given twice"},
        BadFile{"ParamTwiceOnAPort",
                "<DriveFile version=\"1\"><Device family=\"20\" rev=\"1.1\"/>\n<Port n=\"5\" family=\"0\" rev=\"1.1\">"
                "<Param n=\"3\" value=\"1\"/><Param n=\"3\" value=\"2\"/></Port></DriveFile>",
                "line 2, <Port n=\"5\"> > <Param n=\"3\">: parameter 3 is given twice"},
        BadFile{"ElementInAParam",
                "<DriveFile version=\"1\"><Device family=\"20\" rev=\"1.1\">\n<Param n=\"3\" value=\"1\">\n<X/></Param>"
                "</Device></DriveFile>",
                "line 3, <Device> > <Param n=\"3\">: unknown element <X>"},
        BadFile{"ValueOutOfRange",
                "<DriveFile version=\"1\">\n\n<Device family=\"20\" rev=\"1.1\"><Param n=\"3\" value=\"x\"/></Device>"
                "</DriveFile>",
                "line 3, <Device> > <Param n=\"3\">: attribute \"value\": \"x\" is not a number"},
        BadFile{"RevisionOfThreeParts", "<DriveFile version=\"1\"><Device family=\"20\" rev=\"3..1\"/></DriveFile>",
                "line 1, <Device>: attribute \"rev\" is not a revision"},
        BadFile{"RevisionWithATrailingDot", "<DriveFile version=\"1\"><Device family=\"20\" rev=\"3.1.\"/></DriveFile>",
                "\"rev\" is not a revision"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivedb

namespace drivedb {
namespace {

TEST_F(ModelTest, DatalinkListsAnswerValuesOrParameterNumbers) {
  const LONG drive = Create({1, 0, 20, 1, 0, 3, 1});
  LONG n1 = 0, n2 = 0;
  std::u16string text;
  ASSERT_EQ(model_.GetDatalinks(drive, 10, true, &n1, &n2, &text), S_OK);
  EXPECT_EQ(text, u"300,301,");
  EXPECT_EQ(std::make_pair(n1, n2), std::make_pair(2, 2));
  ASSERT_EQ(model_.SetDatalinks(drive, 10, 2, u"55,56,"), S_OK);
  ASSERT_EQ(model_.GetDatalinks(drive, 10, false, &n1, &n2, &text), S_OK);
  EXPECT_EQ(text, u"55,56,");
  LONG value = 0;
  model_.ParameterValue(drive, false, 301, &value);
  EXPECT_EQ(value, 56);  // the value lives in the datalink parameter
  ASSERT_EQ(model_.SetDatalinks(drive, 20, 21, u"7,8,9,"), S_OK);  // beyond the width: dropped
  ASSERT_EQ(model_.GetDatalinks(drive, 20, false, &n1, &n2, &text), S_OK);
  EXPECT_EQ(text, u"7,8,");
  EXPECT_EQ(n2, 21);  // the count written is answered back
  EXPECT_EQ(model_.SetDatalinks(drive, 11, 2, u"1,x,"), E_INVALIDARG);
  EXPECT_EQ(model_.SetDatalinks(drive, 11, 2, u"70000,"), E_INVALIDARG);  // out of the parameter's range
  EXPECT_EQ(model_.GetDatalinks(drive, 50, false, &n1, &n2, &text), E_INVALIDARG);  // a drive has no 50

  // Indirect datalinks carry port x 10000 + parameter.
  const LONG rated = Create({1, 0, 144, 4, 0, 3, 1});
  ASSERT_EQ(model_.SetDatalinks(rated, 10, 2, u"50017,20003,"), S_OK);
  ASSERT_EQ(model_.GetDatalinks(rated, 10, false, &n1, &n2, &text), S_OK);
  EXPECT_EQ(text, u"50017,20003,");
  ASSERT_EQ(model_.GetDatalinks(rated, 10, true, &n1, &n2, &text), S_OK);
  EXPECT_EQ(text, u"300,301,");

  // An adapter's lists 50/51 answer its sixteen datalink parameters either way.
  const LONG adapter = Create({1, 0, 0, 9, 0, 2, 2});
  ASSERT_EQ(model_.GetDatalinks(adapter, 51, false, &n1, &n2, &text), S_OK);
  EXPECT_EQ(std::make_pair(n1, n2), std::make_pair(16, 16));
  EXPECT_EQ(text.substr(0, 6), u"66,67,");
}

TEST_F(ModelTest, EnablesShowAsParameters) {
  const LONG single = Create({1, 0, 0, 3, 0, 2, 2});  // one mask parameter (flag 3002)
  const LONG each = Create({1, 0, 0, 32, 0, 2, 2});   // one parameter per enable
  for (LONG si : {single, each}) {
    ASSERT_EQ(model_.SetEnables(si, 1, 0, 1, 0), S_OK);
    ASSERT_EQ(model_.SetEnableItem(si, 100, 1), S_OK);
  }
  LONG a = 0, b = 0, c = 0, d = 0, value = 0, parameter = 0;
  ASSERT_EQ(model_.GetEnables(single, &a, &b, &c, &d), S_OK);
  EXPECT_EQ(std::make_tuple(a, b, c, d), std::make_tuple(1, 0, 1, 0));
  model_.EnableParameter(single, 2, &parameter);
  EXPECT_EQ(parameter, 40);
  model_.ParameterValue(single, false, 40, &value);
  EXPECT_EQ(value, 0x0B);
  model_.ParameterValue(single, false, 23, &value);  // offline the active enables follow at once
  EXPECT_EQ(value, 0x0B);
  model_.EnableParameter(each, 3, &parameter);
  EXPECT_EQ(parameter, 43);
  model_.ParameterValue(each, false, 43, &value);
  EXPECT_EQ(value, 1);
  model_.ParameterValue(each, false, 42, &value);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(model_.SetEnableItem(each, 7, 1), E_INVALIDARG);
}

// A configured-enable parameter written directly configures the enables it shows, as the enables' own calls do:
// the enables and the parameter read what was written, and so do they in a fresh instance after a save and
// reopen (container, project, config object); a value the enables cannot hold is refused and changes nothing.
TEST_F(ModelTest, AConfiguredEnableParameterWrittenConfiguresTheEnables) {
  struct Case {
    const char* name;
    DeviceCodes codes;
    LONG parameter, value;
    std::vector<LONG> enables;  // A-D and the whole mask after the write (from command and status on alone)
  };
  const DeviceCodes single{1, 0, 0, 3, 0, 2, 2}, each{1, 0, 0, 9, 0, 2, 2};
  const Case cases[] = {
      {"mask: A and C, command off", single, 40, 0x0A, {1, 0, 1, 0, 0x0A}},
      {"mask: all", single, 40, 0x1F, {1, 1, 1, 1, 0x1F}},
      {"mask: none", single, 40, 0, {0, 0, 0, 0, 0}},
      {"mask: D and command", single, 40, 0x11, {0, 0, 0, 1, 0x11}},
      {"each: A on", each, 41, 1, {1, 0, 0, 0, 0x03}},
      {"each: B on", each, 42, 1, {0, 1, 0, 0, 0x05}},
      {"each: D on", each, 44, 1, {0, 0, 0, 1, 0x11}},
      {"each: C off", each, 43, 0, {0, 0, 0, 0, 0x01}},
  };
  auto read = [&](LONG si, LONG parameter) {
    LONG a = 0, b = 0, c = 0, d = 0, value = -1;
    EXPECT_EQ(model_.GetEnables(si, &a, &b, &c, &d), S_OK);
    EXPECT_EQ(model_.ParameterValue(si, false, parameter, &value), S_OK);
    return std::vector<LONG>{a, b, c, d, value};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG adapter = Create(c.codes);
    ASSERT_EQ(model_.SetParameterValue(adapter, false, c.parameter, c.value), S_OK);
    std::vector<LONG> expected(c.enables.begin(), c.enables.begin() + 4);
    expected.push_back(c.value);
    EXPECT_EQ(read(adapter, c.parameter), expected);
    std::optional<Container> carried = DecodeContainer(Generic(adapter, 3011));
    ASSERT_TRUE(carried && carried->values);
    EXPECT_EQ(carried->values->enableMask, c.enables[4]);
    for (const auto& [save, load] : {std::pair<LONG, LONG>{3011, 3012}, {3013, 3014}, {3017, 3019}}) {
      SCOPED_TRACE(save);
      const LONG reopened = Create(c.codes);
      SetGeneric(reopened, load, Generic(adapter, save));
      EXPECT_EQ(read(reopened, c.parameter), expected);
      LONG differs = -1;
      ASSERT_EQ(model_.Compare(adapter, reopened, &differs), S_OK);
      EXPECT_EQ(differs, 0);
    }
    // Beyond what the enables hold: refused, the enables as written before.
    EXPECT_EQ(model_.SetParameterValue(adapter, false, c.parameter, c.parameter == 40 ? 0x20 : 2), E_INVALIDARG);
    EXPECT_EQ(model_.SetParameterValue(adapter, false, c.parameter, -1), E_INVALIDARG);
    EXPECT_EQ(read(adapter, c.parameter), expected);
  }
}

// The command and status enable is configured, on as the database gives an adapter with enables: switching it on
// there changes nothing a project saves (the configured and the device's config object bytes stay), switching
// it off shows in the configured enables alone (the mask parameter of an adapter with one), never in the active
// enables the device reports (offline they read as the configured ones), and back on leaves the bytes as they
// were. An adapter without enables (the built-in one) has none to switch: nothing changes.
TEST_F(ModelTest, TheCommandAndStatusEnableIsAConfiguredValueOnByDefault) {
  struct Case {
    DeviceCodes codes;
    LONG active;                  // the active-enable parameter (state), 0 none
    std::map<LONG, LONG> stored;  // the parameters stored while command and status are off
  };
  const Case cases[] = {{{1, 0, 0, 9, 0, 2, 2}, 33, {}},          // an enable parameter per datalink, 41-44
                        {{1, 0, 0, 3, 0, 2, 2}, 23, {{40, 0}}},   // one mask parameter (flag 3002)
                        {{1, 0, 160, 225, 0, 1, 1}, 0, {}}};      // no enables
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes.config);
    const LONG adapter = Create(c.codes);
    const bool hasEnables = c.active != 0;
    const std::u16string created = Generic(adapter, 3017), createdContainer = Generic(adapter, 3011);
    ASSERT_EQ(model_.SetEnableItem(adapter, 100, 1), S_OK);
    EXPECT_EQ(Generic(adapter, 3017), created);
    EXPECT_EQ(Generic(adapter, 3011), createdContainer);
    ASSERT_EQ(model_.SetEnableItem(adapter, 100, 0), S_OK);
    std::optional<Container> carried = DecodeContainer(Generic(adapter, 3011));
    ASSERT_TRUE(carried && carried->values);
    EXPECT_EQ(carried->values->enableMask, 0);
    EXPECT_EQ(carried->values->parameters, c.stored);
    EXPECT_EQ(Generic(adapter, 3017) != created, hasEnables);
    if (hasEnables) {
      LONG active = -1;
      ASSERT_EQ(model_.ParameterValue(adapter, false, c.active, &active), S_OK);
      EXPECT_EQ(active, 0) << "offline the adapter runs with its configured enables";
    }
    ASSERT_EQ(model_.SetEnableItem(adapter, 100, 1), S_OK);
    EXPECT_EQ(Generic(adapter, 3017), created);
    EXPECT_EQ(Generic(adapter, 3011), createdContainer);
  }
}

TEST_F(ModelTest, StaticAssemblyListsFollowTheActiveNumber) {
  const LONG fnk = Create({1, 0, 60, 0, 0, 2, 1});
  LONG n1 = 0, n2 = 0, parameter = 0;
  std::u16string text;
  ASSERT_EQ(model_.SetDatalinks(fnk, 1, 21, u"11,12,"), S_OK);  // list 1 = outputs
  ASSERT_EQ(model_.GetDatalinks(fnk, 5, false, &n1, &n2, &text), S_OK);  // = list 5
  EXPECT_EQ(std::make_pair(n1, n2), std::make_pair(21, 21));
  EXPECT_EQ(text.substr(0, 9), u"11,12,0,0");
  ASSERT_EQ(model_.SetActiveSANumber(fnk, 32), S_OK);
  ASSERT_EQ(model_.GetDatalinks(fnk, 1, false, &n1, &n2, &text), S_OK);
  EXPECT_EQ(text.substr(0, 4), u"0,0,");  // another assembly
  ASSERT_EQ(model_.SaParameter(fnk, 6, 20, &parameter), S_OK);
  EXPECT_EQ(parameter, 550);
  EXPECT_EQ(model_.SaParameter(fnk, 6, 21, &parameter), E_INVALIDARG);
  const LONG drive = Create({1, 0, 20, 1, 0, 3, 1});
  EXPECT_EQ(model_.GetDatalinks(drive, 5, false, &n1, &n2, &text), E_INVALIDARG);  // no static assembly
}

// Datalink writes of every kind on every device that has them (a drive's datalink lists, an adapter's sixteen, one
// datalink parameter alone, static-assembly links under any number, the configured enables with command and
// status), each list written with its own width or another, then every item written back to what it read before
// its first write: the stored configuration (container, config object, message stream) is as it was, whether the
// device started as created or after writes of its own. CI runs seeds 1 to 30; KPL_DATALINK_TAKEBACK_SEEDS=N runs
// seeds 1 to N.
TEST_F(ModelTest, DatalinkWritesTakenBackLeaveTheConfigurationAsItWas) {
  const DeviceCodes devices[] = {{1, 0, 20, 1, 0, 3, 1}, {1, 0, 144, 4, 0, 3, 1}, {1, 0, 60, 0, 0, 2, 1},
                                 {1, 0, 64, 0, 0, 1, 1}, {1, 0, 0, 3, 0, 2, 2},   {1, 0, 0, 9, 0, 2, 2},
                                 {1, 0, 0, 32, 0, 2, 2}, {1, 0, 160, 225, 0, 1, 1}};
  size_t seeds = 30;
  if (const char* setting = std::getenv("KPL_DATALINK_TAKEBACK_SEEDS")) seeds = std::strtoull(setting, nullptr, 10);
  for (size_t seed = 1; seed <= seeds; ++seed) {
    for (const DeviceCodes& codes : devices) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", family " << codes.family << " config " << codes.config);
      std::mt19937 random(static_cast<uint32_t>(seed * 97 + static_cast<size_t>(codes.family * 256 + codes.config)));
      const auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
      const LONG si = Create(codes);
      // What the device offers: its value lists with their datalink parameters, its static assemblies.
      std::map<LONG, std::vector<LONG>> lists;
      for (LONG list : {10, 11, 12, 13, 20, 21, 22, 23, 50, 51}) {
        LONG n1 = 0, n2 = 0;
        std::u16string text;
        if (FAILED(model_.GetDatalinks(si, list, true, &n1, &n2, &text))) continue;
        for (const std::string& item : Split(Utf8(text), ","))
          if (!item.empty()) lists[list].push_back(std::stol(item));
      }
      std::vector<LONG> assemblies;
      for (LONG number : {16, 17, 18, 19, 32})
        if (model_.Find(si)->Templ().staticAssemblies.count(number) != 0) assemblies.push_back(number);
      const auto value = [&](LONG parameter) {
        LONG read = 0;
        EXPECT_EQ(model_.ParameterValue(si, false, parameter, &read), S_OK);
        return read;
      };
      const auto width = [&](LONG list) {
        LONG n1 = 0, n2 = 0;
        std::u16string text;
        EXPECT_EQ(model_.GetDatalinks(si, list, false, &n1, &n2, &text), S_OK);
        return n2;
      };
      const auto saLinks = [&](LONG list) {
        LONG n1 = 0, n2 = 0;
        std::u16string text;
        EXPECT_EQ(model_.GetDatalinks(si, list, false, &n1, &n2, &text), S_OK);
        return text;
      };
      const auto enableMask = [&] { return DecodeContainer(Generic(si, 3011))->values->enableMask; };
      const auto anyValue = [&](LONG parameter) {
        const ParameterDef* def = nullptr;
        EXPECT_EQ(model_.Parameter(si, false, parameter, &def), S_OK);
        const int64_t top = std::min<int64_t>(def->maximum, int64_t{def->minimum} + 100000);
        const LONG choices[] = {def->defaultValue, def->minimum,
                                static_cast<LONG>(def->minimum + static_cast<int64_t>(random() % (top - def->minimum + 1)))};
        return choices[pick(3)];
      };
      const auto join = [](const std::vector<LONG>& values) {
        std::u16string text;
        for (LONG v : values) text += Number16(v) + u",";
        return text;
      };
      // What each item read before its first write; an empty map before the taking starts.
      struct Originals {
        std::map<LONG, LONG> parameters, widths;
        std::map<std::pair<LONG, LONG>, std::u16string> links;  // (number, list 5 or 6): the links read
        std::optional<LONG> mask, assembly;
      };
      const auto writeSome = [&](Originals* originals, int writes) {
        for (int w = 0; w < writes; ++w) {
          switch (pick(4)) {
            case 0: case 1: {  // a list, or one of its parameters alone
              if (lists.empty()) break;
              auto list = lists.begin();
              std::advance(list, static_cast<long>(pick(lists.size())));
              if (originals != nullptr)
                for (LONG parameter : list->second) originals->parameters.emplace(parameter, value(parameter));
              if (pick(3) == 0) {
                const LONG parameter = list->second[pick(list->second.size())];
                ASSERT_EQ(model_.SetParameterValue(si, false, parameter, anyValue(parameter)), S_OK);
                break;
              }
              if (originals != nullptr) originals->widths.emplace(list->first, width(list->first));
              std::vector<LONG> values;
              for (LONG parameter : list->second) values.push_back(anyValue(parameter));
              const LONG own = static_cast<LONG>(list->second.size());
              const LONG widths[] = {own, own, own, width(list->first), 1, 3, 21};
              ASSERT_EQ(model_.SetDatalinks(si, list->first, widths[pick(std::size(widths))], join(values)), S_OK);
              break;
            }
            case 2: {  // static-assembly links, or another active number
              if (assemblies.empty()) break;
              LONG active = 0;
              ASSERT_EQ(model_.ActiveSANumber(si, &active), S_OK);
              if (originals != nullptr && !originals->assembly) originals->assembly = active;
              if (pick(3) == 0) {
                ASSERT_EQ(model_.SetActiveSANumber(si, assemblies[pick(assemblies.size())]), S_OK);
                break;
              }
              const LONG list = pick(2) == 0 ? 5 : 6;
              if (originals != nullptr) originals->links.emplace(std::pair{active, list}, saLinks(list));
              std::vector<LONG> links(21, 0);
              for (LONG& link : links) link = pick(3) == 0 ? static_cast<LONG>(random() % 600) : 0;
              ASSERT_EQ(model_.SetDatalinks(si, pick(2) == 0 ? list : list - 4, 21, join(links)), S_OK);
              break;
            }
            default: {  // the configured enables, or command and status
              if (originals != nullptr && !originals->mask) originals->mask = enableMask();
              if (pick(3) == 0) {
                ASSERT_EQ(model_.SetEnableItem(si, 100, static_cast<LONG>(pick(2))), S_OK);
              } else {
                ASSERT_EQ(model_.SetEnables(si, static_cast<LONG>(pick(2)), static_cast<LONG>(pick(2)),
                                            static_cast<LONG>(pick(2)), static_cast<LONG>(pick(2))),
                          S_OK);
              }
              break;
            }
          }
        }
      };
      // Half the devices start after writes of their own, which are not taken back.
      if (pick(2) == 0) ASSERT_NO_FATAL_FAILURE(writeSome(nullptr, 1 + static_cast<int>(pick(6))));
      std::vector<std::u16string> before;
      for (LONG read : {3011, 3017, 3041}) before.push_back(Generic(si, read));
      Originals originals;
      ASSERT_NO_FATAL_FAILURE(writeSome(&originals, 1 + static_cast<int>(pick(12))));
      // Taken back: each list with what its parameters held and the width it read, each parameter, each
      // assembly's links, the active number, the enables.
      for (const auto& [list, listWidth] : originals.widths) {
        std::vector<LONG> values;
        for (LONG parameter : lists.at(list)) values.push_back(originals.parameters.at(parameter));
        ASSERT_EQ(model_.SetDatalinks(si, list, listWidth, join(values)), S_OK);
      }
      for (const auto& [parameter, original] : originals.parameters)
        ASSERT_EQ(model_.SetParameterValue(si, false, parameter, original), S_OK);
      for (const auto& [at, links] : originals.links) {
        ASSERT_EQ(model_.SetActiveSANumber(si, at.first), S_OK);
        ASSERT_EQ(model_.SetDatalinks(si, at.second, 21, links), S_OK);
      }
      if (originals.assembly) ASSERT_EQ(model_.SetActiveSANumber(si, *originals.assembly), S_OK);
      if (originals.mask) {
        const LONG mask = *originals.mask;
        ASSERT_EQ(model_.SetEnables(si, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1, (mask >> 4) & 1), S_OK);
        ASSERT_EQ(model_.SetEnableItem(si, 100, mask & 1), S_OK);
      }
      std::vector<std::u16string> after;
      for (LONG read : {3011, 3017, 3041}) after.push_back(Generic(si, read));
      EXPECT_TRUE(after == before) << "container before " << Utf8(before[0]) << "\nafter  " << Utf8(after[0]);
    }
  }
}

}  // namespace
}  // namespace drivedb

// The port validation of new devices: the ports a listed device may take under its host, whether it may be
// added, its addition (with a scripted move) and the deletion of a port's device, answered in the port-change
// vocabulary that the plug-ins read.
namespace drivedb {
namespace {

constexpr char16_t kCardList[] =
    u"<Devices>\t<DeviceIdentity><VendorID>1</VendorID><Language>0</Language><FamilyCode>160</FamilyCode>"
    u"<ConfigCode> 66 </ConfigCode></DeviceIdentity></Devices>";

TEST_F(ModelTest, PortValidationAnswersFromTheTreeAndTheCatalogue) {
  const LONG host = Create({1, 0, 20, 1, 0, 3, 1});
  const LONG foreign = Create({1, 0, 60, 0, 0, 1, 1});  // the card's databases name other host families
  const LONG adapter = Create({1, 0, 0, 9, 0, 2, 2});
  ASSERT_EQ(model_.AddAdapterPort(host, 1, adapter), S_OK);

  std::u16string xml;
  ASSERT_EQ(model_.AvailablePorts(host, kCardList, &xml), S_OK);
  std::vector<QXPortValidationInfo> ports;
  ParsePortValidationInfoList(CString(xml.c_str()), ports);
  ASSERT_EQ(ports.size(), 13u);  // every free peripheral port
  EXPECT_EQ(ports[0].m_PrimaryMove, PortMove(-1, 2));
  ASSERT_EQ(model_.AvailablePorts(foreign, kCardList, &xml), S_OK);
  EXPECT_EQ(xml, u"");
  LONG canAdd = -1;
  for (const auto& [si, port, expected] :
       {std::tuple{host, -1L, 1L}, {host, 1L, 0L}, {host, 3L, 1L}, {host, 14L, 1L}, {foreign, -1L, 0L}}) {
    ASSERT_EQ(model_.CanAddDevice(si, port, kCardList, &canAdd), S_OK);
    EXPECT_EQ(canAdd, expected) << si << " " << port;
  }
  for (const char16_t* bad : {u"<Devices>", u"not xml"})
    EXPECT_EQ(model_.AvailablePorts(host, bad, &xml), E_INVALIDARG) << Utf8(bad);
  // An external entity is never loaded: the list names no device.
  ASSERT_EQ(model_.AvailablePorts(host,
                                  u"<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><d><DeviceIdentity>"
                                  u"<FamilyCode>160</FamilyCode><ConfigCode>&e;</ConfigCode></DeviceIdentity></d>",
                                  &xml),
            S_OK);
  EXPECT_EQ(xml, u"");
  EXPECT_EQ(model_.AvailablePorts(99999, kCardList, &xml), E_INVALIDARG);

  // The addition moves the adapter from port 1 to 4 first and takes the port it freed.
  model_.portValidationScript = {.movedFrom = 1, .movedTo = 4};
  ASSERT_EQ(model_.AddDevice(host, 1, kCardList, &xml), S_OK);
  const QXPortValidationInfo added = ParsePortValidationInfo(CString(xml.c_str()));
  EXPECT_EQ(added.m_PrimaryMove, PortMove(-1, 1));
  EXPECT_EQ(added.m_FurtherMoves, std::vector<PortMove>{PortMove(1, 4)});
  PortDeviceIdentity identity;
  ASSERT_EQ(added.ReadPortValidationXml(-1, 0, identity), 1);
  EXPECT_EQ(std::pair(identity.nFamilyCode, identity.nConfigCode), std::pair(160, 66));
  LONG si = 0;
  ASSERT_EQ(model_.PortSchemaInstance(host, 4, &si), S_OK);
  EXPECT_EQ(si, adapter);
  LONG card = 0;
  ASSERT_EQ(model_.PortSchemaInstance(host, 1, &card), S_OK);
  EXPECT_EQ(Attribute(card, 1), 160);
  ASSERT_EQ(model_.AddDevice(foreign, -1, kCardList, &xml), S_OK);
  EXPECT_EQ(xml, u"");  // no database for that host: nothing added

  ASSERT_EQ(model_.DeletePortDevice(host, 1, &xml), S_OK);
  EXPECT_EQ(ParsePortValidationInfo(CString(xml.c_str())).m_PrimaryMove, PortMove(1, -1));
  ASSERT_EQ(model_.PortSchemaInstance(host, 1, &si), S_OK);
  EXPECT_EQ(si, 0);
  EXPECT_EQ(model_.Find(card), nullptr);  // deleted, not left behind
  ASSERT_EQ(model_.DeletePortDevice(host, 1, &xml), S_OK);
  EXPECT_EQ(xml, u"");
}

// The top port (14) takes a device asked for there, and one asked for at any free port when it is the only one
// free; it gives it back; a port beyond it is refused.
TEST_F(ModelTest, TheTopPortTakesAndGivesBackADevice) {
  struct Case {
    const char* what;
    LONG asked;             // the port asked for, -1 for any free port
    LONG occupiedUpTo;      // ports 1 to this one hold an adapter first
  } cases[] = {{"asked for the top port", 14, 0}, {"any free port, the top one the only one", -1, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LONG host = Create({1, 0, 20, 1, 0, 3, 1});
    for (LONG port = 1; port <= c.occupiedUpTo; ++port)
      ASSERT_EQ(model_.AddAdapterPort(host, port, Create({1, 0, 0, 9, 0, 2, 2})), S_OK) << port;
    LONG canAdd = -1;
    ASSERT_EQ(model_.CanAddDevice(host, c.asked, kCardList, &canAdd), S_OK);
    EXPECT_EQ(canAdd, 1);
    std::u16string xml;
    ASSERT_EQ(model_.AddDevice(host, c.asked, kCardList, &xml), S_OK);
    EXPECT_EQ(ParsePortValidationInfo(CString(xml.c_str())).m_PrimaryMove, PortMove(-1, 14)) << Utf8(xml);
    LONG card = 0;
    ASSERT_EQ(model_.PortSchemaInstance(host, 14, &card), S_OK);
    ASSERT_NE(card, 0);
    EXPECT_EQ(std::pair(Attribute(card, 1), Attribute(card, 3)), std::pair(160, 66));
    ASSERT_EQ(model_.CanAddDevice(host, 14, kCardList, &canAdd), S_OK);
    EXPECT_EQ(canAdd, 0);  // taken now

    ASSERT_EQ(model_.DeletePortDevice(host, 14, &xml), S_OK);
    EXPECT_EQ(ParsePortValidationInfo(CString(xml.c_str())).m_PrimaryMove, PortMove(14, -1)) << Utf8(xml);
    LONG si = -1;
    ASSERT_EQ(model_.PortSchemaInstance(host, 14, &si), S_OK);
    EXPECT_EQ(si, 0);
    EXPECT_EQ(model_.Find(card), nullptr);
    EXPECT_EQ(model_.CanAddDevice(host, 15, kCardList, &canAdd), E_INVALIDARG);
    EXPECT_EQ(model_.AddDevice(host, 15, kCardList, &xml), E_INVALIDARG);
    EXPECT_EQ(model_.DeletePortDevice(host, 15, &xml), E_INVALIDARG);
  }
}

TEST_F(ModelTest, TheLocationRestrictionListsThePortThenTheEmptyPorts) {
  const LONG host = Create({1, 0, 20, 1, 0, 3, 1});
  const LONG adapter = Create({1, 0, 0, 9, 0, 2, 2});
  const LONG other = Create({1, 0, 0, 32, 0, 2, 2});
  ASSERT_EQ(model_.AddAdapterPort(host, 2, adapter), S_OK);
  ASSERT_EQ(model_.AddAdapterPort(host, 5, other), S_OK);
  std::u16string xml;
  ASSERT_EQ(model_.LocationRestriction(host, 5, &xml), S_OK);
  EXPECT_EQ(xml.rfind(u"<LocationRestriction>", 0), 0u);
  std::vector<QXPortValidationInfo> places;
  ParsePortValidationInfoList(CString(xml.c_str()), places);
  std::vector<int> candidates;
  for (const QXPortValidationInfo& place : places) {
    EXPECT_EQ(place.m_PrimaryMove.first, 5);
    candidates.push_back(place.m_PrimaryMove.second);
  }
  EXPECT_EQ(candidates, (std::vector<int>{5, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  PortDeviceIdentity identity;
  ASSERT_EQ(places[0].ReadPortValidationXml(-1, 1, identity), 1);
  EXPECT_EQ(std::pair(identity.nFamilyCode, identity.nConfigCode), std::pair(0, 32));
  // An empty port has places too; a port outside 1-14 or an unknown host has none.
  ASSERT_EQ(model_.LocationRestriction(host, 3, &xml), S_OK);
  ParsePortValidationInfoList(CString(xml.c_str()), places);
  EXPECT_EQ(places.size(), 12u);
  for (LONG port : {0L, 15L, -1L}) EXPECT_EQ(model_.LocationRestriction(host, port, &xml), E_INVALIDARG) << port;
  EXPECT_EQ(model_.LocationRestriction(99999, 5, &xml), E_INVALIDARG);
}

}  // namespace
// A place of the location restriction moves the device there; a place the list would not offer changes nothing.
TEST_F(ModelTest, APlaceMoveTakesOnlyOfferedPlaces) {
  const LONG host = Create({1, 0, 20, 1, 0, 3, 1});
  const LONG card = Create({1, 0, 0, 9, 0, 2, 2});
  const LONG other = Create({1, 0, 0, 32, 0, 2, 2});
  ASSERT_EQ(model_.AddAdapterPort(host, 4, card), S_OK);
  ASSERT_EQ(model_.AddAdapterPort(host, 6, other), S_OK);
  auto place = [](const std::u16string& from, const std::u16string& to) {
    return u"<LocationRestriction><DisplacedPort><PrimaryAction><OriginalPort><Port>" + from +
           u"</Port></OriginalPort><ReplacementPort><Port>" + to +
           u"</Port></ReplacementPort></PrimaryAction></DisplacedPort></LocationRestriction>";
  };
  struct Case {
    std::u16string xml;
    HRESULT expected;
  };
  const Case refused[] = {{place(u"4", u"6"), E_INVALIDARG},   // taken
                          {place(u"3", u"5"), E_INVALIDARG},   // nothing to move
                          {place(u"4", u"15"), E_INVALIDARG},  // no such port
                          {place(u"4", u"x"), E_INVALIDARG},
                          {u"<DisplacedPort><PrimaryAction/></DisplacedPort>", E_INVALIDARG},
                          {u"<DisplacedPort>", E_INVALIDARG},
                          {u"", E_INVALIDARG}};
  for (const Case& c : refused) EXPECT_EQ(model_.ApplyPlaceMove(host, c.xml), c.expected) << Utf8(c.xml);
  EXPECT_EQ(model_.ApplyPlaceMove(99999, place(u"4", u"5")), E_INVALIDARG);
  LONG si = 0;
  ASSERT_EQ(model_.PortSchemaInstance(host, 4, &si), S_OK);
  EXPECT_EQ(si, card) << "a refused place leaves the card";
  EXPECT_EQ(model_.ApplyPlaceMove(host, place(u"4", u"4")), S_OK) << "its own place";
  // To another port, to the top port and back from it.
  for (const auto& [from, to] : {std::pair{4L, 5L}, std::pair{5L, 14L}, std::pair{14L, 4L}}) {
    const std::u16string fromText = kpl::Utf16FromUtf8(std::to_string(from));
    const std::u16string toText = kpl::Utf16FromUtf8(std::to_string(to));
    ASSERT_EQ(model_.ApplyPlaceMove(host, place(fromText, toText)), S_OK) << from << " to " << to;
    ASSERT_EQ(model_.PortSchemaInstance(host, to, &si), S_OK);
    EXPECT_EQ(si, card) << from << " to " << to;
    ASSERT_EQ(model_.PortSchemaInstance(host, from, &si), S_OK);
    EXPECT_EQ(si, 0) << from << " to " << to;
  }
}

}  // namespace drivedb
