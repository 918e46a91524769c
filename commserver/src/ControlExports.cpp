// The control side of the library (commserver/CommServerControl.h).
#include <algorithm>
#include <cstring>
#include <optional>

#include "LogExport.h"
#include "StandIn.h"
#include "devicesim/NetworkLoader.h"
#include "kpl/base/types.h"

using commserver::StandIn;

namespace {

// Ends both loads: it hands the reason to the caller and the network to the StandIn. A null
// network is passed on too, so the returned status is LoadNetwork's in either case.
uint32_t Loaded(std::unique_ptr<devicesim::Network> network, const std::string& reason, char* error,
                uint32_t errorSize) {
  // A size of 0 must not get through, because errorSize - 1 would wrap round. With size 8, "no
  // network text" is cut to "no netw" and the terminator.
  if (error != nullptr && errorSize != 0) {
    const size_t count = std::min<size_t>(reason.size(), errorSize - 1);
    std::memcpy(error, reason.data(), count);
    error[count] = '\0';
  }
  return StandIn::Instance().LoadNetwork(std::move(network));
}

// The result points into `log`, so the caller must keep that vector alive and unchanged while
// using it.
const commserver::LoggedRequest* Entry(const std::vector<commserver::LoggedRequest>& log, uint32_t index) {
  return index < log.size() ? &log[index] : nullptr;
}

}  // namespace

extern "C" {

KPL_EXPORT uint32_t CsCtl_LoadNetworkText(const char16_t* xml, char* error, uint32_t errorSize) {
  // This preset text is what the caller reads after passing null, since the loader, which could
  // replace it, is then not called.
  std::string reason = "no network text";
  auto network = xml != nullptr ? devicesim::LoadNetworkText(xml, reason) : nullptr;
  return Loaded(std::move(network), reason, error, errorSize);
}

KPL_EXPORT uint32_t CsCtl_LoadNetworkFile(const char16_t* windowsPath, char* error, uint32_t errorSize) {
  std::string reason = "no file name";
  auto network = windowsPath != nullptr ? devicesim::LoadNetworkFile(windowsPath, reason) : nullptr;
  return Loaded(std::move(network), reason, error, errorSize);
}

// Unlike the two loads above, this one gives the caller neither a status nor a reason.
KPL_EXPORT void CsCtl_LoadDefaultNetwork() { StandIn::Instance().LoadNetwork(devicesim::MakeDefaultNetwork()); }

KPL_EXPORT void* CsCtl_Network() { return StandIn::Instance().Network(); }

KPL_EXPORT void CsCtl_SetSigningKey(const uint8_t* key, uint32_t length) {
  StandIn::Instance().SetSigningKey(key, length);
}

KPL_EXPORT uint32_t CsCtl_AddFault(const CsFault* fault) {
  // A null fault answers 1 without reaching the StandIn.
  return fault != nullptr ? StandIn::Instance().AddFault(*fault) : 1;
}
KPL_EXPORT void CsCtl_ClearFaults() { StandIn::Instance().ClearFaults(); }
KPL_EXPORT void CsCtl_SetInitAnswer(uint32_t status) { StandIn::Instance().SetInitAnswer(status); }
KPL_EXPORT void CsCtl_SetCloseDtsaAnswer(uint32_t status) { StandIn::Instance().SetCloseDtsaAnswer(status); }
KPL_EXPORT void CsCtl_SetOpenState(uint32_t state) { StandIn::Instance().SetOpenState(state); }
// Switches cross the C interface as uint32_t, and any value other than 0 turns them on.
KPL_EXPORT void CsCtl_SetSynchronous(uint32_t on) { StandIn::Instance().SetSynchronous(on != 0); }
KPL_EXPORT void CsCtl_RetireTargets() { StandIn::Instance().RetireTargets(); }
KPL_EXPORT void CsCtl_SetIncompleteTargets(uint32_t on) { StandIn::Instance().SetIncompleteTargets(on != 0); }
KPL_EXPORT void CsCtl_ThrowOnNextTarget() { StandIn::Instance().ThrowOnNextTarget(); }
KPL_EXPORT void CsCtl_HoldDriverOpen(uint32_t driverId) { StandIn::Instance().HoldDriverOpen(driverId); }
KPL_EXPORT void CsCtl_HoldCompletions(uint32_t on) { StandIn::Instance().HoldCompletions(on != 0); }

KPL_EXPORT void CsCtl_GetCounters(CsCounters* counters) {
  if (counters != nullptr) *counters = StandIn::Instance().Counters();
}

// The log is asked for anew in each call, so this count may be out of date by the time an index is
// used. An index past the end is harmless: CsCtl_GetRequest then answers 1 and
// CsCtl_GetRequestBytes 0.
KPL_EXPORT uint32_t CsCtl_RequestCount() { return static_cast<uint32_t>(StandIn::Instance().Log().size()); }

KPL_EXPORT uint32_t CsCtl_GetRequest(uint32_t index, CsLoggedRequest* request) {
  // Held in a local so that the entry pointer stays valid until the header has been copied out.
  const auto log = StandIn::Instance().Log();
  const auto* entry = Entry(log, index);
  if (entry == nullptr || request == nullptr) return 1;
  *request = entry->header;
  return 0;
}

KPL_EXPORT uint32_t CsCtl_GetRequestBytes(uint32_t index, uint32_t part, uint8_t* buffer, uint32_t size) {
  const auto log = StandIn::Instance().Log();
  const auto* entry = Entry(log, index);
  // An empty part also gives 0, so a caller that must tell the two apart asks CsCtl_GetRequest
  // whether the index exists.
  if (entry == nullptr || part > kCsPartReply) return 0;
  // The order must match the part numbers, with the reply at kCsPartReply, the highest one let
  // through above.
  const commserver::Bytes* parts[] = {&entry->route, &entry->path, &entry->data, &entry->reply};
  const commserver::Bytes& bytes = *parts[part];
  // At most `size` bytes are copied, but the full length is returned: a 40-byte part with size 16
  // copies 16 and returns 40. A null buffer therefore serves to ask for the length first.
  if (buffer != nullptr && !bytes.empty()) std::memcpy(buffer, bytes.data(), std::min<size_t>(size, bytes.size()));
  return static_cast<uint32_t>(bytes.size());
}

KPL_EXPORT void CsCtl_ClearRequestLog() { StandIn::Instance().ClearLog(); }

KPL_EXPORT int32_t CsCtl_ExportRequestLog(const char* folder) {
  return folder != nullptr ? commserver::ExportLog(StandIn::Instance().Log(), folder) : -1;
}

KPL_EXPORT void CsCtl_SetBlockReplyEndless(uint32_t on) { StandIn::Instance().SetBlockReplyEndless(on != 0); }
KPL_EXPORT void CsCtl_ScriptBlockReply(const uint8_t* reply, uint32_t length) {
  // A null pointer stands for an empty reply, whatever the length says.
  StandIn::Instance().ScriptBlockReply(reply != nullptr ? commserver::Bytes(reply, reply + length) : commserver::Bytes{});
}
KPL_EXPORT void CsCtl_SetBlockAnswerData(const uint8_t* data, uint32_t length, uint32_t on) {
  // The optional keeps two cases apart: left unset, no fixed answer is in force, while a set but
  // empty value is an answer without data. With `on` 0, data and length are ignored.
  std::optional<commserver::Bytes> answer;
  if (on != 0) answer = data != nullptr ? commserver::Bytes(data, data + length) : commserver::Bytes{};
  StandIn::Instance().SetBlockAnswerData(std::move(answer));
}
KPL_EXPORT uint32_t CsCtl_GetBlockRequest(uint32_t index, uint8_t* buffer, uint32_t size) {
  const commserver::Bytes request = StandIn::Instance().BlockRequest(index);
  if (buffer != nullptr) std::memcpy(buffer, request.data(), std::min<size_t>(size, request.size()));
  return static_cast<uint32_t>(request.size());
}

KPL_EXPORT uint32_t CsCtl_Reset() { return StandIn::Instance().Reset(); }

}  // extern "C"
