// The animation control: a clip's frame count from an "AVI" resource, the range being played, stop.
#include "kpl/res/avi.h"
#include "kpl/res/resource.h"
#include "kpl/ui/animate.h"
#include "kpl/ui/module_state.h"
#include "controls/control_util.h"

// Keeps the playback state of an animation control without drawing or advancing frames. Opening a
// clip reads its frame count from the resource, Play checks and records a range, and Stop ends it;
// the parent hears of both through ACN_START and ACN_STOP. AnimateProc maps the ACM_ messages to
// these functions, CAnimateCtrl::Open sends one of them, and AnimationOf hands out a copy of the
// state.
KPL_IMPLEMENT_RUNTIMECLASS(CAnimateCtrl, CWnd, nullptr)

namespace kpl::ui::controls {
namespace {

struct AnimationState final : ControlState {
  AnimationInfo info;
  void DumpState(std::u16string& line) const override {
    if (!info.open) {
      line += u" closed";
      return;
    }
    line += u" frames=" + Decimal(info.frames) + u" frame=" + Decimal(info.frame);
    if (info.playing) line += u" playing=" + Decimal(info.from) + u".." + Decimal(info.to);
  }
};

// The clip's frame count, or nothing.
std::optional<uint32_t> OpenClip(HINSTANCE module, LPCWSTR name) {
  // Each step runs only if the one before it succeeded, so a missing resource ends as a null
  // pointer and an empty result.
  HRSRC found = FindResourceW(module, name, u"AVI");
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return std::nullopt;
  return kpl::res::AviFrameCount(bytes, SizeofResource(module, found));
}

BOOL Stop(HWND hwnd) {
  AnimationInfo& info = StateOf<AnimationState>(hwnd).info;
  if (!info.playing) return TRUE;
  // The state changes before the parent is told, so a handler that asks ACM_ISPLAYING gets the new
  // answer. Stopping an idle control succeeds without a notification.
  info.playing = false;
  ++info.stops;
  NotifyCommand(hwnd, ACN_STOP);
  return TRUE;
}

BOOL Play(HWND hwnd, int repeat, UINT from, UINT to) {
  AnimationInfo& info = StateOf<AnimationState>(hwnd).info;
  // The check for zero frames also protects the subtraction below, which would wrap round for an
  // unsigned count.
  if (!info.open || info.frames == 0) return FALSE;
  // 0xFFFF stands for the last frame: in a clip of 10 frames, 0 to 0xFFFF becomes 0 to 9, while 0
  // to 10 is refused.
  if (to == 0xFFFF) to = info.frames - 1;
  if (from >= info.frames || to >= info.frames || from > to) return FALSE;
  info.frame = from;
  info.from = from;
  info.to = to;
  info.repeat = repeat;
  ++info.plays;
  // A single frame shown once is a seek: nothing plays.
  info.playing = !(from == to && repeat == 1);
  if (info.playing) NotifyCommand(hwnd, ACN_START);
  return TRUE;
}

LRESULT CALLBACK AnimateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      StateOf<AnimationState>(hwnd);
      break;
    case ACM_OPENW: {
      // Stop comes before the reset, since ACN_STOP is sent only while `playing` is still set. The
      // reset also replaces the play and stop counts.
      Stop(hwnd);
      AnimationInfo& info = StateOf<AnimationState>(hwnd).info;
      info = AnimationInfo{};
      auto name = reinterpret_cast<LPCWSTR>(lParam);
      // Opening a null name just closes the current clip, and that counts as success.
      if (!name) return TRUE;
      auto frames = OpenClip(reinterpret_cast<HINSTANCE>(wParam), name);
      if (!frames) return FALSE;
      info.open = true;
      info.frames = *frames;
      // Autoplay repeats the whole clip without end. Its result is ignored, so a clip without
      // frames still counts as opened.
      if (StyleOf(hwnd) & ACS_AUTOPLAY) Play(hwnd, -1, 0, 0xFFFF);
      return TRUE;
    }
    case ACM_PLAY: return Play(hwnd, static_cast<int>(static_cast<UINT>(wParam)), LOWORD(lParam), HIWORD(lParam));
    case ACM_STOP: return Stop(hwnd);
    case ACM_ISPLAYING: return StateOf<AnimationState>(hwnd).info.playing;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kAnimate({ANIMATE_CLASSW, &AnimateProc, 0, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls

namespace kpl::ui {

std::optional<AnimationInfo> AnimationOf(HWND animation) {
  auto* state = GetControlStateAs<controls::AnimationState>(animation);
  if (!state) return std::nullopt;
  return state->info;
}

}  // namespace kpl::ui

BOOL CAnimateCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(ANIMATE_CLASSW, nullptr, style, rect, parent, id);
}

BOOL CAnimateCtrl::Open(UINT id) { return Open(MAKEINTRESOURCEW(id)); }

BOOL CAnimateCtrl::Open(LPCWSTR name) {
  return static_cast<BOOL>(
      SendMessage(ACM_OPENW, reinterpret_cast<WPARAM>(AfxGetResourceHandle()), reinterpret_cast<LPARAM>(name)));
}
