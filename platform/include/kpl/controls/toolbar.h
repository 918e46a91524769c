// The tool bar control (class "ToolbarWindow32"), and the class-library tool bar CToolBar with its control
// wrapper CToolBarCtrl.
//
// Headless layout: buttons side by side from x = 0, y = 0 in their order, each TB_SETBUTTONSIZE wide and high
// (the image size plus 7 x 6 unless set; 24 x 22 by default), a separator 8 pixels wide; with
// TBSTYLE_EX_DRAWDDARROWS a drop-down button is 14 pixels wider, those 14 pixels being its arrow. Hidden
// buttons take no room.
//
// Mouse, as a user works the control: a left button press on an enabled button marks it pressed; on the arrow
// of a drop-down button (or anywhere on a drop-down button without TBSTYLE_EX_DRAWDDARROWS) it sends
// TBN_DROPDOWN instead (NMTOOLBARW: iItem the command, rcButton the button's rectangle). Releasing the button
// over the pressed button clears the mark, toggles a check button and sends WM_COMMAND(command, BN_CLICKED)
// with the tool bar as its control. Notifications and commands go to the parent (TB_SETPARENT changes it).
// With TBSTYLE_TOOLTIPS the control keeps a tool tip with one tool per button (the tool bar's window and the
// command id, the button's rectangle, text asked with TTN_NEEDTEXTW, which the tool bar passes on to its
// parent); mouse moves over the tool bar are relayed to it.
#pragma once
#include <string>
#include <vector>

#include "kpl/base/types.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/controls_afx.h"
#include "kpl/controls/imagelist.h"
#include "kpl/ui/messages.h"
#include "kpl/ui/wnd.h"

#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTATE_WRAP 0x20

#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_AUTOSIZE 0x0010
#define TBSTYLE_NOPREFIX 0x0020
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_ALTDRAG 0x0400
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_DROPDOWN TBSTYLE_DROPDOWN

#define TBSTYLE_EX_DRAWDDARROWS 0x00000001

#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETPARENT (WM_USER + 37)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_INSERTBUTTONW (WM_USER + 67)
#define TB_ADDBUTTONSW (WM_USER + 68)
#define TB_HITTEST (WM_USER + 69)
#define TB_SETEXTENDEDSTYLE (WM_USER + 84)
#define TB_GETEXTENDEDSTYLE (WM_USER + 85)
#define TB_INSERTBUTTON TB_INSERTBUTTONW
#define TB_ADDBUTTONS TB_ADDBUTTONSW

typedef struct _TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  BYTE bReserved[6];
  DWORD_PTR dwData;
  INT_PTR iString;
} TBBUTTON, *PTBBUTTON, *LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;

#define TBN_FIRST (0u - 700u)
#define TBN_DROPDOWN (TBN_FIRST - 10)
#define TBDDRET_DEFAULT 0
#define TBDDRET_NODEFAULT 1
#define TBDDRET_TREATPRESSED 2

typedef struct tagNMTOOLBARW {
  NMHDR hdr;
  int iItem;
  TBBUTTON tbButton;
  int cchText;
  LPWSTR pszText;
  RECT rcButton;
} NMTOOLBARW, *LPNMTOOLBARW, NMTOOLBAR, *LPNMTOOLBAR;

// ---- control bars of the class library ------------------------------------------------------------------------
#define CBRS_NOALIGN 0x00000000L
#define CBRS_BORDER_LEFT 0x00000100L
#define CBRS_BORDER_TOP 0x00000200L
#define CBRS_BORDER_RIGHT 0x00000400L
#define CBRS_BORDER_BOTTOM 0x00000800L
#define CBRS_TOOLTIPS 0x00000010L
#define CBRS_FLYBY 0x00000020L
#define CBRS_ALIGN_LEFT 0x00001000L
#define CBRS_ALIGN_TOP 0x00002000L
#define CBRS_ALIGN_RIGHT 0x00004000L
#define CBRS_ALIGN_BOTTOM 0x00008000L
#define CBRS_ALIGN_ANY 0x0000F000L
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#define AFX_IDW_TOOLBAR 0xE800

// The control's messages as members.
class KPL_API CToolBarCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolBarCtrl)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL EnableButton(int command, BOOL enable = TRUE) {
    return static_cast<BOOL>(SendMessage(TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELPARAM(enable, 0)));
  }
  BOOL CheckButton(int command, BOOL check = TRUE) {
    return static_cast<BOOL>(SendMessage(TB_CHECKBUTTON, static_cast<WPARAM>(command), MAKELPARAM(check, 0)));
  }
  BOOL PressButton(int command, BOOL press = TRUE) {
    return static_cast<BOOL>(SendMessage(TB_PRESSBUTTON, static_cast<WPARAM>(command), MAKELPARAM(press, 0)));
  }
  BOOL HideButton(int command, BOOL hide = TRUE) {
    return static_cast<BOOL>(SendMessage(TB_HIDEBUTTON, static_cast<WPARAM>(command), MAKELPARAM(hide, 0)));
  }
  BOOL IsButtonEnabled(int command) const { return static_cast<BOOL>(SendMessage(TB_ISBUTTONENABLED, static_cast<WPARAM>(command))); }
  BOOL IsButtonChecked(int command) const { return static_cast<BOOL>(SendMessage(TB_ISBUTTONCHECKED, static_cast<WPARAM>(command))); }
  BOOL IsButtonPressed(int command) const { return static_cast<BOOL>(SendMessage(TB_ISBUTTONPRESSED, static_cast<WPARAM>(command))); }
  BOOL IsButtonHidden(int command) const { return static_cast<BOOL>(SendMessage(TB_ISBUTTONHIDDEN, static_cast<WPARAM>(command))); }
  int GetState(int command) const { return static_cast<int>(SendMessage(TB_GETSTATE, static_cast<WPARAM>(command))); }
  BOOL SetState(int command, UINT state) {
    return static_cast<BOOL>(SendMessage(TB_SETSTATE, static_cast<WPARAM>(command), MAKELPARAM(state, 0)));
  }
  BOOL AddButtons(int count, LPCTBBUTTON buttons) {
    return static_cast<BOOL>(SendMessage(TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons)));
  }
  BOOL InsertButton(int index, LPCTBBUTTON button) {
    return static_cast<BOOL>(SendMessage(TB_INSERTBUTTONW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
  }
  BOOL DeleteButton(int index) { return static_cast<BOOL>(SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index))); }
  BOOL GetButton(int index, LPTBBUTTON button) const {
    return static_cast<BOOL>(SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
  }
  int GetButtonCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
  UINT CommandToIndex(UINT command) const { return static_cast<UINT>(SendMessage(TB_COMMANDTOINDEX, command)); }
  BOOL GetItemRect(int index, LPRECT rect) const {
    return static_cast<BOOL>(SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  BOOL GetRect(int command, LPRECT rect) const {
    return static_cast<BOOL>(SendMessage(TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(rect)));
  }
  BOOL SetButtonSize(CSize size) { return static_cast<BOOL>(SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
  BOOL SetBitmapSize(CSize size) { return static_cast<BOOL>(SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
  DWORD GetButtonSize() const { return static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE)); }
  void AutoSize() { SendMessage(TB_AUTOSIZE); }
  CToolTipCtrl* GetToolTips() const { return static_cast<CToolTipCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS)))); }
  void SetOwner(CWnd* owner) { SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(owner ? owner->GetSafeHwnd() : nullptr)); }
  DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(TB_SETEXTENDEDSTYLE, 0, static_cast<LPARAM>(style))); }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(TB_GETEXTENDEDSTYLE)); }
  DWORD GetStyle() const { return static_cast<DWORD>(SendMessage(TB_GETSTYLE)); }
  void SetStyle(DWORD style) { SendMessage(TB_SETSTYLE, 0, static_cast<LPARAM>(style)); }
  int HitTest(LPPOINT point) const { return static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(point))); }
};

// A control bar: a child window of a frame or dialog that takes part in RepositionBars and in the
// command-update pass (WM_IDLEUPDATECMDUI, sent by the platform to the visible control bars of a thread
// whenever its queue goes idle).
class KPL_API CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)

 public:
  // The update pass for the items of the bar, offered to `target`'s handlers (ON_UPDATE_COMMAND_UI).
  virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) = 0;
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD style) { m_dwStyle = style; }
  // The size the bar needs (the tool bar: the row of its buttons).
  virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);

  DWORD m_dwStyle = 0;  // the CBRS_ styles

 protected:
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

class KPL_API CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)

 public:
  CToolBar();
  ~CToolBar() override;
  using CWnd::Create;
  using CWnd::CreateEx;
  // A tool bar control owned by `parent`: CBRS_TOOLTIPS gives it a tool tip, the CBRS_ styles are kept in
  // m_dwStyle; the window style is WS_CHILD, WS_VISIBLE and the control's own styles of `controlStyle`.
  BOOL CreateEx(CWnd* parent, DWORD controlStyle = TBSTYLE_FLAT,
                DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect borders = CRect(0, 0, 0, 0),
                UINT id = AFX_IDW_TOOLBAR);
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
  // The buttons of tool bar resource `id` (RT_TOOLBAR) with the images of the bitmap of the same id, from the
  // current resource module; replaces the buttons there were. FALSE when either resource is missing or bad.
  BOOL LoadToolBar(UINT id);
  BOOL LoadToolBar(LPCWSTR name);
  BOOL SetButtons(const UINT* ids, int count);
  void SetSizes(SIZE button, SIZE image);
  int CommandToIndex(UINT command) const;
  UINT GetItemID(int index) const;
  void GetItemRect(int index, LPRECT rect) const;
  UINT GetButtonStyle(int index) const;
  void SetButtonStyle(int index, UINT style);
  CToolBarCtrl& GetToolBarCtrl() const;
  // Relays a keyboard or mouse message meant for the bar or the window it is in to the bar's tool tip.
  void FilterToolTipMessage(MSG* msg);
  void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) override;
  CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;

 private:
  mutable CToolBarCtrl control_;  // names the same window, for GetToolBarCtrl
  HIMAGELIST images_ = nullptr;   // the button images of the loaded resource (the bar's own)
};

namespace kpl::ui {

// One button as a user sees it.
struct ToolBarButtonInfo {
  UINT command = 0;  // 0 for a separator
  int image = 0;
  bool separator = false;
  bool enabled = false;
  bool checked = false;
  bool pressed = false;
  bool hidden = false;
  bool dropDown = false;
  RECT rect{};    // in the tool bar's client coordinates
  RECT arrow{};   // the drop-down arrow part (empty when there is none)
};
KPL_API std::vector<ToolBarButtonInfo> ToolBarButtons(HWND toolbar);

// Lays the control bars among `parent`'s children with ids first..last along the top of its client area (in
// their child order, each at its fixed size); answers nothing. reposQuery fills `rectParam` with the client
// area left over instead of moving anything.
KPL_API void RepositionBars(HWND parent, UINT first, UINT last, UINT leftOverId, UINT flags, LPRECT rectParam,
                            LPCRECT rectClient, BOOL stretch);

}  // namespace kpl::ui
