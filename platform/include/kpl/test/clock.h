// Test control of the platform clock that every time source, sleep and timed wait reads.
#pragma once
#include <cstdint>

#include "kpl/base/types.h"

namespace kpl::test {

class KPL_API Clock {
 public:
  // The system clock (the default).
  static void useReal();
  // Virtual time starting at `epochMs` (milliseconds since 1970 UTC). It moves only by `advance` and by Sleep,
  // which advances it by its own duration and returns at once; a timed wait ends when it is signalled or when
  // the virtual time reaches its deadline.
  static void useManual(int64_t epochMs);
  // As manual, and when the waiting threads have all been quiet for a short real grace period (50 ms) and no
  // other thread of the process is runnable (a thread starved of processor time or held by the disk is not
  // idle), the virtual time jumps to the earliest pending deadline, so a wait that nobody satisfies ends at
  // once. A thread that stays runnable without waiting (spinning) holds the jump back until the process has
  // used two seconds of processor time.
  static void useAuto(int64_t epochMs);
  // Moves virtual time forward, wakes every timed wait whose deadline passed and tells the clock's listeners
  // (timers). Ignored in real mode and for ms <= 0.
  static void advance(int64_t ms);
  // Milliseconds since 1970 UTC on the platform clock.
  static int64_t now();
};

}  // namespace kpl::test
