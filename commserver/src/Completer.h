// The stand-in's own thread that delivers completions and connection states when they are due. Due times are
// on the platform clock (GetTickCount64), so tests with a virtual clock decide when a delayed completion
// arrives. Work that is never due waits until it is cancelled.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "kpl/base/types.h"

namespace commserver {

class Completer {
 public:
  // The work gets true when it runs as due, false when it is cancelled (CancelAll).
  using Work = std::function<void(bool due)>;
  static constexpr uint64_t kNever = UINT64_MAX;

  Completer();
  ~Completer();
  Completer(const Completer&) = delete;
  Completer& operator=(const Completer&) = delete;

  // Runs `work` on the thread `delayMs` from now (kNever: only when cancelled). Starts the thread if needed.
  void Post(uint64_t delayMs, Work work);
  // Stops and joins the thread, then runs every work not yet done with false, on the calling thread. Called
  // from a work on the thread itself (a completion that uninitialises the library), it cannot join that
  // thread: it runs the other works with false at once, and the thread ends when the calling work returns
  // and nothing new was posted meanwhile; the next Post, CancelAll or the destructor joins it.
  void CancelAll();
  size_t Outstanding() const;

 private:
  void Run();

  mutable std::mutex lock_;
  std::multimap<uint64_t, Work> due_;  // by due tick (kNever last)
  HANDLE wake_ = nullptr;
  bool stopping_ = false;
  bool retiring_ = false;  // ends once idle: cancelled from its own thread
  bool ended_ = false;     // Run has returned; the thread waits to be joined
  bool running_ = false;   // a work is running on the thread now
  std::thread thread_;
};

}  // namespace commserver
