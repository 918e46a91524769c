// The shared controls: the colour label's colours, fonts and tool tip; the check-box tree's state-image clicks;
// the tree item record.
#include <gtest/gtest.h>

#include "PVComponents/DriveTreeItemDescriptor.h"
#include "PVComponents/HMXStatic.h"
#include "PVComponents/TreeControl.h"
#include "kpl/kpltest.h"

namespace {

// A page that counts the state-image clicks and the double clicks its trees hand it.
class Page : public CWnd {
 public:
  int stateClicks = 0;
  int doubleClicks = 0;
  // The message type is tested before lParam is read as an NMHDR, because other messages carry
  // something else there. After counting, the message still goes to CWnd, so the page's normal
  // handling and the message map run as usual.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == NM_DBLCLK) ++doubleClicks;
    return CWnd::WindowProc(message, wParam, lParam);
  }
  // The tree sends this message with both parameters zero. It does not say which item was hit, so
  // an owner has to find that out from the tree.
  LRESULT OnTreeStateClick(WPARAM wParam, LPARAM lParam) {
    EXPECT_EQ(wParam, 0u);
    EXPECT_EQ(lParam, 0);
    ++stateClicks;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Page, CWnd)
  ON_MESSAGE(WM_TREE_STATE_CLICK, &Page::OnTreeStateClick)
END_MESSAGE_MAP()

class SharedControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering the same class name twice in one process fails, so a static local does it once
    // and keeps the result for the later tests of this fixture.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = u"KplSharedControlsPage";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    ASSERT_TRUE(page_.CreateEx(0, u"KplSharedControlsPage", u"page", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr));
    // The label starts as a plain STATIC control and is then subclassed, so the tests drive a
    // CHMXStatic attached to an existing window. Its parent page_ must exist first.
    HWND label = CreateWindowExW(0, u"STATIC", u"Drive status", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, page_,
                                 reinterpret_cast<HMENU>(7500), nullptr, nullptr);
    ASSERT_TRUE(label_.SubclassWindow(label));
  }
  // Children go before their parent: destroying page_ first would take the label's window down
  // with it.
  void TearDown() override {
    label_.DestroyWindow();
    page_.DestroyWindow();
  }
  Page page_;
  CHMXStatic label_;
};

TEST_F(SharedControls, FontsAreBuiltFromPointSizesOnTheScreensResolution) {
  // 10 x 96 / 72 = 13.33, which rounds to 13. The minus sign asks Windows for a character height,
  // not a cell height.
  ASSERT_TRUE(label_.SetTextFont(10, TRUE, FALSE, u"Tahoma"));
  LOGFONT font{};
  ASSERT_TRUE(label_.GetLogFont(&font));
  EXPECT_EQ(font.lfHeight, -13) << "10 points at 96 dots per inch";
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Tahoma");
  LOGFONT applied{};
  // GetLogFont reads the label's own record; WM_GETFONT asks the control which font it draws with.
  // Both must agree after a change.
  ASSERT_TRUE(GetObjectW(reinterpret_cast<HGDIOBJ>(label_.SendMessage(WM_GETFONT)), sizeof applied, &applied));
  EXPECT_EQ(applied.lfHeight, -13) << "the control shows the new font";

  // Five setters run in a row before the record is read once. A setter that rebuilt the font from
  // defaults would lose what the ones before it had set.
  ASSERT_TRUE(label_.SetFontSize(14));
  ASSERT_TRUE(label_.SetBold(FALSE));
  ASSERT_TRUE(label_.SetItalic(TRUE));
  ASSERT_TRUE(label_.SetFontRotation(90));
  ASSERT_TRUE(label_.SetFontFaceName(u"A face name much longer than thirty-one characters"));
  ASSERT_TRUE(label_.GetLogFont(&font));
  EXPECT_EQ(font.lfHeight, -19) << "14 x 96 / 72 = 18.67, rounded";
  // Taking bold off leaves weight 0, which is FW_DONTCARE, not FW_NORMAL (400).
  EXPECT_EQ(font.lfWeight, 0);
  EXPECT_EQ(font.lfItalic, 1);
  // LOGFONT angles are in tenths of a degree, so 90 degrees becomes 900, in escapement and
  // orientation alike.
  EXPECT_EQ(font.lfEscapement, 900);
  EXPECT_EQ(font.lfOrientation, 900);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"A face name much longer than th") << "cut to 31 characters";
}

TEST_F(SharedControls, TheLabelsColoursReachItsDrawingOpaqueOrTransparent) {
  auto colours = kpl::ui::ControlColorsOf(label_);
  // The optional is checked once before the dereferences below. The result is a snapshot, so it is
  // fetched again after each change of the label.
  ASSERT_TRUE(colours.has_value());
  EXPECT_EQ(colours->text, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(colours->brush, GetSysColor(COLOR_WINDOW));
  EXPECT_FALSE(colours->transparent);

  label_.SetTextColor(RGB(0, 0, 150));
  label_.SetBkColor(RGB(255, 255, 0));
  COLORREF read = 0;
  label_.GetBkColor(&read);
  EXPECT_EQ(read, RGB(255, 255, 0));
  colours = kpl::ui::ControlColorsOf(label_);
  EXPECT_EQ(colours->text, RGB(0, 0, 150));
  EXPECT_EQ(colours->background, RGB(255, 255, 0));
  EXPECT_EQ(colours->brush, RGB(255, 255, 0));

  // Transparency removes the brush but not the stored colours: the text stays RGB(0, 0, 150), and
  // the yellow background returns when the label is made opaque again.
  label_.SetTransparent(TRUE);
  colours = kpl::ui::ControlColorsOf(label_);
  EXPECT_TRUE(colours->transparent);
  EXPECT_FALSE(colours->brush.has_value()) << "the text goes over the parent's background";
  EXPECT_EQ(colours->text, RGB(0, 0, 150));

  label_.SetTransparent(FALSE);
  colours = kpl::ui::ControlColorsOf(label_);
  EXPECT_FALSE(colours->transparent);
  EXPECT_EQ(colours->brush, RGB(255, 255, 0)) << "opaque again: the background colour";
}

TEST_F(SharedControls, TheToolTipExistsOnlyOnceATextIsSetAndCoversTheWholeLabel) {
  EXPECT_FALSE(label_.ActivateToolTip(TRUE)) << "no tool yet";
  ASSERT_TRUE(label_.SetToolTipText(u"Drive is faulted"));
  EXPECT_EQ(kpl::ui::HoverToolTipText(label_), u"Drive is faulted");
  // With FALSE as second argument the new text is stored but the tip is switched off; the call
  // above, without that argument, left it active. Activating afterwards must show the new text and
  // not the old one.
  ASSERT_TRUE(label_.SetToolTipText(u"Drive is ready", FALSE));
  EXPECT_EQ(kpl::ui::HoverToolTipText(label_), std::nullopt) << "set but not active";
  EXPECT_TRUE(label_.ActivateToolTip(TRUE));
  EXPECT_EQ(kpl::ui::HoverToolTipText(label_), u"Drive is ready") << "one tool, its text replaced";
}

// Adds a tree with one root item and one child to the page, with state image 1 on the root. The
// page is the tree's parent and so receives its messages and notifications.
class CheckBoxTree : public SharedControls {
 protected:
  void SetUp() override {
    // The base set-up comes first, since page_ must have a window before it can be the tree's
    // parent.
    SharedControls::SetUp();
    ASSERT_TRUE(tree_.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(10, 40, 310, 240),
                             &page_, 1039));
    ASSERT_TRUE(states_.Create(16, 16, ILC_COLOR8 | ILC_MASK, 3, 0));
    CBitmap strip;
    // 48 x 16 pixels hold three 16-pixel images side by side. No pixel data is given, as the tests
    // look at image indexes and not at what is drawn.
    ASSERT_TRUE(strip.CreateBitmap(48, 16, 1, 8, nullptr));
    states_.Add(&strip, RGB(255, 255, 255));
    tree_.SetImageList(&states_, TVSIL_STATE);
    port_ = tree_.InsertItem(u"0 PowerFlex");
    // The child gives port_ something to expand; without it the expand button test would have
    // nothing to open.
    child_ = tree_.InsertItem(u"Parameters", port_);
    // State images are numbered from 1, as 0 means none. The index is kept in bits 12 to 15 of the
    // item state, so index 1 is 0x1000.
    tree_.SetItemState(port_, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
  }
  void TearDown() override {
    tree_.DestroyWindow();
    SharedControls::TearDown();
  }
  CTreeControl tree_;
  // A tree view does not own the image list set into it, so the fixture keeps the list alive for
  // as long as the tree uses it.
  CImageList states_;
  HTREEITEM port_ = nullptr, child_ = nullptr;
};

TEST_F(CheckBoxTree, AStateImageClickOnlyTellsTheOwnerWhileALabelClickSelects) {
  kpl::test::TreeView view(tree_);
  view.clickStateImage(port_);
  EXPECT_EQ(page_.stateClicks, 1);
  EXPECT_EQ(tree_.GetSelectedItem(), nullptr) << "nothing selected";
  EXPECT_EQ(tree_.GetItemState(port_, TVIS_STATEIMAGEMASK), static_cast<UINT>(INDEXTOSTATEIMAGEMASK(1)))
      << "the state image is the owner's to change";

  view.click(port_);
  EXPECT_EQ(tree_.GetSelectedItem(), port_);
  // The count is still 1 from the first click, so a click on the label text does not send the
  // state message.
  EXPECT_EQ(page_.stateClicks, 1);
}

TEST_F(CheckBoxTree, DoubleClicksAndKeysDoNothingButTheExpandButtonStillWorks) {
  kpl::test::TreeView view(tree_);
  view.doubleClick(port_);
  EXPECT_FALSE(tree_.GetItemState(port_, TVIS_EXPANDED)) << "a double click does not expand";
  EXPECT_EQ(page_.doubleClicks, 1) << "but the parent hears of it";
  // (-1, -1) lies outside the client area, so a recorded click in the tree must differ from it.
  EXPECT_NE(tree_.LastClickPoint(), CPoint(-1, -1));
  view.key(VK_DOWN);
  // A standard tree view expands the selected item on VK_RIGHT, hence the second look at
  // TVIS_EXPANDED after the keys.
  view.key(VK_RIGHT);
  EXPECT_FALSE(tree_.GetItemState(port_, TVIS_EXPANDED));
  EXPECT_EQ(tree_.GetSelectedItem(), port_) << "selected by the first click of the double click, then kept";
  view.toggle(port_);  // the expand button
  EXPECT_TRUE(tree_.GetItemState(port_, TVIS_EXPANDED));
}

TEST(DriveTreeItemDescriptor, AFreshRecordNamesNoDeviceAndSettersChain) {
  CDriveTreeItemDescriptor descriptor;
  EXPECT_EQ(descriptor.GetSchemaInstance(), -1);
  EXPECT_EQ(descriptor.GetPort(), -1);
  EXPECT_EQ(descriptor.GetFile(), -1);
  EXPECT_EQ(descriptor.GetGroup(), -1);
  EXPECT_EQ(descriptor.GetDiagItem(), -1);
  EXPECT_EQ(descriptor.GetItemHandle(), nullptr);
  EXPECT_EQ(descriptor.GetItemData(), 0);
  // Setters return the record itself, which lets them be chained. The file value -2 shows that a
  // negative number other than -1 is kept as given.
  descriptor.SetSchemaInstance(17).SetPort(3).SetFile(-2);
  EXPECT_EQ(descriptor.GetSchemaInstance(), 17);
  EXPECT_EQ(descriptor.GetPort(), 3);
  EXPECT_EQ(descriptor.GetFile(), -2);
}

}  // namespace
