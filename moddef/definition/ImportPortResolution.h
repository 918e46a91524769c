// The port of the drive file's tree that becomes the communication module's port when a drive file is imported:
// the file's device of the project's communication module family and configuration, or a free place the port
// validation offers. Only ports 1 to 14 are ever looked at or answered.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

inline constexpr int kImportPortCount = 15;  // port 0 (the drive) and ports 1 to 14

// The device at a port of one side as its definition text decodes; absent: no device there (or a definition
// that does not decode).
struct ImportPortDevice {
  bool present = false;
  int family = 0;
  int config = 0;
};
using ImportTopology = std::array<ImportPortDevice, kImportPortCount>;

struct ImportPortChoice {
  int port = -1;               // the import port; -1 none (nothing can take the module)
  bool byValidation = false;   // the port came from the port validation
  bool portOutOfRange = false; // the communication module port was outside 1-14: port 0, nothing chosen
  bool needsCandidates = false;  // the answer waits for the port validation's candidate ports
};

// The import port for the project's communication module at `commPort`. Without `candidates` the answer may
// ask for them (needsCandidates); with them, candidates outside 1-14 are skipped.
ImportPortChoice ResolveImportPort(const ImportTopology& project, const ImportTopology& file, int commPort,
                                   const std::vector<int>* candidates);
