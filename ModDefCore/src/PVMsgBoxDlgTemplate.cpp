/*
 * Shows a message box by building a dialog template in memory and running it as a modal dialog.
 * Init stores the arguments and creates the font, and has to succeed before DoModal. BuildTemplate
 * then measures the text, lays out the box in pixels, creates the items and writes them as bytes.
 * While the dialog runs, its procedure finds the box through a thread-local pointer and passes
 * messages on to it. The variant at the end also registers the window with a dialog manager for as
 * long as it is open.
 */
#include "ModDefCore/PVMsgBoxDlgTemplate.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ModDefCore/StringServerWrapper.h"
#include "ModDefCore/WindowHandleValue.h"
#include "kpl/kpllog.h"
#include "kpl/res/resource.h"

IMPLEMENT_DYNAMIC(CPVMsgBoxDlgTemplate, CObject)

namespace {
void PVMsgBoxDlgTemplateLog(const WCHAR* message, const WCHAR* function, int line) {
  KplLog(0, message, u"PVMsgBoxDlgTemplate", function, line);
}

// The style packs several fields: 0x0124 holds type 4 (Yes and No), icon bits 0x20 and
// default-button bits 0x0100, which stand for the second button.
constexpr UINT kTypeMask = 0x000F;
constexpr UINT kIconMask = 0x00F0;
constexpr UINT kDefaultButtonMask = 0x0F00;
constexpr UINT kSystemModal = 0x1000;
constexpr UINT kHandIcon = 0x0010;
constexpr UINT kPVMsgBoxDlgTemplateHelp = 0x4000;
constexpr DWORD kDialogStyle = 0x90C80880;  // popup, visible, caption, system menu, centred, modal frame
constexpr DWORD kSystemModalDialog = 0x0002;
// A step of 88 with buttons 82 wide leaves a gap of 6 pixels between them.
constexpr int kButtonWidth = 82, kButtonHeight = 23, kButtonStep = 88;
constexpr WORD kHelpCommand = 9, kHelpLabel = 8;

struct ButtonSpec {
  WORD command;
  WORD label;  // string id of the message-box button server
};

// The buttons of message-box types 0 to 5, left to right.
const std::vector<ButtonSpec>& ButtonsOfType(UINT type) {
  static const std::vector<ButtonSpec> kTable[] = {
      {{IDOK, 1}},
      {{IDOK, 1}, {IDCANCEL, 2}},
      {{IDABORT, 5}, {IDRETRY, 6}, {IDIGNORE, 7}},
      {{IDYES, 3}, {IDNO, 4}, {IDCANCEL, 2}},
      {{IDYES, 3}, {IDNO, 4}},
      {{IDRETRY, 6}, {IDCANCEL, 2}},
  };
  // The type is not checked here: callers must compare it with kTypeCount first, since a larger
  // value would read past the table.
  return kTable[type];
}
constexpr UINT kTypeCount = 6;

// Rounds up to the next multiple: 34 with an alignment of 4 becomes 36, and 36 stays 36.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

void PVMsgBoxDlgTemplateAppendValue(std::vector<BYTE>& bytes, unsigned long value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<BYTE>((value >> (8 * i)) & 0xFF));
}

// The box running on this thread; a box opened inside another saves and restores it.
thread_local CPVMsgBoxDlgTemplate* t_pCurrentBox = nullptr;
}  // namespace

CPVMsgBoxDlgTemplate::CPVMsgBoxDlgTemplate() = default;

CPVMsgBoxDlgTemplate::~CPVMsgBoxDlgTemplate() {
  if (m_hFont != nullptr) DeleteObject(m_hFont);
}

void CPVMsgBoxDlgTemplate::DeleteItems() { m_Items.clear(); }

BOOL CPVMsgBoxDlgTemplate::Init(UINT style, LPCWSTR text, LPCWSTR caption, HWND owner, UINT helpId, LPCWSTR helpFile) {
  constexpr const WCHAR* kFunction = u"CPVMsgBoxDlgTemplate::Init";
  m_nStyle = style;
  m_csText = text;
  m_csCaption = caption;
  m_hWndOwner = owner;
  m_nHelpID = helpId;
  m_csHelpFile = helpFile;
  // An empty text, an empty caption or a null owner ends the setup before a font is made. The
  // arguments are already stored at this point, so a box whose Init failed holds the new values.
  if (m_csText.IsEmpty() || m_csCaption.IsEmpty() || owner == nullptr) {
    PVMsgBoxDlgTemplateLog(u"Error: Invalid argument initialization", kFunction, __LINE__);
    return FALSE;
  }
  // Init may run more than once on the same box, so the earlier font is released before a new one
  // replaces it. The destructor releases the last one.
  if (m_hFont != nullptr) DeleteObject(m_hFont);
  m_hFont = nullptr;
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    m_hFont = CreateFontIndirectW(&metrics.lfMessageFont);
  // This covers both failures above, since the font also stays null when the metrics cannot be
  // read.
  if (m_hFont == nullptr) {
    PVMsgBoxDlgTemplateLog(u"Error: Initializing font for dialog", kFunction, __LINE__);
    return FALSE;
  }
  return TRUE;
}

INT_PTR CPVMsgBoxDlgTemplate::DoModal() {
  constexpr const WCHAR* kFunction = u"CPVMsgBoxDlgTemplate::DoModal";
  // A system-modal error is shown by the system itself.
  if ((m_nStyle & kSystemModal) != 0 && (m_nStyle & kIconMask) == kHandIcon)
    return MessageBoxW(m_hWndOwner, m_csText, m_csCaption, m_nStyle);

  std::vector<BYTE> bytes;
  // The failure paths in this method give 0, which PVMessageBox and PVMessageBoxWithManager turn
  // into -1.
  if (!BuildTemplate(bytes)) return 0;
  // The block is as large as this box's template: a long text or caption needs more than any fixed size.
  HGLOBAL block = GlobalAlloc(GPTR, bytes.size());
  if (block == nullptr) {
    PVMsgBoxDlgTemplateLog(u"Error: Allocating global memory for dialog", kFunction, __LINE__);
    return 0;
  }
  void* memory = GlobalLock(block);
  if (memory == nullptr) {
    PVMsgBoxDlgTemplateLog(u"Error: Failure to lock global memory used by dialog", kFunction, __LINE__);
    GlobalFree(block);
    return 0;
  }
  std::memcpy(memory, bytes.data(), bytes.size());
  INT_PTR result = 0;
  if (HINSTANCE instance = AfxGetInstanceHandle(); instance == nullptr) {
    PVMsgBoxDlgTemplateLog(u"Error obtaining the instance handle for the application", kFunction, __LINE__);
  } else {
    // The last argument of the call below is 0, so the dialog procedure can find this box through
    // the pointer alone. It has to be set before the call, because WM_INITDIALOG and the messages
    // after it arrive while the call is still running.
    CPVMsgBoxDlgTemplate* outer = t_pCurrentBox;
    t_pCurrentBox = this;
    result = DialogBoxIndirectParamW(instance, static_cast<LPCDLGTEMPLATE>(memory), m_hWndOwner, MsgBoxDlgProc, 0);
    t_pCurrentBox = outer;
  }
  // The template is released after the modal call has returned, and on the path without an
  // instance handle as well.
  GlobalUnlock(block);
  GlobalFree(block);
  return result;
}

BOOL CPVMsgBoxDlgTemplate::BuildTemplate(std::vector<BYTE>& bytes) {
  constexpr const WCHAR* kFunction = u"CPVMsgBoxDlgTemplate::BuildTemplate";
  // Items of an earlier build are dropped, so a second DoModal on the same box does not show its
  // controls twice.
  DeleteItems();
  const bool hasIcon = (m_nStyle & kIconMask) != 0;
  const int iconWidth = hasIcon ? GetSystemMetrics(SM_CXICON) + 2 : 0;
  const int iconHeight = hasIcon ? GetSystemMetrics(SM_CYICON) + 2 : 0;
  const SIZE message = CalcMessageSize();
  const int buttons = GetNumButtons();
  // The last button has no gap after it, so a row of three is 88 * 3 - 6 = 258 pixels wide.
  const int rowWidth = kButtonStep * buttons - 6;

  int width = message.cx + (hasIcon ? 36 + iconWidth : 20);
  // The box is at least as wide as its button row with 10 pixels on each side: three buttons need
  // 258 + 20 = 278, which is 88 * 3 + 14.
  width = std::max(width, kButtonStep * buttons + 14);
  // The 51 pixels are 10 above the content, 8 between content and buttons, 23 for the buttons and
  // 10 below. A change to the button height or to buttonTop has to be carried over here.
  const int height = std::max<int>(message.cy, iconHeight) + 51;

  const RECT iconRect = {10, 10, iconWidth + 10, iconHeight + 10};
  // The icon starts at 10 and the text follows it after 16 pixels. With a 32-pixel icon iconWidth
  // is 34, so the text starts at 60, and the 36 + iconWidth used for the width leaves 10 pixels to
  // its right.
  const int textLeft = hasIcon ? iconWidth + 26 : 10;
  const RECT textRect = {textLeft, 10, textLeft + message.cx, message.cy + 10};
  const int buttonLeft = (width - rowWidth) / 2;
  const int buttonTop = std::max<int>(message.cy + 10, iconHeight + 10) + 8;
  const RECT buttonRect = {buttonLeft, buttonTop, buttonLeft + kButtonWidth, buttonTop + kButtonHeight};
  m_rcDialog = {0, 0, width, height};

  if (!CreateItems(textRect, iconRect, buttonRect)) {
    PVMsgBoxDlgTemplateLog(u"Error: Creating items for dialog", kFunction, __LINE__);
    return FALSE;
  }
  if (!GetDialogArray(&bytes)) return FALSE;
  // The size is worked out apart from the writing, so a difference means that the two no longer
  // follow the same layout. Such a template is refused rather than shown.
  if (bytes.size() != GetDialogArraySize()) {
    PVMsgBoxDlgTemplateLog(u"Error: Buffer size does not equal required dialog memory size", kFunction, __LINE__);
    return FALSE;
  }
  return TRUE;
}

// Measures the text with the font that the controls get later in OnInitDialog; with another font
// the lines would wrap differently and the rectangle would not match the text.
SIZE CPVMsgBoxDlgTemplate::CalcMessageSize() {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) {
    PVMsgBoxDlgTemplateLog(u"Error: Create device-context used by dialog", u"CPVMsgBoxDlgTemplate::CalcMessageSize", __LINE__);
    return {0, 0};
  }
  HGDIOBJ previous = SelectObject(dc, m_hFont);
  // The widest line is half the screen plus 100 pixels, less room for an icon: a screen 1920 wide
  // gives 1060, or 1012 with a 32-pixel icon.
  int side = GetSystemMetrics(SM_CXSCREEN) / 2 + 100;
  if ((m_nStyle & kIconMask) != 0) side -= 16 + GetSystemMetrics(SM_CXICON);
  RECT measured = {0, 0, side, side};
  // DT_CALCRECT draws nothing and fits the rectangle to the wrapped text. DT_NOPREFIX measures an
  // ampersand as an ordinary character.
  DrawTextW(dc, m_csText, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // The old font goes back before the context is released, because a font must not be deleted
  // while it is selected and m_hFont is deleted later.
  if (previous != nullptr) SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return {measured.right - measured.left + 12, measured.bottom - measured.top + 5};
}

// An unknown type still gives a count, of the Help button alone or 0, so the layout can go on;
// CreateItems then refuses the type and the box is not built.
int CPVMsgBoxDlgTemplate::GetNumButtons() {
  const int help = (m_nStyle & kPVMsgBoxDlgTemplateHelp) != 0 ? 1 : 0;
  const UINT type = m_nStyle & kTypeMask;
  if (type >= kTypeCount) {
    PVMsgBoxDlgTemplateLog(u"Error: Invalid dialog button type specified", u"CPVMsgBoxDlgTemplate::GetNumButtons", __LINE__);
    return help;
  }
  return static_cast<int>(ButtonsOfType(type).size()) + help;
}

// Adds the items in the order text, icon, buttons from left to right, and SetDefaultButton numbers
// the buttons by that order. The button rectangle is a copy that CreateButton moves along the row.
// On failure the items made so far stay in the list until the next build clears it.
BOOL CPVMsgBoxDlgTemplate::CreateItems(const RECT& textRect, const RECT& iconRect, RECT buttonRect) {
  constexpr const WCHAR* kFunction = u"CPVMsgBoxDlgTemplate::CreateItems";
  CStringServerWrapper labels;
  if (FAILED(labels.CreateInstance(CLSID_MessageBoxStrings, nullptr))) {
    PVMsgBoxDlgTemplateLog(u"Error: Initializing string server used to obtain button labels", kFunction, __LINE__);
    return FALSE;
  }
  if (FAILED(labels.SetShowAccelerators(TRUE))) {
    PVMsgBoxDlgTemplateLog(u"Error: Reading accelerators for button labels from string server", kFunction, __LINE__);
    return FALSE;
  }
  if (!IsValidItemTitle(m_csText)) {
    PVMsgBoxDlgTemplateLog(u"Error: Adding message text to dialog", kFunction, __LINE__);
    return FALSE;
  }
  m_Items.push_back(std::make_unique<CPVMsgBoxDlgItemStatic>(textRect, m_csText));
  if ((m_nStyle & kIconMask) != 0) m_Items.push_back(std::make_unique<CPVMsgBoxDlgItemIcon>(iconRect, m_nStyle));

  const UINT type = m_nStyle & kTypeMask;
  BOOL made = TRUE;
  if (type >= kTypeCount) {
    // A box without its buttons could not be answered as the caller expects: it is not built.
    PVMsgBoxDlgTemplateLog(u"Error: Invalid MFC button ID specified", kFunction, __LINE__);
    made = FALSE;
  } else {
    std::vector<ButtonSpec> buttons = ButtonsOfType(type);
    // Help goes last, so it is the rightmost button and counts for the default number: with type 3
    // it is the fourth. The table is copied first because it is shared by all boxes.
    if ((m_nStyle & kPVMsgBoxDlgTemplateHelp) != 0) buttons.push_back({kHelpCommand, kHelpLabel});
    for (size_t i = 0; i < buttons.size() && made; ++i) {
      // The first button keeps the rectangle as given; the ones after it move it one step to the
      // right.
      if (!CreateButton(buttons[i].command, buttons[i].label, &labels, i > 0 ? TRUE : FALSE, buttonRect)) {
        PVMsgBoxDlgTemplateLog(u"Error: Adding button to the dialog", kFunction, __LINE__);
        made = FALSE;
      }
    }
  }
  SetDefaultButton();
  return made;
}

// The rectangle is passed by reference so that each button starts from the place of the one
// before. Command and label ids have to be 1 to 9, and a missing label fails the call, so no
// button without text is added.
BOOL CPVMsgBoxDlgTemplate::CreateButton(int commandId, int labelId, const CStringServerWrapper* server, BOOL move,
                                        RECT& buttonRect) {
  constexpr const WCHAR* kFunction = u"CPVMsgBoxDlgTemplate::CreateButton";
  if (commandId < 1 || commandId > 9) {
    PVMsgBoxDlgTemplateLog(u"Error: Invalid MFC button ID", kFunction, __LINE__);
    return FALSE;
  }
  if (labelId < 1 || labelId > 9) {
    PVMsgBoxDlgTemplateLog(u"Error: Invalid string server ID for button text", kFunction, __LINE__);
    return FALSE;
  }
  if (server == nullptr) {
    PVMsgBoxDlgTemplateLog(u"Error: Invalid pointer to string server", kFunction, __LINE__);
    return FALSE;
  }
  const CString label = server->GetString(labelId);
  if (label.IsEmpty()) {
    PVMsgBoxDlgTemplateLog(u"Error: No text for button returned from string server", kFunction, __LINE__);
    return FALSE;
  }
  if (move) OffsetRect(&buttonRect, kButtonStep, 0);
  if (!IsValidItemTitle(label)) {
    PVMsgBoxDlgTemplateLog(u"Error: Creating button for dialog", kFunction, __LINE__);
    return FALSE;
  }
  m_Items.push_back(std::make_unique<CPVMsgBoxDlgItemButton>(buttonRect, static_cast<WORD>(commandId), label));
  return TRUE;
}

void CPVMsgBoxDlgTemplate::SetDefaultButton() {
  std::vector<CPVMsgBoxDlgItemButton*> buttons;
  for (const auto& item : m_Items)
    if (auto* button = dynamic_cast<CPVMsgBoxDlgItemButton*>(item.get())) buttons.push_back(button);
  // The bits count from zero: 0x0100 gives 2, the second button. A number beyond the row falls
  // back to the first, so 0x0300 gives 4 and in a box with two buttons becomes 1.
  size_t number = ((m_nStyle & kDefaultButtonMask) >> 8) + 1;
  if (number > buttons.size()) number = 1;
  for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->SetDefault(i + 1 == number);
}

// SetDefaultButton marks one button at most, so the search ends at the first match, even if its
// control cannot be found.
void CPVMsgBoxDlgTemplate::SetDefaultFocus(HWND dialog) {
  for (const auto& item : m_Items) {
    auto* button = dynamic_cast<CPVMsgBoxDlgItemButton*>(item.get());
    if (button == nullptr || !button->IsDefault()) continue;
    if (HWND control = GetDlgItem(dialog, button->ID())) SetFocus(control);
    return;
  }
}

size_t CPVMsgBoxDlgTemplate::GetDialogArraySize() {
  // The fixed 24 bytes are the 18-byte header, 2 for the menu, 2 for the class and 2 for the
  // closing zero of the caption. A caption of five characters makes 34.
  size_t size = 24 + 2 * static_cast<size_t>(m_csCaption.GetLength());
  for (const auto& item : m_Items) {
    if (item == nullptr) {
      PVMsgBoxDlgTemplateLog(u"Error: Obtaining item from list of dialog items", u"CPVMsgBoxDlgTemplate::GetDialogArraySize", __LINE__);
      continue;
    }
    // Padding comes before each item and not after the last, just as GetDialogArray writes it.
    // After a 34-byte start the first item begins at 36.
    size = AlignUp(size, 4) + item->GetItemTemplateSize();
  }
  return size;
}

BOOL CPVMsgBoxDlgTemplate::GetDialogArray(std::vector<BYTE>* bytes) {
  constexpr const WCHAR* kFunction = u"CPVMsgBoxDlgTemplate::GetDialogArray";
  if (bytes == nullptr) {
    PVMsgBoxDlgTemplateLog(u"Error: Invalid pointer to the pointer of the buffer", kFunction, __LINE__);
    return FALSE;
  }
  // The template names no font, so Windows lays the dialog out with the system font, and these are
  // the units of that font. The message font in m_hFont plays no part in the conversion.
  const SIZE baseUnits = {LOWORD(GetDialogBaseUnits()), HIWORD(GetDialogBaseUnits())};
  MsgBoxDialogUnits dialogUnits;
  if (!PixelsToDialogUnits(m_rcDialog, baseUnits, dialogUnits)) {
    PVMsgBoxDlgTemplateLog(u"Error: Dialog layout does not fit in a dialog template", kFunction, __LINE__);
    return FALSE;
  }
  const size_t expected = GetDialogArraySize();
  std::vector<BYTE>& out = *bytes;
  // The buffer has to start empty, because the padding of the items is counted from its first
  // byte.
  out.clear();
  try {
    out.reserve(expected);
  } catch (const std::exception&) {
    PVMsgBoxDlgTemplateLog(u"Error: Allocating buffer required for dialog template", kFunction, __LINE__);
    return FALSE;
  }
  DWORD style = kDialogStyle;
  if ((m_nStyle & kSystemModal) != 0) style |= kSystemModalDialog;
  // The fields follow the fixed order of a DLGTEMPLATE: style, extended style, item count,
  // position and size, then menu, class and caption.
  PVMsgBoxDlgTemplateAppendValue(out, style, 4);
  PVMsgBoxDlgTemplateAppendValue(out, 0, 4);
  PVMsgBoxDlgTemplateAppendValue(out, static_cast<unsigned long>(m_Items.size()), 2);
  for (short value : {dialogUnits.x, dialogUnits.y, dialogUnits.cx, dialogUnits.cy})
    PVMsgBoxDlgTemplateAppendValue(out, static_cast<WORD>(value), 2);
  PVMsgBoxDlgTemplateAppendValue(out, 0, 2);  // no menu
  PVMsgBoxDlgTemplateAppendValue(out, 0, 2);  // the dialog class
  for (WCHAR c : m_csCaption.View()) PVMsgBoxDlgTemplateAppendValue(out, c, 2);
  PVMsgBoxDlgTemplateAppendValue(out, 0, 2);
  for (const auto& item : m_Items) {
    if (item == nullptr) {
      PVMsgBoxDlgTemplateLog(u"Error: Invalid pointer to CPVMsgBoxDlgItem", kFunction, __LINE__);
      continue;
    }
    // Windows expects each item on a 4-byte boundary, and without the zero padding it would read
    // the item from the wrong place.
    out.resize(AlignUp(out.size(), 4), 0);
    if (!item->GetItemTemplate(out, baseUnits)) {
      PVMsgBoxDlgTemplateLog(u"Error: Dialog layout does not fit in a dialog template", kFunction, __LINE__);
      return FALSE;
    }
  }
  // A mismatch is logged here but not returned; BuildTemplate makes the same comparison and stops
  // the box.
  if (out.size() != expected) PVMsgBoxDlgTemplateLog(u"ERROR: Invalid dialog template size", kFunction, __LINE__);
  return TRUE;
}

BOOL CPVMsgBoxDlgTemplate::OnInitDialog(HWND dialog) {
  bool hasCancel = false;
  for (const auto& item : m_Items) {
    if (item->ID() == IDCANCEL) hasCancel = true;
    HWND control = GetDlgItem(dialog, item->ID());
    if (control == nullptr) {
      PVMsgBoxDlgTemplateLog(u"Error: Invalid hWnd for control on the dialog", u"CPVMsgBoxDlgTemplate::OnInitDialog", __LINE__);
      continue;
    }
    // The template sets no font, so each control is given the one its text was measured with.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
  }
  SetDefaultFocus(dialog);
  // Without a Cancel button the box must be answered with one of its own buttons.
  if (!hasCancel) EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  kpl::ui::MarkDialogAsMessageBox(dialog, m_nStyle, m_csText);
  // FALSE tells Windows that the focus has been set already; with TRUE it would move the focus to
  // its own choice and undo SetDefaultFocus.
  return FALSE;
}

BOOL CPVMsgBoxDlgTemplate::OnDestroy(HWND) { return 0; }

INT_PTR CALLBACK CPVMsgBoxDlgTemplate::MsgBoxDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // Messages for a box come in on the thread that called DoModal, so the thread-local pointer
  // leads to the box whose modal call is the innermost one there.
  CPVMsgBoxDlgTemplate* box = t_pCurrentBox;
  if (box == nullptr) {
    PVMsgBoxDlgTemplateLog(u"Error: Static This pointer is NULL", u"CPVMsgBoxDlgTemplate::MsgBoxDlgProc", __LINE__);
    return FALSE;
  }
  switch (message) {
    case WM_INITDIALOG:
      return box->OnInitDialog(dialog);
    case WM_DESTROY:
      return box->OnDestroy(dialog);
    case WM_HELP:
      box->OnHelp();
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kHelpCommand) {
        box->OnHelp();
        return TRUE;
      }
      // Any command except Help closes the box, and its id becomes the result of DoModal.
      EndDialog(dialog, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL CPVMsgBoxDlgTemplate::OnHelp() {
  // A help id of 0 means there is no topic to open, and this counts as success.
  if (m_nHelpID == 0) return TRUE;
  CString file = m_csHelpFile;
  // The help file of the box comes first; the one of the application is used when the box has
  // none.
  if (file.IsEmpty()) {
    const CWinApp* app = AfxGetApp();
    if (app != nullptr) file = app->m_pszHelpFilePath;
  }
  // An old help file name is turned into its HTML Help counterpart: "guide.hlp" loses its last
  // three characters and becomes "guide.chm". Other names stay as they are.
  if (file.GetLength() >= 4 && file.Right(4).CompareNoCase(u".HLP") == 0)
    file = file.Left(file.GetLength() - 3) + u"chm";
  if (HtmlHelpW(m_hWndOwner, file, HH_HELP_CONTEXT, m_nHelpID) != nullptr) return TRUE;
  CString message;
  message.Format(u"Error: Failed to display help - HtmlHelp: HelpFile = %s, HH_HELP_CONTEXT: = $%x, HelpID: = %u.",
                 file.GetString(), HH_HELP_CONTEXT, m_nHelpID);
  PVMsgBoxDlgTemplateLog(message, u"CPVMsgBoxDlgTemplate::OnHelp", __LINE__);
  AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP, MB_OK);
  return FALSE;
}

// ---- CPVMsgBoxDlgTemplate2 -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPVMsgBoxDlgTemplate2, CPVMsgBoxDlgTemplate)

namespace {
void Log2(const WCHAR* message, const WCHAR* function, int line) {
  KplLog(0, message, u"PVMsgBoxDlgTemplate2", function, line);
}
}  // namespace

// The base part runs first, so its checks and the font come before the manager is looked at. A
// null manager makes the whole Init fail, although the base part has succeeded.
BOOL CPVMsgBoxDlgTemplate2::Init(UINT style, LPCWSTR text, LPCWSTR caption, HWND owner, UINT helpId, LPCWSTR helpFile,
                                 IPVDlgManager* manager) {
  constexpr const WCHAR* kFunction = u"CPVMsgBoxDlgTemplate2::Init";
  if (!CPVMsgBoxDlgTemplate::Init(style, text, caption, owner, helpId, helpFile)) {
    Log2(u"Error: Invalid argument initialization on base class", kFunction, __LINE__);
    return FALSE;
  }
  if (manager == nullptr) {
    Log2(u"Error: Pointer to m_spIPVDlgManager is invalid", kFunction, __LINE__);
    return FALSE;
  }
  m_spIPVDlgManager = manager;
  return TRUE;
}

// The window is registered before the base sets up the controls, so the manager already knows the
// box when the focus is set.
BOOL CPVMsgBoxDlgTemplate2::OnInitDialog(HWND dialog) {
  if (m_spIPVDlgManager != nullptr) {
    m_spIPVDlgManager->RegisterDialog(WindowHandleValue(dialog));
  } else {
    Log2(u"Error: Pointer to m_spIPVDlgManager is invalid", u"CPVMsgBoxDlgTemplate2::OnInitDialog", __LINE__);
  }
  return CPVMsgBoxDlgTemplate::OnInitDialog(dialog);
}

// Unregistering happens during WM_DESTROY, while the handle still names the window, so the manager
// does not keep it after the box is gone.
BOOL CPVMsgBoxDlgTemplate2::OnDestroy(HWND dialog) {
  if (m_spIPVDlgManager != nullptr) {
    m_spIPVDlgManager->UnregisterDialog(WindowHandleValue(dialog));
  } else {
    Log2(u"Error: Pointer to m_spIPVDlgManager is invalid", u"CPVMsgBoxDlgTemplate2::OnDestroy", __LINE__);
  }
  return 0;
}
