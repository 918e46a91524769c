// The drive dialogs with the plug-in's shipped English bundle (its templates, texts and icons), as their dumps
// show them: the icon beside the explanation (the datalink icon beside the datalink explanation, the error icon
// once an operation failed), and the headers of the data grid's columns.
#include <sstream>

#include "families/VK4DriveModDefDlg.h"
#include "std_drive_dialog_fixture.h"

namespace quenmoor_test {
namespace {

constexpr UINT kErrorIcon = 206, kDatalinkIcon = 207;

// The dump's line of the explanation's icon (control 266), or empty.
std::string IconLine(HWND dialog) {
  std::istringstream lines(kpl::Utf8FromUtf16(kpl::test::dumpWindow(dialog)));
  for (std::string line; std::getline(lines, line);)
    if (line.find("STATIC id=266") != std::string::npos) return line;
  return std::string();
}
bool ShowsIcon(const std::string& line, UINT icon) {
  return line.find("icon=" + std::to_string(icon)) != std::string::npos && line.find("hidden") == std::string::npos;
}

class TestVK4IconDialog : public CVK4DriveModDefDlg {
 public:
  bool Open() { return Create(kTemplateId, nullptr) != FALSE && (ShowWindow(SW_SHOW), true); }
};

TEST_F(StdDialogTest, TheDatalinkExplanationShowsTheDatalinkIconAndAnErrorTheErrorIcon) {
  ScriptDrive();
  for (const long configId : {1L, 10L}) {  // datalinks fixed by the format, and selectable
    SCOPED_TRACE(configId);
    ASSERT_NO_FATAL_FAILURE(OpenDialog(configId));
    ASSERT_EQ(dialog_->m_bErrorState, 0);
    EXPECT_TRUE(ShowsIcon(IconLine(dialog_->m_hWnd), kDatalinkIcon)) << IconLine(dialog_->m_hWnd);
    dialog_->ShowErrorExplanation(u"CStdDriveModDefDlg::Test()");
    EXPECT_TRUE(ShowsIcon(IconLine(dialog_->m_hWnd), kErrorIcon)) << IconLine(dialog_->m_hWnd);
    dialog_.reset();
  }
}

TEST_F(StdDialogTest, TheAdapterDriveDialogShowsTheErrorIconWithItsError) {
  ScriptDrive();
  model_.Answer("GetModuleAttribute(3, 102, 0)", S_OK, {static_cast<int>(host_)});
  std::optional<TestVK4IconDialog> vk4;
  vk4.emplace();
  ASSERT_EQ(vk4->Init(ModuleUnknown(), ParentComponent()), S_OK);
  ASSERT_TRUE(vk4->Open());
  EXPECT_EQ(IconLine(vk4->m_hWnd).find("hidden") != std::string::npos, true) << "no explanation, no icon";
  vk4->ShowErrorExplanation(u"CVK4DriveModDefDlg::Test()");
  EXPECT_TRUE(ShowsIcon(IconLine(vk4->m_hWnd), kErrorIcon)) << IconLine(vk4->m_hWnd);
}

// Every drive dialog heads the data grid's name and value columns (the multi-drive dialog its three columns)
// with texts of the shipped bundle.
TEST_F(StdDialogTest, TheDataGridsColumnsHaveTheirHeadersInTheShippedBundle) {
  ScriptDrive();
  ASSERT_NO_FATAL_FAILURE(OpenDialog(10));
  const kpl::test::GridView grid(dialog_->m_hWnd, 221);
  const std::u16string name = grid.cell(0, 2).value, value = grid.cell(0, 3).value;
  EXPECT_FALSE(name.empty());
  EXPECT_FALSE(value.empty());
  EXPECT_NE(name, value);
  dialog_.reset();

  model_.Answer("GetModuleAttribute(3, 102, 0)", S_OK, {static_cast<int>(host_)});
  std::optional<TestVK4IconDialog> vk4;
  vk4.emplace();
  ASSERT_EQ(vk4->Init(ModuleUnknown(), ParentComponent()), S_OK);
  ASSERT_TRUE(vk4->Open());
  const kpl::test::GridView block(vk4->m_hWnd, 221);
  EXPECT_EQ(block.cell(0, 1).value, name) << "the base's name column";
  EXPECT_EQ(block.cell(0, 2).value, value) << "the base's value column";
}

}  // namespace
}  // namespace quenmoor_test
