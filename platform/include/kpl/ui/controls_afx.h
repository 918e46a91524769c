// The class-library wrappers of the controls. Each member sends the control's standard message, so that a
// subclassed control and the UI driver see exactly what the caller did.
#pragma once
#include "kpl/text/cstring.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/controls.h"
#include "kpl/ui/wnd.h"

// Wraps the standard window controls as thin classes over CWnd, turning typed C++ arguments into
// message parameters and casting the LRESULT back. No wrapper declares a data member: text,
// selection, range and position live in the control window, so an object needs an attached window
// before its members mean anything. Each class declares a Create of its own, which would hide the
// inherited overloads, hence the using declaration beside it. SendMessage is synchronous, so the
// control has handled a change by the time the member returns.
class KPL_API CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)

 public:
  using CWnd::Create;
  // The default id 0xFFFF is IDC_STATIC (-1) cut to 16 bits, for labels that nobody looks up by
  // id.
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  // STM_SETICON carries the handle in wParam, whereas the image message used for bitmaps takes the
  // type there and the handle in lParam.
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
  // Answers the bitmap shown before, or null. The caller stays responsible for freeing bitmaps it
  // created, including the one handed back here.
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
};

class KPL_API CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)

 public:
  using CWnd::Create;
  BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  // A combination of bits: the check state together with the pushed and focus flags. Mask it
  // before comparing; GetCheck gives the check state alone.
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // Changes only the pressed look; the check state stays as it is and no click is reported.
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
  // The button's own style bits occupy the low word of the window style; the mask drops the
  // general WS_* bits above them.
  UINT GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  // Simulates a real press, so the parent receives BN_CLICKED and its handler runs before this
  // returns. SetCheck sends no such notification.
  void Click() { SendMessage(BM_CLICK); }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
  // Buttons have no separate icon message; the type in wParam tells the icon from a bitmap.
  HICON SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
  }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON)); }
};

class KPL_API CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // 0: the largest limit.
  void LimitText(int limit = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(limit)); }
  // Limits what the user can enter; text already present or set by the program is not cut.
  void SetLimitText(UINT limit) { SendMessage(EM_SETLIMITTEXT, limit); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  void GetSel(int& start, int& end) const;
  // Packs the start in the low word and the end in the high word, so positions above 65535 do not
  // fit; the overload with two ints is the one for long texts.
  DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  // The SHORT casts keep the sign, so a high word of 0xFFFF becomes -1: MAKELONG(0, 0xFFFF) turns
  // into SetSel(0, -1), which selects everything. Positions above 32767 need the overload with two
  // ints.
  void SetSel(DWORD selection, BOOL noScroll = FALSE) {
    SetSel(static_cast<SHORT>(LOWORD(selection)), static_cast<SHORT>(HIWORD(selection)), noScroll);
  }
  // With nothing selected the text is inserted at the caret.
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
  }
  // The answer tells whether the change succeeded, not what the previous setting was.
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
  // Despite the parameter's name, the message reads it as a character index and measures the line
  // containing that character. -1 asks for the number of unselected characters in the lines the
  // selection touches.
  int LineLength(int line = -1) const { return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(line))); }
  BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
  BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
  void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
  void Paste() { SendMessage(WM_PASTE); }
};

class KPL_API CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
  // UDM_SETRANGE wants the upper limit in the low word, the reverse of the progress bar's message.
  // SetRange(0, 100) therefore sends 0x00000064; swapping the arguments would turn the range
  // round.
  void SetRange(short low, short high) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(high, low)); }
  void SetRange32(int low, int high) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(low), high); }
  // Asks with the 32-bit message, which writes through both pointers, so limits set by SetRange32
  // come back whole.
  void GetRange(int& low, int& high) const { SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high)); }
  void GetRange32(int& low, int& high) const { GetRange(low, high); }
  // The previous position.
  int SetPos(int position) { return static_cast<SHORT>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(position, 0))); }
  // Carries the whole int, where SetPos keeps only the low 16 bits: 70000 would arrive there as
  // 4464.
  int SetPos32(int position) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, position)); }
  // The low word: the position; the high word: non-zero when the buddy's text is no valid position.
  int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
  // `error` becomes nonzero when no valid position could be read; with null the failure goes
  // unreported.
  int GetPos32(BOOL* error = nullptr) const {
    return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
  }
  // `count` is the number of array entries, not bytes; the entries should be in ascending order of
  // their seconds.
  BOOL SetAccel(int count, UDACCEL* accels) {
    return static_cast<BOOL>(SendMessage(UDM_SETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(accels)));
  }
  UINT GetAccel(int count, UDACCEL* accels) const {
    return static_cast<UINT>(SendMessage(UDM_GETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(accels)));
  }
  int SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(base))); }
  UINT GetBase() const { return static_cast<UINT>(SendMessage(UDM_GETBASE)); }
};

// Items are addressed by zero-based index. Failures come back as negative values (CB_ERR is -1),
// so check an answer before using it as an index or a length.
class KPL_API CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // -1 clears the selection, and the answer is then CB_ERR although nothing failed. The parent
  // gets no CBN_SELCHANGE for a change made this way.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  // No buffer size is passed, so the buffer must hold GetLBTextLen(index) + 1 characters: 5 for
  // "Blue".
  int GetLBText(int index, LPWSTR buffer) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  // In a sorted list the new item may land anywhere; use the returned index, not the count, when
  // attaching item data.
  int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // Inserts at the given place even in a sorted list; -1 appends.
  int InsertString(int index, LPCWSTR text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  // Answers the number of items left. Later items move down by one, so a loop deleting several
  // should run from the highest index.
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  // Matches the beginning of an item without regard to case. The search starts after `start` and
  // wraps: with 5 items and start 2 it tries 3, 4, 0, 1, 2. Pass -1 to search from the top.
  int FindString(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  // Searches as FindString does and selects the match; without one the selection stays unchanged.
  int SelectString(int start, LPCWSTR text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // A bad index gives CB_ERR, which looks the same as a stored value of -1.
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  // A bad index yields CB_ERR cast to a pointer, not null, so a null check does not detect it.
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
  BOOL LimitText(int limit) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(limit))); }
};

// Follows the combo box's conventions for indexes, searches and item data, using the LB_*
// messages; LB_ERR is likewise -1.
class KPL_API CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // For single-selection lists; -1 removes the selection and answers LB_ERR even then.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  // The buffer needs GetTextLen(index) + 1 characters, since its size is not sent.
  int GetText(int index, LPWSTR buffer) const {
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
  int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCWSTR text) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int FindString(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int start, LPCWSTR text) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
  // The list stores only the pointer value; deleting the item or resetting the list does not free
  // what it points to.
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
};

class KPL_API CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Here the low limit goes in the low word: SetRange(0, 100) sends 0x00640000.
  void SetRange(short low, short high) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)); }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  void GetRange(int& low, int& high) const;
  // Each answers the previous position.
  int SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position))); }
  int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
  // Answers the previous step increment, not a position.
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  // Advances by the step; passing the upper limit starts the bar again from the beginning, whereas
  // OffsetPos stops at the limit.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
};

class KPL_API CIPAddressCtrl : public CWnd {
  DECLARE_DYNAMIC(CIPAddressCtrl)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL IsBlank() const { return static_cast<BOOL>(SendMessage(IPM_ISBLANK)); }
  void ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
  // The number of non-blank fields; blank fields read 0.
  int GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const;
  // The first field is the top byte, so fields 1, 2, 3, 4 read as 0x01020304. Only the returned
  // count tells a blank field from a 0.
  int GetAddress(DWORD& address) const {
    return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
  }
  void SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3) {
    SendMessage(IPM_SETADDRESS, 0, MAKEIPADDRESS(field0, field1, field2, field3));
  }
  void SetAddress(DWORD address) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }
  // Fields are numbered 0 to 3 from the left.
  void SetFieldFocus(WORD field) { SendMessage(IPM_SETFOCUS, field); }
  // Packs the low limit in the low byte and the high limit above it: 10 to 20 becomes 0x140A.
  void SetFieldRange(int field, BYTE low, BYTE high) {
    SendMessage(IPM_SETRANGE, static_cast<WPARAM>(field), MAKEIPRANGE(low, high));
  }
};

class KPL_API CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)

 public:
  using CWnd::Create;
  // A pop-up window owned by `parent`'s top-level window.
  BOOL Create(CWnd* parent, DWORD style = 0);
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate)); }
  // A tool for `wnd`: with id 0 the whole window (TTF_IDISHWND, held by its parent), else the area `rect` of
  // `wnd` (its client area when null) under that id. The text may be LPSTR_TEXTCALLBACK.
  BOOL AddTool(CWnd* wnd, LPCWSTR text = LPSTR_TEXTCALLBACK, LPCRECT rect = nullptr, UINT_PTR id = 0);
  // The same with string resource `textId` of the current resource module.
  BOOL AddTool(CWnd* wnd, UINT textId, LPCRECT rect = nullptr, UINT_PTR id = 0);
  // The tool is found by the pair of window and id, so pass the same pair that was given to
  // AddTool; the text members below follow the same rule.
  void DelTool(CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(LPCWSTR text, CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(UINT textId, CWnd* wnd, UINT_PTR id = 0);
  void GetText(CString& text, CWnd* wnd, UINT_PTR id = 0) const;
  // Lets the tooltip see mouse messages meant for its tools' windows; call it before the message
  // is dispatched.
  void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  // Setting a width makes longer texts wrap onto several lines; -1 removes the limit. Answers the
  // previous width.
  int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  int GetMaxTipWidth() const { return static_cast<int>(SendMessage(TTM_GETMAXTIPWIDTH)); }
  // TTDT_AUTOMATIC derives all three delays from one value in milliseconds: 500 gives an initial
  // delay of 500, a display time of 5000 and a reshow delay of 100.
  void SetDelayTime(UINT delay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(delay, 0)); }
  // Sets one delay, chosen by a TTDT_* value; the time travels in the low word, so it must fit 16
  // bits.
  void SetDelayTime(DWORD which, int time) { SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(time, 0)); }
  int GetDelayTime(DWORD which) const { return static_cast<int>(SendMessage(TTM_GETDELAYTIME, which)); }
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
  void Pop() { SendMessage(TTM_POP); }

 private:
  // The record naming the tool of `wnd` and `id` (see AddTool).
  static TOOLINFOW ToolInfo(CWnd* wnd, UINT_PTR id);
};
