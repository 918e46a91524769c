// How a reader's work grows with its input, judged so that a loaded machine cannot make a linear reader look
// quadratic: the thread's CPU time (not wall time, so that other processes do not count) for an input and one
// sixteen times larger, runs of the two taken in turn (so both meet the same load) and the least of each kept.
// What a loaded machine still adds to CPU time is the kernel's work on the memory a run takes from it: a page
// fault costs some microseconds there, and a run that has to take back what the allocator returned to the
// system faults thousands of times (a linear reader then looked 84 times slower on sixteen times the input).
// So the measurement first runs the larger input once untimed and keeps the allocator from giving memory back
// while it lasts: the timed runs reuse memory the process already holds.
// A reader linear in its input gives about 16 (somewhat more where the larger input no longer fits the
// caches), one that does work in the square of the attributes about 256: the limit lies a factor of four from
// both.
#pragma once
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <string>

namespace testsupport {

inline double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A document of `attributes` attributes: all on the root element when `perElement` is 0, else spread over
// child elements of `perElement` attributes each. Element and attribute names as given.
inline std::string AttributeDocument(const std::string& root, const std::string& child, size_t attributes,
                                     size_t perElement) {
  std::string text = "<" + root;
  auto attribute = [&text](size_t i) { text += " a" + std::to_string(i) + "=\"" + std::to_string(i % 10) + "\""; };
  if (perElement == 0) {
    for (size_t i = 0; i < attributes; ++i) attribute(i);
    return text + "/>";
  }
  text += ">";
  for (size_t i = 0; i < attributes; ++i) {
    if (i % perElement == 0) text += (i == 0 ? "<" : "/><") + child;
    attribute(i);
  }
  return text + (attributes > 0 ? "/>" : "") + "</" + root + ">";
}

// The smaller input, above the 1,024 attributes an element may have, so that both sizes take the same path.
inline constexpr size_t kSmallInput = 2000;
inline constexpr size_t kInputGrowth = 16;
inline constexpr int kRunsEach = 4;
// What a linear reader stays under and a quadratic one exceeds.
inline constexpr double kLinearGrowthLimit = 64.0;

// While it lives, memory freed stays with the process (glibc's allocator; the sanitizers' allocators keep
// theirs anyway); glibc's defaults come back after.
class AllocatorKeepsMemory {
 public:
  AllocatorKeepsMemory() {
#ifdef M_TRIM_THRESHOLD
    mallopt(M_TRIM_THRESHOLD, kKeepAll);
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
#endif
  }
  ~AllocatorKeepsMemory() {
#ifdef M_TRIM_THRESHOLD
    mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
    mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
#endif
  }
  AllocatorKeepsMemory(const AllocatorKeepsMemory&) = delete;
  AllocatorKeepsMemory& operator=(const AllocatorKeepsMemory&) = delete;

 private:
  static constexpr int kKeepAll = 1 << 30;
  static constexpr int kLargestHeapBlock = 32 << 20;  // glibc's upper bound for the mapping threshold
  static constexpr int kDefaultThreshold = 128 << 10;
};

// The ratio of the least CPU time `read` takes for 32,000 attributes to the least it takes for 2,000.
inline double SixteenfoldInputRatio(const std::function<void(size_t attributes)>& read) {
  AllocatorKeepsMemory keep;
  read(kSmallInput * kInputGrowth);  // untimed: the memory the larger input needs is taken once, here
  double small = 1e9, large = 1e9;
  for (int run = 0; run < kRunsEach; ++run) {
    for (const size_t attributes : {kSmallInput, kSmallInput * kInputGrowth}) {
      const double start = ThreadSeconds();
      read(attributes);
      double& least = attributes == kSmallInput ? small : large;
      least = std::min(least, ThreadSeconds() - start);
    }
  }
  return large / std::max(small, 1e-6);
}

}  // namespace testsupport
