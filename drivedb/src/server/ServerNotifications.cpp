// What the server tells its notifier: the echoes of writes, the changes made on the device side of a bound
// instance, the device status records, and the test control of the queue.
#include "core/Text.h"
#include "server/Server.h"

namespace drivedb {
namespace {

// Turns writes, device changes and test requests into QueuedNotification entries and hands them to
// the notification hub, which keeps the queue. Echoes, device changes and status records are
// queued only if the hub says the instance is wanted, while the test control queues without
// asking. A device change is matched to instances by binding path, and status changes take a
// second step that reads the device afresh.
constexpr LONG kParameterValues = 1;
constexpr LONG kSecondKindValues = 21;
constexpr LONG kLinkValues = 2;
constexpr LONG kDeviceReplaced = 8;
constexpr LONG kUserText = 9;
constexpr LONG kProcessDisplay = 19;
constexpr LONG kUserTextId = 14;

}  // namespace

void Server::EchoWrite(LONG si, LONG type, test::NotificationRecord record) {
  // Checked at the time of the write: a write made while echoes are off is dropped, and turning
  // them on later does not bring it back.
  if (!notifications_.Echo() || !notifications_.Wanted(si, false)) return;
  notifications_.Queue(QueuedNotification{si, type, false, {std::move(record)}});
}

void Server::QueueDeviceStatus(LONG hostSi) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const SchemaInstance* host = model_.Find(hostSi);
  devicesim::Network* network = Network();
  if (host == nullptr || host->binding.empty() || network == nullptr || !notifications_.Wanted(hostSi, true))
    return;
  uint32_t word = 0;
  // A failed read queues nothing, so a zero status word in a record was really read.
  if (network->ReadStatusWord(host->binding, word) != devicesim::Status::Ok) return;
  std::u16string feedback;
  network->Inspect(host->binding, [&](const devicesim::Device& device) { feedback = device.feedbackText; });
  notifications_.Queue(QueuedNotification{
      hostSi, kParameterValues, true, {test::NotificationRecord{-1, static_cast<LONG>(word), 0, u"FDBK", feedback}}});
}

void Server::OnDeviceChange(const devicesim::Change& change) {
  // Status changes are only collected under the lock and queued after the loop. QueueDeviceStatus
  // looks each number up again, so an instance gone by then is skipped.
  std::vector<LONG> statusHosts;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const SchemaInstance* instance : model_.Instances()) {
      // Several instances may be bound to one path, and each gets its own notification.
      if (instance->binding != change.path || instance->database == nullptr) continue;
      const LONG si = instance->number;
      const LONG id = change.id;
      const LONG value = static_cast<LONG>(change.value);
      QueuedNotification notification{si, 0, false, {}};
      switch (change.kind) {
        case devicesim::ChangeKind::Parameter:
          notification.type = instance->Templ().NotificationType(instance->identity.config, false, id);
          notification.records.push_back({id, value, 0, {}, {}});
          break;
        case devicesim::ChangeKind::VirtualParameter:
          notification.type = kSecondKindValues;
          notification.records.push_back({id, value, 0, {}, {}});
          break;
        case devicesim::ChangeKind::LinkSource:
          notification.type = kLinkValues;
          // The value goes in the third field here, not the second: id 41 with value 7 gives {41,
          // 0, 7}, where a parameter gives {41, 7, 0}.
          notification.records.push_back({id, 0, value, {}, {}});
          break;
        case devicesim::ChangeKind::Text: {
          // This continue moves on to the next instance, so a change of another text queues
          // nothing.
          if (id != kUserTextId) continue;
          std::u16string text;
          network_->Inspect(change.path, [&](const devicesim::Device& device) {
            // A text the device no longer has is reported as empty.
            if (auto it = device.texts.find(id); it != device.texts.end()) text = it->second;
          });
          notification.type = kUserText;
          notification.records.push_back({0, 0, 0, text, {}});
          break;
        }
        case devicesim::ChangeKind::ProcessDisplay:
          notification.type = kProcessDisplay;
          notification.records.push_back({id, 0, 0, {}, {}});
          break;
        case devicesim::ChangeKind::Replaced:
          // The device is another one now: the online tree built from it must be refreshed.
          notification.type = kDeviceReplaced;
          break;
        case devicesim::ChangeKind::StatusWord:
        case devicesim::ChangeKind::FeedbackText:
          statusHosts.push_back(si);
          continue;
        default:
          continue;
      }
      if (notifications_.Wanted(si, false)) notifications_.Queue(std::move(notification));
    }
  }
  for (const LONG host : statusHosts) QueueDeviceStatus(host);
}

void Server::QueueNotification(LONG si, LONG type, std::vector<test::NotificationRecord> records) {
  // Neither Wanted nor the echo switch is asked here.
  notifications_.Queue(QueuedNotification{si, type, false, std::move(records)});
}

int Server::Deliver() { return notifications_.Deliver(); }

void Server::SetAutoDeliver(bool automatic) { notifications_.SetAutoDeliver(automatic); }

int Server::PendingCount() const { return notifications_.Pending(); }

void Server::SetEcho(bool echo) { notifications_.SetEcho(echo); }

std::vector<LONG> Server::AdvisedInstances() const { return notifications_.AdvisedInstances(); }

}  // namespace drivedb
