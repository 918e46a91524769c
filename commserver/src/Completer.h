// The stand-in's own thread that delivers completions and connection states when they are due. Due times are
// on the platform clock (GetTickCount64), so tests with a virtual clock decide when a delayed completion
// arrives. Work that is never due waits until it is cancelled. The thread starts with the first work and is
// kept, idle, from one initialisation of the library to the next: a caller that initialises, sends a few
// requests and uninitialises (the layer does at every splice) would otherwise start and join a thread each
// time. It ends when the library is unloaded.
#pragma once
#include <condition_variable>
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
  // Waits for a work running on the thread to return, then runs every work not yet done with false, on the
  // calling thread; once it returns no work posted before runs. Called from a work on the thread itself (a
  // completion that uninitialises the library), it runs the other works with false at once. The thread
  // stays, idle.
  void CancelAll();
  size_t Outstanding() const;

 private:
  void Run();

  mutable std::mutex lock_;
  std::condition_variable workReturned_;  // running_ cleared
  std::multimap<uint64_t, Work> due_;     // by due tick (kNever last)
  HANDLE wake_ = nullptr;
  bool stopping_ = false;   // the library is unloaded: the thread ends
  unsigned cancelling_ = 0;  // CancelAll calls waiting for the running work: the thread takes no other
  bool running_ = false;    // a work is running on the thread now
  std::thread thread_;
};

}  // namespace commserver
