#include "model/NotificationRouting.h"

#include <map>
#include <new>
#include <utility>

#include "model/DriveInterface.h"

namespace drive_model {
namespace {

CString TextOf(BSTR text) {
  return text != nullptr ? CString(text, static_cast<int>(SysStringLen(text))) : CString();
}

struct LiveModel {
  std::shared_ptr<NotificationInbox> inbox;
  HWND hWindow = nullptr;
};

// The table of live models; its lock is held only for lookups and for putting a copy into an inbox.
struct LiveModels {
  std::mutex lock;
  std::map<intptr_t, LiveModel> models;
  intptr_t nextKey = 1;
};

// Built in place and never destroyed, so that models destroyed at exit still find it; it owns no memory once
// every model has unregistered, so a library unloaded after its last model leaves nothing behind.
LiveModels& Table() {
  alignas(LiveModels) static unsigned char storage[sizeof(LiveModels)];
  static LiveModels* const table = new (storage) LiveModels;
  return *table;
}

constexpr char16_t kWindowClass[] = u"KplDriveModelNotifications";

LRESULT CALLBACK NotificationWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kNotificationsArrived) {
    auto* model = reinterpret_cast<CDriveInterface*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (model != nullptr) model->RunPostedNotifications();
    return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

}  // namespace

bool CopyNotification(int32_t nSchemaInstance, int32_t nType, int32_t nCount, const QXNotifyRecord* pRecords,
                      NotificationCopy* pCopy) {
  if (pCopy == nullptr || nCount < 0 || nCount > kMaxNotificationRecords || (nCount > 0 && pRecords == nullptr))
    return false;
  NotificationCopy copy;
  copy.nSchemaInstance = nSchemaInstance;
  copy.nType = nType;
  copy.records.reserve(static_cast<size_t>(nCount));
  for (int32_t i = 0; i < nCount; ++i) {
    const QXNotifyRecord& record = pRecords[i];
    copy.records.push_back(NotificationRecordCopy{record.id, record.value, record.linkSource, TextOf(record.text1),
                                                  TextOf(record.text2)});
  }
  *pCopy = std::move(copy);
  return true;
}

NotificationAction ActionOf(const NotificationCopy& notification) {
  switch (notification.nType) {
    case 1:
    case 21:
      if (!notification.records.empty() && notification.records.front().nId == -1)
        return NotificationAction::kDeviceStatus;
      return NotificationAction::kParameterValues;
    case 2: return NotificationAction::kLinkValues;
    case 8:
    case 13:
    case 14:
    case 15:
    case 17: return NotificationAction::kRefresh;
    case 9: return notification.records.empty() ? NotificationAction::kIgnore : NotificationAction::kUserText;
    case 19: return notification.records.empty() ? NotificationAction::kIgnore : NotificationAction::kProcessDisplay;
    default: return NotificationAction::kIgnore;
  }
}

int ParameterKindOf(const NotificationCopy& notification) { return notification.nType == 21 ? 1 : 0; }

void NotificationInbox::Push(NotificationCopy notification) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_pending.push_back(std::move(notification));
}

std::deque<NotificationCopy> NotificationInbox::TakeAll() {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::exchange(m_pending, {});
}

size_t NotificationInbox::Size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pending.size();
}

intptr_t RegisterLiveModel(std::shared_ptr<NotificationInbox> inbox, HWND hWindow) {
  LiveModels& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const intptr_t key = table.nextKey++;
  table.models[key] = LiveModel{std::move(inbox), hWindow};
  return key;
}

void UnregisterLiveModel(intptr_t nKey) {
  LiveModels& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.models.erase(nKey);
}

bool RouteToLiveModel(intptr_t nKey, NotificationCopy notification) {
  LiveModels& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.models.find(nKey);
  if (it == table.models.end()) return false;
  it->second.inbox->Push(std::move(notification));
  // A wake-up that cannot be posted leaves the copy for the next one.
  PostMessageW(it->second.hWindow, kNotificationsArrived, 0, 0);
  return true;
}

// The class is registered for the whole process, but its window procedure lives in this library, which the host
// may unload and load again at another address: a class an earlier load left behind would send the messages into
// code that is gone, so it is registered anew for this load.
static bool NotificationClassIsOurs() {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  return GetClassInfoExW(nullptr, kWindowClass, &existing) && existing.lpfnWndProc == &NotificationWindowProc;
}

static bool RegisterNotificationClass() {
  if (NotificationClassIsOurs()) return true;
  UnregisterClassW(kWindowClass, nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &NotificationWindowProc;
  wc.lpszClassName = kWindowClass;
  // Another thread of this load may have registered it in between.
  return RegisterClassExW(&wc) != 0 || NotificationClassIsOurs();
}

HWND CreateNotificationWindow(CDriveInterface* pModel) {
  if (!RegisterNotificationClass()) return nullptr;
  HWND hWnd = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (hWnd != nullptr) SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pModel));
  return hWnd;
}

}  // namespace drive_model
