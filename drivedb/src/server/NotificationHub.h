// The notifier's side of the server: the registrations of the notifier objects (callback, context, advised
// instances, status-update instances, started flag), one queue of notifications, and the notifier thread that
// delivers them in order. Callbacks run only on that thread, never inside a call of the server's objects, and
// with no lock held. The hub has a lock of its own, always taken after the server lock, never before it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbTesting.h"

namespace drivedb {

struct QueuedNotification {
  LONG si = 0;
  LONG type = 0;
  bool status = false;  // a device status record: goes to the registrations with the status updates of `si`
  std::vector<test::NotificationRecord> records;
};

class NotificationHub {
 public:
  NotificationHub() = default;
  ~NotificationHub();
  NotificationHub(const NotificationHub&) = delete;
  NotificationHub& operator=(const NotificationHub&) = delete;

  // Registration `id` (the notifier object's id) with its first advised instance; the thread starts with the
  // first registration. False when the object is registered already.
  bool Register(uint32_t id, intptr_t context, QXNotifyCallback callback, LONG firstSi);
  // Forgets the registration: no callback for it starts after this. False when it was not registered.
  bool Unregister(uint32_t id);
  // Waits until no callback of the registration runs (at once when called from a callback itself).
  void WaitUntilIdle(uint32_t id);
  bool IsRegistered(uint32_t id) const;
  // False when the registration does not exist (or, for a removal, does not advise the instance).
  bool Advise(uint32_t id, LONG si, bool advise);
  bool SetStarted(uint32_t id, bool started);
  bool StatusUpdates(uint32_t id, LONG si, bool on);

  // Whether a started registration advises the instance (has its status updates on, for a status record).
  bool Wanted(LONG si, bool status) const;
  void Queue(QueuedNotification notification);
  int Deliver();
  void SetAutoDeliver(bool automatic);
  int Pending() const;
  void SetEcho(bool echo);
  bool Echo() const;
  std::vector<LONG> AdvisedInstances() const;
  // Drops what is queued; automatic delivery off, echo on. Registrations stay (their objects live on).
  void Reset();

 private:
  struct Registration {
    intptr_t context = 0;
    QXNotifyCallback callback = nullptr;
    std::multiset<LONG> advised;
    std::set<LONG> statusHosts;
    bool started = false;
  };
  // The started registrations that advise each instance, and that have each instance's status updates on, kept
  // as the registrations change: a write's echo asks whether anyone wants it, and a process holds one
  // registration per drive model it ever made.
  using Wanting = std::map<LONG, std::set<uint32_t>>;
  static void Want(Wanting& wanting, LONG si, uint32_t id, bool wanted);
  void WantAll(uint32_t id, const Registration& registration, bool wanted);
  void Run();
  // One notification to each registration that wants it, the lock released around every callback.
  void DeliverOne(std::unique_lock<std::mutex>& lock, const QueuedNotification& notification);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, Registration> registrations_;
  Wanting advisedBy_;
  Wanting statusBy_;
  std::deque<QueuedNotification> queue_;
  uint64_t queued_ = 0;
  uint64_t delivered_ = 0;
  uint64_t deliverUpTo_ = 0;
  uint64_t callbacks_ = 0;
  bool autoDeliver_ = false;
  bool echo_ = true;
  bool stopping_ = false;
  uint32_t running_ = 0;  // the registration whose callback runs now
  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace drivedb
