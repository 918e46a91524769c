// The Modbus mapping of a module whose drives sit behind a communication module: five mapping parameters of the
// communication module and the node address of the drive at each of the first five ports, read from the
// project and from the equipment online. Both comparison engines compare, list and take over these values.
#pragma once
#include <array>

#include "common/CorrelationRecords.h"
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"

namespace modbus_mapping {

// Mapping parameters of the communication module, and drive positions (ports 0 to 4).
inline constexpr int kPositionCount = 5;

// The parameter that holds a drive's node address for its family; 0 for a family that has none.
int NodeAddressParameter(int family);
// The first mapping parameter for the host's product type; 0 for a product type without a mapping.
int MappingBaseParameter(int productType);

struct MappingValues {
  std::array<int, kPositionCount> projectMapping{};
  std::array<int, kPositionCount> driveMapping{};
  std::array<int, kPositionCount> projectNode{};
  std::array<int, kPositionCount> driveNode{};
  // The project drive's node address parameter at each position; 0 where the position has nothing to compare
  // (no device on one side, or a family without a node address parameter on either side).
  std::array<int, kPositionCount> nodeParameter{};

  bool Differ() const { return projectMapping != driveMapping || projectNode != driveNode; }
};

// Reads the mapping of both communication modules from `base` on and the node addresses of the drives of
// `ports`; a position whose family has no node address parameter is not read. FALSE (traced under `tag`) at
// the first failed read.
BOOL ReadMapping(IQXDriveParameter* server, const WCHAR* tag, int projectCommSi, int onlineCommSi, int base,
                 const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports, MappingValues& values);

// The values as "%d," each without the last comma; the node lists hold only the positions where both nodes
// are above 0.
CString MappingList(const std::array<int, kPositionCount>& values);
void NodeLists(const MappingValues& values, CString& projectNodes, CString& driveNodes);

// Writes every value online that differs into the project: the mapping into the project's communication module,
// each node address into the project's drive at its position. FALSE (traced under `tag`) at the first failed
// write.
BOOL TakeDriveValues(IQXDriveParameter* server, const WCHAR* tag, int projectCommSi, int base,
                     const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports, const MappingValues& values);

}  // namespace modbus_mapping
