// The host-bound model with the trees the online notifications work on: a working tree of Drive1's identity
// (the standard drive with its Ethernet adapter at port 5) and the online tree the stand-in builds from
// Drive1 of its default network, put at tree 2's ports by the test (until the model loads online trees itself).
// The platform clock is manual; the model's hidden window is pumped by the test, which stands for the
// user-interface thread's message loop.
#pragma once
#include <limits>
#include <string>
#include <vector>

#include "devicesim/Network.h"
#include "devicesim/NetworkLoader.h"
#include "host_bound_model_fixture.h"

namespace model_test {

inline constexpr UINT kDriveStatusUpdateMessage = 0x500;
inline constexpr UINT kDriveRefreshMessage = 0x501;

class OnlineModelTest : public HostBoundModelTest {
 protected:
  void SetUp() override {
    kpl::test::Clock::useManual(1'700'000'000'000);
    HostBoundModelTest::SetUp();
    const std::optional<std::string> path = network().PathOfName(devicesim::kDefaultDriveName);
    ASSERT_TRUE(path);
    drivePath_ = *path;
  }
  void TearDown() override {
    if (page_ != nullptr) DestroyWindow(page_);
    page_ = nullptr;
    HostBoundModelTest::TearDown();
    kpl::test::Clock::useReal();
  }

  devicesim::Network& network() { return control().SimulatedNetwork(); }

  // The working tree: Drive1's identity offline, the adapter at port 5.
  void AssembleWorkingTree(CDriveInterface& model) {
    LONG host = 0, adapter = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, host, &adapter),
              S_OK);
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host, kAdapterPort, adapter, nullptr), S_OK);
    model.SetPortSchemaInstance(0, host, kTreeWorking);
    model.SetPortSchemaInstance(kAdapterPort, adapter, kTreeWorking);
    model.m_nConnectedCommModulePort = kAdapterPort;
  }
  // The online tree of Drive1 at tree 2's ports.
  void AssembleOnlineTree(CDriveInterface& model) {
    CComBSTR source(kpl::Utf16FromUtf8(drivePath_).c_str());
    BSTR aux = SysAllocString(u"");
    LONG host = 0, existed = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->CreateSchemaInstance(3, source, &aux, 1, &host, &existed, 0), S_OK);
    SysFreeString(aux);
    LONG adapter = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, kAdapterPort, &adapter), S_OK);
    model.SetPortSchemaInstance(0, host, kTreeOnline);
    model.SetPortSchemaInstance(kAdapterPort, adapter, kTreeOnline);
    model.m_nOnlineConnectedCommModulePort = kAdapterPort;
  }
  // Both trees, the notifications started for the working tree, and the model online past its first second.
  CDriveInterface& OnlineModel() {
    CDriveInterface& model = HostBoundModel();
    AssembleWorkingTree(model);
    AssembleOnlineTree(model);
    EXPECT_EQ(model.RestartNotifications(), 1);
    EXPECT_EQ(model.SetOnlineStatus(1, 0), 1);
    kpl::test::Clock::advance(1001);
    DeliverAndRun(model);  // the status updates begin with the drive's state
    return model;
  }

  // What the user-interface thread's message loop does for the model's hidden window: the messages waiting, or
  // at most `limit` of them (a loop that only pumps while another thread posts without pause may never drain).
  static int Pump(CDriveInterface& model, int limit = std::numeric_limits<int>::max()) {
    int handled = 0;
    MSG msg;
    while (handled < limit && model.m_hNotificationWindow != nullptr &&
           PeekMessageW(&msg, model.m_hNotificationWindow, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
      ++handled;
    }
    return handled;
  }
  // Everything the notifier holds delivered, then handled on this thread.
  int DeliverAndRun(CDriveInterface& model) {
    const int delivered = control().Deliver();
    Pump(model);
    return delivered;
  }

  // A page window of this thread registered with the model; its posted messages are counted, not run.
  HWND PageWindow(CDriveInterface& model) {
    if (page_ == nullptr) page_ = CreateWindowExW(0, u"STATIC", u"Drive page", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    model.SetParentWindow(page_);
    return page_;
  }
  std::vector<UINT> PagePosts() {
    std::vector<UINT> posts;
    MSG msg;
    while (page_ != nullptr && PeekMessageW(&msg, page_, 0, 0, PM_REMOVE))
      if (msg.message == kDriveStatusUpdateMessage || msg.message == kDriveRefreshMessage) posts.push_back(msg.message);
    return posts;
  }

  LONG Parameter(CDriveInterface& model, LONG si, LONG parameter) {
    LONG value = -1;
    EXPECT_EQ(model.m_pIQXDriveParameter->GetParameterValue(si, parameter, 0, &value), S_OK);
    return value;
  }
  // The stored configuration-change record of a port of a tree as text.
  std::string CcvText(CDriveInterface& model, int port, int tree) {
    CcvInfo record;
    EXPECT_EQ(model.GetPortCcvInfo(port, record, tree), 1);
    return Utf8(record.ToText());
  }

  std::string drivePath_;
  HWND page_ = nullptr;
};

}  // namespace model_test
