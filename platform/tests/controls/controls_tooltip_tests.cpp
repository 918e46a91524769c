// Tool tips through their messages: tools, texts of every kind, the 79-character cut, hovering and relaying.
#include "controls_fixture.h"

namespace {

using controlstest::ControlsTest;

// Registers tools with a tool tip window and checks which text shows for a hovered window or a
// relayed mouse event. SetUp makes a label, an edit and the tip itself, all under the fixture's
// parent. A tool is named by its window and id together, so later messages must repeat the pair
// that AddTool was given. Texts are either fixed when the tool is added or asked of the tool's
// window each time, which the parent answers through TheAnswer().
class ToolTipControl : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    label_ = Make(u"STATIC", 0, 8600, u"label", RECT{10, 10, 110, 30});
    edit_ = Make(u"EDIT", 0, 8601, u"", RECT{10, 40, 110, 60});
    tip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, parent_, nullptr, nullptr, nullptr);
    ASSERT_NE(tip_, nullptr);
  }
  BOOL AddTool(HWND window, UINT_PTR id, LPCWSTR text, UINT flags = 0, RECT rect = {0, 0, 100, 20}) {
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = flags;
    info.hwnd = window;
    info.uId = id;
    info.rect = rect;
    // The record's text field is not const, so string literals need the cast.
    info.lpszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
  }
  HWND label_ = nullptr;
  HWND edit_ = nullptr;
  HWND tip_ = nullptr;
};

TEST_F(ToolTipControl, HoveringShowsTheToolsTextUntilItIsUpdatedDeletedOrDeactivated) {
  ASSERT_TRUE(AddTool(label_, 1, u"Address used by the controller"));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(kpl::ui::HoverToolTipText(label_), u"Address used by the controller");
  // The edit has no tool yet, so there is no text at all rather than an empty one.
  EXPECT_EQ(kpl::ui::HoverToolTipText(edit_), std::nullopt);

  // This record names the tool by window and id; it is used for the update and again for the
  // deletion.
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = label_;
  info.uId = 1;
  info.lpszText = const_cast<LPWSTR>(u"changed");
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(kpl::ui::HoverToolTipText(label_), u"changed");
  // Switching the tip off hides the texts but keeps the tools, so they need not be added again.
  SendMessageW(tip_, TTM_ACTIVATE, FALSE, 0);
  EXPECT_EQ(kpl::ui::HoverToolTipText(label_), std::nullopt);
  SendMessageW(tip_, TTM_ACTIVATE, TRUE, 0);
  SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 0);
  EXPECT_EQ(kpl::ui::HoverToolTipText(label_), std::nullopt);
  // The size tells which form of the record is passed; four bytes cannot even hold the fields that
  // name the tool.
  info.cbSize = 4;  // too short a record is refused
  EXPECT_FALSE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

TEST_F(ToolTipControl, CallbackTextsAreAskedOfTheToolsWindowAndCutAtSeventyNineCharacters) {
  // With TTF_IDISHWND the id is itself a window handle: the edit is the tool, while the parent is
  // the window asked for the text.
  ASSERT_TRUE(AddTool(parent_, reinterpret_cast<UINT_PTR>(edit_), LPSTR_TEXTCALLBACKW, TTF_IDISHWND));
  int asked = 0;
  TheAnswer() = [&asked, this](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != TTN_NEEDTEXTW) return false;
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    EXPECT_EQ(info->hdr.hwndFrom, tip_);
    EXPECT_EQ(info->hdr.idFrom, reinterpret_cast<UINT_PTR>(edit_));
    EXPECT_TRUE(info->uFlags & TTF_IDISHWND);
    ++asked;
    // Fills the whole 80-character buffer and leaves no terminator. The tip must keep 79
    // characters and not read past the end.
    for (int i = 0; i < 80; ++i) info->szText[i] = static_cast<WCHAR>(u'a' + i % 26);  // no terminator
    result = 0;
    return true;
  };
  std::optional<std::u16string> text = kpl::ui::HoverToolTipText(edit_);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 79u);
  EXPECT_EQ(text->substr(0, 3), u"abc");
  // One hover asks for the text once.
  EXPECT_EQ(asked, 1);
}

TEST_F(ToolTipControl, RelayedMouseMovesChooseTheCurrentToolAndClicksHideIt) {
  // The two areas meet at x = 300 within the same window, so the id and rectangle set them apart.
  ASSERT_TRUE(AddTool(parent_, 7, u"left half", 0, RECT{0, 0, 300, 400}));
  ASSERT_TRUE(AddTool(parent_, 8, u"right half", 0, RECT{300, 0, 600, 400}));
  auto relay = [this](UINT message, int x, int y) {
    // The position goes both into lParam, in client coordinates, and into the point of the message
    // record.
    MSG msg{parent_, message, 0, MAKELPARAM(x, y), 0, {x, y}};
    SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  };
  EXPECT_EQ(kpl::ui::ToolTipText(tip_), std::nullopt);
  relay(WM_MOUSEMOVE, 400, 50);
  EXPECT_EQ(kpl::ui::ToolTipText(tip_), u"right half");
  // Moving straight from one area into the other changes the tool without the mouse leaving the
  // window.
  relay(WM_MOUSEMOVE, 10, 50);
  EXPECT_EQ(kpl::ui::ToolTipText(tip_), u"left half");
  // The button press hides the tip although the mouse still stands over the left area.
  relay(WM_LBUTTONDOWN, 10, 50);
  EXPECT_EQ(kpl::ui::ToolTipText(tip_), std::nullopt);
}

TEST_F(ToolTipControl, TheWrapperAddsToolsForWholeWindowsAndAreas) {
  CToolTipCtrl tip;
  CWnd* page = CWnd::FromHandle(parent_);
  ASSERT_TRUE(tip.Create(page));
  tip.Activate(TRUE);
  CWnd* label = CWnd::FromHandle(label_);
  CRect client;
  label->GetClientRect(&client);
  // With a rectangle and an id the tool is an area of the label, and the later calls must pass the
  // same id, 1. The edit is added without them and counts as a whole window.
  EXPECT_TRUE(tip.AddTool(label, u"whole client area", &client, 1));
  EXPECT_TRUE(tip.AddTool(CWnd::FromHandle(edit_), u"the edit"));
  EXPECT_EQ(tip.GetToolCount(), 2);
  EXPECT_EQ(kpl::ui::HoverToolTipText(edit_), u"the edit");
  tip.UpdateTipText(u"new text", label, 1);
  CString text;
  tip.GetText(text, label, 1);
  EXPECT_EQ(text, CString(u"new text"));
  // Returns the width before the call; -1 means that none was set.
  EXPECT_EQ(tip.SetMaxTipWidth(0x7FFF), -1);
  EXPECT_EQ(tip.GetMaxTipWidth(), 0x7FFF);
  tip.SetDelayTime(TTDT_INITIAL, 200);
  EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 200);
  // The edit was added without an id, so its window alone names the tool here.
  tip.DelTool(CWnd::FromHandle(edit_));
  EXPECT_EQ(tip.GetToolCount(), 1);
  tip.DestroyWindow();
}

}  // namespace
