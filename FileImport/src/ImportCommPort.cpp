/*
 * Finds the port for the project's communication module, trying the file's module of the same
 * family and config first, then the module's own port if free, then the first free legal port. The
 * caller can pass no list at first and call again with one when needsLegalPorts is set.
 */
#include "FileImport/ImportCommPort.h"

#include <cstddef>

namespace {

bool SameCommModuleKind(const FileImportPortDevice& a, const FileImportPortDevice& b) {
  return a.present && b.present && a.family == b.family && a.config == b.config;
}

}  // namespace

FileImportCommPortChoice ChooseFileImportCommPort(const FileImportTopology& project, const FileImportTopology& file,
                                                  int commPort, bool embeddedControllerDrive,
                                                  const std::vector<int>* legalPorts) {
  FileImportCommPortChoice choice;
  // The range test has to precede the array read: -1 cast to size_t would index far outside.
  if (embeddedControllerDrive || !IsFileImportPeripheralPort(commPort) ||
      !project[static_cast<std::size_t>(commPort)].present) {
    choice.noCommModule = true;
    return choice;
  }
  const FileImportPortDevice& module = project[static_cast<std::size_t>(commPort)];
  if (SameCommModuleKind(module, file[static_cast<std::size_t>(commPort)])) {
    choice.importCommPort = commPort;
    return choice;
  }
  for (int port = 1; port < kFileImportPorts; ++port)
    if (SameCommModuleKind(module, file[static_cast<std::size_t>(port)])) {
      choice.importCommPort = port;
      return choice;
    }
  if (!file[static_cast<std::size_t>(commPort)].present) {
    choice.importCommPort = commPort;
    choice.replaced = true;
    return choice;
  }
  // Null means the list is still to be fetched; an empty list ends in noPlace.
  if (legalPorts == nullptr) {
    choice.needsLegalPorts = true;
    return choice;
  }
  for (int port : *legalPorts)
    if (IsFileImportPeripheralPort(port) && !file[static_cast<std::size_t>(port)].present) {
      choice.importCommPort = port;
      choice.replaced = true;
      return choice;
    }
  choice.noPlace = true;
  return choice;
}
