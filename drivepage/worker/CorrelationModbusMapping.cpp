// The worker's check of the Modbus mapping of a module reached through a communication module: the mapping and
// the drives' node addresses in the project against the equipment online; the user sees both and the project
// takes the values online.
#include "PVComponents/TraceLog.h"
#include "common/ModbusMapping.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationWorker.h"

namespace {

constexpr const WCHAR* kTagModbusMapping01 = u"  --CCorrelationWorker::Subprocess_VerifyTessarData_VerifyModbusMapping 01";
constexpr const WCHAR* kTagModbusMapping02 = u"  --CCorrelationWorker::Subprocess_VerifyTessarData_VerifyModbusMapping 02";

}  // namespace

int CCorrelationWorker::GetNodeAddressParameter(int familyCode) {
  return modbus_mapping::NodeAddressParameter(familyCode);
}

// Needs the communication module instances that LoadOnlineTree and LoadOfflineTree record, so it
// has to run after them. A module not reached through a communication module passes at once.
BOOL CCorrelationWorker::Subprocess_VerifyTessarData_VerifyModbusMapping() {
  if (!m_bUsesCommModule) return TRUE;
  int productType = 0;
  const HRESULT hr =
      GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrHostProductType, 0, &productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagModbusMapping01, "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               static_cast<int>(drive_module::kModuleWorking), static_cast<int>(drive_module::kAttrHostProductType),
               static_cast<unsigned>(hr));
    return FALSE;
  }
  const int base = modbus_mapping::MappingBaseParameter(productType);
  // Zero means the product type has no mapping parameters; that counts as a failure, not as
  // nothing to check.
  if (base == 0) {
    TRACE_DUMP(1, kTagModbusMapping01, "ERROR: product type %d has no Modbus mapping", productType);
    return FALSE;
  }
  modbus_mapping::MappingValues values;
  if (!modbus_mapping::ReadMapping(m_pIQXDriveParameter, kTagModbusMapping02, m_nProjectCommModuleSI,
                                   m_nOnlineCommModuleSI, base, m_PortInfo, values))
    return FALSE;
  // Equal values end here: no question is asked, nothing is written and m_bChangesApplied keeps
  // its value.
  if (!values.Differ()) return TRUE;

  auto question = std::make_shared<ModbusMappingRequest>();
  modbus_mapping::NodeLists(values, question->strList1, question->strList2);
  question->strList3 = modbus_mapping::MappingList(values.projectMapping);
  question->strList4 = modbus_mapping::MappingList(values.driveMapping);
  // The question comes before the write, so a FALSE answer leaves the project's parameters as they
  // were.
  if (!AskQuestion(question)) return FALSE;

  // The values read above are written to the project's instance only; the drive is not changed.
  if (!modbus_mapping::TakeDriveValues(m_pIQXDriveParameter, kTagModbusMapping02, m_nProjectCommModuleSI, base,
                                       m_PortInfo, values))
    return FALSE;
  // Set only after the whole write succeeded; a failed one returns above without raising the flag.
  m_bChangesApplied = TRUE;
  return TRUE;
}
