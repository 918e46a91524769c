// The plug-in's help file: a topic for every dialog that shows a Help button, and Help in a dialog of the loaded
// plug-in opening that dialog's topic in the help file installed beside it.
#include <filesystem>
#include <fstream>

#include "TextScan.h"
#include "help_topics.h"
#include "popup_menu_support.h"

namespace tarnwick_test::help_tests {
namespace {

using namespace drivepage;

// The dialogs of the plug-in's English resources that show a Help button: template id -> caption.
std::map<unsigned, std::string> DialogsWithHelp() {
  const std::filesystem::path folder =
      std::filesystem::path(TARNWICK_TEST_SOURCE_DIR) / ".." / ".." / ".." / "resources" / "drivepage" / "ENU";
  using text_scan::IsDigit;
  using text_scan::IsSpace;
  // The line's first word after its indentation, when it is `keyword` followed by white space.
  const auto startsWith = [](text_scan::Cursor& line, std::string_view keyword) {
    line.TakeWhile(IsSpace);
    return line.Take(keyword) && !line.TakeWhile(IsSpace).empty();
  };
  std::map<unsigned, std::string> found;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    if (file.path().extension() != ".kplrc") continue;
    std::ifstream in(file.path());
    unsigned current = 0;
    std::string title;
    for (std::string line; std::getline(in, line);) {
      // dialogex <id>, the id a whole word
      text_scan::Cursor dialog(line);
      std::string_view id;
      if (startsWith(dialog, "dialogex") && !(id = dialog.TakeWhile(IsDigit)).empty() &&
          !text_scan::IsWordCharacter(dialog.Next())) {
        current = static_cast<unsigned>(std::stoul(std::string(id)));
        title.clear();
        continue;
      }
      if (current == 0) continue;
      // caption "<title>"
      text_scan::Cursor caption(line);
      std::string_view text;
      if (startsWith(caption, "caption") && caption.Take("\"") && caption.TakeUpTo('"', &text)) {
        title = std::string(text);
        continue;
      }
      // control BUTTON <id> "Help" followed by white space
      text_scan::Cursor button(line);
      if (startsWith(button, "control") && startsWith(button, "BUTTON") && !button.TakeWhile(IsDigit).empty() &&
          !button.TakeWhile(IsSpace).empty() && button.Take("\"Help\"") && IsSpace(button.Next()))
        found[current] = title;
    }
  }
  return found;
}

// Every dialog with a Help button opens a topic of the shipped help file, titled as the dialog is.
TEST(TarnwickHelpFile, EveryDialogWithAHelpButtonHasItsTopic) {
  const std::map<unsigned, std::string> dialogs = DialogsWithHelp();
  ASSERT_GE(dialogs.size(), 19u);  // the comparison's, the transfers', the import's, the wizard's, the settings'
  const std::map<unsigned long, std::string> topics = HelpTopics(std::string(KPL_BIN_DIR) + "/TarnwickENU.chm");
  for (const auto& [id, caption] : dialogs) {
    SCOPED_TRACE("dialog " + std::to_string(id) + " \"" + caption + "\"");
    const auto topic = topics.find(DialogHelpContext(id));
    ASSERT_NE(topic, topics.end());
    EXPECT_EQ(topic->second.rfind(caption, 0), 0u) << topic->second;
  }
}

class HelpTest : public PopUpMenuTest {};

// Help in the wizard's confirmation opens the installed help file at the confirmation's topic, and runs nothing.
TEST_F(HelpTest, HelpInTheWizardConfirmationOpensItsTopic) {
  OpenedPage page(window_);
  Script(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  kpl::test::clearJournal();
  Server().ClearCalls();
  std::u16string caption;
  bool helpEnabled = false;
  std::vector<std::u16string> boxes;
  ASSERT_TRUE(RightClick(page, u"5 Ethernet Adapter", 45032, [&](kpl::test::Session& open) {
                if (open.info().kind == kpl::test::ModalKind::MessageBox) {
                  boxes.push_back(open.info().text);
                  return open.cancel();
                }
                const bool confirmation = open.info().kind == kpl::test::ModalKind::Dialog &&
                                          open.info().templateId == kWizardConfirmTemplate;
                if (!confirmation) return open.cancel();
                caption = open.caption();
                helpEnabled = open.control(kWizardConfirmHelp).visible() && open.control(kWizardConfirmHelp).enabled();
                open.press(kWizardConfirmHelp);
                open.answer(IDCANCEL);
              }).has_value());
  EXPECT_TRUE(helpEnabled);
  EXPECT_TRUE(boxes.empty()) << kpl::Utf8FromUtf16(boxes.front());
  const unsigned long context = DialogHelpContext(kWizardConfirmTemplate);
  EXPECT_EQ(HelpOpened(), std::vector<std::string>{"HtmlHelpW: C:\\Program Files\\Kpl Tests\\TarnwickENU.chm "
                                                   "command=0xF data=" + std::to_string(context)});
  const auto topics = HelpTopics(root_.path() + "/C/Program Files/Kpl Tests/TarnwickENU.chm");
  ASSERT_EQ(topics.count(context), 1u);
  EXPECT_EQ(topics.at(context), kpl::Utf8FromUtf16(caption));
  EXPECT_TRUE(Server().Calls("LaunchWizardHWND").empty());
}

}  // namespace
}  // namespace tarnwick_test::help_tests
