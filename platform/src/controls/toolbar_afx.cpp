// CToolBarCtrl, CControlBar and CToolBar: the class-library tool bar over the tool bar control, loading tool bar
// resources, the command-update pass and the layout of control bars.
#include <algorithm>

#include "kpl/res/resource.h"
#include "kpl/res/toolbar.h"
#include "kpl/ui/module_state.h"
#include "kpl/controls/toolbar.h"

// Wraps the tool bar control in window classes that keep little of their own: buttons, sizes and
// states live in the control and are read back by message. CToolBar owns the image list it loads
// and lends it to the control. On idle, OnIdleUpdateCmdUI passes the bar's owner to OnUpdateCmdUI,
// where a ToolCmdUI carries each handler's answer back to its button. RepositionBars asks each bar
// for its CalcFixedLayout size and stacks the bars from the top.
KPL_IMPLEMENT_RUNTIMECLASS(CToolBarCtrl, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CControlBar, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CToolBar, CControlBar, nullptr)

namespace {

// The window styles that are the class library's bar styles, not the window's.
constexpr DWORD kBarStyles = 0x0040FFFF;

// The command-update item of one button: enabling and checking change the button.
class ToolCmdUI final : public CCmdUI {
 public:
  explicit ToolCmdUI(HWND toolbar) : toolbar_(toolbar) {}
  // The button is addressed by command, not by m_nIndex, so if two buttons share a command the
  // control changes only the first.
  void Enable(BOOL on) override {
    CCmdUI::Enable(on);
    SendMessageW(toolbar_, TB_ENABLEBUTTON, m_nID, MAKELPARAM(on ? TRUE : FALSE, 0));
  }
  void SetCheck(int check) override {
    CCmdUI::SetCheck(check);
    // The control has only on and off, so every non-zero check value, 2 included, shows as
    // checked.
    SendMessageW(toolbar_, TB_CHECKBUTTON, m_nID, MAKELPARAM(check != 0, 0));
  }
  void SetText(LPCWSTR) override {}

 private:
  HWND toolbar_;
};

}  // namespace

// --- CToolBarCtrl --------------------------------------------------------------------------------------

BOOL CToolBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CWnd::Create(TOOLBARCLASSNAMEW, nullptr, style, rect, parent, id)) return FALSE;
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  return TRUE;
}

// --- CControlBar ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, &CControlBar::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) {
  // The base bar has no content to measure and answers its present window size; CToolBar overrides
  // this.
  RECT rect{};
  GetWindowRect(&rect);
  return CSize(rect.right - rect.left, rect.bottom - rect.top);
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  if (!IsWindowVisible()) return 0;
  CWnd* target = GetOwner();
  if (target) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
  return 0;
}

// --- CToolBar ------------------------------------------------------------------------------------------

CToolBar::CToolBar() = default;

CToolBar::~CToolBar() {
  control_.m_hWnd = nullptr;  // only names this bar's window
  // The control is told to drop the list before it is destroyed, so that it never holds a dead
  // handle.
  if (m_hWnd) SendMessage(TB_SETIMAGELIST, 0, 0);
  if (images_) ImageList_Destroy(images_);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, CRect, UINT id) {
  // The bar bits are kept in m_dwStyle and removed from the window style, where the low word
  // belongs to the control's own styles. A style of 0x50002000 splits into 0x2000 for the bar and
  // 0x50000000 for the window.
  m_dwStyle = style & kBarStyles;
  DWORD windowStyle = (style & ~kBarStyles) | controlStyle;
  // CBRS_TOOLTIPS is among the removed bits, so it has to be translated into the control's style
  // before the window is created.
  if (style & CBRS_TOOLTIPS) windowStyle |= TBSTYLE_TOOLTIPS;
  if (!CWnd::Create(TOOLBARCLASSNAMEW, nullptr, windowStyle, CRect(0, 0, 0, 0), parent, id)) return FALSE;
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  if (parent) SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(parent->GetSafeHwnd()));
  return TRUE;
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, TBSTYLE_FLAT, style, CRect(), id); }

BOOL CToolBar::LoadToolBar(UINT id) { return LoadToolBar(MAKEINTRESOURCEW(id)); }

// The resource is read, parsed and its bitmap loaded before anything on the bar changes, so a
// failure up to there leaves the old images and buttons in place.
BOOL CToolBar::LoadToolBar(LPCWSTR name) {
  if (!m_hWnd) return FALSE;
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC found = FindResourceW(module, name, RT_TOOLBAR);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return FALSE;
  auto layout = kpl::res::ParseToolBarTemplate(bytes, SizeofResource(module, found));
  if (!layout || layout->buttonWidth == 0 || layout->buttonHeight == 0) return FALSE;
  HBITMAP bitmap = LoadBitmapW(module, name);
  if (!bitmap) return FALSE;
  HIMAGELIST images = ImageList_Create(layout->buttonWidth, layout->buttonHeight, ILC_COLOR8 | ILC_MASK, 0, 0);
  // ImageList_Add cuts the strip into images of the button width and copies them, which is why the
  // bitmap can be deleted next.
  ImageList_Add(images, bitmap, nullptr);
  DeleteObject(bitmap);
  // The control gets the new list before the old one is destroyed, so it never refers to a freed
  // list.
  SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  if (images_) ImageList_Destroy(images_);
  images_ = images;
  // The button is larger than its image by a fixed margin: a 16 by 15 image gives a 23 by 21
  // button.
  SetSizes(SIZE{layout->buttonWidth + 7, layout->buttonHeight + 6}, SIZE{layout->buttonWidth, layout->buttonHeight});
  std::vector<UINT> ids(layout->items.begin(), layout->items.end());
  return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(image.cx, image.cy));
  SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(button.cx, button.cy));
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  if (count < 0 || (count > 0 && !ids)) return FALSE;
  while (SendMessage(TB_BUTTONCOUNT) > 0) SendMessage(TB_DELETEBUTTON, 0);
  std::vector<TBBUTTON> buttons;
  // Counts real buttons only, because separators have no picture in the strip: ids {10, 0, 11} use
  // images 0 and 1.
  int image = 0;
  for (int i = 0; i < count; ++i) {
    TBBUTTON button{};
    button.idCommand = static_cast<int>(ids[i]);
    if (ids[i] == 0) {
      button.fsStyle = TBSTYLE_SEP;
      // The control's layout does not read this for separators; their width comes from
      // kSeparatorWidth in toolbar.cpp.
      button.iBitmap = 8;
    } else {
      button.fsStyle = TBSTYLE_BUTTON;
      button.fsState = TBSTATE_ENABLED;
      button.iBitmap = image++;
    }
    buttons.push_back(button);
  }
  // An empty list succeeds without a message: data() of an empty vector may be null, which the
  // control refuses.
  return buttons.empty() || SendMessage(TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())) != 0;
}

int CToolBar::CommandToIndex(UINT command) const { return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, command)); }

// 0 stands for a separator and for an invalid index alike, which lets OnUpdateCmdUI skip both with
// one test.
UINT CToolBar::GetItemID(int index) const {
  TBBUTTON button{};
  if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button))) return 0;
  return (button.fsStyle & TBSTYLE_SEP) ? 0 : static_cast<UINT>(button.idCommand);
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
  if (!rect) return;
  if (!SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect))) *rect = RECT{};
}

UINT CToolBar::GetButtonStyle(int index) const {
  TBBUTTON button{};
  if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button))) return 0;
  // Style in the low word, state in the high word: a check button (0x02) that is enabled (0x04)
  // gives 0x00040002. SetButtonStyle takes the same form.
  return button.fsStyle | (static_cast<UINT>(button.fsState) << 16);
}

void CToolBar::SetButtonStyle(int index, UINT style) {
  TBBUTTON button{};
  if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button))) return;
  button.fsStyle = static_cast<BYTE>(style & 0xFF);
  // An upper half of 0 keeps the present state, so a caller may pass a style alone.
  if (style >> 16) button.fsState = static_cast<BYTE>(style >> 16);
  // The button is replaced by deleting it and inserting the changed copy at the same index, which
  // also ends a mouse press in progress.
  SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index));
  SendMessage(TB_INSERTBUTTONW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button));
}

CToolBarCtrl& CToolBar::GetToolBarCtrl() const {
  // Refreshed on each call, since the bar's window may have been created or changed since the last
  // one. The wrapper only borrows the handle, so the destructor clears it.
  control_.m_hWnd = m_hWnd;
  return control_;
}

void CToolBar::FilterToolTipMessage(MSG* msg) {
  if (!msg || !m_hWnd) return;
  HWND tooltip = reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS));
  if (!tooltip) return;
  const bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
  const bool keyboard = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
  if (!mouse && !keyboard) return;
  MSG relayed = *msg;
  // The tools are registered for the bar's window in its client coordinates, so a mouse message of
  // another window is converted into both before it is relayed.
  if (mouse && msg->hwnd != m_hWnd) {
    POINT at{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    ::MapWindowPoints(msg->hwnd, m_hWnd, &at, 1);
    relayed.hwnd = m_hWnd;
    relayed.lParam = MAKELPARAM(at.x, at.y);
  }
  ::SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) {
  ToolCmdUI state(m_hWnd);
  const int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
  // A handler may destroy the bar, so the window is checked on every round. If buttons disappear
  // meanwhile, GetItemID answers 0 for the missing positions.
  for (int i = 0; i < count && m_hWnd; ++i) {
    const UINT command = GetItemID(i);
    if (command == 0) continue;
    state.m_nID = command;
    state.m_nIndex = static_cast<UINT>(i);
    state.DoUpdate(target, disableIfNoHandler);
  }
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL) {
  const int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
  LONG width = 0;
  for (int i = 0; i < count; ++i) {
    RECT rect{};
    // Rectangles already include everything to their left, so the largest right edge is the total:
    // three buttons 23 wide end at 23, 46 and 69. Hidden buttons fail the query and add nothing.
    if (SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect))) width = std::max(width, rect.right);
  }
  return CSize(width, HIWORD(static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE))));
}

// --- bar layout ----------------------------------------------------------------------------------------

namespace kpl::ui {

// Each bar takes its height off the top of the remaining area. In an area 300 high, bars of 28 and
// 30 go to 0 and 28, and the rest starts at 58.
void RepositionBars(HWND parent, UINT first, UINT last, UINT, UINT flags, LPRECT rectParam, LPCRECT rectClient,
                    BOOL stretch) {
  RECT area{};
  if (rectClient)
    area = *rectClient;
  else
    ::GetClientRect(parent, &area);
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const UINT id = static_cast<UINT>(::GetDlgCtrlID(child));
    if (id < first || id > last || !(::GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    // Other windows with an id in the range, or without a permanent CControlBar object, are passed
    // over and take no space.
    auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(child));
    if (!bar) continue;
    CSize size = bar->CalcFixedLayout(stretch, TRUE);
    if (stretch) size.cx = area.right - area.left;
    // A query runs the same calculation without moving anything. When bars are moved, SWP_NOZORDER
    // also keeps the sibling order that this loop is walking.
    if ((flags & CWnd::reposQuery) == 0)
      ::SetWindowPos(child, nullptr, area.left, area.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    area.top += size.cy;
  }
  if ((flags & CWnd::reposQuery) && rectParam) *rectParam = area;
}

}  // namespace kpl::ui

void CWnd::RepositionBars(UINT first, UINT last, UINT leftOverId, UINT flags, LPRECT rectParam, LPCRECT rectClient,
                          BOOL stretch) {
  kpl::ui::RepositionBars(m_hWnd, first, last, leftOverId, flags, rectParam, rectClient, stretch);
}
