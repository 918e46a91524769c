/*
 * Turns device paths into comparable keys and joins or splits the "#port" suffix of devices behind
 * a host. Keys ignore case and outer blanks, and the short and long prefix forms of a path give
 * the same key; splitting keeps the host part exactly as written.
 */
#include "devicesim/PathKey.h"

#include <charconv>

#include "kpl/base/utf.h"

namespace devicesim {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

std::string CanonicalPathKey(std::string_view path) {
  while (!path.empty() && IsBlank(path.front())) path.remove_prefix(1);
  while (!path.empty() && IsBlank(path.back())) path.remove_suffix(1);
  std::string key;
  // The long prefix starts with "!" followed by the short one, so it is tested first.
  if (!StartsWithIgnoringCase(path, kCipPathPrefix) && StartsWithIgnoringCase(path, kShortCipPathPrefix)) {
    // Supplies the one character the short form lacks, so both forms end in the same key.
    key = "!";
  }
  key.reserve(key.size() + path.size());
  for (const char c : path) key.push_back(LowerAscii(c));
  return key;
}

std::string CanonicalPathKey(std::u16string_view path) { return CanonicalPathKey(kpl::Utf8FromUtf16(path)); }

std::string PortDevicePath(std::string_view hostPath, int port) {
  return std::string(hostPath) + "#" + std::to_string(port);
}

std::optional<PortPath> SplitPortDevicePath(std::string_view path) {
  // The last '#' counts, so "a#b#3" splits into host "a#b" and port 3.
  const size_t hash = path.rfind('#');
  if (hash == std::string_view::npos || hash == 0) return std::nullopt;
  std::string_view digits = path.substr(hash + 1);
  while (!digits.empty() && IsBlank(digits.back())) digits.remove_suffix(1);
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // The whole suffix must be a number from 1 to 14: "#07" gives 7, while "#0", "#15" and "#3x" are
  // refused.
  if (error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 14) return std::nullopt;
  return PortPath{std::string(path.substr(0, hash)), port};
}

}  // namespace devicesim
