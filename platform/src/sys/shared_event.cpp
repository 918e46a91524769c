// Named events shared by the user's processes. The state lives in a small segment of the object namespace;
// a setter rings the segment's bell (a futex word), and in each process that holds the event a watcher
// thread that hears the bell wakes the local waiters, who then test the state again.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "kpl/base/errors.h"
#include "sys/clock.h"
#include "sys/event_object.h"
#include "sys/object_namespace.h"
#include "sys/shared_segment.h"

namespace kpl::sync {
namespace {

constexpr uint32_t kEventMagic = 0x4B504C45;  // "KPLE"

// The segment's layout. Every process reads it as outside input: a record that is not an event's is refused.
struct SharedEventRecord {
  std::atomic<uint32_t> magic;
  std::atomic<uint32_t> manualReset;  // 0 or 1
  std::atomic<uint32_t> signalled;    // 0 or 1
  std::atomic<uint32_t> bell;         // moves on at every change that may release a waiter
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

void RingBell(SharedEventRecord& record) {
  record.bell.fetch_add(1, std::memory_order_release);
  Futex(&record.bell, FUTEX_WAKE, INT_MAX);  // shared futex: the waiters of every process
}

class SharedEventObject final : public EventBase {
 public:
  explicit SharedEventObject(std::unique_ptr<named::SharedSegment> segment)
      : segment_(std::move(segment)), record_(*static_cast<SharedEventRecord*>(segment_->bytes())) {
    watcher_ = std::thread([this] { Watch(); });
  }
  ~SharedEventObject() override {
    stop_.store(true);
    RingBell(record_);
    watcher_.join();
  }

  bool IsSignalledFor(const ThreadObject&) const override {
    return record_.signalled.load(std::memory_order_acquire) != 0;
  }
  bool Acquire(ThreadObject&) override {
    if (!manualReset()) record_.signalled.store(0, std::memory_order_release);
    return false;
  }
  // Another process may take an auto-reset event between a test and a take: take it in one step.
  bool TryAcquire(ThreadObject&, bool& abandoned) override {
    abandoned = false;
    if (manualReset()) return record_.signalled.load(std::memory_order_acquire) != 0;
    uint32_t expected = 1;
    return record_.signalled.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
  }
  bool SharedAcrossProcesses() const override { return true; }

  void Set() override {
    record_.signalled.store(1, std::memory_order_release);
    RingBell(record_);
    WakeWaiters();
  }
  void Reset() override { record_.signalled.store(0, std::memory_order_release); }

 private:
  bool manualReset() const { return record_.manualReset.load(std::memory_order_relaxed) != 0; }

  // Hears the bell until the object goes; each ring wakes the local waiters.
  void Watch() {
    for (;;) {
      const uint32_t heard = record_.bell.load(std::memory_order_acquire);
      if (stop_.load()) return;
      {
        std::lock_guard<std::mutex> guard(clock::DispatcherLock());
        WakeWaiters();
      }
      Futex(&record_.bell, FUTEX_WAIT, heard);  // returns at once when the bell has moved since
    }
  }

  std::unique_ptr<named::SharedSegment> segment_;
  SharedEventRecord& record_;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

bool IsEventRecord(const named::SharedSegment& segment) {
  if (segment.size() < sizeof(SharedEventRecord)) return false;
  const auto& record = *static_cast<const SharedEventRecord*>(segment.bytes());
  return record.magic.load() == kEventMagic && record.manualReset.load() <= 1 && record.signalled.load() <= 1;
}

}  // namespace

std::shared_ptr<EventBase> OpenSharedEvent(std::u16string_view name, bool create, bool manualReset, bool initialState,
                                           bool& existed) {
  existed = false;
  std::string path;
  if (DWORD err = named::ObjectPath("event", name, path)) {
    SetLastError(err);
    return nullptr;
  }
  auto initialise = [&](void* bytes) {
    auto* record = new (bytes) SharedEventRecord{};
    record->manualReset.store(manualReset ? 1 : 0);
    record->signalled.store(initialState ? 1 : 0);
    record->magic.store(kEventMagic);
  };
  named::SharedSegment::Opened opened =
      named::SharedSegment::Open(path, create ? sizeof(SharedEventRecord) : 0, initialise);
  if (!opened.segment) {
    SetLastError(opened.error);
    return nullptr;
  }
  if (!IsEventRecord(*opened.segment)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  existed = opened.existed;
  return std::make_shared<SharedEventObject>(std::move(opened.segment));
}

}  // namespace kpl::sync
