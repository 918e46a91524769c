/*
 * Moves a position inside a range, faster the longer a button is held. Press records the direction
 * and start time, Repeat continues only while held, and both end in Step, which asks the parent
 * before changing anything. The range may run backwards, so its ends are ordered before each
 * clamp.
 */
#include "controls/spin_model.h"

#include <algorithm>

namespace kpl::ui::controls {

SpinModel::SpinModel() : accels_{{0, 1}, {2, 5}, {5, 20}} {}

void SpinModel::SetRange(int32_t low, int32_t high) {
  low_ = low;
  high_ = high;
  SetPosition(position_);
}

int32_t SpinModel::SetPosition(int64_t position) {
  int32_t previous = position_;
  int64_t bottom = std::min(low_, high_), top = std::max(low_, high_);
  position_ = static_cast<int32_t>(std::clamp(position, bottom, top));
  return previous;
}

bool SpinModel::SetAccelerators(std::vector<SpinAccel> table) {
  if (table.empty()) return false;
  for (const SpinAccel& accel : table)
    if (accel.increment == 0) return false;
  accels_ = std::move(table);
  return true;
}

SpinModel::StepResult SpinModel::Press(bool up, uint32_t nowMs, const AskParent& ask) {
  held_ = true;
  up_ = up;
  pressedAt_ = nowMs;
  return Step(nowMs, ask);
}

SpinModel::StepResult SpinModel::Repeat(uint32_t nowMs, const AskParent& ask) {
  if (!held_) return {};
  return Step(nowMs, ask);
}

SpinModel::StepResult SpinModel::Step(uint32_t nowMs, const AskParent& ask) {
  uint32_t heldSeconds = (nowMs - pressedAt_) / 1000;  // tick counts wrap; the difference does not
  uint32_t increment = accels_.front().increment;
  // The last entry reached wins, so the table should ascend by seconds: with the default one, 3
  // seconds gives 5 and 6 gives 20.
  for (const SpinAccel& accel : accels_)
    if (accel.seconds <= heldSeconds) increment = accel.increment;
  int64_t change = std::min<int64_t>(increment, INT32_MAX);
  // In a range of 100 to 0, up therefore subtracts.
  bool countsUp = up_ == (high_ >= low_);
  StepResult result;
  result.delta = static_cast<int32_t>(countsUp ? change : -change);
  result.asked = true;
  if (ask && ask(position_, result.delta)) return result;
  int64_t bottom = std::min(low_, high_), top = std::max(low_, high_);
  int64_t next = static_cast<int64_t>(position_) + result.delta;
  // Wrapping drops the overshoot: in 0..100, 98 + 5 gives 0, or 100 without wrapping.
  if (next > top) next = wrap_ ? bottom : top;
  if (next < bottom) next = wrap_ ? top : bottom;
  result.moved = next != position_;
  position_ = static_cast<int32_t>(next);
  return result;
}

}  // namespace kpl::ui::controls
