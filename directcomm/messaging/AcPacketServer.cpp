// The packet server the splice creates, and the signing policy of packet servers.
#include <new>

#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "messaging/LayerStart.h"
#include "messaging/PacketServer.h"
#include "messaging/ResultCodes.h"
#include "transport/DisplayOptions.h"

namespace {

constexpr HRESULT kNoPolicyEntry = KPL_HR(0x00042035);
constexpr WORD kHighestPolicyClass = 1279;
constexpr WORD kRouterClass = 2;
constexpr DWORD kRouterInstance = 1;

}  // namespace

void TzASAAcPacketServer::ResetFragmentation() {
  ExchangeSessionFlag(0);
  TzASAPacketServer::ResetFragmentation();
}

HRESULT CreateAcPacketServer(TzASAAcPacketServer** out, TzPacketServerOwner* owner) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (GetTzOnlineStartCount() == 0) return TzE_NOTINITIALIZED;
  auto* server = new (std::nothrow) TzASAAcPacketServer;
  if (server == nullptr) return E_OUTOFMEMORY;
  server->SetRevisionCheck(true);
  *out = server;
  server->SetOwner(owner);
  AsConfigBlock copy{};
  {
    AsLockGuard libraryData;
    if (!libraryData.Held()) return E_OUTOFMEMORY;
    copy = *as_GetDefaultConfiguration();
  }
  return server->TakeConfigCopy(&copy);
}

// The policy table is filled by no part of the layer yet: apart from the requests that are always signed, no
// class has an entry, and nothing else is signed.
HRESULT TzMessageRouterServices::LookupSigningPolicy(DWORD* sign, BYTE service, WORD classId, DWORD instance) const {
  if (sign == nullptr) return E_INVALIDARG;
  *sign = 0;
  if (classId == 0 || classId > kHighestPolicyClass) return E_INVALIDARG;
  if (classId == kRouterClass && instance == kRouterInstance && (service == 0x0A || service == 0x33 || service == 0x34)) {
    *sign = 1;
    return S_OK;
  }
  return kNoPolicyEntry;
}
