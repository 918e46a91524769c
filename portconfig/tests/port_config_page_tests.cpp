// The port configuration page of Yardle.dll hosted through its life by the host's panel framework, over a fake
// module and a recording drive model: what it shows, what it enables, and what it writes for each user action.
#include <cstdio>
#include <functional>
#include <memory>

#include "PortConfigIds.h"
#include "kpl/test/clock.h"
#include "kpl/test/driver.h"
#include "panels/PanelHost.h"
#include "panels/testing/FakeModule.h"
#include "panels/testing/RecordingDriveModule.h"
#include "yardle_fixture.h"

namespace yardle_test::port_config_page_tests {
namespace {

using namespace portconfig;
using host::panels::CPanelHost;
using host::panels::CPropertiesSession;
using host::panels::PanelEvent;
using host::panels::testing::FakeModule;
using host::panels::testing::RecordingDriveModule;

// What the scripted drive model holds.
struct DriveState {
  int nat = 1;
  int selection = 1;
  int maximum = 3;
  int bootp = 0;
  int isNew = 1;
  std::vector<int> moduleAddress = {10, 0, 0, 20};
};

void Script(RecordingDriveModule& model, const DriveState& state) {
  model.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
  model.Answer("GetModuleAttributeFlag(1, 135, 0, 0)", S_OK, {0});
  model.Answer("GetModuleAttributeFlag(1, 103, 0, 0)", S_OK, {1});
  model.Answer("GetModuleAttributeFlag(1, 108, 0, 0)", S_OK, {state.isNew});
  model.Answer("GetUsingNAT", S_OK, {state.nat});
  std::vector<int> moduleAddress = state.moduleAddress;
  moduleAddress.push_back(0);
  model.Answer("GetIPAddress(1, 4)", S_OK, moduleAddress);
  model.Answer("GetIPAddress(1, 1)", S_OK, {192, 168, 1, 20, 0});
  model.Answer("GetIPAddress(1, 2)", S_OK, {255, 255, 255, 0, 0});
  model.Answer("GetIPAddress(1, 3)", S_OK, {192, 168, 1, 1, 0});
  model.Answer("GetNetAddrSel", S_OK, {state.selection, 0});
  model.Answer("GetNetAddrSelMaxValue", S_OK, {state.maximum, 0});
  model.Answer("GetBootp", S_OK, {state.bootp, 0});
  for (const char* write : {"SetIPAddress", "SetNetAddrSel", "SetBootp", "DoCommand"}) model.Answer(write, S_OK, {0});
  for (const char* write : {"SetAllowCompositeModuleCommit", "SetUsingNAT"}) model.Answer(write, S_OK);
}

// One page opened in a properties session of its own, over its own module and model.
class OpenedPage {
 public:
  OpenedPage(HWND hostWindow, LONG productType, bool withModel = true, LCID locale = 1033)
      : module_(productType, withModel ? &model_ : nullptr) {
    session_ = CPropertiesSession::Create("Drive1", static_cast<IModule*>(&module_), hostWindow, locale);
  }
  ~OpenedPage() {
    host_.reset();
    session_->Release();
    EXPECT_EQ(module_.References(), 0);
    EXPECT_EQ(model_.References(), 0);
  }
  // Opens the page in controller mode `mode` and activates it.
  void Open(LONG mode = 0) {
    session_->SetTessarMode(mode);
    host_ = std::make_unique<CPanelHost>(session_);
    ASSERT_EQ(host_->Open(kPageClass, u""), S_OK);
    ASSERT_EQ(host_->Activate(), S_OK);
  }
  kpl::test::ControlView Control(int id) const { return kpl::test::ControlView(host_->Window(), id); }
  // Which of the seven inputs are enabled, in their order: "1111111".
  std::string EnabledInputs() const {
    std::string states;
    for (int id : kInputs) states += Control(id).enabled() ? '1' : '0';
    return states;
  }
  std::string Checked() const {
    std::string states;
    for (int id : {kSourceFirstRadio, kSourceSecondRadio, kSourceThirdRadio})
      states += Control(id).checked() == BST_CHECKED ? '1' : '0';
    return states;
  }
  bool MessageShown() const { return Control(kMessageText).visible() && Control(kMessageIcon).visible(); }
  // The calls that change the model, since the last Forget().
  std::vector<std::string> Writes() const {
    std::vector<std::string> writes;
    for (const std::string& call : model_.Calls())
      if (call.rfind("Set", 0) == 0 || call.rfind("DoCommand", 0) == 0) writes.push_back(call);
    return writes;
  }
  void Forget() { model_.ClearCalls(); }
  HRESULT ClearDirty() { return host_->Page()->ClearDirty(); }

  RecordingDriveModule model_;
  FakeModule module_;
  CPropertiesSession* session_ = nullptr;
  std::unique_ptr<CPanelHost> host_;
};

const std::vector<std::string> kCommit = {"SetAllowCompositeModuleCommit(1) -> S_OK", "DoCommand(1, 120, 0, 0) -> S_OK [0]"};

std::vector<std::string> WithCommit(std::vector<std::string> writes) {
  writes.insert(writes.end(), kCommit.begin(), kCommit.end());
  return writes;
}

class PortConfigPageTest : public YardleTest {
 protected:
  void SetUp() override {
    YardleTest::SetUp();
    BeforeLoad();
    ASSERT_NE(plugIn_.Load(), nullptr);
    hostWindow_ = CreateWindowExW(0, u"STATIC", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(hostWindow_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(hostWindow_)) DestroyWindow(hostWindow_);
    if (plugIn_.Module() != nullptr) { EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK); }
    kpl::test::Clock::useReal();
    YardleTest::TearDown();
  }
  // What a case sets up before the plug-in starts (its profile, say).
  virtual void BeforeLoad() {}
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  HWND hostWindow_ = nullptr;
};

TEST_F(PortConfigPageTest, TheAddressSourceShownFollowsTheProductType) {
  struct Row {
    LONG productType;
    int value;  // the selection (142, 152) or the BOOTP switch (others)
    const char* checked;
  };
  const Row rows[] = {{142, 2, "010"}, {142, 3, "001"}, {142, 1, "100"}, {142, 0, "100"}, {142, 7, "100"},
                      {152, 2, "010"}, {152, 1, "001"}, {152, 0, "100"}, {152, 3, "100"},
                      {110, 1, "010"}, {110, 0, "100"}};
  for (const Row& row : rows) {
    SCOPED_TRACE("product type " + std::to_string(row.productType) + ", value " + std::to_string(row.value));
    OpenedPage page(hostWindow_, row.productType);
    DriveState state;
    state.selection = state.bootp = row.value;
    Script(page.model_, state);
    page.Open();
    EXPECT_EQ(page.Checked(), row.checked);
    // The clear-dirty refresh shows the same after the model changed.
    state.selection = state.bootp = row.value == 0 ? 2 : 0;
    Script(page.model_, state);
    EXPECT_EQ(page.ClearDirty(), S_OK);
    EXPECT_EQ(page.Checked(), row.value == 0 ? "010" : "100");
  }
}

TEST_F(PortConfigPageTest, EachSourceClickWritesItsValueAndCommits) {
  struct Row {
    LONG productType;
    int button;
    const char* write;
  };
  const Row rows[] = {{142, kSourceFirstRadio, "SetNetAddrSel(1, 1) -> S_OK [0]"},
                      {142, kSourceSecondRadio, "SetNetAddrSel(1, 2) -> S_OK [0]"},
                      {142, kSourceThirdRadio, "SetNetAddrSel(1, 3) -> S_OK [0]"},
                      {152, kSourceFirstRadio, "SetNetAddrSel(1, 0) -> S_OK [0]"},
                      {152, kSourceSecondRadio, "SetNetAddrSel(1, 2) -> S_OK [0]"},
                      {152, kSourceThirdRadio, "SetNetAddrSel(1, 1) -> S_OK [0]"},
                      {110, kSourceSecondRadio, "SetBootp(1, 1) -> S_OK [0]"},
                      {110, kSourceFirstRadio, "SetBootp(1, 0) -> S_OK [0]"}};
  for (const Row& row : rows) {
    SCOPED_TRACE("product type " + std::to_string(row.productType) + ", button " + std::to_string(row.button));
    OpenedPage page(hostWindow_, row.productType);
    DriveState state;
    state.selection = 5;  // shown on the first button
    state.bootp = row.button == kSourceFirstRadio ? 1 : 0;
    Script(page.model_, state);
    page.Open();
    page.Forget();
    page.Control(row.button).click();
    EXPECT_EQ(page.Writes(), WithCommit({row.write}));
  }
}

TEST_F(PortConfigPageTest, TheLargestSelectionEnablesTheSourceButtons) {
  struct Row {
    LONG productType;
    int maximum;
    const char* enabled;  // 7578, 7579, 7580
  };
  // Buttons a rule does not name keep their state (enabled, as the template makes them).
  const Row rows[] = {{142, -1, "011"}, {142, 0, "101"}, {142, 1, "110"}, {142, 2, "111"}, {142, 9, "111"},
                      {152, -1, "011"}, {152, 0, "110"}, {152, 1, "101"}, {152, 2, "111"}, {110, -1, "110"}};
  for (const Row& row : rows) {
    SCOPED_TRACE("product type " + std::to_string(row.productType) + ", maximum " + std::to_string(row.maximum));
    OpenedPage page(hostWindow_, row.productType);
    DriveState state;
    state.maximum = row.maximum;
    Script(page.model_, state);
    page.Open();
    EXPECT_EQ(page.EnabledInputs().substr(3, 3), row.enabled);
    EXPECT_FALSE(page.MessageShown());
  }
}

TEST_F(PortConfigPageTest, OnlineOnlyANewModuleIsEditedAndOfflineTheAddressNeedsNat) {
  struct Row {
    LONG mode;
    int isNew;
    int nat;
    const char* enabled;  // 8504, 8506, 8508, 7578, 7579, 7580, 7571
  };
  const Row rows[] = {{3, 0, 1, "0000000"}, {6, 0, 0, "0000000"}, {3, 1, 1, "1111111"},
                      {0, 0, 0, "0111111"}, {0, 0, 1, "1111111"}, {7, 0, 0, "0111111"}};
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(row.mode) + ", new " + std::to_string(row.isNew));
    OpenedPage page(hostWindow_, 142);
    DriveState state;
    state.isNew = row.isNew;
    state.nat = row.nat;
    Script(page.model_, state);
    page.Open(row.mode);
    EXPECT_EQ(page.EnabledInputs(), row.enabled);
  }
  // Going offline enables the inputs again, but the NAT box keeps the state it had.
  OpenedPage page(hostWindow_, 142);
  DriveState state;
  state.isNew = 0;
  Script(page.model_, state);
  page.Open(3);
  ASSERT_EQ(page.EnabledInputs(), "0000000");
  page.session_->SetTessarMode(0);
  EXPECT_EQ(page.host_->Fire(PanelEvent::TessarStateChanged, 0), S_OK);
  EXPECT_EQ(page.EnabledInputs(), "1111110");
}

TEST_F(PortConfigPageTest, TheMessageAreaReplacesTheInputsWhenTheModuleCannotBeEdited) {
  struct Row {
    const char* name;
    std::function<void(RecordingDriveModule&)> change;
    std::u16string message;
  };
  const Row rows[] = {
      {"default data not loaded",
       [](RecordingDriveModule& model) {
         model.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {0});
         model.Answer("GetModuleAttribute(1, 124, 0)", S_OK, {105});
         model.Answer("GetModuleTextAttribute(1, 111, 105)", S_OK, {}, u"The default data are not loaded.");
       },
       u"The default data are not loaded."},
      {"database errors",
       [](RecordingDriveModule& model) {
         model.Answer("GetModuleAttributeFlag(1, 135, 0, 0)", S_OK, {1});
         model.Answer("GetModuleAttribute(1, 124, 0)", S_OK, {111});
         model.Answer("GetModuleTextAttribute(1, 111, 111)", S_OK, {}, u"Database errors.");
       },
       u"Database errors."},
      // The model's code for no error has the text "Module OK": the page says what it knows instead.
      {"data not loaded, the model reporting no error",
       [](RecordingDriveModule& model) {
         model.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {0});
         model.Answer("GetModuleAttribute(1, 124, 0)", S_OK, {100});
         model.Answer("GetModuleTextAttribute(1, 111, 100)", S_OK, {}, u"Module OK");
       },
       u"The drive's data could not be loaded from the project (the drive model reports no error of its own), so its "
       u"port settings can be neither shown nor changed here."},
      {"the model's message cannot be read",
       [](RecordingDriveModule& model) { model.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {0}); },
       u"Unable to obtain IP address. Fix the IP address on the General page."},
      {"firmware revision not recognised",
       [](RecordingDriveModule& model) {
         model.Answer("GetModuleAttributeFlag(1, 103, 0, 0)", S_OK, {0});
         model.Answer("GetModuleAttribute(1, 108, 0)", S_OK, {2});
         model.Answer("GetModuleAttribute(1, 109, 0)", S_OK, {5});
       },
       u"Firmware revision 2.005 is not recognized\n\nChange revision in Module Definition dialog."},
      {"module address unreadable",
       [](RecordingDriveModule& model) { model.Answer("GetIPAddress(1, 4)", E_FAIL, {}); },
       u"Unable to obtain IP address. Fix the IP address on the General page."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenedPage page(hostWindow_, 142);
    Script(page.model_, DriveState());
    row.change(page.model_);
    page.Open();
    EXPECT_EQ(page.Control(kMessageText).text(), row.message);
    EXPECT_TRUE(page.MessageShown());
    EXPECT_EQ(page.EnabledInputs(), "0000000");
  }
  // A healthy model hides it.
  OpenedPage page(hostWindow_, 142);
  Script(page.model_, DriveState());
  page.Open();
  EXPECT_FALSE(page.MessageShown());
  EXPECT_EQ(page.Control(kModuleAddressText).text(), u"Module Address used by controller:    10.0.0.20");
  EXPECT_EQ(page.Control(kIpAddressCtrl).text(), u"192.168.1.20");
}

// A page whose host cannot give the controller's mode cannot tell whether the drive may be edited: it is not, and
// the message area says so (every input stayed disabled without a word), on opening and at the clear-dirty event.
TEST_F(PortConfigPageTest, AControllerModeThatCannotBeHadIsSaidAndNothingIsEditable) {
  OpenedPage page(hostWindow_, 123);
  Script(page.model_, DriveState());
  host::Runtime().faults.Refuse(page.session_->Describe(), IID_IPVTessarProperties);
  page.Open();
  const std::u16string said =
      u"The page cannot tell whether the controller is online, so the drive's port settings cannot be changed here.";
  EXPECT_EQ(page.Control(kMessageText).text(), said);
  EXPECT_TRUE(page.MessageShown());
  EXPECT_EQ(page.EnabledInputs(), "0000000");
  EXPECT_EQ(page.ClearDirty(), S_OK);
  EXPECT_EQ(page.Control(kMessageText).text(), said);
  EXPECT_TRUE(page.MessageShown());
  EXPECT_EQ(page.EnabledInputs(), "0000000");
  EXPECT_TRUE(page.Writes().empty());
}

TEST_F(PortConfigPageTest, WithoutADriveModelOrWithOneThatAnswersNothingThePageCannotBeEdited) {
  {
    OpenedPage page(hostWindow_, 142, false);
    page.Open();
    EXPECT_EQ(page.Control(kMessageText).text(), u"Unable to obtain IP address. Fix the IP address on the General page.");
    EXPECT_EQ(page.EnabledInputs(), "0000000");
    EXPECT_EQ(page.ClearDirty(), S_OK);
    const std::vector<kpl::test::KplLogEntry> log = kpl::test::kplLogEntries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().message, u"Failed to obtain IDriveModule interface.");
  }
  // A model whose every method answers E_NOTIMPL: each out value still starts at its default.
  OpenedPage page(hostWindow_, 142);
  page.Open();
  EXPECT_EQ(page.model_.Calls(),
            (std::vector<std::string>{"GetModuleAttributeFlag(1, 123, 0, 0) -> E_NOTIMPL [0]",
                                      "GetModuleAttributeFlag(1, 135, 0, 0) -> E_NOTIMPL [0]",
                                      "GetModuleAttribute(1, 124, 0) -> E_NOTIMPL [0]"}));
  EXPECT_EQ(page.Control(kMessageText).text(), u"Unable to obtain IP address. Fix the IP address on the General page.");
  EXPECT_EQ(page.EnabledInputs(), "0000000");
}

TEST_F(PortConfigPageTest, TheTextsComeFromTheLocaleOfTheSession) {
  SetProfileValue(u"LocaleOverride", 1031);
  OpenedPage page(hostWindow_, 142, false, 1031);
  page.Open();
  EXPECT_EQ(page.Control(kMessageText).text(), u"IP-Adresse nicht lesbar.");
  OpenedPage revision(hostWindow_, 142, true, 1031);
  Script(revision.model_, DriveState());
  revision.model_.Answer("GetModuleAttributeFlag(1, 103, 0, 0)", S_OK, {0});
  revision.model_.Answer("GetModuleAttribute(1, 108, 0)", S_OK, {14});
  revision.model_.Answer("GetModuleAttribute(1, 109, 0)", S_OK, {21});
  revision.Open();
  EXPECT_EQ(revision.Control(kMessageText).text(), u"Firmwarerevision 14.021 unbekannt");
}

// Each field change judges the address, mask and gateway together: a change that leaves them unusable is not
// written and the message area says so; the change that makes them hold writes it and what was left unwritten.
// (The last two steps once wrote an address that left the gateway outside its subnet.)
TEST_F(PortConfigPageTest, AFieldChangeWritesItsFourOctetsOnlyWhenTheSettingsHold) {
  OpenedPage page(hostWindow_, 142);
  Script(page.model_, DriveState());
  page.Open();
  struct Step {
    int control;
    int field;
    int value;
    std::vector<std::string> writes;
    bool refused = true;  // without writes: the message area shows a refusal
  };
  const std::vector<Step> steps = {
      {kIpAddressCtrl, 3, 0, {}},    // the network address of 192.168.1.0/24
      {kIpAddressCtrl, 3, 255, {}},  // its broadcast address
      {kIpAddressCtrl, 3, 21, WithCommit({"SetIPAddress(1, 1, 192, 168, 1, 21) -> S_OK [0]"})},
      {kGatewayCtrl, 2, 2, {}},  // outside the subnet
      {kGatewayCtrl, 2, 1, {}, false},  // back to the gateway the drive holds: nothing to write
      {kSubnetMaskCtrl, 2, 7, {}},  // 255.255.7.0: not contiguous
      {kSubnetMaskCtrl, 2, 0, WithCommit({"SetIPAddress(1, 2, 255, 255, 0, 0) -> S_OK [0]"})},
      {kSubnetMaskCtrl, 3, 128, {}},  // 255.255.0.128
      {kSubnetMaskCtrl, 2, 255, WithCommit({"SetIPAddress(1, 2, 255, 255, 255, 128) -> S_OK [0]"})},
      {kIpAddressCtrl, 0, 224, {}},  // multicast
      {kIpAddressCtrl, 0, 10, {}},   // 10.168.1.21: the gateway 192.168.1.1 is left outside its subnet
      {kGatewayCtrl, 3, 21, {}},     // 192.168.1.21: still outside
      {kGatewayCtrl, 0, 10, {}},     // 10.168.1.21: the drive's own address
      {kGatewayCtrl, 3, 1,
       WithCommit({"SetIPAddress(1, 1, 10, 168, 1, 21) -> S_OK [0]", "SetIPAddress(1, 3, 10, 168, 1, 1) -> S_OK [0]"})},
      {kSubnetMaskCtrl, 3, 252, {}},  // /30: the gateway is outside
      {kSubnetMaskCtrl, 3, 255, {}},  // /32: likewise
      {kSubnetMaskCtrl, 3, 0, WithCommit({"SetIPAddress(1, 2, 255, 255, 255, 0) -> S_OK [0]"})},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    page.Forget();
    page.Control(step.control).setIpField(step.field, step.value);
    EXPECT_EQ(page.Writes(), step.writes);
    // A refusal is shown while the inputs stay usable; a write takes it away.
    EXPECT_EQ(page.MessageShown(), step.writes.empty() && step.refused);
    EXPECT_EQ(page.EnabledInputs(), "1111111");
    // The model holds what was written.
    for (const std::string& write : step.writes) {
      int type = 0, a = 0, b = 0, c = 0, d = 0;
      if (std::sscanf(write.c_str(), "SetIPAddress(1, %d, %d, %d, %d, %d)", &type, &a, &b, &c, &d) == 5)
        page.model_.Answer("GetIPAddress(1, " + std::to_string(type) + ")", S_OK, {a, b, c, d, 0});
    }
  }
}

// With address translation the drive's own address is the one it must be reached at: emptied (every field 0, or
// every field blank) it is no host address, refused as 0.0.0.20 is, and the drive keeps the one it had.
TEST_F(PortConfigPageTest, WithNatTheDrivesOwnAddressIsNotEmptied) {
  for (int empty : {0, -1}) {
    SCOPED_TRACE(empty);
    OpenedPage page(hostWindow_, 142);
    Script(page.model_, DriveState());
    page.Open();
    ASSERT_EQ(page.Control(kUsingNatCheck).checked(), BST_CHECKED);
    page.Forget();
    for (int field = 0; field < 4; ++field) page.Control(kIpAddressCtrl).setIpField(field, empty);
    EXPECT_EQ(page.Writes(), std::vector<std::string>{});
    EXPECT_TRUE(page.MessageShown());
    EXPECT_EQ(page.Control(kMessageText).text().rfind(u"The IP address 0.0.0.0 is not stored.\nThe IP address 0.0.0.0 is "
                                                      u"not a host address",
                                                      0),
              0u)
        << kpl::Utf8FromUtf16(page.Control(kMessageText).text());
    // An address again: written, the refusal gone.
    const int typed[] = {192, 168, 1, 21};
    for (int field = 0; field < 4; ++field) page.Control(kIpAddressCtrl).setIpField(field, typed[field]);
    EXPECT_EQ(page.Writes(), WithCommit({"SetIPAddress(1, 1, 192, 168, 1, 21) -> S_OK [0]"}));
    EXPECT_FALSE(page.MessageShown());
  }
}

// The refusal names the change, the reason with the setting it lies in, and what the model holds.
TEST_F(PortConfigPageTest, ARefusalSaysWhatWasRefusedWhyAndWhatTheDriveKeeps) {
  struct Row {
    int control;
    int field;
    int value;
    const char16_t* text;
  };
  const Row rows[] = {
      {kSubnetMaskCtrl, 1, 0,
       u"The subnet mask 255.0.255.0 is not stored.\nThe subnet mask 255.0.255.0 is not ones followed only by zeros, "
       u"as 255.255.255.0 is.\nThe drive keeps IP address 192.168.1.20, subnet mask 255.255.255.0, gateway 192.168.1.1."},
      {kIpAddressCtrl, 0, 127,
       u"The IP address 127.168.1.20 is not stored.\nThe IP address 127.168.1.20 is not a host address: 0.x, loopback "
       u"(127.x), multicast (224.x to 239.x) and reserved (240.x and above) addresses cannot be used.\nThe drive keeps "
       u"IP address 192.168.1.20, subnet mask 255.255.255.0, gateway 192.168.1.1."},
      {kSubnetMaskCtrl, 3, 248,
       u"The subnet mask 255.255.255.248 is not stored.\nThe gateway 192.168.1.1 is outside the subnet of the IP "
       u"address 192.168.1.20 (mask 255.255.255.248).\nThe drive keeps IP address 192.168.1.20, subnet mask "
       u"255.255.255.0, gateway 192.168.1.1."},
      {kGatewayCtrl, 3, 20,
       u"The gateway 192.168.1.20 is not stored.\nThe gateway 192.168.1.20 is the drive's own IP address: the gateway "
       u"is another device on the subnet.\nThe drive keeps IP address 192.168.1.20, subnet mask 255.255.255.0, "
       u"gateway 192.168.1.1."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(row.text));
    OpenedPage page(hostWindow_, 142);
    Script(page.model_, DriveState());
    page.Open();
    page.Control(row.control).setIpField(row.field, row.value);
    EXPECT_TRUE(page.MessageShown());
    EXPECT_EQ(page.Control(kMessageText).text(), row.text);
    // Filled again from the model, the page shows what is stored and no refusal.
    EXPECT_EQ(page.host_->Fire(PanelEvent::TessarStateChanged, 0), S_OK);
    EXPECT_FALSE(page.MessageShown());
    EXPECT_EQ(page.Control(kSubnetMaskCtrl).text(), u"255.255.255.0");
  }
}

TEST_F(PortConfigPageTest, SwitchingNatOffCopiesTheModuleAddressIntoTheDrivesAddress) {
  OpenedPage page(hostWindow_, 142);
  Script(page.model_, DriveState());
  page.Open();
  ASSERT_EQ(page.Control(kUsingNatCheck).checked(), BST_CHECKED);
  page.Forget();
  page.Control(kUsingNatCheck).click();
  const std::vector<std::string> reads = page.model_.CallsOf("GetIPAddress");
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.front(), "GetIPAddress(1, 4) -> S_OK [10, 0, 0, 20, 0]");
  EXPECT_EQ(page.Writes(), WithCommit({"SetIPAddress(1, 1, 10, 0, 0, 20) -> S_OK [0]", "SetUsingNAT(0) -> S_OK"}));
  EXPECT_EQ(page.Control(kIpAddressCtrl).text(), u"10.0.0.20");
  EXPECT_FALSE(page.Control(kIpAddressCtrl).enabled());
  // The new address leaves the gateway outside its subnet: the page says so.
  EXPECT_TRUE(page.MessageShown());
  EXPECT_EQ(page.Control(kMessageText).text().rfind(
                u"The gateway 192.168.1.1 is outside the subnet of the IP address 10.0.0.20 (mask 255.255.255.0).\n", 0),
            0u)
      << kpl::Utf8FromUtf16(page.Control(kMessageText).text());

  page.Forget();
  page.Control(kUsingNatCheck).click();
  EXPECT_EQ(page.Writes(), WithCommit({"SetUsingNAT(1) -> S_OK"}));
  EXPECT_TRUE(page.Control(kIpAddressCtrl).enabled());


  // An unreadable module address is not copied: the drive keeps its own.
  page.model_.Answer("GetIPAddress(1, 4)", E_FAIL);
  page.Forget();
  page.Control(kUsingNatCheck).click();
  EXPECT_EQ(page.Writes(), WithCommit({"SetUsingNAT(0) -> S_OK"}));
  EXPECT_EQ(page.Control(kIpAddressCtrl).text(), u"10.0.0.20");

  // A gateway refused while the drive had another address is written once switching NAT off makes it hold.
  OpenedPage other(hostWindow_, 142);
  Script(other.model_, DriveState());
  other.Open();
  for (const auto& [field, value] : {std::pair{0, 10}, {1, 0}, {2, 0}}) other.Control(kGatewayCtrl).setIpField(field, value);
  EXPECT_TRUE(other.MessageShown());
  other.Forget();
  other.Control(kUsingNatCheck).click();
  EXPECT_EQ(other.Writes(), WithCommit({"SetIPAddress(1, 1, 10, 0, 0, 20) -> S_OK [0]", "SetUsingNAT(0) -> S_OK",
                                        "SetIPAddress(1, 3, 10, 0, 0, 1) -> S_OK [0]"}));
  EXPECT_FALSE(other.MessageShown());
}

// Switching NAT off copies the module address over the drive's own; taken back in the same page, the drive gets
// its own address again, unless it holds another one by then.
TEST_F(PortConfigPageTest, NatSwitchedOffAndOnAgainGivesTheDriveItsOwnAddressBack) {
  struct Row {
    const char* name;
    std::vector<int> heldWhenNatOn;  // the drive's address the model answers before NAT is switched on again
    std::vector<std::string> writes;
    const char16_t* shown;
  };
  const Row rows[] = {
      {"the copy still held", {10, 0, 0, 20, 0},
       WithCommit({"SetUsingNAT(1) -> S_OK", "SetIPAddress(1, 1, 10, 0, 0, 5) -> S_OK [0]"}), u"10.0.0.5"},
      {"another address set since", {10, 0, 0, 7, 0}, WithCommit({"SetUsingNAT(1) -> S_OK"}), u"10.0.0.20"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OpenedPage page(hostWindow_, 142);
    Script(page.model_, DriveState());
    page.model_.Answer("GetIPAddress(1, 1)", S_OK, {10, 0, 0, 5, 0});
    page.model_.Answer("GetIPAddress(1, 3)", S_OK, {10, 0, 0, 1, 0});
    page.Open();
    ASSERT_EQ(page.Control(kIpAddressCtrl).text(), u"10.0.0.5");
    page.Forget();
    page.Control(kUsingNatCheck).click();
    ASSERT_EQ(page.Writes(), WithCommit({"SetIPAddress(1, 1, 10, 0, 0, 20) -> S_OK [0]", "SetUsingNAT(0) -> S_OK"}));
    page.model_.Answer("GetIPAddress(1, 1)", S_OK, row.heldWhenNatOn);
    page.Forget();
    page.Control(kUsingNatCheck).click();
    EXPECT_EQ(page.Writes(), row.writes);
    EXPECT_EQ(page.Control(kIpAddressCtrl).text(), row.shown);
    EXPECT_TRUE(page.Control(kIpAddressCtrl).enabled());
  }
}

// A write the model refuses is no success: nothing is committed, the page shows what the model holds and, for
// an address, says it was not stored and what the drive keeps; the refused address is tried again with the next
// change.
TEST_F(PortConfigPageTest, AWriteTheModelRefusesIsNotCommittedAndThePageShowsWhatTheDriveKeeps) {
  const std::u16string kept = u"The drive keeps IP address 192.168.1.20, subnet mask 255.255.255.0, gateway 192.168.1.1.";
  struct Row {
    const char* refused;  // the write the model refuses
    LONG productType;
    std::function<void(OpenedPage&)> act;
    std::vector<std::string> writes;
    std::u16string message;  // empty: none shown
    const char* checked;     // the source buttons afterwards
    int natChecked;
  };
  const Row rows[] = {
      {"SetIPAddress", 142, [](OpenedPage& page) { page.Control(kSubnetMaskCtrl).setIpField(2, 0); },
       {"SetIPAddress(1, 2, 255, 255, 0, 0) -> E_FAIL [0]"},
       u"The subnet mask 255.255.0.0 is not stored.\n" + kept, "100", BST_CHECKED},
      {"SetBootp", 123, [](OpenedPage& page) { page.Control(kSourceSecondRadio).click(); },
       {"SetBootp(1, 1) -> E_FAIL [0]"}, u"", "100", BST_CHECKED},
      {"SetNetAddrSel", 142, [](OpenedPage& page) { page.Control(kSourceSecondRadio).click(); },
       {"SetNetAddrSel(1, 2) -> E_FAIL [0]"}, u"", "100", BST_CHECKED},
      {"SetUsingNAT", 142, [](OpenedPage& page) { page.Control(kUsingNatCheck).click(); },
       {"SetIPAddress(1, 1, 10, 0, 0, 20) -> S_OK [0]", "SetUsingNAT(0) -> E_FAIL"}, kept, "100", BST_CHECKED},
      // Switching NAT off whose copy of the module address is refused: the drive keeps translation.
      {"SetIPAddress", 142, [](OpenedPage& page) { page.Control(kUsingNatCheck).click(); },
       {"SetIPAddress(1, 1, 10, 0, 0, 20) -> E_FAIL [0]"}, kept, "100", BST_CHECKED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.refused);
    OpenedPage page(hostWindow_, row.productType);
    Script(page.model_, DriveState());
    page.Open();
    page.model_.Answer(row.refused, E_FAIL, {0});
    page.Forget();
    row.act(page);
    EXPECT_EQ(page.Writes(), row.writes);
    EXPECT_EQ(page.MessageShown(), !row.message.empty());
    if (!row.message.empty()) EXPECT_EQ(page.Control(kMessageText).text(), row.message);
    EXPECT_EQ(page.Checked(), row.checked);
    EXPECT_EQ(page.Control(kUsingNatCheck).checked(), row.natChecked);
    EXPECT_EQ(page.Control(kIpAddressCtrl).text(), u"192.168.1.20");
    EXPECT_EQ(page.Control(kIpAddressCtrl).enabled(), row.natChecked == BST_CHECKED);
  }

  // The refused mask stays unwritten: the next change that holds writes it with its own and commits.
  OpenedPage page(hostWindow_, 142);
  Script(page.model_, DriveState());
  page.Open();
  page.model_.Answer("SetIPAddress", E_FAIL, {0});
  page.Control(kSubnetMaskCtrl).setIpField(2, 0);
  page.model_.Answer("SetIPAddress", S_OK, {0});
  page.Forget();
  page.Control(kGatewayCtrl).setIpField(3, 254);
  EXPECT_EQ(page.Writes(), WithCommit({"SetIPAddress(1, 2, 255, 255, 0, 0) -> S_OK [0]",
                                       "SetIPAddress(1, 3, 192, 168, 1, 254) -> S_OK [0]"}));
  EXPECT_FALSE(page.MessageShown());
}

TEST_F(PortConfigPageTest, TheCommLossIndicatorShowsOnlyStatus0x10000) {
  struct Row {
    DWORD checkCommLoss;
    int status;
    bool shown;
  };
  const Row rows[] = {{1, 0x10000, true}, {1, 0xFFFF, false}, {1, 0x10001, false}, {0, 0x10000, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE("CheckCommLoss " + std::to_string(row.checkCommLoss) + ", status " + std::to_string(row.status));
    SetProfileValue(u"CheckCommLoss", row.checkCommLoss);
    kpl::test::Clock::useManual(1'700'000'000'000);
    OpenedPage page(hostWindow_, 142);
    Script(page.model_, DriveState());
    page.model_.Answer("GetModuleAttribute(1, 113, 0)", S_OK, {row.status});
    page.Open();
    EXPECT_FALSE(page.Control(kCommLossText).visible());
    kpl::test::Clock::advance(1000);
    Pump();
    EXPECT_EQ(page.Control(kCommLossText).visible(), row.shown);
    EXPECT_EQ(page.model_.CallsOf("GetModuleAttribute(1, 113").size(), row.checkCommLoss != 0 ? 1u : 0u);
    // Deactivated, the page polls no more.
    ASSERT_EQ(page.host_->Deactivate(), S_OK);
    page.Forget();
    kpl::test::Clock::advance(3000);
    Pump();
    EXPECT_TRUE(page.model_.CallsOf("GetModuleAttribute(1, 113").empty());
  }
}

TEST_F(PortConfigPageTest, ClearDirtyRefreshesWithItsOwnDifferences) {
  OpenedPage page(hostWindow_, 142);
  DriveState state;
  state.nat = 0;
  Script(page.model_, state);
  page.Open();
  EXPECT_EQ(page.Control(kIpAddressCtrl).text(), u"192.168.1.20");
  // Without NAT the drive's address field shows the address the controller uses.
  EXPECT_EQ(page.ClearDirty(), S_OK);
  EXPECT_EQ(page.Control(kIpAddressCtrl).text(), u"10.0.0.20");

  // A failed read ends the refresh on activation, but not on clear-dirty, which goes on with 0.0.0.0.
  page.model_.Answer("GetIPAddress(1, 3)", E_FAIL);
  EXPECT_EQ(page.host_->Fire(PanelEvent::TessarStateChanged, 0), S_OK);
  EXPECT_EQ(page.Control(kGatewayCtrl).text(), u"192.168.1.1");
  EXPECT_EQ(page.ClearDirty(), S_OK);
  EXPECT_EQ(page.Control(kGatewayCtrl).text(), u"0.0.0.0");
  EXPECT_EQ(page.EnabledInputs(), "0111111");

  // The revision check comes last: the page is filled, then the message replaces the inputs.
  page.model_.Answer("GetIPAddress(1, 3)", S_OK, {192, 168, 1, 254, 0});
  page.model_.Answer("GetModuleAttributeFlag(1, 103, 0, 0)", S_OK, {0});
  page.model_.Answer("GetModuleAttribute(1, 108, 0)", S_OK, {2});
  page.model_.Answer("GetModuleAttribute(1, 109, 0)", S_OK, {5});
  page.Forget();
  EXPECT_EQ(page.ClearDirty(), S_OK);
  EXPECT_EQ(page.Control(kGatewayCtrl).text(), u"192.168.1.254");
  EXPECT_EQ(page.Control(kMessageText).text(),
            u"Firmware revision 2.005 is not recognized\n\nChange revision in Module Definition dialog.");
  EXPECT_TRUE(page.MessageShown());
  EXPECT_EQ(page.EnabledInputs(), "0000000");
  const std::vector<std::string> flags = page.model_.CallsOf("GetModuleAttributeFlag");
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(flags.back(), "GetModuleAttributeFlag(1, 103, 0, 0) -> S_OK [0]");

  // A failed read of the selection ends clear-dirty at once with S_OK.
  page.model_.Answer("GetNetAddrSel", E_FAIL);
  EXPECT_EQ(page.ClearDirty(), S_OK);
}

// A drive the controller reaches by a node number has no module address: clear-dirty says so as the refresh on
// activation does, rather than offering 0.0.0.0 to edit.
TEST_F(PortConfigPageTest, ClearDirtyOfADriveReachedByNoIpAddressSaysSo) {
  OpenedPage page(hostWindow_, 142);
  Script(page.model_, DriveState());
  page.model_.Answer("GetIPAddress(1, 4)", E_FAIL);
  page.module_.SetPortAddress(u"12");
  page.Open();
  const std::u16string said = page.Control(kMessageText).text();
  ASSERT_NE(said.find(u"address 12, which is no IP address"), std::u16string::npos) << kpl::Utf8FromUtf16(said);
  EXPECT_EQ(page.ClearDirty(), S_OK);
  EXPECT_TRUE(page.MessageShown());
  EXPECT_EQ(page.Control(kMessageText).text(), said);
  EXPECT_EQ(page.EnabledInputs(), "0000000");
}

class TracedPortConfigPageTest : public PortConfigPageTest {
 protected:
  void BeforeLoad() override {
    SetTraceFolder();
    SetProfileValue(u"DumpDebugData", 1);
  }
};

TEST_F(TracedPortConfigPageTest, FailedModelCallsAndRefusedValuesAreTraced) {
  {
    OpenedPage page(hostWindow_, 142);
    Script(page.model_, DriveState());
    page.model_.Answer("GetIPAddress(1, 4)", E_FAIL);
    page.Open();
    page.model_.Answer("GetIPAddress(1, 4)", S_OK, {10, 0, 0, 20, 0});
    EXPECT_EQ(page.host_->Fire(PanelEvent::TessarStateChanged, 0), S_OK);
    page.Control(kSubnetMaskCtrl).setIpField(1, 7);
  }
  plugIn_.Unload();
  const std::optional<std::u16string> trace = TraceFile();
  ASSERT_TRUE(trace.has_value());
  for (const char16_t* line :
       {u"  --CPVBaseDrivePortConfigPage::UpdatePageView 08 - ERROR: Call to GetIPAddress(1, 4): 80004005",
        u"  --CPVBaseDrivePortConfigPage::SetSubnetMaskAddress 01 - Address type 2 not written: 255.7.255.0 is not a "
        u"usable value",
        u"  --CPVBaseDrivePortConfigPage::OnDeactivate 01 - Port Config page"})
    EXPECT_NE(trace->find(line), std::u16string::npos) << kpl::Utf8FromUtf16(line);
}

}  // namespace
}  // namespace yardle_test::port_config_page_tests
