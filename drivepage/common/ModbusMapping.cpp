// The Modbus mapping both comparison engines compare.
#include "common/ModbusMapping.h"

#include <vector>

#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"

namespace modbus_mapping {

int NodeAddressParameter(int family) {
  switch (family) {
    case 8: case 9: case 11:
      return 124;
    case 39: case 40: case 41: case 129: case 130: case 131:
      return 104;
    case 132:
      return 303;
    default:
      return 0;
  }
}

// The result is the first of five consecutive parameters: product type 127 uses 24 to 28, product
// type 136 uses 14 to 18. ReadMapping does not test for 0, so the caller has to stop there when
// the product type has no mapping.
int MappingBaseParameter(int productType) {
  if (productType == 127) return 24;
  if (productType == 136) return 14;
  return 0;
}

namespace {

// `value` is written after a successful read, so a failure leaves the caller's number as it was.
BOOL ReadModbusParameter(IQXDriveParameter* server, const WCHAR* tag, int si, int parameter, LONG source,
                         int& value) {
  LONG out = 0;
  const HRESULT hr = server->GetParameterValue(si, parameter, source, &out);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to ParameterValue(%d, %d): %08X", si, parameter, static_cast<unsigned>(hr));
    return FALSE;
  }
  value = static_cast<int>(out);
  return TRUE;
}

BOOL WriteModbusParameter(IQXDriveParameter* server, const WCHAR* tag, int si, int parameter, int value) {
  const HRESULT hr = server->SetParameterValue(si, parameter, value);
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, "ERROR: Call to SetParameterValue(%d, %d): %08X", si, parameter, static_cast<unsigned>(hr));
    return FALSE;
  }
  return TRUE;
}

// Each number is added with its comma and the last comma is cut: 1 and 2 become "1,2," and then
// "1,2". The test for an empty text keeps Left from getting a length of -1.
CString ModbusListText(const std::vector<int>& values) {
  CString text;
  for (int value : values) text.AppendFormat(u"%d,", value);
  if (!text.IsEmpty()) text = text.Left(text.GetLength() - 1);
  return text;
}

}  // namespace

// After FALSE `values` may be filled in part and must not be compared or taken over. The reset at
// the start gives each skipped position 0 on both sides, which Differ counts as equal.
BOOL ReadMapping(IQXDriveParameter* server, const WCHAR* tag, int projectCommSi, int onlineCommSi, int base,
                 const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports, MappingValues& values) {
  values = MappingValues();
  for (int i = 0; i < kPositionCount; ++i)
    if (!ReadModbusParameter(server, tag, projectCommSi, base + i, drivedb_codes::kParamReadProject,
                             values.projectMapping[i]) ||
        !ReadModbusParameter(server, tag, onlineCommSi, base + i, drivedb_codes::kParamReadDrive,
                             values.driveMapping[i]))
      return FALSE;
  // The position is also the port number and so the index into `ports`; kPositionCount must
  // therefore stay within kCorrelationPortCount.
  for (int port = 0; port < kPositionCount; ++port) {
    const CorrelationPortInfo& record = ports[static_cast<size_t>(port)];
    if (record.m_nProjectSchemaInstance < 1 || record.m_nDriveSchemaInstance < 1) continue;
    const int projectParameter = NodeAddressParameter(record.m_nProjectFamilyCode);
    const int driveParameter = NodeAddressParameter(record.m_nDriveFamilyCode);
    // Parameter 0 is no node address: such a position is neither read nor written.
    if (projectParameter == 0 || driveParameter == 0) continue;
    // The project's parameter is kept because TakeDriveValues writes to the project. The two can
    // differ: with family 8 in the project and family 39 online, the drive's node is read from
    // parameter 104 and later written to parameter 124.
    values.nodeParameter[port] = projectParameter;
    if (!ReadModbusParameter(server, tag, record.m_nProjectSchemaInstance, projectParameter,
                             drivedb_codes::kParamReadProject, values.projectNode[port]) ||
        !ReadModbusParameter(server, tag, record.m_nDriveSchemaInstance, driveParameter,
                             drivedb_codes::kParamReadDrive, values.driveNode[port]))
      return FALSE;
  }
  return TRUE;
}

CString MappingList(const std::array<int, kPositionCount>& values) {
  return ModbusListText(std::vector<int>(values.begin(), values.end()));
}

// Both lists grow together, so the entries at the same place belong to the same port. Project
// nodes 1, 2, 0, 4, 0 and drive nodes 1, 3, 0, 5, 0 give "1,2,4" and "1,3,5".
void NodeLists(const MappingValues& values, CString& projectNodes, CString& driveNodes) {
  std::vector<int> project, drive;
  for (int port = 0; port < kPositionCount; ++port) {
    if (values.projectNode[port] > 0 && values.driveNode[port] > 0) {
      project.push_back(values.projectNode[port]);
      drive.push_back(values.driveNode[port]);
    }
  }
  projectNodes = ModbusListText(project);
  driveNodes = ModbusListText(drive);
}

// Takes the values of a successful ReadMapping, with the same base and the same port records.
// Values that were written before a failed write stay in the project; nothing is rolled back here.
BOOL TakeDriveValues(IQXDriveParameter* server, const WCHAR* tag, int projectCommSi, int base,
                     const std::array<CorrelationPortInfo, kCorrelationPortCount>& ports, const MappingValues& values) {
  for (int i = 0; i < kPositionCount; ++i)
    if (values.projectMapping[i] != values.driveMapping[i] &&
        !WriteModbusParameter(server, tag, projectCommSi, base + i, values.driveMapping[i]))
      return FALSE;
  // A node parameter other than 0 also proves that ReadMapping found a device on both sides, so
  // the schema instance used here is above 0.
  for (int port = 0; port < kPositionCount; ++port)
    if (values.nodeParameter[port] != 0 && values.projectNode[port] != values.driveNode[port] &&
        !WriteModbusParameter(server, tag, ports[static_cast<size_t>(port)].m_nProjectSchemaInstance,
                              values.nodeParameter[port], values.driveNode[port]))
      return FALSE;
  return TRUE;
}

}  // namespace modbus_mapping
