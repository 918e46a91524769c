// Message maps: the search through a class's map chain, command routing of CCmdTarget, and the command-update
// pass (CCmdUI).
#include "kpl/ui/menu.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/msgmap.h"
#include "kpl/ui/wnd.h"

namespace {

// Finds the handler for a message or command in a class's map and then in its bases, and calls it
// with a MsgCall. OnCmdMsg turns an id and a packed code into that search; given a handlerInfo it
// only reports the match. CCmdUI::DoUpdate passes itself through OnCmdMsg, so that the handler
// found can call Enable, SetCheck or SetText on it, and these change a menu item or, without a
// menu, a window.
bool CodeMatches(const AFX_MSGMAP_ENTRY& entry, UINT code) {
  // The update code is compared at full width, so a code that merely shares its low word does not
  // match. Other codes compare by low word: -2 matches whether it is held as 0xFFFE or 0xFFFFFFFE.
  if (entry.nCode == CN_UPDATE_COMMAND_UI || code == CN_UPDATE_COMMAND_UI) return entry.nCode == code;
  return static_cast<WORD>(entry.nCode) == static_cast<WORD>(code);
}

bool EntryMatches(const AFX_MSGMAP_ENTRY& entry, UINT message, UINT code, UINT id) {
  // A registered message gets its number at run time, so the entry points to the variable holding
  // it. Zero is refused, because a variable not yet filled in would match message 0.
  if (entry.pnRegistered != nullptr) return *entry.pnRegistered == message && message != 0;
  if (entry.nMessage != message || !CodeMatches(entry, code)) return false;
  const UINT shortId = static_cast<WORD>(id);
  return entry.nID <= shortId && shortId <= entry.nLastID;
}

}  // namespace

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
  // The derived map is searched before its bases and each map from the top, so the first match
  // overrides later ones. A null pfn ends a map's entries.
  for (; map != nullptr; map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr)
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry != nullptr && entry->pfn != nullptr; ++entry)
      if (EntryMatches(*entry, message, code, id)) return entry;
  return nullptr;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  UINT message = 0;
  UINT entryCode = static_cast<UINT>(code);
  // Other codes may carry a message in the high word: 0x004EFFFE is WM_NOTIFY with code 0xFFFE.
  // The update code must stay whole, or its high word would be taken for a message.
  if (entryCode != CN_UPDATE_COMMAND_UI) {
    message = HIWORD(entryCode);
    entryCode = LOWORD(entryCode);
  }
  if (message == 0) message = WM_COMMAND;
  const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), message, entryCode, id);
  if (entry == nullptr) return FALSE;
  // With handlerInfo this is a question only: the match is reported and the handler does not run.
  if (handlerInfo != nullptr) {
    handlerInfo->pTarget = this;
    handlerInfo->pEntry = entry;
    return TRUE;
  }
  LRESULT ignored = 0;
  kpl::ui::MsgCall call{message, 0, 0, id, extra, &ignored};
  if (message == WM_NOTIFY && extra != nullptr) {
    auto* notify = static_cast<AFX_NOTIFY*>(extra);
    call.extra = notify->pNMHDR;
    // A caller without a result slot gets the local one, so the handler has somewhere to write.
    call.result = notify->pResult != nullptr ? notify->pResult : &ignored;
  }
  return entry->pfn(this, call);
}

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

void CCmdUI::Enable(BOOL on) {
  m_bEnabled = on;
  // Set for either value of on: DoUpdate reads it as the sign that a handler has decided the
  // state.
  m_bEnableChanged = TRUE;
  if (m_pMenu != nullptr) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  else if (m_pOther != nullptr) m_pOther->EnableWindow(on);
}

void CCmdUI::SetCheck(int check) {
  m_nCheck = check;
  if (m_pMenu != nullptr) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
  else if (m_pOther != nullptr) m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }

void CCmdUI::SetText(LPCWSTR text) {
  if (m_pMenu != nullptr) {
    // ModifyMenu is given a full set of flags, so the current state is read and passed back;
    // otherwise new text would lose the grey or checked state.
    const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
  } else if (m_pOther != nullptr) {
    m_pOther->SetWindowText(text);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (target == nullptr) return FALSE;
  m_bEnableChanged = FALSE;
  const BOOL handled = target->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
  if (disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    // Asks whether a command handler exists without running it. An item with neither an update
    // handler that called Enable nor a command handler is disabled.
    if (!target->OnCmdMsg(m_nID, CN_COMMAND, this, &info)) Enable(FALSE);
  }
  return handled;
}
