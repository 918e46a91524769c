/*
 * Shows a message box built from a dialog template, either with a dialog manager that counts and
 * lists it or on its own. Both ways return the result of the box, or -1 when it could not be set
 * up or built.
 */
#include "ModDefCore/PVMessageBox.h"

#include "ModDefCore/PVMsgBoxDlgTemplate.h"
#include "kpl/afx.h"

namespace {
constexpr UINT kFirstHelpId = 0x30001;
constexpr UINT kHelp = 0x4000;

// With 0x30001 the Help bit is added; with 0x30000 the style stays as it is.
UINT WithHelpButton(UINT style, UINT helpId) { return helpId >= kFirstHelpId ? style | kHelp : style; }

// 0 from DoModal is a box that was not built.
int ButtonOrFailure(INT_PTR result) { return result == 0 ? -1 : static_cast<int>(result); }
}  // namespace

int PVMessageBoxWithManager(IPVDlgManager* manager, HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, UINT helpId,
                            LPCWSTR helpFile) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CPVMsgBoxDlgTemplate2 box;
  if (!box.Init(WithHelpButton(style, helpId), text, caption, owner, helpId, helpFile, manager)) return -1;
  // Init has refused a null manager by now. The count goes back down even if DoModal fails.
  manager->ModalDialogStarted();
  const INT_PTR result = box.DoModal();
  manager->ModalDialogEnded();
  return ButtonOrFailure(result);
}

int PVMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, UINT helpId, LPCWSTR helpFile) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CPVMsgBoxDlgTemplate box;
  if (!box.Init(WithHelpButton(style, helpId), text, caption, owner, helpId, helpFile)) return -1;
  return ButtonOrFailure(box.DoModal());
}
