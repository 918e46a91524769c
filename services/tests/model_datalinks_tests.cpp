// Datalinks with the model bound to the drive database stand-in, each path on the drive whose datalinks hold
// parameter numbers (family 20) and on the drive whose datalinks hold indirect references (family 144 config 4,
// product code 1168): the enables the drive runs with online and those of the project, the communication
// module's words in use, the words' parameters per direction, and the datalinks re-pointed or cleared when a
// peripheral changes ports (with the box that says so, read through the UI driver).
#include <optional>
#include <string>
#include <vector>

#include "devicesim/Network.h"
#include "host_bound_model_fixture.h"
#include "kpl/test/driver.h"
#include "member_list_fixture.h"

namespace {

using model_test::kAdapterPort;
using model_test::kDirectDrive;
using model_test::kIndirectDrive;
using model_test::Tree;
using model_test::TreeDrive;
using model_test::Utf8;

class DatalinksTest : public model_test::MemberListFixture {
 protected:
  void SetUp() override {
    MemberListFixture::SetUp();
    // The box is recorded before it is answered, so a test can look at its caption, text, style
    // and owner after the model's call has returned.
    kpl::test::driver().install([this](kpl::test::Session& session) {
      boxes_.push_back(session.info());
      session.answer(IDOK);
    });
  }
  void TearDown() override {
    // The handler holds a pointer to this fixture, so it is removed before the base is torn down.
    kpl::test::driver().clear();
    MemberListFixture::TearDown();
  }

  // The online tree of the network's drive (its kind-3 creation put at tree 2's ports).
  void GoOnline(CDriveInterface& model, const char* driveName, int adapterConfig) {
    const auto path = control().SimulatedNetwork().PathOfName(driveName);
    ASSERT_TRUE(path.has_value());
    CComBSTR source(kpl::Utf16FromUtf8(*path).c_str());
    CComBSTR aux(u"");
    LONG host = 0;
    LONG existed = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->CreateSchemaInstance(3, source, &aux, 1, &host, &existed, 0), S_OK);
    ASSERT_EQ(model.UpdatePortSchemaList(host, 1, kTreeWorking), 1);
    // The list was updated with the working tree as its argument, yet the instances are expected
    // in the online tree. This stops the test early if the adapter did not arrive there.
    ASSERT_GT(model.GetPortSchemaInstance(kAdapterPort, kTreeOnline), 0);
    model.m_nOnlineConnectedCommModulePort = kAdapterPort;
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nOnlineConnectedCommModuleConfigCode = adapterConfig;
  }
  void ScriptActiveEnables(const char* driveName, uint8_t active) {
    const auto path = control().SimulatedNetwork().PathOfName(driveName);
    ASSERT_TRUE(path.has_value());
    // The first byte stays at 0x03 while the second varies, so reading the wrong one gives
    // different flags. The suffix #5 addresses the device at the drive's port 5.
    ASSERT_EQ(control().SimulatedNetwork().ScriptEnables(*path + "#5", {0x03, active}), devicesim::Status::Ok);
  }

  std::vector<kpl::test::ModalInfo> boxes_;
};

// The rating-coded drive with the Ethernet adapter 0/9 at port 5.
constexpr char16_t kRatingCodedNetwork[] = uR"(<?xml version="1.0" encoding="UTF-8"?>
<DeviceNetwork version="1">
  <Controller name="Plant1" driver="TCP-1" route="12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00"
              vendor="1" deviceType="14" productCode="100" rev="31.11" serial="0x0010A001" productName="Plant1">
    <Network port="2" kind="ENET" address="192.168.1.10"/>
  </Controller>
  <Drive name="Drive2" network="2" address="192.168.1.21" template="RAT144" family="144" config="4" rev="3.1"
         lang="0" languages="0" vendor="1" deviceType="123" productCode="1168" serial="0x00A20002"
         productName="Drive 144" status="0x0">
    <Port n="5" template="ADP0-9" family="0" config="9" rev="2.2" lang="0" languages="0" vendor="1"
          deviceType="12" productCode="8192" serial="0x00A20006" productName="Ethernet adapter">
      <Enables configured="0x03" active="0x03"/>
    </Port>
  </Drive>
</DeviceNetwork>)";

// Asks twice with the same output variables, first offline and then online. The answer also
// carries a parameter number that depends on the adapter: 24 for configuration 32 and 33 for
// configuration 9.
TEST_F(DatalinksTest, ActiveEnablesAreTheBitsTheAdapterRunsWith) {
  struct Case {
    const char* name;
    const char16_t* network;  // null: the default network
    const char* drive;
    int adapterConfig;
    int parameter;
  } cases[] = {{"standard drive, adapter 0/32", nullptr, "Drive1", 32, 24},
               {"rating-coded drive, adapter 0/9", kRatingCodedNetwork, "Drive2", 9, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    if (c.network != nullptr) {
      std::string error;
      ASSERT_TRUE(control().LoadNetworkText(c.network, &error)) << error;
    }
    CDriveInterface& model = BoundModel();
    // Seven is neither a flag value nor one of the expected parameters, so an offline call that
    // writes its outputs is caught.
    LONG flags[5] = {7, 7, 7, 7, 7};
    int parameter = 7;
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nOnlineConnectedCommModuleConfigCode = c.adapterConfig;
    EXPECT_EQ(model.GetActiveDatalinkEnables(&flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &parameter), 0);
    EXPECT_EQ(std::vector<LONG>(flags, flags + 5), std::vector<LONG>(5, 7)) << "offline: outputs untouched";
    EXPECT_EQ(parameter, 7);

    // 0x13 is 1 0011 in binary: bits 0, 1 and 4, which read from the lowest give {1, 1, 0, 0, 1}.
    // The other byte, 0x03, would give {1, 1, 0, 0, 0}, so the fifth flag tells the two apart.
    ASSERT_NO_FATAL_FAILURE(ScriptActiveEnables(c.drive, 0x13));
    ASSERT_NO_FATAL_FAILURE(GoOnline(model, c.drive, c.adapterConfig));
    ASSERT_EQ(model.GetActiveDatalinkEnables(&flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &parameter), 1);
    EXPECT_EQ(std::vector<LONG>(flags, flags + 5), (std::vector<LONG>{1, 1, 0, 0, 1}));
    EXPECT_EQ(parameter, c.parameter);
  }
}

TEST_F(DatalinksTest, EnabledDatalinksAndModuleWordsInUse) {
  for (const TreeDrive& drive : {kDirectDrive, kIndirectDrive}) {
    SCOPED_TRACE(drive.family);
    control().Reset();
    CDriveInterface& model = BoundModel();
    const Tree tree = BuildTree(model, drive);
    // The expected count is the sum 1 + 0 + 1 + 1 = 3. With the second enable off, a count that
    // stopped at the first gap would give 1.
    Enable(model, tree, 1, 0, 1, 1);
    int count = -1;
    ASSERT_EQ(model.GetDatalinkEnables(&count), 1);
    EXPECT_EQ(count, 3);

    // Input words are list 51 (parameters 66-81), output words list 50 (50-65).
    SetValue(model, tree.adapter, 66, 10012);
    // Leaves parameter 67 unused between two used ones: the count of 2 shows that words in use are
    // counted across gaps, whatever their value.
    SetValue(model, tree.adapter, 68, 7);
    SetValue(model, tree.adapter, 50, 3);
    ASSERT_EQ(model.GetEmbeddedDatalinks(1, &count), 1);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(model.GetEmbeddedDatalinks(2, &count, kTreeWorking), 1);
    EXPECT_EQ(count, 1);
    // With -1 as the connected module's port there is no module to read, and both counts return 0
    // as their result.
    model.m_nConnectedCommModulePort = -1;
    EXPECT_EQ(model.GetDatalinkEnables(&count), 0);
    EXPECT_EQ(model.GetEmbeddedDatalinks(1, &count), 0);
  }
}

// List 20 fills words 0 and 1 and list 23 fills words 6 and 7, two words to a list, with zeros for
// the words between. List 10 supplies the opposite direction. Family 64 exchanges the two: its
// input comes from list 10 and its output from lists 20 and 23.
TEST_F(DatalinksTest, WordParametersFollowTheDirection) {
  struct Case {
    const char* name;
    TreeDrive drive;
    int ioType;
    std::vector<int> expected;
  } cases[] = {
      {"input of the direct drive", kDirectDrive, 1, {1, 2, 0, 0, 0, 0, 7, 8}},
      {"output of the direct drive", kDirectDrive, 2, {3, 4, 0, 0, 0, 0, 0, 0}},
      {"family 64 swaps: input", {64, 0, 1, 1}, 1, {3, 4, 0, 0, 0, 0, 0, 0}},
      {"family 64 swaps: output", {64, 0, 1, 1}, 2, {1, 2, 0, 0, 0, 0, 7, 8}},
      {"the indirect drive answers its references", kIndirectDrive, 1, {30012, 12, 0, 0, 0, 0, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    CDriveInterface& model = BoundModel();
    const Tree tree = BuildTree(model, c.drive);
    const bool indirect = c.drive.family == kIndirectDrive.family;
    // The reference 30012 must come back whole, not reduced to parameter 12, and the trailing
    // comma must not add a word.
    SetList(model, tree.host, 20, indirect ? u"30012,12," : u"1,2,");
    SetList(model, tree.host, 23, u"7,8,");
    SetList(model, tree.host, 10, u"3,4,");
    int words[8] = {};
    ASSERT_EQ(model.GetIOParameters(c.ioType, words), 1);
    EXPECT_EQ(std::vector<int>(words, words + 8), c.expected);
    // The direction is 1 for input or 2 for output; 3 is refused.
    EXPECT_EQ(model.GetIOParameters(3, words), 0);
  }
}

// ---- a peripheral changes ports

constexpr char16_t kMove3To5[] =
    u"<Action><PrimaryAction><OriginalPort><Port>3</Port></OriginalPort><ReplacementPort><Port>5</Port>"
    u"</ReplacementPort></PrimaryAction></Action>";
// A replacement port of -1 says that the device is gone, so references to port 3 are set to 0
// instead of being renumbered.
constexpr char16_t kDelete3[] =
    u"<Action><PrimaryAction><OriginalPort><Port>3</Port></OriginalPort><ReplacementPort><Port>-1</Port>"
    u"</ReplacementPort></PrimaryAction></Action>";
// Port 4 is where the second datalink of the cases points. A move onto that port must leave 40007
// alone, because the original port decides which references are rewritten.
constexpr char16_t kMove2To4[] =
    u"<Action><PrimaryAction><OriginalPort><Port>2</Port></OriginalPort><ReplacementPort><Port>4</Port>"
    u"</ReplacementPort></PrimaryAction></Action>";

struct DisplaceCase {
  const char* name;
  TreeDrive drive;
  LONG productType;
  LONG productCode;
  const char16_t* description;
  // From here on the defaults describe a case in which nothing happens: the value stays, no box
  // appears and nothing is applied. Rows are filled by position, so a field inserted in the middle
  // would shift the values of the longer rows.
  int tree = kTreeWorking;
  bool online = false;
  bool newModule = false;
  LONG expectedValue = 30012;       // of the datalink that referred to port 3, parameter 12
  // The test looks at whether this is null and takes the expected sentence from Changed or
  // Cleared, so the rows carry a mere u"x".
  const char16_t* line = nullptr;   // the report line; null: no box
  bool hostChangeMarked = false;    // checked where no commit follows
  int applies = 0;
};

// The first port is that of the device holding the datalink, not the one it refers to: Changed(0,
// 308, 5) speaks of parameter 308 at port 0, whose source is now at port 5.
std::u16string Changed(int port, int parameter, int newPort) {
  return u"The Datalink at Port " + kpl::Utf16FromUtf8(std::to_string(port)) + u", Parameter " +
         kpl::Utf16FromUtf8(std::to_string(parameter)) +
         u", has been changed to match its source's new location at Port " +
         kpl::Utf16FromUtf8(std::to_string(newPort)) + u".";
}
// The last argument is the port that was deleted, where Changed takes the new one.
std::u16string Cleared(int port, int parameter, int oldPort) {
  return u"The Datalink at Port " + kpl::Utf16FromUtf8(std::to_string(port)) + u", Parameter " +
         kpl::Utf16FromUtf8(std::to_string(parameter)) + u", has been cleared because Port " +
         kpl::Utf16FromUtf8(std::to_string(oldPort)) + u" has been deleted.";
}

class DisplaceDatalinks : public DatalinksTest {};

// Product types 120, 123, 129 and 152 have their datalinks in the drive (parameter 308 here),
// types 110, 128, 140, 142 and 143 in the adapter (parameter 66). When port 3 moves to 5, 30012
// becomes 5 * 10000 + 12 = 50012; when it is deleted, the value becomes 0. The single rows vary
// the action, the drive, the product and the mode.
TEST_F(DisplaceDatalinks, ReferencesFollowTheMovedPort) {
  const std::vector<DisplaceCase> cases = [] {
    std::vector<DisplaceCase> all;
    for (LONG type : {120, 123, 129, 152}) {
      all.push_back({"drive holds, moved", kIndirectDrive, type, 1168, kMove3To5, kTreeWorking, false, false, 50012,
                     u"x", false, 1});
      all.push_back({"drive holds, deleted", kIndirectDrive, type, 1168, kDelete3, kTreeWorking, false, false, 0,
                     u"x", false, 1});
    }
    for (LONG type : {110, 128, 140, 142, 143}) {
      all.push_back({"adapter holds, moved", kIndirectDrive, type, 1168, kMove3To5, kTreeWorking, false, false,
                     50012, u"x", false, 1});
      all.push_back({"adapter holds, deleted", kIndirectDrive, type, 1168, kDelete3, kTreeWorking, false, false, 0,
                     u"x", false, 1});
    }
    // This row and the next four keep the defaults: the port, the description, the drive or the
    // product does not call for a change, and the method still returns 1, without a box.
    all.push_back({"another port moves", kIndirectDrive, 123, 1168, kMove2To4});
    all.push_back({"empty description", kIndirectDrive, 123, 1168, u""});
    all.push_back({"direct drive", kDirectDrive, 123, 276, kMove3To5});
    all.push_back({"other product code", kIndirectDrive, 123, 1169, kMove3To5});
    all.push_back({"other product type", kIndirectDrive, 121, 1168, kMove3To5});
    // In the edit cache, online and for a new module the datalinks are rewritten and reported as
    // usual, but the expected number of applies is 0.
    all.push_back({"edit cache", kIndirectDrive, 123, 1168, kMove3To5, kTreeCache, false, false, 50012, u"x", false,
                   0});
    all.push_back({"online", kIndirectDrive, 123, 1168, kMove3To5, kTreeWorking, true, false, 50012, u"x", true, 0});
    all.push_back({"new module", kIndirectDrive, 142, 2192, kDelete3, kTreeWorking, false, true, 0, u"x", true, 0});
    return all;
  }();
  for (const DisplaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.productType));
    control().Reset();
    // Boxes left from the case before would spoil the count below.
    boxes_.clear();
    module.productType = c.productType;
    module.productCode = c.productCode;
    module.applies = 0;
    CDriveInterface& model = BoundModel();
    const Tree tree = BuildTree(model, c.drive);
    // Both trees share the same two instances, so the edit-cache case can be checked through the
    // same holder as the others.
    model.SetPortSchemaInstance(0, tree.host, kTreeCache);
    model.SetPortSchemaInstance(kAdapterPort, tree.adapter, kTreeCache);
    model.m_nCacheConnectedCommModulePort = kAdapterPort;
    model.m_bIsOnline = c.online ? 1 : 0;
    model.m_bNewModule = c.newModule ? 1 : 0;
    const bool hostHeld = c.productType == 120 || c.productType == 123 || c.productType == 129 ||
                          c.productType == 152;
    // A datalink referring to port 3 parameter 12, and one referring to port 4 parameter 7.
    const LONG holder = hostHeld ? tree.host : tree.adapter;
    const int datalink = hostHeld ? 308 : 66;
    const int untouched = hostHeld ? 309 : 67;
    const bool indirect = c.drive.family == kIndirectDrive.family;
    // The direct drive's own datalinks hold plain parameter numbers, in which 30012 would not be a
    // reference, so that case stores and compares no values.
    if (indirect || !hostHeld) {
      SetValue(model, holder, datalink, 30012);
      SetValue(model, holder, untouched, 40007);
    }
    // The setup talks to the server too; the call counts below must cover the update alone.
    control().ClearCalls();

    ASSERT_EQ(model.UpdateDatalinksForPortDisplace(c.tree, c.description), 1);
    if (indirect || !hostHeld) {
      EXPECT_EQ(Value(model, holder, datalink), c.line != nullptr ? c.expectedValue : 30012);
      EXPECT_EQ(Value(model, holder, untouched), 40007);
    }
    ASSERT_EQ(boxes_.size(), c.line != nullptr ? 1u : 0u);
    EXPECT_EQ(module.applies, c.applies);
    if (c.line == nullptr) continue;
    // The place of the datalinks decides how they are found: the drive's through eight parameter
    // lists, the adapter's through list 51 (input) and then list 50 (output).
    if (hostHeld) {
      EXPECT_EQ(control().Calls("GetDataLinksList").size(), 0u);
      EXPECT_EQ(control().Calls("GetDataLinksParameterList").size(), 8u);
    } else {
      const auto calls = control().Calls("GetDataLinksList");
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[0].inputs.at(1), "51");
      EXPECT_EQ(calls[1].inputs.at(1), "50");
    }
    const int datalinkPort = hostHeld ? 0 : kAdapterPort;
    // An expected value of 0 marks a deletion and selects the sentence with the old port 3;
    // otherwise the new port 5 is named.
    const std::u16string line =
        c.expectedValue == 0 ? Cleared(datalinkPort, datalink, 3) : Changed(datalinkPort, datalink, 5);
    const kpl::test::ModalInfo& box = boxes_[0];
    EXPECT_EQ(box.caption, u"Datalinks Updated");
    EXPECT_EQ(box.text, u"Datalinks have been updated to reflect the change in the module's topology.  The following "
                        u"changes have been made:\n\n" +
                            line +
                            u"\n\nPlease review the devices' parameters to see if any additional changes are "
                            u"required.");
    // MB_OK is 0, so the mask brings in MB_OKCANCEL to notice a Cancel button. Style bits outside
    // the mask are not compared.
    EXPECT_EQ(box.style & (MB_ICONEXCLAMATION | MB_OK | MB_OKCANCEL), static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
    EXPECT_EQ(box.owner, model.GetMainWindowHandle());
    // Work on the edit cache must not mark the working tree as changed.
    if (c.tree == kTreeCache) { EXPECT_EQ(model.IsHostConfigChanged(kTreeWorking), 0); }
    if (c.hostChangeMarked) { EXPECT_EQ(model.IsHostConfigChanged(kTreeWorking), 1); }
  }
}

// Type 110 keeps the datalinks in the adapter. A failed read returns 0 with the value unchanged
// and no box, while a failed write still returns 1 and lets the remaining datalink be updated.
TEST_F(DisplaceDatalinks, FailedReadsStopBeforeAnyChangeAndAFailedWriteSkipsOnlyItsDatalink) {
  module.productType = 110;
  module.productCode = 1168;
  CDriveInterface& model = BoundModel();
  const Tree tree = BuildTree(model, kIndirectDrive);
  SetValue(model, tree.adapter, 66, 30012);
  SetValue(model, tree.adapter, 67, 30013);

  // The first read, list 51, succeeds and contains parameter 66, yet 66 is unchanged after the
  // second read fails: both lists are read before anything is written.
  control().AddFault({.operation = "GetDataLinksList", .nth = 2, .hr = E_FAIL});
  EXPECT_EQ(model.UpdateDatalinksForPortDisplace(kTreeWorking, kMove3To5), 0);
  EXPECT_EQ(Value(model, tree.adapter, 66), 30012);
  EXPECT_TRUE(boxes_.empty());
  control().ClearFaults();

  control().AddFault({.operation = "GetDeviceAttribute", .hr = E_FAIL});
  EXPECT_EQ(model.UpdateDatalinksForPortDisplace(kTreeWorking, kMove3To5), 0);
  EXPECT_EQ(Value(model, tree.adapter, 66), 30012);
  control().ClearFaults();
  for (const char* hostCall : {"get_ProductType", "get_ProductCode"}) {
    // The assignment replaces the failure of the round before, so the two product calls are tested
    // one at a time.
    module.failing = {{hostCall, 1}};
    EXPECT_EQ(model.UpdateDatalinksForPortDisplace(kTreeWorking, kMove3To5), 0) << hostCall;
    EXPECT_EQ(Value(model, tree.adapter, 66), 30012) << hostCall;
  }
  EXPECT_TRUE(boxes_.empty());
  module.failing = {{"ApplyTypeDefinition", 1}};  // the type definition's refresh does not decide the result

  // The fault is tied to parameter 66. Its neighbour still goes from 30013 to 50013, and the
  // report must name the datalink that changed and leave out the one that did not.
  control().AddFault({.operation = "SetParameterValue", .argEquals = {{1, "66"}}, .hr = E_FAIL});
  EXPECT_EQ(model.UpdateDatalinksForPortDisplace(kTreeWorking, kMove3To5), 1);
  EXPECT_EQ(Value(model, tree.adapter, 66), 30012);
  EXPECT_EQ(Value(model, tree.adapter, 67), 50013);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].text.find(Changed(kAdapterPort, 67, 5)), std::u16string::npos);
  EXPECT_EQ(boxes_[0].text.find(u"Parameter 66"), std::u16string::npos);
}

// ---- without the drive's own port

class IOParametersWithoutHost : public model_test::HostBoundModelTest {};

// With no drive instance at port 0, the method returns 0 and the message names the revision from
// the model's firmware fields. The minor number is padded to three digits, so 3 and 1 read 3.001.
TEST_F(IOParametersWithoutHost, ReportTheMissingHostPortFirst) {
  project_->importing = true;  // the messages are collected where the test can read them
  CDriveInterface& model = HostBoundModel();
  model.m_nDeviceFWMajorRev = 3;
  model.m_nDeviceFWMinorRev = 1;
  int words[8] = {};
  EXPECT_EQ(model.GetIOParameters(1, words), 0);
  EXPECT_EQ(Utf8(model.m_csImportErrors),
            "Host port of revision 3.001 was unable to be created. This can be caused by a missing database.");
}

}  // namespace
