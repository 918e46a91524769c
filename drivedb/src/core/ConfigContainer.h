// The configuration container text of generic data 3011/3013 (read) and 3012/3014 (write): upper-case hex of
// "QXCO", version 1, brand, family, config, major, minor and the SA number (16-bit little-endian each), then
// the channel-1, channel-2, stream-1 and stream-2 bytes, each behind its 32-bit little-endian length; for a
// drive with static assemblies then "SA", the active number and the count of numbers with links (16-bit each),
// and per number the number (16-bit) with its 21 output and 21 input links (32-bit each); then "PV", the
// configured datalink enables (32-bit) and three counted lists of number and value pairs (32-bit count, 32-bit
// each): the written values of the normal parameter table, of the virtual one, and the widths written with
// datalink lists. Containers written before a part existed end without it. Callers only test the text for empty
// and pass it back; the server decodes what comes back and judges it.
#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Instance.h"

namespace drivedb {

// The static assembly a drive's configuration carries: the active number and the links by number.
struct ContainerAssembly {
  LONG active = 0;
  std::map<LONG, std::array<LONG, 21>> outputs, inputs;
};

// The values a device's configuration carries besides its stores: what the datalinks and their enables are
// set to.
struct ContainerValues {
  LONG enableMask = 0;
  std::map<LONG, LONG> parameters, virtualParameters, datalinkWidths;
};

struct Container {
  LONG brand = 0, family = 0, config = 0, major = 0, minor = 0;
  ConfigStore store;
  std::optional<ContainerAssembly> assembly;
  std::optional<ContainerValues> values;
};

std::u16string EncodeContainer(const Container& container);
// The optional parts alone (static assembly and values, as the container carries them after its store), and
// back: nullopt for bytes that are not those parts; the identity and the store of the answer stay empty.
std::vector<uint8_t> EncodeCarriedParts(const Container& container);
std::optional<Container> DecodeCarriedParts(const std::vector<uint8_t>& bytes);
// nullopt for a text that is not a well-formed container (wrong marker, odd lengths, lengths beyond the end,
// bytes left over).
std::optional<Container> DecodeContainer(std::u16string_view text);

// The verdict of writing `container` into an instance of `identity`: 0 same identity and revision, 1 same
// identity with another revision or channel length (data mismatch), 2 another brand, family or config. With
// `configurationsOfOneDevice` (a drive, whose configurations are settings of one device, unlike a peripheral's,
// which are devices of their own) another config is a data mismatch too.
LONG ContainerVerdict(const Container& container, const Identity& identity, const ConfigStore& target,
                      bool configurationsOfOneDevice = false);

}  // namespace drivedb
