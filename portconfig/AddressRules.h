// Which IP settings the port configuration page writes to the drive model: an address, subnet mask or gateway
// that no drive can use is kept on the page and not written. The three are judged together, each change with
// the page's other two fields as they stand.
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

// What is wrong with a set of IP settings, and with which of them (its address type: 1 the drive's address,
// 2 the subnet mask, 3 the gateway; 0 when nothing is wrong).
enum class SettingsProblem {
  kNone,
  kNotHost,            // 0.x, loopback, multicast or reserved
  kNetworkAddress,     // the network address of its subnet
  kBroadcastAddress,   // the broadcast address of its subnet
  kMaskNotContiguous,  // a mask with a hole
  kGatewayOutsideSubnet,
  kGatewayIsAddress,
};
struct SettingsJudgement {
  SettingsProblem problem = SettingsProblem::kNone;
  int type = 0;
};
// The drive's address, mask and gateway judged together: the mask first, then the address under it, then the
// gateway under it and against the address (outside its subnet, or the address itself). Unset values (0.0.0.0)
// are never wrong, but for the drive's own address while its address is translated (NAT): the controller then
// reaches the drive at an address of its own, and the drive's is the one it must have.
SettingsJudgement JudgeSettings(const Octets& address, const Octets& mask, const Octets& gateway,
                                bool addressTranslated = false);

}  // namespace portconfig
