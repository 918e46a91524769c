/*
 * Queues notifications and hands them to registered callbacks on one thread of its own. Queue
 * appends, and Run takes from the front once delivery is automatic or Deliver has raised the
 * target, then DeliverOne calls the started registrations that want the instance. One mutex guards
 * all the state and is released around each callback, and one condition variable serves the
 * thread, Deliver and WaitUntilIdle, so each waiter tests its own condition again on waking. The
 * advisedBy_ and statusBy_ indexes hold started registrations only and must change together with
 * the registrations.
 */
#include "server/NotificationHub.h"

#include <algorithm>

namespace drivedb {
namespace {

// The records of one notification as the callback takes them; their texts are freed with it.
class CallbackRecords {
 public:
  // SysAllocStringLen takes the length from the record, so a text with an embedded null character
  // arrives whole.
  explicit CallbackRecords(const std::vector<test::NotificationRecord>& records) {
    records_.reserve(records.size());
    for (const test::NotificationRecord& r : records) {
      records_.push_back(QXNotifyRecord{r.id, r.value, r.linkSource,
                                        SysAllocStringLen(r.text1.data(), static_cast<UINT>(r.text1.size())),
                                        SysAllocStringLen(r.text2.data(), static_cast<UINT>(r.text2.size()))});
    }
  }
  ~CallbackRecords() {
    for (QXNotifyRecord& r : records_) {
      SysFreeString(r.text1);
      SysFreeString(r.text2);
    }
  }
  // A copy would hold the same BSTRs and free them a second time.
  CallbackRecords(const CallbackRecords&) = delete;
  CallbackRecords& operator=(const CallbackRecords&) = delete;

  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  const QXNotifyRecord* Data() const { return records_.empty() ? nullptr : records_.data(); }

 private:
  std::vector<QXNotifyRecord> records_;
};

}  // namespace

// The flag is set under the lock so that the thread cannot miss it between testing its condition
// and going to sleep. The join comes after the lock is released, because Run needs the mutex to
// wake and return. What is still queued is not delivered.
NotificationHub::~NotificationHub() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool NotificationHub::Register(uint32_t id, intptr_t context, QXNotifyCallback callback, LONG firstSi) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second registration under the same id is refused and leaves the first as it was. A new one
  // is not started, so it enters no index until SetStarted.
  if (registrations_.count(id) != 0) return false;
  Registration& registration = registrations_[id];
  registration.context = context;
  registration.callback = callback;
  registration.advised.insert(firstSi);
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { Run(); });
    // The new thread blocks on the mutex held here, so threadId_ is set before any callback can
    // run and be compared with it.
    threadId_ = thread_.get_id();
  }
  return true;
}

bool NotificationHub::Unregister(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = registrations_.find(id);
  if (it == registrations_.end()) return false;
  // The indexes are cleared from the registration's own sets, so this must come before the erase.
  // A callback already running is not waited for; that is the part of WaitUntilIdle.
  if (it->second.started) WantAll(id, it->second, false);
  registrations_.erase(it);
  return true;
}

void NotificationHub::WaitUntilIdle(uint32_t id) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On the notifier thread running_ keeps the id until the callback returns, so waiting there
  // would never end.
  if (std::this_thread::get_id() == threadId_) return;
  changed_.wait(lock, [&] { return running_ != id; });
}

bool NotificationHub::IsRegistered(uint32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registrations_.count(id) != 0;
}

bool NotificationHub::Advise(uint32_t id, LONG si, bool advise) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = registrations_.find(id);
  if (it == registrations_.end()) return false;
  Registration& registration = it->second;
  if (advise) {
    registration.advised.insert(si);
    if (registration.started) Want(advisedBy_, si, id, true);
    return true;
  }
  auto found = registration.advised.find(si);
  if (found == registration.advised.end()) return false;
  // Advises are counted: erasing by iterator removes one entry, erasing by value would remove all
  // equal ones. An instance advised twice and removed once stays advised, and the index lets go
  // only with the last entry.
  registration.advised.erase(found);
  if (registration.started && registration.advised.count(si) == 0) Want(advisedBy_, si, id, false);
  return true;
}

bool NotificationHub::SetStarted(uint32_t id, bool started) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = registrations_.find(id);
  if (it == registrations_.end()) return false;
  if (it->second.started != started) WantAll(id, it->second, started);
  it->second.started = started;
  return true;
}

// Unlike advises these are not counted: switching on twice is undone by switching off once, and a
// further switch off returns false.
bool NotificationHub::StatusUpdates(uint32_t id, LONG si, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = registrations_.find(id);
  if (it == registrations_.end()) return false;
  if (on) it->second.statusHosts.insert(si);
  else if (it->second.statusHosts.erase(si) == 0) return false;
  if (it->second.started) Want(statusBy_, si, id, on);
  return true;
}

void NotificationHub::Want(Wanting& wanting, LONG si, uint32_t id, bool wanted) {
  if (wanted) {
    wanting[si].insert(id);
    return;
  }
  auto found = wanting.find(si);
  if (found == wanting.end()) return;
  found->second.erase(id);
  // An emptied set must go, because Wanted tests only whether the instance has a key.
  if (found->second.empty()) wanting.erase(found);
}

void NotificationHub::WantAll(uint32_t id, const Registration& registration, bool wanted) {
  for (const LONG si : registration.advised) Want(advisedBy_, si, id, wanted);
  for (const LONG si : registration.statusHosts) Want(statusBy_, si, id, wanted);
}

bool NotificationHub::Wanted(LONG si, bool status) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (status ? statusBy_ : advisedBy_).count(si) != 0;
}

void NotificationHub::Queue(QueuedNotification notification) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(notification));
    ++queued_;
  }
  changed_.notify_all();
}

// Waits for what is queued at the time of the call, not for later arrivals. With 5 queued in all
// and 3 delivered the target is 5, and the thread handles two more. The result counts callbacks,
// not notifications, so two notifications to three registrations each give 6.
int NotificationHub::Deliver() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Delivering from a callback would wait for itself.
  if (std::this_thread::get_id() == threadId_) return 0;
  if (!thread_.joinable()) {
    // With no thread nothing has ever registered, so the queue is dropped. Counting it as
    // delivered keeps delivered_ in step with queued_.
    delivered_ += queue_.size();
    queue_.clear();
    return 0;
  }
  const uint64_t callbacksBefore = callbacks_;
  deliverUpTo_ = std::max(deliverUpTo_, queued_);
  const uint64_t target = deliverUpTo_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return delivered_ >= target || stopping_; });
  return static_cast<int>(callbacks_ - callbacksBefore);
}

void NotificationHub::SetAutoDeliver(bool automatic) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    autoDeliver_ = automatic;
  }
  changed_.notify_all();
}

// A notification being delivered has already left the queue and is not counted.
int NotificationHub::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(queue_.size());
}

void NotificationHub::SetEcho(bool echo) {
  std::lock_guard<std::mutex> lock(mutex_);
  echo_ = echo;
}

bool NotificationHub::Echo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return echo_;
}

// Includes registrations that are not started, and an instance appears once per advise, so
// duplicates are kept.
std::vector<LONG> NotificationHub::AdvisedInstances() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<LONG> instances;
  for (const auto& [id, registration] : registrations_)
    instances.insert(instances.end(), registration.advised.begin(), registration.advised.end());
  std::sort(instances.begin(), instances.end());
  return instances;
}

void NotificationHub::Reset() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Dropped entries count as delivered; otherwise a Deliver waiting for them would never reach
    // its target.
    delivered_ += queue_.size();
    queue_.clear();
    autoDeliver_ = false;
    echo_ = true;
  }
  changed_.notify_all();
}

void NotificationHub::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      return stopping_ || (!queue_.empty() && (autoDeliver_ || delivered_ < deliverUpTo_));
    });
    if (stopping_) return;
    // Taken out of the queue before delivery, since the queue may grow or be cleared while a
    // callback runs without the lock.
    const QueuedNotification notification = std::move(queue_.front());
    queue_.pop_front();
    DeliverOne(lock, notification);
    // Counted only after the callbacks have returned, so Deliver does not come back while one is
    // running.
    ++delivered_;
    changed_.notify_all();
  }
}

void NotificationHub::DeliverOne(std::unique_lock<std::mutex>& lock, const QueuedNotification& notification) {
  // In the order of the registrations' ids, as they are kept.
  const Wanting& wanting = notification.status ? statusBy_ : advisedBy_;
  const auto wanted = wanting.find(notification.si);
  if (wanted == wanting.end()) return;
  // The ids are copied because a callback may change the index while the lock is released.
  const std::vector<uint32_t> targets(wanted->second.begin(), wanted->second.end());
  const CallbackRecords records(notification.records);
  for (const uint32_t id : targets) {
    // A registration removed or stopped meanwhile gets nothing more.
    auto it = registrations_.find(id);
    if (it == registrations_.end() || !it->second.started) continue;
    const QXNotifyCallback callback = it->second.callback;
    const intptr_t context = it->second.context;
    // Set before the lock is released, so that WaitUntilIdle cannot overlook this callback.
    // Callback and context were copied above because the registration may be erased meanwhile.
    running_ = id;
    ++callbacks_;
    lock.unlock();
    callback(0, notification.si, notification.type, 0, context, records.Count(), records.Data());
    lock.lock();
    running_ = 0;
    changed_.notify_all();
  }
}

}  // namespace drivedb
