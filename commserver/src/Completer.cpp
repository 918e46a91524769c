/*
 * Runs posted work on one thread at its due tick, or hands it back as cancelled. Post files the
 * work by tick and signals the event; Run takes the earliest entry once it is due and otherwise
 * sleeps until that tick or the next signal. CancelAll and the destructor swap the remaining work
 * out under the lock.
 */
#include "Completer.h"

#include <vector>

#include "kpl/base/kernel.h"
#include "kpl/sys/clock.h"
#include "kpl/sys/sync.h"

namespace commserver {

Completer::Completer() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

Completer::~Completer() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    SetEvent(wake_);
  }
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
  std::multimap<uint64_t, Work> left;
  {
    std::lock_guard<std::mutex> guard(lock_);
    left.swap(due_);
  }
  for (auto& [due, work] : left) work(false);
  CloseHandle(wake_);
}

void Completer::Post(uint64_t delayMs, Work work) {
  std::lock_guard<std::mutex> guard(lock_);
  const uint64_t due = delayMs == kNever ? kNever : GetTickCount64() + delayMs;
  due_.emplace(due, std::move(work));
  // Checked under the lock, so two simultaneous posts cannot both start a thread.
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  SetEvent(wake_);
}

void Completer::CancelAll() {
  std::multimap<uint64_t, Work> left;
  {
    std::unique_lock<std::mutex> guard(lock_);
    // The work running on the thread may post more before it returns: what it posts is cancelled with the
    // rest, and nothing else starts meanwhile.
    if (thread_.get_id() != std::this_thread::get_id()) {
      ++cancelling_;
      workReturned_.wait(guard, [this] { return !running_; });
      --cancelling_;
    }
    left.swap(due_);
  }
  // The lock is free here because a work may call Post, which takes it.
  for (auto& [due, work] : left) work(false);
}

size_t Completer::Outstanding() const {
  std::lock_guard<std::mutex> guard(lock_);
  return due_.size() + (running_ ? 1 : 0);
}

void Completer::Run() {
  for (;;) {
    Work work;
    DWORD wait = INFINITE;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stopping_) return;
      if (cancelling_ == 0 && !due_.empty() && due_.begin()->first != kNever) {
        const uint64_t now = GetTickCount64();
        const uint64_t due = due_.begin()->first;
        if (due <= now) {
          work = std::move(due_.begin()->second);
          due_.erase(due_.begin());
          running_ = true;
        } else {
          // The cap stays below INFINITE; a longer delay just wakes early and is worked out again.
          wait = static_cast<DWORD>(std::min<uint64_t>(due - now, 0xFFFFFFFE));
        }
      }
    }
    if (work) {
      work(true);
      // Destroyed before the work counts as returned: what it holds may be the canceller's.
      work = nullptr;
      std::lock_guard<std::mutex> guard(lock_);
      running_ = false;
      workReturned_.notify_all();
      continue;
    }
    // The event stays signalled until a wait takes it, so a Post made since the lock was released
    // still ends this wait.
    WaitForSingleObject(wake_, wait);
  }
}

}  // namespace commserver
