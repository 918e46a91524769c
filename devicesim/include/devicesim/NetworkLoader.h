// Reading a simulated network from its data file (the format is described in devicesim/data/README.md), and
// the built-in default network.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "devicesim/Network.h"

namespace devicesim {

// A network file lists a few devices; one larger than this is refused rather than parsed.
inline constexpr size_t kMaxNetworkFileSize = size_t{4} << 20;

// The network of the data text, or nullptr with `error` saying what is wrong (the element and attribute,
// and why). The text is outside input: anything malformed fails, nothing is read outside it.
std::unique_ptr<Network> LoadNetworkText(std::u16string_view xml, std::string& error);
// The same for a file (a Windows-form path).
std::unique_ptr<Network> LoadNetworkFile(std::u16string_view path, std::string& error);

// The default network, used when no file is given: controller "Plant1" and the drive "Drive1" (see
// devicesim/data/README.md for their identity, paths and addresses). Built from DefaultNetwork.xml, which
// is compiled into the library and also copied beside the built libraries. nullptr only when the platform's
// XML document cannot be created.
std::unique_ptr<Network> MakeDefaultNetwork();
// The text of the default network's data file.
std::u16string_view DefaultNetworkText();

// The path of a node the file names without a path of its own: this prefix and its name.
inline constexpr char kNodePathPrefix[] = "!!!NODE!!!";

// Names in the default network that other parts rely on.
inline constexpr char kDefaultControllerName[] = "Plant1";
inline constexpr char kDefaultDriveName[] = "Drive1";

}  // namespace devicesim
