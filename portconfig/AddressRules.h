// Which IP settings the port configuration page writes to the drive model: an address, subnet mask or gateway
// that no drive can use is kept on the page and not written. Each value is judged with the page's other two
// fields as they stand.
#pragma once
#include <array>
#include <cstdint>

namespace portconfig {

// The four octets of an address as the IP address control gives them (0 to 255 each).
using Octets = std::array<int, 4>;

uint32_t AddressValue(const Octets& octets);
bool IsUnset(const Octets& octets);

// 0.0.0.0 (not set), or ones followed only by zeros.
bool IsValidMask(const Octets& mask);
// A unicast host: first octet 1 to 223 but not 127; with a valid mask that leaves two or more host bits, neither
// the network nor the broadcast address of its subnet.
bool IsUnicastHost(const Octets& address, const Octets& mask);
// 0.0.0.0, or a unicast host under `mask`.
bool IsValidAddress(const Octets& address, const Octets& mask);
// 0.0.0.0, or a unicast host under `mask` that lies in the subnet of `address` when that is set.
bool IsValidGateway(const Octets& gateway, const Octets& address, const Octets& mask);

}  // namespace portconfig
