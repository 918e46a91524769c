// The model's subscription to the drive database server's notifications: the notifier and its local server
// object, the requests of the devices of each tree, the device status updates of the drive online, the online
// state of ModuleCommand 108, and the callback with the handling of what it receives on the model's own thread.
#include <algorithm>

#include "PVComponents/TraceLog.h"
#include "model/ServicesGlobals.h"
#include "model/DriveInterface.h"
#include "model/NotificationRouting.h"

namespace {

// Bits of the notification flags.
constexpr int kRequestsRegistered = 2;
constexpr int kStatusUpdatesStarted = 4;

// The request record: an entry count, then two entries of 24 bytes whose first field is the schema instance.
constexpr size_t kRequestBytes = 52;
constexpr size_t kFirstEntry = 4;

// Messages posted to the drive page's window.
constexpr UINT kDriveStatusUpdate = WM_USER + 0x100;
constexpr UINT kDriveRefresh = WM_USER + 0x101;

// The notifier's methods, by their place in its table behind IUnknown.
IQXDriveNotifier* Notifier(IUnknown* pObject) { return static_cast<IQXDriveNotifier*>(pObject); }

void PutLong(BYTE* pAt, int32_t nValue) {
  const auto value = static_cast<uint32_t>(nValue);
  for (int i = 0; i < 4; ++i) pAt[i] = static_cast<BYTE>(value >> (8 * i));
}

// The request record carried as the raw content of a text of 26 units; null when memory runs out.
BSTR RequestText(const void* pRecord) {
  return SysAllocStringByteLen(static_cast<const char*>(pRecord), static_cast<UINT>(kRequestBytes));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Requests

int CDriveInterface::BuildNotifyRequest(void** ppRequest, int nSchemaInstance) {
  if (ppRequest == nullptr) return 0;
  *ppRequest = nullptr;
  auto* record = static_cast<BYTE*>(CoTaskMemAlloc(kRequestBytes));
  if (record == nullptr) return 0;
  std::fill(record, record + kRequestBytes, BYTE{0});
  PutLong(record, 1);
  PutLong(record + kFirstEntry, nSchemaInstance == 0 ? GetHostSchemaInstance(kTreeWorking) : nSchemaInstance);
  *ppRequest = record;
  return 1;
}

int CDriveInterface::AddUnsolicitedRequests(int nSchemaInstance) {
  if (g_bEnableDA == 0) return 1;
  if (m_pNotifier == nullptr) return 0;
  const int instance = nSchemaInstance == 0 ? GetHostSchemaInstance(kTreeWorking) : nSchemaInstance;
  if (instance <= 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::AddUnsolicitedRequests 01", "ERROR: Invalid Schema Instance: %d", instance);
    return 0;
  }
  void* record = nullptr;
  if (!BuildNotifyRequest(&record, instance)) return 0;
  BSTR request = RequestText(record);
  CoTaskMemFree(record);
  const HRESULT hr = request != nullptr ? Notifier(m_pNotifier)->AddAdviseReq(request) : E_OUTOFMEMORY;
  SysFreeString(request);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::AddUnsolicitedRequests 02", "ERROR: calling AddAdviseReq: %08X SI: %d", hr,
               instance);
    return 0;
  }
  m_nNotificationFlags |= kRequestsRegistered;
  return 1;
}

int CDriveInterface::RemoveUnsolicitedRequests(int nSchemaInstance) {
  if (g_bEnableDA == 0 || m_pNotifier == nullptr) return 1;
  if (nSchemaInstance == 0) return 0;
  if (m_nNotificationFlags != 0) {
    void* record = nullptr;
    if (!BuildNotifyRequest(&record, nSchemaInstance)) return 0;
    BSTR request = RequestText(record);
    CoTaskMemFree(record);
    const HRESULT hr = request != nullptr ? Notifier(m_pNotifier)->RemoveAdviseReq(request) : E_OUTOFMEMORY;
    SysFreeString(request);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::RemoveUnsolicitedRequests 01",
                 "ERROR: calling RemoveAdviseReq: %08X SI: %d", hr, nSchemaInstance);
      return 0;
    }
  }
  m_nNotificationFlags &= ~kRequestsRegistered;
  return 1;
}

int CDriveInterface::RemoveUnsolicitedRequestsForPorts(int nModuleType) {
  for (int port = 1; port < kModelPortCount; ++port) {
    const int instance = GetPortSchemaInstance(port, nModuleType);
    if (instance != 0 && !RemoveUnsolicitedRequests(instance)) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------------------
// The notifier

int CDriveInterface::StartNotifications() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::StartNotifications 01";
  if (g_bEnableDA == 0) return 1;
  if (m_pNotifier != nullptr) return 0;
  // The status server is an in-process object here: any context that serves it is taken.
  if (m_pNotificationServer == nullptr) {
    const HRESULT hr = CoCreateInstance(CLSID_QXDriveStatusServer, nullptr, CLSCTX_ALL, IID_IQXDriveStatusServer,
                                        reinterpret_cast<void**>(&m_pNotificationServer));
    if (FAILED(hr)) {
      m_pNotificationServer = nullptr;
      TRACE_DUMP(1, kTag, "ERROR: creating the notification server: %08X", hr);
      return 0;
    }
  }
  HRESULT hr = CoCreateInstance(CLSID_QXDriveNotifier, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(&m_pNotifier));
  if (FAILED(hr)) {
    m_pNotifier = nullptr;
    TRACE_DUMP(1, u"  --CDriveInterface::StartNotifications 02", "ERROR: creating the notifier: %08X", hr);
    return 0;
  }
  void* record = nullptr;
  if (!BuildNotifyRequest(&record, 0)) return 0;
  BSTR request = RequestText(record);
  CoTaskMemFree(record);

  // The notifier is given a key into the table of live models, never the model itself.
  if (m_nNotificationKey == 0) {
    if (m_hNotificationWindow == nullptr) m_hNotificationWindow = drive_model::CreateNotificationWindow(this);
    if (m_hNotificationWindow == nullptr) {
      SysFreeString(request);
      TRACE_DUMP(1, u"  --CDriveInterface::StartNotifications 05", "ERROR: creating the notification window: %d",
                 static_cast<int>(GetLastError()));
      return 0;
    }
    if (m_pNotificationInbox == nullptr) m_pNotificationInbox = std::make_shared<drive_model::NotificationInbox>();
    m_nNotificationKey = drive_model::RegisterLiveModel(m_pNotificationInbox, m_hNotificationWindow);
  }
  hr = request != nullptr ? Notifier(m_pNotifier)->Register(m_pNotificationServer, m_nNotificationKey,
                                                             &CDriveInterface::NotificationCallback, request)
                          : E_OUTOFMEMORY;
  SysFreeString(request);
  // Requests count as registered, and delivery is started, only once the register has succeeded.
  if (SUCCEEDED(hr)) {
    m_nNotificationFlags |= kRequestsRegistered;
    const HRESULT started = Notifier(m_pNotifier)->Start();
    if (FAILED(started))
      TRACE_DUMP(1, u"  --CDriveInterface::StartNotifications 03", "ERROR: calling Start: %08X", started);
  } else {
    TRACE_DUMP(1, u"  --CDriveInterface::StartNotifications 04", "ERROR: calling Register: %08X", hr);
  }
  m_bNotifierAdvised = 1;
  return 1;
}

int CDriveInterface::StopNotifications() {
  // Out of the table first: a notification on its way from now on reaches nothing.
  if (m_nNotificationKey != 0) {
    drive_model::UnregisterLiveModel(m_nNotificationKey);
    m_nNotificationKey = 0;
  }
  RemoveUnsolicitedRequests(GetHostSchemaInstance(kTreeWorking));
  RemoveUnsolicitedRequestsForPorts(kTreeWorking);
  if (m_bIsOnline) {
    StopDeviceStatusUpdates();
    RemoveUnsolicitedRequests(GetHostSchemaInstance(kTreeOnline));
    RemoveUnsolicitedRequestsForPorts(kTreeOnline);
  }
  if (m_pNotifier != nullptr) {
    // Unregister returns once a callback that runs has returned.
    Notifier(m_pNotifier)->Unregister();
    Notifier(m_pNotifier)->Stop();
    m_pNotifier->Release();
    m_pNotifier = nullptr;
  }
  if (m_pNotificationServer != nullptr) {
    m_pNotificationServer->Release();
    m_pNotificationServer = nullptr;
  }
  if (m_hNotificationWindow != nullptr) {
    DestroyWindow(m_hNotificationWindow);
    m_hNotificationWindow = nullptr;
  }
  m_pNotificationInbox.reset();
  m_bNotifierAdvised = 0;
  return 1;
}

int CDriveInterface::RestartNotifications() {
  if (m_bNotifierAdvised) AddUnsolicitedRequests(0);
  else StartNotifications();
  AddUnsolicitedRequestsForPorts(kTreeWorking);
  return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Device status and the online state

int CDriveInterface::StartDeviceStatusUpdatesL() {
  const int host = GetHostSchemaInstance(kTreeOnline);
  if (host == 0) return 0;
  if (m_nNotificationFlags != 0) m_nNotificationFlags |= kStatusUpdatesStarted;
  else StartNotifications();
  if (m_pNotifier == nullptr) return 1;
  const HRESULT hr = Notifier(m_pNotifier)->StartDeviceStatusUpdate(host);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::StartDeviceStatusUpdatesL 01",
               "ERROR: Failed call to StartDeviceStatusUpdate: %08X SI: %d", hr, host);
    return 0;
  }
  return 1;
}

int CDriveInterface::StopDeviceStatusUpdates() {
  if (m_nNotificationFlags == 0) return 1;
  const int host = GetHostSchemaInstance(kTreeOnline);
  if (host == 0) return 0;
  const HRESULT hr = m_pNotifier != nullptr ? Notifier(m_pNotifier)->StopDeviceStatusUpdate(host) : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::StopDeviceStatusUpdates 01",
               "ERROR: Failed call to StopDeviceStatusUpdate: %08X SI: %d", hr, host);
    return 0;
  }
  m_nNotificationFlags &= ~kStatusUpdatesStarted;
  return 1;
}

int CDriveInterface::SetOnlineStatus(int nOnlineStatus, int bModified) {
  m_nOnlineStatus = nOnlineStatus;
  if (nOnlineStatus == 0) {
    m_bIsOnline = 0;
    return 1;
  }
  SetModified(bModified, kTreeWorking);
  // Whatever was copied from the drive before belongs to the last time online.
  m_pOnlineEchoes.reset();
  m_bOnlineUserTextEcho = 0;
  if (!AddUnsolicitedRequests(GetHostSchemaInstance(kTreeOnline)) || !AddUnsolicitedRequestsForPorts(kTreeOnline) ||
      !StartDeviceStatusUpdatesL())
    return 0;
  m_bIsOnline = 1;
  m_dOnlineTimeStamp = static_cast<double>(GetTickCount64());
  return 1;
}

int CDriveInterface::PostStatusMessage(int nStatus) {
  m_nOnlineUpdateValue = nStatus;
  if (m_hParentWindow == nullptr) return 0;
  return PostMessageW(m_hParentWindow, kDriveStatusUpdate, 0, 0) ? 1 : 0;
}

int CDriveInterface::PostRefreshMessage() {
  if (m_hParentWindow == nullptr) return 0;
  return PostMessageW(m_hParentWindow, kDriveRefresh, 0, 0) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------
// The callback and the handling on the model's thread

void CDriveInterface::NotificationCallback(int32_t, int32_t nSchemaInstance, int32_t nType, int32_t,
                                           intptr_t nContext, int32_t nCount, const QXNotifyRecord* pRecords) {
  drive_model::NotificationCopy copy;
  // A count below 0, or records missing, is not a notification: nothing to copy.
  if (!drive_model::CopyNotification(nSchemaInstance, nType, nCount, pRecords, &copy)) return;
  drive_model::RouteToLiveModel(nContext, std::move(copy));
}

void CDriveInterface::RunPostedNotifications() {
  if (m_pNotificationInbox == nullptr) return;
  // Handlers may start or stop the notifications: the inbox is kept for the whole run.
  const std::shared_ptr<drive_model::NotificationInbox> inbox = m_pNotificationInbox;
  for (const drive_model::NotificationCopy& n : inbox->TakeAll()) {
    switch (drive_model::ActionOf(n)) {
      case drive_model::NotificationAction::kDeviceStatus: {
        const drive_model::NotificationRecordCopy& status = n.records.front();
        PostStatusMessage(status.nValue);
        if (status.csText1 == u"FDBK") SetFeedbackText(status.csText2);
        break;
      }
      case drive_model::NotificationAction::kParameterValues:
        for (const drive_model::NotificationRecordCopy& r : n.records)
          UpdateParameterValue(n.nSchemaInstance, r.nId, r.nValue, drive_model::ParameterKindOf(n));
        break;
      case drive_model::NotificationAction::kLinkValues:
        for (const drive_model::NotificationRecordCopy& r : n.records)
          UpdateLinkValue(n.nSchemaInstance, r.nId, r.nLinkSource);
        break;
      case drive_model::NotificationAction::kRefresh:
        PostRefreshMessage();
        break;
      case drive_model::NotificationAction::kUserText:
        UpdateUserText(n.nSchemaInstance, n.records.front().csText1);
        break;
      case drive_model::NotificationAction::kProcessDisplay:
        UpdateProcessDisplayData(n.nSchemaInstance, n.records.front().nId);
        break;
      case drive_model::NotificationAction::kIgnore:
        break;
    }
  }
}
