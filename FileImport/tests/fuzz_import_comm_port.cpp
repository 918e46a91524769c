// Any two topologies, communication module port and list of legal ports: the port that takes the project's
// communication module is 0 to 14, a port the rules allow, and nothing outside the arrays is read (the address
// sanitizer sees every read).
//
// Input: byte 0 the communication module port (signed), byte 1 the number of legal ports, then one signed byte
// per legal port, then three bytes per port of the project side and of the file side (present, family, config).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FileImport/ImportCommPort.h"

namespace {

void CheckImportPort(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t at = 0;
  const int commPort = static_cast<int8_t>(data[at++]);
  const size_t count = data[at++];
  std::vector<int> legal;
  for (size_t i = 0; i < count && at < size; ++i) legal.push_back(static_cast<int8_t>(data[at++]));
  FileImportTopology sides[2];
  for (FileImportTopology& side : sides)
    for (FileImportPortDevice& device : side) {
      if (at + 3 > size) break;
      device.present = (data[at] & 1) != 0;
      device.family = data[at + 1];
      device.config = data[at + 2];
      at += 3;
    }
  const FileImportCommPortChoice asked = ChooseFileImportCommPort(sides[0], sides[1], commPort, false, nullptr);
  const FileImportCommPortChoice answered = ChooseFileImportCommPort(sides[0], sides[1], commPort, false, &legal);
  for (const FileImportCommPortChoice& choice : {asked, answered}) {
    CheckImportPort(choice.importCommPort >= 0 && choice.importCommPort < kFileImportPorts);
    // Nothing to place, no place, or a port 1 to 14.
    if (choice.noCommModule || choice.noPlace) CheckImportPort(choice.importCommPort == 0 && !choice.replaced);
    else if (!choice.needsLegalPorts) CheckImportPort(IsFileImportPeripheralPort(choice.importCommPort));
    // Only a project device at a port 1 to 14 is placed.
    if (!IsFileImportPeripheralPort(commPort) || !sides[0][static_cast<size_t>(commPort)].present)
      CheckImportPort(choice.noCommModule);
  }
  CheckImportPort(!answered.needsLegalPorts);
  if (!asked.needsLegalPorts) CheckImportPort(asked.importCommPort == answered.importCommPort);
  // A legal port is taken only where the file has no device.
  if (answered.replaced && answered.importCommPort > 0)
    CheckImportPort(!sides[1][static_cast<size_t>(answered.importCommPort)].present);
  return 0;
}
