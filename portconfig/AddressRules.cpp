/*
 * Judges IPv4 address, mask and gateway settings, comparing them as 32-bit numbers packed from
 * their octets. JudgeSettings checks mask, address and gateway in that order and returns the first
 * problem with its field: 1 address, 2 mask, 3 gateway. The yes-or-no checks share its host and
 * subnet helpers. All zeros means unset.
 */
#include "AddressRules.h"

namespace portconfig {

namespace {

// Why `address` cannot be a host under `mask`, or kNone.
SettingsProblem HostProblem(const Octets& address, const Octets& mask) {
  const int first = address[0];
  // Leaves out 0.x, loopback, and multicast and above.
  if (first < 1 || first > 223 || first == 127) return SettingsProblem::kNotHost;
  if (IsUnset(mask) || !IsValidMask(mask)) return SettingsProblem::kNone;
  const uint32_t hostBits = ~AddressValue(mask);
  if (hostBits < 3) return SettingsProblem::kNone;  // fewer than two host bits: a point-to-point or single-host subnet
  const uint32_t host = AddressValue(address) & hostBits;
  if (host == 0) return SettingsProblem::kNetworkAddress;
  if (host == hostBits) return SettingsProblem::kBroadcastAddress;
  return SettingsProblem::kNone;
}

bool InSubnet(const Octets& gateway, const Octets& address, const Octets& mask) {
  // Without a usable address and mask there is nothing to compare, so the gateway passes.
  if (IsUnset(address) || IsUnset(mask) || !IsValidMask(mask)) return true;
  const uint32_t network = AddressValue(mask);
  return (AddressValue(gateway) & network) == (AddressValue(address) & network);
}

}  // namespace

uint32_t AddressValue(const Octets& octets) {
  uint32_t value = 0;
  for (int octet : octets) value = (value << 8) | static_cast<uint32_t>(octet & 0xFF);
  return value;
}

bool IsUnset(const Octets& octets) { return AddressValue(octets) == 0; }

bool IsValidMask(const Octets& mask) {
  const uint32_t value = AddressValue(mask);
  // Contiguous ones from the top: the inverted mask plus one is a power of two (or zero for all ones).
  const uint32_t hostBits = ~value;
  return (hostBits & (hostBits + 1)) == 0;
}

bool IsUnicastHost(const Octets& address, const Octets& mask) {
  return HostProblem(address, mask) == SettingsProblem::kNone;
}

bool IsValidAddress(const Octets& address, const Octets& mask) {
  return IsUnset(address) || IsUnicastHost(address, mask);
}

bool IsValidGateway(const Octets& gateway, const Octets& address, const Octets& mask) {
  if (IsUnset(gateway)) return true;
  return IsUnicastHost(gateway, mask) && InSubnet(gateway, address, mask);
}

SettingsJudgement JudgeSettings(const Octets& address, const Octets& mask, const Octets& gateway,
                                bool addressTranslated) {
  if (!IsValidMask(mask)) return {SettingsProblem::kMaskNotContiguous, 2};
  // An unset address is otherwise accepted; a translated one must be given.
  if (addressTranslated && IsUnset(address)) return {SettingsProblem::kNotHost, 1};
  if (!IsUnset(address))
    if (const SettingsProblem problem = HostProblem(address, mask); problem != SettingsProblem::kNone)
      return {problem, 1};
  if (IsUnset(gateway)) return {};
  if (const SettingsProblem problem = HostProblem(gateway, mask); problem != SettingsProblem::kNone)
    return {problem, 3};
  if (!IsUnset(address) && AddressValue(gateway) == AddressValue(address))
    return {SettingsProblem::kGatewayIsAddress, 3};
  if (!InSubnet(gateway, address, mask)) return {SettingsProblem::kGatewayOutsideSubnet, 3};
  return {};
}

}  // namespace portconfig
