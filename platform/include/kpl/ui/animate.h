// The animation control (class "SysAnimate32") and CAnimateCtrl. Headless: a clip is opened from an "AVI"
// resource (only its frame count is read) or none; playing keeps the range and repeat count and shows the first
// frame of the range; nothing moves on by itself. ACN_START and ACN_STOP go to the parent as WM_COMMAND.
#pragma once
#include <optional>

#include "kpl/base/types.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/messages.h"
#include "kpl/ui/wnd.h"

#define ACS_CENTER 0x0001
#define ACS_TRANSPARENT 0x0002
#define ACS_AUTOPLAY 0x0004
#define ACS_TIMER 0x0008

#define ACM_OPENW (WM_USER + 103)
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_ISPLAYING (WM_USER + 104)
#define ACM_OPEN ACM_OPENW

#define ACN_START 1
#define ACN_STOP 2

namespace kpl::ui {

struct AnimationInfo {
  bool open = false;
  UINT frames = 0;
  UINT frame = 0;    // the frame shown
  bool playing = false;
  UINT from = 0, to = 0;
  int repeat = 0;    // -1: without end
  int plays = 0;     // ACM_PLAY calls that played since the clip was opened
  int stops = 0;     // ACM_STOP calls that stopped it
};
// The control's state; nothing for another window.
KPL_API std::optional<AnimationInfo> AnimationOf(HWND animation);

}  // namespace kpl::ui

class KPL_API CAnimateCtrl : public CWnd {
  DECLARE_DYNAMIC(CAnimateCtrl)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The "AVI" resource of the current resource module; FALSE when there is none or it is no AVI clip.
  BOOL Open(UINT id);
  // A resource by name, or null to close the clip.
  BOOL Open(LPCWSTR name);
  BOOL Close() { return Open(static_cast<LPCWSTR>(nullptr)); }
  // From and to are frame numbers (to 0xFFFF: the last frame); repeat -1 plays without end.
  BOOL Play(UINT from, UINT to, UINT repeat) {
    return static_cast<BOOL>(SendMessage(ACM_PLAY, static_cast<WPARAM>(repeat), MAKELPARAM(from, to)));
  }
  BOOL Stop() { return static_cast<BOOL>(SendMessage(ACM_STOP)); }
  BOOL Seek(UINT frame) { return Play(frame, frame, 1); }
  BOOL IsPlaying() const { return static_cast<BOOL>(SendMessage(ACM_ISPLAYING)); }
};
