// The embedded logic editor: opened on the selected device with the page's table, and the editor's report
// taken over for the device it was opened on.
#include "NotificationTable.h"
#include "popup_menu_support.h"

namespace tarnwick_test::embedded_logic_tests {
namespace {

using namespace drivepage;

class EmbeddedLogicTest : public PopUpMenuTest {
 protected:
  std::vector<std::string> Inputs(const char* operation) const {
    std::vector<std::string> out;
    for (const drivedb::test::CallRecord& call : (*server_)->Calls(operation)) {
      std::string line;
      for (const std::string& input : call.inputs) line += (line.empty() ? "" : ", ") + input;
      out.push_back(line);
    }
    return out;
  }
  static void Pump() {
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
  }
};

TEST_F(EmbeddedLogicTest, TheEditorsReportIsTakenOverForTheDeviceItWasOpenedOn) {
  struct Case {
    const char* name;
    drivedb::test::UiAnswer editor;
    bool moveSelection;
    bool online;
    std::vector<std::string> writes;    // SetDeviceFNKHLPData inputs (instance, size, units)
    std::vector<std::string> commands;  // the model's DoCommand(1, 140|138 ...) calls
  };
  const std::string drive = std::to_string(drive_);
  const Case cases[] = {
      // Unchanged: the data as they were when the editor opened go back; no change values are touched.
      {"unchanged", {S_OK, 0, u""}, false, false, {drive + ", 0, 0"}, {}},
      {"changed", {S_OK, 1, u"AB"}, false, false, {drive + ", 4, 2"}, {"DoCommand(1, 140, 0, -1)", "DoCommand(1, 138, 0, 1)"}},
      // Online the port's change values are read from the drive instead.
      {"changed online", {S_OK, 1, u"AB"}, false, true, {drive + ", 4, 2"},
       {"DoCommand(2, 141, " + drive + ", 0)", "DoCommand(1, 138, 0, 1)"}},
      {"changed to the same data", {S_OK, 1, u""}, false, false, {drive + ", 0, 0"}, {"DoCommand(1, 138, 0, 1)"}},
      {"the editor does not answer", {E_FAIL, 0, u""}, false, false, {}, {}},
      // The selection moved to the adapter meanwhile: the report still belongs to port 0's drive.
      {"selection moved", {S_OK, 1, u"AB"}, true, false, {drive + ", 4, 2"}, {"DoCommand(1, 140, 0, -1)", "DoCommand(1, 138, 0, 1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPage page(window_);
    Script(page);
    page.model_.Answer("GetModuleTextAttribute(2, 105, 0)", S_OK, {}, u"Running");
    ASSERT_EQ(page.OpenActive(c.online ? 1 : 0), S_OK);
    Server().QueueUiAnswer(drivedb::test::kUiLogicEditor, c.editor);
    page.Command(kCmdEmbeddedLogic);
    EXPECT_EQ(page.Hint(), u"The embedded logic editor is open. Close it to go on here.");
    const auto opened = Inputs("OpenEditor");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], drive + ", 68, 1");
    if (c.moveSelection) {
      SendMessageW(page.Window(), kMsgToolWindowUpdate, 0, 0);  // the tree is usable again
      kpl::test::TreeView tree(GetDlgItem(page.Window(), kDeviceTree));
      tree.click(tree.find(u"5 Ethernet Adapter"));
      page.model_.Answer("GetModuleAttribute(1, 102, 5)", S_OK, {static_cast<int>(adapter_)});
    }
    Server().ClearCalls();
    page.model_.ClearCalls();
    ASSERT_TRUE(Server().FireToolEvent(drivedb::test::ToolEvent::EditorKind4));
    Pump();
    EXPECT_EQ(Inputs("SetDeviceFNKHLPData"), c.writes);
    // The commands on the port's change values and device data (the page's refresh afterwards asks others).
    std::vector<std::string> commands;
    for (const char* prefix : {"DoCommand(1, 140", "DoCommand(2, 141", "DoCommand(1, 138"})
      for (const std::string& call : page.model_.CallsOf(prefix)) commands.push_back(call.substr(0, call.find(" ->")));
    EXPECT_EQ(commands, c.commands);
    EXPECT_NE(page.Hint(), u"The embedded logic editor is open. Close it to go on here.");
  }
}

TEST_F(EmbeddedLogicTest, OnlyAReportOfAnOpenedEditorIsTaken) {
  OpenedPage page(window_);
  Script(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  Server().ClearCalls();
  // Before any opening: ignored, nothing written.
  SendMessageW(page.Window(), kEditorReportKind2, 0, 0);
  EXPECT_TRUE(Inputs("SetDeviceFNKHLPData").empty());
  EXPECT_GT(TraceCount("an editor report without an opened editor"), 0);
  page.Command(kCmdEmbeddedLogic);
  // Event kind 3's message is not a report.
  SendMessageW(page.Window(), kEditorEventMessages[2], 0, 0);
  EXPECT_TRUE(Inputs("SetDeviceFNKHLPData").empty());
  ASSERT_TRUE(Server().FireToolEvent(drivedb::test::ToolEvent::EditorKind2));
  Pump();
  EXPECT_EQ(Inputs("SetDeviceFNKHLPData").size(), 1u);
}

}  // namespace
}  // namespace tarnwick_test::embedded_logic_tests
