// The tree view through its messages and as the driver works it: layout and hit tests, selection, expansion
// and deletion with their notifications, the custom-draw pass, keys.
#include "controls_fixture.h"
#include "kpl/controls/treectrl.h"

namespace {

using controlstest::ControlsTest;
using controlstest::Notice;

// Works one small tree through window messages, the class-library wrapper and the test driver, and
// compares the notifications its parent receives. SetUp builds a root with two ports and a child
// under the first port, expands only the root and then empties the record, so each test starts
// with three visible rows and no notices. TheAnswer lets a test stand in for the parent and refuse
// or change what the tree is about to do. Take returns the notices so far and clears them, so
// where it is called decides what the next comparison covers.
constexpr int kTreeId = 1039;

// A notice as the record holds it for this tree; comparing vectors of these checks the order of
// notifications as well as their number.
Notice Tv(UINT code) { return Notice{WM_NOTIFY, kTreeId, code}; }

class TreeControl : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    tree_ = Make(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT, kTreeId, u"", RECT{0, 0, 300, 200});
    ASSERT_TRUE(tree_);
    // Images of 16 x 16: two normal ones, three state ones (no pixels needed).
    normal_ = ImageList_Create(16, 16, ILC_COLOR8 | ILC_MASK, 2, 0);
    state_ = ImageList_Create(16, 16, ILC_COLOR8 | ILC_MASK, 3, 0);
    // One strip of three images serves both lists. ImageList_Add copies the pixels, so the bitmap
    // can be deleted at once.
    HBITMAP strip = CreateBitmap(48, 16, 1, 8, nullptr);
    ImageList_Add(normal_, strip, nullptr);
    ImageList_Add(state_, strip, nullptr);
    DeleteObject(strip);
    SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(normal_));
    SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(state_));
    // The data values 10 to 13 identify the items later: the selection and custom-draw tests
    // recognise the ports by 11 and 12.
    root_ = Insert(u"Drive", TVI_ROOT, 0, 10);
    port0_ = Insert(u"0 Port", root_, 1, 11);
    port1_ = Insert(u"1 Port", root_, 1, 12);
    list_ = Insert(u"List", port0_, 0, 13);
    // Must follow the inserts, since an item without children does not expand. "List" stays hidden
    // because "0 Port" is left collapsed.
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root_));
    Take();
  }
  void TearDown() override {
    // A tree does not destroy the image lists set on it, so they remain the fixture's to free.
    ImageList_Destroy(normal_);
    ImageList_Destroy(state_);
    ControlsTest::TearDown();
  }
  HTREEITEM Insert(const char16_t* text, HTREEITEM parent, int stateImage, LPARAM data) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE;
    insert.item.pszText = const_cast<LPWSTR>(text);
    insert.item.lParam = data;
    // The macro moves the index into the state image bits. These indexes count from 1, and 0 means
    // that the item shows no state image, as with the root.
    insert.item.state = INDEXTOSTATEIMAGEMASK(stateImage);
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    insert.item.iImage = 1;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }
  HTREEITEM Selected() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
  }
  // Attaches on first use, so a test that sends plain messages leaves the wrapper empty. Later
  // calls find the handle set and reuse it.
  CTreeCtrl& Wrapper() {
    if (!wrapper_.m_hWnd) wrapper_.Attach(tree_);
    return wrapper_;
  }
  void TearDownWrapper() { wrapper_.Detach(); }
  // Lets go of the handle before the wrapper is destroyed, as a CWnd that still holds one would
  // destroy that window itself.
  ~TreeControl() override { wrapper_.Detach(); }

  HWND tree_ = nullptr;
  HIMAGELIST normal_ = nullptr, state_ = nullptr;
  HTREEITEM root_ = nullptr, port0_ = nullptr, port1_ = nullptr, list_ = nullptr;
  CTreeCtrl wrapper_;
};

// Without a font the tree measures with the system font: 16 pixels high, so each character advances its class
// width (upper case 11, narrow 4, others 8). "Drive" is 39 wide, "0 Port" 51.
TEST_F(TreeControl, ItemRectanglesAndHitTestsFollowTheLayoutModel) {
  RECT label{};
  // The label is 4 wider than its text: 37 + 39 + 4 = 80 for "Drive", and 72 + 51 + 4 = 127 for "0
  // Port".
  ASSERT_TRUE(Wrapper().GetItemRect(root_, &label, TRUE));
  EXPECT_EQ(label, (RECT{37, 0, 80, 16})) << "indent 19 at the root (lines at root), icon 21..37, no state image";
  ASSERT_TRUE(Wrapper().GetItemRect(port0_, &label, TRUE));
  EXPECT_EQ(label, (RECT{72, 16, 127, 32})) << "level 1: state image 40..56, icon 56..72";
  RECT row{};
  ASSERT_TRUE(Wrapper().GetItemRect(port1_, &row, FALSE));
  EXPECT_EQ(row, (RECT{0, 32, 300, 48}));
  EXPECT_FALSE(Wrapper().GetItemRect(list_, &row, FALSE)) << "a child of a collapsed item has no rectangle";

  // Points are in client coordinates. Rows are 16 high, so y = 20 falls on "0 Port" and y = 36 on
  // "1 Port"; the three visible rows end at 48 and the window at 200, which separates "nowhere"
  // from "below".
  struct Case {
    POINT at;
    UINT flags;
    HTREEITEM item;
  } cases[] = {
      {{45, 20}, TVHT_ONITEMSTATEICON, port0_}, {{60, 20}, TVHT_ONITEMICON, port0_},
      {{100, 20}, TVHT_ONITEMLABEL, port0_},    {{200, 20}, TVHT_ONITEMRIGHT, port0_},
      {{39, 20}, TVHT_ONITEMINDENT, port0_},    {{25, 20}, TVHT_ONITEMBUTTON, port0_},
      {{25, 36}, TVHT_ONITEMINDENT, port1_},    {{10, 8}, TVHT_ONITEMBUTTON, root_},
      {{22, 8}, TVHT_ONITEMICON, root_},        {{50, 100}, TVHT_NOWHERE, nullptr},
      {{-1, 8}, TVHT_TOLEFT, nullptr},          {{10, 250}, TVHT_BELOW, nullptr},
  };
  for (const Case& c : cases) {
    UINT flags = 0;
    EXPECT_EQ(Wrapper().HitTest(CPoint(c.at.x, c.at.y), &flags), c.item) << c.at.x << "," << c.at.y;
    EXPECT_EQ(flags, c.flags) << c.at.x << "," << c.at.y;
  }
}

TEST_F(TreeControl, ALabelOrStateImageClickSelectsAfterNmClickUnlessTheParentTakesTheClick) {
  Click(tree_, 100, 20);
  EXPECT_EQ(Selected(), port0_);
  EXPECT_EQ(Take(), (std::vector<Notice>{Tv(NM_CLICK), Tv(TVN_SELCHANGINGW), Tv(TVN_SELCHANGEDW)}));
  EXPECT_EQ(GetFocus(), tree_);

  Click(tree_, 45, 36);  // the state image of "1 Port"
  EXPECT_EQ(Selected(), port1_);

  // Returning true makes the result the parent's answer to the message; returning false leaves the
  // message to its default handling.
  TheAnswer() = [](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != NM_CLICK) return false;
    result = 1;
    return true;
  };
  // Drops the notices of the click on "1 Port", so the comparison below sees the last click alone.
  Take();
  Click(tree_, 100, 20);
  EXPECT_EQ(Selected(), port1_) << "a parent that answers NM_CLICK keeps the tree from selecting";
  EXPECT_EQ(Take(), (std::vector<Notice>{Tv(NM_CLICK)}));
}

TEST_F(TreeControl, SelectionChangesCarryOldAndNewItemsAndCanBeRefused) {
  std::vector<std::pair<HTREEITEM, HTREEITEM>> changes;
  bool refuse = false;
  TheAnswer() = [&](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message != WM_NOTIFY) return false;
    // The cast is made for every notification, but past the header the fields are read only once
    // the code shows that it is a tree notification.
    auto* info = reinterpret_cast<NMTREEVIEWW*>(lParam);
    if (info->hdr.code == TVN_SELCHANGINGW && refuse) {
      result = 1;
      return true;
    }
    if (info->hdr.code == TVN_SELCHANGEDW) {
      changes.emplace_back(info->itemOld.hItem, info->itemNew.hItem);
      // A change made by message has neither mouse nor keyboard as its cause, so the action is
      // "unknown".
      EXPECT_EQ(info->action, static_cast<UINT>(TVC_UNKNOWN));
      EXPECT_EQ(info->itemNew.lParam, info->itemNew.hItem ? (info->itemNew.hItem == port0_ ? 11 : 12) : 0);
    }
    return false;
  };
  ASSERT_TRUE(Wrapper().SelectItem(port0_));
  ASSERT_TRUE(Wrapper().SelectItem(port0_));  // already selected: no notification
  ASSERT_TRUE(Wrapper().SelectItem(port1_));
  refuse = true;
  EXPECT_FALSE(Wrapper().SelectItem(port0_));
  EXPECT_EQ(Selected(), port1_);
  // Two entries for four calls: the repeated selection sends nothing, and the refused one stops
  // before TVN_SELCHANGED.
  EXPECT_EQ(changes, (std::vector<std::pair<HTREEITEM, HTREEITEM>>{{nullptr, port0_}, {port0_, port1_}}));
  EXPECT_EQ(Wrapper().GetItemState(port1_, TVIS_SELECTED), static_cast<UINT>(TVIS_SELECTED));
}

TEST_F(TreeControl, ExpandingAndCollapsingNotifyAndACollapseTakesTheSelectionUp) {
  ASSERT_TRUE(Wrapper().Expand(port0_, TVE_EXPAND));
  EXPECT_EQ(Take(), (std::vector<Notice>{Tv(TVN_ITEMEXPANDINGW), Tv(TVN_ITEMEXPANDEDW)}));
  EXPECT_TRUE(Wrapper().Expand(port0_, TVE_EXPAND)) << "expanding an expanded item is done already";
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(Wrapper().Expand(port1_, TVE_EXPAND)) << "an item without children does not expand";
  ASSERT_TRUE(Wrapper().SelectItem(list_));
  Take();
  // The selected item is two levels down, and the selection goes straight to the item being
  // collapsed. It moves between the "expanding" and "expanded" notices, so a parent that refuses
  // the collapse does so before the selection is touched.
  ASSERT_TRUE(Wrapper().Expand(root_, TVE_COLLAPSE));
  EXPECT_EQ(Selected(), root_);
  EXPECT_EQ(Take(), (std::vector<Notice>{Tv(TVN_ITEMEXPANDINGW), Tv(TVN_SELCHANGINGW), Tv(TVN_SELCHANGEDW),
                                         Tv(TVN_ITEMEXPANDEDW)}));
  // x = 10 is in the root's button column, 0 to 19. The click expands the root again, which the
  // refused collapse below needs as its starting state.
  Click(tree_, 10, 8);  // the root's button
  EXPECT_TRUE(Wrapper().GetItemState(root_, TVIS_EXPANDED));

  TheAnswer() = [](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != TVN_ITEMEXPANDINGW) return false;
    result = 1;
    return true;
  };
  EXPECT_FALSE(Wrapper().Expand(root_, TVE_COLLAPSE)) << "the parent refused";
  EXPECT_TRUE(Wrapper().GetItemState(root_, TVIS_EXPANDED));
}

TEST_F(TreeControl, DeletingMovesTheSelectionToANeighbourAndDeletingAllLeavesNoneAndNoItem) {
  ASSERT_TRUE(Wrapper().SelectItem(port0_));
  Take();
  ASSERT_TRUE(Wrapper().DeleteItem(port0_));
  EXPECT_EQ(Selected(), port1_);
  // The selection leaves the item before any delete notice goes out, and then each of the two
  // removed items gets a notice of its own.
  EXPECT_EQ(Take(), (std::vector<Notice>{Tv(TVN_SELCHANGINGW), Tv(TVN_SELCHANGEDW), Tv(TVN_DELETEITEMW),
                                         Tv(TVN_DELETEITEMW)}))
      << "the item and its child";
  EXPECT_EQ(Wrapper().GetCount(), 2u);
  // Both calls pass handles that have been deleted, on purpose: the tree has to recognise them as
  // gone and answer with nothing.
  EXPECT_EQ(Wrapper().GetItemText(list_), CString()) << "a deleted item's handle reads nothing";
  EXPECT_EQ(Insert(u"orphan", port0_, 0, 0), nullptr) << "nor takes children";

  ASSERT_TRUE(Wrapper().DeleteAllItems());
  EXPECT_EQ(Wrapper().GetCount(), 0u);
  EXPECT_EQ(Selected(), nullptr);
  EXPECT_EQ(Wrapper().GetRootItem(), nullptr);
}

TEST_F(TreeControl, TheWrapperReadsAndWritesTextDataImagesAndStateImages) {
  CTreeCtrl& tree = Wrapper();
  EXPECT_EQ(tree.GetItemText(port0_), CString(u"0 Port"));
  EXPECT_EQ(tree.GetItemData(port1_), 12u);
  ASSERT_TRUE(tree.SetItemData(port1_, 99));
  EXPECT_EQ(tree.GetItemData(port1_), 99u);
  // The mask limits the change to the state image bits, so the selected and expanded states keep
  // their values.
  ASSERT_TRUE(tree.SetItemState(port1_, INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK));
  EXPECT_EQ(tree.GetItemState(port1_, TVIS_STATEIMAGEMASK), static_cast<UINT>(INDEXTOSTATEIMAGEMASK(2)));
  ASSERT_TRUE(tree.SetItemText(port1_, u"1 Adapter"));
  int image = -1, selected = -1;
  ASSERT_TRUE(tree.GetItemImage(port1_, image, selected));
  EXPECT_EQ(image, 1);
  EXPECT_EQ(tree.GetParentItem(port1_), root_);
  EXPECT_EQ(tree.GetChildItem(root_), port0_);
  EXPECT_EQ(tree.GetNextSiblingItem(port0_), port1_);
  EXPECT_EQ(tree.GetNextVisibleItem(root_), port0_);
  EXPECT_EQ(tree.GetBkColor(), CLR_INVALID) << "the default background";
  EXPECT_EQ(tree.GetImageList(TVSIL_STATE)->GetSafeHandle(), state_);
  HTREEITEM first = tree.InsertItem(u"first", root_, TVI_FIRST);
  EXPECT_EQ(tree.GetChildItem(root_), first);
  // The siblings are now "first", "0 Port" and "1 Adapter". The scan goes from the front and
  // "first" already sorts after "0 Mid", so the new item becomes the first child; the others are
  // not reordered.
  HTREEITEM sorted = tree.InsertItem(u"0 Mid", root_, TVI_SORT);
  EXPECT_EQ(tree.GetNextSiblingItem(sorted), first) << "before the first sibling that sorts after it";
  const std::u16string dump = kpl::test::dumpWindow(tree_);
  EXPECT_NE(dump.find(u"[1 \"1 Adapter\" img=1 state=2]"), std::u16string::npos) << std::string(dump.begin(), dump.end());
}

TEST_F(TreeControl, TheCustomDrawPassAsksPerItemAndTheParentsColoursReachTheDump) {
  std::vector<DWORD> stages;
  TheAnswer() = [&](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != NM_CUSTOMDRAW) return false;
    auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
    stages.push_back(draw->nmcd.dwDrawStage);
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
      // Without this answer to the first stage the tree would not ask about the single items, and
      // their colours could not be changed.
      result = CDRF_NOTIFYITEMDRAW;
      return true;
    }
    EXPECT_EQ(draw->clrTextBk, RGB(255, 255, 255)) << "unselected items come on the window colour";
    // 11 is the data of "0 Port". Red 250, green 250 and blue 210 appear in the dump as FAFAD2, in
    // that order.
    if (draw->nmcd.lItemlParam == 11 && draw->clrTextBk == RGB(255, 255, 255)) draw->clrTextBk = RGB(250, 250, 210);
    EXPECT_EQ(draw->iLevel, draw->nmcd.dwItemSpec == reinterpret_cast<DWORD_PTR>(root_) ? 0 : 1);
    result = CDRF_DODEFAULT;
    return true;
  };
  kpl::test::TreeView view(tree_);
  view.paint();
  // One stage for the whole control and one for each visible row; the hidden "List" is not asked
  // about.
  EXPECT_EQ(stages, (std::vector<DWORD>{CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT}));
  const std::u16string dump = kpl::test::dumpWindow(tree_);
  EXPECT_NE(dump.find(u"\"0 Port\" img=1 state=1 bk=FAFAD2]"), std::u16string::npos) << std::string(dump.begin(), dump.end());
  EXPECT_EQ(dump.find(u"\"1 Port\" img=1 state=1 bk="), std::u16string::npos);
  const auto items = view.items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].backgroundColor, RGB(250, 250, 210));
  // Index 3 is "1 Port", because the hidden child of "0 Port" takes index 2 in the list.
  EXPECT_EQ(items[3].backgroundColor, RGB(255, 255, 255));
}

TEST_F(TreeControl, ArrowKeysMoveTheSelectionAndExpandOrCollapse) {
  ASSERT_TRUE(Wrapper().SelectItem(root_));
  kpl::test::TreeView view(tree_);
  view.key(VK_DOWN);
  EXPECT_EQ(Selected(), port0_);
  // This expansion is what later steps rest on: with "List" visible, moving up from "1 Port"
  // reaches it and not "0 Port".
  view.key(VK_RIGHT);
  EXPECT_TRUE(Wrapper().GetItemState(port0_, TVIS_EXPANDED));
  view.key(VK_END);
  EXPECT_EQ(Selected(), port1_);
  view.key(VK_UP);
  EXPECT_EQ(Selected(), list_);
  view.key(VK_HOME);
  EXPECT_EQ(Selected(), root_);
  view.key(VK_LEFT);
  EXPECT_FALSE(Wrapper().GetItemState(root_, TVIS_EXPANDED));
}

TEST_F(TreeControl, TheDriverSeesItemsAndClicksWhereAUserWouldAndRefusesHiddenItems) {
  kpl::test::TreeView view = kpl::test::TreeView::of(parent_, kTreeId);
  ASSERT_TRUE(view.exists());
  auto items = view.items();
  // The view lists collapsed children as well, so the count is four although three rows show.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, u"Drive");
  EXPECT_TRUE(items[0].expanded);
  EXPECT_EQ(items[1].stateImage, 1);
  EXPECT_EQ(items[2].text, u"List") << "display order: children follow their parent";
  EXPECT_EQ(items[2].depth, 2);
  EXPECT_FALSE(items[2].visible);

  view.click(view.find(u"1 Port"));
  EXPECT_EQ(view.selected(), port1_);
  view.clickStateImage(port0_);
  EXPECT_EQ(view.selected(), port0_);
  // Nothing to click there, so the selection stays where the previous click put it.
  view.clickStateImage(root_);  // shows no state image
  EXPECT_EQ(view.selected(), port0_);
  kpl::test::clearJournal();
  // "0 Port" is still collapsed, so its child has no place on the screen. The driver records the
  // refusal; the journal was cleared just before, so the entry belongs to this click.
  view.click(list_);
  EXPECT_EQ(view.selected(), port0_);
  ASSERT_FALSE(kpl::test::journal().empty());
  EXPECT_EQ(kpl::test::journal().back().category, "driver");
  view.toggle(port0_);
  EXPECT_TRUE(view.items()[1].expanded);
  Take();
  // Possible now that the toggle has shown the item. A right click sends its own notice but does
  // not move the selection.
  view.rightClick(list_);
  EXPECT_EQ(Take(), (std::vector<Notice>{Tv(NM_RCLICK)}));
  view.doubleClick(port0_);
  EXPECT_FALSE(view.items()[1].expanded) << "a double click on a label toggles it";
  EnableWindow(tree_, FALSE);
  view.click(port1_);
  EXPECT_EQ(view.selected(), port0_) << "a disabled tree cannot be clicked";
}

}  // namespace
