// The multi-drive adapter's definition dialog over the host's module, a recording drive model whose answers
// describe the adapter (port 5, family 0, configuration 133) and the drives of its slots, and the drive database
// stand-in holding the test's small catalogue (drives of families 20, 1 and 9, the adapter) with its database
// files on disk. The dialog opens modeless from the plug-in's template 103.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "families/MultiDriveSettings.h"
#include "families/VK4MultiDriveModDefDlg.h"
#include "std_drive_dialog_fixture.h"

namespace quenmoor_test {

class TestMultiDialog : public CVK4MultiDriveModDefDlg {
 public:
  bool Open() { return Create(kTemplateId, nullptr) != FALSE && (ShowWindow(SW_SHOW), true); }
  using CVK4MultiDriveModDefDlg::OnOK;
  using CVK4MultiDriveModDefDlg::m_bErrorState;
  using CVK4MultiDriveModDefDlg::m_bInOK;
  using CVK4MultiDriveModDefDlg::m_gridModData;
  using CVK4MultiDriveModDefDlg::m_nLastDriveSlot;
};

// One drive of a slot: its family, name, I/O text and the start and reference settings it holds (the adapter's
// port 5: from the network).
struct SlotDrive {
  int family = 20;
  std::u16string name;
  std::u16string io = u"Status;Freq;Logic;Command;6;";
  LONG start = 5, reference = 5;
  int major = 3, minor = 1, config = 0;
};

class MultiDriveDialogTest : public StdDialogTest {
 protected:
  static constexpr int kAdapterPort = 5;

  static std::string MultiDriveData() {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<DriveDBStandIn version="1">
  <Server firstSI="1001" locale="1033"/>
  <Template id="MD20" family="20" keyKind="0" name="Pump Drive 20">
    <Config code="0" text="Base"/> <Config code="1" text="Extended"/>
    <Params><P n="1" name="Output Frequency" type="1" max="4000"/></Params>
  </Template>
  <Database template="MD20" brand="1" config="0 1" languages="0" revisions="3.1 4.1"/>
  <Database template="MD20" brand="1" config="1" languages="0" revisions="3.2"/>
  <Template id="MD01" family="1" keyKind="0" name="Other Drive 1">
    <Config code="0" text="Base"/>
    <Params><P n="1" name="Output Frequency" type="1" max="4000"/></Params>
  </Template>
  <Database template="MD01" brand="1" config="0" languages="0" revisions="3.1"/>
  <Template id="MD09" family="9" keyKind="0" name="Mode Drive 9">
    <Config code="0" text="Base"/>
    <Params><P n="122" name="Mode" type="1" max="1"/></Params>
  </Template>
  <Database template="MD09" brand="1" config="0" languages="0" revisions="3.1"/>
  <Template id="MAD0-133" family="0" name="Multi-Drive Adapter">
    <Config code="133" text="Adapter"/>
    <Params><P n="1" name="Adapter Status" type="1" max="1"/></Params>
  </Template>
  <Database template="MAD0-133" config="133" languages="0" revisions="2.2" hostFamilies="20 1 9"/>
</DriveDBStandIn>
)";
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StdDialogTest::SetUp());
    // Only this catalogue's database files: the type names come from the first file of a mask.
    std::filesystem::remove_all(std::filesystem::path(root_.path()) / "C" / "ProgramData" / "DriveDB" / "Databases");
    std::string error;
    ASSERT_TRUE(Server().LoadData(MultiDriveData(), &error)) << error;
  }
  void TearDown() override {
    kpl::test::driver().clear();
    multi_.reset();
    StdDialogTest::TearDown();
  }

  // The adapter and the drives of slots 0 to 4 (none where the entry is empty); `families` the adapter's
  // allowed family text.
  void ScriptAdapter(const std::vector<std::optional<SlotDrive>>& slots, const std::u16string& families = u"20;") {
    ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, 0, 133, 0, 2, 2, &adapter_), S_OK);
    model_.Answer("DoCommand", S_OK, {0});
    model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {static_cast<int>(adapter_)});
    model_.Answer("GetModuleAttribute", S_OK, {0});
    model_.Answer("GetModuleAttributeFlag", S_OK, {0});
    model_.Answer("AreDatatypesDirty", S_OK, {0});
    model_.Answer("GetModuleTextAttribute", S_OK, {}, u"1;3;");
    model_.Answer("GetModuleTextAttribute(3, 117, 0)", S_OK, {}, families);
    model_.Answer("GetPredefinedTag", S_OK, {}, u"Tag");
    model_.Answer("GetPortTextAttribute", S_OK, {}, u"");
    model_.Answer("SetPortTextAttribute", S_OK);
    model_.Answer("AddPeripheral", S_OK);
    model_.Answer("AddPeripheral_2", S_OK);
    model_.Answer("DeletePeripheral", S_OK);
    model_.Answer("SwapPeripheral", S_OK);
    model_.Answer("GetTypeDefinitionChoiceList", S_OK, {}, u"");
    for (int tree : {1, 3}) {
      const std::string t = std::to_string(tree);
      model_.Answer("GetModuleAttribute(" + t + ", 110, 0)", S_OK, {kAdapterPort});
      const std::pair<int, int> identity[] = {{104, 1}, {105, 0}, {106, 0}, {107, 133}, {108, 2}, {109, 2}};
      for (const auto& [attribute, value] : identity)
        model_.Answer("GetModuleAttribute(" + t + ", " + std::to_string(attribute) + ", 5)", S_OK, {value});
      model_.Answer("GetModuleAttributeFlag(" + t + ", 103, 5, 0)", S_OK, {1});
    }
    model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    model_.Answer("GetModuleAttribute(3, 102, 5)", S_OK, {static_cast<int>(adapter_)});
    model_.Answer("GetModuleAttribute(5, 102, 5)", S_OK, {static_cast<int>(adapter_)});
    model_.Answer("GetModuleAttribute(5, 102, 0)", S_OK, {static_cast<int>(adapter_)});
    for (int slot = 0; slot < 5; ++slot) ScriptSlot(slot, slot < static_cast<int>(slots.size()) ? slots[slot] : std::nullopt);
  }
  // What the cache tree holds in `slot`.
  void ScriptSlot(int slot, const std::optional<SlotDrive>& drive) {
    const std::string s = std::to_string(slot);
    if (!drive) {
      model_.Answer("GetModuleAttribute(3, 106, " + s + ")", S_OK, {-1});
      model_.Answer("GetModuleAttribute(3, 102, " + s + ")", S_OK, {0});
      return;
    }
    LONG instance = 0;
    // A revision or code the database lacks gets an instance of 3.1, code 0 (for its settings); the model reports
    // the drive's own numbers.
    if (FAILED(schema_->ExternalCreateSchemaInstance(1, 0, drive->family, drive->config, 0, drive->major, drive->minor,
                                                     &instance)))
      ASSERT_EQ(schema_->ExternalCreateSchemaInstance(1, 0, drive->family, 0, 0, 3, 1, &instance), S_OK);
    LONG status = 0;
    ASSERT_EQ(schema_->SetGenericData(instance, 3025, CComBSTR(u""), drive->start, &status), S_OK);
    ASSERT_EQ(schema_->SetGenericData(instance, 3023, CComBSTR(u""), drive->reference, &status), S_OK);
    const std::pair<int, int> identity[] = {{102, static_cast<int>(instance)}, {104, 1}, {105, 0},
                                            {106, drive->family},             {107, drive->config},
                                            {108, drive->major},              {109, drive->minor}};
    for (const auto& [attribute, value] : identity)
      model_.Answer("GetModuleAttribute(3, " + std::to_string(attribute) + ", " + s + ")", S_OK, {value});
    model_.Answer("GetPortTextAttribute(3, " + s + ", 101)", S_OK, {}, drive->name);
    model_.Answer("GetPortTextAttribute(3, " + s + ", 102)", S_OK, {}, u"Description " + std::u16string(1, u'0' + slot));
    model_.Answer("GetPortTextAttribute(3, " + s + ", 103)", S_OK, {}, drive->io);
    model_.Answer("GetPortTextAttribute(3, " + s + ", 104)", S_OK, {}, u"DEF" + std::u16string(1, u'0' + slot));
    model_.Answer("GetPortTextAttribute(3, " + s + ", 105)", S_OK, {}, u"CFG" + std::u16string(1, u'0' + slot));
  }
  void OpenMulti() {
    multi_.emplace();
    ASSERT_EQ(multi_->Init(ModuleUnknown(), ParentComponent()), S_OK);
    ASSERT_TRUE(multi_->Open());
    Server().ClearCalls();
  }
  kpl::test::GridView MultiGrid() const { return kpl::test::GridView(multi_->m_hWnd, 221); }
  // The model calls whose text begins with `prefix`, without their results.
  std::vector<std::string> Made(const std::string& prefix) const {
    std::vector<std::string> made;
    for (const std::string& call : model_.CallsOf(prefix)) made.push_back(call.substr(0, call.find(" -> ")));
    return made;
  }

  std::optional<TestMultiDialog> multi_;
};

}  // namespace quenmoor_test
