// The progress bar: a range, a position inside it and a step.
#include <algorithm>

#include "controls/control_util.h"

namespace kpl::ui::controls {
namespace {

struct ProgressState final : ControlState {
  int32_t low = 0;
  int32_t high = 100;
  int32_t position = 0;
  int32_t step = 10;
  void DumpState(std::u16string& line) const override {
    line += u" range=" + Decimal(low) + u".." + Decimal(high) + u" pos=" + Decimal(position);
  }
  // Takes 64 bits so that callers can add without overflow. The ends are ordered first because low
  // may be above high, and std::clamp requires them in order.
  int32_t Clamped(int64_t value) const {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::min(low, high), std::max(low, high)));
  }
  LRESULT SetRange(int32_t newLow, int32_t newHigh) {
    // The old range is packed into two 16-bit words, so larger ends lose their upper bits in the
    // answer.
    LRESULT previous = MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high));
    low = newLow;
    high = newHigh;
    // The position is pulled into the new range at once, so it stays inside whatever range is set.
    position = Clamped(position);
    return previous;
  }
  LRESULT MoveTo(int64_t value) {
    int32_t previous = position;
    position = Clamped(value);
    return previous;
  }
  // Past the top the position goes round from the bottom, keeping the overshoot.
  LRESULT StepIt() {
    int32_t previous = position;
    int64_t bottom = std::min(low, high), top = std::max(low, high);
    int64_t next = static_cast<int64_t>(position) + step;
    int64_t span = top - bottom;
    // In 0..100 with step 10, 95 goes to 105 and round to 5, while 90 stops at exactly 100. An
    // empty span is handled apart, to avoid a remainder by zero.
    if (next > top) next = span == 0 ? bottom : bottom + (next - bottom) % span;
    // The mirror case for a negative step: 5 - 10 = -5 becomes 100 - 105 % 100 = 95.
    if (next < bottom) next = span == 0 ? bottom : top - (top - next) % span;
    position = static_cast<int32_t>(next);
    return previous;
  }
};

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PBM_SETRANGE:
      // The words are unsigned here, so the ends are 0 to 65535; PBM_SETRANGE32 takes signed ends.
      return StateOf<ProgressState>(hwnd).SetRange(LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32:
      return StateOf<ProgressState>(hwnd).SetRange(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    case PBM_GETRANGE: {
      ProgressState& state = StateOf<ProgressState>(hwnd);
      // The structure is optional; wParam alone picks which end is answered.
      if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{state.low, state.high};
      return wParam ? state.low : state.high;
    }
    case PBM_SETPOS:
      return StateOf<ProgressState>(hwnd).MoveTo(static_cast<int32_t>(wParam));
    case PBM_DELTAPOS: {
      ProgressState& state = StateOf<ProgressState>(hwnd);
      // Unlike a step, a delta stops at the end of the range: 90 + 20 gives 100.
      return state.MoveTo(static_cast<int64_t>(state.position) + static_cast<int32_t>(wParam));
    }
    case PBM_SETSTEP: {
      ProgressState& state = StateOf<ProgressState>(hwnd);
      int32_t previous = state.step;
      state.step = static_cast<int32_t>(wParam);
      return previous;
    }
    case PBM_STEPIT:
      return StateOf<ProgressState>(hwnd).StepIt();
    case PBM_GETPOS:
      return StateOf<ProgressState>(hwnd).position;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kProgress({PROGRESS_CLASSW, &ProgressProc, 0, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls
