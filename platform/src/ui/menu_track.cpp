// Pop-up menus as modal interactions of the UI driver.
#include "kpl/base/errors.h"
#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "ui/dialog_build.h"
#include "ui/menu_table.h"

// Shows a pop-up menu as a choice made through RunModalChoice instead of on screen; the
// coordinates go unused. The owner first gets its WM_INITMENUPOPUP messages, and only then is the
// menu flattened, so the items handed over carry the states the owner just set. The pick is
// returned or posted as WM_COMMAND, depending on the flags.
extern "C" BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int, int, HWND owner, LPTPMPARAMS) {
  if (kpl::TakeFault("TrackPopupMenu")) return FALSE;
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The owner prepares the menu and each sub-menu as it opens (the driver sees them all at once).
  if ((flags & TPM_NONOTIFY) == 0) {
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    // The list is taken after the first message, so sub-menus the owner adds in answer to it are
    // included.
    for (const auto& [sub, index] : kpl::ui::SubMenusOf(menu))
      SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(index, FALSE));
  }
  kpl::test::ModalInfo info;
  info.kind = kpl::test::ModalKind::PopupMenu;
  info.owner = owner;
  info.deliverable = kpl::ui::CurrentDeliverable();
  info.menu = kpl::ui::FlattenMenu(menu);
  const UINT picked = kpl::ui::RunModalChoice(std::move(info), "TrackPopupMenu",
                                              [menu](UINT command) { return kpl::ui::IsCommandPickable(menu, command); });
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(picked);
  // The owner is checked again because it may have been destroyed during the interaction.
  if (picked != 0 && (flags & TPM_NONOTIFY) == 0 && IsWindow(owner))
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(picked, 0), 0);
  return TRUE;
}

extern "C" BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}
