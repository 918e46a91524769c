// The packet helpers the simulator and PCCC channels use for the packet log.
#include "cip/CipConstants.h"
#include "cip/Output.h"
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

BOOL DisplayTransmitPacket(WORD classId, WORD instance, WORD attribute, DWORD address, const BYTE*, DWORD length) {
  // The reply display of the packet log is not part of the layer yet: say so rather than show nothing.
  as_OutputLineF("DisplayTransmitPacket() - reply display not available (class %u, instance %u, attribute %u, "
                 "address 0x%08x, %u bytes)",
                 static_cast<unsigned>(classId), static_cast<unsigned>(instance), static_cast<unsigned>(attribute),
                 static_cast<unsigned>(address), static_cast<unsigned>(static_cast<WORD>(length)));
  return FALSE;
}
