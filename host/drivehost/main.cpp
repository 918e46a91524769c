// drivehost: the host application stand-in. See DriveHost.h.
#include <cstdlib>
#include <string>
#include <vector>

#include "DriveHost.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The main road registers into a registry folder of its own unless one is chosen.
  const bool run = args.empty() || args.back() == "run";
  if (run && std::getenv("KPL_REGISTRY_DIR") == nullptr) {
    char folder[] = "/tmp/drivehost-registry-XXXXXX";
    if (mkdtemp(folder) != nullptr) setenv("KPL_REGISTRY_DIR", folder, 1);
  }
  int code;
  {
    host::drivehost::DriveHost host;
    code = host.Main(args);
  }
  return code;
}
