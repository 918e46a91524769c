// CIP routes of the simulated network. A route is path text: hexadecimal byte pairs in lower case separated
// by one blank ("12 0c 31 39 ..."), the form the host stores and the path splicer writes. Each hop is one CIP
// port segment: the port number (1-14), and the link address: on ENET networks the IP address text as ASCII
// bytes (segment byte port | 0x10, size byte, bytes, one pad byte when the length is odd), on NODE networks
// the node number as one byte.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devicesim {

enum class LinkKind { Enet, Node };

// The path text of one hop, or "" when the port is outside 1-14, the ENET address is empty or longer than
// 255 characters, or the NODE address is not a decimal 0-255.
std::string PortSegmentText(int port, LinkKind kind, std::string_view address);

// The route text of `bytes`: lower-case pairs separated by one blank.
std::string RouteText(const std::vector<uint8_t>& bytes);

// "!!!CIPPATH!!!<driver>!<route>": the path text of the device at the end of `route` from the driver.
std::string CipPathText(std::string_view driver, std::string_view route);

// "!<driver>!!<route>": the controller's DirectCommPath as the host stores it.
std::string DirectCommPathText(std::string_view driver, std::string_view route);

}  // namespace devicesim
