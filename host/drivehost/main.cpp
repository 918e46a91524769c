// drivehost: the host application stand-in. See DriveHost.h.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DriveHost.h"

namespace {

// The command after the global options ("run" when none is given). Every global option but
// --plain-extension takes a value.
std::string CommandOf(const std::vector<std::string>& args) {
  size_t at = 0;
  while (at < args.size() && args[at].rfind("--", 0) == 0) at += args[at] == "--plain-extension" ? 1 : 2;
  return at < args.size() ? args[at] : "run";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The main road registers into a registry folder of its own, removed at the end, unless one is chosen.
  std::string ownRegistry;
  if (CommandOf(args) == "run" && std::getenv("KPL_REGISTRY_DIR") == nullptr) {
    char folder[] = "/tmp/drivehost-registry-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      ownRegistry = folder;
      setenv("KPL_REGISTRY_DIR", folder, 1);
    }
  }
  int code;
  {
    host::drivehost::DriveHost host;
    code = host.Main(args);
  }
  if (!ownRegistry.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(ownRegistry, ignored);
  }
  return code;
}
