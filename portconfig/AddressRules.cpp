#include "AddressRules.h"

namespace portconfig {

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
  const int first = address[0];
  if (first < 1 || first > 223 || first == 127) return false;
  if (IsUnset(mask) || !IsValidMask(mask)) return true;
  const uint32_t hostBits = ~AddressValue(mask);
  if (hostBits < 3) return true;  // fewer than two host bits: a point-to-point or single-host subnet
  const uint32_t host = AddressValue(address) & hostBits;
  return host != 0 && host != hostBits;
}

bool IsValidAddress(const Octets& address, const Octets& mask) {
  return IsUnset(address) || IsUnicastHost(address, mask);
}

bool IsValidGateway(const Octets& gateway, const Octets& address, const Octets& mask) {
  if (IsUnset(gateway)) return true;
  if (!IsUnicastHost(gateway, mask)) return false;
  if (IsUnset(address) || IsUnset(mask) || !IsValidMask(mask)) return true;
  const uint32_t network = AddressValue(mask);
  return (AddressValue(gateway) & network) == (AddressValue(address) & network);
}

}  // namespace portconfig
