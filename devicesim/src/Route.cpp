/*
 * Builds the text forms of routes: one port segment from a port and an address, a byte list as
 * spaced hex, and full paths from a driver and a route. PortSegmentText goes through RouteText, so
 * its output has the same lower-case form. An unusable port or address gives an empty string.
 */
#include "devicesim/Route.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "devicesim/PathKey.h"

namespace devicesim {
namespace {

void AppendHexByte(std::string& text, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (!text.empty()) text.push_back(' ');
  text.push_back(kDigits[byte >> 4]);
  text.push_back(kDigits[byte & 0x0F]);
}

}  // namespace

std::string PortSegmentText(int port, LinkKind kind, std::string_view address) {
  if (port < 1 || port > 14) return {};
  std::vector<uint8_t> bytes;
  // A node address is one byte after the port: port 1 and node 5 give "01 05".
  if (kind == LinkKind::Node) {
    int node = -1;
    const auto [end, error] = std::from_chars(address.data(), address.data() + address.size(), node);
    if (address.empty() || error != std::errc() || end != address.data() + address.size() || node < 0 || node > 255) {
      return {};
    }
    bytes = {static_cast<uint8_t>(port), static_cast<uint8_t>(node)};
  } else {
    if (address.empty() || address.size() > 255) return {};
    // Bit 0x10 marks an address given as text, with its length next.
    bytes = {static_cast<uint8_t>(port | 0x10), static_cast<uint8_t>(address.size())};
    bytes.insert(bytes.end(), address.begin(), address.end());
    // Segments fill whole 16-bit words: port 2 with "abc" gives "12 03 61 62 63 00".
    if (bytes.size() % 2 != 0) bytes.push_back(0);
  }
  return RouteText(bytes);
}

std::string RouteText(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t byte : bytes) AppendHexByte(text, byte);
  return text;
}

std::string CipPathText(std::string_view driver, std::string_view route) {
  std::string text(kCipPathPrefix);
  text.append(driver).append("!").append(route);
  return text;
}

std::string DirectCommPathText(std::string_view driver, std::string_view route) {
  std::string text("!");
  text.append(driver).append("!!").append(route);
  return text;
}

}  // namespace devicesim
