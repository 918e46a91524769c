// Signed requests on a connection, as a device that was given a key sees them: the trailer (a 32-bit count
// above the connection's last, then the keyed hash of everything before it) is checked, the request it
// carries is taken out, and the reply is signed with the request's count.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "CipCodec.h"

namespace commserver {

inline constexpr size_t kTrailerBytes = 24;

// The signed services: the envelope (0x36), the signed Block Command (0x37) and the re-coded Multiple Service
// Packet (0x38), Large Write (0x39) and Large Read (0x3A).
bool IsSignedService(uint8_t service);

// The count of a request (service, path size byte, path, data) whose trailer holds under the key with a count
// above `lastCount`; nullopt otherwise.
std::optional<uint32_t> CheckSignedRequest(std::span<const uint8_t> key, std::span<const uint8_t> request,
                                           uint32_t lastCount);

// The request a signed one carries, its trailer left off; nullopt when it is not well formed.
struct InnerRequest {
  uint8_t service = 0;
  Bytes path;  // without the size byte
  Bytes data;
  bool enveloped = false;  // the reply goes back in the envelope's
  bool blockCommand = false;
};
std::optional<InnerRequest> UnwrapSignedRequest(std::span<const uint8_t> request);

// The envelope's answer around the reply of the request it carried.
devicesim::CipAnswer EnvelopeAnswer(uint8_t innerService, const devicesim::CipAnswer& inner);

// Appends the count and the keyed hash of the reply as the caller rebuilds it ({service | 0x80, 0, status,
// extended size, extended status, data, count}) to the answer's data.
void SignAnswer(std::span<const uint8_t> key, uint8_t service, devicesim::CipAnswer& answer, uint32_t count);
// Appends the count and the keyed hash of everything before it to an encoded reply.
void SignReplyBytes(std::span<const uint8_t> key, Bytes& reply, uint32_t count);

}  // namespace commserver
