// The class-library tool bar on a page: buttons from a tool bar resource, commands, drop-downs, the idle
// command-update pass through the owner, tool-tip texts, bar layout; and the animation control.
#include "controls_fixture.h"
#include "kpl/res/avi.h"
#include "kpl/res/bundle.h"
#include "kpl/res/image.h"
#include "kpl/res/toolbar.h"
#include "kpl/ui/animate.h"
#include "kpl/controls/toolbar.h"

namespace {

// Builds tool bar and clip resources in memory, attaches them to the module that resources are
// loaded from, and works a CToolBar on a page window against them. SetUp creates the page, then
// the bar as its child, then loads template 200, and each step needs the one before. Presses,
// update passes and tip requests come back through the page's message map, whose counters and
// flags the tests read and set. The animation test shares the resources but takes its parent
// window and notification record from the common controls fixture.
constexpr UINT kWizard = 32001, kFault = 32024, kDownload = 32051;

// The resources of the tests: tool bar 200 (three buttons and a separator, 16 x 15 images) and 203 (two
// buttons), their bitmaps, an AVI clip of 13 frames.
class Resources {
 public:
  // The handle is read once and kept, so the destructor detaches from the same module even if the
  // current resource handle has changed by then.
  Resources() : module_(AfxGetResourceHandle()) {
    using kpl::res::ResName;
    kpl::res::BundleWriter writer;
    // Template and bitmap are separate entries, of types 241 and 2, that share a name; loading
    // tool bar 200 needs both. An id of 0 makes a separator, which takes no image, so these four
    // entries need a strip of 3 x 16 = 48 pixels.
    writer.Add(ResName(241), ResName(200), 0, kpl::res::BuildToolBarTemplate({16, 15, {kWizard, 0, kFault, kDownload}}));
    writer.Add(ResName(2), ResName(200), 0, kpl::res::BuildSolidDib(48, 15, 0xC0C0C0));
    writer.Add(ResName(241), ResName(203), 0, kpl::res::BuildToolBarTemplate({16, 15, {kWizard, kFault}}));
    writer.Add(ResName(2), ResName(203), 0, kpl::res::BuildSolidDib(32, 15, 0xC0C0C0));
    writer.Add(ResName(241), ResName(204), 0, kpl::res::BuildToolBarTemplate({16, 15, {kWizard}}));  // no bitmap
    // The clip can be named 200 as well, because names need to be unique only within a resource
    // type.
    writer.Add(ResName(u"AVI"), ResName(200), 0, kpl::res::BuildAviHeader(13, 32, 32));
    kpl::test::attachBundle(module_, kpl::res::Bundle::FromImage(writer.Image()));
  }
  ~Resources() { kpl::test::detachBundle(module_); }

 private:
  HMODULE module_;
};

// A page with the tool bar's command, update, drop-down and tool-tip handlers.
class Page : public CWnd {
 public:
  CToolBar toolbar;
  int faultRuns = 0, downloadRuns = 0, wizardRuns = 0;
  bool online = false;
  // The item id and button rectangle of each drop-down notification, in order of arrival.
  std::vector<std::pair<int, RECT>> dropDowns;
  // Must not exceed 79 characters: OnNeedText copies it without a length check and adds a
  // terminator, and szText holds 80.
  std::u16string tip = u"Fault, event and alarm tool";
  bool overlongTip = false;

  void OnFault() { ++faultRuns; }
  void OnDownload() { ++downloadRuns; }
  void OnWizard() { ++wizardRuns; }
  // With online false at the start, the first update pass disables the button.
  void OnUpdateFault(CCmdUI* item) { item->Enable(online); }
  void OnDropDown(NMHDR* header, LRESULT* result) {
    auto* info = reinterpret_cast<NMTOOLBARW*>(header);
    dropDowns.emplace_back(info->iItem, info->rcButton);
    *result = TBDDRET_DEFAULT;
  }
  // Returning FALSE leaves the request unanswered and lets routing go on, so a command other than
  // kFault ends up without a text.
  BOOL OnNeedText(UINT, NMHDR* header, LRESULT* result) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    if (header->idFrom != kFault) return FALSE;
    if (overlongTip) {
      // Fills all 80 characters of szText, so whoever reads the text has to stop at the end of the
      // array by itself.
      for (int i = 0; i < 80; ++i) info->szText[i] = static_cast<WCHAR>(u'A' + i % 26);  // no terminator
    } else {
      std::copy(tip.begin(), tip.end(), info->szText);
      info->szText[tip.size()] = 0;
    }
    *result = 0;
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};
// A tip request carries the button's command as its id, hence the range over all ids, with
// OnNeedText picking out the one it knows. Drop-downs arrive under the id of the bar itself and
// carry the button in iItem.
BEGIN_MESSAGE_MAP(Page, CWnd)
  ON_COMMAND(kFault, &Page::OnFault)
  ON_COMMAND(kDownload, &Page::OnDownload)
  ON_COMMAND(kWizard, &Page::OnWizard)
  ON_UPDATE_COMMAND_UI(kFault, &Page::OnUpdateFault)
  ON_NOTIFY(TBN_DROPDOWN, AFX_IDW_TOOLBAR, &Page::OnDropDown)
  ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, &Page::OnNeedText)
END_MESSAGE_MAP()

class ToolBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static runs the registration once per process; registering the same class name again for
    // the next test would fail.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = u"KplToolBarTestPage";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    kpl::test::clearJournal();
    ASSERT_TRUE(page_.CreateEx(0, u"KplToolBarTestPage", u"page", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr));
    ASSERT_TRUE(page_.toolbar.CreateEx(&page_, 0, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_ALIGN_RIGHT |
                                                       CBRS_TOOLTIPS | CBRS_FLYBY));
    ASSERT_TRUE(page_.toolbar.LoadToolBar(200));
    view_ = kpl::test::ToolBarView::of(page_.m_hWnd);
  }
  void TearDown() override { page_.DestroyWindow(); }

  // Declared before the page so that it is destroyed after it: the resources stay attached for as
  // long as the page and its bar exist.
  Resources resources_;
  Page page_;
  kpl::test::ToolBarView view_{nullptr};
};

TEST_F(ToolBarTest, TheResourceGivesTheButtonsTheirImagesAndARowLayout) {
  EXPECT_EQ(page_.toolbar.GetDlgCtrlID(), AFX_IDW_TOOLBAR);
  EXPECT_EQ(page_.toolbar.GetStyle() & 0xFFFF0000u, static_cast<DWORD>(WS_CHILD | WS_VISIBLE))
      << "the bar styles are the bar's, not the window's";
  // The sum of the four CBRS flags given in SetUp: top 0x2000, right 0x4000, tool tips 0x10 and
  // fly-by 0x20.
  EXPECT_EQ(page_.toolbar.GetBarStyle(), static_cast<DWORD>(0x6030));
  const auto buttons = view_.buttons();
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons[0].command, kWizard);
  EXPECT_TRUE(buttons[1].separator);
  // Button index and image index part at the separator: the fourth entry shows the third image.
  EXPECT_EQ(buttons[3].image, 2);
  EXPECT_EQ(buttons[0].rect, (RECT{0, 0, 23, 21})) << "image size plus 7 x 6";
  EXPECT_EQ(buttons[2].rect, (RECT{31, 0, 54, 21})) << "after a separator of 8";
  EXPECT_EQ(kpl::ui::ImageListSources(reinterpret_cast<HIMAGELIST>(page_.toolbar.SendMessage(TB_GETIMAGELIST))),
            (std::vector<std::u16string>{u"200#0", u"200#1", u"200#2"}));

  // The extended style and the button style work together here: the arrow gets its own 14 pixels,
  // so the button grows from 23 to 37 and the ones after it move right.
  page_.toolbar.GetToolBarCtrl().SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
  page_.toolbar.SetButtonStyle(page_.toolbar.CommandToIndex(kWizard), TBSTYLE_DROPDOWN);
  RECT rect{};
  page_.toolbar.GetItemRect(0, &rect);
  EXPECT_EQ(rect, (RECT{0, 0, 37, 21})) << "a drop-down arrow of 14";
  EXPECT_EQ(view_.buttons()[0].arrow, (RECT{23, 0, 37, 21}));
  EXPECT_EQ(page_.toolbar.CommandToIndex(12345), -1);

  // The last argument turns stretching off, so the bar keeps its own width instead of the page's
  // 400: 37 + 8 + 23 + 23 = 91.
  page_.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0, CWnd::reposDefault, nullptr, nullptr,
                       FALSE);
  page_.toolbar.GetWindowRect(&rect);
  EXPECT_EQ(rect, (RECT{0, 0, 91, 21})) << "the bar takes the size of its buttons";
  RECT left{};
  // A query moves nothing; it reports what the bar leaves of the 400 x 300 client area, which
  // starts below its 21 pixels.
  page_.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0, CWnd::reposQuery, &left);
  EXPECT_EQ(left, (RECT{0, 21, 400, 300}));

  ASSERT_TRUE(page_.toolbar.LoadToolBar(203));
  EXPECT_EQ(view_.buttons().size(), 2u) << "a reload replaces the buttons";
  EXPECT_FALSE(page_.toolbar.LoadToolBar(204)) << "no bitmap";
  EXPECT_FALSE(page_.toolbar.LoadToolBar(999)) << "no tool bar";
}

TEST_F(ToolBarTest, PressingButtonsRunsThePagesCommandsAndDisabledButtonsCannotBePressed) {
  view_.press(kDownload);
  view_.press(kDownload);
  EXPECT_EQ(page_.downloadRuns, 2);
  // The driver refuses the press as a user would find it impossible, and leaves a journal entry
  // instead of sending the command.
  page_.toolbar.GetToolBarCtrl().EnableButton(kDownload, FALSE);
  EXPECT_FALSE(page_.toolbar.GetToolBarCtrl().IsButtonEnabled(kDownload));
  view_.press(kDownload);
  EXPECT_EQ(page_.downloadRuns, 2);
  ASSERT_FALSE(kpl::test::journal().empty());
  EXPECT_EQ(kpl::test::journal().back().category, "driver");
  // A press released elsewhere does nothing.
  SendMessageW(page_.toolbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 10));
  // x = 40 lies in the kFault button, which spans 31 to 54. The release at x = 200 is beyond the
  // last button, which ends at 77, so the press is dropped.
  EXPECT_TRUE(page_.toolbar.GetToolBarCtrl().IsButtonPressed(kFault));
  SendMessageW(page_.toolbar, WM_LBUTTONUP, 0, MAKELPARAM(200, 10));
  EXPECT_FALSE(page_.toolbar.GetToolBarCtrl().IsButtonPressed(kFault));
  EXPECT_EQ(page_.faultRuns, 0);
}

TEST_F(ToolBarTest, TheDropDownArrowAsksTheOwnerAndTheFaceRunsTheCommand) {
  page_.toolbar.GetToolBarCtrl().SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
  page_.toolbar.SetButtonStyle(0, TBSTYLE_DROPDOWN);
  view_.pressDropDown(kWizard);
  ASSERT_EQ(page_.dropDowns.size(), 1u);
  EXPECT_EQ(page_.dropDowns[0].first, static_cast<int>(kWizard));
  // The rectangle handed to the owner covers face and arrow together, 23 + 14 wide.
  EXPECT_EQ(page_.dropDowns[0].second, (RECT{0, 0, 37, 21}));
  EXPECT_EQ(page_.wizardRuns, 0);
  view_.press(kWizard);
  EXPECT_EQ(page_.wizardRuns, 1);
  EXPECT_EQ(page_.dropDowns.size(), 1u);
  view_.pressDropDown(kFault);  // no drop-down
  EXPECT_EQ(page_.dropDowns.size(), 1u);
}

TEST_F(ToolBarTest, TheIdleUpdatePassAsksTheOwnersUpdateHandlers) {
  EXPECT_TRUE(view_.enabled(kFault));
  view_.updateCommands();
  EXPECT_FALSE(view_.enabled(kFault)) << "the handler disables it while offline";
  EXPECT_TRUE(view_.enabled(kDownload)) << "a button without an update handler keeps its state";
  page_.online = true;
  // No updateCommands call this time: the button can come back only through the update pass that
  // the message loop makes when idle.
  ASSERT_TRUE(kpl::test::driver().pumpUntil([&] { return view_.enabled(kFault); }, 2000))
      << "the thread going idle updates the bar";
  // Hidden before online goes false, so that no pass can disable the button while the bar still
  // shows.
  page_.toolbar.ShowWindow(SW_HIDE);
  page_.online = false;
  view_.updateCommands();
  EXPECT_TRUE(page_.toolbar.GetToolBarCtrl().IsButtonEnabled(kFault)) << "a hidden bar is not updated";
}

TEST_F(ToolBarTest, ToolTipTextsComeFromTheOwnerAndAreCutAtSeventyNineCharacters) {
  EXPECT_EQ(view_.toolTip(kFault), u"Fault, event and alarm tool");
  EXPECT_EQ(view_.toolTip(kDownload), u"") << "the owner has no text for it";
  page_.overlongTip = true;
  std::optional<std::u16string> text = view_.toolTip(kFault);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 79u);
  // The page's relay of its own mouse messages reaches the same tip.
  page_.overlongTip = false;
  HWND tooltip = reinterpret_cast<HWND>(page_.toolbar.SendMessage(TB_GETTOOLTIPS));
  ASSERT_TRUE(tooltip);
  // The page sits at the screen origin without a frame, so client and screen coordinates agree.
  // Moving off the buttons first proves that the text found later comes from the second message
  // and is not left over.
  MSG away{page_.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(300, 200), 0, {300, 200}};
  page_.toolbar.FilterToolTipMessage(&away);
  EXPECT_EQ(kpl::ui::ToolTipText(tooltip), std::nullopt);
  MSG over{page_.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(40, 10), 0, {40, 10}};
  page_.toolbar.FilterToolTipMessage(&over);
  EXPECT_EQ(kpl::ui::ToolTipText(tooltip), u"Fault, event and alarm tool");
}

TEST_F(ToolBarTest, TheDumpShowsTheButtonsAndTheirStates) {
  page_.toolbar.GetToolBarCtrl().CheckButton(kDownload);
  page_.toolbar.GetToolBarCtrl().EnableButton(kFault, FALSE);
  const std::u16string dump = kpl::test::dumpWindow(page_.toolbar);
  // The bar sign stands for the separator, the minus for the disabled button and the star for the
  // checked one.
  EXPECT_NE(dump.find(u"buttons=[32001 | 32024- 32051*]"), std::u16string::npos) << std::string(dump.begin(), dump.end());
}

class AnimationTest : public controlstest::ControlsTest {
 protected:
  Resources resources_;
};

TEST_F(AnimationTest, AClipOpensFromItsResourceAndPlaysStopsAndSeeks) {
  CAnimateCtrl animation;
  ASSERT_TRUE(animation.Create(WS_CHILD | WS_VISIBLE | ACS_TRANSPARENT, CRect(10, 10, 42, 42),
                               CWnd::FromHandle(parent_), 7558));
  EXPECT_FALSE(animation.Play(0, 0xFFFF, static_cast<UINT>(-1))) << "nothing opened";
  EXPECT_FALSE(animation.Open(999));
  ASSERT_TRUE(animation.Open(200));
  // An end of 0xFFFF means the last frame, which is 12 for a clip of 13, and a repeat of -1 means
  // without end.
  ASSERT_TRUE(animation.Play(3, 0xFFFF, static_cast<UINT>(-1)));
  auto info = kpl::ui::AnimationOf(animation);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->frames, 13u);
  EXPECT_EQ(info->frame, 3u);
  EXPECT_EQ(info->to, 12u);
  EXPECT_EQ(info->repeat, -1);
  EXPECT_TRUE(animation.IsPlaying());
  EXPECT_NE(kpl::test::dumpWindow(animation).find(u"frames=13 frame=3 playing=3..12"), std::u16string::npos);
  ASSERT_TRUE(animation.Stop());
  EXPECT_FALSE(animation.IsPlaying());
  ASSERT_TRUE(animation.Seek(7));
  EXPECT_FALSE(animation.IsPlaying()) << "a seek shows one frame";
  EXPECT_EQ(kpl::ui::AnimationOf(animation)->frame, 7u);
  EXPECT_FALSE(animation.Seek(13)) << "past the last frame";
  // The record covers the whole test, so it also shows that neither the seek nor the refused calls
  // sent a start or stop.
  EXPECT_EQ(Take(), (std::vector<controlstest::Notice>{controlstest::Command(7558, ACN_START),
                                                       controlstest::Command(7558, ACN_STOP)}));
  // Play from 3 and the seek to 7 are counted; the calls that failed are not.
  EXPECT_EQ(kpl::ui::AnimationOf(animation)->plays, 2);
  animation.DestroyWindow();
}

}  // namespace
