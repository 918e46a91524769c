// The notification handlers on the platform's manual clock, fed by the stand-in's notifier: the first second
// online, the echo round trip of a change made in the drive, working-tree changes that are no echo, the model's
// own BOOTP write offline, link and user-text echoes, process display data and the suppressed instance.
#include "online_model_fixture.h"

namespace {

using model_test::kAdapterPort;
using model_test::OnlineModelTest;

// The port's configuration script save exists: the handler reaches it instead of this trace.
constexpr char kSaveToScriptMissing[] = "SaveDeviceDataToConfigScript is not available";

class ParameterUpdateTest : public OnlineModelTest {
 protected:
  void SetUp() override {
    OnlineModelTest::SetUp();
    TraceToFile();
  }
  static int EchoSlotsInUse(const CDriveInterface& model) {
    int used = 0;
    if (model.m_pOnlineEchoes == nullptr) return used;  // none made: none in use
    for (const auto& port : model.m_pOnlineEchoes->parameterValue)
      for (const auto& slot : port) used += (slot[0] != 0) + (slot[1] != 0);
    for (const auto& port : model.m_pOnlineEchoes->linkValue)
      for (int sink : port) used += sink != 0;
    return used;
  }
  static bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
  // The saves of a port's stored properties the host has seen: each reads the port's type text.
  static size_t PortSaves() {
    size_t saves = 0;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.iface == "IExtendedProperties" && record.method == "get_Property" &&
          record.args.find("Type\"") != std::string::npos)
        ++saves;
    return saves;
  }
};

TEST_F(ParameterUpdateTest, ChangesInTheFirstSecondOnlineAreDropped) {
  CDriveInterface& model = HostBoundModel();
  AssembleWorkingTree(model);
  AssembleOnlineTree(model);
  ASSERT_EQ(model.RestartNotifications(), 1);
  ASSERT_EQ(model.SetOnlineStatus(1, 0), 1);
  const LONG working = model.GetHostSchemaInstance(kTreeWorking);
  const LONG before = Parameter(model, working, 1);
  const struct {
    int advanceMs;
    int32_t value;
    bool copied;
  } steps[] = {{0, 321, false}, {999, 322, false}, {2, 323, true}};
  for (const auto& step : steps) {
    kpl::test::Clock::advance(step.advanceMs);
    ASSERT_EQ(network().ScriptParameter(drivePath_, 1, step.value), devicesim::Status::Ok);
    DeliverAndRun(model);
    EXPECT_EQ(Parameter(model, working, 1), step.copied ? step.value : before) << step.value;
  }
}

TEST_F(ParameterUpdateTest, TheOnlineEchoRoundTrip) {
  CDriveInterface& model = OnlineModel();
  const LONG working = model.GetHostSchemaInstance(kTreeWorking);
  const std::string empty = model_test::Utf8(CcvInfo().ToText());
  ASSERT_EQ(CcvText(model, 0, kTreeWorking), empty);
  model.ClearModified(kTreeWorking);

  // The drive's change is written into the working tree and expected back as its echo.
  ASSERT_EQ(network().ScriptParameter(drivePath_, 7, 44), devicesim::Status::Ok);
  EXPECT_EQ(DeliverAndRun(model), 1);
  EXPECT_EQ(Parameter(model, working, 7), 44);
  EXPECT_EQ(model.Echoes().parameterValue[0][0][0], 7);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  const std::string online = CcvText(model, 0, kTreeOnline);
  EXPECT_NE(online, empty);  // uploaded from the drive
  EXPECT_EQ(CcvText(model, 0, kTreeWorking), empty);
  EXPECT_FALSE(Contains(TraceText(), kSaveToScriptMissing));
  EXPECT_EQ(PortSaves(), 0u);

  // The echo finds its entry, takes the online record and saves the port.
  EXPECT_EQ(DeliverAndRun(model), 1);
  EXPECT_EQ(EchoSlotsInUse(model), 0);
  EXPECT_EQ(CcvText(model, 0, kTreeWorking), online);
  EXPECT_GT(PortSaves(), 0u);
}

TEST_F(ParameterUpdateTest, AWorkingTreeChangeOnlineThatIsNoEchoIsIgnored) {
  CDriveInterface& model = OnlineModel();
  const LONG working = model.GetHostSchemaInstance(kTreeWorking);
  model.ClearModified(kTreeWorking);
  control().ClearCalls();
  ASSERT_EQ(model.m_pIQXDriveParameter->SetParameterValue(working, 7, 45), S_OK);  // reported back, no echo
  EXPECT_EQ(DeliverAndRun(model), 1);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  // The record was not touched: only the write above reached the server's parameters and stored records.
  for (const auto& call : control().Calls("SetGenericData")) EXPECT_NE(call.inputs.at(0), std::to_string(working));
  EXPECT_EQ(PortSaves(), 0u);
}

TEST_F(ParameterUpdateTest, OfflineTheModelsOwnBootpWriteRefreshesTheRecordWithoutSaving) {
  CDriveInterface& model = HostBoundModel();
  AssembleWorkingTree(model);
  ASSERT_EQ(model.RestartNotifications(), 1);
  const LONG adapter = model.GetPortSchemaInstance(kAdapterPort, kTreeWorking);
  const std::string empty = model_test::Utf8(CcvInfo().ToText());
  // A record stored before, to see it refreshed.
  CcvInfo known;
  ASSERT_EQ(known.Parse(u"1,1,1,1,17,0,0,0,0,"), 1);
  ASSERT_EQ(model.SetPortCcvInfo(kAdapterPort, known, kTreeWorking), 1);
  ASSERT_NE(CcvText(model, kAdapterPort, kTreeWorking), empty);
  model.ClearModified(kTreeWorking);

  int code = -1;
  ASSERT_EQ(model.SetBootp(kTreeWorking, 1, &code), 1);
  EXPECT_EQ(model.m_nPendingWriteSI[0][0], adapter);
  EXPECT_EQ(DeliverAndRun(model), 1);
  EXPECT_EQ(model.m_nPendingWriteSI[0][0], 0);  // consumed
  EXPECT_EQ(CcvText(model, kAdapterPort, kTreeWorking), empty);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  EXPECT_EQ(PortSaves(), 0u);

  // The same change made by someone else is the drive's: the port is saved and the module modified.
  ASSERT_EQ(model.m_pIQXDriveParameter->SetParameterValue(adapter, 3, 0), S_OK);
  EXPECT_EQ(DeliverAndRun(model), 1);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  EXPECT_GT(PortSaves(), 0u);
}

TEST_F(ParameterUpdateTest, LinkAndUserTextEchoes) {
  CDriveInterface& model = OnlineModel();
  const LONG working = model.GetHostSchemaInstance(kTreeWorking);
  model.ClearModified(kTreeWorking);
  control().ClearCalls();

  ASSERT_EQ(network().ScriptLinkSource(drivePath_, 140, 12), devicesim::Status::Ok);
  EXPECT_EQ(DeliverAndRun(model), 1);
  const auto links = control().Calls("SetLinkSource");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].inputs, (std::vector<std::string>{std::to_string(working), "140", "12"}));
  EXPECT_EQ(model.Echoes().linkValue[0][0], 140);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  EXPECT_EQ(DeliverAndRun(model), 1);  // the echo
  EXPECT_EQ(model.Echoes().linkValue[0][0], 0);
  EXPECT_EQ(CcvText(model, 0, kTreeWorking), CcvText(model, 0, kTreeOnline));

  ASSERT_EQ(network().ScriptText(drivePath_, 14, u"Fan"), devicesim::Status::Ok);
  EXPECT_EQ(DeliverAndRun(model), 1);
  const auto texts = control().Calls("SetDeviceTextAttribute");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].inputs, (std::vector<std::string>{std::to_string(working), "14", "Fan"}));
  EXPECT_EQ(model.m_bOnlineUserTextEcho, 1);
  const size_t savesBefore = PortSaves();
  EXPECT_EQ(DeliverAndRun(model), 1);  // the echo: saved, the flag stays
  EXPECT_EQ(model.m_bOnlineUserTextEcho, 1);
  EXPECT_GT(PortSaves(), savesBefore);
}

TEST_F(ParameterUpdateTest, ProcessDisplayIsCopiedAndTheSuppressedInstanceIgnored) {
  CDriveInterface& model = OnlineModel();
  const LONG working = model.GetHostSchemaInstance(kTreeWorking);
  model.ClearModified(kTreeWorking);
  control().ClearCalls();
  ASSERT_EQ(network().ScriptProcessDisplay(drivePath_, 4, {11, 22, u"rpm"}), devicesim::Status::Ok);
  EXPECT_EQ(DeliverAndRun(model), 1);
  const auto copies = control().Calls("SetProcessDisplayInstanceData");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].inputs, (std::vector<std::string>{std::to_string(working), "4", "11", "22", "rpm"}));
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  EXPECT_EQ(DeliverAndRun(model), 1);  // the working host's own notification refreshes its record

  // While the model writes an instance itself, what is reported about it is ignored.
  model.ClearModified(kTreeWorking);
  control().ClearCalls();
  model.m_nWritingSchemaInstance = model.GetHostSchemaInstance(kTreeOnline);
  ASSERT_EQ(network().ScriptParameter(drivePath_, 7, 46), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptProcessDisplay(drivePath_, 4, {1, 2, u"x"}), devicesim::Status::Ok);
  ASSERT_EQ(network().ScriptLinkSource(drivePath_, 141, 3), devicesim::Status::Ok);
  EXPECT_EQ(DeliverAndRun(model), 3);
  model.m_nWritingSchemaInstance = 0;
  EXPECT_TRUE(control().Calls("SetParameterValue").empty());
  EXPECT_TRUE(control().Calls("SetProcessDisplayInstanceData").empty());
  EXPECT_TRUE(control().Calls("SetLinkSource").empty());
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
}

TEST_F(ParameterUpdateTest, ANewModuleOnlyKeepsTheRecordsOfItsPorts) {
  CDriveInterface& model = HostBoundModel();
  AssembleWorkingTree(model);
  ASSERT_EQ(model.RestartNotifications(), 1);
  model.m_bNewModule = 1;
  const LONG adapter = model.GetPortSchemaInstance(kAdapterPort, kTreeWorking);
  CcvInfo known;
  ASSERT_EQ(known.Parse(u"1,1,1,1,17,0,0,0,0,"), 1);
  ASSERT_EQ(model.SetPortCcvInfo(kAdapterPort, known, kTreeWorking), 1);
  model.ClearModified(kTreeWorking);
  // Offline: the port's record is emptied, nothing saved or marked.
  ASSERT_EQ(model.m_pIQXDriveParameter->SetParameterValue(adapter, 3, 1), S_OK);
  EXPECT_EQ(DeliverAndRun(model), 1);
  EXPECT_EQ(CcvText(model, kAdapterPort, kTreeWorking), model_test::Utf8(CcvInfo().ToText()));
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  EXPECT_EQ(PortSaves(), 0u);
  // Links, texts and process display of a new module are not followed at all.
  control().ClearCalls();
  ASSERT_EQ(model.SetPortCcvInfo(kAdapterPort, known, kTreeWorking), 1);
  ASSERT_EQ(model.m_pIQXDriveParameter->SetLinkSource(adapter, 41, 3), S_OK);
  EXPECT_EQ(DeliverAndRun(model), 1);
  EXPECT_EQ(CcvText(model, kAdapterPort, kTreeWorking), model_test::Utf8(known.ToText()));
}

}  // namespace
