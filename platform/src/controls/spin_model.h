// The rules of an up-down (spin) control, apart from its window: range, position, accelerators and the steps
// of a held arrow.
//
// Range: SetRange(low, high) with "up" moving towards `high` (so a range given high-to-low counts down on
// "up"); the position always lies between the two ends. A step asks the parent first (UDN_DELTAPOS with the
// position and the proposed change; a non-zero answer keeps the position); then the position moves by the
// change. Past an end it continues at the other end with the wrap style, else it stops at the end.
// Accelerators: while an arrow is held, each step's change is the increment of the last accelerator whose
// seconds have passed since the arrow was pressed (by the platform clock). The default table is
// {0 s: 1, 2 s: 5, 5 s: 20}.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "kpl/base/types.h"

namespace kpl::ui::controls {

struct SpinAccel {
  uint32_t seconds;
  uint32_t increment;
  bool operator==(const SpinAccel&) const = default;
};

class KPL_API SpinModel {
 public:
  SpinModel();

  int32_t low() const { return low_; }
  int32_t high() const { return high_; }
  void SetRange(int32_t low, int32_t high);
  int32_t position() const { return position_; }
  // Clipped into the range; answers the previous position.
  int32_t SetPosition(int64_t position);
  bool wrap() const { return wrap_; }
  void SetWrap(bool wrap) { wrap_ = wrap; }

  // Empty or zero-increment tables are refused (false).
  bool SetAccelerators(std::vector<SpinAccel> table);
  const std::vector<SpinAccel>& accelerators() const { return accels_; }

  // The answer of the parent to a proposed step: true keeps the position.
  using AskParent = std::function<bool(int32_t position, int32_t delta)>;
  struct StepResult {
    bool asked = false;    // UDN_DELTAPOS was sent
    bool moved = false;    // the position changed
    int32_t delta = 0;     // the change proposed
  };
  // An arrow pressed at `nowMs` (tick count): the first step.
  StepResult Press(bool up, uint32_t nowMs, const AskParent& ask);
  // The arrow still held at `nowMs`: the next step, accelerated by the time held. Nothing without a press.
  StepResult Repeat(uint32_t nowMs, const AskParent& ask);
  void Release() { held_ = false; }
  bool held() const { return held_; }

 private:
  StepResult Step(uint32_t nowMs, const AskParent& ask);

  int32_t low_ = 0;
  int32_t high_ = 100;
  int32_t position_ = 0;
  bool wrap_ = false;
  std::vector<SpinAccel> accels_;
  bool held_ = false;
  bool up_ = true;
  uint32_t pressedAt_ = 0;
};

}  // namespace kpl::ui::controls
