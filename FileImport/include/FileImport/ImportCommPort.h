// Which port of a drive file's tree takes the project's communication module when the file is imported, and
// whether that module has to be recreated there. Only ports 1 to 14 can hold a communication module.
#pragma once
#include <array>
#include <vector>

inline constexpr int kFileImportPorts = 15;  // port 0 (the drive) and ports 1 to 14

// A port's device as its definition key decodes; absent: the port is empty.
struct FileImportPortDevice {
  bool present = false;
  int family = 0;
  int config = 0;
};
using FileImportTopology = std::array<FileImportPortDevice, kFileImportPorts>;

struct FileImportCommPortChoice {
  int importCommPort = 0;
  bool replaced = false;         // the project's module is recreated at importCommPort
  bool noCommModule = false;     // nothing to place: importCommPort 0, not replaced
  bool needsLegalPorts = false;  // ask again with the legal ports of the project's module
  bool noPlace = false;          // the file has no place for the module
};

inline bool IsFileImportPeripheralPort(int port) { return port >= 1 && port < kFileImportPorts; }

// The choice for the project's module at `commPort`. A port outside 1 to 14, a project without a device there and
// the embedded-controller drive (`embeddedControllerDrive`) have no module to place. `legalPorts` (in the validation's
// order) is needed only when the answer asks for it; entries outside 1 to 14 are skipped.
FileImportCommPortChoice ChooseFileImportCommPort(const FileImportTopology& project, const FileImportTopology& file,
                                                  int commPort, bool embeddedControllerDrive,
                                                  const std::vector<int>* legalPorts);
