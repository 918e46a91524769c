/*
 * Settles the import port by trying its sources in a fixed order: the module's own port, the
 * lowest other port with the same kind of device, then the first free candidate. Each step returns
 * once it decides, so a later source never overrides an earlier one.
 */
#include "definition/ImportPortResolution.h"

namespace {

constexpr int kFirstImportPort = 1, kLastImportPort = 14;

bool IsImportPeripheralPort(int port) { return port >= kFirstImportPort && port <= kLastImportPort; }

bool SameKind(const ImportPortDevice& a, const ImportPortDevice& b) {
  return a.present && b.present && a.family == b.family && a.config == b.config;
}

}  // namespace

ImportPortChoice ResolveImportPort(const ImportTopology& project, const ImportTopology& file, int commPort,
                                   const std::vector<int>* candidates) {
  ImportPortChoice choice;
  // A port the arrays do not hold names no device: the import keeps the drive's own port and chooses nothing.
  if (!IsImportPeripheralPort(commPort)) {
    choice.port = 0;
    choice.portOutOfRange = true;
    return choice;
  }
  const ImportPortDevice& module = project[static_cast<std::size_t>(commPort)];
  if (SameKind(module, file[static_cast<std::size_t>(commPort)])) {
    choice.port = commPort;
    return choice;
  }
  // With no project device to compare, the module's own port is answered without looking at what
  // the file holds there.
  if (!module.present) {
    choice.port = commPort;
    choice.byValidation = true;
    return choice;
  }
  for (int port = kFirstImportPort; port <= kLastImportPort; ++port)
    if (SameKind(module, file[static_cast<std::size_t>(port)])) {
      choice.port = port;
      return choice;
    }
  // A null list means the candidates are still to be fetched; an empty one means there are none
  // and leaves the port at -1.
  if (candidates == nullptr) {
    choice.needsCandidates = true;
    return choice;
  }
  choice.byValidation = true;
  for (int port : *candidates)
    if (IsImportPeripheralPort(port) && !file[static_cast<std::size_t>(port)].present) {
      choice.port = port;
      return choice;
    }
  return choice;
}
