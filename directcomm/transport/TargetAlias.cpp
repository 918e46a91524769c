#include "transport/TargetAlias.h"

#include <string_view>
#include <strings.h>
#include <vector>

std::string ScoutlistPathAlias(const char* path) {
  if (path == nullptr) return {};
  const std::string_view text(path);
  const size_t bang = text.find('!');
  if (bang == std::string_view::npos || bang >= kTargetPathPartMax) return {};
  // Where each component after the server name starts and ends.
  std::vector<std::string_view> parts;
  size_t start = bang + 1;
  for (;;) {
    const size_t slash = text.find('\\', start);
    const size_t end = slash == std::string_view::npos ? text.size() : slash;
    if (end - start >= kTargetPathPartMax) return {};
    parts.push_back(text.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const size_t components = parts.size() + 1;  // the server name counts
  if (components <= 4) return {};
  const std::string_view nextToLast = parts[parts.size() - 2];
  if (nextToLast.size() == 9 && strncasecmp(nextToLast.data(), "Backplane", 9) == 0) return {};
  // Up to the separator before the next-to-last component.
  const size_t cut = static_cast<size_t>(nextToLast.data() - text.data()) - 1;
  return std::string(text.substr(0, cut));
}
