// Any two topologies, communication module port and candidate list: the import port is 0 to 14 or none, a port
// the rules allow, and nothing outside the arrays is read (the address sanitizer sees every read).
//
// Input: byte 0 the communication module port (signed), byte 1 the number of candidates, then one signed byte
// per candidate, then three bytes per port of the project side and of the file side (present, family, config).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "definition/ImportPortResolution.h"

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
  std::vector<int> candidates;
  for (size_t i = 0; i < count && at < size; ++i) candidates.push_back(static_cast<int8_t>(data[at++]));
  ImportTopology sides[2];
  for (ImportTopology& side : sides)
    for (ImportPortDevice& device : side) {
      if (at + 3 > size) break;
      device.present = (data[at] & 1) != 0;
      device.family = data[at + 1];
      device.config = data[at + 2];
      at += 3;
    }
  const ImportPortChoice asked = ResolveImportPort(sides[0], sides[1], commPort, nullptr);
  const ImportPortChoice answered = ResolveImportPort(sides[0], sides[1], commPort, &candidates);
  for (const ImportPortChoice& choice : {asked, answered}) {
    CheckImportPort(choice.port >= -1 && choice.port < kImportPortCount);
    if (choice.portOutOfRange) CheckImportPort(choice.port == 0 && !choice.byValidation);
    if (!choice.portOutOfRange) CheckImportPort(choice.port != 0);
  }
  CheckImportPort(!answered.needsCandidates);
  if (!asked.needsCandidates) CheckImportPort(asked.port == answered.port);
  // A candidate is taken only where the file has no device.
  if (answered.byValidation && answered.port > 0 && asked.needsCandidates)
    CheckImportPort(!sides[1][static_cast<size_t>(answered.port)].present);
  return 0;
}
