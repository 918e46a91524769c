// drivehost: the host application stand-in. See DriveHost.h.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "DriveHost.h"

namespace {

// The command after the global options ("run" when none is given). Every global option but
// --plain-extension, --help and --version takes a value.
std::string CommandOf(const std::vector<std::string>& args) {
  size_t at = 0;
  while (at < args.size() && args[at].rfind("--", 0) == 0) {
    if (args[at] == "--help" || args[at] == "--version") return args[at];
    at += args[at] == "--plain-extension" ? 1 : 2;
  }
  return at < args.size() ? args[at] : "run";
}

// The registry folder of the main road's own, removed however the process leaves main.
class OwnRegistry {
 public:
  OwnRegistry() {
    const char* temp = std::getenv("TMPDIR");
    std::string folder = std::string(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/drivehost-registry-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return;
    m_folder = folder;
    setenv("KPL_REGISTRY_DIR", folder.c_str(), 1);
  }
  ~OwnRegistry() {
    if (m_folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  OwnRegistry(const OwnRegistry&) = delete;
  OwnRegistry& operator=(const OwnRegistry&) = delete;

 private:
  std::string m_folder;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // The main road registers into a registry folder of its own, removed at the end, unless one is chosen.
    std::optional<OwnRegistry> registry;
    if (CommandOf(args) == "run" && std::getenv("KPL_REGISTRY_DIR") == nullptr) registry.emplace();
    host::drivehost::DriveHost host;
    return host.Main(args);
  } catch (const std::exception& failure) {
    std::cout << "== Result\n" << "a step failed: " << failure.what() << " (exit 2)\n";
  } catch (...) {
    std::cout << "== Result\na step failed: an unknown exception (exit 2)\n";
  }
  return host::drivehost::kStepFailed;
}
