// The values a drive module stores for the device at one of its ports, whichever carrier holds them: its
// configuration scripts, or, for a drive that keeps its configuration in properties (the embedded-controller
// drive), the property "Port<P>ConfigObject", the device's configuration container written as hex text: "QXCO", a
// version byte, six 16-bit codes, four stores each after its 32-bit little-endian length in bytes, then the parts
// a script's block carries.
#pragma once
#include <cstdint>
#include <vector>

#include "CarriedValues.h"
#include "ModuleLayer.h"

namespace host::drivehost {

// The values the layer stores for the device at `port`: from its "Port<port>ConfigObject" property when it has
// one, else from its configuration scripts.
CarriedValues ReadStoredConfiguration(const host::ModuleLayer& layer, int port);

// The parts of a configuration container's bytes as the block a script carries them in ("QXCP", the parts'
// 32-bit little-endian length, the parts); empty when the bytes are no container. *stored, when given, is the
// length of the container's header and stores.
std::vector<uint8_t> ContainerPartsBlock(const std::vector<uint8_t>& container, size_t* stored = nullptr);

}  // namespace host::drivehost
