// The simulated network's reading and writing of CIP bytes: route paths (port segments), request paths (logical
// class, instance and attribute segments) and Message Router replies. Every read is bounded by the span it
// is given; anything it does not understand is refused, never guessed.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "devicesim/Network.h"

namespace devicesim {

// The hops of a route path; nullopt when a byte is not a port segment or a segment runs past the end.
std::optional<std::vector<RouteHop>> DecodeRoute(std::span<const uint8_t> route);

// Class, instance and optional attribute of a request path (the path bytes, without the size byte); nullopt for
// any other form (a missing class or instance, segments out of order, an unknown segment, a cut-off one).
struct RequestPath {
  uint16_t classId = 0;
  uint32_t instance = 0;
  bool hasAttribute = false;
  uint16_t attribute = 0;
};
std::optional<RequestPath> DecodeRequestPath(std::span<const uint8_t> path);

// {service | 0x80, 0, general status, extended words, extended status (LE), data}.
Bytes EncodeReply(uint8_t service, const CipAnswer& answer);
// The reverse, for scripted raw replies; nullopt when shorter than its header says.
std::optional<CipAnswer> DecodeReply(std::span<const uint8_t> reply);

}  // namespace devicesim
