// The class-library control wrappers: creation and the members that do more than send one message.
#include "kpl/ui/controls_afx.h"
#include "kpl/res/resource.h"
#include "kpl/ui/module_state.h"

// Wraps system controls as CWnd classes by turning member calls into window messages and unpacking
// the replies. The Create members hand the system's class name to CWnd, and the other members
// shown keep no copy of the control's data, so they need an existing window. Combo and list box
// texts share ReadItemText, which sizes the string first. The tooltip members share ToolInfo, so a
// tool is found again only with the same window and id it was added with.
KPL_IMPLEMENT_RUNTIMECLASS(CStatic, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CButton, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CEdit, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CSpinButtonCtrl, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CComboBox, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CListBox, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CProgressCtrl, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CIPAddressCtrl, CWnd, nullptr)
KPL_IMPLEMENT_RUNTIMECLASS(CToolTipCtrl, CWnd, nullptr)

namespace {

// A list item's text of `length` characters read by `read` into `text`; empty where the length says there is no
// such item (negative).
template <class Read>
void ReadItemText(CString& text, int length, Read read) {
  // A negative length is the control's error answer (CB_ERR and LB_ERR are -1), so it must not
  // reach the buffer call as a size.
  if (length < 0) {
    text.Empty();
    return;
  }
  // The buffer has room for the terminator besides `length` characters, so `read` may write a
  // terminated string. ReleaseBuffer then sets the length explicitly instead of searching for the
  // terminator.
  read(text.GetBufferSetLength(length));
  text.ReleaseBuffer(length);
}

}  // namespace

BOOL CStatic::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_STATICW, text, style, rect, parent, id);
}

BOOL CButton::Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_BUTTONW, caption, style, rect, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_EDITW, nullptr, style, rect, parent, id);
}

void CEdit::GetSel(int& start, int& end) const {
  // The positions come back through two DWORDs because the packed return value of EM_GETSEL has
  // just 16 bits for either end.
  DWORD from = 0, to = 0;
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  start = static_cast<int>(from);
  end = static_cast<int>(to);
}

void CEdit::SetSel(int start, int end, BOOL noScroll) {
  // EM_SETSEL does not scroll, so the caret is brought into view by a second message. SetSel(0,
  // -1) selects the whole text.
  SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
  if (!noScroll) SendMessage(EM_SCROLLCARET);
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(UPDOWN_CLASSW, nullptr, style, rect, parent, id);
}

// A null `buddy` sends a null handle. The result wraps the window that was the buddy before the
// call.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  HWND previous = reinterpret_cast<HWND>(
      SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->GetSafeHwnd() : nullptr)));
  return CWnd::FromHandle(previous);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_COMBOBOXW, nullptr, style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const {
  // The call inside the lambda picks the overload that takes a raw buffer, so this does not
  // recurse.
  ReadItemText(text, GetLBTextLen(index), [&](LPWSTR buffer) { GetLBText(index, buffer); });
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_LISTBOXW, nullptr, style, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const {
  ReadItemText(text, GetTextLen(index), [&](LPWSTR buffer) { GetText(index, buffer); });
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(PROGRESS_CLASSW, nullptr, style, rect, parent, id);
}

void CProgressCtrl::GetRange(int& low, int& high) const {
  // With TRUE the message returns only the low limit, so both limits are taken from the structure.
  PBRANGE range{};
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  low = range.iLow;
  high = range.iHigh;
}

BOOL CIPAddressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_IPADDRESSW, nullptr, style, rect, parent, id);
}

int CIPAddressCtrl::GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const {
  DWORD address = 0;
  int filled = GetAddress(address);
  // The first field is the highest byte: 0x01020304 gives 1, 2, 3 and 4.
  field0 = static_cast<BYTE>(FIRST_IPADDRESS(address));
  field1 = static_cast<BYTE>(SECOND_IPADDRESS(address));
  field2 = static_cast<BYTE>(THIRD_IPADDRESS(address));
  field3 = static_cast<BYTE>(FOURTH_IPADDRESS(address));
  return filled;
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // A tooltip is a popup, so `parent` becomes its owner and not a window that clips it.
  // TTS_NOPREFIX keeps ampersands in the texts.
  return CreateEx(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | style, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

// Builds the identity of a tool. Id 0 means that the whole window is the tool: its handle serves
// as the id and its parent is the owning window. Any other id names an area inside `wnd`, which is
// then the owner itself.
TOOLINFOW CToolTipCtrl::ToolInfo(CWnd* wnd, UINT_PTR id) {
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  HWND window = wnd ? wnd->GetSafeHwnd() : nullptr;
  if (id == 0) {
    info.hwnd = ::GetParent(window);
    info.uFlags = TTF_IDISHWND;
    info.uId = reinterpret_cast<UINT_PTR>(window);
  } else {
    info.hwnd = window;
    info.uId = id;
  }
  return info;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCWSTR text, LPCRECT rect, UINT_PTR id) {
  if (!wnd) return FALSE;
  TOOLINFOW info = ToolInfo(wnd, id);
  // Without a rectangle, an area tool covers the window's client area as it is now; a later resize
  // does not change it. A whole-window tool needs no rectangle.
  if (rect)
    info.rect = *rect;
  else if (id != 0)
    ::GetClientRect(wnd->GetSafeHwnd(), &info.rect);
  info.lpszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, UINT textId, LPCRECT rect, UINT_PTR id) {
  if (!wnd) return FALSE;
  TOOLINFOW info = ToolInfo(wnd, id);
  if (rect)
    info.rect = *rect;
  else if (id != 0)
    ::GetClientRect(wnd->GetSafeHwnd(), &info.rect);
  // With a module in `hinst`, the low word of `lpszText` is read as a string resource id and not
  // as a pointer.
  info.hinst = AfxGetResourceHandle();
  info.lpszText = MAKEINTRESOURCEW(textId);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFOW info = ToolInfo(wnd, id);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(LPCWSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFOW info = ToolInfo(wnd, id);
  info.lpszText = const_cast<LPWSTR>(text);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(UINT textId, CWnd* wnd, UINT_PTR id) {
  TOOLINFOW info = ToolInfo(wnd, id);
  info.hinst = AfxGetResourceHandle();
  info.lpszText = MAKEINTRESOURCEW(textId);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR id) const {
  constexpr int kChars = 1024;
  TOOLINFOW info = ToolInfo(wnd, id);
  info.lpszText = text.GetBufferSetLength(kChars);
  // Ends the text at once, so that the result is empty if the control writes nothing;
  // ReleaseBuffer then looks for the terminator.
  info.lpszText[0] = 0;
  SendMessage(TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(&info));
  text.ReleaseBuffer();
}
