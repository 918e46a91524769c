// The values a drive module's configuration script carries for the device at its port, read by their meaning:
// the script's messages hold the device's stored configuration bytes followed by a block "QXCP", its 32-bit
// little-endian length and its parts: optionally "SA" (the static assembly: active number and count, 16-bit, then
// per number the number, 16-bit, with 21 output and 21 input links, 32-bit), then "PV" (the configured datalink
// enables, 32-bit, and three counted lists, 32-bit count then 32-bit number and value pairs: the parameters, the
// virtual parameters, the widths written with datalink lists). A script without a well-formed block carries none.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ModuleLayer.h"
#include "host/ModuleData.h"

namespace host::drivehost {

struct CarriedValues {
  bool carried = false;  // the script holds a well-formed block
  uint32_t enables = 0;
  int32_t activeAssembly = 0;
  std::map<int32_t, std::vector<int32_t>> assemblyLinks;  // by number: 21 outputs, then 21 inputs
  std::map<int32_t, int32_t> parameters, virtualParameters, datalinkWidths;
  bool operator==(const CarriedValues&) const = default;
};

// A value shown as hexadecimal, at least two digits: datalink enables as "0x03".
std::string HexValue(uint32_t value);

// The values of the immediate messages of every script of `scripts`, in order.
CarriedValues ReadCarriedValues(const host::ConfigScriptData& scripts);
// The same from the bytes the messages carry, one after the other.
CarriedValues ReadCarriedValues(const std::vector<uint8_t>& bytes);

// The value a parameter (of the virtual table when `isVirtual`) runs with where a side holds none of it, its
// default; none when that is not known.
using DefaultOf = std::function<std::optional<int32_t>(bool isVirtual, int32_t number)>;

// Whether a parameter (of the virtual table when `isVirtual`) takes negative values; one that does not shows its
// 32 bits as an unsigned number, as the drive database's texts do (4294967295, never -1).
using SignedOf = std::function<bool(bool isVirtual, int32_t number)>;

// One line per value that differs in meaning between `before` and `after`, "parameter 1: 0 -> 500", "parameter 3:
// none -> 7" (a parameter one side holds none of differs only from a value other than its default, and always
// where `defaultOf` does not know that default; each value signed unless `signedOf` says the parameter is not); a
// side that no longer carries a block makes one line saying so, and a configuration taken whole is followed by the
// values it brought, each against its default ("its configuration taken whole", "parameter 1: none -> 500"); one that
// brought only defaults changed nothing and makes no line.
std::vector<std::string> ChangedValues(const CarriedValues& before, const CarriedValues& after,
                                       const DefaultOf& defaultOf = {}, const SignedOf& signedOf = {});

}  // namespace host::drivehost
