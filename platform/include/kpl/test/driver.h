// The UI driver: how tests (and scripted sessions) see and work the headless user interface.
//
// Every modal interaction (a modal dialog, a message box, a file dialog, a pop-up menu) is offered to the
// driver on the thread that runs it. The driver's handler gets a Session and acts the way a user would, only
// through the messages a user causes (WM_COMMAND with BN_CLICKED, WM_SETTEXT and WM_CHAR for edits, the
// selection notifications of combo and list boxes, Escape and Enter as the dialog manager handles them), so the
// code's own handlers run. A handler that returns without ending the interaction is called again the next time
// the modal loop is idle, so it can act in steps. Without an installed handler or a matching expectation, an
// interaction ends with its default answer (a dialog with Escape, IDCANCEL; a message box with its default
// button; a file dialog cancelled; a menu with 0), and every interaction is journaled.
//
// Windows outside modal loops (pages, panels, modeless dialogs) are reached with find() by template id or by
// handle.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "kpl/base/types.h"
#include "kpl/test/faults.h"
#include "kpl/ui/controls.h"
// The names of the Win32 subset (MessageBox is a macro there, which ModalKind::MessageBox must follow).
#include "kpl/ui/msgbox.h"

namespace kpl::test {

class GridView;  // kpl/test/grid_view.h

enum class ModalKind { Dialog, MessageBox, FileOpen, FileSave, PopupMenu };

// One item of a pop-up menu as the driver sees it: a command (id), a separator, or a pop-up (id 0) whose items
// follow it one level deeper. Greyed covers MF_GRAYED and MF_DISABLED.
struct MenuItemView {
  UINT id = 0;
  std::u16string text;
  bool grayed = false;
  bool separator = false;
  int depth = 0;  // 0 for the items of the menu itself, 1 for those of its sub-menus, ...
};

// What a handler is told when a modal interaction starts.
struct ModalInfo {
  ModalKind kind = ModalKind::Dialog;
  HWND hwnd = nullptr;   // the dialog or box window (file dialogs: the dialog frame; menus: none)
  HWND owner = nullptr;
  DWORD threadId = 0;
  UINT templateId = 0;      // dialogs: the resource id (0 for templates in memory)
  std::string deliverable;  // the module whose resources built it
  std::u16string caption;   // dialogs and boxes: the caption; file dialogs: the title
  std::u16string text;      // message boxes: the text
  UINT style = 0;           // message boxes: MB_ flags; file dialogs: OFN_ flags
  int defaultButton = 0;    // message boxes: the id of the default button
  DWORD helpId = 0;         // message boxes: the help context
  std::u16string filter, initialDir, defaultName;  // file dialogs ('|'-separated filter pairs)
  int filterIndex = 0;
  std::vector<MenuItemView> menu;  // pop-up menus
  // One line for messages ("dialog 101 \"Caption\"", "msgbox \"Text\" style=0x24", ...).
  KPL_API std::string describe() const;
};

// The colours of a control (text, background, transparent mode, brush colour).
using ColorsView = kpl::ui::ControlColors;

// The font of a control, as its LOGFONT describes it.
struct FontView {
  std::u16string face;
  int height = 0;  // lfHeight: negative for a character height in pixels
  int weight = 0;
  bool italic = false;
};

// One control of a window, by dialog control id. Reads use the control's messages; actions are refused (and
// journaled, category "driver") on a control a user could not reach: missing, hidden or disabled.
class KPL_API ControlView {
 public:
  ControlView(HWND parent, int id) : parent_(parent), id_(id) {}
  HWND hwnd() const;
  bool exists() const;
  std::u16string text() const;
  // Replaces the text with WM_SETTEXT (an edit then reports EN_UPDATE and EN_CHANGE).
  void setText(std::u16string text);
  // Gives the control the focus and sends WM_CHAR per character.
  void type(std::u16string characters);
  // Puts the text on the clipboard and sends WM_PASTE.
  void paste(std::u16string clip);
  bool visible() const;
  bool enabled() const;
  bool readOnly() const;  // ES_READONLY
  int checked() const;    // BM_GETCHECK
  // Clicks a button (BM_CLICK: a check box or radio button changes, the parent gets BN_CLICKED).
  void click();
  // Combo and list boxes.
  std::vector<std::u16string> items() const;
  int selection() const;
  LPARAM itemData(int index) const;
  // Selects as a user picking from the list: the selection, then CBN_SELCHANGE and CBN_SELENDOK (list boxes:
  // LBN_SELCHANGE) to the parent. An index out of range or a missing text selects nothing.
  void select(int index);
  void select(std::u16string text);
  // List boxes: selects the item and reports LBN_DBLCLK.
  void doubleClick(int index);
  int progress() const;  // PBM_GETPOS
  // Up-down controls: the position (UDM_GETPOS32), and holding an arrow (up for positive `notches`, down for
  // negative ones) for `heldMs` of platform-clock time: one step per notch, each with UDN_DELTAPOS to the
  // parent and the accelerated delta the time held gives (kpl::ui::HoldSpinArrow).
  int position() const;
  void spin(int notches, int heldMs = 0);
  // IP address controls: the four fields (a blank field reads 0), and typing a value into one field (0-3;
  // a negative value empties it) before leaving the control, so the parent hears IPN_FIELDCHANGED.
  std::array<int, 4> ipAddress() const;
  void setIpField(int field, int value);
  // Icon statics: the icon resource id the template gave (0 for none).
  UINT iconId() const;
  // The colours the control is drawn with, as its parent answers WM_CTLCOLOR* (kpl::ui::ControlColorsOf);
  // the system's colours for a window that is no control.
  ColorsView colors() const;
  // The font the control draws with (WM_GETFONT); the system font's description when it has none.
  FontView font() const;
  // The tool-tip text hovering over the middle of the control shows (kpl::ui::HoverToolTipText), empty for
  // none.
  std::u16string toolTip() const;
  // A grid control (kpl/test/grid_view.h).
  GridView grid() const;

 private:
  bool reachable(const char* action) const;
  void notifyParent(int code) const;
  HWND parent_;
  int id_;
};

// A dialog, page or any window.
class KPL_API WindowView {
 public:
  WindowView() = default;
  explicit WindowView(HWND hwnd) : hwnd_(hwnd) {}
  HWND hwnd() const { return hwnd_; }
  bool exists() const;
  UINT templateId() const;  // 0 for a window not built from a template
  std::u16string caption() const;
  ControlView control(int id) const { return ControlView(hwnd_, id); }
  bool has(int id) const;
  // WM_COMMAND(id, BN_CLICKED) from the control with that id (refused when it is disabled or hidden), or as a
  // command without a control when the window has none with that id (IDOK, IDCANCEL, ID_HELP, ...).
  void press(int id);
  // As the dialog manager handles the keys: Escape sends IDCANCEL, Enter the default button's command.
  void escape();
  void enter();
  std::u16string dump() const;

 protected:
  HWND hwnd_ = nullptr;
};

namespace detail {
// The running interaction behind a Session (made by the user-interface module).
class KPL_API ModalControl {
 public:
  virtual ~ModalControl() = default;
  virtual const ModalInfo& info() const = 0;
  virtual bool ended() const = 0;
  virtual void answer(int id) = 0;
  virtual void chooseFile(const std::u16string& windowsPath, int filterIndex) = 0;
  virtual void changeFileType(int filterIndex) = 0;
  virtual void cancel() = 0;
  virtual void pick(UINT command) = 0;
  virtual void pumpUntilIdle() = 0;
};
}  // namespace detail

// A running modal interaction, handed to a handler.
class KPL_API Session : public WindowView {
 public:
  explicit Session(detail::ModalControl& control);
  const ModalInfo& info() const;
  bool ended() const;
  // Message boxes and file dialogs: presses the button with that id; dialogs: EndDialog(id).
  void answer(int id);
  // File dialogs: changes the file type first when `filterIndex` is given and differs (CDN_TYPECHANGE), puts
  // the path in the name field and presses OK.
  void chooseFile(std::u16string windowsPath, int filterIndex = 0);
  void changeFileType(int filterIndex);
  // File dialogs and menus: cancel; dialogs and boxes: Escape.
  void cancel();
  // Pop-up menus: the command to answer. A command a user could not choose (greyed, in a greyed pop-up, a
  // separator or not in the menu) is refused and journaled ("driver"), and the menu stays open.
  void pick(UINT command);
  // Runs what the loop has queued (posted messages, due timers) before the handler goes on.
  void pumpUntilIdle();

 private:
  detail::ModalControl& control_;
};

using Handler = std::function<void(Session&)>;
using Matcher = std::function<bool(const ModalInfo&)>;

// One per process; thread-safe. Handlers run on the thread of the modal loop, without the driver's lock.
class KPL_API Driver {
 public:
  // Called for every modal interaction that no expectation takes.
  void install(Handler handler);
  // Expected steps, in order: the next interaction must match the first expectation, which then handles it. A
  // mismatch is recorded (mismatches(), with both descriptions) and the interaction goes to the installed
  // handler or ends with its default answer.
  void expect(Matcher match, Handler act, std::string description = "");
  // Forgets the handler, the expectations and the mismatches.
  void clear();
  bool allExpectationsMet() const;
  std::vector<std::string> mismatches() const;
  // The first live window built from that template (any module), or an empty view.
  WindowView find(UINT templateId) const;
  WindowView find(HWND hwnd) const;
  // The platform journal: boxes, dialogs, file dialogs, menus, help, shell calls, injected faults.
  std::vector<JournalEntry> journal() const;
  // Dispatches the calling thread's messages until done() (then true) or `realMsLimit` of real time passed
  // (false). With `thread` naming another thread, only waits: that thread dispatches its own queue.
  bool pumpUntil(std::function<bool()> done, int realMsLimit = 5000, DWORD thread = 0);
};

KPL_API Driver& driver();

// The window and its descendants as text, one line per window, indented by depth: class, id, text in quotes,
// style (and extended style when set), rectangle in the parent's client coordinates, the state words
// "hidden", "disabled", "checked=N", "focus", and what the control's state adds. Stable: handle values are not
// shown.
KPL_API std::u16string dumpWindow(HWND hwnd);

// How many window records destroying windows has looked at in this process: destroying a window looks at it,
// its children and the windows it owns, and a thread that ends at its own windows, never at the rest of the
// table (tests compare two readings).
KPL_API uint64_t windowRecordsVisitedByDestroy();

}  // namespace kpl::test
