// The notifier and the local status server. A notifier object holds one registration: the caller's callback
// and context, the instances its requests advise, the online hosts whose status updates it wants, and whether
// delivery is started. Unregister, Stop and the object's release wait for a callback of theirs that runs.
#include <cstring>
#include <optional>
#include <vector>

#include "server/ObjectBase.h"

namespace drivedb {
namespace {

// A request record: a 32-bit entry count (1 or 2) and 24-byte entries whose first field is the schema
// instance, little-endian, carried as the raw bytes of a BSTR.
constexpr size_t kEntryOffset = 4;
constexpr size_t kEntrySize = 24;

LONG ReadLong(const BYTE* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[i];
  return static_cast<LONG>(value);
}

// The instances a request names; nothing for a request that is too short, counts no entry or more than two,
// or names an instance of 0 or less.
std::vector<LONG> DecodeRequest(BSTR request) {
  const size_t size = request != nullptr ? SysStringByteLen(request) : 0;
  if (size < kEntryOffset) return {};
  const auto* bytes = reinterpret_cast<const BYTE*>(request);
  const LONG count = ReadLong(bytes);
  if (count < 1 || count > 2 || size < kEntryOffset + static_cast<size_t>(count) * kEntrySize) return {};
  std::vector<LONG> instances;
  for (LONG i = 0; i < count; ++i) {
    const LONG si = ReadLong(bytes + kEntryOffset + static_cast<size_t>(i) * kEntrySize);
    if (si <= 0) return {};
    instances.push_back(si);
  }
  return instances;
}

class ATL_NO_VTABLE CNotifier : public CServerObject<CNotifier, &CLSID_QXDriveNotifier, IQXDriveNotifier> {
  DDB_OBJECT("IQXDriveNotifier", u"QXDriveNotifier Class")

 public:
  void FinalRelease() {
    // A notifier released while registered stops delivering before it goes.
    Server::Instance().notifications().Unregister(id);
    Server::Instance().notifications().WaitUntilIdle(id);
    CServerObject::FinalRelease();
  }

  STDMETHOD(Register)(IUnknown* statusServer, intptr_t context, QXNotifyCallback callback, BSTR request) override {
    DDB_CALL(Out(statusServer), context, callback != nullptr ? "<callback>" : "<null>",
             LONG(SysStringLen(request)));
    if (statusServer == nullptr || callback == nullptr) return call.Finish(E_POINTER);
    const std::vector<LONG> instances = DecodeRequest(request);
    if (instances.empty()) return call.Finish(E_INVALIDARG);
    NotificationHub& hub = Server::Instance().notifications();
    if (!hub.Register(id, context, callback, instances[0])) return call.Finish(E_UNEXPECTED);
    for (size_t i = 1; i < instances.size(); ++i) hub.Advise(id, instances[i], true);
    return call.Finish(S_OK, {instances[0]});
  }

  STDMETHOD(Unregister)() override {
    HRESULT hr = S_OK;
    {
      DDB_CALL();
      hr = call.Finish(Server::Instance().notifications().Unregister(id) ? S_OK : E_UNEXPECTED);
    }
    // Outside the server lock: a running callback may finish whatever it does first.
    Server::Instance().notifications().WaitUntilIdle(id);
    return hr;
  }

  STDMETHOD(AddAdviseReq)(BSTR request) override { return Advise(request, true); }
  STDMETHOD(RemoveAdviseReq)(BSTR request) override { return Advise(request, false); }

  STDMETHOD(Start)() override {
    DDB_CALL();
    return call.Finish(Server::Instance().notifications().SetStarted(id, true) ? S_OK : E_UNEXPECTED);
  }

  STDMETHOD(Stop)() override {
    HRESULT hr = S_OK;
    {
      DDB_CALL();
      hr = call.Finish(Server::Instance().notifications().SetStarted(id, false) ? S_OK : E_UNEXPECTED);
    }
    Server::Instance().notifications().WaitUntilIdle(id);
    return hr;
  }

  STDMETHOD(StartDeviceStatusUpdate)(LONG hostSi) override { return StatusUpdates(hostSi, true); }
  STDMETHOD(StopDeviceStatusUpdate)(LONG hostSi) override { return StatusUpdates(hostSi, false); }

 private:
  // The request's instances, named by the caller's request record; the call log shows them decoded.
  HRESULT Advise(BSTR request, bool advise) {
    const std::vector<LONG> instances = DecodeRequest(request);
    Call call(*this, advise ? "AddAdviseReq" : "RemoveAdviseReq",
              {LONG(SysStringLen(request)), instances.empty() ? LONG{0} : instances[0]});
    if (call.Blocked()) return call.Result();
    if (instances.empty()) return call.Finish(E_INVALIDARG);
    NotificationHub& hub = Server::Instance().notifications();
    if (!hub.IsRegistered(id)) return call.Finish(E_UNEXPECTED);
    for (const LONG si : instances)
      if (!hub.Advise(id, si, advise)) return call.Finish(E_INVALIDARG);
    return call.Finish(S_OK);
  }

  HRESULT StatusUpdates(LONG hostSi, bool on) {
    Call call(*this, on ? "StartDeviceStatusUpdate" : "StopDeviceStatusUpdate", {hostSi});
    if (call.Blocked()) return call.Result();
    NotificationHub& hub = Server::Instance().notifications();
    if (!on) return call.Finish(hub.StatusUpdates(id, hostSi, false) ? S_OK : E_INVALIDARG);
    const SchemaInstance* host = call.model().Find(hostSi);
    // Status updates come from a drive online: a host bound to a device.
    if (host == nullptr || host->parent != 0 || host->binding.empty()) return call.Finish(E_INVALIDARG);
    if (!hub.StatusUpdates(id, hostSi, true)) return call.Finish(E_UNEXPECTED);
    // They begin with the drive's state as it is now.
    Server::Instance().QueueDeviceStatus(hostSi);
    return call.Finish(S_OK);
  }
};

class ATL_NO_VTABLE CStatusServer
    : public CServerObject<CStatusServer, &CLSID_QXDriveStatusServer, IQXDriveStatusServer> {
  DDB_OBJECT("IQXDriveStatusServer", u"QXDriveStatusServer Class")
};

}  // namespace

DDB_REGISTER_OBJECT(CLSID_QXDriveNotifier, CNotifier)
DDB_REGISTER_OBJECT(CLSID_QXDriveStatusServer, CStatusServer)

}  // namespace drivedb
