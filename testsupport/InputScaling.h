// How a reader's work grows with its input: the thread's CPU time (not wall time, so that other processes on
// the machine do not count) for a small and a four times larger input, the least of a few runs each. A reader
// linear in its input gives about 4; one that does work in the square of an element's attributes gives 16.
#pragma once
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

// The least CPU time of `runs` calls of `read`.
inline double LeastSeconds(const std::function<void()>& read, int runs = 3) {
  double least = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double start = ThreadSeconds();
    read();
    least = std::min(least, ThreadSeconds() - start);
  }
  return least;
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

// The ratio of the CPU time `read` takes for 40,000 attributes to what it takes for 10,000.
inline double FourfoldInputRatio(const std::function<void(size_t attributes)>& read) {
  const double small = LeastSeconds([&] { read(10000); });
  const double large = LeastSeconds([&] { read(40000); });
  return large / std::max(small, 1e-6);
}

}  // namespace testsupport
