#include "Completer.h"

#include <vector>

#include "kpl/base/kernel.h"
#include "kpl/sys/clock.h"
#include "kpl/sys/sync.h"

namespace commserver {

Completer::Completer() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

Completer::~Completer() {
  CancelAll();
  CloseHandle(wake_);
}

void Completer::Post(uint64_t delayMs, Work work) {
  std::lock_guard<std::mutex> guard(lock_);
  const uint64_t due = delayMs == kNever ? kNever : GetTickCount64() + delayMs;
  due_.emplace(due, std::move(work));
  retiring_ = false;
  // A thread that ended by itself holds no lock any more, so it is joined here at once.
  if (ended_ && thread_.joinable()) thread_.join();
  if (!thread_.joinable()) {
    stopping_ = false;
    ended_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  SetEvent(wake_);
}

void Completer::CancelAll() {
  std::multimap<uint64_t, Work> left;
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
    std::lock_guard<std::mutex> guard(lock_);
    retiring_ = true;
    left.swap(due_);
  } else {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
      SetEvent(wake_);
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> guard(lock_);
    left.swap(due_);
    stopping_ = false;
    retiring_ = false;
    ended_ = false;
  }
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
      if (stopping_ || (retiring_ && due_.empty())) {
        retiring_ = false;
        ended_ = true;
        return;
      }
      if (!due_.empty() && due_.begin()->first != kNever) {
        const uint64_t now = GetTickCount64();
        const uint64_t due = due_.begin()->first;
        if (due <= now) {
          work = std::move(due_.begin()->second);
          due_.erase(due_.begin());
          running_ = true;
        } else {
          wait = static_cast<DWORD>(std::min<uint64_t>(due - now, 0xFFFFFFFE));
        }
      }
    }
    if (work) {
      work(true);
      std::lock_guard<std::mutex> guard(lock_);
      running_ = false;
      continue;
    }
    WaitForSingleObject(wake_, wait);
  }
}

}  // namespace commserver
