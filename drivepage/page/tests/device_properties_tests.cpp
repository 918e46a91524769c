// The device properties launch from the device tree's menu and from adding a peripheral: what the dialog of the
// drive database stand-in is opened with, and what the page carries into the drive model (the recording
// model's call log) for each of the dialog's scripted answers.
#include <optional>

#include "adc_settings_model.h"
#include "popup_menu_support.h"

namespace tarnwick_test::device_properties_tests {
namespace {

using namespace drivepage;

constexpr UINT kMenuDeviceProperties = 32048, kMenuDrivePropertiesCommand = 32028, kMenuAddPeripheral = 32000;

class DevicePropertiesTest : public PopUpMenuTest {
 protected:
  void ScriptProperties(OpenedPage& page) const {
    Script(page);
    page.model_.Answer("UpdateDBMgrFromConnectedPort", S_OK);
    page.model_.Answer("UpdateDatalinksForPortDisplace", S_OK);
    page.model_.Answer("SetKeyingChoice", S_OK);
    page.model_.Answer("GetKeyingChoices", S_OK, {0, 0, 1});
    page.model_.Answer("GetModuleTextAttribute(1, 116, 0)", S_OK, {}, u"Controller1");
  }
  std::vector<drivedb::test::CallRecord> DialogCalls() const { return (*server_)->Calls("OpenDrivePropertiesDlg"); }
  size_t ModelCalls(OpenedPage& page, const std::string& prefix) const { return page.model_.CallsOf(prefix).size(); }
  // The label of the tree's selected item.
  static std::u16string SelectedLabel(OpenedPage& page) {
    kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
    const HTREEITEM selected = tree.selected();
    for (const kpl::test::TreeItemView& item : tree.items())
      if (selected != nullptr && item.item == selected) return item.text;
    return u"";
  }
  static void SetProfile(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::u16string(kProfileKey) + u"\\DevicePropertiesDlg").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
};

// The dialog opens on the host's form for the selected device, with the pages the profile shows (offline the
// component details are hidden too); cancelled or left unchanged, nothing reaches the project and composite
// commits are allowed again.
TEST_F(DevicePropertiesTest, CancelledOrUnchangedPropertiesCommitNothing) {
  struct Case {
    const char16_t* label;
    UINT command;
    LONG result;
    const char* port;
    bool generalShown;
    const char* pageFlags;
  };
  const Case cases[] = {
      {u"5 Ethernet Adapter", kMenuDeviceProperties, 2, "5", true, "10"},
      {u"5 Ethernet Adapter", kMenuDeviceProperties, 0, "5", false, "11"},
      {u"Drive1", kMenuDrivePropertiesCommand, 0, "0", true, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.result));
    SetProfile(u"ShowGeneralPage", c.generalShown ? 1 : 0);
    OpenedPage page(window_);
    ScriptProperties(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    Server().QueueDevicePropertiesAnswer({.result = c.result});
    Server().ClearCalls();
    page.model_.ClearCalls();
    RightClick(page, c.label, c.command);
    const std::vector<drivedb::test::CallRecord> opened = DialogCalls();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].inputs[0], std::to_string(drive_)) << "the host's form";
    EXPECT_EQ(opened[0].inputs[2], c.port);
    EXPECT_EQ(opened[0].inputs[3], c.pageFlags);
    EXPECT_EQ(opened[0].inputs[13], "<redacted>") << "the safety value";
    EXPECT_EQ(ModelCalls(page, "DoCommand(1, 137, "), c.result == 2 ? 0u : 1u);
    EXPECT_EQ(ModelCalls(page, "UpdateDatalinksForPortDisplace(1) "), c.result == 2 ? 0u : 1u);
    for (const char* call : {"CompositeModuleCommit", "SetPortADCSupport", "SetKeyingChoice", "DoCommand(1, 102, "})
      EXPECT_EQ(ModelCalls(page, call), 0u) << call;
    EXPECT_EQ(page.module_.Profile().Applies(), 0);
    EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(0)"), 1u);
    EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(1)"), 1u);
  }
}

// A device moved in the dialog: the model refreshes its ports with the result text, the modified model commits
// and the host applies (no automatic device configuration), and the tree selects the device at its new port.
TEST_F(DevicePropertiesTest, AMovedDeviceIsSelectedAtItsNewPortAndCommitted) {
  OpenedPage page(window_);
  ScriptProperties(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  page.model_.Answer("GetModuleAttributeFlag(1, 105, 0, 0)", S_OK, {1});
  page.model_.Answer("GetModuleAttribute(1, 102, 7)", S_OK, {static_cast<int>(adapter_)});
  page.model_.Answer("GetModuleAttribute(2, 102, 7)", S_OK, {static_cast<int>(adapter_)});
  page.model_.Answer("GetModuleAttribute(1, 102, 5)", S_OK, {0}, {}, 2);  // gone from port 5 after the dialog
  Server().QueueDevicePropertiesAnswer({.movedTo = 7});
  page.model_.ClearCalls();
  RightClick(page, u"5 Ethernet Adapter", kMenuDeviceProperties);
  const std::vector<std::string> displaced = page.model_.CallsOf("UpdateDatalinksForPortDisplace(1) ");
  ASSERT_EQ(displaced.size(), 1u);
  EXPECT_NE(displaced[0].find("<DisplacedPort><PrimaryAction>"), std::string::npos) << displaced[0];
  EXPECT_EQ(ModelCalls(page, "DoCommand(1, 102, "), 1u);
  EXPECT_GE(page.module_.Profile().Applies(), 1);
  EXPECT_EQ(SelectedLabel(page).rfind(u"7 ", 0), 0u) << kpl::Utf8FromUtf16(SelectedLabel(page));
  EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(1)"), 1u);
}

// Accepted with automatic device configuration on the drive: its settings and the new keying are written, and the
// change reaches the project as a composite commit, or through the host's apply when the type definition
// changed. Without any change nothing is written.
TEST_F(DevicePropertiesTest, AcceptedSettingsAreWrittenAndCommittedAsTheHostNeeds) {
  struct Case {
    std::optional<LONG> keying, adcEnabled;
    int typeDefinitionDirty;
    const char* settingsWritten;  // nullptr: none
    const char* keyingWritten;    // nullptr: none
    size_t compositeCommits;
    int applies;
  };
  const Case cases[] = {
      {3, 1, 0, "SetPortADCSupport(0, 1, 1, 0)", "SetKeyingChoice(0, 3)", 1, 0},
      {std::nullopt, 1, 1, "SetPortADCSupport(0, 1, 1, 0)", nullptr, 0, 1},
      {std::nullopt, std::nullopt, 0, "SetPortADCSupport(0, 0, 1, 0)", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settingsWritten);
    OpenedPage page(window_);
    ScriptProperties(page);
    page.module_.AnswerAdcSettings();
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.Answer("ADCSupportedTxq", S_OK, {1});
    page.model_.Answer("GetModuleAttributeFlag(1, 112, 0, 0)", S_OK, {c.typeDefinitionDirty});
    Server().QueueDevicePropertiesAnswer({.keyingChoice = c.keying, .adcEnabled = c.adcEnabled});
    page.model_.ClearCalls();
    RightClick(page, u"Drive1", kMenuDrivePropertiesCommand);
    // The port's mode (1) has the settings written whether or not they changed.
    EXPECT_EQ(page.model_.CallsOf("SetPortADCSupport"), std::vector<std::string>{std::string(c.settingsWritten) + " -> S_OK"});
    EXPECT_EQ(page.model_.CallsOf("SetKeyingChoice"),
              c.keyingWritten != nullptr ? std::vector<std::string>{std::string(c.keyingWritten) + " -> S_OK"}
                                         : std::vector<std::string>{});
    EXPECT_EQ(ModelCalls(page, "CompositeModuleCommit"), c.compositeCommits);
    EXPECT_EQ(page.module_.Profile().Applies(), c.applies);
    EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(1)"), 1u);
  }
}

// A device just added opens keyed as compatible (2) when its family and configuration ask for it, else with the
// model's keying choice; either way the keying goes to the dialog unchanged by the default answer.
TEST_F(DevicePropertiesTest, ANewDeviceOfTheKeyedFamiliesOpensWithKeyingTwo) {
  struct Case {
    LONG family, config;
    const char* keying;
  };
  const Case cases[] = {{0, 19, "2"}, {0, 32, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    const LONG added = Device(c.family, c.config, 1, 1, drive_, 6);
    ASSERT_NE(added, 0);
    OpenedPage page(window_);
    ScriptProperties(page);
    page.module_.AnswerAdcSettings();
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.Answer("ADCSupportedTxq", S_OK, {1});
    page.model_.Answer("DoCommand", S_OK, {6});
    page.model_.Answer("GetModuleAttribute(1, 102, 6)", S_OK, {static_cast<int>(added)});
    Server().ClearCalls();
    RightClick(page, u"0 Drive 20", kMenuAddPeripheral);
    ASSERT_EQ(DialogCalls().size(), 1u);
    EXPECT_EQ(DialogCalls()[0].inputs[2], "6");
    ASSERT_FALSE(DialogCalls()[0].outputs.empty());
    EXPECT_EQ(DialogCalls()[0].outputs[0], c.keying);
    EXPECT_EQ(schema_->RemoveAdapterPort(drive_, 6), S_OK);
  }
}

// A failing dialog, and automatic device configuration the host module cannot give, end the launch: composite
// commits are allowed again once they were stopped, never stopped before the dialog's object exists.
TEST_F(DevicePropertiesTest, FailuresAllowCompositeCommitsAgain) {
  struct Case {
    HRESULT dialog;
    int adcSupported;
    size_t opened, stopped;
  };
  const Case cases[] = {{E_FAIL, 0, 1, 1}, {S_OK, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adcSupported);
    OpenedPage page(window_);
    ScriptProperties(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.Answer("ADCSupportedTxq", S_OK, {c.adcSupported});
    Server().QueueDevicePropertiesAnswer({.hr = c.dialog});
    Server().ClearCalls();
    page.model_.ClearCalls();
    RightClick(page, u"5 Ethernet Adapter", kMenuDeviceProperties);
    EXPECT_EQ(DialogCalls().size(), c.opened);
    EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(0)"), c.stopped);
    EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(1)"), c.stopped);
    EXPECT_EQ(ModelCalls(page, "DoCommand(1, 137, "), 0u);
  }
}

// Cancelling the properties of a just-added device asks the model to delete it (176 with the port); when the
// model keeps it, nothing else happens.
TEST_F(DevicePropertiesTest, CancellingAnAddedDeviceAsksForItsDeletion) {
  for (const int deleted : {0, 1}) {
    SCOPED_TRACE(deleted);
    OpenedPage page(window_);
    ScriptProperties(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.Answer("DoCommand(1, 173, " + std::to_string(reinterpret_cast<intptr_t>(page.Window())), S_OK, {5});
    page.model_.Answer("DoCommand", S_OK, {5});
    page.model_.Answer("DoCommand(1, 176", S_OK, {deleted});
    Server().QueueDevicePropertiesAnswer({.result = 2});
    Server().ClearCalls();
    page.model_.ClearCalls();
    RightClick(page, u"0 Drive 20", kMenuAddPeripheral);
    ASSERT_EQ(DialogCalls().size(), 1u);
    EXPECT_EQ(DialogCalls()[0].inputs[2], "5");
    const std::vector<std::string> asked = page.model_.CallsOf("DoCommand(1, 176, ");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(", 5)"), std::string::npos) << asked[0];
    EXPECT_EQ(ModelCalls(page, "DoCommand(1, 137, "), 0u);
    EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(1)"), 1u);
  }
}

// With the controller online, the user confirms what changes on the drive, one line per change in a fixed
// order; offline, or with nothing changed, no warning shows. Declined, nothing of the dialog is kept.
TEST_F(DevicePropertiesTest, OnlineChangesAreConfirmedFirst) {
  struct Case {
    LONG mode;
    std::optional<LONG> keying, failDriveConnection;
    const char16_t* warning;  // nullptr: none shown
  };
  const Case cases[] = {
      {0, 3, 1, nullptr},
      {1, std::nullopt, std::nullopt, nullptr},
      {1, 3, 1,
       u"The new automatic device configuration settings change the drive online:\n\nThe keying of the device "
       u"changes.\nThe fault action of the parent changes.\n\n\nGo on?"},
      {1, std::nullopt, 1,
       u"The new automatic device configuration settings change the drive online:\n\nThe fault action of the "
       u"parent changes.\n\n\nGo on?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.keying.value_or(-9)));
    OpenedPage page(window_);
    ScriptProperties(page);
    ASSERT_EQ(page.OpenActive(c.mode), S_OK);
    Server().QueueDevicePropertiesAnswer({.keyingChoice = c.keying, .failDriveConnection = c.failDriveConnection});
    page.model_.ClearCalls();
    std::u16string warning, caption;
    bool shown = false;
    RightClick(page, u"5 Ethernet Adapter", kMenuDeviceProperties, [&](kpl::test::Session& open) {
      if (open.info().kind != kpl::test::ModalKind::MessageBox) {
        ADD_FAILURE() << "unexpected " << kpl::Utf8FromUtf16(open.info().caption) << " " << open.info().templateId;
        return open.cancel();
      }
      shown = true;
      warning = open.info().text;
      caption = open.info().caption;
      open.answer(IDNO);
    });
    EXPECT_EQ(shown, c.warning != nullptr);
    if (c.warning != nullptr) {
      EXPECT_EQ(warning, c.warning);
      EXPECT_EQ(caption, u"Automatic device configuration");
      EXPECT_EQ(ModelCalls(page, "DoCommand(1, 137, "), 0u) << "declined";
    }
    EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(1)"), 1u);
  }
}

// The host's kind of module (the configuration id of its type definition) decides the safety formats: under
// 0x1000074 a safety card opens with automatic device configuration off and the keying list {0, 1} (a negative
// keying becomes 0); any other device, or another kind, opens with the model's list. After an accepted change
// both safety kinds have the module's safety interface updated (172), other kinds not.
TEST_F(DevicePropertiesTest, TheSafetyKindsOpenTheCardWithoutAdcAndUpdateTheSafetyInterface) {
  constexpr LONG kLinksAndCard = 0x1000074, kCardOnly = 0x1000075;
  struct Case {
    const char* what;
    LONG kind;
    bool onCard;  // the safety card at port 6, else the drive
    std::optional<LONG> keyingAnswer;
    const char* keyingList;
    const char* keyingIn;  // with the keying left as handed in
    const char* adcModeIn;
    const char* settingsWritten;  // nullptr: none
    size_t safetyUpdates;
  };
  const Case cases[] = {
      {"links and card, the card", kLinksAndCard, true, std::nullopt, "{0,1}", "0", "0", "SetPortADCSupport(6, 0, 0, 0)", 1},
      {"card only, the card", kCardOnly, true, 1, "{0,1,2}", nullptr, "0", "SetPortADCSupport(6, 0, 0, 0)", 1},
      {"links and card, the drive", kLinksAndCard, false, 1, "{0,1,2}", nullptr, "1", "SetPortADCSupport(0, 1, 1, 0)", 1},
      {"another kind, the card", 0x1000001, true, 1, "{0,1,2}", nullptr, "0", "SetPortADCSupport(6, 0, 0, 0)", 0},
  };
  const LONG card = Device(160, 66, 1, 1, drive_, 6);
  ASSERT_NE(card, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenedPage page(window_);
    ScriptProperties(page);
    page.module_.AnswerAdcSettings();
    page.module_.SetTypeDefinitionConfigId(c.kind);
    for (const char* tree : {"1", "2"})
      page.model_.Answer(std::string("GetModuleAttribute(") + tree + ", 102, 6)", S_OK, {static_cast<int>(card)});
    ASSERT_EQ(page.OpenActive(), S_OK);
    const char* port = c.onCard ? "6" : "0";
    page.model_.Answer("ADCSupportedTxq", S_OK, {1});
    page.model_.Answer(std::string("GetKeyingChoices(") + port + ")", S_OK, {-1, 0, 1, 2});
    page.model_.Answer(std::string("GetPortADCSupport(") + port + ")", S_OK, {1, 1, 1, 0});
    Server().QueueDevicePropertiesAnswer({.keyingChoice = c.keyingAnswer});
    Server().ClearCalls();
    page.model_.ClearCalls();
    RightClick(page, c.onCard ? u"6 Safety Card" : u"Drive1", c.onCard ? kMenuDeviceProperties : kMenuDrivePropertiesCommand);
    const std::vector<drivedb::test::CallRecord> opened = DialogCalls();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].inputs[2], port);
    EXPECT_EQ(opened[0].inputs[7], c.keyingList);
    EXPECT_EQ(opened[0].inputs[9], c.adcModeIn) << "the ADC mode";
    if (c.onCard) { EXPECT_EQ(opened[0].inputs[11], "0") << "the inverted flag 2003"; }
    ASSERT_EQ(opened[0].outputs.size(), 5u);
    if (c.keyingIn != nullptr) { EXPECT_EQ(opened[0].outputs[0], c.keyingIn); }
    EXPECT_EQ(opened[0].outputs[1], c.onCard ? "0" : "1") << "ADC enabled as handed in";
    EXPECT_EQ(page.model_.CallsOf("SetPortADCSupport"), std::vector<std::string>{std::string(c.settingsWritten) + " -> S_OK"});
    EXPECT_EQ(ModelCalls(page, "SetKeyingChoice"), c.keyingAnswer ? 1u : 0u);
    EXPECT_EQ(ModelCalls(page, "DoCommand(1, 172, "), c.safetyUpdates);
    EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(1)"), 1u);
  }
}

// The safety password typed for the device that keeps one (at port 6) reaches the model whatever the port's
// automatic device configuration mode: with the mode off the model takes the password though it takes no
// enables. The port's mode and enables stay as they were; a password left unchanged is not written.
TEST_F(DevicePropertiesTest, ATypedSafetyPasswordIsKeptWhateverThePortsMode) {
  constexpr ULONG kStored = 1234;
  struct Case {
    LONG mode;
    std::optional<LONG> typed;  // nullopt: left as it was
    ULONG kept;
  };
  const Case cases[] = {{0, std::nullopt, kStored}, {0, 5678, 5678}, {1, std::nullopt, kStored}, {1, 5678, 5678}};
  const LONG device = Device(160, 65, 1, 1, drive_, 6);
  ASSERT_NE(device, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.typed.value_or(-1)));
    AdcSettingsModel adc;
    const AdcPortState before{.mode = c.mode, .enabled = 0, .shutDown = 1, .password = kStored, .keepsPassword = true};
    adc.ports[6] = before;
    OpenedPage page(window_);
    ScriptProperties(page);
    page.module_.AnswerAdcSettings();
    for (const char* tree : {"1", "2"})
      page.model_.Answer(std::string("GetModuleAttribute(") + tree + ", 102, 6)", S_OK, {static_cast<int>(device)});
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.Answer("ADCSupportedTxq", S_OK, {1});
    adc.Serve(page.model_);
    Server().QueueDevicePropertiesAnswer({.safetyValue = c.typed});
    page.model_.ClearCalls();
    RightClick(page, u"6 Safety Device", kMenuDeviceProperties);
    AdcPortState expected = before;
    expected.password = c.kept;
    EXPECT_EQ(adc.ports[6], expected) << "password " << adc.ports[6].password;
    EXPECT_EQ(ModelCalls(page, "SetPortADCSupport"), c.mode == 0 && !c.typed ? 0u : 1u);
    EXPECT_EQ(ModelCalls(page, "SetAllowCompositeModuleCommit(1)"), 1u);
  }
}

// Online, a new safety password is among the changes the user confirms (never the password itself); declined, the
// model keeps the password it had.
TEST_F(DevicePropertiesTest, AnOnlineSafetyPasswordChangeIsConfirmedFirst) {
  constexpr ULONG kStored = 1234;
  const LONG device = Device(160, 65, 1, 1, drive_, 6);
  ASSERT_NE(device, 0);
  for (const int button : {IDYES, IDNO}) {
    SCOPED_TRACE(button);
    AdcSettingsModel adc;
    adc.ports[6] = {.mode = 0, .password = kStored, .keepsPassword = true};
    OpenedPage page(window_);
    ScriptProperties(page);
    page.module_.AnswerAdcSettings();
    for (const char* tree : {"1", "2"})
      page.model_.Answer(std::string("GetModuleAttribute(") + tree + ", 102, 6)", S_OK, {static_cast<int>(device)});
    ASSERT_EQ(page.OpenActive(1), S_OK);
    page.model_.Answer("ADCSupportedTxq", S_OK, {1});
    adc.Serve(page.model_);
    Server().QueueDevicePropertiesAnswer({.safetyValue = 5678});
    std::u16string warning;
    RightClick(page, u"6 Safety Device", kMenuDeviceProperties, [&](kpl::test::Session& open) {
      warning = open.info().text;
      open.answer(button);
    });
    EXPECT_EQ(warning,
              u"The new automatic device configuration settings change the drive online:\n\nThe safety password of the "
              u"device changes.\n\n\nGo on?");
    EXPECT_EQ(adc.ports[6].password, button == IDYES ? 5678u : kStored);
  }
}

// Whether the host's connection changed across the dialog is asked of the connection at index 2 under the kind
// 0x1000074, of the one at index 0 otherwise: a change there has the host apply instead of a composite commit.
TEST_F(DevicePropertiesTest, TheKindChoosesTheConnectionWhoseChangeNeedsTheHostsApply) {
  struct Case {
    LONG kind;
    LONG changedConnection;
    int applies;
    size_t compositeCommits;
  };
  const Case cases[] = {{0x1000074, 2, 1, 0}, {0x1000074, 0, 0, 1}, {0x1000075, 0, 1, 0}, {0x1000075, 2, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.changedConnection));
    OpenedPage page(window_);
    ScriptProperties(page);
    page.module_.AnswerAdcSettings();
    page.module_.SetTypeDefinitionConfigId(c.kind);
    for (const LONG index : {0, 2})
      page.module_.Connection(index).ScriptUnicastReads(
          index == c.changedConnection ? std::vector<VARIANT_BOOL>{VARIANT_FALSE, VARIANT_TRUE}
                                       : std::vector<VARIANT_BOOL>{VARIANT_FALSE});
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.model_.Answer("ADCSupportedTxq", S_OK, {1});
    Server().QueueDevicePropertiesAnswer({.keyingChoice = 3});
    page.model_.ClearCalls();
    RightClick(page, u"Drive1", kMenuDrivePropertiesCommand);
    EXPECT_EQ(page.model_.CallsOf("SetKeyingChoice"), std::vector<std::string>{"SetKeyingChoice(0, 3) -> S_OK"});
    EXPECT_EQ(page.module_.Profile().Applies(), c.applies);
    EXPECT_EQ(ModelCalls(page, "CompositeModuleCommit"), c.compositeCommits);
  }
}

}  // namespace
}  // namespace tarnwick_test::device_properties_tests
