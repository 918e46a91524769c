// Path texts name simulated devices. They are opaque keys: the same device is found whatever the blanks
// around the text, the case of its letters, or which of the two CIP path prefixes ("!!!CIPPATH!!!" as the
// path splicer writes it, "!!CIPPATH!!!" as the path decoder reads it) it starts with. A device on a port
// of a drive is named "<drive path>#<port>".
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace devicesim {

// The prefix of spliced CIP path texts, and the shorter form that names the same key.
inline constexpr std::string_view kCipPathPrefix = "!!!CIPPATH!!!";
inline constexpr std::string_view kShortCipPathPrefix = "!!CIPPATH!!!";

// The key of a path text: blanks (spaces, tabs, line breaks) trimmed at both ends, ASCII letters in lower
// case (other characters as they are), and a leading short prefix written as the long one. Inner blanks are
// kept: "01 05" and "0105" are different paths.
std::string CanonicalPathKey(std::string_view path);
std::string CanonicalPathKey(std::u16string_view path);

// "<host path>#<port>", the path of the device on that port of a drive.
std::string PortDevicePath(std::string_view hostPath, int port);

// A port-device path split into its host path and port: "<host>#<n>" with n a decimal 1-14. nullopt for any
// other text.
struct PortPath {
  std::string hostPath;
  int port = 0;
};
std::optional<PortPath> SplitPortDevicePath(std::string_view path);

}  // namespace devicesim
