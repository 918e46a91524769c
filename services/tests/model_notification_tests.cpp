// The model's online notifications against the stand-in's notifier: the switch, the start and its failures,
// the device status record and the refresh messages to the drive page, the online state of ModuleCommand 108,
// the request record, and the threads: handlers only on the model's thread, and nothing reaching a model that
// is gone.
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include "model/ServicesGlobals.h"
#include "model/NotificationRouting.h"
#include "online_model_fixture.h"

namespace {

using model_test::kDriveRefreshMessage;
using model_test::kDriveStatusUpdateMessage;
using model_test::OnlineModelTest;

class NotificationTest : public OnlineModelTest {
 protected:
  void TearDown() override {
    g_bEnableDA = 1;
    OnlineModelTest::TearDown();
  }
  int Created(const char* objectClass) {
    int created = 0;
    for (const auto& call : control().Calls("create")) created += call.objectClass == objectClass;
    return created;
  }
};

TEST_F(NotificationTest, SwitchedOffNothingIsCreatedPostedOrAsked) {
  g_bEnableDA = 0;
  CDriveInterface& model = HostBoundModel();
  AssembleWorkingTree(model);
  AssembleOnlineTree(model);
  PageWindow(model);
  control().ClearCalls();
  EXPECT_EQ(model.StartNotifications(), 1);
  EXPECT_EQ(model.RestartNotifications(), 1);
  EXPECT_EQ(model.SetOnlineStatus(1, 0), 1);  // ModuleCommand 108
  EXPECT_EQ(model.m_bIsOnline, 1);
  EXPECT_EQ(model.AddUnsolicitedRequests(0), 1);
  EXPECT_EQ(model.RemoveUnsolicitedRequests(5), 1);
  EXPECT_EQ(Created("IQXDriveNotifier"), 0);
  EXPECT_EQ(Created("IQXDriveStatusServer"), 0);
  EXPECT_EQ(model.m_hNotificationWindow, nullptr);
  control().QueueNotification(model.GetHostSchemaInstance(kTreeOnline), 1, {{-1, 5, 0, u"FDBK", u"1"}});
  control().Deliver();
  EXPECT_TRUE(PagePosts().empty());
}

TEST_F(NotificationTest, ASecondStartAnswersZeroAndChangesNothing) {
  CDriveInterface& model = HostBoundModel();
  AssembleWorkingTree(model);
  EXPECT_EQ(model.StartNotifications(), 1);
  IUnknown* notifier = model.m_pNotifier;
  const intptr_t key = model.m_nNotificationKey;
  EXPECT_EQ(model.StartNotifications(), 0);
  EXPECT_EQ(model.m_pNotifier, notifier);
  EXPECT_EQ(model.m_nNotificationKey, key);
  EXPECT_EQ(control().Calls("Register").size(), 1u);
  EXPECT_EQ(model.m_nNotificationFlags, 2);
  EXPECT_EQ(control().AdvisedInstances(), std::vector<LONG>{model.GetHostSchemaInstance(kTreeWorking)});
}

TEST_F(NotificationTest, AFailedRegisterLeavesTheBitClearAndStartsNothing) {
  CDriveInterface& model = HostBoundModel();
  AssembleWorkingTree(model);
  control().AddFault({.operation = "Register", .hr = E_FAIL});
  EXPECT_EQ(model.StartNotifications(), 1);
  EXPECT_EQ(model.m_nNotificationFlags & 2, 0);
  EXPECT_TRUE(control().Calls("Start").empty());
  EXPECT_EQ(model.m_bNotifierAdvised, 1);
  // Failed creations leave nothing behind and answer 0.
  model_.reset();
  EXPECT_EQ(control().LiveObjects(), 0);
  control().FailCreation(CLSID_QXDriveNotifier, E_OUTOFMEMORY, 1);
  CDriveInterface& second = HostBoundModel();
  AssembleWorkingTree(second);
  EXPECT_EQ(second.StartNotifications(), 0);
  EXPECT_EQ(second.m_pNotifier, nullptr);
  // Without its hidden window the model registers nothing: no notification could reach its thread.
  model_.reset();
  control().ClearCalls();
  CDriveInterface& third = HostBoundModel();
  AssembleWorkingTree(third);
  kpl::test::faults().failNext("CreateWindowExW", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(third.StartNotifications(), 0);
  EXPECT_EQ(third.m_nNotificationKey, 0);
  EXPECT_TRUE(control().Calls("Register").empty());
}

TEST_F(NotificationTest, TheStatusRecordSetsStatusAndFeedbackAfterOnePost) {
  CDriveInterface& model = OnlineModel();
  PageWindow(model);
  const LONG online = model.GetHostSchemaInstance(kTreeOnline);
  const struct {
    LONG status;
    const char16_t* text1;
    const char16_t* text2;
    const char16_t* feedback;
  } records[] = {{5, u"FDBK", u"12.3", u"12.3"}, {7, u"FDBX", u"9.9", u"12.3"}, {8, u"fdbk", u"1", u"12.3"}};
  for (const auto& r : records) {
    control().QueueNotification(online, 1, {{-1, r.status, 0, r.text1, r.text2}, {4, 4, 0, u"", u""}});
    EXPECT_EQ(DeliverAndRun(model), 1);
    EXPECT_EQ(PagePosts(), std::vector<UINT>{kDriveStatusUpdateMessage});
    EXPECT_EQ(model.m_nOnlineUpdateValue, r.status);
    EXPECT_EQ(model.m_csFeedbackText, CString(r.feedback));
  }
  // The other records of a status notification are not looked at: parameter 4 was not copied.
  EXPECT_EQ(model.Echoes().parameterValue[0][0][0], 0);
}

TEST_F(NotificationTest, RefreshTypesPostOnlyWithAPageWindowAndOtherTypesAreIgnored) {
  CDriveInterface& model = OnlineModel();
  const LONG online = model.GetHostSchemaInstance(kTreeOnline);
  for (LONG type : {8, 13, 14, 15, 17, 5, 6, 99}) control().QueueNotification(online, type, {});
  EXPECT_EQ(DeliverAndRun(model), 8);  // without a page window nothing is posted anywhere
  PageWindow(model);
  EXPECT_TRUE(PagePosts().empty());
  for (LONG type : {8, 13, 14, 15, 17, 5, 6, 99}) control().QueueNotification(online, type, {});
  EXPECT_EQ(DeliverAndRun(model), 8);
  EXPECT_EQ(PagePosts(), std::vector<UINT>(5, kDriveRefreshMessage));
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
}

TEST_F(NotificationTest, GoingOnlineClearsTheEchoesAndSetsTheModifiedFlagAsTold) {
  CDriveInterface& model = HostBoundModel();
  AssembleWorkingTree(model);
  AssembleOnlineTree(model);
  ASSERT_EQ(model.RestartNotifications(), 1);
  // A model holds no echoes before it first copies a value from the drive: most never go online.
  EXPECT_EQ(model.m_pOnlineEchoes, nullptr);
  model.SetModified(1, kTreeWorking);
  model.Echoes().parameterValue[3][4][1] = 9;
  model.Echoes().linkValue[2][1] = 8;
  model.m_bOnlineUserTextEcho = 1;
  kpl::test::Clock::advance(5000);
  EXPECT_EQ(model.SetOnlineStatus(3, 0), 1);
  EXPECT_EQ(model.m_nOnlineStatus, 3);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  EXPECT_EQ(model.Echoes().parameterValue[3][4][1], 0);
  EXPECT_EQ(model.Echoes().linkValue[2][1], 0);
  EXPECT_EQ(model.m_bOnlineUserTextEcho, 0);
  EXPECT_EQ(model.m_bIsOnline, 1);
  EXPECT_EQ(model.m_dOnlineTimeStamp, static_cast<double>(GetTickCount64()));  // the platform clock
  EXPECT_EQ(control().Calls("StartDeviceStatusUpdate").size(), 1u);
  EXPECT_EQ(model.m_nNotificationFlags, 2 | 4);
  // Offline only clears the online state; the requests stay until the online tree goes.
  const auto advised = control().AdvisedInstances();
  EXPECT_EQ(model.SetOnlineStatus(0, 1), 1);
  EXPECT_EQ(model.m_bIsOnline, 0);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  EXPECT_EQ(control().AdvisedInstances(), advised);
  // A failed status update start fails the command.
  control().AddFault({.operation = "StartDeviceStatusUpdate", .hr = E_FAIL});
  EXPECT_EQ(model.SetOnlineStatus(1, 1), 0);
  EXPECT_EQ(model.m_bIsOnline, 0);
}

TEST_F(NotificationTest, TheRequestRecordIsFiftyTwoBytesWithTheInstanceFirst) {
  CDriveInterface& model = HostBoundModel();
  void* record = nullptr;
  ASSERT_EQ(model.BuildNotifyRequest(&record, 1001), 1);
  std::array<BYTE, 52> expected{};
  const BYTE head[] = {0x01, 0x00, 0x00, 0x00, 0xE9, 0x03, 0x00, 0x00};
  std::copy(std::begin(head), std::end(head), expected.begin());
  EXPECT_EQ(std::memcmp(record, expected.data(), expected.size()), 0);
  CoTaskMemFree(record);
  // What the stand-in received for the working host is that record too.
  AssembleWorkingTree(model);
  ASSERT_EQ(model.StartNotifications(), 1);
  const auto registered = control().Calls("Register");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].inputs.at(3), "26");  // UTF-16 units
  EXPECT_EQ(registered[0].outputs, std::vector<std::string>{std::to_string(model.GetHostSchemaInstance(kTreeWorking))});
}

TEST_F(NotificationTest, MalformedCallbacksAreIgnored) {
  CDriveInterface& model = OnlineModel();
  const intptr_t key = model.m_nNotificationKey;
  QXNotifyRecord record{-1, 5, 0, nullptr, nullptr};
  CDriveInterface::NotificationCallback(0, 1, 1, 0, key, -1, &record);
  CDriveInterface::NotificationCallback(0, 1, 1, 0, key, 2, nullptr);
  CDriveInterface::NotificationCallback(0, 1, 1, 0, key, drive_model::kMaxNotificationRecords + 1, &record);
  CDriveInterface::NotificationCallback(0, 1, 1, 0, key + 1000, 1, &record);  // no such model
  EXPECT_EQ(model.m_pNotificationInbox->Size(), 0u);
  // Null texts are empty texts.
  CDriveInterface::NotificationCallback(0, 1, 1, 0, key, 1, &record);
  EXPECT_EQ(Pump(model), 1);
  EXPECT_EQ(model.m_nOnlineUpdateValue, 5);
}

TEST_F(NotificationTest, HandlersRunOnTheModelsThreadWhileTheNotifierDelivers) {
  CDriveInterface& model = OnlineModel();
  const LONG working = model.GetHostSchemaInstance(kTreeWorking);
  control().SetAutoDeliver(true);
  control().ClearCalls();
  constexpr int kChanges = 40;
  std::thread drive([&] {
    for (int i = 1; i <= kChanges; ++i) network().ScriptParameter(drivePath_, 7, i);
  });
  // Meanwhile the user-interface thread uses the model and runs what arrives.
  std::atomic<bool> driveDone{false};
  std::thread watcher([&] {
    drive.join();
    driveDone = true;
  });
  while (!driveDone) {
    Pump(model);
    model.IsModified(kTreeWorking);
    model.GetPortSchemaInstance(0, kTreeOnline);
    std::this_thread::yield();
  }
  watcher.join();
  control().Deliver();
  while (Pump(model) != 0 || control().PendingCount() != 0) control().Deliver();
  EXPECT_EQ(Parameter(model, working, 7), kChanges);
  const auto writes = control().Calls("SetParameterValue");
  EXPECT_FALSE(writes.empty());
  for (const auto& write : writes) EXPECT_EQ(write.thread, GetCurrentThreadId());
}

TEST_F(NotificationTest, ANotificationRacingTheModelsDestructionReachesNothing) {
  CDriveInterface& model = OnlineModel();
  const intptr_t key = model.m_nNotificationKey;
  const LONG working = model.GetHostSchemaInstance(kTreeWorking);
  const LONG online = model.GetHostSchemaInstance(kTreeOnline);
  control().SetAutoDeliver(true);
  std::atomic<bool> stop{false}, racing{false};
  std::atomic<int> rounds{0};
  std::thread notifierSide([&] {
    int posted = -1;
    while (!stop) {
      // While the model's thread runs what arrives, one pair per round of it: a notifier posting without pause
      // fills the inbox faster than a slowed thread (a loaded machine, a sanitizer) empties it, and each round
      // then takes a larger batch than the last. Then without pause, racing the model's destruction.
      if (!racing && rounds.load() == posted) {
        std::this_thread::yield();
        continue;
      }
      posted = rounds.load();
      control().QueueNotification(online, 1, {{7, 1, 0, u"", u""}});
      control().QueueNotification(working, 8, {});
      control().Deliver();
    }
  });
  for (int i = 0; i < 20; ++i) {
    Pump(model, 50);
    ++rounds;
  }
  racing = true;
  model_.reset();  // StopNotifications: out of the table, unregistered, released
  stop = true;
  notifierSide.join();
  QXNotifyRecord record{-1, 5, 0, nullptr, nullptr};
  CDriveInterface::NotificationCallback(0, online, 1, 0, key, 1, &record);
  drive_model::NotificationCopy copy;
  EXPECT_FALSE(drive_model::RouteToLiveModel(key, copy));
  EXPECT_TRUE(control().AdvisedInstances().empty());
}

}  // namespace
