// Building dialogs from templates, and the modal run with the UI driver.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "kpl/res/dlgtemplate.h"
#include "kpl/test/driver.h"
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/wnd.h"
#include "ui/window_table.h"

namespace kpl::ui {

// What a dialog's font gives it: its base units (pixels per 4 horizontal and 8 vertical dialog units) and the
// font sent to the dialog and its items (null: none). The one place that turns a template's font into
// metrics: the font model registered below measures a template's font; a template without a font (or a
// library without the model) gets the system font's units, 8 x 16.
struct DialogMetrics {
  SIZE baseUnits;
  HFONT font;
};
DialogMetrics DialogMetricsFor(const std::optional<res::DialogFont>& font);

// The font model behind dialog layout. The graphics module sits above this one and registers itself when the
// library loads: `make` creates the font a template names and measures its base units (a null font when it
// cannot: the system font's units then), `release` deletes that font again when the dialog goes.
struct DialogFontModel {
  DialogMetrics (*make)(const res::DialogFont& font) = nullptr;
  void (*release)(HFONT font) = nullptr;
};
void SetDialogFontModel(DialogFontModel model);
// Releases what a dialog's record holds beyond its window (the template's font); under no lock.
void ReleaseDialogResources(DialogState& state);

struct DialogSpec {
  const res::DialogTemplate* dialogTemplate = nullptr;
  HINSTANCE instance = nullptr;
  HWND owner = nullptr;       // the parent of a child dialog, the owner of another
  DLGPROC proc = nullptr;
  LPARAM param = 0;
  CWnd* object = nullptr;     // the class-library object that takes the dialog over
  UINT templateId = 0;        // the resource id it was built from (0 for memory)
  std::string deliverable;
  bool modal = false;
};

// Creates the dialog and its items and runs WM_INITDIALOG; null on failure (the reason journaled).
HWND CreateDialogFromSpec(const DialogSpec& spec);

// Reads template bytes given by address: within the global memory block that holds them when there is one
// (the bytes of memory the caller owns are trusted to be a whole template otherwise).
std::optional<res::DialogTemplate> TemplateAt(const void* bytes);
// The RT_DIALOG resource `name` of `instance` (or, with a null instance, of the current module's resource
// chain); sets *templateId for a numbered one.
std::optional<res::DialogTemplate> TemplateResource(HINSTANCE instance, LPCWSTR name, UINT* templateId);
// The file title of the current module (the deliverable whose code runs), for the driver.
std::string CurrentDeliverable();

// What a file dialog adds to a running interaction (kpl/ui/filedlg.h).
class FileDialogActions {
 public:
  virtual ~FileDialogActions() = default;
  virtual void ChooseFile(const std::u16string& windowsPath, int filterIndex) = 0;
  virtual void ChangeFileType(int filterIndex) = 0;
};

struct ModalSpec {
  DialogSpec dialog;
  test::ModalInfo info;                        // kind, caption, text, style...: hwnd, owner, thread filled in
  const char* api = "DialogBoxIndirectParamW";  // the entry point, for the journal
  const char* category = "dialog";
  bool kickIdle = false;                       // the class library's loop: WM_KICKIDLE while idle
  std::function<void(HWND)> defaultAnswer;     // without a driver (default: Escape)
  INT_PTR fallbackResult = IDCANCEL;           // when the default answer left the dialog running
  FileDialogActions* file = nullptr;
};

// Runs a modal dialog: the result of EndDialog, or -1 (not made, or ended by WM_QUIT).
INT_PTR RunModalDialog(ModalSpec& spec);
// A modal interaction without a window (pop-up menus): the command the driver picks, else 0. Journaled. A pick
// that `pickable` (when given) refuses is journaled and leaves the interaction open.
UINT RunModalChoice(test::ModalInfo info, const char* api, std::function<bool(UINT)> pickable = {});

// Installed by the UI driver: what acts on an interaction that starts (empty: the default answer).
using ModalAct = std::function<void(test::detail::ModalControl&)>;
using ModalDispatcher = std::function<ModalAct(const test::ModalInfo&)>;
void SetModalDispatcher(ModalDispatcher dispatcher);

// The dialog manager's Escape: WM_COMMAND(IDCANCEL) from the Cancel button (or from no control).
void SendEscape(HWND dialog);
// The dialog manager's Enter: the focused push button's command, else the default id's.
void SendEnter(HWND dialog);
// Whether a dialog still runs (a window whose EndDialog has not been called), and the result it ended with.
bool DialogRunning(HWND dialog);
INT_PTR DialogResult(HWND dialog);

// The window whose command is on its way to the application object (CWinApp::OnHelp asks it for help).
extern thread_local HWND t_commandWindow;

// The dialog procedure of class-library dialogs: WM_INITDIALOG runs CDialog::OnInitDialog.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kpl::ui
