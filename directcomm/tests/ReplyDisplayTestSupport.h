// Building Multiple Service Packets for the reply display tests: embedded requests and replies joined with their
// count and offset table.
#pragma once
#include <vector>

#include "DisplayTestSupport.h"

namespace display_test {

// A count, one 16-bit offset per part counted from the count, then the parts.
inline Bytes PackedParts(const std::vector<Bytes>& parts) {
  Bytes table = Word(static_cast<WORD>(parts.size()));
  Bytes body;
  size_t offset = 2 + 2 * parts.size();
  for (const Bytes& part : parts) {
    table = table + Word(static_cast<WORD>(offset));
    body = body + part;
    offset += part.size();
  }
  return table + body;
}

// A Multiple Service Packet request to the Message Router with its embedded requests.
inline Bytes MultipleServiceRequest(const std::vector<Bytes>& requests, BYTE service = 0x0A) {
  return Bytes{service, 0x02, 0x20, 0x02, 0x24, 0x01} + PackedParts(requests);
}

// Get Attribute Single of an attribute of the Identity object's instance 1.
inline Bytes GetIdentityAttribute(BYTE attribute) { return {0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, attribute}; }

}  // namespace display_test
