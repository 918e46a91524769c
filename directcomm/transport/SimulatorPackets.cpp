// The packet helpers the simulator and PCCC channels use for the packet log.
#include "cip/CipConstants.h"
#include "cip/ReplyDisplay.h"
#include "cip/RequestPath.h"
#include "cip/ServiceTable.h"
#include "transport/SimulatorTransports.h"

namespace {
// Internal codes from here on are not the layer's own services.
constexpr WORD kFirstForeignInternalCode = 1978;
}  // namespace

WORD GetInternalServiceCode(const BYTE* packet, size_t length) {
  WORD classId = 0;
  WORD instance = 0;
  // The packet's own service goes with the class of its own path: an Unconnected Send names the embedded
  // request's target, but the packet itself is addressed to the Connection Manager.
  if (as_GetRequestTarget(packet, length, &classId, &instance) != 0) classId = cip::class_id::kConnectionManager;
  const WORD code = as_GetPacketInternalService(classId, packet, length, nullptr);
  return code != 0 && code < kFirstForeignInternalCode ? code : 0;
}

BOOL DisplayTransmitPacket(WORD classId, WORD instance, WORD attribute, DWORD address, const BYTE* data,
                           DWORD length) {
  cm_DisplayServiceReply(classId, instance, attribute, address, data, static_cast<WORD>(length));
  return TRUE;
}
