// Browse path texts come from the user's browse choice and stored configurations: any text gets an alias or
// none, and an alias is always a shorter beginning of the path that ends before a separator.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transport/TargetAlias.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // read as C text: up to the first zero
  const std::string path(text.c_str());
  const std::string alias = ScoutlistPathAlias(path.c_str());
  if (alias.empty()) return 0;
  if (alias.size() >= path.size() || path.compare(0, alias.size(), alias) != 0 || path[alias.size()] != '\\' ||
      alias.find('!') == std::string::npos)
    std::abort();
  return 0;
}
