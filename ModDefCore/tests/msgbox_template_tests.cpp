// The message box's layout and its dialog template bytes: read back by the platform's template parser, and
// compared byte for byte with what a resource compiler makes of the same dialog (skipped where the compiler is
// not installed).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ModDefCore/PVMsgBoxDlgTemplate.h"
#include "host_dialog_fixture.h"
#include "kpl/res/dlgtemplate.h"

namespace moddef_test {
namespace {

using kpl::res::SzOrOrd;

// Placed unquoted in two shell commands, so it has to stay a single plain word.
constexpr char kResourceCompiler[] = "x86_64-w64-mingw32-windres";

// Builds a box through the production class and keeps its rectangle, so that tests can compare
// pixels with the dialog units in the parsed template.
class MsgBoxTemplateTest : public HostDialogTest {
 protected:
  // The template of a box, read back by the platform.
  kpl::res::DialogTemplate Build(UINT style, const char16_t* text, std::vector<BYTE>* bytesOut = nullptr) {
    CPVMsgBoxDlgTemplate box;
    EXPECT_TRUE(box.Init(style, text, u"Marrowgate Tessar Designer", hostWindow_, 0, nullptr));
    std::vector<BYTE> bytes;
    EXPECT_TRUE(box.BuildTemplate(bytes));
    // This rectangle is in pixels while the parsed template is in dialog units. In these tests one
    // unit is 2 pixels in both directions.
    dialogRect_ = box.DialogRect();
    std::string error;
    auto parsed = kpl::res::ParseDialogTemplate(bytes.data(), bytes.size(), &error);
    EXPECT_TRUE(parsed.has_value()) << error;
    if (bytesOut != nullptr) *bytesOut = bytes;
    // If parsing failed, an empty template is returned. The test is already marked as failed, and
    // its later checks run on real, if empty, data.
    return parsed.value_or(kpl::res::DialogTemplate{});
  }
  RECT dialogRect_ = {};
};

TEST_F(MsgBoxTemplateTest, AShortTextWithThreeButtonsGetsTheButtonRowsWidth) {
  const kpl::res::DialogTemplate dialog = Build(0x02, u"Go?");
  EXPECT_EQ(dialogRect_.right, 278) << "88 x 3 + 14 pixels";
  EXPECT_EQ(dialog.cx, 139) << "278 pixels at 8 pixels per 4 units";
  // The same value is expected in the icon test except for one added bit, 0x2, which marks the box
  // there as system modal.
  EXPECT_EQ(dialog.style, 0x90C80880u);
  EXPECT_FALSE(dialog.font.has_value());
  EXPECT_EQ(dialog.title, u"Marrowgate Tessar Designer");
  ASSERT_EQ(dialog.items.size(), 4u);
  EXPECT_EQ(dialog.items[0].id, 1001u);
  EXPECT_EQ(dialog.items[0].style, 0x50000000u);
  EXPECT_EQ(dialog.items[0].windowClass, SzOrOrd::Ordinal(0x82));
  EXPECT_EQ(dialog.items[0].title, SzOrOrd::Text(u"Go?"));
  // The first button's style differs from the others in its lowest bit. The order here is also the
  // order from left to right.
  const struct {
    uint32_t id;
    const char16_t* label;
    uint32_t style;
  } buttons[] = {{3, u"&Abort", 0x50010001}, {4, u"&Retry", 0x50010000}, {5, u"&Ignore", 0x50010000}};
  for (size_t i = 0; i < 3; ++i) {
    // Item 0 is the text, so the buttons start at index 1.
    const kpl::res::DialogItem& item = dialog.items[i + 1];
    EXPECT_EQ(item.id, buttons[i].id);
    EXPECT_EQ(item.title, SzOrOrd::Text(buttons[i].label));
    EXPECT_EQ(item.style, buttons[i].style);
    EXPECT_EQ(item.windowClass, SzOrOrd::Ordinal(0x80));
    // Gives 5, 49 and 93 units. The last button ends at 93 + 41 = 134, which leaves the same 5
    // units on the right of the 139-unit dialog as on the left.
    EXPECT_EQ(item.x, static_cast<int16_t>(5 + 44 * i)) << "10 pixels in, 88 apart";
    EXPECT_EQ(item.cx, 41) << "82 pixels";
    EXPECT_EQ(item.creationData.size(), 0u);
  }
  // One line of the 12-pixel message font measures 17 pixels high: the box is 17 + 51 pixels high, its buttons
  // 17 + 18 pixels down (35 pixels round to 18 units).
  EXPECT_EQ(dialog.cy, 34);
  EXPECT_EQ(dialog.items[1].y, 18);
}

TEST_F(MsgBoxTemplateTest, TheIconTakesRoomBeforeTheText) {
  const kpl::res::DialogTemplate dialog = Build(0x1024, u"Go?");
  EXPECT_EQ(dialog.style, 0x90C80882u) << "system modal";
  ASSERT_EQ(dialog.items.size(), 4u);
  // The icon comes after the text in the template although it stands to its left on screen, and
  // the buttons follow it.
  const kpl::res::DialogItem& icon = dialog.items[1];
  EXPECT_EQ(icon.id, 1002u);
  EXPECT_EQ(icon.style, 0x50000003u);
  EXPECT_EQ(icon.title, SzOrOrd::Ordinal(32514));
  // 10 pixels in, like the first button. The icon ends 44 pixels in and the text starts at 60, so
  // 16 pixels separate them.
  EXPECT_EQ(icon.x, 5);
  EXPECT_EQ(icon.cx, 17) << "34 pixels";
  EXPECT_EQ(dialog.items[0].x, 30) << "the text starts 60 pixels in";
}

// The .rc form of a template, with its numbers as computed.
std::string ResourceScript(const kpl::res::DialogTemplate& dialog) {
  auto text = [](const std::u16string& value) {
    std::string quoted = "\"";
    for (char16_t c : value) {
      // A quote inside an .rc string is written twice. Other characters are narrowed to one byte,
      // so the texts used here have to be ASCII.
      if (c == u'"') quoted += "\"\"";
      else quoted += static_cast<char>(c);
    }
    return quoted + "\"";
  };
  std::ostringstream rc;
  rc << "1 DIALOG " << dialog.x << ", " << dialog.y << ", " << dialog.cx << ", " << dialog.cy << "\n";
  // std::hex stays in force on the stream, so std::dec must follow at once or the later
  // coordinates would be written in hexadecimal.
  rc << "STYLE 0x" << std::hex << dialog.style << std::dec << "\n";
  rc << "CAPTION " << text(dialog.title) << "\nBEGIN\n";
  for (const kpl::res::DialogItem& item : dialog.items) {
    // An ordinal title, such as the icon's, is written as a bare number. In quotes the compiler
    // would store it as text and the bytes would differ.
    const std::string title =
        item.title.kind == SzOrOrd::Kind::Ordinal ? std::to_string(item.title.ordinal) : text(item.title.text);
    rc << "  CONTROL " << title << ", " << item.id << ", 0x" << std::hex << item.windowClass.ordinal << ", 0x"
       << item.style << std::dec << ", " << item.x << ", " << item.y << ", " << item.cx << ", " << item.cy << "\n";
  }
  rc << "END\n";
  return rc.str();
}

// The data of the first RT_DIALOG resource of a compiled .res file.
std::vector<BYTE> DialogResource(const std::vector<BYTE>& res) {
  // Reads four bytes, lowest first. The top byte is made unsigned before the shift, since shifting
  // a value of 0x80 or more by 24 would overflow an int.
  auto dword = [&](size_t at) {
    return static_cast<uint32_t>(res[at] | res[at + 1] << 8 | res[at + 2] << 16) |
           static_cast<uint32_t>(res[at + 3]) << 24;
  };
  // Each entry begins with its data size and header size, followed by its type. Twelve bytes must
  // remain, because the type check reads up to byte 11.
  for (size_t at = 0; at + 12 <= res.size();) {
    const uint32_t dataSize = dword(at), headerSize = dword(at + 4);
    const bool isDialog = res[at + 8] == 0xFF && res[at + 9] == 0xFF && res[at + 10] == 5 && res[at + 11] == 0;
    if (isDialog && at + headerSize + dataSize <= res.size())
      return std::vector<BYTE>(res.begin() + at + headerSize, res.begin() + at + headerSize + dataSize);
    // Entries start on 4-byte boundaries, so the step is rounded up: a 32-byte header with 101
    // bytes of data is 133 bytes, and the next entry starts 136 bytes on.
    at += (headerSize + dataSize + 3) / 4 * 4;
  }
  return {};
}

TEST_F(MsgBoxTemplateTest, TheTemplateIsWhatAResourceCompilerMakesOfTheSameDialog) {
  if (std::system((std::string("command -v ") + kResourceCompiler + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << kResourceCompiler << " is not installed";
  const std::filesystem::path folder = std::filesystem::path(root_.path()) / "rc";
  std::filesystem::create_directories(folder);
  for (UINT style : {0x24u, 0x4021u}) {
    SCOPED_TRACE(style);
    std::vector<BYTE> ours;
    const kpl::res::DialogTemplate dialog = Build(style, u"Do you want to apply the changes?", &ours);
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before the compiler reads it.
    std::ofstream(folder / "box.rc") << ResourceScript(dialog);
    // The script has no directives or macros, so cat passes it through unchanged and no C
    // preprocessor is needed. The single quotes keep paths with spaces in one piece.
    const std::string command = std::string(kResourceCompiler) + " --preprocessor=cat -O res -i '" +
                                (folder / "box.rc").string() + "' -o '" + (folder / "box.res").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ResourceScript(dialog);
    std::ifstream in(folder / "box.res", std::ios::binary);
    // The extra parentheses stop this line from being parsed as a function declaration.
    const std::vector<BYTE> res((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // If no dialog is found in the output the result is empty, and the comparison fails.
    EXPECT_EQ(DialogResource(res), ours) << ResourceScript(dialog);
  }
}

}  // namespace
}  // namespace moddef_test
