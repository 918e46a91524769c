// CPVPanelEnum's tool tips: one tool-tip window per page, filled by the derived page.
#include "PVComponents/PVPanelEnum.h"

namespace {

constexpr WCHAR kPVPanelEnumToolTipsSource[] = u"PVPanelEnum";
// A width limit also lets the tip control break text into lines, so tips with line breaks show as
// several lines.
constexpr int kMaxTipWidth = 0x7FFF;
// 32,767 is the largest signed 16-bit number; it keeps a tip up for about 33 seconds while the
// mouse rests.
constexpr int kAutoPopDelayMs = 0x7FFF;
constexpr int kInitialDelayMs = 200;
constexpr int kReshowDelayMs = 200;

}  // namespace

BOOL CPVPanelEnum::ShowToolTips(BOOL activate) {
  if (!m_pToolTip) m_pToolTip = std::make_unique<CToolTipCtrl>();
  m_bActivateToolTips = activate;
  if (HasToolTipWindow()) {
    // Already shown once: its tools are in place, only the activation changes.
    m_pToolTip->Activate(activate);
    return TRUE;
  }
  if (!m_pToolTip->Create(this)) {
    LogPanelFailure(kPVPanelEnumToolTipsSource, u"Unable to create tip window.", u"CPVPanelEnum::ShowToolTips", __LINE__);
    return FALSE;
  }
  m_pToolTip->Activate(activate);
  // FillToolTips must follow Create, because AddToolTip turns every tool away while there is no
  // tip window.
  FillToolTips();
  m_pToolTip->SetMaxTipWidth(kMaxTipWidth);
  m_pToolTip->SetDelayTime(TTDT_AUTOPOP, kAutoPopDelayMs);
  m_pToolTip->SetDelayTime(TTDT_INITIAL, kInitialDelayMs);
  m_pToolTip->SetDelayTime(TTDT_RESHOW, kReshowDelayMs);
  return TRUE;
}

// Returns the next free id, so a page can pass each result to its next call: id 5 returns 6.
// Without a tip window or a control nothing is added and the result is -1.
int CPVPanelEnum::AddToolTip(CWnd* control, LPCWSTR text, UINT id) {
  if (!HasToolTipWindow() || control == nullptr) return -1;
  CRect rect;
  control->GetWindowRect(&rect);
  m_pToolTip->AddTool(control, text, &rect, id);
  return static_cast<int>(id) + 1;
}

void CPVPanelEnum::UpdateToolTipText(CWnd* control, UINT id, LPCWSTR text) {
  if (HasToolTipWindow() && control != nullptr) m_pToolTip->UpdateTipText(text, control, id);
}

// The mouse handlers get their message already split into flags and point, so the MSG that
// RelayEvent expects is put together again here.
void CPVPanelEnum::RelayToolTipMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!HasToolTipWindow()) return;
  MSG msg{};
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = 0;
  msg.pt.x = LOWORD(lParam);
  msg.pt.y = HIWORD(lParam);
  m_pToolTip->RelayEvent(&msg);
}

// The tip control sees the event first, then the base class handles it as usual; the two button
// handlers keep the same order.
void CPVPanelEnum::OnMouseMove(UINT flags, CPoint point) {
  RelayToolTipMessage(WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
  CPVPanel::OnMouseMove(flags, point);
}

void CPVPanelEnum::OnLButtonDown(UINT flags, CPoint point) {
  RelayToolTipMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
  CPVPanel::OnLButtonDown(flags, point);
}

void CPVPanelEnum::OnLButtonUp(UINT flags, CPoint point) {
  RelayToolTipMessage(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
  CPVPanel::OnLButtonUp(flags, point);
}
