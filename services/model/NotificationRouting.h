// How the drive database server's notifications reach a drive model. The notifier calls back on a thread of
// its own while the model belongs to the user-interface thread, and a model may be destroyed while a
// notification is on its way. So the callback's context is a key, never a pointer: a process-wide table of
// live models maps it, under a lock, to the model's inbox and hidden window. The callback copies what it was
// given into the inbox and posts a wake-up to the window; the model's thread then takes the copies and runs the
// handlers. A model leaves the table before anything of it is released, so a late notification reaches nothing.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "drivedb/DriveDb.h"
#include "kpl/afx.h"

class CDriveInterface;

namespace drive_model {

// One record of a notification, copied out of the notifier's records.
struct NotificationRecordCopy {
  int nId = 0;  // parameter number, link sink, process display entry, or -1 for the device status
  int nValue = 0;
  int nLinkSource = 0;
  CString csText1;
  CString csText2;
};

struct NotificationCopy {
  int nSchemaInstance = 0;
  int nType = 0;
  std::vector<NotificationRecordCopy> records;
};

// The most records one notification may carry; a larger count is taken for a corrupted call.
inline constexpr int32_t kMaxNotificationRecords = 4096;

// Copies the callback's arguments: false, nothing copied, for a count below 0 or above the limit, or for
// records missing while the count says there are some.
bool CopyNotification(int32_t nSchemaInstance, int32_t nType, int32_t nCount, const QXNotifyRecord* pRecords,
                      NotificationCopy* pCopy);

// What the model's thread does with a notification.
enum class NotificationAction {
  kIgnore,
  kDeviceStatus,     // the first record: id -1, the status value, "FDBK" and the feedback text
  kParameterValues,  // every record: parameter number and value
  kLinkValues,       // every record: sink and source
  kRefresh,
  kUserText,         // the first record's first text
  kProcessDisplay,   // the first record's id
};
NotificationAction ActionOf(const NotificationCopy& notification);
// The parameter-update kind of a parameter notification: 1 for the second kind (type 21), else 0.
int ParameterKindOf(const NotificationCopy& notification);

// A model's queue of copies: filled on the notifier's thread, emptied on the model's.
class NotificationInbox {
 public:
  void Push(NotificationCopy notification);
  std::deque<NotificationCopy> TakeAll();
  size_t Size() const;

 private:
  mutable std::mutex m_lock;
  std::deque<NotificationCopy> m_pending;
};

// The message that wakes the model's hidden window.
inline constexpr UINT kNotificationsArrived = WM_APP + 0x129;

// Enters a live model: its inbox and the window to wake. The key is never 0 and never reused.
intptr_t RegisterLiveModel(std::shared_ptr<NotificationInbox> inbox, HWND hWindow);
// Takes the model out of the table; once this returns, nothing new reaches its inbox.
void UnregisterLiveModel(intptr_t nKey);
// The callback's road: the copy into the inbox of the live model of the key and its window woken; false when
// the key names no live model.
bool RouteToLiveModel(intptr_t nKey, NotificationCopy notification);

// The hidden window on the calling thread whose wake-ups make `pModel` run its posted notifications; null when
// it cannot be made.
HWND CreateNotificationWindow(CDriveInterface* pModel);

}  // namespace drive_model
